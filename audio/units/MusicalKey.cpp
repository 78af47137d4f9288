/*
 * Converts between key names, indices and tonic and mode through one name table ordered as mode x
 * 12 + tonic, so a name's position in it is its index.
 */
#include "audio/units/MusicalKey.h"

#include "framework/StringException.h"

namespace {

constexpr const char* keyNames[MusicalKey::keyCount] = {
    "C Maj", "C# Maj", "D Maj", "D# Maj", "E Maj", "F Maj", "F# Maj", "G Maj", "G# Maj", "A Maj", "A# Maj", "B Maj",
    "C Min", "C# Min", "D Min", "D# Min", "E Min", "F Min", "F# Min", "G Min", "G# Min", "A Min", "A# Min", "B Min",
};

[[noreturn]] void unknownKey() { throw StringException("Do not recognize key."); }

}  // namespace

MusicalKey::MusicalKey(std::string_view name) {
    if (name.empty()) return;
    for (std::int32_t i = 0; i < keyCount; ++i) {
        // Exact comparison: "c maj" or "C major" throws.
        if (name == keyNames[i]) {
            *this = fromIndex(i);
            return;
        }
    }
    unknownKey();
}

MusicalKey MusicalKey::fromIndex(std::int32_t index) {
    if (index < -1 || index >= keyCount) unknownKey();
    MusicalKey key;
    if (index >= 0) {
        // Example index 21: tonic 9, mode 1, named "A Min".
        key.tonic_ = index % 12;
        key.mode_ = index / 12;
        key.defined_ = true;
    }
    return key;
}

// An undefined key is never used as a table position.
const char* MusicalKey::name() const { return defined_ ? keyNames[index()] : ""; }

MusicalKey undefinedKey() { return MusicalKey(); }

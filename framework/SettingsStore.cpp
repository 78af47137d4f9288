/*
 * Reads and writes whole binary settings records in the current user's registry through a KeyPath,
 * which opens the four key levels for each call and closes them when that call returns. load falls
 * back to the defaults and writes them back, while loadWhole takes a stored value only when its
 * type and size match exactly. save writes the record and, through one process-wide flag, tells
 * only the first failure in a row in a box. The keep functions correct single loaded fields in
 * place and log each correction.
 */
#include "framework/SettingsStore.h"

#include "framework/Log.h"
#include "framework/Reporters.h"
#include "framework/Support.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace registry = platform::registry;

namespace {

constexpr int levelCount = 4;

// The four keys "Software", "Pelgrave Software", the program's key, "1",
// each opened (or created) below the one before. A level that fails is
// logged and the next levels are still tried, as every later call reports
// its own failure; the keys are closed innermost first.
class KeyPath {
public:
    KeyPath(const char* program, const char* source) : source_(source) {
        const char* const levels[levelCount] = {"Software", "Pelgrave Software", program, "1"};
        registry::Key parent = registry::currentUser;
        for (int i = 0; i < levelCount; ++i) {
            // The report call comes before "&& whole_", so every level is still tried and reported
            // after an earlier one failed; whole_ only records that something failed.
            whole_ = reportRegistryError(registry::createKey(parent, levels[i], keys_[i], createdNew_), source_,
                                         __LINE__) &&
                     whole_;
            // The parent moves on even when this level failed, leaving a zero handle, so the next
            // level's createKey fails and reports for itself. createdNew_ is overwritten each pass
            // and ends as the last level's answer.
            parent = keys_[i];
        }
    }
    ~KeyPath() {
        for (int i = levelCount - 1; i >= 0; --i) reportRegistryError(registry::closeKey(keys_[i]), source_, __LINE__);
    }
    KeyPath(const KeyPath&) = delete;
    KeyPath& operator=(const KeyPath&) = delete;

    registry::Key innermost() const { return keys_[levelCount - 1]; }
    // Whether every level was opened.
    bool whole() const { return whole_; }
    // Whether the last level had to be created.
    bool createdNew() const { return createdNew_; }

private:
    const char* source_;
    registry::Key keys_[levelCount] = {};  // 0 is never a valid handle
    bool createdNew_ = false;
    bool whole_ = true;
};

// Only the source varies; the line is always this one.
void logTrouble(std::uint32_t type, std::uint32_t size, const char* source) {
    logMessage("Registry trouble, type: " + std::to_string(type) + ", size: " + std::to_string(size) + ".", source,
               __LINE__);
}

std::string formatNumber(double value) {
    char text[32];
    // %g keeps six significant digits, so 0.1f is shown as "0.1" and 32 bytes hold any float.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void logCorrection(const char* valueName, const char* fieldName, const std::string& found, const std::string& used) {
    logMessage(std::string("Settings record ") + valueName + ", field " + fieldName + ": " + found +
                   " is not allowed; the default " + used + " is used.",
               __FILE__, __LINE__);
}

}  // namespace

void SettingsStore::load(const char* valueName, void* record, std::uint32_t size, const void* defaults) const {
    KeyPath keys(program_, source_);
    std::uint32_t type = 0;
    // read starts at the record's size, so the query never writes past the record; afterwards it
    // holds the stored size.
    std::uint32_t read = size;
    if (registry::queryValue(keys.innermost(), valueName, &type, record, &read) != registry::success) {
        // Defaults are written back so the next load finds a value of the right type and size.
        std::memcpy(record, defaults, size);
        reportRegistryError(registry::setValue(keys.innermost(), valueName, registry::typeBinary, record, size),
                            source_, __LINE__);
    } else if (type != registry::typeBinary || read != size) {
        logTrouble(type, read, source_);
    }
}

void SettingsStore::loadWhole(const char* valueName, void* record, std::uint32_t size) const {
    KeyPath keys(program_, source_);
    if (keys.createdNew()) {
        reportRegistryError(registry::setValue(keys.innermost(), valueName, registry::typeBinary, record, size),
                            source_, __LINE__);
        return;
    }
    // Type and size first: only a binary value of exactly the record's size
    // is taken, so a damaged value never mixes with the defaults.
    std::uint32_t type = 0;
    std::uint32_t stored = 0;
    // A null buffer asks for the type and size only; nothing is read into the record yet.
    if (!reportRegistryError(registry::queryValue(keys.innermost(), valueName, &type, nullptr, &stored), source_,
                             __LINE__)) {
        return;
    }
    if (type != registry::typeBinary || stored != size) {
        logTrouble(type, stored, source_);
        return;
    }
    // The value is read into scratch first and checked again, so a value that changed size between
    // the two queries never reaches the record. With size 64, a second read reporting 60 leaves
    // the record untouched.
    std::vector<unsigned char> scratch(size);
    if (reportRegistryError(registry::queryValue(keys.innermost(), valueName, &type, scratch.data(), &stored), source_,
                            __LINE__) &&
        type == registry::typeBinary && stored == size) {
        std::memcpy(record, scratch.data(), size);
    }
}

namespace {

// Whether the user knows that saves fail now; cleared by a save that works.
std::atomic<bool> failureTold{false};

}  // namespace

bool SettingsStore::save(const char* valueName, const void* record, std::uint32_t size) const {
    bool saved = false;
    {
        // The keys live in this block only, so they are closed before any box waits for the user.
        KeyPath keys(program_, source_);
        // With a broken path the write is not tried; the failure is then told like a failed write.
        saved = keys.whole() &&
                reportRegistryError(registry::setValue(keys.innermost(), valueName, registry::typeBinary, record, size),
                                    source_, __LINE__);
    }
    if (saved) {
        failureTold.store(false);
    } else if (!failureTold.exchange(true)) {
        // A zero error still gives a reason, by falling back to EIO.
        const int error = registry::lastWriteError();
        showMessage("Settings Not Saved", "Cannot save the settings in the data folder " + platform::dataDirectory() +
                                              ": " + platform::writeFailureReason(error != 0 ? error : EIO) +
                                              ". The settings saved before stay as they were.");
    }
    return saved;
}

void SettingsStore::noteFailureTold() { failureTold.store(true); }

void SettingsStore::keepInRange(float& field, float minimum, float maximum, float defaultValue, const char* valueName,
                                const char* fieldName) {
    // For minimum 0, maximum 1 and default 0.5, a field of 1.5 is logged as "1.5 is not allowed;
    // the default 0.5 is used." and set to 0.5.
    if (field >= minimum && field <= maximum) return;  // false for NaN
    logCorrection(valueName, fieldName, formatNumber(field), formatNumber(defaultValue));
    field = defaultValue;
}

void SettingsStore::keepChoice(std::int32_t& field, std::initializer_list<std::int32_t> allowed,
                               std::int32_t defaultValue, const char* valueName, const char* fieldName) {
    // An empty allowed list corrects every value.
    for (std::int32_t choice : allowed) {
        if (field == choice) return;
    }
    logCorrection(valueName, fieldName, std::to_string(field), std::to_string(defaultValue));
    field = defaultValue;
}

void SettingsStore::keepNumber(float& field, float defaultValue, const char* valueName, const char* fieldName) {
    // Infinities pass; only NaN is replaced.
    if (!std::isnan(field)) return;
    logCorrection(valueName, fieldName, formatNumber(field), formatNumber(defaultValue));
    field = defaultValue;
}

// The File Properties object of an ASF (WMA) file's header: the file size
// the header states, the play duration, the preroll and the flags. Decoders
// that trust a stated size which no longer matches the file guess the
// duration from the bit rate instead; an editor that grows the header must
// restate it.
#ifndef VELKARN_PLATFORM_ASFFILEPROPERTIES_H
#define VELKARN_PLATFORM_ASFFILEPROPERTIES_H

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct AsfFileProperties {
    std::int64_t objectOffset = 0;  // file offset of the object
    std::uint64_t fileSize = 0;     // as stated
    std::uint64_t playDuration100ns = 0;
    std::uint64_t prerollMs = 0;
    std::uint32_t flags = 0;

    // Set while the file is being written (a broadcast or a recording):
    // the sizes, counts and durations stated are not valid.
    bool broadcast() const { return (flags & 1) != 0; }

    // Play duration less preroll, in 100-ns units, counted in whole
    // milliseconds (0 when the preroll is the longer).
    std::int64_t duration100ns() const;
    // Where the stated file size lies in the file.
    std::int64_t fileSizeOffset() const { return objectOffset + 40; }
};

// The object from the header of the file (UTF-8 path); nullopt when the
// file is no ASF file or its header holds no whole File Properties object.
std::optional<AsfFileProperties> readAsfFileProperties(const std::string& utf8Path);

// Restates the file's own size in its File Properties object; false when
// there is none or it cannot be written.
bool restateAsfFileSize(const std::string& utf8Path);

}  // namespace platform

#endif

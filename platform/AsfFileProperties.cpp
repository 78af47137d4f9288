/*
 * Finds the File Properties object in an ASF header and reads from it the stated file size, play
 * duration, preroll and flags. findIn walks the header's objects from byte 30, stepping over each
 * by its declared size. Both readAsfFileProperties and restateAsfFileSize go through findIn.
 * restateAsfFileSize then overwrites the 8-byte size field with the file's real length.
 * duration100ns turns the stated play time into play length less preroll, counted in whole
 * milliseconds.
 */
#include "platform/AsfFileProperties.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace platform {

namespace {

// Object GUIDs as stored (little-endian fields).
const std::uint8_t kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const std::uint8_t kFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                              0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
// Object header (GUID and size), file id, file size, creation date, packet
// count, play duration, send duration, preroll, flags, packet sizes, bit rate.
constexpr std::size_t kFilePropertiesBytes = 104;
// Objects looked at before giving up on a damaged header.
constexpr int kMostObjects = 1000;

// Reads `bytes` bytes as little-endian, so the last byte ends up most significant: 0x10 0x27 gives
// 0x2710 = 10,000.
std::uint64_t little(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

// Seeks to 0 first, so the same stream can be searched and then written. Gives nullopt when an
// object's size is under 24 or runs past the header's stated end, so a damaged size can neither
// stall the walk nor leave the header. After kMostObjects objects it also gives up.
std::optional<AsfFileProperties> findIn(std::istream& in) {
    std::uint8_t head[30];
    if (!in.seekg(0) || !in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, kHeaderGuid, 16) != 0)
        return std::nullopt;
    const std::uint64_t headerEnd = little(head + 16, 8);
    std::uint64_t at = sizeof head;
    // Each object needs its 16-byte GUID and 8-byte size inside the header before its size can be
    // read.
    for (int objects = 0; objects < kMostObjects && at + 24 <= headerEnd; ++objects) {
        std::uint8_t object[kFilePropertiesBytes];
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(object), 24)) return std::nullopt;
        const std::uint64_t size = little(object + 16, 8);
        if (size < 24 || size > headerEnd - at) return std::nullopt;
        if (std::memcmp(object, kFilePropertiesGuid, 16) == 0) {
            // The remaining 80 bytes are read only when the object claims at least 104. Field
            // offsets: file size at 40 (after the 24-byte object header and the 16-byte file id),
            // play duration at 64, preroll at 80, flags at 88.
            if (size < kFilePropertiesBytes || !in.read(reinterpret_cast<char*>(object + 24), kFilePropertiesBytes - 24))
                return std::nullopt;
            AsfFileProperties properties;
            properties.objectOffset = static_cast<std::int64_t>(at);
            properties.fileSize = little(object + 40, 8);
            properties.playDuration100ns = little(object + 64, 8);
            properties.prerollMs = little(object + 80, 8);
            properties.flags = static_cast<std::uint32_t>(little(object + 88, 4));
            return properties;
        }
        // Cannot pass headerEnd, since the size was checked against headerEnd - at.
        at += size;
    }
    return std::nullopt;
}

}  // namespace

// Example: play 30,000,000 (3 s) and preroll 1,500 ms give 3,000 - 1,500 = 1,500 ms, returned as
// 15,000,000.
std::int64_t AsfFileProperties::duration100ns() const {
    // In whole milliseconds of play time, as songs have always been measured.
    const std::uint64_t playMs = playDuration100ns / 10'000;
    const std::uint64_t ms = playMs > prerollMs ? playMs - prerollMs : 0;
    // The millisecond cap keeps the product inside int64 (about 1.4e18).
    return static_cast<std::int64_t>(std::min<std::uint64_t>(ms, 0x7FFFFFFFFFFFull) * 10'000);
}

std::optional<AsfFileProperties> readAsfFileProperties(const std::string& utf8Path) {
    std::ifstream in(utf8Path, std::ios::binary);
    if (!in) return std::nullopt;
    return findIn(in);
}

bool restateAsfFileSize(const std::string& utf8Path) {
    std::fstream file(utf8Path, std::ios::binary | std::ios::in | std::ios::out);
    if (!file) return false;
    const std::optional<AsfFileProperties> properties = findIn(file);
    if (!properties) return false;
    // Resets the stream state before the seeks that measure and write.
    file.clear();
    file.seekg(0, std::ios::end);
    // The length at end of file is the size restated.
    const auto size = static_cast<std::uint64_t>(file.tellg());
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(size >> (8 * i));
    // Writes the 8 bytes little-endian at objectOffset + 40.
    file.seekp(properties->fileSizeOffset());
    file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    file.flush();
    // False when any write or the flush failed.
    return static_cast<bool>(file);
}

}  // namespace platform

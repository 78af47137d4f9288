/*
 * Gives every File a big-endian 32-bit reader built only on the subclass's read.
 */
#include "framework/files/File.h"

#include "framework/StringException.h"

std::int32_t File::readBigEndianInt32() {
    unsigned char bytes[4];
    if (!read(bytes, 4)) throw StringException("Unexpected end of file.");
    // The shifts are done on unsigned values, so bytes 00 00 01 02 give 258, and a first byte of
    // 0x80 or more turns negative only at the final cast.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
                                     (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3]);
}

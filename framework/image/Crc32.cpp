#include "framework/image/Crc32.h"

#include <zlib.h>

void makeCrc32Table(std::uint32_t* table) {
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
}

// zlib's crc32 is the same CRC with the register preset and inverted inside
// it; inverting on the way in and out leaves the bare register step. It
// runs several bytes at a time over tables of its own, safe from any thread.
std::uint32_t updateCrc32(std::uint32_t crc, const std::uint8_t* bytes, int length) {
    if (length <= 0) return crc;
    return ~static_cast<std::uint32_t>(crc32(~static_cast<uLong>(crc) & 0xFFFFFFFFu, bytes, static_cast<uInt>(length)));
}

std::uint32_t computeCrc32(const std::uint8_t* first, int firstLength, const std::uint8_t* second, int secondLength) {
    return ~updateCrc32(updateCrc32(0xFFFFFFFFu, first, firstLength), second, secondLength);
}

// The skin generator runs before the archive exists and reads nothing from
// it: an empty built-in archive in place of the packed one.
#include "framework/files/ResourceArchive.h"

const std::uint8_t* builtInArchive(std::size_t& size) {
    size = 0;
    return nullptr;
}

/*
 * Reading and moving for any memory-backed File. Every move keeps the position between 0 and
 * used_, which the derived classes set.
 */
#include "framework/files/MemoryFile.h"

#include <algorithm>
#include <cstring>

bool MemoryFile::read(void* buffer, int count) {
    if (count < 0) return false;
    // Example: used 10, position 7, count 5 copies 3 bytes, leaves the position at 10 and returns
    // false.
    int available = std::min(count, used_ - position_);
    if (available > 0) std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(available));
    position_ += available;
    return available == count;
}

bool MemoryFile::skip(std::int64_t offset) {
    // Compared before adding, so no offset can overflow the sum.
    if (offset < -static_cast<std::int64_t>(position_) || offset > static_cast<std::int64_t>(used_) - position_) return false;
    position_ += static_cast<int>(offset);
    return true;
}

bool MemoryFile::seek(std::int64_t offset) {
    // The range check keeps the narrowing to int exact.
    if (offset < 0 || offset > used_) return false;
    position_ = static_cast<int>(offset);
    return true;
}

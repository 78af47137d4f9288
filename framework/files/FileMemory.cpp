/*
 * Implements the writable memory file. One heap buffer, owned and freed by FileMemory, serves as
 * MemoryFile's data, so writes raise the used size at which reads stop. readFrom and writeTo move
 * bytes between this buffer and another File, optionally dropping or adding the 0x00 that follows
 * each 0xFF.
 */
#include "framework/files/FileMemory.h"

#include "framework/StringException.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

std::uint8_t* allocate(int capacity) {
    if (capacity < 0) throw StringException("Buffer too small.");
    // The extra byte means even a capacity of 0 gets a real allocation. With nothrow, an
    // allocation failure becomes the same exception as a negative capacity.
    auto* buffer = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(capacity) + 1];
    if (buffer == nullptr) throw StringException("Buffer too small.");
    return buffer;
}

}  // namespace

FileMemory::FileMemory(int capacity) : MemoryFile(nullptr, 0), buffer_(allocate(capacity)), capacity_(capacity) {
    // MemoryFile's constructor runs before buffer_ exists, so data_ can only be pointed at the
    // buffer here.
    data_ = buffer_;
}

FileMemory::~FileMemory() { delete[] buffer_; }

bool FileMemory::write(const void* buffer, int count) {
    if (count < 0) return false;
    // Example: capacity 10, position 8, count 5 gives room 2; the position moves to 10 and the
    // call returns false.
    int room = std::min(count, capacity_ - position_);
    if (room > 0) std::memcpy(buffer_ + position_, buffer, static_cast<std::size_t>(room));
    position_ += room;
    // used_ only grows, so writing again after seeking back overwrites bytes without shrinking the
    // content.
    used_ = std::max(used_, position_);
    return room == count;
}

int FileMemory::readFrom(File& source, int count, bool unstuff) {
    // The sum is taken in long long so it cannot overflow int. With unstuff, count is source
    // bytes, which is at least the number stored.
    if (count < 0 || static_cast<long long>(position_) + count > capacity_) throw StringException("Buffer too small.");
    if (!unstuff) {
        if (count > 0 && !source.read(buffer_ + position_, count)) throw StringException("Unexpected end of file.");
        position_ += count;
    } else {
        std::uint8_t previous = 0;
        for (int i = 0; i < count; ++i) {
            std::uint8_t byte;
            if (!source.read(&byte, 1)) {
                used_ = std::max(used_, position_);
                throw StringException("Unexpected end of file.");
            }
            // Example: source FF 00 12 stores FF 12. previous is the source byte, so in FF 00 00
            // only the first 00 is dropped.
            if (!(previous == 0xFF && byte == 0x00)) buffer_[position_++] = byte;
            previous = byte;
        }
    }
    used_ = std::max(used_, position_);
    return position_;
}

void FileMemory::writeTo(File& target, int count, bool stuff) {
    // The limit is used_, not capacity, so only bytes that were actually written or read in can go
    // out.
    if (count < 0 || static_cast<long long>(position_) + count > used_) throw StringException("Not enough data.");
    if (count == 0) return;
    if (!stuff) {
        if (!target.write(buffer_ + position_, count)) throw StringException("Cannot write file.");
        position_ += count;
        return;
    }
    static const std::uint8_t zero = 0;
    for (int i = 0; i < count; ++i) {
        std::uint8_t byte = buffer_[position_];
        // Example: content FF 01 is written as FF 00 01. On a failure the position stays on the
        // failing byte, and earlier bytes are already in the target.
        if (!target.write(&byte, 1) || (byte == 0xFF && !target.write(&zero, 1))) {
            throw StringException("Cannot write file.");
        }
        ++position_;
    }
}

int FileMemory::stuffedSize() const {
    // Each 0xFF adds one byte: 3 used bytes containing one 0xFF give 4.
    return used_ + static_cast<int>(std::count(buffer_, buffer_ + used_, std::uint8_t{0xFF}));
}

/*
 * Wraps the allocator calls so that set-up code stops with fatalError on a bad count or a null
 * block. The try functions return the raw result for callers that handle it themselves.
 */
#include "audio/AlignedFloats.h"

#include "framework/Log.h"
#include "primitives.h"

#include <algorithm>
#include <limits>

namespace {

[[noreturn]] void outOfMemory() { fatalError("Out of memory.", __FILE__, __LINE__); }

}  // namespace

float* allocateFloats(std::int64_t count) {
    // The count is checked as 64 bits before narrowing, so 3,000,000,000 stops here instead of
    // wrapping to a negative int32. Zero also stops here, unlike in allocateBytes.
    if (count < 1 || count > std::numeric_limits<std::int32_t>::max()) outOfMemory();
    float* block = revoRovara_32z(static_cast<std::int32_t>(count));
    if (block == nullptr) outOfMemory();
    return block;
}

float* allocateZeroedFloats(std::int64_t count) {
    float* block = allocateFloats(count);
    std::fill(block, block + count, 0.0f);
    return block;
}

std::uint8_t* allocateBytes(std::int64_t count) {
    if (count == 0) return nullptr;
    if (count < 0 || count > std::numeric_limits<std::int32_t>::max()) outOfMemory();
    std::uint8_t* block = vaduRivuro_8v(static_cast<std::int32_t>(count));
    if (block == nullptr) outOfMemory();
    return block;
}

void releaseAligned(void* block) { zoveZiva(block); }

float* tryAllocateFloats(std::int32_t count) { return revoRovara_32z(count); }

std::int32_t* tryAllocateInts(std::int32_t count) { return zaviMalloc_32s(count); }

std::uint8_t* tryAllocateBytes(std::int32_t count) { return vaduRivuro_8v(count); }

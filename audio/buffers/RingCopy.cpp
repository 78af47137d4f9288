/*
 * Moves frames between a ring and a linear buffer in at most two copies, split where the span
 * reaches the ring's end. Writes into the ring first trim to their last lap.
 */
#include "audio/buffers/RingCopy.h"

#include "audio/FloatVectors.h"

#include <algorithm>

namespace {

// The frames up to the ring's end; the rest continue at index 0.
std::int32_t headOf(std::int32_t ringSize, std::int64_t at, std::int32_t count) {
    return std::min<std::int32_t>(count, ringSize - static_cast<std::int32_t>(at));
}

// A span into the ring keeps only its last ringSize frames.
void keepLastLap(std::int32_t ringSize, std::int64_t& at, std::int32_t& count, std::int32_t& skipped) {
    // Example: ringSize 8, at 3, count 20 gives skipped 12, at 7, count 8. from[12..19] fills 7
    // and then 0..6, as writing all 20 would.
    skipped = std::max(0, count - ringSize);
    at = (at + skipped) % ringSize;
    count -= skipped;
}

}  // namespace

void copyIntoRing(const float* from, float* ring, std::int32_t ringSize, std::int64_t at, std::int32_t count) {
    std::int32_t skipped = 0;
    keepLastLap(ringSize, at, count, skipped);
    from += skipped;
    const std::int32_t head = headOf(ringSize, at, count);
    if (head > 0) copyFloats(from, ring + at, head);
    if (count > head) copyFloats(from + head, ring, count - head);
}

// No lap trim here, so count must be at most ringSize.
void copyFromRing(const float* ring, std::int32_t ringSize, std::int64_t at, float* to, std::int32_t count) {
    const std::int32_t head = headOf(ringSize, at, count);
    if (head > 0) copyFloats(ring + at, to, head);
    if (count > head) copyFloats(ring, to + head, count - head);
}

void zeroInRing(float* ring, std::int32_t ringSize, std::int64_t at, std::int32_t count) {
    std::int32_t skipped = 0;
    keepLastLap(ringSize, at, count, skipped);
    const std::int32_t head = headOf(ringSize, at, count);
    if (head > 0) zeroFloats(ring + at, head);
    if (count > head) zeroFloats(ring, count - head);
}

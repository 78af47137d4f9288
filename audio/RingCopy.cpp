/*
 * Writes, reads and clears spans of a circular float buffer, each split into a part up to the
 * ring's end and a part from index 0, with failed primitive statuses logged at this file's lines.
 * Writing and clearing keep only a span's last lap and reduce its start modulo the ring; reading
 * does neither, so its start must lie inside the ring.
 */
#include "audio/RingCopy.h"

#include "framework/Reporters.h"
#include "primitives.h"

#include <algorithm>

namespace {

// The frames up to the ring's end; the rest continue at index 0.
std::int32_t headOf(std::int32_t ringSize, std::int64_t at, std::int32_t count) {
    // Example: ringSize 8, at 6, count 5 gives head 2; the other 3 frames go to indices 0 to 2.
    return std::min<std::int32_t>(count, ringSize - static_cast<std::int32_t>(at));
}

// A span into the ring keeps only its last ringSize frames.
void keepLastLap(std::int32_t ringSize, std::int64_t& at, std::int32_t& count, std::int32_t& skipped) {
    // Example: ringSize 8, at 5, count 11 skips 3, so at becomes 0 and the 8 frames left fill the
    // ring exactly once.
    skipped = std::max(0, count - ringSize);
    at = (at + skipped) % ringSize;
    count -= skipped;
}

}  // namespace

void copyIntoRing(const float* from, float* ring, std::int32_t ringSize, std::int64_t at, std::int32_t count) {
    std::int32_t skipped = 0;
    keepLastLap(ringSize, at, count, skipped);
    // The skipped source frames are those the same write would overwrite.
    from += skipped;
    const std::int32_t head = headOf(ringSize, at, count);
    if (head > 0) reportPrimitiveError(dezoRide_32d(from, ring + at, head), __FILE__, __LINE__);
    if (count > head) reportPrimitiveError(dezoRide_32d(from + head, ring, count - head), __FILE__, __LINE__);
}

void copyFromRing(const float* ring, std::int32_t ringSize, std::int64_t at, float* to, std::int32_t count) {
    const std::int32_t head = headOf(ringSize, at, count);
    if (head > 0) reportPrimitiveError(dezoRide_32d(ring + at, to, head), __FILE__, __LINE__);
    if (count > head) reportPrimitiveError(dezoRide_32d(ring, to + head, count - head), __FILE__, __LINE__);
}

void zeroInRing(float* ring, std::int32_t ringSize, std::int64_t at, std::int32_t count) {
    std::int32_t skipped = 0;
    keepLastLap(ringSize, at, count, skipped);
    const std::int32_t head = headOf(ringSize, at, count);
    if (head > 0) reportPrimitiveError(zaviZero_32f(ring + at, head), __FILE__, __LINE__);
    if (count > head) reportPrimitiveError(zaviZero_32f(ring, count - head), __FILE__, __LINE__);
}

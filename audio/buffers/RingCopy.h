// Bulk moves between a ring of float frames and a linear buffer, in two
// pieces where the span wraps at the ring's end. Spans start at a ring
// index in [0, ringSize). A span into the ring longer than the ring leaves
// what writing it frame by frame would: its last ringSize frames. Spans
// out of the ring are at most its size. Failing primitives are reported
// and the move goes on.
#ifndef VELKARN_AUDIO_RINGCOPY_H
#define VELKARN_AUDIO_RINGCOPY_H

#include <cstdint>

void copyIntoRing(const float* from, float* ring, std::int32_t ringSize, std::int64_t at, std::int32_t count);
void copyFromRing(const float* ring, std::int32_t ringSize, std::int64_t at, float* to, std::int32_t count);
void zeroInRing(float* ring, std::int32_t ringSize, std::int64_t at, std::int32_t count);

#endif

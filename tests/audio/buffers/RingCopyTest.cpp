// Bulk moves into and out of a ring equal the same moves frame by frame:
// inside the ring, across its end, and (into the ring) longer than the
// ring, where the last lap stays.
#include "audio/buffers/RingCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Fills the guard slot past the ring and every cell a move should not reach, so a stray write
// shows up.
constexpr float untouched = -9.0f;

struct Span {
    std::int32_t ringSize;
    std::int64_t at;
    std::int32_t count;
};

// Spans inside the ring, ending at its end, crossing it, a full lap from 15, empty, and longer
// than the ring (7 + 40 on 16 is two and a half laps).
const Span spans[] = {{16, 0, 16}, {16, 3, 5}, {16, 12, 4}, {16, 12, 9}, {16, 15, 16},
                      {16, 5, 0},  {16, 7, 40}, {16, 0, 33}, {7, 6, 7},   {1000, 999, 2}};

std::vector<float> frames(std::int32_t count) {
    std::vector<float> values(static_cast<std::size_t>(count) + 1);
    // Distinct non-zero values, so a zeroed, wrong or missing frame is told apart.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) + 0.5f;
    return values;
}

TEST(RingCopy, IntoTheRingAsFrameByFrame) {
    for (const Span& span : spans) {
        SCOPED_TRACE(testing::Message() << "ring " << span.ringSize << " at " << span.at << " count " << span.count);
        const std::vector<float> from = frames(span.count);
        std::vector<float> ring(static_cast<std::size_t>(span.ringSize) + 1, untouched);
        std::vector<float> expected = ring;
        for (std::int32_t i = 0; i < span.count; ++i) {
            // Later frames overwrite earlier ones, so for 16, 7, 40 only frames 24..39 remain.
            expected[static_cast<std::size_t>((span.at + i) % span.ringSize)] = from[static_cast<std::size_t>(i)];
        }
        copyIntoRing(from.data(), ring.data(), span.ringSize, span.at, span.count);
        EXPECT_EQ(ring, expected);

        std::vector<float> zeroed(static_cast<std::size_t>(span.ringSize) + 1, untouched);
        std::vector<float> expectedZeroed = zeroed;
        for (std::int32_t i = 0; i < span.count; ++i) {
            expectedZeroed[static_cast<std::size_t>((span.at + i) % span.ringSize)] = 0.0f;
        }
        zeroInRing(zeroed.data(), span.ringSize, span.at, span.count);
        EXPECT_EQ(zeroed, expectedZeroed);
    }
}

TEST(RingCopy, OutOfTheRingAsFrameByFrame) {
    for (const Span& span : spans) {
        // Moves out of the ring are tested only up to one lap.
        if (span.count > span.ringSize) continue;
        SCOPED_TRACE(testing::Message() << "ring " << span.ringSize << " at " << span.at << " count " << span.count);
        const std::vector<float> ring = frames(span.ringSize);
        // One extra slot past count must keep its guard value.
        std::vector<float> to(static_cast<std::size_t>(span.count) + 1, untouched);
        std::vector<float> expected = to;
        for (std::int32_t i = 0; i < span.count; ++i) {
            expected[static_cast<std::size_t>(i)] = ring[static_cast<std::size_t>((span.at + i) % span.ringSize)];
        }
        copyFromRing(ring.data(), span.ringSize, span.at, to.data(), span.count);
        EXPECT_EQ(to, expected);
    }
}

}  // namespace

// zaviSynthPQMF_MP3_32s16s against the double-precision model, its ring,
// output stride, rounding, saturation and argument checks, on every build.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "BuildTest.h"
#include "GuardedBuffer.h"
#include "models/SynthesisModel.h"
#include "primitives.h"
#include "primitives/mp3/Mp3Synthesis.h"
#include "tests/support/BuildTree.h"

namespace primitives::test {
namespace {

const std::string kWindowFile = testing_support::inSourceTree(VELKARN_MP3_DATA_DIR) + "/synth_window.txt";

class Synthesis : public PerBuildTest {};

struct SynthesisState {
    std::array<int32_t, 512> history{};
    int32_t position = 0;
};

PrimitiveStatus synthesize(const std::array<int32_t, 32>& samples, int16_t* pcm, SynthesisState& state,
                           int32_t mode = 1) {
    return zaviSynthPQMF_MP3_32s16s(samples.data(), pcm, state.history.data(), &state.position, mode);
}

TEST_P(Synthesis, FollowsTheModelWithinOneStepAndMostlyExactly) {
    std::mt19937 rng(99);
    int64_t compared = 0, equal = 0;
    for (int32_t sequence = 0; sequence < 12; ++sequence) {
        SynthesisModel model(kWindowFile);
        SynthesisState state;
        // Amplitudes from quiet to beyond full scale (2^24 is full scale).
        const int32_t amplitude = 1 << (12 + sequence);
        std::uniform_int_distribution<int32_t> value(-amplitude, amplitude);
        for (int32_t slot = 0; slot < 120; ++slot) {
            std::array<int32_t, 32> samples;
            for (int32_t& s : samples) s = value(rng) >> static_cast<int32_t>(rng() % 6);
            const auto expected = model.slot(samples.data());
            int16_t pcm[32];
            ASSERT_EQ(synthesize(samples, pcm, state), 0);
            for (int32_t j = 0; j < 32; ++j) {
                if (std::abs(expected[j]) >= 32767) continue;  // saturated
                const int32_t reference = roundModelSample(expected[j]);
                ASSERT_LE(std::abs(pcm[j] - reference), 1)
                    << "sequence " << sequence << " slot " << slot << " sample " << j << " model " << expected[j];
                ++compared;
                equal += pcm[j] == reference;
            }
        }
    }
    ASSERT_GT(compared, 20000);
    EXPECT_GE(static_cast<double>(equal) / compared, 0.85);
}

TEST_P(Synthesis, SaturatesBeyondFullScale) {
    SynthesisModel model(kWindowFile);
    SynthesisState state;
    bool sawHigh = false, sawLow = false;
    for (int32_t slot = 0; slot < 64; ++slot) {
        std::array<int32_t, 32> samples{};
        samples[0] = (slot / 8) % 2 == 0 ? (1 << 27) : -(1 << 27);
        samples[1] = samples[0] / 2;
        const auto expected = model.slot(samples.data());
        int16_t pcm[32];
        ASSERT_EQ(synthesize(samples, pcm, state), 0);
        for (int32_t j = 0; j < 32; ++j) {
            if (expected[j] > 32768) {
                EXPECT_EQ(pcm[j], 32767);
                sawHigh = true;
            } else if (expected[j] < -32769) {
                EXPECT_EQ(pcm[j], -32768);
                sawLow = true;
            }
        }
    }
    EXPECT_TRUE(sawHigh && sawLow);
}

TEST_P(Synthesis, RingPositionStepsBackAndReturnsAfterSixteenSlots) {
    for (int32_t start : {0, 5, 15}) {
        SynthesisState state;
        state.position = start;
        std::array<int32_t, 32> samples{};
        int16_t pcm[32];
        ASSERT_EQ(synthesize(samples, pcm, state), 0);
        EXPECT_EQ(state.position, (start + 15) % 16);
        for (int32_t call = 1; call < 16; ++call) ASSERT_EQ(synthesize(samples, pcm, state), 0);
        EXPECT_EQ(state.position, start);
    }
}

TEST_P(Synthesis, SilenceGivesSilence) {
    SynthesisState state;
    std::array<int32_t, 32> samples{};
    int16_t pcm[32];
    std::fill(std::begin(pcm), std::end(pcm), int16_t{0x5A5A});
    ASSERT_EQ(synthesize(samples, pcm, state), 0);
    for (int16_t v : pcm) EXPECT_EQ(v, 0);
}

TEST_P(Synthesis, ModeTwoWritesEveryOtherPlaceOnly) {
    std::mt19937 rng(5);
    SynthesisState plain, interleaved;
    for (int32_t slot = 0; slot < 20; ++slot) {
        std::array<int32_t, 32> samples;
        for (int32_t& s : samples) s = static_cast<int32_t>(rng() % (1 << 22)) - (1 << 21);
        int16_t expected[32];
        ASSERT_EQ(synthesize(samples, expected, plain, 1), 0);
        GuardedBuffer<int16_t> pcm(64);
        ASSERT_EQ(synthesize(samples, pcm.data(), interleaved, 2), 0);
        for (int32_t j = 0; j < 32; ++j) {
            ASSERT_EQ(pcm[2 * j], expected[j]);
            ASSERT_EQ(static_cast<uint16_t>(pcm[2 * j + 1]), 0xA5A5) << "odd place " << 2 * j + 1 << " was written";
        }
        ASSERT_TRUE(pcm.guardsIntact());
    }
}

TEST_P(Synthesis, RefusesBadArgumentsBeforeWritingAnything) {
    struct Case {
        int32_t mode, position;
    };
    for (const Case c : {Case{0, 0}, Case{3, 0}, Case{-1, 4}, Case{1, -1}, Case{2, 16}}) {
        GuardedBuffer<int32_t> samples(32), history(512);
        GuardedBuffer<int16_t> pcm(64);
        int32_t position = c.position;
        EXPECT_EQ(zaviSynthPQMF_MP3_32s16s(samples.data(), pcm.data(), history.data(), &position, c.mode), -5);
        EXPECT_EQ(position, c.position);
        EXPECT_TRUE(pcm.untouched() && history.untouched());
    }
    GuardedBuffer<int32_t> samples(32), history(512);
    GuardedBuffer<int16_t> pcm(64);
    int32_t position = 0;
    EXPECT_EQ(zaviSynthPQMF_MP3_32s16s(nullptr, pcm.data(), history.data(), &position, 1), -8);
    EXPECT_EQ(zaviSynthPQMF_MP3_32s16s(samples.data(), nullptr, history.data(), &position, 1), -8);
    EXPECT_EQ(zaviSynthPQMF_MP3_32s16s(samples.data(), pcm.data(), nullptr, &position, 1), -8);
    EXPECT_EQ(zaviSynthPQMF_MP3_32s16s(samples.data(), pcm.data(), history.data(), nullptr, 1), -8);
    EXPECT_EQ(zaviSynthPQMF_MP3_32s16s(nullptr, pcm.data(), history.data(), &position, 0), -8) << "-8 comes first";
    EXPECT_EQ(position, 0);
    EXPECT_TRUE(pcm.untouched() && history.untouched());
}

INSTANTIATE_PER_BUILD_TEST_SUITE(Synthesis);

// The rounding stage that every build shares: (acc + 64) >> 7, halves
// upwards, saturated.
TEST(SynthesisRounding, RoundsHalvesUpwardsAndSaturates) {
    struct Case {
        int32_t acc;
        int16_t sample;
    };
    const Case cases[] = {
        {64, 1},          {63, 0},         {-64, 0},         {-65, -1},         {0, 0},
        {192, 2},         {-192, -1},      {32767 * 128, 32767}, {32767 * 128 + 64, 32767},
        {INT32_MAX, 32767}, {-32768 * 128, -32768}, {-32768 * 128 - 65, -32768}, {INT32_MIN, -32768},
    };
    for (const Case& c : cases) EXPECT_EQ(mp3::roundToPcm(c.acc), c.sample) << c.acc;
}

// The windowed sums exactly as stated, from the stored X values: V of each
// slot, U from the slots of even and odd age, the printed window D in Q30,
// acc_j = sum over i of floor(U_(j+32i) D_(j+32i) / 2^32) modulo 2^32; for
// sample 0 the two U values that meet one coefficient (D_(512-32i) =
// +-D_(32i)) are summed first (in 32 bits) and multiplied once.
std::array<int32_t, 32> statedWindowSums(const std::array<int32_t, 512>& history, int32_t position) {
    const auto x = [&](int32_t age, int32_t n) {
        return static_cast<int64_t>(history[static_cast<std::size_t>(32 * ((position + age) & 15) +
                                                                      mp3::synthesisHistoryPlace(n))]);
    };
    const auto v = [&](int32_t age, int32_t i) -> int64_t {
        if (i < 16) return x(age, 16 + i);
        if (i == 16) return 0;
        if (i < 48) return -x(age, 48 - i);
        return -x(age, i - 48);
    };
    // U_(32i + j): V_j of age i for even i, V_(32+j) of age i for odd i.
    const auto u = [&](int32_t i, int32_t j) { return (i & 1) == 0 ? v(i, j) : v(i, 32 + j); };
    const auto d = [](int32_t n) { return static_cast<int64_t>(mp3::kSynthesisWindow[n]); };
    const auto hi = [](int64_t a, int64_t b) { return static_cast<uint32_t>(static_cast<uint64_t>((a * b) >> 32)); };
    std::array<int32_t, 32> acc{};
    for (int32_t j = 1; j < 32; ++j) {
        uint32_t sum = 0;
        for (int32_t i = 0; i < 16; ++i) sum += hi(u(i, j), d(j + 32 * i));
        acc[static_cast<std::size_t>(j)] = static_cast<int32_t>(sum);
    }
    uint32_t sum = hi(u(0, 0), d(0)) + hi(u(8, 0), d(256));
    for (int32_t i = 1; i < 8; ++i) {
        const int64_t far = d(512 - 32 * i) == d(32 * i) ? u(16 - i, 0) : -u(16 - i, 0);
        EXPECT_EQ(std::abs(d(512 - 32 * i)), std::abs(d(32 * i)));
        sum += hi(static_cast<int32_t>(static_cast<uint32_t>(u(i, 0) + far)), d(32 * i));
    }
    acc[0] = static_cast<int32_t>(sum);
    return acc;
}

// Both windowings give the stated sums, sample 0 with its paired values
// included, for histories of the magnitudes that sub-band samples up to
// eight times full scale give.
TEST(SynthesisWindowing, SumsAreTheStatedOnes) {
    std::mt19937 rng(31);
    std::array<int32_t, 512> history{};
    for (int32_t round = 0; round < 200; ++round) {
        const int32_t magnitude = 1 << (10 + round % 20);
        for (int32_t& value : history) value = static_cast<int32_t>(rng() % (2u * magnitude)) - magnitude;
        const int32_t position = round % 16;
        const std::array<int32_t, 32> stated = statedWindowSums(history, position);
        const mp3::HistorySlots slots(history.data(), position);
        int32_t scalar[32];
        alignas(16) int32_t simd[36];
        mp3::ScalarWindowing::sums(slots, scalar);
        mp3::Sse2Windowing::sums(slots, simd);
        for (int32_t j = 0; j < 32; ++j) {
            ASSERT_EQ(scalar[j], stated[static_cast<std::size_t>(j)]) << "scalar, round " << round << " sample " << j;
            ASSERT_EQ(simd[j], stated[static_cast<std::size_t>(j)]) << "SSE2, round " << round << " sample " << j;
        }
    }
}

// The SSE2-class windowing takes its signed products from unsigned ones and
// subtracts, per lane, the tap where the stored value is negative and the
// value where the tap is negative. On any history, extreme values and both
// signs of every tap included, its 32 sums are those of the scalar
// windowing's signed products.
TEST(SynthesisWindowing, UnsignedProductsWithSignCorrectionsMatchSignedProducts) {
    std::mt19937 rng(2024);
    const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -65536, -1, 0, 1, 65535, INT32_MAX - 1, INT32_MAX};
    std::array<int32_t, 512> history{};
    for (int32_t round = 0; round < 400; ++round) {
        for (int32_t& v : history) {
            const uint32_t pick = rng() % 4;
            if (pick == 0) v = extremes[rng() % std::size(extremes)];
            else if (pick == 1) v = static_cast<int32_t>(rng());
            else v = static_cast<int32_t>(rng() % (1u << 25)) - (1 << 24);
        }
        const mp3::HistorySlots slots(history.data(), round % 16);
        int32_t scalar[32];
        alignas(16) int32_t simd[36];
        mp3::ScalarWindowing::sums(slots, scalar);
        mp3::Sse2Windowing::sums(slots, simd);
        for (int32_t j = 0; j < 32; ++j) ASSERT_EQ(simd[j], scalar[j]) << "round " << round << " sample " << j;
    }
}

// The window the decoder holds is the printed one, tap for tap, in Q30. The
// printed window breaks the mirror D_(512-i) = -D_i at three taps, so the
// mirror alone could not reproduce it.
TEST(SynthesisWindow, HoldsThePrintedWindowInQ30) {
    SynthesisModel model(kWindowFile);
    const auto& printed = model.window();
    EXPECT_EQ(mp3::kSynthesisWindow[1], -16384);
    EXPECT_EQ(mp3::kSynthesisWindow[256], 1229422592);
    std::vector<int32_t> mirrorBreaks;
    for (int32_t i = 0; i < 512; ++i) {
        ASSERT_EQ(mp3::kSynthesisWindow[i], std::llround(std::ldexp(printed[i], 30))) << i;
        if (i > 0 && i < 256 && printed[512 - i] != -printed[i]) mirrorBreaks.push_back(i);
    }
    EXPECT_EQ(mirrorBreaks, (std::vector<int32_t>{64, 128, 192}));
}

}  // namespace
}  // namespace primitives::test

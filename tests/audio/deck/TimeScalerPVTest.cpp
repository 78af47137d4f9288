#include "AudioTestHelpers.h"
#include "BuildTest.h"
#include "TestHeap.h"
#include "audio/deck/TimeScalerPV.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr double rate = 44100.0;
constexpr float unwritten = std::numeric_limits<float>::quiet_NaN();

std::int64_t outputCount(std::int32_t inCount, float ratio) {
    return static_cast<std::int64_t>(static_cast<double>(inCount) * static_cast<double>(ratio));
}

std::vector<float> sine(double frequency, double amplitude, std::int32_t count) {
    std::vector<float> signal(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        signal[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    }
    return signal;
}

// Output samples that every one of the overlapping output frames covers,
// each of those frames made from two input frames inside the input.
struct Region {
    std::int64_t begin;
    std::int64_t end;
};
Region cleanRegion(std::int32_t inCount, float ratio, std::int32_t n, std::int32_t hop) {
    const std::int64_t inputFrames = inCount >= n ? (inCount - n) / hop + 1 : 0;
    const double step = 1.0 / static_cast<double>(ratio);
    std::int64_t clean = 0;  // output frames 0 .. clean - 1 have both their input frames inside
    while (static_cast<std::int64_t>(static_cast<double>(clean) * step) + 1 < inputFrames) ++clean;
    const std::int64_t outCount = outputCount(inCount, ratio);
    const std::int64_t outputFrames = outCount >= n ? (outCount - n) / hop + 1 : 0;
    return {n - hop, std::min(clean, outputFrames) * hop};
}

// Frequency from the upward zero crossings, interpolated between samples.
double measuredFrequency(const std::vector<float>& signal, Region region) {
    double first = -1.0;
    double last = -1.0;
    std::int64_t crossings = 0;
    for (std::int64_t i = region.begin; i + 1 < region.end; ++i) {
        if (signal[i] < 0.0f && signal[i + 1] >= 0.0f) {
            const double at = static_cast<double>(i) + signal[i] / (static_cast<double>(signal[i]) - signal[i + 1]);
            if (first < 0.0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? static_cast<double>(crossings - 1) / (last - first) * rate : 0.0;
}

double measuredAmplitude(const std::vector<float>& signal, Region region) {
    double sum = 0.0;
    for (std::int64_t i = region.begin; i < region.end; ++i) sum += static_cast<double>(signal[i]) * signal[i];
    return std::sqrt(2.0 * sum / static_cast<double>(region.end - region.begin));
}

class TimeScalerPV : public primitives::test::PerBuildTest {};

TEST(TimeScalerPVSetUp, NumbersOfTheSetUpAndRefusedSizes) {
    ::TimeScalerPV scaler(1024, 4);
    EXPECT_EQ(scaler.frameSize(), 1024);
    EXPECT_EQ(scaler.overlap(), 4);
    EXPECT_EQ(scaler.hop(), 256);
    EXPECT_EQ(scaler.bins(), 513);
    EXPECT_EQ(scaler.analysisGain(), 0.6666667f);
    EXPECT_EQ(scaler.expectedAdvance(0), 0.0f);
    EXPECT_EQ(scaler.expectedAdvance(1), static_cast<float>(std::numbers::pi / 2));
    EXPECT_FLOAT_EQ(scaler.expectedAdvance(512), static_cast<float>(256 * std::numbers::pi));

    scaler.setFrameSize(2048);
    EXPECT_EQ(scaler.frameSize(), 2048);
    EXPECT_EQ(scaler.hop(), 512);
    EXPECT_EQ(scaler.bins(), 1025);
    scaler.setOverlap(8);
    EXPECT_EQ(scaler.overlap(), 8);
    EXPECT_EQ(scaler.hop(), 256);
    EXPECT_EQ(scaler.analysisGain(), (4.0f / 8.0f) * 0.6666667f);
    EXPECT_FLOAT_EQ(scaler.expectedAdvance(1), static_cast<float>(std::numbers::pi / 4));

    EXPECT_FATAL(::TimeScalerPV(1000, 4), "Frame size is not a power of 2.");
    // A refused size leaves the scaler as it was.
    EXPECT_FATAL(scaler.setFrameSize(1000), "Frame size is not a power of 2.");
    EXPECT_FATAL(scaler.setOverlap(0), "Overlap must lie between 1 and the frame size.");
    EXPECT_FATAL(scaler.setFrameSize(2), "Frame size is too small.");
    EXPECT_EQ(scaler.frameSize(), 2048);
    EXPECT_EQ(scaler.overlap(), 8);
    const std::vector<float> in = sine(440.0, 0.5, 8192);
    std::vector<float> out(8192);
    scaler.process(in.data(), out.data(), 8192, 1.0f);
    EXPECT_NEAR(out[4096], in[4096], 5e-3);
}

// At ratio 1 every output frame is its input frame: a mix of tones comes
// back within the overlap-add's accuracy wherever all frames cover it.
TEST_P(TimeScalerPV, RatioOneReproducesTheInput) {
    constexpr std::int32_t count = 44100;
    std::vector<float> in(count);
    for (std::int32_t i = 0; i < count; ++i) {
        const double t = i / rate;
        in[i] = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 110.0 * t) +
                                   0.25 * std::sin(2 * std::numbers::pi * 440.0 * t + 0.3) +
                                   0.25 * std::sin(2 * std::numbers::pi * 1000.0 * t + 1.1));
    }
    std::vector<float> out(count);
    ::TimeScalerPV scaler(1024, 4);
    scaler.process(in.data(), out.data(), count, 1.0f);
    const Region region = cleanRegion(count, 1.0f, 1024, 256);
    ASSERT_GT(region.end - region.begin, 40000);
    double worst = 0.0;
    for (std::int64_t i = region.begin; i < region.end; ++i) worst = std::max(worst, std::fabs(double{out[i]} - in[i]));
    EXPECT_LT(worst, 5e-3);
}

// Sines keep their frequency and amplitude at every ratio, and the output
// has exactly trunc(inCount x ratio) samples.
TEST_P(TimeScalerPV, SinesKeepFrequencyAndAmplitude) {
    ::TimeScalerPV scaler(1024, 4);
    const double frequencies[] = {430.66, 440.0, 1000.0, 5000.0};
    const float ratios[] = {0.5f, 0.8f, 0.9f, 0.95f, 1.05f, 1.1f, 1.25f, 2.0f};
    int run = 0;
    for (const double frequency : frequencies) {
        for (const float ratio : ratios) {
            const auto inCount = static_cast<std::int32_t>(rate * (1 + run++ % 3));
            SCOPED_TRACE(testing::Message() << frequency << " Hz, ratio " << ratio << ", " << inCount << " samples");
            const std::vector<float> in = sine(frequency, 0.5, inCount);
            const std::int64_t outCount = outputCount(inCount, ratio);
            std::vector<float> out(static_cast<std::size_t>(outCount) + 64, unwritten);
            scaler.process(in.data(), out.data(), inCount, ratio);
            for (std::int64_t i = 0; i < outCount; ++i) ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
            for (std::size_t i = outCount; i < out.size(); ++i) ASSERT_TRUE(std::isnan(out[i])) << "written past at " << i;

            const Region region = cleanRegion(inCount, ratio, 1024, 256);
            ASSERT_GT(region.end - region.begin, 10000);
            EXPECT_NEAR(measuredFrequency(out, region), frequency, frequency * 0.001);
            const double level = 20.0 * std::log10(measuredAmplitude(out, region) / 0.5);
            EXPECT_NEAR(level, 0.0, 1.0);
        }
    }
}

// A tone burst in silence lands at ratio x its input position and lasts
// ratio x its duration. Output frame k is made from the input frame that
// starts at k x H / ratio, so content at input sample x comes out at
// ratio x x + (1 - ratio) x N / 2 (frame centres map onto frame centres).
TEST_P(TimeScalerPV, BurstPositionAndLengthScale) {
    constexpr std::int32_t inCount = 52920;  // 1.2 s
    constexpr std::int32_t begin = 17640;    // 0.4 s
    constexpr std::int32_t end = 26460;      // 0.6 s
    std::vector<float> in(inCount, 0.0f);
    const std::vector<float> tone = sine(1000.0, 0.5, end - begin);
    std::copy(tone.begin(), tone.end(), in.begin() + begin);
    ::TimeScalerPV scaler(1024, 4);
    for (const float ratio : {0.5f, 0.8f, 1.0f, 1.25f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        const std::int64_t outCount = outputCount(inCount, ratio);
        std::vector<float> out(static_cast<std::size_t>(outCount));
        scaler.process(in.data(), out.data(), inCount, ratio);
        // The burst's extent from its energy: its centre is the energy's
        // centre of mass, its duration the energy over the tone's power.
        // Onset and decay smear over a few frames but keep the energy.
        double energy = 0.0;
        double moment = 0.0;
        for (std::int64_t i = 0; i < outCount; ++i) {
            energy += double{out[i]} * out[i];
            moment += double{out[i]} * out[i] * static_cast<double>(i);
        }
        const double centre = moment / energy;
        const double duration = energy / (0.5 * 0.5 / 2.0);
        const double offset = (1.0 - ratio) * 512.0;
        EXPECT_NEAR(centre - duration / 2.0, ratio * begin + offset, 256.0);
        EXPECT_NEAR(centre + duration / 2.0, ratio * end + offset, 256.0);
    }
}

// A sound that starts inside the block keeps its level: after a first tone
// (and after silence) a second tone comes out at its own amplitude, at
// ratios where bins advanced each by itself lose up to 12 dB.
TEST_P(TimeScalerPV, ToneStartingInsideTheBlockKeepsItsLevel) {
    constexpr std::int32_t half = 44100;
    ::TimeScalerPV scaler(1024, 4);
    for (const bool silenceFirst : {false, true}) {
        std::vector<float> in = sine(440.0, silenceFirst ? 0.0 : 0.5, 2 * half);
        const std::vector<float> second = sine(1000.0, 0.5, half);
        std::copy(second.begin(), second.end(), in.begin() + half);
        for (const float ratio : {0.5f, 0.8f, 1.1f, 1.25f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << (silenceFirst ? "after silence" : "after a tone") << ", ratio " << ratio);
            const std::int64_t outCount = outputCount(2 * half, ratio);
            std::vector<float> out(static_cast<std::size_t>(outCount));
            scaler.process(in.data(), out.data(), 2 * half, ratio);
            // The second tone, away from its onset and the block's end.
            const Region clean = cleanRegion(2 * half, ratio, 1024, 256);
            const Region region{static_cast<std::int64_t>(ratio * half) + 2048, clean.end};
            ASSERT_GT(region.end - region.begin, 8000);
            EXPECT_NEAR(20.0 * std::log10(measuredAmplitude(out, region) / 0.5), 0.0, 1.0);
            EXPECT_NEAR(measuredFrequency(out, region), 1000.0, 1.0);
        }
    }
}

// Every output frame that fits is made, the last one too: the samples only
// the last frame covers (its last hop) carry the tone at the level one
// frame gives it, gain x window^2 x amplitude, and what lies after it stays
// silent. The song renderer reads into that last hop at fit ratios below
// about 1.25.
TEST_P(TimeScalerPV, TheLastOutputFrameIsMade) {
    constexpr std::int32_t n = 1024;
    constexpr std::int32_t hop = 256;
    constexpr double amplitude = 0.5;
    ::TimeScalerPV scaler(n, 4);
    for (const std::int32_t inCount : {44100, 33075, 22050}) {
        const std::vector<float> in = sine(1000.0, amplitude, inCount);
        for (const float ratio : {0.8f, 0.95f, 1.0f, 1.05f}) {
            SCOPED_TRACE(testing::Message() << inCount << " samples, ratio " << ratio);
            const std::int64_t outCount = outputCount(inCount, ratio);
            const std::int64_t frames = (outCount - n) / hop + 1;
            // The last frame is made from two input frames inside the input
            // (or from one at a whole step), so it has the tone's level.
            const std::int64_t inputFrames = (inCount - n) / hop + 1;
            const double t = static_cast<double>(frames - 1) * static_cast<double>(1.0f / ratio);
            const auto i = static_cast<std::int64_t>(t);
            ASSERT_TRUE(i + 1 < inputFrames || (i + 1 == inputFrames && t == static_cast<double>(i)));

            std::vector<float> out(static_cast<std::size_t>(outCount));
            scaler.process(in.data(), out.data(), inCount, ratio);
            const std::int64_t lastStart = (frames - 1) * hop;
            double energy = 0.0;
            double expected = 0.0;
            for (std::int64_t j = lastStart + n - hop; j < lastStart + n; ++j) {
                const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(j - lastStart) / n);
                const double level = scaler.analysisGain() * window * window * amplitude;
                energy += double{out[j]} * out[j];
                expected += level * level / 2.0;
            }
            EXPECT_NEAR(10.0 * std::log10(energy / expected), 0.0, 1.0);
            for (std::int64_t j = lastStart + n; j < outCount; ++j) ASSERT_EQ(out[j], 0.0f) << "sample " << j;
        }
    }
}

// Input frames that would reach past in[inCount - 1] are never read, and
// output frames end inside the output: with NaN right after the input every
// output is finite, and exact-size buffers (under AddressSanitizer) are not
// overrun.
TEST_P(TimeScalerPV, NeverReadsPastTheInputNorWritesPastTheOutput) {
    struct Case {
        std::int32_t inCount;
        float ratio;
    };
    const Case cases[] = {{10000, 0.5f}, {10000, 1.0f}, {10000, 1.5f}, {10000, 2.0f}, {10000, 3.0f},
                          {10000, 5.5f}, {600, 2.0f},   {600, 5.5f},   {1000, 2.0f},  {1000, 1.0f},
                          {1023, 1.0f},  {1500, 0.7f},  {300, 0.5f}};
    ::TimeScalerPV scaler(1024, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inCount << " samples, ratio " << c.ratio);
        const std::vector<float> signal = sine(440.0, 0.5, c.inCount);
        const std::int64_t outCount = outputCount(c.inCount, c.ratio);

        std::vector<float> exactIn = signal;
        std::vector<float> exactOut(static_cast<std::size_t>(outCount), unwritten);
        scaler.process(exactIn.data(), exactOut.data(), c.inCount, c.ratio);

        std::vector<float> guardedIn = signal;
        guardedIn.resize(signal.size() + 4096, unwritten);
        std::vector<float> out(static_cast<std::size_t>(outCount), unwritten);
        scaler.process(guardedIn.data(), out.data(), c.inCount, c.ratio);
        for (std::int64_t i = 0; i < outCount; ++i) {
            ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
            ASSERT_EQ(out[i], exactOut[i]) << "sample " << i;
        }
        // No output frame fits: the output is cleared and stays silent.
        if (outCount < 1024) {
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
        }
    }
}

// process makes no heap request at all: the next allocation is set to fail
// and the output is still right; neither the primitives' heap nor global
// new is asked.
TEST_P(TimeScalerPV, ProcessAllocatesNothing) {
    const std::vector<float> in = sine(440.0, 0.5, 20000);
    std::vector<float> expected(40000);
    std::vector<float> out(40000);
    ::TimeScalerPV scaler(1024, 4);
    scaler.process(in.data(), expected.data(), 20000, 2.0f);

    const std::int64_t heapRequests = primitives::test::TestHeap::requests();
    const std::int64_t newCalls = globalNewCalls();
    {
        primitives::test::ScopedAllocationFailure failing(1);
        scaler.process(in.data(), out.data(), 20000, 2.0f);
    }
    EXPECT_EQ(primitives::test::TestHeap::requests(), heapRequests);
    EXPECT_EQ(globalNewCalls(), newCalls);
    EXPECT_EQ(out, expected);
}

// Music-like input: notes of five decaying harmonics and clicks of decaying
// noise, from a fixed linear congruential sequence.
std::vector<float> notesAndClicks(std::int32_t count) {
    std::vector<float> signal(static_cast<std::size_t>(count), 0.0f);
    std::uint32_t seed = 1523;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0;
    };
    for (std::int32_t start = 0; start < count;) {
        const auto length = static_cast<std::int32_t>((0.2 + 0.4 * next()) * rate);
        const double pitch = 110.0 * std::pow(2.0, std::floor(next() * 36.0) / 12.0);
        for (std::int32_t i = start; i < std::min(count, start + length); ++i) {
            const double t = (i - start) / rate;
            double value = 0.0;
            for (int h = 1; h <= 5; ++h) value += std::sin(2.0 * std::numbers::pi * pitch * h * t) * 0.12 / h;
            signal[static_cast<std::size_t>(i)] = static_cast<float>(value * std::exp(-1.5 * t));
        }
        start += length;
    }
    for (std::int32_t at = 0; at < count;) {
        for (std::int32_t i = at; i < std::min(count, at + 2205); ++i) {
            signal[static_cast<std::size_t>(i)] += static_cast<float>((next() - 0.5) * std::exp(-(i - at) / 220.0));
        }
        at += static_cast<std::int32_t>((0.25 + 0.75 * next()) * rate);
    }
    return signal;
}

std::uint64_t fnv1a(std::uint64_t hash, std::uint32_t bits) {
    for (int byte = 0; byte < 4; ++byte) hash = (hash ^ ((bits >> (8 * byte)) & 0xFFu)) * 0x100000001B3ull;
    return hash;
}

// The SIMD builds' magnitudes and quotients start from the processor's
// reciprocal and reciprocal-square-root estimates, whose last bits differ
// from one maker's processors to another's. This names the estimate tables
// the processor has: a hash of both estimates over every 12-bit mantissa,
// in two neighbouring binades (the square root's estimate depends on the
// exponent's parity).
std::uint64_t estimateTables() {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (std::uint32_t mantissa = 0; mantissa < 4096; mantissa += 4) {
        for (const std::uint32_t exponent : {127u, 128u}) {
            alignas(16) std::uint32_t in[4], rcp[4], rsqrt[4];
            for (std::uint32_t lane = 0; lane < 4; ++lane) in[lane] = exponent << 23 | (mantissa + lane) << 11;
            __m128 v;
            std::memcpy(&v, in, sizeof v);
            _mm_store_ps(reinterpret_cast<float*>(rcp), _mm_rcp_ps(v));
            _mm_store_ps(reinterpret_cast<float*>(rsqrt), _mm_rsqrt_ps(v));
            for (std::uint32_t lane = 0; lane < 4; ++lane) hash = fnv1a(fnv1a(hash, rcp[lane]), rsqrt[lane]);
        }
    }
    return hash;
}

// The output bits of beats fitted as the song renderer fits them (each 120
// BPM beat with a frame of margin and the half overlap on each side), per
// build: speed work on the scaler or the primitives it calls must leave
// them as they are. A change that means to alter them updates the values.
// The SIMD builds' bits are pinned per estimate table (above): the first
// set was taken on the processors the project began on, the second on
// processors whose tables hash to the value named.
TEST_P(TimeScalerPV, FittedBeatsKeepTheirOutputBits) {
    struct Pinned {
        float ratio;
        std::uint64_t hash[4];  // generic, SSE, SSE2, SSE3-class
    };
    constexpr std::uint64_t secondTables = 0xf5211287bfc3b859ull;
    const Pinned firstPins[] = {
        {0.5f, {0x1e7740adbf8f9547ull, 0x3459cd1e9a73c340ull, 0x747b0d691f6e43aaull, 0x747b0d691f6e43aaull}},
        {0.95f, {0xc26058b44d657030ull, 0x87d058f8126598e1ull, 0xc5d29e1690c1a3b6ull, 0xc5d29e1690c1a3b6ull}},
        {1.05f, {0xbb7333dfc3a26a84ull, 0xc729bf345ed6ab4cull, 0x09d3d50aad9f484aull, 0x09d3d50aad9f484aull}},
        {2.0f, {0x8105d7bb65509ef3ull, 0x55d80841b19e3903ull, 0x87aa0ca3b9340a30ull, 0x87aa0ca3b9340a30ull}},
    };
    const Pinned secondPins[] = {
        {0.5f, {0x1e7740adbf8f9547ull, 0x44d5441eadff42d1ull, 0x2bf696d5ec87db2cull, 0x2bf696d5ec87db2cull}},
        {0.95f, {0xc26058b44d657030ull, 0x9f8d04778be5bfbcull, 0xc0265e16ff8edc55ull, 0xc0265e16ff8edc55ull}},
        {1.05f, {0xbb7333dfc3a26a84ull, 0xdf35b20dfa4214f4ull, 0x1cfa2a9c3a943118ull, 0x1cfa2a9c3a943118ull}},
        {2.0f, {0x8105d7bb65509ef3ull, 0x9f00275ee81ac0ebull, 0xf052f4e1ec383073ull, 0xf052f4e1ec383073ull}},
    };
    const std::uint64_t tables = estimateTables();
    const Pinned* pinned = tables == secondTables ? secondPins : firstPins;
    constexpr std::int32_t beat = 22050;
    const std::vector<float> in = notesAndClicks(8 * 44100);
    ::TimeScalerPV scaler(1024, 4);
    for (int row = 0; row < 4; ++row) {
        const Pinned& p = pinned[row];
        const auto halfOverlap = static_cast<std::int32_t>(220.0f / p.ratio + 0.5f);
        const std::int32_t d = beat + 2 * 1024 + 2 * halfOverlap + 1;
        std::vector<float> out(static_cast<std::size_t>(outputCount(d, p.ratio)));
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (std::int64_t start = 0; start + d <= static_cast<std::int64_t>(in.size()); start += beat) {
            scaler.process(in.data() + start, out.data(), d, p.ratio);
            for (const float value : out) {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &value, sizeof bits);
                hash = fnv1a(hash, bits);
            }
        }
        EXPECT_EQ(hash, p.hash[build() - 1]) << "ratio " << p.ratio << ", estimate tables 0x" << std::hex << tables;
    }
}

INSTANTIATE_PER_BUILD_TEST_SUITE(TimeScalerPV);

}  // namespace

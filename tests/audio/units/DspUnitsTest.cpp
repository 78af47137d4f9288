// The deck's filter and effect units: each recurrence against a
// double-precision model of it, the Butterworth magnitude against its
// closed form, and the units' limits, logs and stops.
#include "AudioTestHelpers.h"
#include "TestEnvironment.h"
#include "TestHeap.h"
#include "audio/units/UnitAllPass.h"
#include "audio/units/UnitCombLP.h"
#include "audio/units/UnitDelay.h"
#include "audio/units/UnitFilterButterworth32.h"
#include "audio/units/UnitFlanger.h"
#include "audio/units/UnitNoise.h"
#include "audio/units/UnitReverbSteiglitz.h"
#include "audio/units/UnitReverbSteiglitzMC.h"
#include "audio/units/UnitTriangle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

using primitives::test::TestHeap;

const FormatAudio stereo(2, 44100, 16);
const FormatAudio mono(1, 44100, 16);

// Builds a unit sample at frame 0 followed by n - 1 zeros, so a unit's output on it is its impulse
// response; n must be at least 1 for x[0] to exist.
std::vector<float> impulse(std::int32_t n) {
    std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
    x[0] = 1.0f;
    return x;
}

using testing_support::countLog;

// The damped comb's recurrence in double precision.
std::vector<double> combModel(const std::vector<float>& in, std::int32_t length, double g, double c) {
    // Each frame reads the slot before overwriting it, so an impulse written at frame 0 comes back
    // at frame `length`. With c = 0 the write is in + g*y, a plain feedback comb: for length 44
    // and g 0.83, out[44] = 1, out[88] = 0.83, out[132] = 0.6889. With c > 0 the fed-back value
    // mixes the current read with the previous one, scaled by (1 - c).
    std::vector<double> line(static_cast<std::size_t>(length), 0.0), out(in.size());
    // The read from the frame before, which the damping term mixes in.
    double previous = 0.0;
    std::size_t index = 0;
    for (std::size_t j = 0; j < in.size(); ++j) {
        const double y = line[index];
        out[j] = y;
        line[index] = in[j] + (1.0 - c) * g * (y + c * previous);
        previous = y;
        index = (index + 1) % line.size();
    }
    return out;
}

// Takes doubles so it can also run on the averaged comb outputs in the reverb test. For an impulse
// with length 265 and g 0.7: out[0] = -0.7, the slot then holds 1 - 0.49, and out[265] = 0.51.
std::vector<double> allPassModel(const std::vector<double>& in, std::int32_t length, double g) {
    std::vector<double> line(static_cast<std::size_t>(length), 0.0), out(in.size());
    std::size_t index = 0;
    for (std::size_t j = 0; j < in.size(); ++j) {
        // The output is the delayed slot minus g times the input. The slot then stores the input
        // plus g times that output.
        const double y = line[index] - g * in[j];
        out[j] = y;
        line[index] = in[j] + g * y;
        index = (index + 1) % line.size();
    }
    return out;
}

// Walks a's length, so b must be at least as long; the float is widened, so the difference is
// taken in double.
double maxDifference(const std::vector<float>& a, const std::vector<double>& b) {
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// Arguments after the count are start and end frequency, then start and end amplitude, each ramped
// over the block. At 1 Hz one period is 44100 frames: the crest falls at a quarter (11025) and the
// trough at three quarters (33075).
TEST(UnitTriangle, OneHertzSweepsThroughZeroPeakAndTrough) {
    UnitTriangle triangle(mono);
    std::vector<float> out(44100);
    triangle.process(out.data(), 44100, 1.0f, 1.0f, 0.5f, 0.5f);
    // The wave starts at phase zero, so the first frame is exactly 0.
    EXPECT_EQ(out[0], 0.0f);
    // The phase adds 1/44100 in single precision each frame, so it drifts
    // by a few frames over a second.
    EXPECT_NEAR(out[11025], 0.5f, 2e-3f);
    EXPECT_NEAR(out[33075], -0.5f, 2e-3f);
    EXPECT_NEAR(*std::max_element(out.begin(), out.end()), 0.5f, 2e-3f);
    EXPECT_NEAR(*std::min_element(out.begin(), out.end()), -0.5f, 2e-3f);
    // Amplitude ramps: a 0 -> 1 ramp over one period of 4 Hz gives its
    // first crest (a quarter period in) at about a quarter of the way.
    UnitTriangle ramped(mono);
    std::vector<float> r(11025);
    // At 4 Hz one period is 11025 frames, so the crest is near 2756 (11025 / 4). The amplitude
    // there has ramped to about 2756 / 11025, roughly 0.25.
    ramped.process(r.data(), 11025, 4.0f, 4.0f, 0.0f, 1.0f);
    EXPECT_NEAR(r[2756], 0.25f, 2e-3f);
}

TEST(UnitTriangle, NegativeFrequencyStops) {
    UnitTriangle triangle(mono);
    std::vector<float> out(16);
    // Both the start and the end frequency are checked: a negative value in either stops the unit
    // with this message.
    EXPECT_FATAL(triangle.process(out.data(), 16, -1.0f, 1.0f, 1.0f, 1.0f),
                 "Negative frequencies are not accepted.");
    EXPECT_FATAL(triangle.process(out.data(), 16, 1.0f, -0.5f, 1.0f, 1.0f),
                 "Negative frequencies are not accepted.");
}

TEST(UnitNoise, SameValuesOnEveryChannelWithinAmplitude) {
    // Noise of amplitude 0.25 added over frames 1000 to 2999 (offset 1000, count 2000). The
    // buffers start at +1 and -1, so dl and dr recover the added value on each channel.
    UnitNoise noise(stereo, 0.25f);
    std::vector<float> left(4000, 1.0f), right(4000, -1.0f);
    float* channels[] = {left.data(), right.data()};
    noise.add(channels, 1000, 2000);
    double sum = 0.0;
    bool spread = false;
    for (std::size_t j = 0; j < 4000; ++j) {
        const float dl = left[j] - 1.0f, dr = right[j] + 1.0f;
        // Frames outside the block must come back unchanged.
        if (j < 1000 || j >= 3000) {
            EXPECT_EQ(dl, 0.0f) << j;
            EXPECT_EQ(dr, 0.0f) << j;
            continue;
        }
        // Both channels receive the same draw, within the amplitude. The draws reach past 0.2 and
        // average near zero over the 2000 frames.
        EXPECT_NEAR(dl, dr, 1e-6f) << j;
        EXPECT_LE(std::abs(dl), 0.25f + 1e-6f);
        spread = spread || std::abs(dl) > 0.2f;
        sum += dl;
    }
    EXPECT_TRUE(spread);
    EXPECT_LT(std::abs(sum / 2000.0), 0.02);
    // fill draws on: a second block differs from the first.
    std::vector<float> a(100), b(100);
    noise.fill(a.data(), 100);
    noise.fill(b.data(), 100);
    EXPECT_NE(a, b);
}

// Two fresh units yield identical draws. The delay and flanger models rely on this to reproduce
// the noise those units add.
TEST(UnitNoise, TwoUnitsDrawTheSameSequence) {
    UnitNoise one(mono, 1.0f), two(mono, 1.0f);
    std::vector<float> a(500), b(500);
    one.fill(a.data(), 500);
    two.fill(b.data(), 500);
    EXPECT_EQ(a, b);
}

// 44101 frames is one frame past a second at 44100. Every unit's process, and noise fill, stops on
// it with the same message; 44100 itself is accepted, as the no-allocation test shows.
TEST(DspUnits, BlocksAboveOneSecondStop) {
    std::vector<float> left(44101), right(44101);
    float* channels[] = {left.data(), right.data()};
    UnitNoise noise(stereo, 1.0f);
    EXPECT_FATAL(noise.add(channels, 0, 44101), "Block too big.");
    EXPECT_FATAL(noise.fill(left.data(), 44101), "Block too big.");
    UnitReverbSteiglitz reverb(mono, 1.0f);
    EXPECT_FATAL(reverb.process(left.data(), right.data(), 44101), "Block too big.");
    UnitReverbSteiglitzMC reverbs(stereo);
    EXPECT_FATAL(reverbs.process(channels, 0, 44101, 1, 1, 1, 1), "Block too big.");
    UnitDelay delay(1.0f, stereo);
    EXPECT_FATAL(delay.process(channels, 0, 44101, 0.1f, 0.1f, 0, 0, 1, 1, 1, 1, 1, 1), "Block too big.");
    UnitFlanger flanger(stereo);
    EXPECT_FATAL(flanger.process(channels, 0, 44101, 1, 1, 1, 1, 1, 1), "Block too big.");
}

// (delay ms, feedback, damping): lengths round to nearest frames.
struct CombCase {
    // Requested delay in milliseconds; the expected line length is this times 44.1, rounded.
    float delayMs;
    float feedback;
    float damping;
    // Expected comb length: 1 ms gives 44.1 -> 44, 0.5 ms gives 22.05 -> 22, and 117 ms gives
    // 5159.7 -> 5160.
    std::int32_t frames;
};

TEST(UnitCombLP, ImpulseResponseFollowsTheRecurrence) {
    const CombCase cases[] = {
        {1.0f, 0.83f, 0.0f, 44},   // a plain feedback comb
        {50.0f, 0.83f, 0.24f, 2205},
        {0.5f, 0.5f, 0.9f, 22},
        {78.0f * 1.5f, 0.83f, 0.32f, 5160},
    };
    for (const CombCase& c : cases) {
        UnitCombLP comb(mono, c.delayMs, c.feedback, c.damping);
        EXPECT_EQ(comb.length(), c.frames) << c.delayMs;
        const std::vector<float> in = impulse(40000);
        std::vector<float> out(in.size());
        // 40000 frames split as five blocks of 7919 and one of 405. Block edges fall mid-line, so
        // the comb's position and previous read must carry across calls.
        for (std::size_t at = 0; at < in.size(); at += 7919) {  // blocks of uneven size
            const auto n = static_cast<std::int32_t>(std::min<std::size_t>(7919, in.size() - at));
            comb.process(in.data() + at, out.data() + at, n);
        }
        EXPECT_LT(maxDifference(out, combModel(in, c.frames, c.feedback, c.damping)), 1e-6) << c.delayMs;
        // Only the undamped case has the closed form g^(k-1).
        if (c.damping == 0.0f) {
            // Echoes at every multiple of the length, each g times the last.
            for (int k = 1; k < 5; ++k) {
                // For length 44 and g 0.83 this checks frames 44, 88, 132 and 176 for 1, 0.83,
                // 0.6889 and 0.5718.
                EXPECT_NEAR(out[static_cast<std::size_t>(k * c.frames)], std::pow(c.feedback, k - 1), 1e-6);
            }
        }
    }
}

TEST(UnitAllPass, ImpulseResponseFollowsTheRecurrenceAndItsMagnitudeIsFlat) {
    UnitAllPass allPass(mono, 6.0f, 0.7f);
    // 6 ms at 44100 is 264.6 frames, rounded to 265.
    ASSERT_EQ(allPass.length(), 265);
    const std::int32_t n = 16384;
    const std::vector<float> in = impulse(n);
    std::vector<float> out(static_cast<std::size_t>(n));
    allPass.process(in.data(), out.data(), n);
    const std::vector<double> model = allPassModel(std::vector<double>(in.begin(), in.end()), 265, 0.7);
    EXPECT_LT(maxDifference(out, model), 1e-6);
    // Sums the DFT of the impulse response at each frequency. An all-pass has magnitude 1
    // everywhere. With g 0.7 the response after 16384 frames (about 62 trips round the line) is
    // negligible, so truncation costs well under the 1e-4 tolerance.
    for (double f : {20.0, 97.0, 440.0, 1000.0, 5000.0, 15000.0}) {
        std::complex<double> h = 0.0;
        for (std::int32_t j = 0; j < n; ++j) {
            h += static_cast<double>(out[static_cast<std::size_t>(j)]) *
                 std::polar(1.0, -2.0 * std::numbers::pi * f * j / 44100.0);
        }
        EXPECT_NEAR(std::abs(h), 1.0, 1e-4) << f;
    }
    // After reset the unit must give back exactly the first response, so reset returns the line
    // and position to their starting state.
    allPass.reset();
    std::vector<float> again(static_cast<std::size_t>(n));
    allPass.process(in.data(), again.data(), n);
    EXPECT_EQ(again, out);
}

TEST(UnitReverbSteiglitz, ImpulseResponseIsTheCombsAveragedThroughTheAllPass) {
    for (float scale : {0.5f, 1.0f, 1.5f}) {
        // A unit built at scale 1 and rescaled with setScale, checked against one built directly
        // at the scale further down.
        UnitReverbSteiglitz reverb(mono, 1.0f);
        reverb.setScale(scale);
        const std::vector<float> in = impulse(30000);
        std::vector<float> out(in.size());
        reverb.process(in.data(), out.data(), 30000);
        std::vector<double> sum(in.size(), 0.0);
        // Each comb in the unit's settings is modelled with its delay scaled. Each output is
        // divided by 6 and summed, and the sum then passes through one all-pass of 6 ms times the
        // scale with g 0.7.
        for (const auto& s : UnitReverbSteiglitz::combSettings) {
            const std::vector<double> comb =
                combModel(in, delayFrames(44100, s.delayMs * scale), s.feedback, s.damping);
            for (std::size_t j = 0; j < sum.size(); ++j) sum[j] += comb[j] / 6.0;
        }
        const std::vector<double> model = allPassModel(sum, delayFrames(44100, 6.0f * scale), 0.7);
        EXPECT_LT(maxDifference(out, model), 1e-6) << scale;
        // In place gives the same.
        UnitReverbSteiglitz inPlace(mono, scale);
        std::vector<float> buffer = in;
        // The input and output pointers are the same buffer here, so the unit must produce
        // identical results in place.
        inPlace.process(buffer.data(), buffer.data(), 30000);
        EXPECT_EQ(buffer, out) << scale;
    }
}

TEST(UnitReverbSteiglitzMC, AddsTheRampedReverbToEachChannel) {
    // The multichannel unit's last two arguments ramp the wet level. Its dry input stays in the
    // buffer, and each channel's wet signal must equal an independent mono reverb at scale 1.
    UnitReverbSteiglitzMC reverbs(stereo);
    UnitReverbSteiglitz left(mono, 1.0f), right(mono, 1.0f);
    std::vector<float> l(8000), r(8000);
    for (std::size_t j = 0; j < l.size(); ++j) {
        l[j] = static_cast<float>(std::sin(0.01 * j));
        r[j] = static_cast<float>(std::cos(0.03 * j));
    }
    std::vector<float> wetL(8000), wetR(8000);
    left.process(l.data(), wetL.data(), 8000);
    right.process(r.data(), wetR.data(), 8000);
    std::vector<float> outL = l, outR = r;
    float* channels[] = {outL.data(), outR.data()};
    reverbs.process(channels, 0, 8000, 1.0f, 1.0f, 0.2f, 0.6f);
    for (std::size_t j = 0; j < 8000; ++j) {
        // Linear from 0.2 at frame 0 toward 0.6 at frame 8000; at frame 4000 the level is 0.4.
        const double level = 0.2 + 0.4 * static_cast<double>(j) / 8000.0;
        ASSERT_NEAR(outL[j], l[j] + level * wetL[j], 1e-5) << j;
        ASSERT_NEAR(outR[j], r[j] + level * wetR[j], 1e-5) << j;
    }
}

TEST(UnitReverbSteiglitzMC, ScaleChangesClearAndNeverAllocate) {
    testing_support::clearLog();
    UnitReverbSteiglitzMC reverbs(stereo);
    std::vector<float> l(4410, 0.0f), r(4410, 0.0f);
    float* channels[] = {l.data(), r.data()};
    const std::int64_t heap = TestHeap::requests();
    const std::int64_t news = globalNewCalls();
    // Each run starts from the unit's current scale and ramps to the new one, so every call is a
    // scale change, except the first to 1.0 if the unit starts there.
    const auto run = [&](float scale) {
        std::fill(l.begin(), l.end(), 0.0f);
        l[0] = 1.0f;
        reverbs.process(channels, 0, 4410, reverbs.scale(), scale, 1.0f, 1.0f);
    };
    for (float scale : {1.0f, 0.5f, 1.5f, 1.0f, 0.5f, 1.5f}) run(scale);
    // Moving among 0.5, 1 and 1.5 makes no heap request and no global new.
    EXPECT_EQ(TestHeap::requests(), heap);
    EXPECT_EQ(globalNewCalls(), news);
    // Larger scales are clamped; only the first one's log line allocates.
    run(2.0f);
    EXPECT_EQ(TestHeap::requests(), heap);
    const std::int64_t afterLog = globalNewCalls();
    // 3.0 right after 2.0 is the same excursion and adds no log line. Returning to 0.5 ends it;
    // the count below stays at one.
    run(3.0f);
    run(0.5f);
    EXPECT_EQ(globalNewCalls(), afterLog);
    EXPECT_EQ(countLog("Reverb scale too big."), 1);
    // After a change the lines are clear: the first echo of an impulse
    // at scale 0.5 arrives at the shortest comb (25 ms), with nothing left
    // of earlier blocks before it.
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    // Silent input on both channels while the scale moves from 0.5 to 1.0.
    reverbs.process(channels, 0, 4410, 0.5f, 1.0f, 1.0f, 1.0f);  // to 1.0: cleared
    std::fill(l.begin(), l.end(), 0.0f);
    l[0] = 1.0f;
    reverbs.process(channels, 0, 4410, 1.0f, 0.5f, 1.0f, 1.0f);
    // At 44100, 25 ms is 1102.5 frames, so frames 1 to 1101 must hold nothing. Frame 0 holds the
    // dry impulse and is skipped, and the echo must show at 1103 or 1104.
    for (std::size_t j = 1; j < 1102; ++j) EXPECT_LT(std::abs(l[j]), 1e-5f) << j;
    EXPECT_GT(std::abs(l[1103]) + std::abs(l[1104]), 1e-3f);
}

// The echo's recurrence in double precision for one channel, with the
// noise taken from a unit of the same seed.
std::vector<double> delayModel(const std::vector<float>& in, std::int32_t length, double delayFrames,
                               double feedback, double dry, double wet, double input) {
    // Same amplitude and seed as the noise the delay adds, so the model reproduces the unit's
    // noise.
    UnitNoise noise(mono, 0.000001f);
    std::vector<float> n(in.size());
    noise.fill(n.data(), static_cast<std::int32_t>(in.size()));
    std::vector<double> line(static_cast<std::size_t>(length), 0.0), out(in.size());
    // The fractional delay is split into a whole read distance w, rounded up, and a weight f on
    // the next newer slot. For 100.25 frames, w = 101 and f = 0.75, so the tap is 0.25 of the
    // sample 101 frames back plus 0.75 of the one 100 back.
    const auto w = static_cast<std::int32_t>(std::ceil(delayFrames));
    const double f = w - delayFrames;
    std::int32_t index = 0;
    for (std::size_t j = 0; j < in.size(); ++j) {
        // The new sample is written before the tap is read. A delay of w frames therefore never
        // reads the slot just written while w is below the line length.
        line[static_cast<std::size_t>(index)] = input * in[j] + n[j];
        // The double modulo maps negative positions into the line: index 3 minus 101 in a line of
        // 44101 gives slot 44003.
        const auto at = [&](std::int32_t i) { return line[static_cast<std::size_t>((i % length + length) % length)]; };
        const double tap = (1.0 - f) * at(index - w) + f * at(index - w + 1);
        out[j] = wet * tap + dry * in[j];
        // Feedback enters the current slot after the read, so each echo returns w frames later
        // scaled by the feedback.
        line[static_cast<std::size_t>(index)] += feedback * tap;
        index = (index + 1) % length;
    }
    return out;
}

TEST(UnitDelay, WholeAndFractionalTapsFollowTheRecurrence) {
    struct Case {
        double frames;
        float feedback, dry, wet, input;
    };
    // Fields follow the unit's ramped argument pairs: feedback, dry, wet, input.
    const Case cases[] = {
        {100.0, 0.5f, 1.0f, 1.0f, 1.0f},
        {100.25, 0.5f, 1.0f, 1.0f, 1.0f},
        {2205.7, 0.8f, 0.5f, 0.7f, 0.3f},
        {44100.0, 0.0f, 0.0f, 1.0f, 1.0f},  // the whole line
    };
    for (const Case& c : cases) {
        UnitDelay delay(1.0f, mono);
        ASSERT_EQ(delay.lineLength(), 44101);
        std::vector<float> in(20000, 0.0f);
        in[3] = 1.0f;
        in[500] = -0.5f;
        std::vector<float> buffer = in;
        float* channels[] = {buffer.data()};
        // The delay is rounded to float seconds, and the model recomputes frames from those
        // seconds, so both sides work from the same float value.
        const auto seconds = static_cast<float>(c.frames / 44100.0);
        delay.process(channels, 0, 20000, seconds, seconds, c.feedback, c.feedback, c.dry, c.dry,
                      c.wet, c.wet, c.input, c.input);
        const double d = static_cast<double>(seconds) * 44100.0;
        EXPECT_LT(maxDifference(buffer, delayModel(in, 44101, static_cast<float>(d), c.feedback,
                                                   c.dry, c.wet, c.input)), 1e-5) << c.frames;
        if (c.frames == 100.0) {
            // A whole number of frames reads the line as it stands.
            EXPECT_NEAR(buffer[103], 1.0f, 1e-5f);
            EXPECT_NEAR(buffer[104], 0.0f, 1e-5f);
            EXPECT_NEAR(buffer[203], 0.5f, 1e-5f);
        }
    }
}

TEST(UnitDelay, TooLongIsClampedAndLoggedOncePerExcursion) {
    testing_support::clearLog();
    // 0.01 s at 44100 is 441 frames. Asking 0.5 s of it must behave exactly like asking 0.01 s.
    UnitDelay clamped(0.01f, mono);  // 441 frames
    UnitDelay exact(0.01f, mono);
    std::vector<float> a(2000, 0.0f), b(2000, 0.0f);
    a[0] = b[0] = 1.0f;
    float* ca[] = {a.data()};
    float* cb[] = {b.data()};
    clamped.process(ca, 0, 1000, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 1, 1);
    exact.process(cb, 0, 1000, 0.01f, 0.01f, 0.5f, 0.5f, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(a, b);
    // The impulse at frame 0 returns at frame 441 with wet 1.
    EXPECT_NEAR(a[441], 1.0f, 1e-5f);
    // Still too long in a second block: the same excursion, so no second log line.
    clamped.process(ca, 1000, 500, 0.5f, 0.5f, 0, 0, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(countLog("Delay too long."), 1);
    // 0.005 s is within range and ends the excursion. The next block starts too long again and
    // logs once more.
    clamped.process(ca, 1500, 100, 0.005f, 0.005f, 0, 0, 1, 1, 1, 1, 1, 1);
    clamped.process(ca, 1600, 100, 0.02f, 0.005f, 0, 0, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(countLog("Delay too long."), 2);
}

// The flanger in double precision, with its sweep from a triangle and its
// noise from a unit of the same seed.
std::vector<double> flangerModel(const std::vector<float>& in, double frequency, double depth,
                                 double level) {
    // The flanger's line length, as asserted on the unit below. The tap is clamped to at most 881
    // frames so the newer of the two read slots stays inside it.
    const std::int32_t length = 883;
    UnitTriangle triangle(mono);
    UnitNoise noise(mono, 0.000001f);
    const auto n = static_cast<std::int32_t>(in.size());
    std::vector<float> sweep(in.size()), nz(in.size());
    triangle.process(sweep.data(), n, static_cast<float>(frequency), static_cast<float>(frequency),
                     static_cast<float>(depth), static_cast<float>(depth));
    noise.fill(nz.data(), n);
    std::vector<double> line(length, 0.0), out(in.size());
    // The output gain falls with the level: 0.7 at level 1 and 0.76 at level 0.8.
    const double gain = 1.0 - 0.3 * level;
    std::int32_t index = 0;
    for (std::size_t j = 0; j < in.size(); ++j) {
        // Delay in frames is the triangle sweep times 2.5 ms plus 4 ms. With depth 1 it swings
        // from 1.5 to 6.5 ms, 66.15 to 286.65 frames; with depth 0 it stays at 176.4 frames, so w
        // = 177 and f = 0.6. Depth 40 drives it past both clamps.
        const double d = std::clamp((sweep[j] * 0.0025 + 0.004) * 44100.0, 0.0, length - 2.0);
        const auto w = static_cast<std::int32_t>(std::ceil(d));
        const double f = w - d;
        // The level scales only what enters the line; the dry part in the output below is the raw
        // input.
        line[static_cast<std::size_t>(index)] = level * in[j] + nz[j];
        const auto at = [&](std::int32_t i) { return line[static_cast<std::size_t>((i % length + length) % length)]; };
        const double h = (1.0 - f) * at(index - w) + f * at(index - w + 1);
        out[j] = (h + in[j]) * gain;
        // Feedback of 0.85 of the tap goes back into the slot just written.
        line[static_cast<std::size_t>(index)] += 0.85 * h;
        index = (index + 1) % length;
    }
    return out;
}

TEST(UnitFlanger, FollowsTheRecurrenceAndKeepsTheTapInsideTheLine) {
    struct Case {
        double frequency, depth, level;
        double tolerance;
    };
    const Case cases[] = {
        {0.0, 0.0, 1.0, 1e-4},
        {0.5, 1.0, 0.8, 2e-3},  // a swept fractional tap, float against double delay
        {2.0, 40.0, 1.0, 2e-3},  // far beyond the line: clamped at both ends
    };
    for (const Case& c : cases) {
        UnitFlanger flanger(mono);
        ASSERT_EQ(flanger.lineLength(), 883);
        std::vector<float> in(30000);
        for (std::size_t j = 0; j < in.size(); ++j) in[j] = static_cast<float>(0.5 * std::sin(0.013 * j));
        std::vector<float> buffer = in;
        float* channels[] = {buffer.data()};
        const auto f = static_cast<float>(c.frequency), d = static_cast<float>(c.depth),
                   l = static_cast<float>(c.level);
        flanger.process(channels, 0, 30000, f, f, d, d, l, l);
        EXPECT_LT(maxDifference(buffer, flangerModel(in, c.frequency, c.depth, c.level)), c.tolerance)
            << c.depth;
        // Even with the tap clamped at both ends, no frame may turn infinite or NaN.
        for (float v : buffer) ASSERT_TRUE(std::isfinite(v));
    }
}

// |H|^2 of a Butterworth of 2N poles.
double butterworthPower(bool highPass, std::int32_t stages, double f, double fc) {
    // Frequencies are prewarped by tan(pi f / 44100), so r = 1 exactly at the cutoff. The closed
    // form there is 0.5 (-3.01 dB) for any stage count.
    const double r = std::tan(std::numbers::pi * f / 44100.0) / std::tan(std::numbers::pi * fc / 44100.0);
    // Each stage adds two poles, so the power falls as r to the 4 times stages; the sign flips the
    // slope for the high-pass.
    const double e = (highPass ? -4.0 : 4.0) * stages;
    return 1.0 / (1.0 + std::pow(r, e));
}

TEST(UnitFilterButterworth32, MagnitudeMatchesTheClosedForm) {
    const std::int32_t n = 32768;
    for (std::int32_t type : {UnitFilterButterworth32::lowPass, UnitFilterButterworth32::highPass}) {
        for (std::int32_t stages = 1; stages <= 4; ++stages) {
            for (double fc : {200.0, 1000.0, 6000.0}) {
                UnitFilterButterworth32 filter(mono, type, stages);
                const auto cutoff = static_cast<float>(fc);
                std::vector<float> first(1, 0.0f);
                float* one[] = {first.data()};
                // A one-frame block sets the cutoff, since a one-frame ramp runs at its start
                // value. The reset then lets the impulse meet a filter at rest.
                filter.process(one, 0, 1, cutoff, cutoff);  // settles the coefficients
                filter.reset();
                std::vector<float> response = impulse(n);
                float* channels[] = {response.data()};
                filter.process(channels, 0, n, cutoff, cutoff);
                for (double ratio : {0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0}) {
                    const double f = fc * ratio;
                    // The comparison with 1 picks the high-pass closed form, matching the
                    // high-pass type.
                    const double expected = butterworthPower(type == 1, stages, f, fc);
                    // Deep in the stop band the single-precision recursion's
                    // rounding (amplified by poles near 1 at low cutoffs)
                    // sets the floor: 0.01 dB down to -20 dB, 0.5 dB to -60.
                    if (expected < 1e-6) continue;
                    // 0.01 dB where the expected power is at least 1e-2 (-20 dB), 0.5 dB from
                    // there down to -60 dB.
                    const double tolerance = expected >= 1e-2 ? 0.01 : 0.5;
                    std::complex<double> h = 0.0;
                    for (std::int32_t j = 0; j < n; ++j) {
                        h += static_cast<double>(response[static_cast<std::size_t>(j)]) *
                             std::polar(1.0, -2.0 * std::numbers::pi * f * j / 44100.0);
                    }
                    // norm gives |H|^2, so this is the error in dB against the closed form.
                    const double db = 10.0 * std::log10(std::norm(h) / expected);
                    EXPECT_LT(std::abs(db), tolerance) << "type " << type << " stages " << stages
                                                  << " fc " << fc << " f " << f;
                }
            }
        }
    }
}

TEST(UnitFilterButterworth32, RampedCutoffRecomputesPerFrame) {
    // A ramp over n frames equals n one-frame blocks at the ramp's values.
    for (std::int32_t type : {0, 1}) {
        // Two stages; ramped takes the whole sweep in one call, while stepped gets each frame's
        // cutoff as its own one-frame block.
        UnitFilterButterworth32 ramped(stereo, type, 2), stepped(stereo, type, 2);
        std::vector<float> l(1000), r(1000);
        for (std::size_t j = 0; j < l.size(); ++j) {
            l[j] = static_cast<float>(std::sin(0.05 * j));
            r[j] = static_cast<float>(std::sin(0.3 * j));
        }
        std::vector<float> l2 = l, r2 = r;
        float* a[] = {l.data(), r.data()};
        ramped.process(a, 0, 1000, 300.0f, 3000.0f);
        const float perHz = static_cast<float>(2.0 * std::numbers::pi / 44100.0);
        for (std::int32_t j = 0; j < 1000; ++j) {
            // t runs from 0 at the first frame to exactly 1 at frame 999, so the ramp reaches its
            // end cutoff on the last frame.
            const float t = static_cast<float>(j) / 999.0f;
            // The interpolation is in radians per frame, in float, and converted back to Hz for
            // the stepped filter. Halfway through, t is 0.5 and the cutoff is about 1650 Hz.
            const float omega = 300.0f * perHz * (1.0f - t) + 3000.0f * perHz * t;
            const float hz = omega / perHz;
            float* b[] = {l2.data() + j, r2.data() + j};
            stepped.process(b, 0, 1, hz, hz);
        }
        for (std::size_t j = 0; j < 1000; ++j) {
            ASSERT_NEAR(l[j], l2[j], 1e-4f) << j;
            ASSERT_NEAR(r[j], r2[j], 1e-4f) << j;
        }
        // After a ramp the unit reports the end cutoff as its current one.
        EXPECT_EQ(ramped.currentCutoff(), 3000.0f);
        // The next block at the end cutoff carries on with the end's
        // coefficients: it matches a filter that ran at 3000 Hz throughout
        // once their states have decayed to the same input.
        UnitFilterButterworth32 fixed(stereo, type, 2);
        std::vector<float> x(20000), y(20000);
        for (std::size_t j = 0; j < x.size(); ++j) x[j] = y[j] = static_cast<float>(std::sin(0.11 * j));
        std::vector<float> x2 = x, y2 = y;
        float* c1[] = {x.data(), y.data()};
        float* c2[] = {x2.data(), y2.data()};
        ramped.process(c1, 0, 20000, 3000.0f, 3000.0f);
        fixed.process(c2, 0, 20000, 3000.0f, 3000.0f);
        // Only the last 1000 of 20000 frames are compared, once the ramp's leftover state has
        // decayed.
        for (std::size_t j = 19000; j < 20000; ++j) ASSERT_NEAR(x[j], x2[j], 1e-4f) << j;
    }
}

TEST(UnitFilterButterworth32, OneFrameOfAMovingCutoffUsesTheStartCutoff) {
    UnitFilterButterworth32 moving(mono, 0, 1), fixed(mono, 0, 1);
    float a = 1.0f, b = 1.0f;
    float* ca[] = {&a};
    float* cb[] = {&b};
    // A one-frame moving block must give exactly the 500 Hz output and leave 8000 Hz as the
    // current cutoff.
    moving.process(ca, 0, 1, 500.0f, 8000.0f);
    fixed.process(cb, 0, 1, 500.0f, 500.0f);
    EXPECT_EQ(a, b);
    EXPECT_EQ(moving.currentCutoff(), 8000.0f);
    // The following frames run at 8000 Hz.
    UnitFilterButterworth32 reference(mono, 0, 1);
    float r = 1.0f;
    float* cr[] = {&r};
    reference.process(cr, 0, 1, 500.0f, 500.0f);
    // A zero-frame block; the equality below requires it to leave the reference's state as the 500
    // Hz frame left it.
    reference.process(cr, 0, 0, 0.0f, 0.0f);
    float next = 0.0f, expected = 0.0f;
    float* cn[] = {&next};
    float* ce[] = {&expected};
    moving.process(cn, 0, 1, 8000.0f, 8000.0f);
    reference.process(ce, 0, 1, 8000.0f, 8000.0f);
    EXPECT_EQ(next, expected);
}

// The filter as the recursion states it, one frame, channel and stage at a
// time in single precision, with the coefficients of a cutoff computed in
// double from the single-precision omega.
class ButterworthReference {
public:
    // b1 gives the numerator 1 + 2z^-1 + z^-2 for the low-pass and 1 - 2z^-1 + z^-2 for the
    // high-pass. State holds one record per stage per channel.
    ButterworthReference(std::int32_t type, std::int32_t stages, std::int32_t channels, float cutoff)
        : b1_(type == 0 ? 2.0f : -2.0f), stages_(static_cast<std::size_t>(stages)),
          state_(static_cast<std::size_t>(channels * stages)) {
        // Omega is formed in float, as the unit's cutoff would be, and only then widened to double
        // for the trigonometry.
        const auto omega = static_cast<double>(cutoff * static_cast<float>(2.0 * std::numbers::pi / 44100.0));
        const double s = type == 0 ? -1.0 : 1.0;
        for (std::size_t k = 0; k < stages_.size(); ++k) {
            // Pole sines are sin((2k - 1) pi / (4N)) for k = 1 to N stages; one stage gives
            // sin(pi/4), about 0.7071.
            const auto poleSine = static_cast<float>(std::sin((2.0 * static_cast<double>(k + 1) - 1.0) *
                                                              std::numbers::pi / (4.0 * static_cast<double>(stages))));
            const double u = std::sin(omega) * poleSine;
            const double beta = 0.5 * (1.0 - u) / (1.0 + u);
            const double gamma = (0.5 + beta) * std::cos(omega);
            // Alpha is chosen so the gain is exactly 1 at DC for the low-pass and at Nyquist for
            // the high-pass. For one low-pass stage at 11025 Hz: u = 0.7071, beta = 0.0858, gamma
            // = 0, alpha = 0.1464, and 8 alpha equals 1 + 2 beta - 2 gamma.
            stages_[k] = {static_cast<float>((0.5 + beta + s * gamma) * 0.25), static_cast<float>(beta),
                          static_cast<float>(gamma)};
        }
    }

    float run(std::size_t channel, float x) {
        for (std::size_t k = 0; k < stages_.size(); ++k) {
            const Coefficients& c = stages_[k];
            State& st = state_[channel * stages_.size() + k];
            // The grouping of this float expression fixes the rounding that the bit-exact test
            // compares the unit against.
            const float y = 2.0f * (c.alpha * (x + b1_ * st.x1 + st.x2) + c.gamma * st.y1 - c.beta * st.y2);
            // Shifts the stage's history: x2 takes x1, x1 takes the input, y2 takes y1, y1 takes
            // the output.
            st = {x, st.x1, y, st.y1};
            // Each stage's output feeds the next stage.
            x = y;
        }
        return x;
    }

private:
    struct Coefficients {
        float alpha, beta, gamma;
    };
    struct State {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };
    float b1_;
    std::vector<Coefficients> stages_;
    std::vector<State> state_;
};

// Blocks at a steady cutoff give exactly the recursion's values, frame for
// frame, in mono and stereo, for one stage and for many, whatever the
// block sizes.
TEST(UnitFilterButterworth32, SteadyCutoffBlocksGiveTheRecursionBitForBit) {
    constexpr std::int32_t frames = 6000;
    // Block sizes are cycled so blocks end at many positions: 1, 7, 64 and 2205 frames and back,
    // the last trimmed to fit 6000.
    const std::int32_t blocks[] = {1, 7, 64, 2205, 3, 500};
    for (const FormatAudio& format : {mono, stereo}) {
        for (std::int32_t type : {UnitFilterButterworth32::lowPass, UnitFilterButterworth32::highPass}) {
            for (std::int32_t stages : {1, 2, 3, 5, 8}) {
                // 22050 Hz puts omega at pi, the edge of the band.
                for (float cutoff : {150.0f, 2500.0f, 22050.0f}) {
                    SCOPED_TRACE(testing::Message() << format.channels << " channels, type " << type << ", "
                                                    << stages << " stages, " << cutoff << " Hz");
                    std::vector<float> signal[2];
                    for (int c = 0; c < 2; ++c) {
                        signal[c].resize(frames);
                        for (std::int32_t j = 0; j < frames; ++j) {
                            signal[c][static_cast<std::size_t>(j)] =
                                static_cast<float>(0.5 * std::sin(0.013 * j * (c + 1)) + 0.3 * std::sin(1.7 * j + c));
                        }
                    }
                    // For mono only channel 0 is run through the reference, so expected[1] stays
                    // the unfiltered signal.
                    std::vector<float> expected[2] = {signal[0], signal[1]};
                    ButterworthReference reference(type, stages, format.channels, cutoff);
                    for (int c = 0; c < format.channels; ++c) {
                        for (float& x : expected[c]) x = reference.run(static_cast<std::size_t>(c), x);
                    }
                    UnitFilterButterworth32 filter(format, type, stages);
                    float* channels[] = {signal[0].data(), signal[1].data()};
                    // The first frame sets the cutoff (a one-frame ramp runs at
                    // its start value); the rest run at the steady cutoff.
                    filter.process(channels, 0, 1, cutoff, cutoff);
                    std::int32_t at = 1;
                    for (std::size_t b = 0; at < frames; ++b) {
                        // The last block is cut short by whatever frames remain.
                        const std::int32_t n = std::min(blocks[b % std::size(blocks)], frames - at);
                        filter.process(channels, at, n, cutoff, cutoff);
                        at += n;
                    }
                    for (int c = 0; c < format.channels; ++c) {
                        for (std::size_t j = 0; j < static_cast<std::size_t>(frames); ++j) {
                            ASSERT_EQ(signal[c][j], expected[c][j]) << "channel " << c << " frame " << j;
                        }
                    }
                    if (format.channels == 1) {
                        // A mono filter must leave the second buffer exactly as it was.
                        EXPECT_EQ(signal[1], expected[1]) << "a mono filter leaves a second buffer alone";
                    }
                }
            }
        }
    }
}

// A low-pass and a high-pass in series in one pass give exactly what the
// two give one after the other, block after block, at steady cutoffs and
// while a cutoff moves, with equal and with different stage counts.
TEST(UnitFilterButterworth32, FiltersInSeriesEqualOneAfterTheOther) {
    struct Block {
        // Frames in the block, then the start and end cutoffs of the low-pass and of the
        // high-pass.
        std::int32_t n;
        float lowFrom, lowTo, highFrom, highTo;
    };
    const Block blocks[] = {{300, 8000, 8000, 120, 120}, {2205, 8000, 8000, 120, 120}, {1, 8000, 8000, 120, 120},
                            {700, 8000, 3000, 120, 120}, {700, 3000, 3000, 120, 400}, {2205, 3000, 3000, 400, 400},
                            {900, 3000, 3000, 400, 0},   {900, 3000, 3000, 0, 0}};
    // Stage pairs, low then high.
    for (const auto& [lowStages, highStages] : {std::pair{1, 1}, std::pair{3, 3}, std::pair{2, 1}}) {
        SCOPED_TRACE(testing::Message() << lowStages << " and " << highStages << " stages");
        UnitFilterButterworth32 low(stereo, UnitFilterButterworth32::lowPass, lowStages);
        UnitFilterButterworth32 high(stereo, UnitFilterButterworth32::highPass, highStages);
        UnitFilterButterworth32 lowAlone(stereo, UnitFilterButterworth32::lowPass, lowStages);
        UnitFilterButterworth32 highAlone(stereo, UnitFilterButterworth32::highPass, highStages);
        // Runs across all blocks so the test signal continues unbroken from one block to the next.
        std::int64_t frame = 0;
        for (const Block& block : blocks) {
            std::vector<float> l(static_cast<std::size_t>(block.n)), r(l.size());
            for (std::size_t j = 0; j < l.size(); ++j, ++frame) {
                l[j] = static_cast<float>(std::sin(0.037 * static_cast<double>(frame)) + 0.2 * std::sin(2.1 * frame));
                r[j] = static_cast<float>(std::cos(0.05 * static_cast<double>(frame)));
            }
            std::vector<float> l2 = l, r2 = r;
            float* together[] = {l.data(), r.data()};
            float* apart[] = {l2.data(), r2.data()};
            // Both filters are applied in one call, low-pass first. This must equal lowAlone
            // followed by highAlone, including the cutoffs each reports afterwards.
            UnitFilterButterworth32::processInSeries(low, block.lowFrom, block.lowTo, high, block.highFrom,
                                                     block.highTo, together, 0, block.n);
            lowAlone.process(apart, 0, block.n, block.lowFrom, block.lowTo);
            highAlone.process(apart, 0, block.n, block.highFrom, block.highTo);
            ASSERT_EQ(l, l2);
            ASSERT_EQ(r, r2);
            ASSERT_EQ(low.currentCutoff(), lowAlone.currentCutoff());
            ASSERT_EQ(high.currentCutoff(), highAlone.currentCutoff());
        }
    }
}

TEST(UnitFilterButterworth32, HighPassPulledBelowTwentyHertzGlides) {
    UnitFilterButterworth32 filter(stereo, UnitFilterButterworth32::highPass, 2);
    std::vector<float> l(2205), r(2205);
    float* channels[] = {l.data(), r.data()};
    filter.process(channels, 0, 2205, 500.0f, 500.0f);
    float last = filter.currentCutoff();
    ASSERT_EQ(last, 500.0f);
    // Below twenty hertz the cutoff falls at 100 Hz per second: 2205 frames move it 5 Hz, so 500
    // goes to 495, 490, 485.
    const float step = 2205.0f * 100.0f / 44100.0f;
    for (int block = 0; block < 3; ++block) {
        filter.process(channels, 0, 2205, 0.0f, 0.0f);
        EXPECT_NEAR(filter.currentCutoff(), last - step, 1e-3f) << block;
        last = filter.currentCutoff();
    }
    // It ends at its lowest, never at 0 Hz, and rises straight away.
    for (int block = 0; block < 200; ++block) filter.process(channels, 0, 2205, 0.0f, 0.0f);
    EXPECT_EQ(filter.currentCutoff(), UnitFilterButterworth32::lowestHighPassHz);
    // From the floor a ramp to 800 ends at 800 within the block.
    filter.process(channels, 0, 2205, 0.0f, 800.0f);
    EXPECT_EQ(filter.currentCutoff(), 800.0f);
    // A low-pass goes where it is sent.
    UnitFilterButterworth32 low(stereo, UnitFilterButterworth32::lowPass, 2);
    low.process(channels, 0, 2205, 500.0f, 500.0f);
    // The low-pass is not held: it ends at 10 Hz in one block.
    low.process(channels, 0, 2205, 500.0f, 10.0f);
    EXPECT_EQ(low.currentCutoff(), 10.0f);
}

TEST(UnitFilterButterworth32, OrdersAndStops) {
    testing_support::clearLog();
    // Only types 0 and 1 exist, the stage count must be at least one, and one or two channels are
    // accepted.
    EXPECT_FATAL(UnitFilterButterworth32(mono, 2, 1), "Filter type not implemented.");
    EXPECT_FATAL(UnitFilterButterworth32(mono, 0, 0), "A filter must count at least one stage.");
    EXPECT_FATAL(UnitFilterButterworth32(FormatAudio(3, 44100, 16), 0, 1),
                 "The filter does only mono or stereo.");
    UnitFilterButterworth32 filter(stereo, 0, 2);
    EXPECT_FATAL(filter.setOrder(0), "A filter must count at least one stage.");
    std::vector<float> l(3000, 0.3f), r(3000, 0.3f);
    float* channels[] = {l.data(), r.data()};
    std::vector<float> a = impulse(500), b = impulse(500);
    float* ca[] = {a.data(), b.data()};
    const std::int64_t heap = TestHeap::requests();
    const std::int64_t news = globalNewCalls();
    // Going from 2 to 8 stages makes no heap request and no global new.
    filter.setOrder(8);
    EXPECT_EQ(filter.stages(), 8);
    EXPECT_EQ(TestHeap::requests(), heap);
    EXPECT_EQ(globalNewCalls(), news);
    // Nine stages is over the limit: the order stays at 8 and the refused count appears in the
    // log.
    filter.setOrder(9);  // refused, with a log line
    EXPECT_EQ(filter.stages(), 8);
    EXPECT_EQ(countLog("Filter order too high: 9 stages."), 1);
    const std::int64_t heapAfter = TestHeap::requests();
    const std::int64_t newsAfter = globalNewCalls();
    // A new order clears the state: an impulse then gives the response of
    // a fresh filter.
    filter.process(channels, 0, 3000, 1000.0f, 1000.0f);
    // A new order resets the current cutoff to 0 and clears the state. The impulse below must
    // match a fresh three-stage filter exactly, again without allocating.
    filter.setOrder(3);
    EXPECT_EQ(filter.currentCutoff(), 0.0f);
    filter.process(ca, 0, 500, 1000.0f, 1000.0f);
    EXPECT_EQ(TestHeap::requests(), heapAfter);
    EXPECT_EQ(globalNewCalls(), newsAfter);
    UnitFilterButterworth32 fresh(stereo, 0, 3);
    std::vector<float> c = impulse(500), d = impulse(500);
    float* cc[] = {c.data(), d.data()};
    fresh.process(cc, 0, 500, 1000.0f, 1000.0f);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
}

TEST(DspUnits, ProcessingNeverAllocates) {
    UnitNoise noise(stereo, 0.001f);
    UnitTriangle triangle(stereo);
    UnitReverbSteiglitzMC reverb(stereo);
    // A delay of up to 18 seconds, so taps of 0.2 to 0.3 s fit easily.
    UnitDelay delay(18.0f, stereo);
    UnitFlanger flanger(stereo);
    UnitFilterButterworth32 low(stereo, 0, 2), high(stereo, 1, 2);
    std::vector<float> l(44100, 0.1f), r(44100, -0.1f), out(44100);
    float* channels[] = {l.data(), r.data()};
    const std::int64_t heap = TestHeap::requests();
    const std::int64_t news = globalNewCalls();
    // Block sizes up to the one-second limit; each loop also changes the reverb's scale, sends the
    // high-pass below twenty hertz and switches the low-pass between 2 and 4 stages.
    for (std::int32_t n : {1, 441, 2205, 44100}) {
        noise.add(channels, 0, n);
        noise.fill(out.data(), n);
        triangle.process(out.data(), n, 1.0f, 2.0f, 0.5f, 1.0f);
        // Starts from the current scale and moves to 1.5 on the 441-frame block and to 0.5 on the
        // others, so every block changes scale.
        reverb.process(channels, 0, n, reverb.scale(), n == 441 ? 1.5f : 0.5f, 0.5f, 0.5f);
        delay.process(channels, 0, n, 0.2f, 0.3f, 0.5f, 0.5f, 1, 1, 1, 1, 0.5f, 0.5f);
        flanger.process(channels, 0, n, 0.5f, 0.5f, 1.0f, 1.0f, 0.5f, 0.7f);
        low.process(channels, 0, n, 500.0f, 2000.0f);
        high.process(channels, 0, n, 50.0f, 5.0f);
        low.setOrder(n == 2205 ? 4 : 2);
    }
    // All of this processing, with its scale and order changes, makes no heap request and no
    // global new.
    EXPECT_EQ(TestHeap::requests(), heap);
    EXPECT_EQ(globalNewCalls(), news);
}

}  // namespace

// The render callback: the main mix of both decks through the crossfader,
// the gains, the filters and the limiter against an independent model of
// the levels, the meters, and what each output plays in each state.
#include "AppTestSupport.h"

#include "FunctionSource.h"
#include "app/MixerParameters.h"
#include "app/panels/PanelDecks.h"
#include "app/panels/PanelEffects.h"
#include "app/panels/PanelListen.h"
#include "app/panels/PanelSettings.h"
#include "app/settings/VelkarnStartUpValues.h"
#include "app/settings/VelkarnStartUpValues3.h"
#include "audio/deck/Interpolator.h"
#include "audio/units/Limiter.h"
#include "audio/output/Motor.h"
#include "audio/deck/Song.h"
#include "audio/deck/Songs.h"
#include "audio/deck/TimeScalerPV.h"
#include "audio/deck/TrackAudio.h"
#include "framework/CriticalSections.h"
#include "tools/BeatMapper.h"
#include "tools/Browser.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <sstream>

using app_test::AppTest;

namespace {

// At 44100 Hz, 2205 frames hold exactly 50 cycles of 1 kHz and 100 cycles of 2 kHz, so the sine
// and cosine sums in amplitudeOf have no leakage between the two deck tones.
constexpr std::int32_t blockFrames = 2205;  // 50 ms: whole cycles of 1 and 2 kHz

struct Tone {
    double frequency;
    double amplitude;
};

// One rendered block, with both channels owned by vectors; out() rebuilds the pointer array on
// each call, so the pointers always refer to this object's own vectors even after a Block is
// copied or moved.
struct Block {
    std::vector<float> left = std::vector<float>(blockFrames);
    std::vector<float> right = std::vector<float>(blockFrames);
    std::int64_t start = 0;  // the mix time of its first frame
    float* channels[2] = {nullptr, nullptr};
    float** out() {
        channels[0] = left.data();
        channels[1] = right.data();
        return channels;
    }
};

// The amplitude of the tone at that frequency in a block of whole cycles.
double amplitudeOf(const std::vector<float>& samples, double frequency) {
    // Correlates the samples with a sine and a cosine at the frequency; over whole cycles each sum
    // is A n/2 times a phase term, and hypot removes the phase. Example: a 0.4 tone over 2205
    // samples gives hypot 441, and 2 x 441 / 2205 = 0.4.
    double s = 0.0, c = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / 44100.0;
        s += samples[i] * std::sin(w);
        c += samples[i] * std::cos(w);
    }
    return 2.0 * std::hypot(s, c) / static_cast<double>(samples.size());
}

// Exact comparison: any nonzero sample, however small, counts as sound.
bool allZero(const Block& block) {
    for (std::size_t i = 0; i < block.left.size(); ++i) {
        if (block.left[i] != 0.0f || block.right[i] != 0.0f) return false;
    }
    return true;
}

// Expected levels of the model: per deck tone, and the limited peak.
struct Expected {
    double level0, level1, peak;
};

std::vector<Expected> model(const std::vector<std::string>& cases) {
    // Reads whitespace-separated triples until the first value that fails to parse, so a short or
    // broken reply gives fewer rows; callers check the row count against their cases.
    std::istringstream text(testing_support::runPython("app/mix_model.py", cases));
    std::vector<Expected> rows;
    Expected row{};
    while (text >> row.level0 >> row.level1 >> row.peak) rows.push_back(row);
    return rows;
}

class Mix : public AppTest {
protected:
    // A tone on the deck from beat 0 for 400 beats of 120 BPM; the rendering
    // of both decks is then driven by hand (the render threads stop).
    // beatFrames other than 22050 makes a song that is tempo-fitted to the
    // grid.
    void placeTone(int deck, Tone tone, std::int32_t firstBeat = 0, std::int32_t beatFrames = 22050) {
        // The tone is a pure function of the song frame k at 44100 Hz, so each test can recompute
        // its phase at any frame.
        placeSong(deck, [tone](std::int64_t k) {
            return tone.amplitude * std::sin(2.0 * std::numbers::pi * tone.frequency * static_cast<double>(k) / 44100.0);
        }, firstBeat, beatFrames);
    }
    void placeSong(int deck, std::function<double(std::int64_t)> f, std::int32_t firstBeat = 0,
                   std::int32_t beatFrames = 22050) {
        std::vector<SongSpan> spans;
        // 400 equal spans starting at song frame 1000; at 22050 frames a beat is 0.5 s, which is
        // 120 BPM.
        for (std::int32_t i = 0; i < 400; ++i) spans.push_back({1000 + beatFrames * i, beatFrames});
        // The same section that fill takes around renderNextBeat, so adding the song cannot
        // interleave with a beat render.
        enterCriticalSection(2);
        application->songs(deck)->add(std::make_unique<Song>(spans, firstBeat, false, 0, SongTexts{},
                                                             std::make_unique<FunctionSource>(f, 1.0), interpolator,
                                                             timeScaler, 40.0f));
        leaveCriticalSection(2);
    }
    void driveByHand() {
        for (int d = 0; d < 2; ++d) {
            // With the thread stopped, fill is the only thing that renders beats, so each block
            // depends only on the test's own calls.
            application->playback(d)->stopThread();
            application->playback(d)->startRendering(*application->songs(d), *application->trackInfo(), 0, 0);
        }
        application->rebuildBeatInfo(0, 0);
    }
    void fill(TrackAudio* track, int deck) {
        enterCriticalSection(2);
        // Repeats renderNextBeat until it returns true; if it never does, the test hangs here.
        while (!track->renderNextBeat(*application->songs(deck), *application->trackInfo(), false, 0)) {
        }
        leaveCriticalSection(2);
    }
    Block render(int output) {
        for (int d = 0; d < 2; ++d) {
            fill(application->playback(d), d);
            // The second track is filled only while it runs, which in these tests happens only
            // after the Listen state starts it.
            if (application->second(d)->running()) fill(application->second(d), d);
        }
        Block block;
        // Taken before the render call, so it is the mix time of the block's first frame.
        block.start = application->currentSampleTime();
        application->render(application->output(output), block.out(), blockFrames);
        return block;
    }
    void settle(int blocks = 4) {
        // Renders and discards main-output blocks so that gain glides and filter transients have
        // died out before a measured block.
        for (int i = 0; i < blocks; ++i) render(0);
    }

    Interpolator interpolator{2};
    TimeScalerPV timeScaler{1024, 4};
    const Tone deck0{1000.0, 0.4};
    // Different frequencies let amplitudeOf measure each deck separately in the mixed output.
    const Tone deck1{2000.0, 0.3};
};

struct LevelCase {
    float crossfader;
    float knee;
    float gain0Position;  // deck 0's gain: 1 + 2 x position
    bool bothDecks;
};

TEST_F(Mix, EachDeckPlaysAtTheModelsLevel) {
    // The last case puts deck 0's gain position at 0.5, which is a gain of 1 + 2 x 0.5 = 2.
    const std::vector<LevelCase> cases = {
        {0.5f, 0.75f, 0.0f, true}, {0.0f, 0.75f, 0.0f, true}, {1.0f, 0.75f, 0.0f, true},
        {0.5f, 0.5f, 0.0f, true},  {0.25f, 0.75f, 0.0f, true}, {0.0f, 0.75f, 0.5f, false},
    };
    Velkarn& app = start();
    placeTone(0, deck0);
    placeTone(1, deck1);
    driveByHand();
    MixerParameters& mixer = *app.mixerParameters();
    std::vector<std::string> arguments;
    for (const LevelCase& c : cases) {
        std::ostringstream text;
        // One model argument per case: crossfader, knee, main volume, deck 0 gain, deck 1 gain of
        // 1, and both amplitudes. For example, the first case starts with 0.5,0.75, then the
        // volume, then 1,1,0.4,0.3.
        text << c.crossfader << "," << c.knee << "," << mixer.value(MixerParameters::mainVolume) << ","
             << 1.0f + 2.0f * c.gain0Position << ",1," << deck0.amplitude << "," << deck1.amplitude;
        arguments.push_back(text.str());
    }
    const std::vector<Expected> expected = model(arguments);
    ASSERT_EQ(expected.size(), cases.size());
    // Checks the model before the application is measured against it: 0.75 x 0.4 = 0.3.
    EXPECT_NEAR(expected[0].level0, 0.75 * deck0.amplitude, 1e-9);  // 0.9 x curve(0.5, 0.75)

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const LevelCase& c = cases[i];
        mixer.setPosition(MixerParameters::crossfader, c.crossfader);
        mixer.setPosition(MixerParameters::deck0Gain, c.gain0Position);
        app.panelSettings()->setDeckGain(c.knee);
        // Two blocks let the previous case's gains finish gliding before the measured block.
        settle(2);
        const Block block = render(0);
        for (const auto* channel : {&block.left, &block.right}) {
            // A 0.2% relative tolerance plus 1e-4 absolute, so that an expected level of zero at
            // one end of the crossfader still leaves a margin.
            EXPECT_NEAR(amplitudeOf(*channel, deck0.frequency), expected[i].level0, 2e-3 * expected[i].level0 + 1e-4)
                << i;
            EXPECT_NEAR(amplitudeOf(*channel, deck1.frequency), expected[i].level1, 2e-3 * expected[i].level1 + 1e-4)
                << i;
        }
    }
}

TEST_F(Mix, TheLimiterBendsALoudDeckAndTheMeterTakesItsPeak) {
    Velkarn& app = start();
    const Tone loud{1000.0, 0.6};
    // Deck 0 only, at gain position 0.5 (gain 2), and the model gets 0 for deck 1's amplitude.
    placeTone(0, loud);
    driveByHand();
    MixerParameters& mixer = *app.mixerParameters();
    mixer.setPosition(MixerParameters::crossfader, 0.0f);
    mixer.setPosition(MixerParameters::deck0Gain, 0.5f);
    std::ostringstream text;
    text << "0,0.75," << mixer.value(MixerParameters::mainVolume) << "," << mixer.value(MixerParameters::deck0Gain)
         << ",1," << loud.amplitude << ",0";
    const Expected expected = model({text.str()}).at(0);
    // Makes sure this case really drives the limiter, that is, that the unlimited level exceeds
    // its threshold.
    ASSERT_GT(expected.level0, Limiter(FormatAudio(2, 44100, 16)).threshold());
    for (int i = 0; i < 4; ++i) {
        const Block block = render(0);
        const float peaks[2] = {peakLevel(block.left.data(), blockFrames), peakLevel(block.right.data(), blockFrames)};
        if (i == 0) continue;  // the gain still glides up
        for (float peak : peaks) {
            EXPECT_NEAR(peak, expected.peak, 1e-3);
            // Whatever the model says, the limited output must stay below full scale.
            EXPECT_LT(peak, 1.0f);
        }
    }
    // A steady tone: the meters hold its peak.
    EXPECT_NEAR(app.meterLevel(0), expected.peak, 1e-3);
    EXPECT_NEAR(app.meterLevel(1), expected.peak, 1e-3);
}

TEST_F(Mix, AMovedControlGlidesAcrossOneBlock) {
    Velkarn& app = start();
    placeTone(0, deck0);
    driveByHand();
    settle(4);
    // A steady block at 0.9 x curve(0.5, 0.75) = 0.75 gives the deck's tone
    // as it comes out of its filters: a unit-gain reference.
    const double w = 2.0 * std::numbers::pi * deck0.frequency / 44100.0;
    // Renders after settle(4), so the crossfader is still at its starting value and the block has
    // a steady gain of 0.75.
    const Block steady = render(0);
    double s = 0.0, c = 0.0;
    for (std::int32_t i = 0; i < blockFrames; ++i) {
        // The song's spans begin at frame 1000, so song frame start + i + 1000 gives the tone's
        // phase at mix frame start + i.
        const double t = static_cast<double>(steady.start + i + 1000);
        s += steady.left[static_cast<std::size_t>(i)] * std::sin(w * t);
        c += steady.left[static_cast<std::size_t>(i)] * std::cos(w * t);
    }
    // Dividing by 0.75 turns s and c into the coefficients of the filtered tone at unit gain; r
    // built from them is the reference that later blocks are fitted against.
    s *= 2.0 / blockFrames / 0.75;
    c *= 2.0 / blockFrames / 0.75;
    ASSERT_NEAR(std::hypot(s, c), deck0.amplitude, 1e-3);
    struct Step {
        float crossfader;
        double from, to;
    };
    // Crossfader 0 raises deck 0 from 0.75 to 0.9 within one block; repeating it holds 0.9;
    // crossfader 1 takes it from 0.9 down to 0.
    for (const Step& step : {Step{0.0f, 0.75, 0.9}, Step{0.0f, 0.9, 0.9}, Step{1.0f, 0.9, 0.0}}) {
        app.mixerParameters()->setPosition(MixerParameters::crossfader, step.crossfader);
        const Block block = render(0);
        // Least squares of out = (p + q a) r, a = i / n: the gain at the
        // block's start and its rise across the block.
        double rr = 0.0, rra = 0.0, rraa = 0.0, ro = 0.0, roa = 0.0;
        for (std::int32_t i = 0; i < blockFrames; ++i) {
            const double t = static_cast<double>(block.start + i + 1000);
            const double r = s * std::sin(w * t) + c * std::cos(w * t);
            const double a = static_cast<double>(i) / blockFrames;
            const double o = block.left[static_cast<std::size_t>(i)];
            rr += r * r;
            rra += r * r * a;
            rraa += r * r * a * a;
            ro += r * o;
            roa += r * o * a;
        }
        // Cramer's rule on the normal equations [rr rra; rra rraa][p q] = [ro roa]. p is the gain
        // at a = 0, and p + q is the gain extrapolated to a = 1, the block's end.
        const double q = (rr * roa - rra * ro) / (rr * rraa - rra * rra);
        const double p = (ro - q * rra) / rr;
        EXPECT_NEAR(p, step.from, 2e-3) << step.crossfader;
        EXPECT_NEAR(p + q, step.to, 2e-3) << step.crossfader;
    }
}

TEST_F(Mix, OnlyAFilterModeOfExactlyOneIsABandPass) {
    struct Case {
        float mode;
        bool passes;
    };
    Velkarn& app = start();
    placeTone(0, deck0);
    driveByHand();
    MixerParameters& mixer = *app.mixerParameters();
    mixer.setPosition(MixerParameters::crossfader, 0.0f);
    // The values 0.999 and 0.0 must both be rejected; returning to 1.0 after 0.0 checks that the
    // band pass comes back.
    for (const Case& c : {Case{0.999f, false}, Case{1.0f, true}, Case{0.0f, false}, Case{1.0f, true}}) {
        mixer.setPosition(MixerParameters::deck0FilterMode, c.mode);
        settle(4);
        const double level = amplitudeOf(render(0).left, deck0.frequency);
        if (c.passes) {
            // Crossfader 0 puts deck 0 at 0.9 of its level, and a band pass at the tone's
            // frequency leaves it whole.
            EXPECT_NEAR(level, 0.9 * deck0.amplitude, 2e-3) << c.mode;
        } else {
            EXPECT_LT(level, 0.01 * deck0.amplitude) << c.mode;
        }
    }
}

// The meters fall as on a silent block, once per block of the main output
// (the second output's blocks leave them alone), down to nothing.
TEST_F(Mix, WithPlayingOffBothOutputsAreSilentTheClockStandsAndTheMetersFall) {
    // Stored before start() so that the application opens a second output device.
    app_test::storeSecondOutput(1, "Fake Sound");
    Velkarn& app = start();
    ASSERT_TRUE(app.hasOutputDevice(1));
    placeTone(0, deck0);
    driveByHand();
    // Cueing deck 0 gives the meters and the second output a signal before playing is turned off.
    app.panelDecks()->setCueDeck(0);
    settle(3);
    float meters[2] = {app.meterLevel(0), app.meterLevel(1)};
    ASSERT_GT(meters[0], 0.1f);
    app.buttonReleased(app.playButton());
    const std::int64_t clock = app.currentSampleTime();
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(allZero(render(0)));
        EXPECT_TRUE(allZero(render(1)));
        for (int c = 0; c < 2; ++c) {
            // Each main-output block multiplies the meters by 0.9; the render(1) calls in between
            // must leave them alone.
            meters[c] *= 0.9f;
            EXPECT_FLOAT_EQ(app.meterLevel(c), meters[c]) << "round " << round << ", channel " << c;
        }
    }
    EXPECT_EQ(app.currentSampleTime(), clock);
    // After 3 + 100 main blocks the meters are at 0.9^103, about 2e-5 of their start, which is
    // well under 1e-4.
    for (int round = 0; round < 100; ++round) render(0);
    EXPECT_LT(app.meterLevel(0), 1e-4f);
    EXPECT_LT(app.meterLevel(1), 1e-4f);
    app.buttonPressed(app.playButton());
    EXPECT_FALSE(allZero(render(0)));
    // Pressing play resumes the clock, which advances by exactly one block for one main-output
    // render.
    EXPECT_EQ(app.currentSampleTime(), clock + blockFrames);
}

TEST_F(Mix, AnOpenBeatMapperPlaysOnTheMainOutputOnly) {
    app_test::storeSecondOutput(1, "Fake Sound");
    Velkarn& app = start();
    placeTone(0, deck0);
    driveByHand();
    BeatMapper* mapper = app.openBeatMapper("");
    const std::int64_t clock = app.currentSampleTime();
    // The main output stays silent while the mapper is rendered once per main-output block; the
    // second output does not render it, and the clock stands.
    EXPECT_TRUE(allZero(render(0)));
    EXPECT_EQ(mapper->renderCount(), 1);
    EXPECT_TRUE(allZero(render(1)));
    EXPECT_EQ(mapper->renderCount(), 1);
    EXPECT_EQ(app.currentSampleTime(), clock);
    app.closeBeatMapper();
    EXPECT_FALSE(allZero(render(0)));
}

enum class Second { SameWaveDevice, Listen, Browser, BrowserOverCue, Cue, Nothing };

class SecondOutput : public Mix, public ::testing::WithParamInterface<Second> {};

TEST_P(SecondOutput, PlaysWhatItsStateAsksFor) {
    const Second state = GetParam();
    const bool sameDevice = state == Second::SameWaveDevice;
    // SameWaveDevice puts the second output on device 0 with the main output; every other state
    // uses device 1.
    app_test::storeSecondOutput(sameDevice ? 0 : 1, sameDevice ? "Fake Wave" : "Fake Sound");
    Velkarn& app = start();
    ASSERT_TRUE(app.hasOutputDevice(1));
    placeTone(0, deck0);
    placeTone(1, deck1);
    driveByHand();
    Browser* browser = nullptr;
    // The browser is open in three states, and renders only where a separate second output exists.
    if (state == Second::SameWaveDevice || state == Second::Browser || state == Second::BrowserOverCue) {
        browser = app.openBrowser();
    }
    if (state == Second::BrowserOverCue || state == Second::Cue) app.panelDecks()->setCueDeck(0);
    if (state == Second::Listen) {
        app.panelListen()->setSliders(0.25f, 0.8f);  // gains 0.6 and 0.2
        // Starting the second tracks makes them running, so render() fills them as well.
        for (int d = 0; d < 2; ++d) app.second(d)->startRendering(*app.songs(d), *app.trackInfo(), 0, 0);
    }
    Block second;
    // Three rounds, each with one main block and one second-output block, give the Browser states
    // a render count of 3.
    for (int round = 0; round < 3; ++round) {
        render(0);
        second = render(1);
    }
    switch (state) {
    case Second::SameWaveDevice:
        // With the second output on the same device, neither the browser nor anything else plays
        // on it.
        EXPECT_TRUE(allZero(second));
        EXPECT_EQ(browser->renderCount(), 0);
        break;
    case Second::Listen:
        EXPECT_NEAR(amplitudeOf(second.left, deck0.frequency), 0.6 * deck0.amplitude, 2e-3);
        EXPECT_NEAR(amplitudeOf(second.left, deck1.frequency), 0.2 * deck1.amplitude, 2e-3);
        break;
    case Second::Browser:
    case Second::BrowserOverCue:
        EXPECT_TRUE(allZero(second));
        EXPECT_EQ(browser->renderCount(), 3);
        break;
    case Second::Cue:
        // The cue deck's own signal, before the mixer's gains.
        EXPECT_NEAR(amplitudeOf(second.left, deck0.frequency), deck0.amplitude, 2e-3);
        // Deck 1 is not cued and must not leak into the cue signal.
        EXPECT_LT(amplitudeOf(second.left, deck1.frequency), 1e-4);
        break;
    case Second::Nothing:
        EXPECT_TRUE(allZero(second));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Velkarn, SecondOutput,
                         ::testing::Values(Second::SameWaveDevice, Second::Listen, Second::Browser,
                                           Second::BrowserOverCue, Second::Cue, Second::Nothing));

TEST_F(Mix, MetersRiseAtOnceAndFallSlowly) {
    Velkarn& app = start();
    placeTone(0, deck0);
    driveByHand();
    MixerParameters& mixer = *app.mixerParameters();
    // Louder, softer, silent: the peaks of the blocks rise and fall.
    const float crossfader[] = {0.0f, 0.0f, 0.5f, 0.9f, 0.9f, 1.0f, 1.0f, 1.0f, 0.0f};
    float level[2] = {app.meterLevel(0), app.meterLevel(1)};
    for (float x : crossfader) {
        mixer.setPosition(MixerParameters::crossfader, x);
        const Block block = render(0);
        const float peaks[2] = {peakLevel(block.left.data(), blockFrames), peakLevel(block.right.data(), blockFrames)};
        for (int c = 0; c < 2; ++c) {
            // A meter jumps to a higher peak at once; otherwise it moves 10% of the way toward the
            // block's peak. For example, 0.3 with a silent block becomes 0.27.
            level[c] = peaks[c] > level[c] ? peaks[c] : level[c] * 0.9f + peaks[c] * 0.1f;
            EXPECT_FLOAT_EQ(app.meterLevel(c), level[c]) << x;
        }
    }
    EXPECT_GT(level[0], 0.0f);
    // The meter must end below the steady level of 0.9 x 0.4 after the silent blocks.
    EXPECT_LT(level[0], 0.9f * deck0.amplitude);
}

struct EchoCase {
    // Note 1 is half a beat, or 0.25 s; note 2 is one beat, or 0.5 s; dotted adds half again, so
    // dotted note 1 is 0.375 s.
    int note;  // 2^(note - 2) beat periods
    bool dotted;
    double seconds;  // at the default beat period of 0.5 s
};

TEST_F(Mix, TheEchoLagIsTheChosenNoteOfTheBeatPeriod) {
    // A 10 ms burst at song frame 89200: beat 4 of the grid.
    const std::int64_t burst = 89200;
    const auto f = [burst](std::int64_t k) {
        if (k < burst || k >= burst + 441) return 0.0;
        const double j = static_cast<double>(k - burst);
        // A half-sine envelope over 441 frames (10 ms) on a 1 kHz carrier, peaking at 0.5.
        return 0.5 * std::sin(std::numbers::pi * j / 441.0) * std::sin(2.0 * std::numbers::pi * 1000.0 * j / 44100.0);
    };
    for (const EchoCase& c : {EchoCase{1, false, 0.25}, EchoCase{2, false, 0.5}, EchoCase{1, true, 0.375}}) {
        // Each case starts its own application and calls stop() at its end, so no echo carries
        // over between cases.
        Velkarn& app = start();
        ASSERT_EQ(app.beatPeriod(), 0.5f);
        placeSong(0, f);
        driveByHand();
        app.mixerParameters()->setPosition(MixerParameters::crossfader, 0.0f);
        app.mixerParameters()->setPosition(MixerParameters::deck0EffectLevel, 1.0f);
        PanelEffects::DeckChoice choice;
        choice.delayIndex = c.note;
        choice.delayDotted = c.dotted;
        choice.delaySlider = 40.0f;
        app.panelEffects()->setChoice(0, choice);
        app.enableDelay(0);
        std::vector<float> left;
        // Collects blocks until they reach past the burst by 60000 frames, which covers the
        // longest lag here, 0.5 s or 22050 frames.
        while (left.size() < static_cast<std::size_t>(burst + 60000)) {
            const Block block = render(0);
            left.insert(left.end(), block.left.begin(), block.left.end());
        }
        // The burst's peak, then the loudest point well after it: the first echo.
        auto loudest = [&](std::size_t from) {
            std::size_t at = from;
            for (std::size_t i = from; i < left.size(); ++i) {
                if (std::abs(left[i]) > std::abs(left[at])) at = i;
            }
            return at;
        };
        const std::size_t dry = loudest(0);
        // Starting 2000 frames after the dry peak skips the burst's own 441 frames, so the loudest
        // later point is the first echo.
        const std::size_t echo = loudest(dry + 2000);
        ASSERT_GT(std::abs(left[dry]), 0.3f) << c.note;
        EXPECT_GT(std::abs(left[echo]), 0.05f) << c.note;
        // For example, the dotted case expects 0.375 x 44100 = 16537.5 frames, within 1.5 frames.
        EXPECT_NEAR(static_cast<double>(echo - dry), c.seconds * 44100.0, 1.5) << c.note << (c.dotted ? " dotted" : "");
        stop();
    }
}

TEST_F(Mix, AnOverlapChangeLeavesWhatIsOnItsWayOutAlone) {
    // A 126 BPM song fitted to the grid: every beat is resampled and
    // crossfaded into the next over the overlap.
    // Each run returns the left channel from mix time `origin` on (the
    // outputs' first blocks were played at start).
    auto run = [&](bool change, std::int64_t& fromPosition, std::int64_t& origin) {
        Velkarn& app = start();
        // 21000 frames a beat gives 44100 x 60 / 21000 = 126 BPM, so every beat must be fitted to
        // the 120 BPM grid.
        placeTone(0, deck0, 0, 21000);
        driveByHand();
        app.mixerParameters()->setPosition(MixerParameters::crossfader, 0.0f);
        std::vector<float> left;
        for (int i = 0; i < 24; ++i) {
            if (change && i == 6) {
                // The position is read before the overlap changes, so it is the beat from which
                // the new overlap applies.
                const int from = app.nextEditableBeat();
                fromPosition = app.beatAt(from).position;
                app.setOverlapMs(50.0f);
            }
            const Block block = render(0);
            if (i == 0) origin = block.start;
            left.insert(left.end(), block.left.begin(), block.left.end());
        }
        stop();
        return left;
    };
    std::int64_t unused = 0, from = 0, referenceOrigin = 0, origin = 0;
    const std::vector<float> reference = run(false, unused, referenceOrigin);
    const std::vector<float> changed = run(true, from, origin);
    ASSERT_EQ(changed.size(), reference.size());
    // Both runs must start at the same mix time, or equal indices would not compare the same
    // moments.
    ASSERT_EQ(origin, referenceOrigin);
    from -= origin;
    // The changed beat must lie after the six blocks already rendered, so the comparison covers
    // audio made both before and after the change.
    ASSERT_GT(from, 6 * blockFrames);
    std::size_t firstDifference = changed.size();
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (changed[i] != reference[i]) {
            firstDifference = i;
            break;
        }
    }
    // The new overlap begins with the crossfade into the beat it was set
    // from (half of 50 ms before it), not earlier and not a beat later.
    const auto from64 = static_cast<std::int64_t>(firstDifference);
    // 1103 is half of 50 ms at 44100 Hz (1102.5), rounded up.
    EXPECT_GE(from64, from - 1103);
    EXPECT_LE(from64, from + 1103);
}

}  // namespace

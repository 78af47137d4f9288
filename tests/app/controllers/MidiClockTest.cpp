// The MIDI clock output on the virtual clock and the fake MIDI output: the
// pulse due times against an exact model, when pulses start, follow a tempo
// change and stop, one chain across a stop and start, the destructor, the
// output's choice by name and its error boxes; and the pulse count of ten
// seconds on the real timer.
#include "RecordingApplication.h"
#include "TestEnvironment.h"

#include "app/controllers/MidiOut.h"
#include "framework/Timer.h"
#include "platform/Clock.h"
#include "platform/UiScript.h"
#include "platform/midi/FakeMidi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace platform::midi;
using platform::VirtualClock;

namespace {

constexpr std::int64_t msNs = 1000000;

// The application's beat period, changed by the test while the timer
// thread reads it.
class ClockApplication : public RecordingApplication {
public:
    float beatPeriod() override { return period.load(); }
    std::atomic<float> period{0.5f};
};

float floatFromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct ModelRow {
    std::string label;
    float beatPeriod;
    std::vector<std::int64_t> duesNs;
};

// The model's rows for these tempi and pulse numbers (see
// midi_clock_periods.py).
std::vector<ModelRow> modelRows(const std::vector<std::string>& tempi, const std::vector<std::int64_t>& pulses) {
    std::vector<std::string> arguments = tempi;
    arguments.push_back("--");
    for (std::int64_t pulse : pulses) arguments.push_back(std::to_string(pulse));
    std::istringstream lines(testing_support::runPython("app/midi_clock_periods.py", arguments));
    std::vector<ModelRow> rows;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        ModelRow row;
        std::string bits;
        fields >> row.label >> bits;
        row.beatPeriod = floatFromBits(static_cast<std::uint32_t>(std::stoul(bits, nullptr, 16)));
        for (std::int64_t due = 0; fields >> due;) row.duesNs.push_back(due);
        rows.push_back(row);
    }
    return rows;
}

// Pulse k of a run at 120 BPM, after the run's first pulse.
std::int64_t dueAt120(std::int64_t pulse) { return MidiOut::pulseDueNs(0, pulse, 0.5f); }

class MidiClock : public ::testing::Test {
protected:
    void SetUp() override {
        fake.outputs = {{"Clock Out A"}, {"Clock Out B"}};
        VirtualClock::enable(1000);
        setTimerResolution();
        platform::uiScript::enable();
    }
    void TearDown() override {
        out.reset();
        platform::uiScript::disable();
        resetTimerResolution();
        VirtualClock::disable();
    }

    // The virtual times (ns) of the timing clocks sent so far.
    std::vector<std::int64_t> pulses() const {
        std::vector<std::int64_t> times;
        for (const FakeMidiSent& sent : fake.sent()) {
            if (sent.bytes == std::vector<std::uint8_t>{0xF8}) times.push_back(sent.timeNs);
        }
        return times;
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> shown;
        for (const auto& request : platform::uiScript::requests()) shown.push_back(request.caption + "|" + request.text);
        return shown;
    }

    FakeMidi fake;
    ClockApplication application;
    std::unique_ptr<MidiOut> out;
};

// Every pulse is due at the run's start plus the exact pulse period times
// its number, to the nanosecond: an hour at 120 BPM is 172,800 pulses in
// exactly 3600 s. On the stepped clock the pulses go out at those times.
TEST_F(MidiClock, PulseDueTimesArePureFunctionsOfTheTempoAndTheStart) {
    const std::vector<std::int64_t> numbers = {0, 1, 2, 3, 23, 24, 25, 479, 480, 172800, 250560};
    const auto rows = modelRows({"40", "120", "128", "174", "220"}, numbers);
    ASSERT_EQ(rows.size(), 5u);
    for (const ModelRow& row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_EQ(row.duesNs.size(), numbers.size());
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            EXPECT_EQ(MidiOut::pulseDueNs(0, numbers[i], row.beatPeriod), row.duesNs[i]) << numbers[i];
            EXPECT_EQ(MidiOut::pulseDueNs(123456789, numbers[i], row.beatPeriod), 123456789 + row.duesNs[i]);
        }
    }
    EXPECT_EQ(dueAt120(172800), 3600LL * 1000000000);

    out = std::make_unique<MidiOut>("Clock Out A", &application);
    ASSERT_TRUE(out->isOpened());
    for (const ModelRow& row : rows) {
        SCOPED_TRACE(row.label);
        application.period = row.beatPeriod;
        fake.clearSent();
        out->start();
        VirtualClock::advance(3000);
        out->stop();
        VirtualClock::advance(2000);
        const auto times = pulses();
        ASSERT_GE(times.size(), 48u);
        for (std::size_t k = 0; k < times.size(); ++k)
            ASSERT_EQ(times[k] - times[0], MidiOut::pulseDueNs(0, static_cast<std::int64_t>(k), row.beatPeriod)) << k;
    }
}

TEST_F(MidiClock, FirstPulseOneResolutionAfterStartAndTempoChangesAtTheNextTick) {
    out = std::make_unique<MidiOut>("Clock Out B", &application);
    ASSERT_TRUE(out->isOpened());
    const std::int64_t start = platform::monotonicNs();
    out->start();
    VirtualClock::advance(0);
    EXPECT_TRUE(pulses().empty());
    VirtualClock::advance(1);
    ASSERT_EQ(pulses(), (std::vector<std::int64_t>{start + 1 * msNs}));

    VirtualClock::advance(21 * 2);  // two more at 120 BPM
    ASSERT_EQ(pulses().size(), 3u);
    // The pulse already armed keeps its time; from it on the new tempo runs.
    const float fast = 60.0f / 174.0f;
    application.period = fast;
    VirtualClock::advance(21 + 14 * 3);
    out->stop();
    VirtualClock::advance(100);
    const auto times = pulses();
    ASSERT_EQ(times.size(), 7u);
    for (std::int64_t k = 0; k <= 3; ++k) EXPECT_EQ(times[static_cast<std::size_t>(k)], times[0] + dueAt120(k)) << k;
    for (std::int64_t k = 4; k < 7; ++k)
        EXPECT_EQ(times[static_cast<std::size_t>(k)], times[3] + MidiOut::pulseDueNs(0, k - 3, fast)) << k;

    // Every pulse went to the output of that name.
    std::vector<std::string> opened;
    for (const std::string& call : fake.calls()) {
        if (call.rfind("outputOpen", 0) == 0) opened.push_back(call);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"outputOpen Clock Out B"}));
}

// A tick the timer thread runs late (stalled past the pulse's due time):
// the late pulse goes out when the thread runs again. Up to a beat behind,
// the pulses after it keep their due times (those already past go out at
// once), and a tempo read at the late tick starts the new run at the late
// pulse's due time, not at the tick. More than a beat behind, the late
// pulse starts a new run instead of a burst of the missed ones.
TEST_F(MidiClock, LateTicksKeepTheScheduleUntilTheClockIsABeatBehind) {
    const float fast = 60.0f / 174.0f;
    struct Case {
        const char* what;
        std::int64_t lateNs;  // pulse 4 goes out this long after its due time
        float tempoAtPulse4;  // the beat period the tick of pulse 4 reads
        bool newRun;          // the pulses after it run from the late pulse
    };
    const Case cases[] = {
        {"late", 7 * msNs, 0.5f, false},
        {"late at a tempo change", 7 * msNs, fast, false},
        {"later than the next pulse at a tempo change", 30 * msNs, fast, false},
        {"half a beat behind", 250 * msNs, 0.5f, false},
        {"more than a beat behind", 750 * msNs, 0.5f, true},
        {"more than a beat behind at a tempo change", 750 * msNs, fast, true},
    };
    constexpr std::int64_t following = 12;  // pulses compared after pulse 4
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        application.period = 0.5f;
        fake.clearSent();
        out = std::make_unique<MidiOut>("Clock Out A", &application);
        out->start();
        VirtualClock::advance(1);
        ASSERT_EQ(pulses().size(), 1u);
        const std::int64_t first = pulses()[0];
        const std::int64_t due4 = first + dueAt120(4);
        VirtualClock::advanceNs(due4 - 1 - platform::monotonicNs());
        ASSERT_EQ(pulses().size(), 4u);
        application.period = c.tempoAtPulse4;
        VirtualClock::stallNs(1 + c.lateNs);
        VirtualClock::advance(0);
        VirtualClock::advance(400);
        out.reset();
        const std::int64_t late = due4 + c.lateNs;

        const auto times = pulses();
        ASSERT_GE(times.size(), static_cast<std::size_t>(5 + following));
        for (std::int64_t k = 0; k < 4; ++k) EXPECT_EQ(times[static_cast<std::size_t>(k)], first + dueAt120(k)) << k;
        EXPECT_EQ(times[4], late);
        // The run pulse 5 belongs to: its start and pulse 4's number in it.
        std::int64_t runStart = first;
        std::int64_t pulse4 = 4;
        if (c.newRun) {
            runStart = late;
            pulse4 = 0;
        } else if (c.tempoAtPulse4 != 0.5f) {
            runStart = due4;
            pulse4 = 0;
        }
        for (std::int64_t j = 1; j <= following; ++j) {
            const std::int64_t due = MidiOut::pulseDueNs(runStart, pulse4 + j, c.tempoAtPulse4);
            EXPECT_EQ(times[static_cast<std::size_t>(4 + j)], std::max(due, late)) << "pulse " << 4 + j;
        }
    }
}

TEST_F(MidiClock, StopSendsExactlyOneMorePulse) {
    out = std::make_unique<MidiOut>("Clock Out A", &application);
    out->start();
    VirtualClock::advance(1 + 21 * 3 + 5);
    ASSERT_EQ(pulses().size(), 4u);
    out->stop();
    EXPECT_FALSE(out->isRunning());
    VirtualClock::advance(1000);
    const auto times = pulses();
    ASSERT_EQ(times.size(), 5u);
    EXPECT_EQ(times[4] - times[0], dueAt120(4));
}

TEST_F(MidiClock, StopAndStartBeforeThePendingTickKeepOneChain) {
    out = std::make_unique<MidiOut>("Clock Out A", &application);
    out->start();
    VirtualClock::advance(1 + 21 + 10);  // two pulses, the third armed for 11 ms on
    out->stop();
    out->start();
    out->stop();
    out->start();
    VirtualClock::advance(11 + 21 * 9);
    out->stop();
    VirtualClock::advance(100);
    const auto times = pulses();
    ASSERT_EQ(times.size(), 13u);
    for (std::size_t k = 0; k < times.size(); ++k)
        EXPECT_EQ(times[k], times[0] + dueAt120(static_cast<std::int64_t>(k))) << k;

    // Stopped and drained: start arms a new chain, first pulse one
    // resolution later.
    fake.clearSent();
    const std::int64_t again = platform::monotonicNs();
    out->start();
    VirtualClock::advance(1 + 21);
    EXPECT_EQ(pulses(), (std::vector<std::int64_t>{again + 1 * msNs, again + 1 * msNs + dueAt120(1)}));
}

TEST_F(MidiClock, DestructorWithATickPendingSendsNothingMore) {
    out = std::make_unique<MidiOut>("Clock Out A", &application);
    out->start();
    VirtualClock::advance(1 + 21 + 7);
    ASSERT_EQ(pulses().size(), 2u);
    fake.clearSent();
    out.reset();
    VirtualClock::advance(1000);
    const auto sent = fake.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].reset);
    EXPECT_EQ(fake.openOutputs(), 0);
    const auto calls = fake.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "outputReset");
    EXPECT_EQ(calls.back(), "outputClose");
}

TEST_F(MidiClock, NamesChooseTheOutputAndFailuresShowTheOutputBox) {
    struct Case {
        const char* what;
        std::vector<FakeMidiPort> outputs;
        const char* name;
        bool opened;
        const char* openedName;  // when opened
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"exact name", {{"One"}, {"Two"}}, "Two", true, "Two", {}},
        {"case differs: the first", {{"One"}, {"Two"}}, "two", true, "One", {}},
        {"unknown: the first", {{"One"}, {"Two"}}, "Three", true, "One", {}},
        {"no output: no box", {}, "One", false, "", {}},
        {"in use", {{"One", midiOk, midiAllocated}}, "One", false, "",
         {"Midi Out Device Error|The MIDI device is already in use."}},
        {"a code without text", {{"One", midiOk, 77}}, "One", false, "",
         {"Midi Out Device Error|A midi out device error occurred, but details are not available."}},
        {"a bad device gives no box", {{"One", midiOk, midiBadDeviceId}}, "One", false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.outputs = c.outputs;
        platform::uiScript::clearRequests();
        fake.clearSent();
        const auto callsBefore = fake.calls().size();
        out = std::make_unique<MidiOut>(c.name, &application);
        EXPECT_EQ(out->isOpened(), c.opened);
        EXPECT_EQ(boxes(), c.boxes);
        out->start();
        VirtualClock::advance(30);
        out->stop();
        VirtualClock::advance(30);
        EXPECT_EQ(pulses().size(), c.opened ? 3u : 0u);
        EXPECT_FALSE(out->isRunning());
        std::vector<std::string> opens;
        const auto calls = fake.calls();
        for (std::size_t i = callsBefore; i < calls.size(); ++i) {
            if (calls[i].rfind("outputOpen", 0) == 0) opens.push_back(calls[i]);
        }
        if (c.opened) {
            EXPECT_EQ(opens, (std::vector<std::string>{std::string("outputOpen ") + c.openedName}));
        }
        out.reset();
        EXPECT_EQ(fake.openOutputs(), 0);
    }
}

TEST_F(MidiClock, AFailingSendIsLoggedOncePerRunAndTheClockGoesOn) {
    out = std::make_unique<MidiOut>("Clock Out A", &application);
    testing_support::clearLog();
    fake.fail({"outputShortMessage", midiError, 2, 3});
    out->start();
    VirtualClock::advance(1 + 21 * 7);
    out->stop();
    VirtualClock::advance(30);
    EXPECT_EQ(pulses().size(), 9u - 3u);
    int lines = 0;
    for (const std::string& text : testing_support::logTexts()) {
        if (text.find("Cannot send the MIDI clock.") != std::string::npos) ++lines;
    }
    EXPECT_EQ(lines, 1);
}

// One clock per application, each on a fake output of its own, started
// together on the real timer thread and run for the given time: the send
// times of each one's timing clocks, in the applications' order.
std::vector<std::vector<std::int64_t>> realTimePulses(const std::vector<ApplicationInterface*>& applications,
                                                      int milliseconds) {
    FakeMidi fake;
    for (std::size_t i = 0; i < applications.size(); ++i) fake.outputs.push_back({"Clock " + std::to_string(i)});
    setTimerResolution();
    std::vector<std::unique_ptr<MidiOut>> outs;
    for (std::size_t i = 0; i < applications.size(); ++i) {
        outs.push_back(std::make_unique<MidiOut>(("Clock " + std::to_string(i)).c_str(), applications[i]));
        EXPECT_TRUE(outs.back()->isOpened());
    }
    for (auto& out : outs) out->start();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    outs.clear();
    resetTimerResolution();

    // Started in order, their first pulses are due in that order: each
    // output's pulses by its handle, in the order the handles first send.
    std::vector<MidiHandle> handles;
    std::vector<std::vector<std::int64_t>> times(applications.size());
    for (const FakeMidiSent& sent : fake.sent()) {
        auto found = std::find(handles.begin(), handles.end(), sent.handle);
        if (found == handles.end()) {
            handles.push_back(sent.handle);
            found = handles.end() - 1;
        }
        const auto index = static_cast<std::size_t>(found - handles.begin());
        if (index < times.size() && sent.bytes == std::vector<std::uint8_t>{0xF8}) times[index].push_back(sent.timeNs);
    }
    EXPECT_EQ(handles.size(), applications.size());
    return times;
}

// On the real timer thread, whose wake-ups come late by a little each time:
// ten seconds of clock at 120 and at 174 BPM (both at once, on two outputs)
// hold tempo x 24 x 10 / 60 pulses, give or take one. The rate is that of
// a straight line fitted through the pulses' send times, so that a pulse
// the loaded machine sent late at either end of the ten seconds does not
// count; a lateness that adds up does. A period rounded to whole
// milliseconds gave 476 and 714, and lateness added to each pulse gave
// fewer still (434 and 634 on a loaded machine).
TEST(MidiClockRealTime, TenSecondsHoldTheirPulsesAtAnyTempo) {
    struct Run {
        const char* name;
        float bpm;
        ClockApplication application;
    };
    Run runs[] = {{"Slow", 120.0f, {}}, {"Fast", 174.0f, {}}};
    for (Run& run : runs) run.application.period = 60.0f / run.bpm;
    const auto pulsesOf = realTimePulses({&runs[0].application, &runs[1].application}, 10500);
    for (std::size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(runs[r].name);
        const std::vector<std::int64_t>& times = pulsesOf[r];
        ASSERT_GE(times.size(), 400u);
        // Least squares: send time against pulse number.
        const double n = static_cast<double>(times.size());
        const double meanPulse = (n - 1.0) / 2.0;
        double meanTime = 0.0;
        for (std::int64_t t : times) meanTime += static_cast<double>(t - times[0]) / n;
        double covariance = 0.0;
        double variance = 0.0;
        for (std::size_t k = 0; k < times.size(); ++k) {
            const double pulse = static_cast<double>(k) - meanPulse;
            covariance += pulse * (static_cast<double>(times[k] - times[0]) - meanTime);
            variance += pulse * pulse;
        }
        const double periodNs = covariance / variance;
        const double inTenSeconds = 10e9 / periodNs;
        const double expected = runs[r].bpm * 24.0 * 10.0 / 60.0;
        EXPECT_NEAR(inTenSeconds, expected, 1.0);
    }
}

// A mix's beats are whole samples long, so its tempo changes at nearly
// every beat. The beat period read at each tick here alternates between
// 22050 and 22051 samples every beat on one output and every pulse on
// another, for ten seconds on the real timer. Each pulse's due time follows
// from the tempi read (each change starts a run at the due time of the
// pulse that read it; a clock more than a beat behind starts one at its
// late pulse); the first pulse stands for the start. How late the pulses
// come may vary with the machine's load, but must not add up: the median
// lateness of two seconds near the end stays within one pulse of the first
// two seconds'. Runs anchored at each late tick instead drift by the
// ticks' lateness at every change.
class AlternatingTempo : public RecordingApplication {
public:
    explicit AlternatingTempo(int ticksPerTempo) : ticksPerTempo_(ticksPerTempo) {}
    // Timer thread: the tick of pulse k reads the k-th period.
    float beatPeriod() override { return periodAt(ticks_++); }
    float periodAt(std::int64_t tick) const {
        return (tick / ticksPerTempo_) % 2 == 0 ? 22050.0f / 44100.0f : 22051.0f / 44100.0f;
    }

private:
    int ticksPerTempo_;
    std::int64_t ticks_ = 0;
};

TEST(MidiClockRealTime, TenSecondsOfATempoChangingEveryBeatDoNotDrift) {
    struct Run {
        const char* name;
        AlternatingTempo application;
    };
    Run runs[] = {{"every beat", AlternatingTempo(24)}, {"every pulse", AlternatingTempo(1)}};
    const auto pulsesOf = realTimePulses({&runs[0].application, &runs[1].application}, 10000);
    for (std::size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(runs[r].name);
        const AlternatingTempo& tempo = runs[r].application;
        const std::vector<std::int64_t>& times = pulsesOf[r];
        ASSERT_GE(times.size(), 400u);

        std::vector<std::int64_t> lateness(times.size(), 0);
        std::int64_t runStart = times[0];
        std::int64_t runFirst = 0;
        float runPeriod = tempo.periodAt(0);
        for (std::int64_t k = 1; k < static_cast<std::int64_t>(times.size()); ++k) {
            const float period = tempo.periodAt(k - 1);
            if (period != runPeriod) {
                runStart = MidiOut::pulseDueNs(runStart, k - 1 - runFirst, runPeriod);
                runFirst = k - 1;
                runPeriod = period;
            }
            std::int64_t due = MidiOut::pulseDueNs(runStart, k - runFirst, period);
            const std::int64_t sentBefore = times[static_cast<std::size_t>(k - 1)];
            if (sentBefore - due > MidiOut::pulseDueNs(0, 24, period)) {
                runStart = sentBefore;
                runFirst = k - 1;
                due = MidiOut::pulseDueNs(runStart, 1, period);
            }
            lateness[static_cast<std::size_t>(k)] = times[static_cast<std::size_t>(k)] - due;
        }
        const auto medianLateness = [&](std::int64_t fromNs, std::int64_t toNs) {
            std::vector<std::int64_t> window;
            for (std::size_t k = 0; k < times.size(); ++k)
                if (times[k] - times[0] >= fromNs && times[k] - times[0] < toNs) window.push_back(lateness[k]);
            std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2), window.end());
            return window[window.size() / 2];
        };
        const std::int64_t early = medianLateness(0, 2000 * msNs);
        const std::int64_t late = medianLateness(7500 * msNs, 9500 * msNs);
        EXPECT_LT(std::abs(late - early), MidiOut::pulseDueNs(0, 1, 0.5f))
            << "median lateness " << early / 1000 << " us in the first two seconds, " << late / 1000
            << " us in the last";
    }
}

}  // namespace

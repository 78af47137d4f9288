// The MIDI clock on the real timer thread, read from the fake output's
// monotonic time stamps over a minute of pulses at 120 and 174 BPM: the
// mean and 99th-percentile pulse period beside the exact 24-per-beat
// period (and the 99th percentile in exact periods), the latest pulse
// against its due time, and the drift against the
// mix's tempo in beats per hour (negative: the outside gear falls behind),
// from the first and the last pulse of the minute.
#include "RecordingApplication.h"

#include "app/controllers/MidiOut.h"
#include "framework/Timer.h"
#include "platform/midi/FakeMidi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace {

class FixedTempo : public RecordingApplication {
public:
    explicit FixedTempo(float bpm) : period_(60.0f / bpm) {}
    float beatPeriod() override { return period_; }

private:
    float period_;
};

void BM_MidiClock(benchmark::State& state) {
    const float bpm = static_cast<float>(state.range(0));
    const auto pulsesPerRun = static_cast<std::size_t>(bpm * 24.0f);  // a minute
    platform::midi::FakeMidi fake;
    fake.outputs = {{"Bench Clock"}};
    setTimerResolution();
    FixedTempo application(bpm);
    std::vector<double> periods;
    double beatsPerHour = 0.0;
    double latestMs = 0.0;
    for (auto _ : state) {
        fake.clearSent();
        {
            MidiOut out("Bench Clock", &application);
            out.start();
            // The minute is slept through rather than watched: each look at
            // the output's log copies it under the lock the timer thread
            // sends under, and a look preempted there holds the clock up.
            std::this_thread::sleep_for(std::chrono::milliseconds(60100));
            while (fake.sent().size() < pulsesPerRun + 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            out.stop();
        }
        std::vector<std::int64_t> times;
        for (const auto& sent : fake.sent()) {
            if (!sent.reset) times.push_back(sent.timeNs);
        }
        times.resize(pulsesPerRun + 1);
        for (std::size_t i = 1; i < times.size(); ++i) periods.push_back(static_cast<double>(times[i] - times[i - 1]) / 1e6);
        const double seconds = static_cast<double>(times.back() - times.front()) / 1e9;
        beatsPerHour = static_cast<double>(times.size() - 1) / 24.0 / seconds * 3600.0;
        for (std::size_t i = 0; i < times.size(); ++i) {
            const std::int64_t due = MidiOut::pulseDueNs(times.front(), static_cast<std::int64_t>(i), 60.0f / bpm);
            latestMs = std::max(latestMs, static_cast<double>(times[i] - due) / 1e6);
        }
    }
    resetTimerResolution();

    std::sort(periods.begin(), periods.end());
    const double mean = std::accumulate(periods.begin(), periods.end(), 0.0) / static_cast<double>(periods.size());
    state.counters["mean_ms"] = mean;
    const double p99 = periods[std::min(periods.size() - 1, periods.size() * 99 / 100)];
    const double exact = 60000.0 / bpm / 24.0;
    state.counters["p99_ms"] = p99;
    state.counters["exact_ms"] = exact;
    state.counters["p99_periods"] = p99 / exact;
    state.counters["latest_behind_due_ms"] = latestMs;
    state.counters["drift_beats_per_hour"] = beatsPerHour - bpm * 60.0;
}
BENCHMARK(BM_MidiClock)->Arg(120)->Arg(174)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

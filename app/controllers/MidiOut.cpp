#include "app/controllers/MidiOut.h"

#include "app/ApplicationInterface.h"
#include "app/controllers/MidiDeviceList.h"
#include "framework/Log.h"
#include "framework/Timer.h"
#include "platform/Clock.h"

#include <cmath>

using namespace platform::midi;

namespace {
constexpr std::uint32_t timingClock = 0xF8;
constexpr int pulsesPerBeat = 24;
}

MidiOut::MidiOut(const char* deviceName, ApplicationInterface* application) : application_(application) {
    const unsigned device = MidiDeviceList::deviceFor(true, deviceName);
    const MidiResult result = midiOutputOpen(device, handle_);
    if (result == midiOk) {
        opened_ = true;
        timer_ = std::make_unique<Timer>(this);
    } else if (result != midiBadDeviceId) {
        MidiDeviceList::showOutputError(result);
    }
}

MidiOut::~MidiOut() {
    if (!opened_) return;
    {
        std::lock_guard hold(mutex_);
        running_ = false;
    }
    // Cancels the armed tick and waits for one that is running.
    timer_.reset();
    midiOutputReset(handle_);
    midiOutputClose(handle_);
}

std::int64_t MidiOut::pulseDueNs(std::int64_t startNs, std::int64_t pulse, float beatPeriod) {
    const double seconds = std::isfinite(beatPeriod) && beatPeriod > 0.0f ? beatPeriod : 0.024;
    return startNs + std::llround(static_cast<double>(pulse) * seconds * (1e9 / pulsesPerBeat));
}

void MidiOut::start() {
    if (!opened_) return;
    std::lock_guard hold(mutex_);
    running_ = true;
    if (armed_) return;
    // The first pulse one timer resolution from now begins a run; its
    // tempo is read when it goes out.
    runStartNs_ = platform::monotonicNs() + static_cast<std::int64_t>(timerResolutionMs()) * 1000000;
    runBeatPeriod_ = 0.0f;
    pulse_ = 0;
    armed_ = timer_->triggerAt(runStartNs_);
}

void MidiOut::stop() {
    if (!opened_) return;
    std::lock_guard hold(mutex_);
    running_ = false;
}

bool MidiOut::isRunning() {
    std::lock_guard hold(mutex_);
    return running_;
}

void MidiOut::tick(Timer* timer) {
    const MidiResult result = midiOutputShortMessage(handle_, timingClock);
    if (result != midiOk && !sendFailed_) {
        // Once per run of failures: at 24 pulses per beat a dead device
        // would fill the log.
        logMessage("Cannot send the MIDI clock.", __FILE__, __LINE__);
    }
    sendFailed_ = result != midiOk;
    const float beatPeriod = application_->beatPeriod();
    std::lock_guard hold(mutex_);
    armed_ = false;
    if (!running_) return;
    if (beatPeriod != runBeatPeriod_) {
        // A new tempo: a new run from the pulse just sent.
        runStartNs_ = pulseDueNs(runStartNs_, pulse_, runBeatPeriod_);
        runBeatPeriod_ = beatPeriod;
        pulse_ = 0;
    }
    ++pulse_;
    const std::int64_t now = platform::monotonicNs();
    if (now - pulseDueNs(runStartNs_, pulse_, beatPeriod) > pulseDueNs(0, pulsesPerBeat, beatPeriod)) {
        // More than a beat behind: the pulse just sent begins a new run.
        runStartNs_ = now;
        pulse_ = 1;
    }
    armed_ = timer->triggerAt(pulseDueNs(runStartNs_, pulse_, beatPeriod));
}

// One open MIDI output that sends the timing clock, 24 pulses per beat, at
// the application's current tempo.
//
// The pulses run on the timer thread: each tick sends 0xF8 and, while
// running, arms the next one. Every pulse is due at an absolute time: the
// due time of the pulse that began the run at the current tempo plus the
// exact pulse period (beat period / 24, read through the application
// interface at each tick) times the pulses since, to the nanosecond; so
// neither rounding nor the timer's lateness adds up (a period rounded to
// whole milliseconds and re-armed from each late tick drifted by tens to
// hundreds of beats an hour). A tempo
// change begins a new run from the pulse just sent. A clock that fell more
// than a beat behind (a stalled thread) begins a new run from now rather
// than sending the missed pulses in a burst.
//
// Exactly one tick is armed at a time: start arms one (one timer
// resolution later) only when none is pending, so a stop and start before
// the pending tick keeps a single chain. stop lets the armed tick go out,
// one last pulse.
//
// start and stop run on the user-interface thread. A device that cannot be
// opened leaves the object closed and every call does nothing; failures
// other than a missing device show the output error box.
#ifndef VELKARN_APP_MIDIOUT_H
#define VELKARN_APP_MIDIOUT_H

#include "framework/TimerClient.h"
#include "platform/midi/MidiService.h"

#include <cstdint>
#include <memory>
#include <mutex>

class ApplicationInterface;
class Timer;

class MidiOut : public TimerClient {
public:
    // Opens the output named exactly deviceName (the first output when none
    // is). The application outlives it.
    MidiOut(const char* deviceName, ApplicationInterface* application);
    // When opened: no tick runs or follows once it returns; then the device
    // is reset and closed.
    ~MidiOut() override;

    MidiOut(const MidiOut&) = delete;
    MidiOut& operator=(const MidiOut&) = delete;

    void start();
    void stop();
    bool isOpened() const { return opened_; }
    bool isRunning();

    // The due time of pulse number `pulse` of a run that began at startNs
    // (pulse 0) at one tempo: startNs + pulse x beatPeriod / 24 seconds, to
    // the nearest nanosecond. A beat period that is not a positive number
    // of seconds counts as 24 ms (a pulse a millisecond).
    static std::int64_t pulseDueNs(std::int64_t startNs, std::int64_t pulse, float beatPeriod);

    // Timer thread.
    void tick(Timer* timer) override;

private:
    platform::midi::MidiHandle handle_ = platform::midi::noMidiHandle;
    bool opened_ = false;
    ApplicationInterface* application_;
    std::unique_ptr<Timer> timer_;
    // running_ and armed_ change together: a tick that sees running_ clear
    // and a start that sees a tick armed must not both leave the chain.
    std::mutex mutex_;
    bool running_ = false;
    bool armed_ = false;
    // The current run: its first pulse's due time, its tempo, and the
    // pulse armed now (guarded by mutex_).
    std::int64_t runStartNs_ = 0;
    float runBeatPeriod_ = 0.0f;
    std::int64_t pulse_ = 0;
    bool sendFailed_ = false;
};

#endif

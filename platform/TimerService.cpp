/*
 * Runs one-shot callbacks on a single service thread. scheduleAt puts events in an unsorted vector
 * under one mutex and wakes the thread, which picks the earliest deadline (ties by lower id),
 * sleeps until it is due, removes it and runs its callback with the lock released. While the
 * virtual clock is enabled the thread ignores deadlines; the clock instead calls fireDue, which
 * hands due events over one at a time and waits for each, so callbacks still run on the service
 * thread. The thread starts on first use and is detached. running and runningUser, with the
 * finished condition, let waitUntilIdle wait out a callback.
 */
#include "platform/TimerService.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {
// Minimum 1 ms, maximum 1,000,000 ms; reported and enforced unless a test override replaces them.
constexpr TimerCapabilities realCapabilities{1, 1000000};
}

// Also the virtual clock's scheduler, registered by the constructor.
struct TimerService::State : VirtualScheduler {
    struct Event {
        std::int64_t deadlineNs;
        std::uint32_t id;
        Callback callback;
        void* user;
    };

    std::mutex mutex;
    std::condition_variable wake;      // the service thread waits here
    std::condition_variable finished;  // waiters for a running callback
    std::vector<Event> events;
    // Starts at 1 and skips 0 when it wraps, since 0 means a refused event.
    std::uint32_t nextId = 1;
    bool stopped = false;
    bool threadStarted = false;
    std::thread thread;
    std::thread::id threadId;

    // The callback running now (user value), or null.
    void* runningUser = nullptr;
    // Kept apart from runningUser because a callback's user value may be null.
    bool running = false;

    // Virtual clock: advance() hands events over one at a time.
    bool handoffPending = false;
    // The event fireDue passes to the service thread; valid only while handoffPending is true.
    Event handoff{};

    std::optional<TimerCapabilities> capabilityOverride;
    bool capabilityFailing = false;

    // A linear scan over the unsorted vector; callers first make sure events is not empty.
    std::vector<Event>::iterator earliest() {
        return std::min_element(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.deadlineNs < b.deadlineNs || (a.deadlineNs == b.deadlineNs && a.id < b.id);
        });
    }

    // Must be entered with the lock held. Unlocking around the callback lets it schedule or cancel
    // without deadlock; notifying finished lets waitUntilIdle and fireDue recheck.
    void runLocked(std::unique_lock<std::mutex>& lock, const Event& event) {
        running = true;
        runningUser = event.user;
        lock.unlock();
        event.callback(event.user, event.id);
        lock.lock();
        running = false;
        runningUser = nullptr;
        finished.notify_all();
    }

    void loop() {
        std::unique_lock lock(mutex);
        while (true) {
            // Checked before everything else, even while the virtual clock is enabled.
            if (handoffPending) {
                Event event = handoff;
                runLocked(lock, event);
                // Cleared only after the callback returned, and notified again, because fireDue
                // waits on this flag rather than on running.
                handoffPending = false;
                finished.notify_all();
                continue;
            }
            // While the virtual clock is on, pending events wait for fireDue; an empty queue waits
            // for scheduleAt's notify.
            if (VirtualClock::enabled() || events.empty()) {
                wake.wait(lock);
                continue;
            }
            auto next = earliest();
            std::int64_t now = monotonicNs();
            if (next->deadlineNs > now) {
                // steady_clock is CLOCK_MONOTONIC: the wait ends at an absolute deadline.
                auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(next->deadlineNs));
                // Any wake, on time or by a newly scheduled event, loops back to pick the earliest
                // event afresh.
                wake.wait_until(lock, deadline);
                continue;
            }
            // Copied before erase, which invalidates the iterator.
            Event event = *next;
            events.erase(next);
            runLocked(lock, event);
        }
    }

    // Called with the mutex held, so only one caller creates the thread.
    void ensureThread() {
        if (threadStarted) return;
        threadStarted = true;
        thread = std::thread([this] {
            // The MIDI clock's pulses: as little behind other work as the
            // render threads.
            raiseCurrentThreadPriority();
            loop();
        });
        threadId = thread.get_id();
        thread.detach();  // the service lives as long as the process
    }

    // VirtualScheduler
    std::int64_t nextDeadlineNs() override {
        std::lock_guard lock(mutex);
        // -1 tells the virtual clock that nothing is pending.
        if (events.empty()) return -1;
        return earliest()->deadlineNs;
    }

    // Fires, in deadline order, every event due at nowNs, one after another; an event a callback
    // schedules at or before nowNs also fires within this call.
    void fireDue(std::int64_t nowNs) override {
        std::unique_lock lock(mutex);
        while (!events.empty()) {
            auto next = earliest();
            if (next->deadlineNs > nowNs) break;
            handoff = *next;
            events.erase(next);
            handoffPending = true;
            ensureThread();
            wake.notify_all();
            // The wait releases the mutex so the service thread can take the handoff.
            finished.wait(lock, [this] { return !handoffPending; });
        }
    }
};

TimerService::TimerService() : state_(new State) {
    // Registered once, outside the service's lock: the clock asks for
    // deadlines while holding its own.
    VirtualClock::addScheduler(state_);
}

TimerService& TimerService::instance() {
    // Never destroyed: the thread may still run while static objects go.
    static TimerService* service = new TimerService;
    return *service;
}

bool TimerService::capabilities(TimerCapabilities& capabilities) {
    std::lock_guard lock(state_->mutex);
    if (state_->capabilityFailing) return false;
    capabilities = state_->capabilityOverride.value_or(realCapabilities);
    return true;
}

bool TimerService::beginPeriod(unsigned periodMs) {
    TimerCapabilities caps;
    // Accepted when within the capabilities: with the real ones, 0 is refused and 1 is accepted.
    // Nothing is held between begin and end.
    return capabilities(caps) && periodMs >= caps.minimumPeriodMs && periodMs <= caps.maximumPeriodMs;
}

// Only checks the same range; there is nothing to undo.
bool TimerService::endPeriod(unsigned periodMs) { return beginPeriod(periodMs); }

std::uint32_t TimerService::schedule(unsigned delayMs, Callback callback, void* user) {
    // Milliseconds to nanoseconds: a delay of 5 ms becomes now plus 5,000,000 ns.
    return scheduleAt(monotonicNs() + static_cast<std::int64_t>(delayMs) * 1000000, callback, user);
}

std::uint32_t TimerService::scheduleAt(std::int64_t deadlineNs, Callback callback, void* user) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    // Like the capabilities say: a delay beyond the longest period is refused.
    const std::int64_t longestNs =
        static_cast<std::int64_t>(s.capabilityOverride.value_or(realCapabilities).maximumPeriodMs) * 1000000;
    // A deadline already past gives a negative difference and is accepted; one more than the
    // longest period ahead (1e12 ns with the real capabilities) returns 0.
    if (s.stopped || deadlineNs - monotonicNs() > longestNs) return 0;
    std::uint32_t id = s.nextId++;
    if (s.nextId == 0) s.nextId = 1;
    s.events.push_back({deadlineNs, id, callback, user});
    s.ensureThread();
    // Wakes the thread so that a new event earlier than the one it sleeps for is seen.
    s.wake.notify_all();
    return id;
}

// A callback already running is not stopped; waitUntilIdle waits for it. A thread sleeping for the
// removed deadline wakes then and picks again.
void TimerService::cancel(std::uint32_t event) {
    std::lock_guard lock(state_->mutex);
    auto& events = state_->events;
    events.erase(std::remove_if(events.begin(), events.end(), [event](const State::Event& e) { return e.id == event; }),
                 events.end());
}

void TimerService::waitUntilIdle(void* user) {
    // The service thread waiting for its own callback would never wake.
    if (onServiceThread()) return;
    std::unique_lock lock(state_->mutex);
    // Waits only for the callback running now; a pending event for the same user value may still
    // fire later.
    state_->finished.wait(lock, [&] { return !(state_->running && state_->runningUser == user); });
}

bool TimerService::onServiceThread() const {
    std::lock_guard lock(state_->mutex);
    return state_->threadStarted && std::this_thread::get_id() == state_->threadId;
}

void TimerService::stop() {
    // A callback running now, or a handoff from fireDue, still completes.
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    state_->events.clear();
}

void TimerService::start() {
    std::lock_guard lock(state_->mutex);
    state_->stopped = false;
}

void TimerService::overrideCapabilities(std::optional<TimerCapabilities> capabilities, bool failing) {
    std::lock_guard lock(state_->mutex);
    state_->capabilityOverride = capabilities;
    state_->capabilityFailing = failing;
}

}  // namespace platform

/*
 * Gives the program's monotonic time, from CLOCK_MONOTONIC or, while virtualOn is set, from
 * virtualNowNs, a shared atomic count of nanoseconds. Schedulers register in a list guarded by a
 * mutex. advanceNs repeatedly picks the deadline due soonest at or before the target, moves the
 * clock there and lets that scheduler fire, and finally sets the clock to the target. advanceMutex
 * runs advances and stalls one at a time, so their read-then-store updates of the clock never
 * interleave.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <time.h>
#include <vector>

namespace platform {
namespace {

std::atomic<bool> virtualOn{false};
std::atomic<std::int64_t> virtualNowNs{0};

// Guards the scheduler list; advance() does not hold it while firing.
std::mutex schedulersMutex;
std::vector<VirtualScheduler*> schedulers;
std::mutex advanceMutex;  // one advance at a time

}  // namespace

std::uint64_t monotonicMs() {
    if (virtualOn.load(std::memory_order_relaxed)) {
        return static_cast<std::uint64_t>(virtualNowNs.load(std::memory_order_relaxed) / 1000000);
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Example: 12 s and 345,678,901 ns give 12,000 + 345 = 12,345 ms.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000000U;
}

std::int64_t monotonicNs() {
    if (virtualOn.load(std::memory_order_relaxed)) return virtualNowNs.load(std::memory_order_relaxed);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void VirtualClock::enable(std::uint64_t startMs) {
    virtualNowNs.store(static_cast<std::int64_t>(startMs) * 1000000);
    virtualOn.store(true);
}

void VirtualClock::disable() { virtualOn.store(false); }

bool VirtualClock::enabled() { return virtualOn.load(); }

void VirtualClock::advance(std::uint64_t ms) { advanceNs(static_cast<std::int64_t>(ms) * 1000000); }

void VirtualClock::advanceNs(std::int64_t ns) {
    std::lock_guard serial(advanceMutex);
    // A negative step counts as 0, so the clock never runs back.
    const std::int64_t target = virtualNowNs.load() + std::max<std::int64_t>(ns, 0);
    while (true) {
        VirtualScheduler* earliest = nullptr;
        std::int64_t earliestNs = -1;
        {
            std::lock_guard lock(schedulersMutex);
            for (VirtualScheduler* scheduler : schedulers) {
                std::int64_t deadline = scheduler->nextDeadlineNs();
                // On equal deadlines the scheduler registered first fires, since only a strictly
                // earlier deadline replaces it.
                if (deadline >= 0 && deadline <= target && (earliest == nullptr || deadline < earliestNs)) {
                    earliest = scheduler;
                    earliestNs = deadline;
                }
            }
        }
        // The loop keeps going as long as some scheduler has a deadline at or before the target,
        // so events that arm further events within the span also fire.
        if (earliest == nullptr) break;
        // Deadlines in the past fire at the current time; time never runs back.
        virtualNowNs.store(std::max(earliestNs, virtualNowNs.load()));
        earliest->fireDue(virtualNowNs.load());
    }
    // Example: at 1,000 ms, advance(5) with one deadline at 1,003 ms fires it at 1,003 and then
    // leaves the clock at 1,005.
    virtualNowNs.store(target);
}

void VirtualClock::stallNs(std::int64_t ns) {
    std::lock_guard serial(advanceMutex);
    virtualNowNs.store(virtualNowNs.load() + std::max<std::int64_t>(ns, 0));
}

void VirtualClock::addScheduler(VirtualScheduler* scheduler) {
    std::lock_guard lock(schedulersMutex);
    schedulers.push_back(scheduler);
}

void VirtualClock::removeScheduler(VirtualScheduler* scheduler) {
    std::lock_guard lock(schedulersMutex);
    schedulers.erase(std::remove(schedulers.begin(), schedulers.end(), scheduler), schedulers.end());
}

}  // namespace platform

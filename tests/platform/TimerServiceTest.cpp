/*
 * Tests the TimerService singleton, which runs a plain callback with a user pointer on its own
 * thread once a delay has passed. Most tests use the virtual clock, where a due event has fired by
 * the time VirtualClock::advance returns, so deadlines can be checked to the millisecond; the rest
 * run on the real clock. Callbacks write into Firing or probe objects whose destructors call
 * waitUntilIdle, so the service has stopped using an object before it goes away. After stop,
 * schedule returns 0 until start is called again, which is why the fixture stops and restarts the
 * service after each virtual-clock test.
 */
#include "platform/TimerService.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::TimerService;

// Collects the times at which one series of events fired, shared between the service thread and
// the test under its mutex.
struct Firing {
    // The service may still be inside record() when a waiter wakes up.
    ~Firing() { TimerService::instance().waitUntilIdle(this); }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint64_t> timesMs;
    bool onServiceThread = true;
    int rearmEveryMs = 0;  // >0: each firing schedules the next

    void waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return timesMs.size() >= count; }));
    }
};

// Records the monotonic time of each firing. onServiceThread starts true and turns false for good
// if any firing ran on another thread. With rearmEveryMs set, each firing schedules the next one,
// which builds the chains tested below.
void record(void* user, std::uint32_t) {
    auto* firing = static_cast<Firing*>(user);
    bool onService = TimerService::instance().onServiceThread();
    {
        std::lock_guard lock(firing->mutex);
        firing->timesMs.push_back(platform::monotonicMs());
        firing->onServiceThread = firing->onServiceThread && onService;
    }
    firing->changed.notify_all();
    if (firing->rearmEveryMs > 0) TimerService::instance().schedule(static_cast<unsigned>(firing->rearmEveryMs), record, user);
}

class TimerServiceOnVirtualClock : public ::testing::Test {
protected:
    // The virtual clock starts at 1000 ms, so an event scheduled 21 ms ahead is due at 1021.
    void SetUp() override { platform::VirtualClock::enable(1000); }
    void TearDown() override {
        TimerService::instance().stop();  // drops what a test left pending
        TimerService::instance().start();
        platform::VirtualClock::disable();
    }
};

TEST_F(TimerServiceOnVirtualClock, FiresAtItsDeadlineOnTheServiceThread) {
    Firing firing;
    ASSERT_NE(TimerService::instance().schedule(21, record, &firing), 0u);
    // 1000 + 20 = 1020 is still before the 1021 deadline, so nothing fires; one more millisecond
    // reaches it.
    platform::VirtualClock::advance(20);
    EXPECT_TRUE(firing.timesMs.empty());
    platform::VirtualClock::advance(1);
    ASSERT_EQ(firing.timesMs.size(), 1u);
    EXPECT_EQ(firing.timesMs[0], 1021u);
    EXPECT_TRUE(firing.onServiceThread);
}

TEST_F(TimerServiceOnVirtualClock, ChainsOfEventsRunAsInRealTime) {
    Firing firing;
    firing.rearmEveryMs = 21;
    TimerService::instance().schedule(21, record, &firing);
    platform::VirtualClock::advance(100);
    // Each firing schedules the next 21 ms after its own time: 1021, 1042, 1063 and 1084. The next
    // one, due at 1105, lies past 1100.
    EXPECT_EQ(firing.timesMs, (std::vector<std::uint64_t>{1021, 1042, 1063, 1084}));
    // The event already pending for 1105 still fires during the next advance, but it schedules no
    // further event, so the count stops at five.
    firing.rearmEveryMs = 0;
    platform::VirtualClock::advance(21);
    EXPECT_EQ(firing.timesMs.size(), 5u);
}

TEST_F(TimerServiceOnVirtualClock, CancelledAndRefusedEventsNeverFire) {
    Firing firing;
    // Two events with the same delay get different ids; cancelling the first leaves exactly one
    // firing within 10 ms.
    std::uint32_t first = TimerService::instance().schedule(5, record, &firing);
    std::uint32_t second = TimerService::instance().schedule(5, record, &firing);
    EXPECT_NE(first, second);
    TimerService::instance().cancel(first);
    TimerService::instance().cancel(12345);  // unknown: nothing happens
    platform::VirtualClock::advance(10);
    EXPECT_EQ(firing.timesMs.size(), 1u);

    // While the service is stopped, schedule refuses and returns 0 as the id.
    TimerService::instance().stop();
    EXPECT_EQ(TimerService::instance().schedule(1, record, &firing), 0u);
    TimerService::instance().start();
    EXPECT_NE(TimerService::instance().schedule(1, record, &firing), 0u);

    // Delays up to the longest period the capabilities announce, no more.
    EXPECT_EQ(TimerService::instance().schedule(1000001, record, &firing), 0u);
    // Cancelled at once so that this million-millisecond event is not left pending.
    std::uint32_t longest = TimerService::instance().schedule(1000000, record, &firing);
    EXPECT_NE(longest, 0u);
    TimerService::instance().cancel(longest);
}

TEST(TimerServiceCapabilities, ReportsOneToAMillionMilliseconds) {
    platform::TimerCapabilities caps{};
    ASSERT_TRUE(TimerService::instance().capabilities(caps));
    EXPECT_EQ(caps.minimumPeriodMs, 1u);
    EXPECT_EQ(caps.maximumPeriodMs, 1000000u);
    // 1 ms, the minimum reported above, is accepted, while 0 lies below it and is refused.
    EXPECT_TRUE(TimerService::instance().beginPeriod(1));
    EXPECT_FALSE(TimerService::instance().beginPeriod(0));
    EXPECT_TRUE(TimerService::instance().endPeriod(1));
}

TEST(TimerServiceRealClock, NeverFiresBeforeItsDelay) {
    Firing firing;
    // Taken before scheduling, so a firing time at least 15 ms later shows that the event did not
    // fire early.
    std::uint64_t scheduledMs = platform::monotonicMs();
    TimerService::instance().schedule(15, record, &firing);
    firing.waitFor(1);
    EXPECT_GE(firing.timesMs[0], scheduledMs + 15);
}

struct BlockingCallback {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
};

// Marks itself started and then holds the service thread until the test sets released.
void block(void* user, std::uint32_t) {
    auto* callback = static_cast<BlockingCallback*>(user);
    std::unique_lock lock(callback->mutex);
    callback->started = true;
    callback->changed.notify_all();
    callback->changed.wait(lock, [&] { return callback->released; });
}

TEST(TimerServiceRealClock, WaitingForIdleLastsUntilTheRunningCallbackReturns) {
    BlockingCallback callback;
    // A delay of 0 makes the event due at once.
    TimerService::instance().schedule(0, block, &callback);
    {
        std::unique_lock lock(callback.mutex);
        callback.changed.wait(lock, [&] { return callback.started; });
    }
    std::atomic<bool> returned{false};
    // Asks for idle on a pointer whose callback is still running on the service thread, so this
    // call must block until block returns.
    std::thread waiter([&] {
        TimerService::instance().waitUntilIdle(&callback);
        returned = true;
    });
    // Give the waiter time to reach its wait; it must still be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());
    {
        std::lock_guard lock(callback.mutex);
        // Set under the lock so that the predicate in block sees it when it wakes.
        callback.released = true;
    }
    callback.changed.notify_all();
    waiter.join();
    EXPECT_TRUE(returned.load());
}

// The scheduling of the calling thread: policy, real-time level, nice value.
struct Scheduling {
    int policy = -1;
    int level = -1;
    int nice = 0;
};

// Reads the policy and real-time level through pthread, and the nice value through getpriority
// with the thread id, which on Linux gives the nice value of this one thread.
Scheduling currentScheduling() {
    Scheduling seen;
    sched_param parameters{};
    pthread_getschedparam(pthread_self(), &seen.policy, &parameters);
    seen.level = parameters.sched_priority;
    seen.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return seen;
}

struct SchedulingProbe {
    // Waits for the service for the same reason as Firing's destructor.
    ~SchedulingProbe() { TimerService::instance().waitUntilIdle(this); }
    std::mutex mutex;
    std::condition_variable changed;
    bool fired = false;
    Scheduling seen;
};

void probeScheduling(void* user, std::uint32_t) {
    auto* probe = static_cast<SchedulingProbe*>(user);
    const Scheduling seen = currentScheduling();
    {
        std::lock_guard lock(probe->mutex);
        probe->seen = seen;
        probe->fired = true;
    }
    probe->changed.notify_all();
}

// The MIDI clock's pulses run on the timer thread; on a loaded machine they
// must not wait behind ordinary work any more than the render threads do:
// the callbacks run at whatever priority a render thread gets here (real
// time, a lower nice value, or none of them where neither is allowed).
TEST(TimerServiceRealClock, CallbacksRunAtTheRenderThreadsPriority) {
    Scheduling render;
    // Raised on a separate thread so the test thread keeps its own scheduling; this records what a
    // render thread gets on this machine.
    std::thread([&render] {
        platform::raiseCurrentThreadPriority();
        render = currentScheduling();
    }).join();
    SchedulingProbe probe;
    ASSERT_NE(TimerService::instance().schedule(1, probeScheduling, &probe), 0u);
    std::unique_lock lock(probe.mutex);
    ASSERT_TRUE(probe.changed.wait_for(lock, std::chrono::seconds(10), [&] { return probe.fired; }));
    // Policy, real-time level and nice value must all match, whichever of the three outcomes the
    // machine allowed.
    EXPECT_EQ(probe.seen.policy, render.policy);
    EXPECT_EQ(probe.seen.level, render.level);
    EXPECT_EQ(probe.seen.nice, render.nice);
}

}  // namespace

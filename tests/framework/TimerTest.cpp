/*
 * Tests Timer and its TimerClient ticks on a virtual clock, where each VirtualClock::advance runs
 * the ticks that fall due by the time it returns, and on the real clock for waiting and
 * destruction. Recorder records the time of each tick under its mutex, notifies waiters, and can
 * re-arm or delete its own timer from inside the tick. The fixture enables the virtual clock at
 * time 0 and sets the timer resolution. Its TearDown resets the resolution, drops any capability
 * override and restarts the timer service that a test may have stopped.
 */
#include "FrameworkTest.h"

#include "framework/Timer.h"
#include "platform/Clock.h"
#include "platform/TimerService.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using platform::VirtualClock;

// Records the (virtual) time of each tick; can re-trigger from inside it.
class Recorder : public TimerClient {
public:
    void tick(Timer* timer) override {
        {
            std::lock_guard lock(mutex);
            ticks.push_back(platform::monotonicMs());
            // Stays true only if every tick so far ran on the timer service's thread.
            onTimerThread = onTimerThread && platform::TimerService::instance().onServiceThread();
        }
        changed.notify_all();
        // Re-arming happens after the lock is released and the waiters are notified, so a chained
        // tick cannot block on this tick's mutex.
        if (retriggerMs >= 0) timer->trigger(retriggerMs);
        if (deleteOnTick) delete timer;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint64_t> ticks;
    bool onTimerThread = true;
    int retriggerMs = -1;
    bool deleteOnTick = false;
};

class TimerOnVirtualClock : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        VirtualClock::enable(0);
        setTimerResolution();
    }
    void TearDown() override {
        resetTimerResolution();
        platform::TimerService::instance().overrideCapabilities(std::nullopt);
        platform::TimerService::instance().start();
        VirtualClock::disable();
        FrameworkTest::TearDown();
    }
    Recorder recorder;
};

// Traced: trigger(0) at time 0 with the 1 ms resolution does not fire at 0 but at 1.
TEST_F(TimerOnVirtualClock, AZeroDelayWaitsOneResolutionPeriod) {
    Timer timer(&recorder);
    timer.trigger(0);
    VirtualClock::advance(0);
    EXPECT_TRUE(recorder.ticks.empty());
    VirtualClock::advance(1);
    EXPECT_EQ(recorder.ticks, (std::vector<std::uint64_t>{1}));
    EXPECT_TRUE(recorder.onTimerThread);
}

// An absolute due time fires to the nanosecond, whatever the resolution;
// one already past fires at once; one beyond the longest period is refused.
TEST_F(TimerOnVirtualClock, ADueTimeFiresAtItsNanosecond) {
    struct NsRecorder : TimerClient {
        void tick(Timer*) override { ticks.push_back(platform::monotonicNs()); }
        std::vector<std::int64_t> ticks;
    } ns;
    Timer timer(&ns);
    VirtualClock::advance(10);
    const std::int64_t now = platform::monotonicNs();
    // A due time about 20.8 ms ahead and one 5 ns in the past are both accepted.
    ASSERT_TRUE(timer.triggerAt(now + 20833333));
    ASSERT_TRUE(timer.triggerAt(now - 5));
    VirtualClock::advanceNs(0);
    // The past due time fires as soon as the clock moves, even by zero nanoseconds, and is
    // recorded at now.
    EXPECT_EQ(ns.ticks, (std::vector<std::int64_t>{now}));
    VirtualClock::advanceNs(20833332);
    EXPECT_EQ(ns.ticks.size(), 1u);
    // The second tick comes at exactly now + 20833333, not one nanosecond earlier.
    VirtualClock::advanceNs(1);
    EXPECT_EQ(ns.ticks, (std::vector<std::int64_t>{now, now + 20833333}));
    // 1000001 × 1000000 ns is 1000001 ms, past the 1000000 ms limit; the refusal logs one line.
    EXPECT_FALSE(timer.triggerAt(platform::monotonicNs() + 1000001LL * 1000000));
    EXPECT_EQ(testing_support::logTexts().size(), 1u);
}

TEST_F(TimerOnVirtualClock, ACoarserDeviceRaisesTheResolution) {
    resetTimerResolution();
    // Overrides the service's capabilities to 2 and 1000000, so the resolution becomes 2 ms;
    // traced, trigger(1) then fires only at 2.
    platform::TimerService::instance().overrideCapabilities(platform::TimerCapabilities{2, 1000000});
    setTimerResolution();
    EXPECT_EQ(timerResolutionMs(), 2u);
    Timer timer(&recorder);
    timer.trigger(1);
    VirtualClock::advance(1);
    EXPECT_TRUE(recorder.ticks.empty());
    VirtualClock::advance(1);
    EXPECT_EQ(recorder.ticks, (std::vector<std::uint64_t>{2}));
}

TEST_F(TimerOnVirtualClock, TimerServiceFailuresAreFatal) {
    resetTimerResolution();
    // The second argument makes the capability query itself fail.
    platform::TimerService::instance().overrideCapabilities(std::nullopt, true);
    EXPECT_FATAL(setTimerResolution(), "Cannot get timer capabilities.");
    // With 5 above 2, no resolution fits between the two limits.
    platform::TimerService::instance().overrideCapabilities(platform::TimerCapabilities{5, 2});  // nothing fits
    EXPECT_FATAL(setTimerResolution(), "Cannot set timer minimum resolution.");
    platform::TimerService::instance().overrideCapabilities(std::nullopt);
    // Restoring normal capabilities lets TearDown's reset undo a resolution that was really set.
    setTimerResolution();
}

TEST_F(TimerOnVirtualClock, PulsesChainFromInsideTheTick) {
    // The MIDI clock at 120 BPM: a pulse every 21 ms, armed by the previous one.
    Timer timer(&recorder);
    recorder.retriggerMs = 21;
    timer.trigger(0);
    VirtualClock::advance(64);
    // Traced: trigger(0) fires after one period at 1, then each tick re-arms 21 ms ahead: 22, 43,
    // 64.
    EXPECT_EQ(recorder.ticks, (std::vector<std::uint64_t>{1, 22, 43, 64}));
}

TEST_F(TimerOnVirtualClock, TwoTriggersBothFire) {
    Timer timer(&recorder);
    timer.trigger(10);
    timer.trigger(10);
    timer.trigger(5);
    VirtualClock::advance(10);
    // Repeated triggers do not replace each other: all three fire, in order of due time.
    EXPECT_EQ(recorder.ticks, (std::vector<std::uint64_t>{5, 10, 10}));
}

TEST_F(TimerOnVirtualClock, DestructionCancelsEveryPendingEvent) {
    {
        Timer timer(&recorder);
        timer.trigger(5);
        timer.trigger(50);
    }
    VirtualClock::advance(100);
    EXPECT_TRUE(recorder.ticks.empty());
    {
        // A timer that was never triggered logs nothing when it is destroyed.
        Timer neverFired(&recorder);  // cancels nothing, reports nothing
    }
    EXPECT_TRUE(testing_support::logTexts().empty());
}

TEST_F(TimerOnVirtualClock, ATickMayEndItsOwnTimer) {
    auto* timer = new Timer(&recorder);
    recorder.deleteOnTick = true;
    timer->trigger(3);
    VirtualClock::advance(3);
    // The timer is deleted inside its own tick, and it fires exactly once.
    EXPECT_EQ(recorder.ticks.size(), 1u);
}

TEST_F(TimerOnVirtualClock, RefusedEventsAreLoggedAndNeverFire) {
    Timer timer(&recorder);
    // This trigger is refused for its length; the next is refused because the service is stopped;
    // each logs "Cannot set timer.".
    timer.trigger(1000001);  // beyond the longest period
    platform::TimerService::instance().stop();
    timer.trigger(1);
    VirtualClock::advance(1000002);
    EXPECT_TRUE(recorder.ticks.empty());
    std::vector<std::string> texts = testing_support::logTexts();
    ASSERT_EQ(texts.size(), 2u);
    for (const auto& text : texts) EXPECT_EQ(text.substr(text.find(": ") + 2), "Cannot set timer.");
}

// A tick that blocks until released, to catch the destructor in the middle.
class BlockingClient : public TimerClient {
public:
    void tick(Timer* timer) override {
        // Signals that the tick started, then holds the mutex's wait until the test releases it.
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        timer->trigger(1);  // destruction has begun: schedules nothing
        finished = true;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    std::atomic<bool> finished{false};
};

TEST(TimerRealClock, NeverFiresBeforeItsDelay) {
    setTimerResolution();
    Recorder recorder;
    Timer timer(&recorder);
    std::uint64_t triggeredMs = platform::monotonicMs();
    timer.trigger(10);
    std::unique_lock lock(recorder.mutex);
    // Waits up to 10 seconds of real time for the first tick.
    ASSERT_TRUE(recorder.changed.wait_for(lock, std::chrono::seconds(10), [&] { return !recorder.ticks.empty(); }));
    // On the real clock, the tick comes no earlier than 10 ms after the trigger.
    EXPECT_GE(recorder.ticks[0], triggeredMs + 10);
    resetTimerResolution();
}

TEST(TimerRealClock, DestructionWaitsForARunningTickAndThenSchedulesNothing) {
    setTimerResolution();
    BlockingClient client;
    auto* timer = new Timer(&client);
    timer->trigger(0);
    {
        std::unique_lock lock(client.mutex);
        client.changed.wait(lock, [&] { return client.started; });
    }
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        delete timer;
        destroyed = true;
    });
    // 20 ms gives the destroyer time to finish if it did not wait for the running tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(destroyed.load());  // still waiting for the tick
    {
        std::lock_guard lock(client.mutex);
        client.released = true;
    }
    client.changed.notify_all();
    destroyer.join();
    // The tick finished before the destructor returned, so it was waited for.
    EXPECT_TRUE(client.finished.load());
    resetTimerResolution();
}

}  // namespace

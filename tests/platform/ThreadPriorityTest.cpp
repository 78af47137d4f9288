// The raised priority of the threads that render ahead: what the layer
// reports is what the thread got (real-time round robin, a lower nice
// value, or the priority it had), whatever the process may do. The
// refusals a process without the right meets are simulated, so every case
// holds when the test runs as root and when it does not.
#include "platform/PlatformLog.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::mutex notesLock;
std::vector<std::string> notes;
void recordNote(const std::string& message, const char*, int) {
    std::lock_guard hold(notesLock);
    notes.push_back(message);
}

class ThreadPriority : public ::testing::Test {
protected:
    void SetUp() override { platform::setLogSink(recordNote); }
    void TearDown() override {
        platform::setPriorityRefusals(false, false);
        platform::setLogSink(nullptr);
    }
};

struct Observed {
    platform::RaisedPriority outcome;
    int niceBefore;
    int niceAfter;
    int policy;
    int level;
};

// Raises a new thread's priority and looks at what the thread has.
Observed raiseOnNewThread() {
    Observed seen{};
    std::thread([&seen] {
        const auto self = static_cast<id_t>(gettid());
        seen.niceBefore = getpriority(PRIO_PROCESS, self);
        seen.outcome = platform::raiseCurrentThreadPriority();
        seen.niceAfter = getpriority(PRIO_PROCESS, self);
        sched_param parameters{};
        pthread_getschedparam(pthread_self(), &seen.policy, &parameters);
        seen.level = parameters.sched_priority;
    }).join();
    return seen;
}

TEST_F(ThreadPriority, TheReportedOutcomeIsWhatTheThreadGot) {
    using Kind = platform::RaisedPriority::Kind;
    struct Case {
        bool refuseRealTime;
        bool refuseLowerNice;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "real time refused " << c.refuseRealTime << ", lower nice refused "
                                        << c.refuseLowerNice);
        platform::setPriorityRefusals(c.refuseRealTime, c.refuseLowerNice);
        const Observed seen = raiseOnNewThread();
        switch (seen.outcome.kind) {
        case Kind::realTime:
            EXPECT_FALSE(c.refuseRealTime);
            EXPECT_EQ(seen.policy, SCHED_RR);
            EXPECT_EQ(seen.level, seen.outcome.value);
            // A modest level: below the output thread's.
            EXPECT_GE(seen.level, 1);
            EXPECT_LE(seen.level, 10);
            break;
        case Kind::lowerNice:
            EXPECT_FALSE(c.refuseLowerNice);
            EXPECT_EQ(seen.policy, SCHED_OTHER);
            EXPECT_EQ(seen.niceAfter, seen.outcome.value);
            EXPECT_LT(seen.niceAfter, seen.niceBefore);
            EXPECT_GE(seen.niceAfter, seen.niceBefore - 10);
            break;
        case Kind::normal:
            EXPECT_EQ(seen.policy, SCHED_OTHER);
            EXPECT_EQ(seen.niceAfter, seen.niceBefore);
            EXPECT_EQ(seen.outcome.value, seen.niceBefore);
            break;
        }
        if (c.refuseRealTime && c.refuseLowerNice) {
            EXPECT_EQ(seen.outcome.kind, Kind::normal);
        }
    }
}

// One line in the log for the whole process, however many threads ask.
TEST_F(ThreadPriority, TheOutcomeIsLoggedOnce) {
    for (int i = 0; i < 3; ++i) raiseOnNewThread();
    std::lock_guard hold(notesLock);
    int lines = 0;
    for (const std::string& note : notes) lines += note.rfind("Render threads ", 0) == 0 ? 1 : 0;
    EXPECT_LE(lines, 1);
}

}  // namespace

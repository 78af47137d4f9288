/*
 * Wraps std::thread so that a failed start becomes the calling thread's last-error text (and a
 * test hook can force one), and sets scheduling for audio and render threads.
 * raiseCurrentThreadPriority tries round-robin real-time at level 10, then a lower level that
 * RLIMIT_RTPRIO allows, then a nice value 10 lower, then the floor that RLIMIT_NICE allows.
 * File-scope atomics hold the test switches and the once-per-process log flags, so any thread may
 * call these.
 */
#include "platform/Thread.h"

#include "platform/LastError.h"
#include "platform/PlatformLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {
// Set by setStartFault; null means starts are never forced to fail.
std::atomic<Thread::StartFault> startFault{nullptr};
// Set by the first failed SCHED_FIFO request, so only one note reaches the log.
std::atomic<bool> refusalNoted{false};
// Set by the first raiseCurrentThreadPriority call, whatever it obtained.
std::atomic<bool> raisedPriorityNoted{false};
// Test switches from setPriorityRefusals: while set, the matching request answers EPERM without
// asking the system.
std::atomic<bool> realTimeRefused{false};
std::atomic<bool> lowerNiceRefused{false};

// Round robin, so that render threads of the same level share the processor.
constexpr int renderRealTimeLevel = 10;
// How far below the current nice value the fallback asks: at nice 0 it asks for -10.
constexpr int niceStep = 10;

// 0 or the error of asking for round-robin scheduling at `level`.
int requestRealTime(int level) {
    // A test refusal looks like an unprivileged process's refusal, so raiseCurrentThreadPriority
    // takes its fallback paths.
    if (realTimeRefused.load()) return EPERM;
    sched_param parameters{};
    parameters.sched_priority = level;
    return pthread_setschedparam(pthread_self(), SCHED_RR, &parameters);
}

// 0 or the error of setting the calling thread's own nice value.
int requestNice(int nice) {
    if (lowerNiceRefused.load()) return EPERM;
    // PRIO_PROCESS with a gettid() value acts on this one thread on Linux, not on the whole
    // process.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0 ? 0 : errno;
}

// The lowest nice value and the highest real-time level the resource limits
// allow an unprivileged process (a privileged one may go further).
int niceFloorOfLimit() {
    rlimit limit{};
    // RLIMIT_NICE gives the floor as 20 minus the limit: a limit of 25 gives -5, anything of 40 or
    // more gives -20, and so do unlimited or unreadable limits.
    if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -20;
    return 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
}
int realTimeCeilingOfLimit() {
    rlimit limit{};
    // An unreadable limit gives 0, which lies below SCHED_RR's minimum, so no lower level is
    // retried; an unlimited one gives the render level itself.
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
    return limit.rlim_cur == RLIM_INFINITY ? renderRealTimeLevel : static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 99));
}

// The refusal text is added only for the lowerNice and normal outcomes, where realTimeError is
// nonzero.
std::string describe(const RaisedPriority& outcome, int realTimeError) {
    const std::string refusal = std::string(" (real-time scheduling refused: ") + std::strerror(realTimeError) + ")";
    switch (outcome.kind) {
    case RaisedPriority::Kind::realTime:
        return "Render threads run at real-time priority " + std::to_string(outcome.value) + " (round robin).";
    case RaisedPriority::Kind::lowerNice:
        return "Render threads run at nice value " + std::to_string(outcome.value) + refusal + ".";
    case RaisedPriority::Kind::normal:
        break;
    }
    return "Render threads keep nice value " + std::to_string(outcome.value) +
           ": neither real-time scheduling nor a lower nice value is allowed" + refusal + ".";
}
}  // namespace

// A thread that ends its own owner is let go: joining itself is impossible.
Thread::~Thread() {
    if (isCurrent()) detach();
    else join();
}

bool Thread::start(std::function<void()> body) {
    // A joinable std::thread still owns a thread; assigning a new one over it would call
    // std::terminate.
    if (thread_.joinable()) {
        setLastErrorText("The thread is already running.");
        return false;
    }
    // The hook's failure reports EAGAIN, as a system out of threads would.
    if (StartFault fault = startFault.load(); fault != nullptr && fault()) {
        setLastErrorFromErrno("Cannot start a thread", EAGAIN);
        return false;
    }
    try {
        // std::thread throws system_error when the thread cannot be created; its code becomes the
        // errno text below.
        thread_ = std::thread(std::move(body));
    } catch (const std::system_error& error) {
        setLastErrorFromErrno("Cannot start a thread", error.code().value());
        return false;
    }
    return true;
}

void Thread::join() {
    // Joining the current thread would throw, so the call does nothing there.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Thread::detach() {
    if (thread_.joinable()) thread_.detach();
}

void Thread::setStartFault(StartFault fault) { startFault.store(fault); }

void setCurrentThreadTimeCritical() {
    // Below the top of the range, so that the kernel's own real-time
    // threads keep precedence.
    const int top = sched_get_priority_max(SCHED_FIFO);
    const int bottom = sched_get_priority_min(SCHED_FIFO);
    sched_param parameters{};
    // Ten below the top unless that falls under the minimum: with a range of 1 to 99 the level is
    // 89.
    parameters.sched_priority = top - 10 > bottom ? top - 10 : bottom;
    const int result = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
    // exchange lets exactly one failing thread write the note, even when several fail at once.
    if (result != 0 && !refusalNoted.exchange(true)) {
        PLATFORM_VERBOSE_NOTE(std::string("Real-time scheduling is not available (") + std::strerror(result) +
                              "); audio threads keep their priority.");
    }
}

RaisedPriority raiseCurrentThreadPriority() {
    int realTimeError = requestRealTime(renderRealTimeLevel);
    int level = renderRealTimeLevel;
    // Only a refusal for lack of privilege tries a lower level; any other error goes straight to
    // the nice fallback.
    if (realTimeError == EPERM) {
        // Without the privilege the limit may still allow a lower level.
        const int ceiling = std::min(realTimeCeilingOfLimit(), renderRealTimeLevel);
        // Retried only when the limit allows a valid level below 10: a limit of 5 asks for level
        // 5, while a limit of 0 is below the minimum and is skipped.
        if (ceiling >= sched_get_priority_min(SCHED_RR) && ceiling < renderRealTimeLevel) {
            level = ceiling;
            realTimeError = requestRealTime(level);
        }
    }
    // Provisional: replaced below when the last real-time request still failed.
    RaisedPriority outcome{RaisedPriority::Kind::realTime, level};
    if (realTimeError != 0) {
        errno = 0;
        const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        // Clamped at -20: a current value of 5 asks for -5, one of -15 asks for -20.
        const int wanted = std::max(current - niceStep, -20);
        // Kept when both nice requests fail: the thread reports the value it already had.
        outcome = {RaisedPriority::Kind::normal, current};
        if (requestNice(wanted) == 0) {
            outcome = {RaisedPriority::Kind::lowerNice, wanted};
        } else if (const int floor = niceFloorOfLimit(); floor < current && floor > wanted && requestNice(floor) == 0) {
            outcome = {RaisedPriority::Kind::lowerNice, floor};
        }
    }
    // Only the first call in the process logs; later outcomes are returned but not noted.
    if (!raisedPriorityNoted.exchange(true)) PLATFORM_NOTE(describe(outcome, realTimeError));
    return outcome;
}

void setPriorityRefusals(bool refuseRealTime, bool refuseLowerNice) {
    realTimeRefused.store(refuseRealTime);
    lowerNiceRefused.store(refuseLowerNice);
}

}  // namespace platform

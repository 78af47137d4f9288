// Threads whose creation can fail the way the platform's can, and the
// priority hint of time-critical work (audio rendering).
#ifndef VELKARN_PLATFORM_THREAD_H
#define VELKARN_PLATFORM_THREAD_H

#include <functional>
#include <thread>

namespace platform {

class Thread {
public:
    Thread() = default;
    ~Thread();  // joins a thread that was started and not joined; detaches it on itself
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs body on a new thread. False when the thread cannot be created;
    // the reason is then this thread's last error text (LastError.h).
    bool start(std::function<void()> body);
    void join();
    // Lets a started thread run on unowned (a thread may end its own
    // owner this way); the object can then start another.
    void detach();
    // True when called on the thread this object started.
    bool isCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }
    bool running() const { return thread_.joinable(); }

    // Tests: while the hook answers true, starts fail. Null removes it.
    using StartFault = bool (*)();
    static void setStartFault(StartFault fault);

private:
    std::thread thread_;
};

// Asks for real-time scheduling (SCHED_FIFO) for the calling thread. Where
// the system refuses, the thread keeps its priority; the first refusal is
// noted in the verbose log.
void setCurrentThreadTimeCritical();

// What raiseCurrentThreadPriority obtained for the calling thread.
struct RaisedPriority {
    enum class Kind {
        realTime,   // round-robin real-time scheduling at `value`
        lowerNice,  // normal scheduling at the nice value `value`
        normal,     // nothing allowed: the nice value `value` it had
    };
    Kind kind;
    int value;
};

// For threads that render ahead of playback (the decks' render threads,
// the read-ahead source's reader): the highest priority below the output
// threads that the process may give. Real-time round-robin scheduling at a
// modest level (above every normal thread, below the output thread and
// the kernel's interrupt threads); where that is refused, a nice value 10
// lower (or as low as the process's limit allows); else the thread stays as
// it was. The first outcome in the process is logged; later ones are not.
RaisedPriority raiseCurrentThreadPriority();

// Tests: refuse the real-time request and the lower nice value as a
// process without the right would be refused (EPERM), so that each outcome
// can be reached whatever the test runs as.
void setPriorityRefusals(bool refuseRealTime, bool refuseLowerNice);

}  // namespace platform

#endif

// The kill-point harness: runs an operation in a child process and kills
// it with SIGKILL just before its n-th file operation that changes the
// disk (a write or flush, a sync, a close, a rename or a remove), for every
// n the operation reaches, through the file layer's error hook. The parent
// then checks what the disk holds after each kill.
#ifndef VELKARN_TESTS_APP_KILLPOINTS_H
#define VELKARN_TESTS_APP_KILLPOINTS_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kill_points {

// Written by the child as it goes, read by the parent after the kill.
struct Progress {
    std::atomic<std::int64_t> mark{0};  // the operation's own measure (a recording's frames written)
};

struct ChildRun {
    bool killed = false;
    bool exited = false;    // ran to its end with exit status 0
    int operations = 0;     // counted before the kill (or in all)
    std::int64_t mark = 0;  // Progress::mark at the end
};

// Runs body in a child killed just before its killAt-th counted operation
// (0: never killed). The child ends with _exit, so nothing of the parent's
// runs there; a child still running after 120 s is killed as well.
ChildRun runChild(int killAt, const std::function<void(Progress&)>& body);

struct Summary {
    int points = 0;  // kill points run
    int whole = 0;   // after which check() found the files whole
};

// Runs body once to its end (its operations counted), then once for every
// operation, killed just before it. reset() restores the starting files
// before each run (in this process); check(run) looks at the files after
// a run and answers whether they are whole (its EXPECTs name what is not).
// The counts are printed as "<name>: N kill points, N whole".
Summary killAtEveryOperation(const std::string& name, const std::function<void()>& reset,
                             const std::function<void(Progress&)>& body, const std::function<bool(const ChildRun&)>& check);

// Opens the song with its beats and overview picture, as a deck does: the
// first beat's position; -1, with the failure added to the test, when it
// does not open or has no beats or no picture.
std::int32_t firstBeatOfSong(const std::string& song);

}  // namespace kill_points

#endif

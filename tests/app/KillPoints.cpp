/*
 * Runs a test body in a forked child that shares one anonymous memory block with the parent: an
 * atomic count of disk-changing file operations, the kill target and the body's progress mark. The
 * file layer's error hook in the child bumps the count and sends SIGKILL to its own process when
 * the count reaches the target. The parent waits, reads the count and mark, and unmaps the block.
 * killAtEveryOperation first runs the body to its end to learn the total, then once for each kill
 * point. firstBeatOfSong opens a song through SampleDisk.
 */
#include "KillPoints.h"

#include "audio/readers/Beats.h"
#include "audio/readers/SampleDisk.h"
#include "framework/image/Image.h"
#include "framework/StringException.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kill_points {
namespace {

// Lives in the shared mapping, so the child's counts are still readable by the parent after the
// child is killed.
struct Shared {
    std::atomic<int> operations{0};
    int killAt = 0;
    Progress progress;
};

bool changesTheDisk(platform::FileOperation operation) {
    switch (operation) {
    case platform::FileOperation::Write:
    case platform::FileOperation::Sync:
    case platform::FileOperation::Close:
    case platform::FileOperation::Rename:
    case platform::FileOperation::Remove:
        return true;
    default:
        return false;
    }
}

}  // namespace

ChildRun runChild(int killAt, const std::function<void(Progress&)>& body) {
    // MAP_SHARED with MAP_ANONYMOUS keeps the same pages visible to both processes after fork.
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        ADD_FAILURE() << "no shared memory";
        return {};
    }
    // Placement new builds the atomics inside the mapping; the explicit destructor call below must
    // come before munmap.
    Shared* shared = new (memory) Shared;
    shared->killAt = killAt;
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::cout.flush();
    std::cerr.flush();
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(120);
        platform::setFileErrorHook([shared](platform::FileOperation operation, const std::string&) {
            // fetch_add returns the old value, so +1 is this operation's 1-based number; with
            // killAt 3 the third counted operation dies, and killAt 0 never matches.
            if (changesTheDisk(operation) && shared->operations.fetch_add(1) + 1 == shared->killAt) ::kill(::getpid(), SIGKILL);
            return 0;
        });
        body(shared->progress);
        platform::setFileErrorHook({});
        ::_exit(0);
    }
    ChildRun run;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "the child did not run";
    } else {
        run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        run.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!run.killed && !run.exited) ADD_FAILURE() << "the child ended with status " << status;
    }
    // Read only after waitpid, when the child can no longer write.
    run.operations = shared->operations.load();
    run.mark = shared->progress.mark.load();
    shared->~Shared();
    ::munmap(memory, sizeof(Shared));
    return run;
}

Summary killAtEveryOperation(const std::string& name, const std::function<void()>& reset,
                             const std::function<void(Progress&)>& body, const std::function<bool(const ChildRun&)>& check) {
    Summary summary;
    reset();
    // A killAt of 0 never kills, so this run counts every operation.
    const ChildRun complete = runChild(0, body);
    EXPECT_TRUE(complete.exited) << name << ": the operation did not run to its end";
    EXPECT_TRUE(check(complete)) << name << ": the files after the whole operation";
    EXPECT_GT(complete.operations, 0) << name << ": no operation was counted";
    // With 5 counted operations, the loop runs killAt 1 through 5.
    for (int n = 1; n <= complete.operations; ++n) {
        SCOPED_TRACE(name + ": killed before operation " + std::to_string(n) + " of " +
                     std::to_string(complete.operations));
        reset();
        const ChildRun run = runChild(n, body);
        // If a run counts fewer operations than the full run, it exits instead of being killed.
        EXPECT_TRUE(run.killed) << "the operation ran a different course";
        ++summary.points;
        if (check(run)) ++summary.whole;
    }
    std::cout << name << ": " << summary.points << " kill points, " << summary.whole << " whole" << std::endl;
    return summary;
}

std::int32_t firstBeatOfSong(const std::string& song) {
    std::unique_ptr<Beats> beats;
    std::unique_ptr<Image> picture;
    SongFileOutputs outputs;
    outputs.beats = &beats;
    outputs.image = &picture;
    try {
        SampleDisk::open(song, true, false, 1.0f, outputs);
    } catch (const StringException& error) {
        ADD_FAILURE() << "the song does not open: " << error.what();
        return -1;
    }
    EXPECT_NE(beats, nullptr) << "the song opens without beats";
    EXPECT_NE(picture, nullptr) << "the song opens without its picture";
    // Returns -1 also when the beats list is empty.
    return beats != nullptr && beats->count() > 0 && picture != nullptr ? (*beats)[0].position : -1;
}

}  // namespace kill_points

// Helpers shared by the platform, framework and application tests.
#ifndef VELKARN_TESTS_SUPPORT_TESTENVIRONMENT_H
#define VELKARN_TESTS_SUPPORT_TESTENVIRONMENT_H

#include "BuildTree.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A fresh directory under $TMPDIR, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or, with nullopt, removes) an environment variable for a scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Makes a FIFO at the path and keeps a blocked open of it from hanging a
// test: when finished() is not called within the patience, a thread opens
// both of the FIFO's ends (without waiting) again and again, which lets an
// open that waits for the other end go on; released() then tells.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::string path, int patienceMs = 5000);
    ~FifoWatchdog();  // finishes
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;
    const std::string& path() const { return path_; }
    // The code under test returned; the watch ends.
    void finished();
    bool released() const;

private:
    std::string path_;
    mutable std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool released_ = false;
    std::thread thread_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// An executable shell script.
void writeScript(const std::string& path, const std::string& body);
void makeDirectories(const std::string& path);
// The names in a directory (not recursive).
std::set<std::string> namesIn(const std::string& directory);
// The number of a process that has ended (and was reaped), for files named
// after their writer's process.
long endedProcessId();
// Puts this process into new namespaces (CLONE_NEW* flags), through a user
// namespace of its own where the process may not make them otherwise (it is
// root there, as its own user outside); false, with the reason, when
// neither can be made. A process with threads cannot: call it in a child.
bool unshareNamespaces(int flags, std::string& why);
// A TCP port nobody holds, for a server that the code under test binds
// later. It comes from below the range the kernel hands out to port-0 binds
// and outgoing connections, where the other tests of a parallel run take
// their ports: a port probed there may be theirs before the server binds it.
int unusedServerPort();

// A fault hook for saves that write their files whole beside them first:
// the temporaries are numbered in the order the save first touches them
// (0 first), and the operation fails with the error on the numbered one.
platform::FileErrorHook failOnTemporary(int index, platform::FileOperation operation, int error = EIO);

// Runs a Python 3 script from tests/ (path relative to the source tree's
// tests/ directory) with the system's interpreter and the arguments, and
// returns what it printed; fails the test when it does not exit with 0.
std::string runPython(const std::string& script, const std::vector<std::string>& arguments);

// The entries of the program's log, each: time, product line, text.
struct LogEntry {
    std::string time;
    std::string product;
    std::string text;
};
std::vector<LogEntry> logEntries();
// The texts of the log's entries.
std::vector<std::string> logTexts();
// How many of the log's texts hold this text.
std::int64_t countLog(const std::string& text);
// The same with the source line of each text ("File X, Line 12: ..." or
// "... in file X, line 12: ...") written as "#", for texts compared whole.
std::vector<std::string> logTextsWithoutLineNumbers();
void clearLog();

// Runs a program, waits, and returns its exit status (128 + signal when a
// signal ended it); its output goes to outputPath when given.
int runProgram(const std::vector<std::string>& argv, const std::string& outputPath = {});

// Runs body in a forked child, which ends with _exit (exit status 0), and
// returns the text body returned; status gets the child's wait status.
// For tests that change what a process may do (its user, its file-size
// limit) or that may end it. A child still running after 120 s is ended.
std::string runInChild(const std::function<std::string()>& body, int& status);

}  // namespace testing_support

#endif

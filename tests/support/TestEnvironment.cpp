/*
 * Test helpers that undo themselves or report through the test framework: a temporary directory
 * and an environment variable that are restored when their object goes, a FIFO watchdog whose
 * thread unblocks stuck opens, and readers of the program's log. Other helpers run programs and
 * Python scripts, fork a child to run a body, enter fresh namespaces, hand out a free port and
 * fail chosen temporary files for save tests. Most failures become ADD_FAILURE or EXPECT results
 * rather than exceptions, so a test keeps running.
 */
#include "TestEnvironment.h"

#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Sockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <fcntl.h>
#include <random>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

TemporaryDirectory::TemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp rewrites the trailing XXXXXX in place, so pattern
    // then holds the created directory's name.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/velkarn-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary directory";
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // Directories a test made unreadable must come back to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // A link to a directory also reports is_directory, so links are skipped to keep the mode
        // change off their targets. The mode is added before increment() descends, so an
        // unreadable directory is opened only after it is fixed.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // previous_ stays empty when the variable was unset, so the destructor unsets it rather than
    // leaving it set to an empty value.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

FifoWatchdog::FifoWatchdog(std::string path, int patienceMs) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0644) != 0) ADD_FAILURE() << "cannot make the FIFO " << path_;
    thread_ = std::thread([this, patienceMs] {
        std::unique_lock lock(mutex_);
        // Returns without touching the FIFO when finished() comes within the patience.
        if (done_.wait_for(lock, std::chrono::milliseconds(patienceMs), [this] { return finished_; })) return;
        // Set before the first open, so released() reports true once the patience ran out, whether
        // or not any open was waiting.
        released_ = true;
        while (!finished_) {
            // The lock is dropped for the opens so that finished() never waits on them.
            lock.unlock();
            for (int flags : {O_RDONLY, O_WRONLY}) {
                // Without blocking, a read-end open succeeds at once and lets a writer's waiting
                // open return; a write-end open succeeds only while a reader waits, and then lets
                // that reader go on.
                const int end = ::open(path_.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
                if (end >= 0) ::close(end);
            }
            lock.lock();
            // Retries every 50 ms until finished() is called.
            done_.wait_for(lock, std::chrono::milliseconds(50), [this] { return finished_; });
        }
    });
}

FifoWatchdog::~FifoWatchdog() {
    // Needed before join: once released, the thread loops until finished_ is set, so join would
    // never return.
    finished();
    thread_.join();
}

void FifoWatchdog::finished() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    done_.notify_all();
}

bool FifoWatchdog::released() const {
    std::lock_guard lock(mutex_);
    return released_;
}

void writeScript(const std::string& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

void makeDirectories(const std::string& path) { std::filesystem::create_directories(path); }

std::set<std::string> namesIn(const std::string& directory) {
    std::set<std::string> names;
    // The overload without an error code throws when the directory is missing.
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename());
    return names;
}

long endedProcessId() {
    const pid_t child = ::fork();
    // The child exits at once and is reaped, so the returned number names no running process.
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

std::string runPython(const std::string& script, const std::vector<std::string>& arguments) {
    // The system's interpreter carries the Debian packages the scripts use
    // (NumPy among them); a python3 found first on PATH may not.
    const char* interpreter = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // The command goes through the shell; each part is wrapped in single quotes so that spaces in
    // paths and arguments survive.
    std::string command = std::string(interpreter) + " '" + sourceDirectory() + "/tests/" + script + "'";
    for (const auto& argument : arguments) command += " '" + argument + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // pclose gives the shell's wait status, read here with WIFEXITED and WEXITSTATUS.
    int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << " failed";
    return output;
}

std::vector<LogEntry> logEntries() {
    std::string text = readFile(platform::nativePath("C:/MRT.log"));
    std::vector<LogEntry> entries;
    std::size_t at = 0;
    while (at < text.size()) {
        // Each entry is two CRLF-ended lines, a header and a text; an entry missing either ending
        // is dropped.
        std::size_t firstEnd = text.find("\r\n", at);
        if (firstEnd == std::string::npos) break;
        std::size_t secondEnd = text.find("\r\n", firstEnd + 2);
        if (secondEnd == std::string::npos) break;
        std::string header = text.substr(at, firstEnd - at);
        LogEntry entry;
        // The time is the header's first 24 characters; characters 24 to 26 are skipped and the
        // product is the rest, so a 30-character header gives a 3-character product.
        entry.time = header.substr(0, 24);
        entry.product = header.size() > 27 ? header.substr(27) : std::string();
        entry.text = text.substr(firstEnd + 2, secondEnd - firstEnd - 2);
        entries.push_back(std::move(entry));
        at = secondEnd + 2;
    }
    return entries;
}

std::vector<std::string> logTexts() {
    std::vector<std::string> texts;
    for (auto& entry : logEntries()) texts.push_back(std::move(entry.text));
    return texts;
}

std::int64_t countLog(const std::string& text) {
    const auto texts = logTexts();
    return std::count_if(texts.begin(), texts.end(),
                         [&](const std::string& t) { return t.find(text) != std::string::npos; });
}

std::vector<std::string> logTextsWithoutLineNumbers() {
    std::vector<std::string> texts;
    for (std::string text : logTexts()) {
        for (const char* marker : {", Line ", ", line "}) {
            const std::size_t at = text.find(marker);
            if (at == std::string::npos) continue;
            const std::size_t digits = at + std::string(marker).size();
            std::size_t end = digits;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
            if (end > digits) text.replace(digits, end - digits, "#");
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

// A missing log is no error here; the removal's result is ignored.
void clearLog() { std::remove(platform::nativePath("C:/MRT.log").c_str()); }

int runProgram(const std::vector<std::string>& argv, const std::string& outputPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputPath.empty()) {
        // The open onto descriptor 1 must come first, so that the dup2 that follows gives stderr
        // the same file.
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    std::vector<char*> arguments;
    for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child = -1;
    // posix_spawnp searches PATH for argv[0], and the child gets this process's environment as it
    // is now, ScopedEnvironment changes included.
    int result = posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // -1 when the spawn fails.
    if (result != 0) return -1;
    return platform::waitForProcess(child);
}

platform::FileErrorHook failOnTemporary(int index, platform::FileOperation operation, int error) {
    // Shared so that every copy of the returned hook counts into the same list. The index is the
    // order of first touch: with a.tmp, b.tmp, a.tmp seen, a.tmp is 0 and b.tmp is 1.
    auto seen = std::make_shared<std::vector<std::string>>();
    return [seen, index, operation, error](platform::FileOperation made, const std::string& path) {
        // For a path with no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is
        // tested.
        if (!platform::isTemporaryName(path.substr(path.rfind('/') + 1))) return 0;
        auto at = std::find(seen->begin(), seen->end(), path);
        if (at == seen->end()) at = seen->insert(seen->end(), path);
        return at - seen->begin() == index && made == operation ? error : 0;
    };
}

bool unshareNamespaces(int flags, std::string& why) {
    if (::unshare(flags) == 0) return true;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // Without privilege the namespaces are made together with a user namespace, where this process
    // is root.
    if (::unshare(CLONE_NEWUSER | flags) != 0) {
        why = std::string("no namespace of its own: ") + std::strerror(errno);
        return false;
    }
    // An unprivileged process must deny setgroups before it may write gid_map; each map makes id 0
    // inside the caller's own id outside, one id long.
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    return true;
}

std::string runInChild(const std::function<std::string()>& body, int& status) {
    int ends[2];
    status = -1;
    if (::pipe(ends) != 0) return {};
    // Flushes stdio first so that output buffered before the fork is not written a second time by
    // the child.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        ::alarm(120);
        const std::string text = body();
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(ends[1], text.data() + done, text.size() - done);
            // Exit status 3 tells that the text could not be written whole.
            if (n <= 0) ::_exit(3);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    // When fork failed, status keeps -1 and the text is empty.
    if (child > 0) ::waitpid(child, &status, 0);
    return text;
}

int unusedServerPort() {
    // 32768 stands when the kernel's range cannot be read.
    int firstHandedOut = 32768;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range >> firstHandedOut;
    std::mt19937 random(std::random_device{}());
    // Up to 12000 ports below the first handed-out port, never below 1024: with 32768 the draw is
    // from 20768 to 32767.
    std::uniform_int_distribution<int> below(std::max(1024, firstHandedOut - 12000), firstHandedOut - 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = below(random);
        const platform::SocketHandle probe = platform::openTcpSocket();
        if (probe == platform::invalidSocket) break;
        // A successful bind shows the port free; the probe is closed at once so that the server
        // can bind it.
        const bool free = platform::bindToAnyAddress(probe, port) == 0;
        platform::closeSocket(probe);
        if (free) return port;
    }
    ADD_FAILURE() << "no free port below " << firstHandedOut;
    // 0 after 200 taken ports or when no socket can be opened.
    return 0;
}

}  // namespace testing_support

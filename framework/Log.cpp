#include "framework/Log.h"

#include "framework/Support.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex logMutex;
std::atomic<bool> verbose{false};
std::atomic<FatalErrorHook> fatalHook{nullptr};

constexpr std::size_t longestMessage = 1023;
// Different texts counted at once; beyond them the oldest is told early.
constexpr std::size_t trackedTexts = 64;

using Clock = std::chrono::steady_clock;

// One text's entries in its current second.
struct Repetition {
    Clock::time_point windowStart;
    int written = 0;
    long counted = 0;  // held back, told by the summary line
};

}  // namespace

// One peer limit's counts by place ("<file>:<line>"). Guarded by logMutex.
struct PeerLogLimit::Places {
    struct Place {
        std::string source;
        int line = 0;
        Clock::time_point windowStart;
        int written = 0;
        long counted = 0;
        std::string heldText;  // of the first entry held back
        bool mixed = false;    // held back entries of other texts too
    };
    std::map<std::string, Place> places;
};

namespace {

thread_local PeerLogLimit::Places* currentPeerPlaces = nullptr;

// Guarded by logMutex.
struct LogState {
    std::map<std::string, Repetition> repetitions;
    // The peer limits alive, whose summaries any entry may tell.
    std::vector<PeerLogLimit::Places*> peerPlaces;
    // The file the counts belong to: a log removed or rotated away starts
    // its counting afresh.
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
};

LogState& logState() {
    static LogState state;
    return state;
}

std::string entryBytes(const std::string& text) {
    std::time_t now = std::time(nullptr);
    char time[26] = {};
    if (::ctime_r(&now, time) == nullptr) time[0] = '\0';
    time[24] = '\0';  // drop ctime's newline
    return std::string(time) + "   " + productLine + "\r\n" + text + "\r\n";
}

std::string summaryBytes(const std::string& text, const Repetition& repetition) {
    if (repetition.counted == 0) return {};
    return entryBytes(text + " (repeated " + std::to_string(repetition.counted) + " times)");
}

// Appends the bytes in one write, after moving a log that would pass the cap
// to "MRT.log.1" (replacing the one before). Never waits on the path: a FIFO
// or a device in the log's place loses the entries, as an unopenable log does.
void writeEntries(LogState& state, const std::string& path, const std::string& bytes) {
    for (bool rotated = false;; rotated = true) {
        const int log = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (log < 0) return;
        struct stat status {};
        if (::fstat(log, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(log);
            return;
        }
        const auto size = static_cast<std::uint64_t>(status.st_size);
        if (!rotated && size > 0 && size + bytes.size() > logSizeCap) {
            ::close(log);
            if (std::rename(path.c_str(), (path + ".1").c_str()) != 0) return;
            continue;
        }
        state.known = true;
        state.device = status.st_dev;
        state.inode = status.st_ino;
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t count = ::write(log, bytes.data() + done, bytes.size() - done);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            done += static_cast<std::size_t>(count);
        }
        ::close(log);
        return;
    }
}

std::string placeSummaryBytes(const PeerLogLimit::Places::Place& place) {
    if (place.counted == 0) return {};
    const std::string what = place.mixed ? "File " + place.source + ", Line " + std::to_string(place.line)
                                         : place.heldText;
    return entryBytes(what + " (repeated " + std::to_string(place.counted) + " times)");
}

// The summary lines of one peer limit's places whose second is over (of
// every place with `all`); those places are forgotten.
std::string takePlaceSummaries(PeerLogLimit::Places& limit, Clock::time_point now, bool all) {
    std::string bytes;
    for (auto it = limit.places.begin(); it != limit.places.end();) {
        if (!all && now - it->second.windowStart < repetitionWindow) {
            ++it;
            continue;
        }
        bytes += placeSummaryBytes(it->second);
        it = limit.places.erase(it);
    }
    return bytes;
}

// The summary lines of the texts whose second is over (of every text with
// `all`); those texts are forgotten. The peer limits' places likewise.
std::string takeSummaries(LogState& state, Clock::time_point now, bool all) {
    std::string bytes;
    for (PeerLogLimit::Places* limit : state.peerPlaces) bytes += takePlaceSummaries(*limit, now, all);
    for (auto it = state.repetitions.begin(); it != state.repetitions.end();) {
        if (!all && now - it->second.windowStart < repetitionWindow) {
            ++it;
            continue;
        }
        bytes += summaryBytes(it->first, it->second);
        it = state.repetitions.erase(it);
    }
    return bytes;
}

void forgetCountsOfAnotherFile(LogState& state, const std::string& path) {
    struct stat status {};
    if (state.known && ::stat(path.c_str(), &status) == 0 && status.st_dev == state.device &&
        status.st_ino == state.inode)
        return;
    state.repetitions.clear();
    state.known = false;
}

}  // namespace

std::string logFilePath() { return platform::nativePath("C:/MRT.log"); }

const char* sourceFileName(const char* source) {
    if (source == nullptr) return "";
    const char* name = source;
    for (const char* p = source; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

void appendToLog(const std::string& text) {
    const std::string path = logFilePath();
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(logMutex);
    LogState& state = logState();
    forgetCountsOfAnotherFile(state, path);
    std::string bytes = takeSummaries(state, now, false);
    auto [it, added] = state.repetitions.try_emplace(text);
    Repetition& repetition = it->second;
    if (added) repetition.windowStart = now;
    if (repetition.written < entriesPerSecond) {
        ++repetition.written;
        bytes += entryBytes(text);
    } else {
        ++repetition.counted;
    }
    // Many different texts within one second: the oldest are told early.
    while (state.repetitions.size() > trackedTexts) {
        auto oldest = std::min_element(state.repetitions.begin(), state.repetitions.end(), [](const auto& a, const auto& b) {
            return a.second.windowStart < b.second.windowStart;
        });
        bytes += summaryBytes(oldest->first, oldest->second);
        state.repetitions.erase(oldest);
    }
    if (!bytes.empty()) writeEntries(state, path, bytes);
}

void flushLog() {
    const std::string path = logFilePath();
    std::lock_guard lock(logMutex);
    LogState& state = logState();
    forgetCountsOfAnotherFile(state, path);
    const std::string bytes = takeSummaries(state, Clock::now(), true);
    if (!bytes.empty()) writeEntries(state, path, bytes);
}

PeerLogLimit::PeerLogLimit() : places_(std::make_unique<Places>()), outer_(currentPeerPlaces) {
    {
        std::lock_guard lock(logMutex);
        logState().peerPlaces.push_back(places_.get());
    }
    currentPeerPlaces = places_.get();
}

PeerLogLimit::~PeerLogLimit() {
    currentPeerPlaces = outer_;
    const std::string path = logFilePath();
    std::lock_guard lock(logMutex);
    LogState& state = logState();
    std::erase(state.peerPlaces, places_.get());
    const std::string bytes = takePlaceSummaries(*places_, Clock::now(), true);
    if (!bytes.empty()) writeEntries(state, path, bytes);
}

namespace {

// Whether the entry is written, as far as the thread's peer limit goes (an
// entry held back is counted there). A place whose window is over is told
// and counted afresh.
bool admittedByPlace(const char* source, int line, const std::string& text) {
    PeerLogLimit::Places* places = currentPeerPlaces;
    if (places == nullptr) return true;
    const char* name = sourceFileName(source);
    const std::string key = std::string(name) + ":" + std::to_string(line);
    const Clock::time_point now = Clock::now();
    const std::string path = logFilePath();
    std::lock_guard lock(logMutex);
    auto it = places->places.find(key);
    if (it != places->places.end() && now - it->second.windowStart >= repetitionWindow) {
        const std::string bytes = placeSummaryBytes(it->second);
        places->places.erase(it);
        if (!bytes.empty()) writeEntries(logState(), path, bytes);
        it = places->places.end();
    }
    if (it == places->places.end()) {
        it = places->places.try_emplace(key).first;
        it->second.source = name;
        it->second.line = line;
        it->second.windowStart = now;
    }
    PeerLogLimit::Places::Place& place = it->second;
    if (place.written < entriesPerSecond) {
        ++place.written;
        return true;
    }
    if (place.counted == 0) {
        place.heldText = text;
    } else if (text != place.heldText) {
        place.mixed = true;
    }
    ++place.counted;
    return false;
}

}  // namespace

void logMessage(const std::string& message, const char* source, int line) {
    std::string text = "File " + std::string(sourceFileName(source)) + ", Line " + std::to_string(line);
    if (!message.empty()) text += ": " + message.substr(0, longestMessage);
    if (!admittedByPlace(source, line, text)) return;
    appendToLog(text);
}

void logVerbose(const std::string& message, const char* source, int line) {
    if (verbose.load(std::memory_order_relaxed)) logMessage(message, source, line);
}

void setVerboseLogging(bool on) { verbose.store(on); }
bool verboseLogging() { return verbose.load(); }

void setFatalErrorHook(FatalErrorHook hook) { fatalHook.store(hook); }

void throwFatalStop(const std::string& message, const char* source, int line) {
    throw FatalStop(message, sourceFileName(source), line);
}

void fatalError(const std::string& message, const char* source, int line) {
    logMessage(message, source, line);
    flushLog();
    if (FatalErrorHook hook = fatalHook.load()) hook(message, source, line);
    platform::showMessageBox({"Fatal Application Error", message, platform::BoxButtons::Ok, platform::BoxIcon::Exclamation});
    std::exit(-1);
}

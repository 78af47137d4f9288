// The log file "C:/MRT.log" and the program's one fatal stop.
//
// Every function here may be called from any thread. An entry is the local
// time as ctime() writes it (24 characters), three blanks, the product line,
// CR LF, the text, CR LF; one process-wide mutex keeps entries whole. The
// file is opened and closed for every entry, so the log survives a crash up
// to its last entry.
//
// Anyone who can reach the program (a peer on the network, a damaged file
// opened in a loop) can make it log, so the log is bounded: the same text
// is written at most entriesPerSecond times within repetitionWindow, and the
// rest of that window is counted and told once as "<text> (repeated N
// times)" by the next entry after the window (or flushLog); and a log that
// would pass logSizeCap is first renamed to "MRT.log.1", replacing the one
// before, so the two files together stay within twice the cap.
//
// A peer can also make texts that differ each time (a number it sent in
// each), which the per-text count never catches: the threads that serve a
// peer hold a PeerLogLimit, which counts by place as well (see there).
#ifndef VELKARN_FRAMEWORK_LOG_H
#define VELKARN_FRAMEWORK_LOG_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

constexpr std::uint64_t logSizeCap = 4 * 1024 * 1024;
constexpr int entriesPerSecond = 5;
constexpr std::chrono::milliseconds repetitionWindow{1000};

// Appends one entry; when the log cannot be opened (or is no regular file)
// the entry is lost.
void appendToLog(const std::string& text);

// Writes the counts of repeated texts still held back; the clean-up and the
// fatal stop call it.
void flushLog();

// "File <source>, Line <line>: <message>" ("File <source>, Line <line>" for an
// empty message); a message of 1024 characters or more keeps its first
// 1023. A source given as a path (__FILE__) is shown by its file name.
void logMessage(const std::string& message, const char* source, int line);

// While one lives on a thread (a network connection's receive thread, the
// link's own thread), logMessage on that thread counts by place too: the
// same source line is written at most entriesPerSecond times within
// repetitionWindow, whatever its texts, and the rest of that window is told
// once, like a repeated text, by the next entry after the window (or
// flushLog, or the limit's end): as "<text> (repeated N times)" when every
// entry held back had the same text, else as "File <source>, Line <line>
// (repeated N times)". Each limit counts for itself (one per connection);
// limits may nest, the innermost counts.
class PeerLogLimit {
public:
    PeerLogLimit();
    ~PeerLogLimit();
    PeerLogLimit(const PeerLogLimit&) = delete;
    PeerLogLimit& operator=(const PeerLogLimit&) = delete;

    struct Places;

private:
    std::unique_ptr<Places> places_;
    Places* outer_;
};

// logMessage while verbose logging is on ("lognormal" on the command line).
void logVerbose(const std::string& message, const char* source, int line);
void setVerboseLogging(bool on);
bool verboseLogging();

// Logs the message, shows it in the "Fatal Application Error" box and ends
// the process with exit(-1) (exit status 255). Never returns.
[[noreturn]] void fatalError(const std::string& message, const char* source, int line);

// Tests: called by fatalError after logging, before the box; a hook that
// throws turns the stop into an exception (see throwFatalStop). Null
// restores the stop.
using FatalErrorHook = void (*)(const std::string& message, const char* source, int line);
void setFatalErrorHook(FatalErrorHook hook);

// What throwFatalStop throws.
class FatalStop : public std::runtime_error {
public:
    FatalStop(const std::string& message, std::string source, int line)
        : std::runtime_error(message), source(std::move(source)), line(line) {}
    std::string source;
    int line;
};

// A FatalErrorHook that throws FatalStop.
void throwFatalStop(const std::string& message, const char* source, int line);

// The file name part of a source path.
const char* sourceFileName(const char* source);

// The log's path as written to (the data directory's MRT.log); the rotated
// log is this path with ".1" appended.
std::string logFilePath();

#endif

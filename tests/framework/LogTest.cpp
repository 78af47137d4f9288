#include "FrameworkTest.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

namespace {

using testing_support::logEntries;
using testing_support::logTexts;

class Log : public FrameworkTest {};

TEST_F(Log, AnEntryIsTheTimeThreeBlanksTheProductLineAndTheText) {
    std::time_t before = std::time(nullptr);
    logMessage("Something happened.", "/somewhere/Mixer.cpp", 42);
    std::time_t after = std::time(nullptr);
    std::string bytes = testing_support::readFile(logFilePath());
    ASSERT_GT(bytes.size(), 24u) << bytes;
    EXPECT_EQ(bytes.substr(24), "   Velkarn 1.31\r\nFile Mixer.cpp, Line 42: Something happened.\r\n");
    // The time is this moment's local time, 24 characters as ctime() writes them.
    std::string time = bytes.substr(0, 24);
    std::tm parts {};
    const char* end = strptime(time.c_str(), "%a %b %d %H:%M:%S %Y", &parts);
    ASSERT_NE(end, nullptr) << time;
    EXPECT_EQ(*end, '\0') << time;
    char again[32];
    std::strftime(again, sizeof again, "%a %b %e %H:%M:%S %Y", &parts);
    EXPECT_EQ(time, again);
    parts.tm_isdst = -1;
    std::time_t logged = std::mktime(&parts);
    EXPECT_GE(logged, before - 1);
    EXPECT_LE(logged, after + 1);
}

TEST_F(Log, MessagesAreShapedAndCut) {
    const std::string long5000(5000, 'x');
    const struct {
        std::string message;
        std::string text;
    } cases[] = {
        {"", "File Unit.cpp, Line 7"},
        {"a", "File Unit.cpp, Line 7: a"},
        {std::string(1023, 'y'), "File Unit.cpp, Line 7: " + std::string(1023, 'y')},
        {std::string(1024, 'z'), "File Unit.cpp, Line 7: " + std::string(1023, 'z')},
        {long5000, "File Unit.cpp, Line 7: " + std::string(1023, 'x')},
    };
    for (const auto& c : cases) logMessage(c.message, "Unit.cpp", 7);
    std::vector<std::string> texts = logTexts();
    ASSERT_EQ(texts.size(), std::size(cases));
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], cases[i].text) << i;
}

TEST_F(Log, VerboseEntriesAppearOnlyWhileVerbose) {
    logVerbose("quiet", "Unit.cpp", 1);
    setVerboseLogging(true);
    logVerbose("loud", "Unit.cpp", 2);
    EXPECT_EQ(logTexts(), (std::vector<std::string>{"File Unit.cpp, Line 2: loud"}));
}

TEST_F(Log, EntriesWrittenByEightThreadsAtOnceStayWhole) {
    constexpr int threads = 8;
    constexpr int perThread = 100;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                logMessage("thread " + std::to_string(t) + " entry " + std::to_string(i) + " " + std::string(200, 'a' + t),
                           "Writer.cpp", t);
            }
        });
    }
    for (auto& writer : writers) writer.join();
    std::vector<testing_support::LogEntry> entries = logEntries();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(threads * perThread));
    std::vector<int> next(threads, 0);
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.product, "Velkarn 1.31");
        // "File Writer.cpp, Line <t>: thread <t> entry <i> <200 letters of t>"
        const std::string& text = entry.text;
        ASSERT_EQ(text.rfind("File Writer.cpp, Line ", 0), 0u) << text;
        int t = text[22] - '0';
        ASSERT_TRUE(t >= 0 && t < threads) << text;
        std::string expected = "File Writer.cpp, Line " + std::to_string(t) + ": thread " + std::to_string(t) + " entry " +
                               std::to_string(next[t]++) + " " + std::string(200, static_cast<char>('a' + t));
        EXPECT_EQ(text, expected);  // whole, and each thread's entries in its order
    }
}

TEST_F(Log, AnUnopenableLogLosesTheEntryQuietly) {
    testing_support::TemporaryDirectory home;
    testing_support::ScopedEnvironment velkarnHome("VELKARN_HOME", home.path());
    testing_support::makeDirectories(home.file("MRT.log"));  // a directory cannot be appended to
    logMessage("lost", "Unit.cpp", 1);  // neither throws nor stops
    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::listDirectory(home.path(), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].isDirectory);
}

// The count N of "<text> (repeated N times)", or -1 for another text.
long repeatedCount(const std::string& entry, const std::string& text) {
    const std::string head = text + " (repeated ";
    const std::string tail = " times)";
    if (entry.rfind(head, 0) != 0 || entry.size() <= head.size() + tail.size() ||
        entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
        return -1;
    return std::stol(entry.substr(head.size(), entry.size() - head.size() - tail.size()));
}

// One message logged 100,000 times in a loop (a peer's flood): a few
// entries and the count, far under the cap. Every one is accounted for;
// the count is told by the first entry after its second.
TEST_F(Log, TheSameTextManyTimesASecondIsCountedAndToldOnce) {
    constexpr long times = 100000;
    const std::string text = "File Socket.cpp, Line 9: received alien message.";
    for (long i = 0; i < times; ++i) logMessage("received alien message.", "Socket.cpp", 9);
    std::this_thread::sleep_for(repetitionWindow + std::chrono::milliseconds(100));
    logMessage("after the flood", "Unit.cpp", 1);

    const std::vector<std::string> texts = logTexts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.back(), "File Unit.cpp, Line 1: after the flood");
    EXPECT_GE(repeatedCount(texts[texts.size() - 2], text), 1) << texts[texts.size() - 2];
    long written = 0;
    long counted = 0;
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
        if (texts[i] == text) {
            ++written;
        } else {
            const long n = repeatedCount(texts[i], text);
            ASSERT_GE(n, 1) << texts[i];
            counted += n;
        }
    }
    EXPECT_EQ(written + counted, times);
    // At most a few entries a second, however long the loop took.
    EXPECT_LE(written, 100);
    const std::size_t bytes = testing_support::readFile(logFilePath()).size();
    EXPECT_LT(bytes, 20000u);
    RecordProperty("log_bytes_after_100000_messages", static_cast<int>(bytes));
    RecordProperty("log_entries_after_100000_messages", static_cast<int>(texts.size()));
}

// A peer's flood whose texts differ each time (a number it sent in each)
// from one connection's thread: the place counts, whatever the texts, so
// the log keeps what came before and stays small; every entry is accounted
// for. Texts that repeat are told with their text; another place has its
// own count; the limit's end tells what it still held; without a limit
// (or after its end) differing texts are all written.
TEST_F(Log, APeerLimitCountsByPlaceWhateverTheTexts) {
    constexpr long times = 100000;
    logMessage("before the flood", "Unit.cpp", 1);
    std::thread connection([] {
        const PeerLogLimit limit;
        for (long i = 0; i < times; ++i) logMessage("Time outside the held beats received: PIB" + std::to_string(i), "Commands.cpp", 5);
        for (int i = 0; i < entriesPerSecond + 3; ++i) logMessage("same", "Commands.cpp", 6);
    });
    connection.join();
    for (int i = 0; i < entriesPerSecond + 3; ++i) logMessage("free " + std::to_string(i), "Commands.cpp", 5);

    const std::vector<std::string> texts = logTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "File Unit.cpp, Line 1: before the flood");
    const std::string varying = "File Commands.cpp, Line 5: Time outside the held beats received: PIB";
    long written = 0;
    long counted = 0;
    int same = 0;
    std::vector<std::string> free;
    for (const std::string& text : texts) {
        if (text.rfind(varying, 0) == 0) {
            ++written;
        } else if (const long n = repeatedCount(text, "File Commands.cpp, Line 5"); n > 0) {
            counted += n;
        } else if (text == "File Commands.cpp, Line 6: same") {
            ++same;
        } else if (text.rfind("File Commands.cpp, Line 5: free ", 0) == 0) {
            free.push_back(text);
        }
    }
    EXPECT_EQ(written + counted, times);
    EXPECT_LE(written, 100);
    EXPECT_EQ(same, entriesPerSecond);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "File Commands.cpp, Line 6: same (repeated 3 times)"), 1);
    EXPECT_EQ(free.size(), static_cast<std::size_t>(entriesPerSecond + 3));
    EXPECT_LT(testing_support::readFile(logFilePath()).size(), 20000u);
}

TEST_F(Log, CountsAreKeptPerTextAndStartAfreshWithANewFile) {
    for (int i = 0; i < entriesPerSecond + 3; ++i) {
        logMessage("busy", "Unit.cpp", 1);
        logMessage("busy", "Unit.cpp", 2);  // another place: its own count
    }
    logMessage("quiet", "Unit.cpp", 3);
    flushLog();
    std::vector<std::string> expected;
    for (int i = 0; i < entriesPerSecond; ++i) {
        expected.push_back("File Unit.cpp, Line 1: busy");
        expected.push_back("File Unit.cpp, Line 2: busy");
    }
    expected.push_back("File Unit.cpp, Line 3: quiet");
    expected.push_back("File Unit.cpp, Line 1: busy (repeated 3 times)");
    expected.push_back("File Unit.cpp, Line 2: busy (repeated 3 times)");
    EXPECT_EQ(logTexts(), expected);

    // The user removes the log: the next entries start a new count.
    for (int i = 0; i < entriesPerSecond; ++i) logMessage("again", "Unit.cpp", 4);
    testing_support::clearLog();
    logMessage("again", "Unit.cpp", 4);
    flushLog();
    EXPECT_EQ(logTexts(), std::vector<std::string>{"File Unit.cpp, Line 4: again"});
}

// Different texts without end (every one counts once): the log is moved to
// MRT.log.1 before it would pass the cap, and the two hold the latest
// entries in order, none lost at the move.
TEST_F(Log, AFullLogIsRotatedOnceAndNeverPassesTheCap) {
    const std::string rotated = logFilePath() + ".1";
    std::filesystem::remove(rotated);
    const std::string padding(100, '.');
    const int count = static_cast<int>(logSizeCap / 100 * 3 / 2);
    for (int i = 0; i < count; ++i) logMessage("entry " + std::to_string(i) + padding, "Unit.cpp", 1);

    const auto size = std::filesystem::file_size(logFilePath());
    const auto rotatedSize = std::filesystem::file_size(rotated);
    EXPECT_LE(size, logSizeCap);
    EXPECT_LE(rotatedSize, logSizeCap);
    EXPECT_GT(size + rotatedSize, logSizeCap);
    const std::vector<std::string> current = logTexts();
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(current.back(), "File Unit.cpp, Line 1: entry " + std::to_string(count - 1) + padding);
    // MRT.log.1 ends with the entry before MRT.log's first.
    const std::string first = current.front();
    const int firstIndex = std::stoi(first.substr(std::string("File Unit.cpp, Line 1: entry ").size()));
    const std::string before = "File Unit.cpp, Line 1: entry " + std::to_string(firstIndex - 1) + padding + "\r\n";
    const std::string older = testing_support::readFile(rotated);
    ASSERT_GE(older.size(), before.size());
    EXPECT_EQ(older.substr(older.size() - before.size()), before);
    std::filesystem::remove(rotated);
}

// The promises at the values the program ships with, written out here
// rather than read from the log's header.

// One text again and again: five entries, then nothing more for the rest
// of the second that began with the first of them. An entry 0.9 s after
// that first one is still held back; one 1.1 s after it is written, after
// the count of those held back. The times are taken around the calls: a
// round whose 0.9-s entry a loaded machine delayed to a second or more
// tells nothing and is made again with another text.
TEST_F(Log, FiveEntriesOfATextASecond) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    for (int round = 0; round < 5; ++round) {
        const std::string message = "again " + std::to_string(round);
        const std::string text = "File Unit.cpp, Line 1: " + message;
        testing_support::clearLog();
        const auto before = Clock::now();
        logMessage(message, "Unit.cpp", 1);
        const auto firstDone = Clock::now();
        for (int i = 0; i < 19; ++i) logMessage(message, "Unit.cpp", 1);
        std::this_thread::sleep_until(before + 900ms);
        logMessage(message, "Unit.cpp", 1);
        const auto insideDone = Clock::now();
        std::this_thread::sleep_until(firstDone + 1100ms);
        logMessage(message, "Unit.cpp", 1);
        if (insideDone - before >= 1000ms) continue;
        const std::vector<std::string> expected = {text, text, text, text, text, text + " (repeated 16 times)", text};
        EXPECT_EQ(logTexts(), expected);
        return;
    }
    ADD_FAILURE() << "every round's entry at 0.9 s came a second or more after the first";
}

// A flood of different texts (each new, so none is held back): MRT.log
// stays within 4 MiB, and when the next entry would pass that the log
// becomes MRT.log.1, so that one holds just under 4 MiB; no third file.
TEST_F(Log, AFloodLeavesAtMostFourMebibytesAndOneRotatedFile) {
    constexpr std::uintmax_t fourMebibytes = 4 * 1024 * 1024;
    constexpr std::uintmax_t longestEntry = 1100;  // the flood's entries, time and product line included
    testing_support::TemporaryDirectory home;
    testing_support::ScopedEnvironment velkarnHome("VELKARN_HOME", home.path());
    const std::string padding(1000, '.');
    for (int i = 0; i < 12000; ++i) logMessage("flood " + std::to_string(i) + padding, "Unit.cpp", 1);

    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::listDirectory(home.path(), entries));
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"MRT.log", "MRT.log.1"}));
    const auto size = std::filesystem::file_size(home.file("MRT.log"));
    const auto rotatedSize = std::filesystem::file_size(home.file("MRT.log.1"));
    EXPECT_LE(size, fourMebibytes);
    EXPECT_LE(rotatedSize, fourMebibytes);
    EXPECT_GT(rotatedSize, fourMebibytes - longestEntry);
    EXPECT_EQ(logTexts().back(), "File Unit.cpp, Line 1: flood 11999" + padding);
}

// A FIFO in the log's place (as a directory) loses the entry at once.
TEST_F(Log, ALogThatIsNoFileNeverHoldsTheProgram) {
    testing_support::TemporaryDirectory home;
    testing_support::ScopedEnvironment velkarnHome("VELKARN_HOME", home.path());
    testing_support::FifoWatchdog fifo(logFilePath());
    logMessage("lost", "Unit.cpp", 1);
    flushLog();
    fifo.finished();
    EXPECT_FALSE(fifo.released()) << "the log waited for a reader of the FIFO";
}

}  // namespace

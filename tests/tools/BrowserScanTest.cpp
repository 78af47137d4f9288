// What the build's scan meets in a music folder besides songs: FIFOs,
// devices and sockets named like songs, and the user's Abort while a large
// folder is read. A FIFO that the scan opened would wait for a writer for
// ever; a watchdog lets such a scan go on, so that the test fails instead
// of hanging.
#include "ToolsTestSupport.h"

#include "TestEnvironment.h"

#include "audio/readers/AudioFileReader.h"
#include "framework/files/FileDisk.h"
#include "framework/StringException.h"
#include "tools/BrowserData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

std::vector<std::string> recordNames(const BrowserData& data) {
    std::vector<std::string> names;
    for (const BrowserRecord& record : data.allRecords()) names.push_back(data.nameBelowRoot(record));
    return names;
}

// A Unix socket bound at the path (closed with the object).
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path) : handle_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            ADD_FAILURE() << "socket path too long: " << path;
            return;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(::bind(handle_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~BoundSocket() { ::close(handle_); }

private:
    int handle_;
};

// A folder of empty files named like songs, s0000.wav and on.
std::string writeLargeFolder(const testing_support::TemporaryDirectory& directory, int songs) {
    const std::string root = directory.file("Large");
    std::filesystem::create_directories(root);
    for (int i = 0; i < songs; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/s%04d.wav", i);
        testing_support::writeFile(root + name, "");
    }
    return root;
}

}  // namespace

// Real songs opened by the real song-file factory beside a FIFO, a link to
// a character device and a socket, all named like songs: the build ends and
// holds the songs alone, with and without a progress display (which counts
// the songs first), and info.zlt stores the same.
TEST(BrowserScan, FifosDevicesAndSocketsNamedLikeSongsAreNoSongs) {
    testing_support::TemporaryDirectory directory;
    const std::string root = directory.file("Music");
    tools_test::writeSong(root + "/a.wav", {true, 22050, true, "First"});
    tools_test::writeSong(root + "/sub/b.wav", {false});
    testing_support::FifoWatchdog fifo(root + "/pipe.wav");
    ASSERT_EQ(::symlink("/dev/null", (root + "/null.mp3").c_str()), 0);
    ASSERT_EQ(::symlink("a.wav", (root + "/link.wav").c_str()), 0);
    BoundSocket socket(root + "/sub/socket.wav");

    struct Counted : BrowserData::Progress {
        int high = -1;
        void setRange(int, int h) override { high = h; }
        void setPosition(int) override {}
        bool isAborted() const override { return false; }
    };
    for (bool withProgress : {false, true}) {
        SCOPED_TRACE(withProgress ? "with a progress display" : "without");
        std::filesystem::remove(root + "/info.zlt");
        Counted progress;
        BrowserData data;
        EXPECT_TRUE(data.build(root, withProgress ? &progress : nullptr));
        EXPECT_EQ(recordNames(data), (std::vector<std::string>{"a.wav", "link.wav", "sub/b.wav"}));
        if (withProgress) {
            EXPECT_EQ(progress.high, 3);
        }
        ASSERT_EQ(data.allCount(), 3);
        EXPECT_TRUE(data.record(0).analyzed);
        EXPECT_EQ(data.record(0).title, "First");
        EXPECT_EQ(testing_support::readFile(root + "/info.zlt"), tools_test::oracleWrite(data.allRecords()));
    }
    fifo.finished();
    EXPECT_FALSE(fifo.released()) << "the scan waited on the FIFO";
}

// Abort pressed while a folder of 3000 songs is read (a FIFO among them):
// the build stops before the next song, opens at most the one it was
// opening, reports false and leaves both arrays empty. Every song is opened
// through the disk-file layer, as the real readers do.
TEST(BrowserScan, AbortEndsTheScanBetweenTwoSongs) {
    testing_support::TemporaryDirectory directory;
    constexpr int songs = 3000;
    const std::string root = writeLargeFolder(directory, songs);
    testing_support::FifoWatchdog fifo(root + "/s0500x.wav");

    std::atomic<int> opened{0};
    BrowserData::setSongOpen([&opened](const std::string& path, bool absolute, bool, float,
                                       const SongFileOutputs&) -> std::unique_ptr<AudioFileReader> {
        FileDisk file(path, absolute, false);
        opened.fetch_add(1);
        throw StringException("no meta-data");
    });

    // The user presses Abort once a third of the songs are read, or after
    // ten seconds when the scan gets no further.
    struct UserProgress : BrowserData::Progress {
        std::mutex mutex;
        std::condition_variable moved;
        int position = 0;
        std::atomic<bool> aborted{false};
        void setRange(int, int) override {}
        void setPosition(int value) override {
            std::lock_guard lock(mutex);
            position = value;
            moved.notify_all();
        }
        bool isAborted() const override { return aborted.load(); }
    } progress;
    int openedAtAbort = -1;
    std::thread user([&] {
        std::unique_lock lock(progress.mutex);
        progress.moved.wait_for(lock, std::chrono::seconds(10), [&] { return progress.position >= songs / 3; });
        progress.aborted = true;
        openedAtAbort = opened.load();
    });

    BrowserData data;
    const bool built = data.build(root, &progress);
    fifo.finished();
    user.join();
    BrowserData::setSongOpen(nullptr);

    EXPECT_FALSE(fifo.released()) << "the scan waited on the FIFO";
    EXPECT_FALSE(built);
    EXPECT_EQ(data.allCount(), 0);
    EXPECT_EQ(data.shownCount(), 0);
    EXPECT_GE(openedAtAbort, songs / 3);
    EXPECT_LE(opened.load(), openedAtAbort + 1);
    EXPECT_LT(opened.load(), songs);
}

// Abort pressed while the songs are still being counted for the progress
// range: the count ends there too, and no song is opened.
TEST(BrowserScan, AbortDuringTheCountEndsTheBuild) {
    testing_support::TemporaryDirectory directory;
    const std::string root = writeLargeFolder(directory, 3000);
    int opened = 0;
    BrowserData::setSongOpen([&opened](const std::string&, bool, bool, float,
                                       const SongFileOutputs&) -> std::unique_ptr<AudioFileReader> {
        ++opened;
        throw StringException("no meta-data");
    });
    struct AbortedAtOnce : BrowserData::Progress {
        int high = -1;
        void setRange(int, int h) override { high = h; }
        void setPosition(int) override {}
        bool isAborted() const override { return true; }
    } progress;
    BrowserData data;
    EXPECT_FALSE(data.build(root, &progress));
    BrowserData::setSongOpen(nullptr);
    EXPECT_EQ(progress.high, 0);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(data.allCount(), 0);
}

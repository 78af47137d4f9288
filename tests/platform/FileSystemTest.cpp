#include "platform/FileSystem.h"

#include "TestEnvironment.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing_support::TemporaryDirectory;
using testing_support::readFile;
using testing_support::writeFile;

TEST(FileSystem, ListsEntriesSortedByNameBytesWithKindAndTime) {
    TemporaryDirectory directory;
    writeFile(directory.file("b"), "1");
    writeFile(directory.file("B"), "1");
    writeFile(directory.file("a.wav"), "1");
    writeFile(directory.file("\xc3\xa9"), "1");  // "é": bytes above every ASCII name
    testing_support::makeDirectories(directory.file("sub"));
    ASSERT_EQ(::symlink("sub", directory.file("link").c_str()), 0);
    // 2001-09-09 01:46:40 UTC and a quarter second, in 100-ns steps since 1601.
    timespec times[2] = {{1000000000, 250000000}, {1000000000, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, directory.file("a.wav").c_str(), times, 0), 0);

    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::listDirectory(directory.path(), entries));
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a.wav", "b", "link", "sub", "\xc3\xa9"}));
    EXPECT_EQ(entries[1].modified, (1000000000ULL + 11644473600ULL) * 10000000ULL + 2500000ULL);
    EXPECT_FALSE(entries[1].isDirectory);
    EXPECT_TRUE(entries[3].isSymbolicLink);
    EXPECT_FALSE(entries[3].isDirectory);  // the link itself, not its target
    EXPECT_TRUE(entries[4].isDirectory);
    EXPECT_TRUE(entries[1].isRegularFile);
    EXPECT_FALSE(entries[3].isRegularFile);
    EXPECT_FALSE(entries[4].isRegularFile);
}

// A FIFO, a device or a socket named like a song is no file: opening one for
// reading or writing fails at once, through the ordinary open failure (a
// FIFO opened for reading would wait for a writer for ever, and one opened
// for writing for a reader). Regular files, also through a link, still open.
TEST(FileSystem, OnlyRegularFilesOpenAndOpeningNeverWaits) {
    TemporaryDirectory directory;
    testing_support::FifoWatchdog fifo(directory.file("pipe.wav"));
    ASSERT_EQ(::symlink("/dev/null", directory.file("null.wav").c_str()), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = directory.file("socket.mp3");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    writeFile(directory.file("song.wav"), "RIFF");
    ASSERT_EQ(::symlink("song.wav", directory.file("link.wav").c_str()), 0);

    using Mode = platform::DiskFile::Mode;
    for (const char* name : {"pipe.wav", "null.wav", "socket.mp3"}) {
        for (Mode mode : {Mode::Read, Mode::Write}) {
            SCOPED_TRACE(std::string(name) + (mode == Mode::Read ? ", reading" : ", writing"));
            std::unique_ptr<platform::DiskFile> file(platform::DiskFile::open(directory.file(name), mode));
            EXPECT_EQ(file, nullptr);
            EXPECT_NE(platform::takeLastErrorText().find("Cannot open " + directory.file(name)), std::string::npos);
            EXPECT_FALSE(platform::isRegularFile(directory.file(name)));
        }
    }
    fifo.finished();
    EXPECT_FALSE(fifo.released()) << "an open waited for the FIFO's other end";

    for (const char* name : {"song.wav", "link.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(platform::isRegularFile(directory.file(name)));
        std::unique_ptr<platform::DiskFile> file(platform::DiskFile::open(directory.file(name), Mode::Read));
        ASSERT_NE(file, nullptr);
        char head[4];
        EXPECT_TRUE(file->read(head, 4));
        EXPECT_EQ(std::string(head, 4), "RIFF");
    }
    // Writing still empties a regular file first.
    std::unique_ptr<platform::DiskFile> written(platform::DiskFile::open(directory.file("song.wav"), Mode::Write));
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(written->write("ab", 2));
    EXPECT_TRUE(written->close());
    EXPECT_EQ(readFile(directory.file("song.wav")), "ab");
    ::close(listener);
}

TEST(FileSystem, ListingAMissingDirectoryFailsWithAText) {
    TemporaryDirectory directory;
    std::vector<platform::DirectoryEntry> entries;
    EXPECT_FALSE(platform::listDirectory(directory.file("missing"), entries));
    EXPECT_NE(platform::takeLastErrorText().find("No such file or directory"), std::string::npos);
}

TEST(FileSystem, VolumeVerdictRefusesOnlyTheFatFamily) {
    const struct {
        std::uint64_t magic;
        bool fit;
        const char* name;
    } cases[] = {
        {0xEF53, true, "ext4"},       {0x58465342, true, "xfs"},     {0x9123683E, true, "btrfs"},
        {0x01021994, true, "tmpfs"},  {0x794C7630, true, "overlay"}, {0x7366746E, true, "ntfs3"},
        {0x5346544E, true, "ntfs"},   {0x4d44, false, "msdos/vfat"}, {0x2011BAB0, false, "exfat"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::fileSystemFitForDatabase(c.magic), c.fit) << c.name;

    TemporaryDirectory directory;
    std::uint64_t magic = 0;
    ASSERT_TRUE(platform::fileSystemMagic(directory.path(), magic));
    EXPECT_TRUE(platform::fileSystemFitForDatabase(magic)) << std::hex << magic;
    EXPECT_FALSE(platform::fileSystemMagic(directory.file("missing"), magic));
    EXPECT_FALSE(platform::takeLastErrorText().empty());
}

TEST(FileSystem, SeesItsOwnOpenFilesByDeviceAndInode) {
    TemporaryDirectory directory;
    std::string path = directory.file("song.wav");
    writeFile(path, "data");
    EXPECT_FALSE(platform::isOpenInThisProcess(path));
    int descriptor = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    // Another name for the same file is the same file.
    ASSERT_EQ(::link(path.c_str(), directory.file("alias.wav").c_str()), 0);
    EXPECT_TRUE(platform::isOpenInThisProcess(directory.file("alias.wav")));
    ::close(descriptor);
    EXPECT_FALSE(platform::isOpenInThisProcess(path));
}

TEST(FileSystem, AtomicWriteReplacesWholeOrNotAtAll) {
    TemporaryDirectory directory;
    std::string path = directory.file("store");
    writeFile(path, "old content");
    ASSERT_TRUE(platform::writeFileAtomically(path, "new"));
    EXPECT_EQ(readFile(path), "new");

    for (auto failing : {platform::FileOperation::Write, platform::FileOperation::Sync, platform::FileOperation::Rename}) {
        platform::setFileFaultHook([failing](platform::FileOperation operation, const std::string&) { return operation == failing; });
        EXPECT_FALSE(platform::writeFileAtomically(path, "newer"));
        platform::setFileFaultHook({});
        EXPECT_EQ(readFile(path), "new");
        EXPECT_FALSE(platform::takeLastErrorText().empty());
    }
    // No temporary file is left behind.
    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::listDirectory(directory.path(), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "store");
}

TEST(FileSystem, InjectedFaultsFailTheOperationOnTheirPathOnly) {
    TemporaryDirectory directory;
    std::string bad = directory.file("bad");
    std::string good = directory.file("good");
    platform::setFileFaultHook([&](platform::FileOperation operation, const std::string& path) {
        return path == bad && operation == platform::FileOperation::Read;
    });
    writeFile(bad, "abcd");
    writeFile(good, "abcd");
    std::unique_ptr<platform::DiskFile> badFile(platform::DiskFile::open(bad, platform::DiskFile::Mode::Read));
    std::unique_ptr<platform::DiskFile> goodFile(platform::DiskFile::open(good, platform::DiskFile::Mode::Read));
    char buffer[4];
    EXPECT_FALSE(badFile->read(buffer, 4));
    EXPECT_TRUE(goodFile->read(buffer, 4));
    platform::setFileFaultHook({});
    EXPECT_FALSE(goodFile->read(buffer, 0));  // zero bytes is never a whole read
}

// The error hook fails an operation with the error it names (a full disk),
// the file notes it, and the reason reads as the program says it.
TEST(FileSystem, AnErrorHookFailsWritesWithItsErrorAndTheFileKeepsIt) {
    TemporaryDirectory directory;
    std::string path = directory.file("take.wav");
    std::unique_ptr<platform::DiskFile> file(platform::DiskFile::open(path, platform::DiskFile::Mode::Write));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->lastError(), 0);
    platform::setFileErrorHook([](platform::FileOperation operation, const std::string&) {
        return operation == platform::FileOperation::Write ? ENOSPC : 0;
    });
    EXPECT_FALSE(file->write("abcd", 4));
    EXPECT_EQ(file->lastError(), ENOSPC);
    EXPECT_FALSE(file->flush());
    platform::setFileFaultHook([](platform::FileOperation operation, const std::string&) {
        return operation == platform::FileOperation::Sync;
    });
    EXPECT_TRUE(file->write("abcd", 4));
    EXPECT_FALSE(file->sync());
    EXPECT_EQ(file->lastError(), EIO) << "a fault hook fails with EIO";
    platform::setFileFaultHook({});
    EXPECT_TRUE(file->sync());
    EXPECT_TRUE(file->truncate(2));
    EXPECT_EQ(file->size(), 2);
    file.reset();
    EXPECT_EQ(readFile(path), "ab");

    // An existing file opened for update keeps its bytes.
    file.reset(platform::DiskFile::open(path, platform::DiskFile::Mode::Update));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 2);
    ASSERT_TRUE(file->seek(0, SEEK_END));
    EXPECT_TRUE(file->write("cd", 2));
    file.reset();
    EXPECT_EQ(readFile(path), "abcd");
    EXPECT_EQ(platform::DiskFile::open(directory.file("missing"), platform::DiskFile::Mode::Update), nullptr);

    const std::pair<int, const char*> reasons[] = {
        {ENOSPC, "the disk is full"},
        {EFBIG, "the file has grown larger than the system allows"},
        {EDQUOT, "the disk quota is used up"},
        {EROFS, "the disk is read-only"},
        {EACCES, "access is denied"},
        {EIO, "the disk reported an error"},
        {ENXIO, "the system reported \"No such device or address\""},
    };
    for (const auto& [error, reason] : reasons) EXPECT_EQ(platform::writeFailureReason(error), reason) << error;
}

std::set<std::string> namesIn(const std::string& directory) {
    std::vector<platform::DirectoryEntry> entries;
    platform::listDirectory(directory, entries);
    std::set<std::string> names;
    for (const auto& entry : entries) names.insert(entry.name);
    return names;
}

TEST(FileSystem, TemporariesAreKnownByTheirOnePattern) {
    const std::string space = "0123456789abcdef";
    const struct {
        std::string name;
        bool temporary;
        long pid;
        std::uint64_t started;
    } cases[] = {
        {".velkarn-" + space + "-123-4567-0.part", true, 123, 4567},
        {".velkarn-" + space + "-123-0-45.part", true, 123, 0},
        {".velkarn-" + space + "-999999999-18446744073709551615-3.part", true, 999999999, 18446744073709551615ULL},
        // The names of earlier versions and of other programs.
        {".velkarn-123-45.part", false, 0, 0},
        {"song.wav.part123-0", false, 0, 0},
        {"song.wav.tmp987", false, 0, 0},
        {"cover.png.tmp987", false, 0, 0},
        {"song.tmp", false, 0, 0},
        // Near misses.
        {".velkarn-0123456789ABCDEF-123-4567-0.part", false, 0, 0},
        {".velkarn-0123456789abcde-123-4567-0.part", false, 0, 0},
        {".velkarn-" + space + "-123-4567.part", false, 0, 0},
        {".velkarn-" + space + "-123-4567-0-1.part", false, 0, 0},
        {".velkarn-" + space + "-0-4567-0.part", false, 0, 0},
        {".velkarn-" + space + "-0123-4567-0.part", false, 0, 0},
        {".velkarn-" + space + "-1234567890-4567-0.part", false, 0, 0},
        {".velkarn-" + space + "--4567-0.part", false, 0, 0},
        {".velkarn-" + space + "-123-45x7-0.part", false, 0, 0},
        {".velkarn-" + space + "-123-4567-.part", false, 0, 0},
        {".velkarn-" + space + "-123-4567-0.part.wav", false, 0, 0},
        {"x.velkarn-" + space + "-123-4567-0.part", false, 0, 0},
    };
    for (const auto& c : cases) {
        platform::TemporaryWriter writer;
        EXPECT_EQ(platform::parseTemporaryName(c.name, writer), c.temporary) << c.name;
        if (c.temporary) {
            EXPECT_EQ(writer.space, space) << c.name;
            EXPECT_EQ(writer.pid, c.pid) << c.name;
            EXPECT_EQ(writer.started, c.started) << c.name;
            EXPECT_EQ(platform::temporaryName(writer, 7).substr(0, c.name.rfind('-')), c.name.substr(0, c.name.rfind('-')));
        }
    }
    // This process's own: its number and start, in its folder, a new name
    // each time.
    const std::string fresh = platform::temporaryBeside("/music/info.zlt");
    EXPECT_EQ(fresh.substr(0, 7), "/music/");
    platform::TemporaryWriter writer;
    ASSERT_TRUE(platform::parseTemporaryName(fresh.substr(7), writer)) << fresh;
    EXPECT_EQ(writer.pid, ::getpid());
    EXPECT_GT(writer.started, 0u);
    EXPECT_EQ(writer.space, platform::thisTemporaryWriter().space);
    EXPECT_NE(platform::temporaryBeside("/music/info.zlt"), fresh);
    // A forked child is a writer of its own, in the same space.
    int status = 0;
    const std::string child = testing_support::runInChild(
        [] { return platform::temporaryBeside("/music/info.zlt").substr(7); }, status);
    platform::TemporaryWriter forked;
    ASSERT_TRUE(platform::parseTemporaryName(child, forked)) << child;
    EXPECT_NE(forked.pid, writer.pid);
    EXPECT_EQ(forked.space, writer.space);
}

// A name as long as a name may be (255 bytes) still has a temporary that
// can be made beside it, and the file is written and replaced through it.
TEST(FileSystem, ATemporaryFitsBesideTheLongestName) {
    TemporaryDirectory directory;
    const std::string path = directory.file(std::string(251, 's') + ".dat");
    const std::string temporary = platform::temporaryBeside(path);
    EXPECT_LE(temporary.size() - temporary.rfind('/') - 1, 64u) << temporary;
    writeFile(path, "old");
    ASSERT_TRUE(platform::writeFileAtomically(path, "new")) << platform::takeLastErrorText();
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(namesIn(directory.path()), std::set<std::string>{std::string(251, 's') + ".dat"});
}

// What the sweep of a folder keeps and removes, by the kind of name, its
// writer and how long it has lain: only temporaries of the program's own
// pattern that can never be finished go. Of this machine's boot and
// process space, those whose writer runs no more go at once; of another
// machine, container or boot, those untouched for a day. Every name of
// another pattern stays, whatever its number or age.
TEST(FileSystem, TheSweepRemovesOnlyTheProgramsOwnTemporariesThatCanNeverBeFinished) {
    TemporaryDirectory directory;
    const long dead = testing_support::endedProcessId();
    const std::string deadText = std::to_string(dead);
    const platform::TemporaryWriter self = platform::thisTemporaryWriter();
    platform::TemporaryWriter ended = self;
    ended.pid = dead;
    platform::TemporaryWriter reused = self;  // this process's number, another start
    reused.started = self.started + 100;
    platform::TemporaryWriter elsewhere = self;  // another machine's or container's
    elsewhere.space = self.space == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
    platform::TemporaryWriter elsewhereEnded = elsewhere;
    elsewhereEnded.pid = dead;
    constexpr double hour = 3600.0;
    constexpr double day = 24 * hour;
    const struct {
        std::string name;
        double age;  // seconds since last written; negative: in the future
        bool kept;
    } cases[] = {
        // Names of earlier versions and of other programs, their number run by none here.
        {"song.wav.tmp" + deadText, 0, true},
        {"song.wav.tmp" + deadText + "1", 2 * day, true},
        {"song.wav.part" + deadText + "-1", 0, true},
        {"song.wav.part" + deadText + "-2", 2 * day, true},
        {"cover.png.tmp" + deadText, 0, true},
        {"cover.png.tmp" + deadText + "1", 2 * day, true},
        {".velkarn-" + deadText + "-1.part", 0, true},
        {".velkarn-" + deadText + "-2.part", 2 * day, true},
        {"song.wav", 2 * day, true},
        {"song.tmp", 2 * day, true},
        // This machine and space: a running writer's stay, whatever their age.
        {platform::temporaryName(self, 900), 0, true},
        {platform::temporaryName(self, 901), 2 * day, true},
        // Its writer gone, or its number now another process's: never finished.
        {platform::temporaryName(ended, 1), 0, false},
        {platform::temporaryName(ended, 2), 2 * day, false},
        {platform::temporaryName(reused, 1), 0, false},
        // Another machine, container or boot: only the age tells.
        {platform::temporaryName(elsewhere, 1), 0, true},
        {platform::temporaryName(elsewhere, 2), 23 * hour, true},
        {platform::temporaryName(elsewhere, 3), -3 * hour, true},
        {platform::temporaryName(elsewhereEnded, 4), 23 * hour, true},
        {platform::temporaryName(elsewhere, 5), day + hour, false},
        {platform::temporaryName(elsewhereEnded, 6), 30 * day, false},
    };
    const double now = static_cast<double>(std::time(nullptr));
    std::set<std::string> expected;
    for (const auto& c : cases) {
        writeFile(directory.file(c.name), "half");
        const auto when = static_cast<time_t>(now - c.age);
        timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, directory.file(c.name).c_str(), times, 0), 0) << c.name;
        if (c.kept) expected.insert(c.name);
    }
    // A folder or a link of the pattern is nobody's temporary.
    const std::string folder = platform::temporaryName(ended, 3);
    const std::string link = platform::temporaryName(ended, 4);
    testing_support::makeDirectories(directory.file(folder));
    ASSERT_EQ(::symlink("song.wav", directory.file(link).c_str()), 0);
    expected.insert(folder);
    expected.insert(link);

    platform::removeStaleTemporaries(directory.path());
    EXPECT_EQ(namesIn(directory.path()), expected);

    // A save in the folder sweeps it by itself, whatever file it saves.
    writeFile(directory.file(platform::temporaryName(ended, 5)), "half");
    ASSERT_TRUE(platform::writeFileAtomically(directory.file("other.zlt"), "new"));
    expected.insert("other.zlt");
    EXPECT_EQ(namesIn(directory.path()), expected);
    EXPECT_EQ(readFile(directory.file("other.zlt")), "new");
}

// A temporary written in another process-number space of this boot (a
// container) is, as far as the sweep can tell, another machine's: kept
// while young, though its writer's number runs here too (the first process
// of a space is 1 in it, as this machine's first is here) and the writer is
// still at work. Taken for one of this space's, its writer would seem gone.
TEST(FileSystem, AContainersLiveTemporaryIsKept) {
    TemporaryDirectory directory;
    int report[2];
    int release[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(release), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::close(release[1]);
        ::alarm(120);
        const auto tell = [&](std::string text) {
            text += "\n";
            if (::write(report[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(1);
        };
        std::string why;
        if (!testing_support::unshareNamespaces(CLONE_NEWPID | CLONE_NEWNS, why)) {
            tell("skip " + why);
            ::_exit(0);
        }
        // The writer is the first process of the new space.
        const pid_t writer = ::fork();
        if (writer != 0) {
            int status = 0;
            if (writer < 0) tell(std::string("skip no process in it: ") + std::strerror(errno));
            if (writer > 0) ::waitpid(writer, &status, 0);
            ::_exit(0);
        }
        // With /proc of its own, showing that space, as a container has.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("proc", "/proc", "proc", 0, nullptr) != 0) {
            tell(std::string("skip no /proc of its own: ") + std::strerror(errno));
            ::_exit(0);
        }
        const std::string temporary = platform::temporaryBeside(directory.file("song.wav"));
        writeFile(temporary, "half");
        tell("name " + temporary.substr(temporary.rfind('/') + 1));
        // At work until the sweep is done.
        char end;
        while (::read(release[0], &end, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(release[0]);
    std::string text;
    char c;
    while (::read(report[0], &c, 1) == 1 && c != '\n') text += c;
    ::close(report[0]);
    std::string name;
    if (text.rfind("name ", 0) == 0) {
        name = text.substr(5);
        platform::TemporaryWriter writer;
        EXPECT_TRUE(platform::parseTemporaryName(name, writer)) << name;
        EXPECT_EQ(writer.pid, 1);
        EXPECT_NE(writer.space, platform::thisTemporaryWriter().space);
        platform::removeStaleTemporaries(directory.path());
    }
    ::close(release[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (text.rfind("skip ", 0) == 0) GTEST_SKIP() << "no process-number space of its own: " << text.substr(5);
    ASSERT_FALSE(name.empty()) << "the writer told nothing: " << text;
    EXPECT_EQ(namesIn(directory.path()), std::set<std::string>{name});
}

TEST(FileSystem, ExclusiveUseNeedsAnUnusedWritableRegularFile) {
    TemporaryDirectory directory;
    std::string path = directory.file("song.mp3");
    EXPECT_FALSE(platform::fileFreeForExclusiveUse(path));  // missing
    writeFile(path, "x");
    EXPECT_TRUE(platform::fileFreeForExclusiveUse(path));
    {
        std::unique_ptr<platform::DiskFile> open(platform::DiskFile::open(path, platform::DiskFile::Mode::Read));
        EXPECT_FALSE(platform::fileFreeForExclusiveUse(path));  // open here
    }
    EXPECT_TRUE(platform::fileFreeForExclusiveUse(path));  // closed again
    EXPECT_FALSE(platform::fileFreeForExclusiveUse(directory.path()));  // not a regular file
}

}  // namespace

// Rebuilds of a song tree: which songs the build opens again and whether
// info.zlt is rewritten, after each kind of change to the tree or the file.
#include "ToolsTestSupport.h"

#include "TestEnvironment.h"

#include "audio/readers/MetaDataFile.h"

#include "platform/FileSystem.h"
#include "platform/UiScript.h"
#include "tools/BrowserData.h"
#include "tools/FileZLT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using tools_test::OpenCounter;
using tools_test::SongSpec;

namespace {

// Names below the root, each with what it carries. "a/x.wav" sorts after
// "a.wav" as a full path, though "a" sorts before "a.wav" as a name.
const std::vector<std::pair<std::string, SongSpec>>& treeSongs() {
    static const std::vector<std::pair<std::string, SongSpec>> songs = {
        {"a.wav", {true, 22050, true, "First", "Band", "Hard rock", 0.0f}},
        {"a/x.wav", {true, 20000, true, "Second", "Other", "", 128.0f}},
        {"b.wav", {false}},
        {"c/d/e.wav", {true, 30000, false}},
        {"c/f.WAV", {true, 22050, true, "Fifth", "", "Note", 90.0f}},
    };
    return songs;
}

constexpr std::int64_t oldInfoTime = 1500000000;

// A song tree in a fresh directory, with the build helpers.
class SongTree {
public:
    explicit SongTree(const std::vector<std::pair<std::string, SongSpec>>& songs = treeSongs()) {
        for (const auto& [name, spec] : songs) {
            tools_test::writeSong(root(name), spec);
            tools_test::setModified(root(name), 1600000000, 0);
        }
        testing_support::writeFile(root("notes.txt"), "not a song");
    }

    std::string root(const std::string& name = "") const {
        return name.empty() ? directory_.path() : directory_.file(name);
    }
    std::string info() const { return root("info.zlt"); }

    // Builds and returns the paths the build opened.
    std::vector<std::string> build(BrowserData& data) const {
        OpenCounter counter;
        EXPECT_TRUE(data.build(root(), nullptr));
        return counter.paths();
    }
    std::vector<std::string> fullPaths(std::vector<std::string> names) const {
        for (std::string& name : names) name = root(name);
        return names;
    }
    // A build with no info.zlt to lean on (the file is put back after).
    std::vector<BrowserRecord> freshRecords() const {
        std::string saved;
        bool had = platform::readWholeFile(info(), saved);
        std::filesystem::remove(info());
        BrowserData fresh;
        EXPECT_TRUE(fresh.build(root(), nullptr));
        if (had) testing_support::writeFile(info(), saved);
        return fresh.allRecords();
    }
    // Sets info.zlt's time far back, so that a rewrite shows.
    void ageInfo() const { tools_test::setModified(info(), oldInfoTime, 0); }
    bool infoRewritten() const {
        return tools_test::fileTime(info()) != (oldInfoTime + 11644473600ULL) * 10000000ULL;
    }

private:
    testing_support::TemporaryDirectory directory_;
};

class ZltMergeWalk : public ::testing::Test {
protected:
    void TearDown() override { platform::setFileSystemMagicHook(nullptr); }
};

}  // namespace

TEST_F(ZltMergeWalk, TheFirstBuildOpensEverySongInPathOrderAndStoresWhatItLearned) {
    SongTree tree;
    BrowserData data;
    std::vector<std::string> opened = tree.build(data);
    EXPECT_EQ(opened, tree.fullPaths({"a.wav", "a/x.wav", "b.wav", "c/d/e.wav", "c/f.WAV"}));
    ASSERT_EQ(data.allCount(), 5);
    struct Expected {
        bool analyzed;
        float tempo;
        const char* title;
        const char* comments;
    };
    // a.wav: tag tempo 0, so the beats' median (44100 * 60 / 22050);
    // c/d/e.wav: no tag chunk, median of 30000-frame beats.
    const Expected expected[] = {{true, 120.0f, "First", "Hard rock"},
                                 {true, 128.0f, "Second", ""},
                                 {false, 0.0f, "", ""},
                                 {true, 44100.0f * 60.0f / 30000.0f, "", ""},
                                 {true, 90.0f, "Fifth", "Note"}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const BrowserRecord& record = data.record(i);
        EXPECT_EQ(record.fileName, opened[static_cast<std::size_t>(i)]);
        EXPECT_EQ(record.analyzed, expected[i].analyzed);
        EXPECT_FLOAT_EQ(record.tempo, expected[i].tempo);
        EXPECT_EQ(record.title, expected[i].title);
        EXPECT_EQ(record.comments, expected[i].comments);
        // The song's own time (as before .qrt files counted), plus its
        // .qrt's when it has one.
        EXPECT_EQ(std::to_string(record.lastWriteTime) + "\n",
                  testing_support::runPython("tools/zlt_oracle.py", {"recordtime", record.fileName}));
        if (!record.analyzed) {
            EXPECT_EQ(record.lastWriteTime, tools_test::fileTime(record.fileName));
        }
    }
    EXPECT_EQ(testing_support::readFile(tree.info()), tools_test::oracleWrite(data.allRecords()));
}

TEST_F(ZltMergeWalk, EachChangeOpensOnlyWhatChanged) {
    struct Case {
        const char* name;
        std::function<void(const SongTree&)> change;
        std::vector<std::string> opened;
        bool rewritten;
    };
    const Case cases[] = {
        {"unchanged", [](const SongTree&) {}, {}, false},
        {"touched", [](const SongTree& t) { tools_test::setModified(t.root("c/d/e.wav"), 1600000001, 0); },
         {"c/d/e.wav"}, true},
        {"touched by 100 ns", [](const SongTree& t) { tools_test::setModified(t.root("b.wav"), 1600000000, 100); },
         {"b.wav"}, true},
        // A song restored from a backup is older than its stored record.
        {"moved back", [](const SongTree& t) { tools_test::setModified(t.root("c/d/e.wav"), 1500000000, 0); },
         {"c/d/e.wav"}, true},
        {"moved back by 100 ns",
         [](const SongTree& t) { tools_test::setModified(t.root("a/x.wav"), 1599999999, 999999900); }, {"a/x.wav"},
         true},
        {"added beside", [](const SongTree& t) { tools_test::writeSong(t.root("a-b.wav"), {true}); }, {"a-b.wav"},
         true},
        {"added below", [](const SongTree& t) { tools_test::writeSong(t.root("a/y.wav"), {false}); }, {"a/y.wav"},
         true},
        {"added last", [](const SongTree& t) { tools_test::writeSong(t.root("z/z.mp3"), {false}); }, {"z/z.mp3"},
         true},
        {"deleted", [](const SongTree& t) { std::filesystem::remove(t.root("b.wav")); }, {}, true},
        {"last deleted", [](const SongTree& t) { std::filesystem::remove(t.root("c/f.WAV")); }, {}, true},
        {"renamed",
         [](const SongTree& t) { std::filesystem::rename(t.root("b.wav"), t.root("c/b.wav")); },
         {"c/b.wav"}, true},
        {"not a song added", [](const SongTree& t) { testing_support::writeFile(t.root("a/readme"), "x"); }, {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongTree tree;
        BrowserData first;
        tree.build(first);
        tree.ageInfo();
        const std::string before = testing_support::readFile(tree.info());

        c.change(tree);
        BrowserData data;
        EXPECT_EQ(tree.build(data), tree.fullPaths(c.opened));
        EXPECT_EQ(tree.infoRewritten(), c.rewritten);
        if (!c.rewritten) {
            EXPECT_EQ(testing_support::readFile(tree.info()), before);
        }
        EXPECT_EQ(data.allRecords(), tree.freshRecords());
        EXPECT_EQ(testing_support::readFile(tree.info()), tools_test::oracleWrite(data.allRecords()));
        BrowserData again;
        EXPECT_EQ(tree.build(again), std::vector<std::string>{}) << "the rewritten file serves the next build";
    }
}

// The song loader takes a song's beats and tags from the ".qrt" file beside
// it (the song's name with "qrt" for its last three characters) before what
// the song holds, so a .qrt written, rewritten or removed is a change of the
// song though the song file stays as it was: whether the .qrt is newer than
// the song, older, or of the very same time, and through a link. What the
// loader does not read (another case of the extension, a folder of that
// name) changes nothing. A database stored while only the song's own time
// counted is read again once for the songs with a .qrt. After each change
// the database is what a read of every song gives, and the next build
// opens nothing and leaves info.zlt alone.
TEST_F(ZltMergeWalk, AQrtWrittenRewrittenOrRemovedBesideASongIsAChangeOfTheSong) {
    const std::vector<std::pair<std::string, SongSpec>> songs = {
        {"five.wav", {true, 22050, true, "Five", "", "", 110.0f}},  // its .qrt a link into beats/
        {"four.wav", {false}},
        {"one.wav", {false}},
        {"sub/three.wav", {true, 22050, true, "Three", "", "", 90.0f}},  // its .qrt older than the song
        {"two.WAV", {true, 22050, true, "Two", "", "", 100.0f}},
    };
    const SongSpec mapped(true, 22050, true, "Mapped", "", "", 97.5f);
    const SongSpec remapped(true, 22050, true, "Remapped", "", "", 135.0f);
    // The .qrt of a song below the root.
    auto qrt = [](const SongTree& t, const std::string& song) { return withExtension(t.root(song), "qrt"); };
    const struct {
        const char* what;
        std::function<void(const SongTree&)> change;
        std::vector<std::string> opened;
        bool rewritten;
        const char* song;   // the record to look at
        const char* shows;  // its tempo and title, or "grey"
    } cases[] = {
        {"nothing changed", [](const SongTree&) {}, {}, false, "two.WAV", "100.0 Two"},
        {"mapped beside", [&](const SongTree& t) { tools_test::writeBeatsBeside(t.root("one.wav"), mapped); },
         {"one.wav"}, true, "one.wav", " 97.5 Mapped"},
        {"mapped beside, the .qrt older than the song",
         [&](const SongTree& t) {
             tools_test::writeBeatsBeside(t.root("one.wav"), mapped);
             tools_test::setModified(qrt(t, "one.wav"), 1500000000, 0);
         },
         {"one.wav"}, true, "one.wav", " 97.5 Mapped"},
        {"mapped beside at the song's very time",
         [&](const SongTree& t) {
             tools_test::writeBeatsBeside(t.root("one.wav"), mapped);
             tools_test::setModified(qrt(t, "one.wav"), 1600000000, 0);
         },
         {"one.wav"}, true, "one.wav", " 97.5 Mapped"},
        {"rewritten with another tempo",
         [&](const SongTree& t) { tools_test::writeBeatsBeside(t.root("two.WAV"), remapped); }, {"two.WAV"}, true,
         "two.WAV", "135.0 Remapped"},
        {"rewritten, still older than the song",
         [&](const SongTree& t) {
             tools_test::writeBeatsBeside(t.root("sub/three.wav"), remapped);
             tools_test::setModified(qrt(t, "sub/three.wav"), 1500000001, 0);
         },
         {"sub/three.wav"}, true, "sub/three.wav", "135.0 Remapped"},
        {"removed", [&](const SongTree& t) { std::filesystem::remove(qrt(t, "two.WAV")); }, {"two.WAV"}, true,
         "two.WAV", "grey"},
        {"removed, it was older than the song",
         [&](const SongTree& t) { std::filesystem::remove(qrt(t, "sub/three.wav")); }, {"sub/three.wav"}, true,
         "sub/three.wav", "grey"},
        {"rewritten where its link leads",
         [&](const SongTree& t) { tools_test::writeBeatsBeside(t.root("beats/five.wav"), remapped); }, {"five.wav"},
         true, "five.wav", "135.0 Remapped"},
        {"the song put back older than its .qrt",
         [](const SongTree& t) { tools_test::setModified(t.root("two.WAV"), 1500000000, 0); }, {"two.WAV"}, true,
         "two.WAV", "100.0 Two"},
        {"another case of the extension, which the loader does not read",
         [&](const SongTree& t) {
             tools_test::writeBeatsBeside(t.root("one.wav"), mapped);
             std::filesystem::rename(qrt(t, "one.wav"), t.root("one.QRT"));
         },
         {}, false, "one.wav", "grey"},
        {"a folder of the .qrt's name",
         [&](const SongTree& t) { std::filesystem::create_directory(qrt(t, "one.wav")); }, {}, false, "one.wav",
         "grey"},
        {"info.zlt stored when only the song's own time counted",
         [](const SongTree& t) {
             BrowserData stored;
             EXPECT_TRUE(stored.build(t.root(), nullptr));
             std::vector<BrowserRecord> records = stored.allRecords();
             for (BrowserRecord& record : records) record.lastWriteTime = tools_test::fileTime(record.fileName);
             FileZLT::write(t.root(), records);
             t.ageInfo();
         },
         {"five.wav", "sub/three.wav", "two.WAV"}, true, "five.wav", "110.0 Five"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SongTree tree(songs);
        std::filesystem::create_directory(tree.root("beats"));
        std::filesystem::rename(qrt(tree, "five.wav"), qrt(tree, "beats/five.wav"));
        std::filesystem::create_symlink("beats/five.qrt", qrt(tree, "five.wav"));
        // Fixed times, so that a rewrite now always shows.
        tools_test::setModified(qrt(tree, "beats/five.wav"), 1650000000, 0);
        tools_test::setModified(qrt(tree, "two.WAV"), 1650000000, 0);
        tools_test::setModified(qrt(tree, "sub/three.wav"), 1500000000, 0);
        BrowserData first;
        tree.build(first);
        tree.ageInfo();

        c.change(tree);
        BrowserData data;
        EXPECT_EQ(tree.build(data), tree.fullPaths(c.opened));
        EXPECT_EQ(tree.infoRewritten(), c.rewritten);
        EXPECT_EQ(data.allRecords(), tree.freshRecords());
        const BrowserRecord& record = data.record(data.findRecord(tree.root(c.song)));
        char shows[64];
        std::snprintf(shows, sizeof shows, "%5.1f %s", static_cast<double>(record.tempo), record.title.c_str());
        EXPECT_EQ(record.analyzed ? shows : "grey", std::string(c.shows));

        tree.ageInfo();
        BrowserData again;
        EXPECT_EQ(tree.build(again), std::vector<std::string>{}) << "the next build";
        EXPECT_FALSE(tree.infoRewritten()) << "the next build";
    }
}

TEST_F(ZltMergeWalk, AFileThatIsNoDatabaseGivesAFullBuildAndAValidRewrite) {
    SongTree tree;
    const std::string valid = [&tree] {
        BrowserData data;
        tree.build(data);
        return testing_support::readFile(tree.info());
    }();
    std::string badVersion = valid;
    badVersion[8] = 1;
    const std::pair<const char*, std::string> cases[] = {
        {"bad signature", "\x89ZLX" + valid.substr(4)},
        {"bad version", badVersion},
        {"foreign file", "RIFF\x10\0\0\0WAVEfmt "},
        {"empty file", ""},
        {"signature alone", valid.substr(0, 8)},
        {"a directory", ""},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(tree.info());
        if (std::string(name) == "a directory")
            std::filesystem::create_directory(tree.info());
        else
            testing_support::writeFile(tree.info(), bytes);
        BrowserData data;
        EXPECT_EQ(tree.build(data).size(), 5u);
        if (std::string(name) == "a directory") continue;  // cannot be replaced by a file
        EXPECT_EQ(testing_support::readFile(tree.info()), valid);
    }
}

TEST_F(ZltMergeWalk, AVolumeThatCannotHoldTheDatabaseOpensEverySongAndWritesNothing) {
    SongTree tree;
    platform::setFileSystemMagicHook([](const std::string&, std::uint64_t& magic) {
        magic = 0x4d44;  // msdos / vfat
        return true;
    });
    for (int round = 0; round < 2; ++round) {
        BrowserData data;
        EXPECT_EQ(tree.build(data).size(), 5u) << "round " << round;
        EXPECT_EQ(data.allCount(), 5);
        EXPECT_FALSE(std::filesystem::exists(tree.info()));
    }
    // An info.zlt left from another machine is neither used nor replaced.
    platform::setFileSystemMagicHook(nullptr);
    BrowserData data;
    tree.build(data);
    tools_test::setModified(tree.root("b.wav"), 1600000005, 0);
    const std::string before = testing_support::readFile(tree.info());
    platform::setFileSystemMagicHook([](const std::string&, std::uint64_t& magic) {
        magic = 0x2011BAB0;  // exFAT
        return true;
    });
    BrowserData fat;
    EXPECT_EQ(tree.build(fat).size(), 5u);
    EXPECT_EQ(testing_support::readFile(tree.info()), before);
}

TEST_F(ZltMergeWalk, ACancelledBuildLeavesNothingAndWritesNothing) {
    SongTree tree;
    struct Cancel : BrowserData::Progress {
        int positions = 0;
        int high = -1;
        void setRange(int, int h) override { high = h; }
        void setPosition(int) override { ++positions; }
        bool isAborted() const override { return positions >= 2; }
    } progress;
    BrowserData data;
    OpenCounter counter;
    EXPECT_FALSE(data.build(tree.root(), &progress));
    EXPECT_EQ(progress.high, 5);
    EXPECT_EQ(counter.paths().size(), 2u);
    EXPECT_EQ(data.allCount(), 0);
    EXPECT_EQ(data.shownCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(tree.info()));
}

// A path longer than a stored text (1,023 bytes) is stored cut, as the file
// has always held it; the build matches such songs by the cut path in the
// scan's order, so an unchanged tree opens nothing and is not rewritten,
// while the records keep the whole paths.
TEST_F(ZltMergeWalk, SongsWithPathsLongerThanAStoredTextAreMatchedAsStored) {
    SongTree tree;
    std::string deep;
    for (int level = 0; level < 5; ++level) deep += std::string(240, static_cast<char>('k' + level)) + "/";
    const std::vector<std::string> longNames = {deep + "one.wav", deep + "two.wav", deep + "x/three.wav"};
    for (const std::string& name : longNames) {
        ASSERT_GT(tree.root(name).size(), 1023u);
        tools_test::writeSong(tree.root(name), {true, 22050, true, "Deep", "", "", 0.0f});
        tools_test::setModified(tree.root(name), 1600000000, 0);
    }
    BrowserData first;
    EXPECT_EQ(tree.build(first).size(), 8u);
    tree.ageInfo();
    const struct {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> opened;
        bool rewritten;
    } cases[] = {
        {"unchanged", [] {}, {}, false},
        {"the second of two equal once cut touched",
         [&] { tools_test::setModified(tree.root(longNames[1]), 1600000002, 0); }, {longNames[1]}, true},
        {"unchanged again", [] {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tree.ageInfo();
        c.change();
        BrowserData data;
        EXPECT_EQ(tree.build(data), tree.fullPaths(c.opened));
        EXPECT_EQ(tree.infoRewritten(), c.rewritten);
        EXPECT_EQ(data.allRecords(), tree.freshRecords()) << "whole paths, as a build that opens every song gives";
        int deepRecords = 0;
        for (const BrowserRecord& record : data.allRecords()) {
            if (record.fileName.size() <= 1023) continue;
            ++deepRecords;
            EXPECT_TRUE(std::filesystem::exists(record.fileName)) << record.fileName.size();
            EXPECT_EQ(record.title, "Deep");
        }
        EXPECT_EQ(deepRecords, 3);
    }
}

// The scan of a folder removes what saves killed there left (a whole copy
// of a song for a merge, a part of a side file or of info.zlt), and nothing
// else: only the program's own temporaries that can never be finished,
// those of a writer of this machine that runs no more at once, another
// machine's or container's after a day. Names of other patterns stay,
// whatever their number or age: another program's, or earlier versions'.
TEST_F(ZltMergeWalk, TheScanRemovesOnlyTheProgramsTemporariesThatCanNeverBeFinished) {
    SongTree tree;
    const long ended = testing_support::endedProcessId();
    const std::string dead = std::to_string(ended);
    platform::TemporaryWriter gone = platform::thisTemporaryWriter();
    gone.pid = ended;
    platform::TemporaryWriter elsewhere = platform::thisTemporaryWriter();
    elsewhere.space = elsewhere.space == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
    constexpr std::int64_t hour = 3600;
    constexpr std::int64_t day = 24 * hour;
    const struct {
        std::string name;
        std::int64_t age;  // seconds
        bool kept;
    } cases[] = {
        {"a.wav.tmp" + dead, 0, true},
        {"a.wav.part" + dead + "-3", 0, true},
        {"c/cover.png", 2 * day, true},  // a user's picture, and a temporary of another program beside it
        {"c/cover.png.tmp" + dead, 2 * day, true},
        {".velkarn-" + dead + "-0.part", 2 * day, true},
        {"info.zlt.part" + dead + "-2", 0, true},
        {platform::temporaryName(platform::thisTemporaryWriter(), 900), 2 * day, true},
        {platform::temporaryName(elsewhere, 1), 0, true},
        {"a/" + platform::temporaryName(elsewhere, 2), 23 * hour, true},
        {"a/" + platform::temporaryName(elsewhere, 3), 2 * day, false},
        {platform::temporaryName(gone, 1), 0, false},
        {"c/d/" + platform::temporaryName(gone, 2), 0, false},
    };
    BrowserData first;
    tree.build(first);
    const std::int64_t now = std::time(nullptr);
    for (const auto& c : cases) {
        testing_support::writeFile(tree.root(c.name), "half a song");
        tools_test::setModified(tree.root(c.name), now - c.age, 0);
    }
    BrowserData data;
    EXPECT_EQ(tree.build(data), std::vector<std::string>{});
    for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(tree.root(c.name)), c.kept) << c.name;
    for (const auto& [name, spec] : treeSongs()) EXPECT_TRUE(std::filesystem::exists(tree.root(name))) << name;
    EXPECT_TRUE(std::filesystem::exists(tree.root("notes.txt")));
    EXPECT_EQ(data.allCount(), 5);
}

// A rewrite that fails (the disk is full) keeps the old file; it is
// logged each time and shown once in a run for that root, with the file
// and the reason.
// A volume that cannot hold the database is no failure: nothing is told.
TEST_F(ZltMergeWalk, AFailedRewriteIsLoggedEachTimeAndShownOncePerRunForItsRoot) {
    SongTree tree;
    BrowserData first;
    tree.build(first);
    tools_test::setModified(tree.root("b.wav"), 1600000007, 0);  // every build rewrites
    const std::string before = testing_support::readFile(tree.info());
    int status = 0;
    const std::string report = testing_support::runInChild(
        [&] {
            platform::uiScript::enable();
            testing_support::clearLog();
            std::string out;
            platform::setFileSystemMagicHook([](const std::string&, std::uint64_t& magic) {
                magic = 0x4d44;
                return true;
            });
            BrowserData fat;
            fat.build(tree.root(), nullptr);
            platform::setFileSystemMagicHook(nullptr);
            platform::setFileErrorHook([](platform::FileOperation operation, const std::string& path) {
                return operation == platform::FileOperation::Write && path.find("/.velkarn-") != std::string::npos
                           ? ENOSPC
                           : 0;
            });
            for (int build = 0; build < 3; ++build) {
                platform::uiScript::pushOk();
                BrowserData data;
                data.build(tree.root(), nullptr);
            }
            platform::setFileErrorHook({});
            for (const platform::UiRequest& request : platform::uiScript::requests())
                out += "box=" + request.caption + "|" + request.text + "\n";
            out += "logged=" + std::to_string(testing_support::countLog("Cannot write " + tree.info())) + "\n";
            return out;
        },
        status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string text = "Cannot write " + tree.info() +
                             ": the disk is full. Every build of the browser reads all its songs again until it can "
                             "be written.";
    EXPECT_EQ(report, "box=Track Database Not Saved|" + text + "\nlogged=3\n");
    EXPECT_EQ(testing_support::readFile(tree.info()), before);
    for (const std::string& name : testing_support::namesIn(tree.root()))
        EXPECT_EQ(name.find(".velkarn-"), std::string::npos) << name;
}

// Saves on a full disk, each in a child process of its own, with the disk
// made full in three ways: the file layer's hook failing the save's writes
// with ENOSPC (after the renames the save should still make), a file-size
// limit (setrlimit RLIMIT_FSIZE with SIGXFSZ ignored), and a real small
// file system (a tmpfs mounted in a mount namespace of the child's own and
// filled to leave the room given). Whatever fails, every file under its
// own name is whole (the old one or the new one), a song opens with its
// beats, no temporary is left, and the failure reached the user once.
#include "AppTestSupport.h"
#include "KillPoints.h"
#include "MetaDataFixtures.h"
#include "TestEnvironment.h"

#include "app/panels/PanelSettings.h"
#include "app/recording/PlaylistWriter.h"
#include "audio/readers/Beats.h"
#include "audio/readers/SampleDiskWMA.h"
#include "audio/readers/WmaMetaDataTools.h"
#include "framework/AudioEngineServices.h"
#include "framework/gui/Color.h"
#include "framework/image/Image.h"
#include "framework/Support.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/UiScript.h"
#include "tools/BeatMapperEdit.h"
#include "tools/BrowserData.h"
#include "tools/BrowserRecord.h"
#include "tools/FileZLT.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

enum class Fault { NoSpaceHook, FileSizeLimit, SmallFileSystem };

const char* faultName(Fault fault) {
    switch (fault) {
    case Fault::NoSpaceHook: return "NoSpaceHook";
    case Fault::FileSizeLimit: return "FileSizeLimit";
    case Fault::SmallFileSystem: return "SmallFileSystem";
    }
    return "";
}

// The reason the program gives for each.
const char* reasonOf(Fault fault) {
    return fault == Fault::FileSizeLimit ? "the file has grown larger than the system allows" : "the disk is full";
}

constexpr const char* fillerName = "filler.bin";

// A tmpfs over the directory, seen by this process only: a mount namespace
// of its own (through a user namespace where the process may not make one
// otherwise), its mounts kept from the rest of the system.
bool mountSmallFileSystem(const std::string& directory, std::string& why) {
    if (!testing_support::unshareNamespaces(CLONE_NEWNS, why)) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", directory.c_str(), "tmpfs", 0, "size=8m") != 0) {
        why = std::string("no tmpfs: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Fills the file system of the directory until only `room` bytes are free.
bool leaveRoom(const std::string& directory, std::int64_t room) {
    struct statvfs status {};
    if (::statvfs(directory.c_str(), &status) != 0) return false;
    std::int64_t fill = static_cast<std::int64_t>(status.f_bavail) * static_cast<std::int64_t>(status.f_frsize) - room;
    std::ofstream filler(directory + "/" + fillerName, std::ios::binary);
    const std::string block(4096, '\0');
    for (; fill > 0; fill -= static_cast<std::int64_t>(block.size()))
        filler.write(block.data(), static_cast<std::streamsize>(std::min<std::int64_t>(fill, 4096)));
    filler.flush();
    return static_cast<bool>(filler);
}

// One save: its starting files, the save itself (which arms the fault
// where the disk is to fill) and what the disk allows it under each fault.
struct Scenario {
    std::function<void(const std::string& work)> prepare;
    std::function<std::string(const std::string& work, const std::function<void()>& arm)> run;
    int renamesBeforeFull = 0;   // the hook lets the save make these renames first
    std::int64_t sizeLimit = 0;  // RLIMIT_FSIZE
    std::int64_t room = 0;       // free bytes left on the small file system (none unless given)
};

struct Outcome {
    std::string skipped;  // why the fault could not be made here
    std::vector<std::pair<std::string, std::string>> boxes;
    std::map<std::string, std::string> values;
};

// Runs the scenario in a child under the fault; what the save left in the
// work directory is copied to `out` once the fault is lifted.
Outcome runUnderFault(const Scenario& scenario, Fault fault, const std::string& work, const std::string& out) {
    int status = 0;
    const std::string text = testing_support::runInChild(
        [&] {
            std::ostringstream report;
            if (fault == Fault::SmallFileSystem) {
                std::string why;
                if (!mountSmallFileSystem(work, why)) return "skipped=" + why + "\n";
            }
            testing_support::clearLog();
            platform::uiScript::clearRequests();
            for (int i = 0; i < 8; ++i) platform::uiScript::pushOk();
            scenario.prepare(work);
            std::atomic<int> renames{0};
            const auto arm = [&] {
                switch (fault) {
                case Fault::NoSpaceHook:
                    platform::setFileErrorHook([&, prefix = work + "/"](platform::FileOperation operation,
                                                                       const std::string& path) {
                        if (operation == platform::FileOperation::Rename) ++renames;
                        return operation == platform::FileOperation::Write && path.rfind(prefix, 0) == 0 &&
                                       renames >= scenario.renamesBeforeFull
                                   ? ENOSPC
                                   : 0;
                    });
                    break;
                case Fault::FileSizeLimit: {
                    std::signal(SIGXFSZ, SIG_IGN);
                    rlimit limit{};
                    ::getrlimit(RLIMIT_FSIZE, &limit);
                    limit.rlim_cur = static_cast<rlim_t>(scenario.sizeLimit);
                    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) report << "armed=no limit\n";
                    break;
                }
                case Fault::SmallFileSystem:
                    if (!leaveRoom(work, scenario.room)) report << "armed=not filled\n";
                    break;
                }
            };
            report << scenario.run(work, arm);
            platform::setFileErrorHook({});
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            for (const platform::UiRequest& request : platform::uiScript::requests())
                report << "box=" << request.caption << "|" << request.text << "\n";
            std::error_code error;
            fs::remove(work + "/" + fillerName, error);
            fs::copy(work, out, fs::copy_options::recursive, error);
            if (error) report << "copied=" << error.message() << "\n";
            return report.str();
        },
        status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
    Outcome outcome;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "skipped") {
            outcome.skipped = value;
        } else if (key == "box") {
            const std::size_t bar = value.find('|');
            outcome.boxes.emplace_back(value.substr(0, bar), value.substr(bar + 1));
        } else {
            outcome.values[key] += value;
        }
    }
    return outcome;
}

// The names below a directory, with their bytes.
std::map<std::string, std::string> filesBelow(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), directory).string()] = readFile(entry.path().string());
    }
    return files;
}

void expectNoTemporaries(const std::string& directory) {
    for (const auto& [name, bytes] : filesBelow(directory)) EXPECT_EQ(name.find(".velkarn-"), std::string::npos) << name;
}

using kill_points::firstBeatOfSong;

Beats beatsEvery(std::int32_t first, std::int32_t gap) {
    Beats beats(44100);
    for (std::int32_t i = 0; i < 8; ++i) beats.appendBeat(first + i * gap, i % 2 == 1);
    return beats;
}

std::int64_t pagesOf(std::int64_t bytes) { return (bytes + 4095) / 4096 * 4096; }

struct SaveCase {
    const char* operation;
    Fault fault;
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.operation << "/" << faultName(c.fault); }

class SaveOnFullDisk : public app_test::AppTest, public ::testing::WithParamInterface<SaveCase> {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SampleDiskWMA::installLoader();
        checkWmaLibrary();
        work = sandbox.file("work");
        out = sandbox.file("out");
        fs::create_directory(work);
    }
    void TearDown() override {
        setWmaLibraryLoader({}, {});
        checkWmaLibrary();
        AppTest::TearDown();
    }

    // Runs the scenario under the case's fault and prints what it told;
    // false (the test skipped) when the machine cannot make the fault.
    bool runCase(const Scenario& scenario, Outcome& outcome) {
        outcome = runUnderFault(scenario, GetParam().fault, work, out);
        if (!outcome.skipped.empty()) {
            std::cout << "no small file system can be mounted here (" << outcome.skipped << ")" << std::endl;
            return false;
        }
        EXPECT_EQ(outcome.values["armed"], "");
        EXPECT_EQ(outcome.values["copied"], "");
        std::cout << GetParam().operation << " / " << faultName(GetParam().fault) << ":";
        for (const auto& [caption, text] : outcome.boxes) std::cout << " [" << caption << ": " << text << "]";
        std::cout << std::endl;
        return true;
    }

    static bool noBoxesYet() { return app_test::boxes().empty(); }

    testing_support::TemporaryDirectory sandbox;
    std::string work;
    std::string out;
};

// ---------------------------------------------------------------------------
// The beat mapper's save

class MapperSaveOnFullDisk : public SaveOnFullDisk {};

TEST_P(MapperSaveOnFullDisk, TheBeatMapperSaveStopsAtTheFirstFileThatCannotBeWritten) {
    const bool inside = std::string(GetParam().operation).find("inside") != std::string::npos;
    testing_support::TemporaryDirectory sources;
    fixtures::makeSoxWav(sources.file("song.wav"), 1.0);
    const std::string wav = readFile(sources.file("song.wav"));
    // Beats a second apart: an overview larger than the records.
    const Beats old = beatsEvery(1000, 44100);
    const Beats fresh = beatsEvery(3000, 44100);
    BTSettings settings;
    settings.bpm = 60.0f;
    settings.strip[1] = 4;
    BeatsWriteSources records;
    records.settings = &settings;
    std::string oldQrt, oldPng, newQrt, newPng;
    {
        testing_support::TemporaryDirectory scratch;
        ASSERT_TRUE(BeatMapperEdit::writeSideFiles(scratch.file("song.wav"), old, records, 4, true));
        oldQrt = readFile(scratch.file("song.qrt"));
        oldPng = readFile(scratch.file("song.png"));
        ASSERT_TRUE(BeatMapperEdit::writeSideFiles(scratch.file("song.wav"), fresh, records, 4, true));
        newQrt = readFile(scratch.file("song.qrt"));
        newPng = readFile(scratch.file("song.png"));
    }
    ASSERT_LT(newQrt.size(), newPng.size());
    const std::string song = work + "/song.wav";
    Scenario scenario;
    scenario.prepare = [&](const std::string&) {
        writeFile(song, wav);
        BeatMapperEdit::writeSideFiles(song, old, records, 4, true);
        if (inside) BeatMapperEdit::placeMetaData(song, true);
    };
    scenario.run = [&](const std::string&, const std::function<void()>& arm) {
        arm();
        if (BeatMapperEdit::writeSideFiles(song, fresh, records, 4, true)) BeatMapperEdit::placeMetaData(song, inside);
        return std::string();
    };
    // Beside: the records go, then the disk is full for the overview (told;
    // the save goes on, with nothing inside the song to take out).
    // Inside: both side files go, then the disk fills as the song is copied.
    scenario.renamesBeforeFull = inside ? 2 : 1;
    scenario.sizeLimit = inside ? 64 * 1024 : static_cast<std::int64_t>(newPng.size()) - 1;
    scenario.room = inside ? pagesOf(static_cast<std::int64_t>(newQrt.size())) +
                                 pagesOf(static_cast<std::int64_t>(newPng.size())) + 64 * 1024
                           : 0;
    std::string before;
    {
        // The song as the save finds it.
        testing_support::TemporaryDirectory scratch;
        const std::string copy = scratch.file("song.wav");
        writeFile(copy, wav);
        BeatMapperEdit::writeSideFiles(copy, old, records, 4, true);
        if (inside) BeatMapperEdit::placeMetaData(copy, true);
        before = readFile(copy);
    }
    ASSERT_TRUE(noBoxesYet());
    Outcome outcome;
    if (!runCase(scenario, outcome)) GTEST_SKIP() << "no small file system";

    const std::map<std::string, std::string> left = filesBelow(out);
    EXPECT_EQ(left.at("song.wav"), before) << "the song changed";
    ASSERT_EQ(outcome.boxes.size(), 1u) << "the failure was not told once";
    const auto& [caption, text] = outcome.boxes[0];
    if (inside) {
        // The merge could not copy the song: the side files hold the new
        // records, the song the old ones.
        EXPECT_EQ(caption, "Cannot Merge");
        EXPECT_EQ(text, "Cannot write file " + song + ": " + reasonOf(GetParam().fault) + ".");
        EXPECT_EQ(left.at("song.qrt"), newQrt);
        EXPECT_EQ(left.at("song.png"), newPng);
    } else {
        const bool records = caption == "Could not save .qrt file.";
        EXPECT_TRUE(records || caption == "Could not save .png file.") << caption;
        EXPECT_EQ(text, "Cannot write " + work + (records ? "/song.qrt: " : "/song.png: ") + reasonOf(GetParam().fault) + ".");
        if (GetParam().fault != Fault::SmallFileSystem) {
            EXPECT_FALSE(records) << "the records should have fitted";
        }
        EXPECT_EQ(left.at("song.qrt"), records ? oldQrt : newQrt);
        EXPECT_EQ(left.at("song.png"), oldPng) << "the old picture is not whole";
    }
    EXPECT_TRUE(firstBeatOfSong(out + "/song.wav") == 1000 || firstBeatOfSong(out + "/song.wav") == 3000);
    expectNoTemporaries(out);
}

// ---------------------------------------------------------------------------
// The WMA merge and split

class WmaToolsOnFullDisk : public SaveOnFullDisk {};

TEST_P(WmaToolsOnFullDisk, AWmaMergeOrSplitThatRunsOutOfRoomLeavesEverythingAsItWas) {
    const bool merge = std::string(GetParam().operation).find("merge") != std::string::npos;
    testing_support::TemporaryDirectory sources;
    fixtures::makeFfmpegWma(sources.file("song.wma"), 1.0);
    const std::string wma = readFile(sources.file("song.wma"));
    const std::string qrt = beatsEvery(2000, 11025).metaDataBytes();
    // A picture of noise, which does not shrink: some 60 KB.
    std::string png;
    {
        Image noise(128, 120, 0, 0, 0, 255);
        std::mt19937 random(7);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 128; ++x)
                noise.setPixel(Color(static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                     static_cast<std::uint8_t>(random()), 255),
                               x, y);
        noise.writePng(sources.file("noise.png"));
        png = readFile(sources.file("noise.png"));
        ASSERT_GT(png.size(), 40u * 1024);
    }
    const std::string song = work + "/song.wma";
    std::string merged;
    {
        testing_support::TemporaryDirectory scratch;
        writeFile(scratch.file("song.wma"), wma);
        writeFile(scratch.file("song.qrt"), qrt);
        writeFile(scratch.file("song.png"), png);
        ASSERT_TRUE(mergeWmaMetaData(scratch.file("song.wma")));
        ASSERT_TRUE(noBoxesYet());
        merged = readFile(scratch.file("song.wma"));
    }
    Scenario scenario;
    scenario.prepare = [&](const std::string&) {
        writeFile(song, merge ? wma : merged);
        if (merge) {
            writeFile(work + "/song.qrt", qrt);
            writeFile(work + "/song.png", png);
        }
    };
    scenario.run = [&](const std::string&, const std::function<void()>& arm) {
        arm();
        if (merge)
            mergeWmaMetaData(song);
        else
            splitWmaMetaData(song, false);
        return std::string();
    };
    // The merge's copy of the song fits, the attributes added to it do not
    // (or, short of its end, all but the song's last kilobytes); the
    // split's side files do not fit at all.
    const bool shortOfItsEnd = std::string(GetParam().operation).find("end") != std::string::npos;
    const auto merging = static_cast<std::int64_t>(shortOfItsEnd ? merged.size() - 3000 : wma.size() + 16 * 1024);
    scenario.sizeLimit = merge ? merging : 100;
    scenario.room = !merge ? 0 : shortOfItsEnd ? merging / 4096 * 4096 : pagesOf(merging);
    Outcome outcome;
    if (!runCase(scenario, outcome)) GTEST_SKIP() << "no small file system";

    const std::map<std::string, std::string> left = filesBelow(out);
    ASSERT_EQ(outcome.boxes.size(), 1u) << "the failure was not told once";
    if (merge) {
        EXPECT_EQ(outcome.boxes[0], (std::pair<std::string, std::string>{"Cannot Merge",
                                                                        "Could not write QRT metadata in .wma file."}));
        EXPECT_EQ(left, (std::map<std::string, std::string>{{"song.wma", wma}, {"song.qrt", qrt}, {"song.png", png}}))
            << "the song or its side files changed";
        EXPECT_EQ(firstBeatOfSong(out + "/song.wma"), 2000);
    } else {
        EXPECT_EQ(outcome.boxes[0].first, "Cannot Strip / Split");
        EXPECT_EQ(outcome.boxes[0].second, "Cannot write file " + work + "/song.qrt: " + reasonOf(GetParam().fault) + ".");
        EXPECT_EQ(left, (std::map<std::string, std::string>{{"song.wma", merged}})) << "the song changed";
    }
    expectNoTemporaries(out);
}

// ---------------------------------------------------------------------------
// The played-songs lists

class ListsOnFullDisk : public SaveOnFullDisk {};

TEST_P(ListsOnFullDisk, ThePlayedSongsListsKeepWholeLinesAndTellTheirFailureOnce) {
    constexpr int drops = 8;
    // Long titles: a page of the small file system holds three lines.
    const auto title = [](int n) { return "Song " + std::to_string(n) + " " + std::string(1200, 'x'); };
    Scenario scenario;
    scenario.prepare = [](const std::string&) {};
    scenario.run = [&](const std::string& folder, const std::function<void()>& arm) {
        PlaylistWriter text(PlaylistWriter::text);
        PlaylistWriter csv(PlaylistWriter::csv);
        text.setBaseName(folder + "/mix");
        csv.setBaseName(folder + "/mix");
        text.start(0);
        csv.start(0);
        for (int n = 1; n <= drops; ++n) {
            for (PlaylistWriter* list : {&text, &csv}) list->writeLine(0, n * 44100, title(n), "Artist", "Label");
            if (n == 1) arm();
        }
        std::ostringstream running;
        running << "running=" << text.isRunning() << csv.isRunning() << "\n";
        return running.str();
    };
    scenario.sizeLimit = 4000;
    Outcome outcome;
    if (!runCase(scenario, outcome)) GTEST_SKIP() << "no small file system";

    EXPECT_EQ(outcome.values["running"], "00") << "a list runs on after its failure";
    const std::map<std::string, std::string> left = filesBelow(out);
    std::vector<std::pair<std::string, std::string>> told;
    for (const int mode : {PlaylistWriter::text, PlaylistWriter::csv}) {
        const std::string name = mode == PlaylistWriter::csv ? "mix.csv" : "mix.txt";
        SCOPED_TRACE(name);
        told.emplace_back("Playlist Stopped",
                          "Could not write to " + work + "/" + name + ": " + reasonOf(GetParam().fault) + ".");
        std::string lines = mode == PlaylistWriter::csv ? PlaylistWriter::csvHeader : "";
        int whole = -1;
        for (int n = 0; n <= drops; ++n) {
            if (n > 0)
                lines += mode == PlaylistWriter::csv ? PlaylistWriter::csvLine(title(n), "Artist", "Label")
                                                     : PlaylistWriter::textLine(0, n * 44100, title(n), "Artist", "Label");
            if (left.at(name) == lines) whole = n;
        }
        EXPECT_GE(whole, 1) << "the file holds " << left.at(name).size() << " bytes, not whole lines from the first";
        EXPECT_LT(whole, drops);
    }
    EXPECT_EQ(outcome.boxes, told);
}

// ---------------------------------------------------------------------------
// The settings save

class SettingsOnFullDisk : public SaveOnFullDisk {};

TEST_P(SettingsOnFullDisk, ASettingsSaveThatFailsAfterTheStartIsToldOnceAndTheStoreStaysWhole) {
    // The data folder is the work directory (mounted over in the child).
    homeVariable.reset();
    homeVariable.emplace("VELKARN_HOME", work);
    Scenario scenario;
    scenario.prepare = [](const std::string&) {};
    scenario.run = [&](const std::string& folder, const std::function<void()>& arm) {
        Velkarn& app = start();
        app.panelSettings()->save();  // with room: the store as it stands
        std::ostringstream values;
        const std::string beforeBytes = readFile(folder + "/registry.dat");
        arm();
        app.panelSettings()->save();  // SAVE
        stop();                       // the save at exit
        values << "whole=" << (readFile(folder + "/registry.dat") == beforeBytes) << "\n";
        return values.str();
    };
    scenario.sizeLimit = 2048;
    Outcome outcome;
    if (!runCase(scenario, outcome)) GTEST_SKIP() << "no small file system";

    EXPECT_EQ(outcome.values["whole"], "1") << "the store is not the one from before";
    EXPECT_EQ(outcome.boxes, (std::vector<std::pair<std::string, std::string>>{
                                 {"Settings Not Saved", "Cannot save the settings in the data folder " + work + ": " +
                                                            reasonOf(GetParam().fault) +
                                                            ". The settings saved before stay as they were."}}));
    expectNoTemporaries(out);
}

// ---------------------------------------------------------------------------
// The track database

class DatabaseOnFullDisk : public SaveOnFullDisk {};

TEST_P(DatabaseOnFullDisk, AFailedDatabaseRewriteIsLoggedEachTimeAndToldOnce) {
    testing_support::TemporaryDirectory sources;
    fixtures::makeSoxWav(sources.file("a.wav"), 0.2);
    const std::string audio = readFile(sources.file("a.wav"));
    Scenario scenario;
    scenario.prepare = [&](const std::string& folder) {
        for (int i = 0; i < 20; ++i) writeFile(folder + "/song" + std::to_string(100 + i) + ".wav", audio);
        // An info.zlt of an older tree: one song, with a long comment.
        BrowserRecord record;
        record.fileName = folder + "/song100.wav";
        record.comments = std::string(300, 'c');
        FileZLT::write(folder, {record});
    };
    scenario.run = [&](const std::string& folder, const std::function<void()>& arm) {
        const std::string info = readFile(folder + "/info.zlt");
        arm();
        for (int build = 0; build < 2; ++build) {
            BrowserData data;
            data.build(folder, nullptr);
        }
        std::ostringstream values;
        values << "logged=" << testing_support::countLog("Cannot write " + folder + "/info.zlt: ") << "\n";
        values << "whole=" << (readFile(folder + "/info.zlt") == info) << "\n";
        return values.str();
    };
    scenario.sizeLimit = 1024;  // the new file holds twenty paths: larger
    Outcome outcome;
    if (!runCase(scenario, outcome)) GTEST_SKIP() << "no small file system";

    EXPECT_EQ(outcome.values["whole"], "1") << "info.zlt is not the one from before";
    EXPECT_EQ(outcome.values["logged"], "2");
    EXPECT_EQ(outcome.boxes, (std::vector<std::pair<std::string, std::string>>{
                                 {"Track Database Not Saved",
                                  "Cannot write " + work + "/info.zlt: " + reasonOf(GetParam().fault) +
                                      ". Every build of the browser reads all its songs again until it can be "
                                      "written."}}));
    expectNoTemporaries(out);
}

std::vector<SaveCase> casesOf(std::initializer_list<const char*> operations) {
    std::vector<SaveCase> cases;
    for (const char* operation : operations)
        for (Fault fault : {Fault::NoSpaceHook, Fault::FileSizeLimit, Fault::SmallFileSystem})
            cases.push_back({operation, fault});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<SaveCase>& info) {
    std::string name = info.param.operation;
    std::string out;
    bool upper = true;
    for (char c : name) {
        if (c == ' ') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out + "_" + faultName(info.param.fault);
}

INSTANTIATE_TEST_SUITE_P(Saves, MapperSaveOnFullDisk, ::testing::ValuesIn(casesOf({"records beside", "records inside"})),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Saves, WmaToolsOnFullDisk, ::testing::ValuesIn(casesOf({"merge", "merge short of its end", "split"})),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Saves, ListsOnFullDisk, ::testing::ValuesIn(casesOf({"lists"})), caseName);
INSTANTIATE_TEST_SUITE_P(Saves, SettingsOnFullDisk, ::testing::ValuesIn(casesOf({"settings"})), caseName);
INSTANTIATE_TEST_SUITE_P(Saves, DatabaseOnFullDisk, ::testing::ValuesIn(casesOf({"database"})), caseName);

}  // namespace

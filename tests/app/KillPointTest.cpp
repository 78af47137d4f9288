// Every save killed at each of its writes, renames and removes: a recording
// of three seconds with its played-songs lists, the beat mapper's save of a
// WAV, MP3 and WMA song with the records beside it and inside it, a WAV,
// MP3 and WMA merge and split, a settings save and an info.zlt rewrite.
// After each kill the file under its own name is whole (the old or the new
// one; a recording lacks at most its last two seconds, a list none of the
// lines written before), a song opens with its beats, nothing else lies in
// the folder but the save's own temporaries, and the next save removes
// those.
#include "AppTestSupport.h"
#include "KillPoints.h"
#include "MetaDataFixtures.h"
#include "TestEnvironment.h"

#include "app/recording/PlaylistWriter.h"
#include "app/recording/Recorder.h"
#include "app/settings/VelkarnStartUpValues7.h"
#include "audio/readers/Beats.h"
#include "audio/output/FormatAudio.h"
#include "audio/readers/MetaDataFile.h"
#include "audio/readers/Mp3MetaDataTools.h"
#include "audio/readers/SampleDiskWMA.h"
#include "audio/readers/WavMetaDataTools.h"
#include "audio/readers/WmaMetaDataTools.h"
#include "framework/AudioEngineServices.h"
#include "framework/Log.h"
#include "framework/Support.h"
#include "platform/FileSystem.h"
#include "platform/UiScript.h"
#include "tools/BeatMapperEdit.h"
#include "tools/BrowserRecord.h"
#include "tools/FileZLT.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace {

using kill_points::Progress;
using kill_points::ChildRun;
using testing_support::readFile;
using testing_support::writeFile;

std::set<std::string> namesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

void emptyDirectory(const std::string& directory) {
    for (const std::string& name : namesIn(directory)) std::filesystem::remove_all(directory + "/" + name);
}

// The names in the folder that are none of the known files and no
// temporary.
std::set<std::string> strangers(const std::string& directory, const std::set<std::string>& known) {
    std::set<std::string> found;
    for (const std::string& name : namesIn(directory)) {
        if (known.count(name) != 0) continue;
        if (!platform::isTemporaryName(name)) found.insert(name);
    }
    return found;
}

using app_test::u32At;

class KillPoints : public ::testing::Test {
protected:
    void SetUp() override {
        setFatalErrorHook(throwFatalStop);
        platform::uiScript::enable();
    }
    void TearDown() override {
        platform::uiScript::disable();
        setFatalErrorHook(nullptr);
    }
    // No box was asked since the last call.
    static bool noBoxes() {
        const bool none = platform::uiScript::requests().empty();
        platform::uiScript::clearRequests();
        return none;
    }

    testing_support::TemporaryDirectory directory;
};

// ---------------------------------------------------------------------------
// A recording

TEST_F(KillPoints, AKilledRecordingIsAValidWavLackingAtMostItsLastTwoSeconds) {
    const std::string take = directory.file("take.wav");
    const std::string other = directory.file("other.wav");
    constexpr std::int32_t block = 11025;  // a quarter of a second
    constexpr int blocks = 12;
    auto record = [&](Progress& progress) {
        Recorder recorder(FormatAudio(), nullptr, 1.0f);
        recorder.setFileName(take);
        if (!recorder.start()) return;
        std::vector<float> left(block), right(block);
        for (int b = 0; b < blocks; ++b) {
            for (std::int32_t i = 0; i < block; ++i) {
                const std::int64_t k = std::int64_t{b} * block + i;
                left[static_cast<std::size_t>(i)] = static_cast<float>(k % 30011 - 15000) / 32768.0f;
                right[static_cast<std::size_t>(i)] = static_cast<float>(k % 7919) / 32768.0f;
            }
            const float* channels[2] = {left.data(), right.data()};
            recorder.process(nullptr, channels, block);
            while (recorder.framesWritten() < recorder.framesCopiedIn()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            progress.mark.store(recorder.framesWritten());
        }
        recorder.stop();
        recorder.setFileName(other);
    };
    std::string whole;  // the recording run to its end
    auto check = [&](const ChildRun& run) {
        EXPECT_TRUE(strangers(directory.path(), {"take.wav"}).empty());
        if (run.exited) {
            whole = readFile(take);
            EXPECT_EQ(whole.size(), 44u + std::size_t{block} * blocks * 4);
            EXPECT_EQ(u32At(whole, 40), block * blocks * 4);
            return true;
        }
        const std::string bytes = std::filesystem::exists(take) ? readFile(take) : std::string();
        if (bytes.size() < 44) {
            // Killed as the file was made: nothing was recorded yet.
            EXPECT_EQ(run.mark, 0) << bytes.size() << " bytes";
            return run.mark == 0;
        }
        const std::int64_t stated = u32At(bytes, 40) / 4;
        const bool header = bytes.compare(0, 4, whole, 0, 4) == 0 && bytes.compare(8, 32, whole, 8, 32) == 0 &&
                            u32At(bytes, 4) == u32At(bytes, 40) + 36;
        const bool held = 44 + stated * 4 <= static_cast<std::int64_t>(bytes.size());
        const bool recent = stated >= run.mark - 2 * 44100;
        const bool frames = held && bytes.compare(44, static_cast<std::size_t>(stated) * 4, whole, 44,
                                                  static_cast<std::size_t>(stated) * 4) == 0;
        EXPECT_TRUE(header) << "not a WAV header for what it states";
        EXPECT_TRUE(held) << "the header states " << stated << " frames; the file holds " << (bytes.size() - 44) / 4;
        EXPECT_TRUE(recent) << "the header states " << stated << " frames of " << run.mark << " written";
        EXPECT_TRUE(frames) << "the frames differ from the recording's";
        return header && held && recent && frames;
    };
    const kill_points::Summary summary =
        kill_points::killAtEveryOperation("recording of 3 s", [&] { emptyDirectory(directory.path()); }, record, check);
    EXPECT_GE(summary.points, blocks * 2);
    EXPECT_EQ(summary.whole, summary.points);
}

// ---------------------------------------------------------------------------
// Songs: the meta-data merge and split

// The song's name holds the old or the new song; the side files are each
// absent or as they were, and the data they carry is never nowhere; the
// next run of the same tool finishes the job and removes the temporaries.
struct SongStates {
    std::string song;  // the song's file name
    std::map<std::string, std::string> before, after;  // name -> bytes (a missing name: absent)
};

bool wholeAfterKill(const std::string& folder, const SongStates& states, const ChildRun& run) {
    std::set<std::string> known;
    for (const auto& [name, bytes] : states.before) known.insert(name);
    for (const auto& [name, bytes] : states.after) known.insert(name);
    const std::set<std::string> others = strangers(folder, known);
    EXPECT_TRUE(others.empty()) << *others.begin();
    const std::string song = readFile(folder + "/" + states.song);
    const bool old = song == states.before.at(states.song);
    const bool fresh = song == states.after.at(states.song);
    EXPECT_TRUE(old || fresh) << "the song is neither the old one nor the new one (" << run.operations << ")";
    // Each side file is absent or holds its bytes of before or after.
    bool sides = true;
    for (const std::string& name : known) {
        if (name == states.song || !std::filesystem::exists(folder + "/" + name)) continue;
        const std::string bytes = readFile(folder + "/" + name);
        const auto was = states.before.find(name);
        const auto is = states.after.find(name);
        const bool knownBytes = (was != states.before.end() && bytes == was->second) ||
                                 (is != states.after.end() && bytes == is->second);
        EXPECT_TRUE(knownBytes) << name << " holds strange bytes";
        sides = sides && knownBytes;
    }
    // Data the old song does not carry lives in the side files until the
    // new song carries it, and the other way round: with either song, the
    // side files of its state are all there.
    auto allPresent = [&](const std::map<std::string, std::string>& files, const char* when) {
        for (const auto& [name, bytes] : files) {
            if (name == states.song) continue;
            const bool present = std::filesystem::exists(folder + "/" + name);
            EXPECT_TRUE(present) << name << " is missing beside the " << when << " song";
            sides = sides && present;
        }
    };
    if (old) allPresent(states.before, "old");
    if (fresh) allPresent(states.after, "new");
    return others.empty() && (old || fresh) && sides;
}

// The folder after the next run of the tool: exactly the new files.
void expectFinishedByTheNextRun(const std::string& folder, const SongStates& states) {
    std::set<std::string> expected;
    for (const auto& [name, bytes] : states.after) {
        expected.insert(name);
        EXPECT_EQ(readFile(folder + "/" + name), bytes) << name;
    }
    EXPECT_EQ(namesIn(folder), expected);
}

struct ToolCase {
    const char* name;
    std::string song;
    bool (*tool)(const std::string& path);
    // Makes the starting files in the folder.
    std::function<void(const std::string& folder, const std::string& song)> make;
};

bool mergeWav(const std::string& path) { return mergeWavMetaData(path); }
bool mergeMp3(const std::string& path) { return mergeMp3MetaData(path); }
bool mergeWma(const std::string& path) { return mergeWmaMetaData(path); }
bool splitWav(const std::string& path) { return splitWavMetaData(path, false); }
bool splitWma(const std::string& path) { return splitWmaMetaData(path, false); }

TEST_F(KillPoints, AKilledMergeOrSplitLeavesTheOldSongOrTheNewOneAndTheNextRunFinishes) {
    Beats beats(44100);
    for (std::int32_t i = 0; i < 9; ++i) beats.appendBeat(i * 1234 + 255, i % 2 == 1);
    const std::string qrt = beats.metaDataBytes() + std::string("\xFF\xFB", 2);
    const std::string png = fixtures::pictureBytes();
    testing_support::TemporaryDirectory sources;
    fixtures::makeSoxWav(sources.file("song.wav"), 0.25);
    fixtures::makeLameMp3(sources.file("song.mp3"), 0.25);
    fixtures::makeFfmpegWma(sources.file("song.wma"), 0.25);
    auto withSides = [&](const std::string& folder, const std::string& song) {
        writeFile(folder + "/song.qrt", qrt);
        writeFile(folder + "/song.png", png);
        writeFile(folder + "/" + song, readFile(sources.file(song)));
    };
    const ToolCase cases[] = {
        {"WAV merge", "song.wav", mergeWav, withSides},
        {"WAV split", "song.wav", splitWav,
         [&](const std::string& folder, const std::string& song) {
             withSides(folder, song);
             mergeWavMetaData(folder + "/" + song);
         }},
        {"MP3 merge", "song.mp3", mergeMp3, withSides},
        {"WMA merge", "song.wma", mergeWma, withSides},
        {"WMA split", "song.wma", splitWma,
         [&](const std::string& folder, const std::string& song) {
             withSides(folder, song);
             mergeWmaMetaData(folder + "/" + song);
         }},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = directory.file(c.name);
        std::filesystem::create_directory(folder);
        const std::string song = folder + "/" + c.song;
        SongStates states{c.song, {}, {}};
        auto snapshot = [&](std::map<std::string, std::string>& files) {
            files.clear();
            for (const std::string& name : namesIn(folder)) files[name] = readFile(folder + "/" + name);
        };
        auto reset = [&] {
            emptyDirectory(folder);
            c.make(folder, c.song);
        };
        reset();
        snapshot(states.before);
        ASSERT_TRUE(noBoxes());
        auto run = [&](Progress&) { c.tool(song); };
        auto check = [&](const ChildRun& run) {
            if (run.exited) {
                snapshot(states.after);
                EXPECT_NE(states.after.at(c.song), states.before.at(c.song));
                return true;
            }
            const bool whole = wholeAfterKill(folder, states, run);
            // The next run of the same tool, here, finishes the job and
            // leaves nothing of the killed one.
            EXPECT_TRUE(c.tool(song));
            EXPECT_TRUE(noBoxes());
            expectFinishedByTheNextRun(folder, states);
            return whole;
        };
        const kill_points::Summary summary = kill_points::killAtEveryOperation(c.name, reset, run, check);
        EXPECT_GE(summary.points, 3);
        EXPECT_EQ(summary.whole, summary.points);
        std::filesystem::remove_all(folder);
    }
}

// ---------------------------------------------------------------------------
// The beat mapper's save: the records and the overview beside the song, then
// moved into it (records inside) or the song's own copy taken out (beside).

Beats beatsFrom(std::int32_t first) {
    Beats beats(44100);
    for (std::int32_t i = 0; i < 8; ++i) beats.appendBeat(first + i * 11025, i % 2 == 1);
    return beats;
}

TEST_F(KillPoints, AKilledBeatMapperSaveLeavesTheSongOpeningWithItsBeats) {
    SampleDiskWMA::installLoader();
    checkWmaLibrary();
    testing_support::TemporaryDirectory sources;
    fixtures::makeSoxWav(sources.file("song.wav"), 1.0);
    fixtures::makeLameMp3(sources.file("song.mp3"), 1.0);
    fixtures::makeFfmpegWma(sources.file("song.wma"), 1.0);
    const Beats old = beatsFrom(1000);
    const Beats fresh = beatsFrom(3000);
    BTSettings settings;
    settings.bpm = 240.0f;
    settings.strip[1] = 4;
    BeatsWriteSources records;
    records.settings = &settings;
    // What the save writes beside a song, whatever the song.
    std::map<std::string, std::string> written;
    {
        testing_support::TemporaryDirectory scratch;
        ASSERT_TRUE(BeatMapperEdit::writeSideFiles(scratch.file("song.wav"), fresh, records, 4, true));
        written["qrt"] = readFile(scratch.file("song.qrt"));
        written["png"] = readFile(scratch.file("song.png"));
    }
    const struct {
        const char* name;
        const char* song;
        bool inside;  // the records are kept in the song, else beside it
    } cases[] = {
        {"WAV save, records beside", "song.wav", false}, {"WAV save, records inside", "song.wav", true},
        {"MP3 save, records beside", "song.mp3", false}, {"MP3 save, records inside", "song.mp3", true},
        {"WMA save, records beside", "song.wma", false}, {"WMA save, records inside", "song.wma", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = directory.file(c.name);
        std::filesystem::create_directory(folder);
        const std::string song = folder + "/" + c.song;
        const std::string qrt = withExtension(c.song, "qrt");
        const std::string png = withExtension(c.song, "png");
        auto snapshot = [&](std::map<std::string, std::string>& files) {
            files.clear();
            for (const std::string& name : namesIn(folder)) files[name] = readFile(folder + "/" + name);
        };
        auto reset = [&] {
            emptyDirectory(folder);
            writeFile(song, readFile(sources.file(c.song)));
            BeatMapperEdit::writeSideFiles(song, old, records, 4, true);
            if (c.inside) BeatMapperEdit::placeMetaData(song, true);
        };
        auto save = [&] {
            if (BeatMapperEdit::writeSideFiles(song, fresh, records, 4, true))
                BeatMapperEdit::placeMetaData(song, c.inside);
        };
        // The song opens with the old beats or the new ones and a picture
        // that decodes (each from wherever it is kept).
        auto opens = [&](std::int32_t& first) {
            first = kill_points::firstBeatOfSong(song);
            EXPECT_TRUE(first == 1000 || first == 3000) << "no beats of either save: " << first;
            return first == 1000 || first == 3000;
        };
        std::map<std::string, std::string> before, after;
        reset();
        snapshot(before);
        ASSERT_TRUE(noBoxes());
        auto check = [&](const ChildRun& run) {
            std::int32_t first = 0;
            if (run.exited) {
                snapshot(after);
                EXPECT_TRUE(opens(first));
                EXPECT_EQ(first, 3000);
                return true;
            }
            const std::set<std::string> others = strangers(folder, {c.song, qrt, png});
            EXPECT_TRUE(others.empty()) << *others.begin();
            const std::string now = readFile(song);
            const bool songWhole = now == before.at(c.song) || now == after.at(c.song);
            EXPECT_TRUE(songWhole) << "the song is neither the old one nor the new one";
            bool sidesWhole = true;
            for (const auto& [name, extension] : {std::pair{qrt, "qrt"}, std::pair{png, "png"}}) {
                if (!std::filesystem::exists(folder + "/" + name)) continue;
                const std::string bytes = readFile(folder + "/" + name);
                const bool known = bytes == written.at(extension) || (before.count(name) != 0 && bytes == before.at(name));
                EXPECT_TRUE(known) << name << " holds " << bytes.size() << " strange bytes";
                sidesWhole = sidesWhole && known;
            }
            const bool whole = others.empty() && songWhole && sidesWhole && opens(first);
            // The next save, here, finishes the job and leaves nothing of
            // the killed one.
            save();
            EXPECT_TRUE(noBoxes());
            std::map<std::string, std::string> finished;
            snapshot(finished);
            if (std::string(c.song) == "song.wma") {
                // The tag library may lay the header out afresh: the files
                // are the same ones, holding the same records.
                EXPECT_EQ(namesIn(folder), [&] {
                    std::set<std::string> names;
                    for (const auto& [name, bytes] : after) names.insert(name);
                    return names;
                }());
                EXPECT_TRUE(opens(first));
                EXPECT_EQ(first, 3000);
            } else {
                EXPECT_TRUE(finished == after) << "the next save left other files";
            }
            return whole;
        };
        const kill_points::Summary summary = kill_points::killAtEveryOperation(c.name, reset, [&](Progress&) { save(); }, check);
        EXPECT_GE(summary.points, 4);
        EXPECT_EQ(summary.whole, summary.points);
        std::filesystem::remove_all(folder);
    }
    setWmaLibraryLoader({}, {});
    checkWmaLibrary();
}

// ---------------------------------------------------------------------------
// The played-songs lists

TEST_F(KillPoints, AKilledRunOfThePlayedSongsListsKeepsEveryLineWrittenBeforeIt) {
    const std::string base = directory.file("mix");
    constexpr int drops = 6;
    auto line = [](int mode, int n) {
        const std::string title = "Song " + std::to_string(n);
        return mode == PlaylistWriter::csv ? PlaylistWriter::csvLine(title, "Artist", "Label")
                                           : PlaylistWriter::textLine(n % 2, n * 44100, title, "Artist", "Label");
    };
    auto run = [&](Progress& progress) {
        PlaylistWriter text(PlaylistWriter::text);
        PlaylistWriter csv(PlaylistWriter::csv);
        text.setBaseName(base);
        csv.setBaseName(base);
        text.start(0);
        csv.start(0);
        for (int n = 1; n <= drops; ++n) {
            for (PlaylistWriter* list : {&text, &csv})
                list->writeLine(n % 2, n * 44100, "Song " + std::to_string(n), "Artist", "Label");
            progress.mark.store(n);
        }
        text.stop(drops * 44100);
        csv.stop(drops * 44100);
    };
    auto check = [&](const ChildRun& result) {
        EXPECT_TRUE(strangers(directory.path(), {"mix.txt", "mix.csv"}).empty());
        bool whole = true;
        for (const int mode : {PlaylistWriter::text, PlaylistWriter::csv}) {
            const std::string path = base + (mode == PlaylistWriter::csv ? ".csv" : ".txt");
            const std::string bytes = std::filesystem::exists(path) ? readFile(path) : std::string();
            std::string lines = mode == PlaylistWriter::csv ? PlaylistWriter::csvHeader : "";
            // The file holds whole lines, every one written before the
            // kill, and at most the one being written as it came.
            int held = -1;
            for (int n = 0; n <= drops; ++n) {
                if (n > 0) lines += line(mode, n);
                if (bytes == lines) held = n;
            }
            if (bytes.empty() && result.mark == 0) held = 0;  // killed before the header
            const bool kept = held >= result.mark && (result.exited ? held == drops : held <= result.mark + 1);
            EXPECT_TRUE(kept) << path << " holds " << bytes.size() << " bytes, " << held << " whole lines; "
                              << result.mark << " drops were written";
            whole = whole && kept;
        }
        return whole;
    };
    const kill_points::Summary summary = kill_points::killAtEveryOperation(
        "played-songs lists", [&] { emptyDirectory(directory.path()); }, run, check);
    EXPECT_GE(summary.points, drops * 2);
    EXPECT_EQ(summary.whole, summary.points);
}

// ---------------------------------------------------------------------------
// The settings store and the track database

TEST_F(KillPoints, AKilledSettingsSaveKeepsTheStoreWholeAndTheNextSaveTidiesUp) {
    testing_support::ScopedEnvironment home("VELKARN_HOME", directory.path());
    const std::string store = directory.file("registry.dat");
    VelkarnStartUpValues7 old;
    std::strcpy(old.rootDirectories[0], "/music/old");
    VelkarnStartUpValues7 fresh;
    std::strcpy(fresh.rootDirectories[0], "/music/new");
    std::strcpy(fresh.rootDirectories[3], "/music/more");
    std::string before, after;
    auto reset = [&] {
        emptyDirectory(directory.path());
        old.save();
        before = readFile(store);
    };
    auto check = [&](const ChildRun& run) {
        const std::set<std::string> others = strangers(directory.path(), {"registry.dat", "MRT.log"});
        EXPECT_TRUE(others.empty()) << *others.begin();
        const std::string now = readFile(store);
        if (run.exited) after = now;
        EXPECT_TRUE(now == before || now == after) << "the store is neither the old one nor the new one";
        const bool whole = others.empty() && (now == before || now == after);
        fresh.save();
        EXPECT_EQ(readFile(store), after);
        std::set<std::string> left = namesIn(directory.path());
        left.erase("MRT.log");
        EXPECT_EQ(left, std::set<std::string>{"registry.dat"}) << "the next save removes the temporaries";
        return whole;
    };
    const kill_points::Summary summary =
        kill_points::killAtEveryOperation("settings save", reset, [&](Progress&) { fresh.save(); }, check);
    EXPECT_GE(summary.points, 3);
    EXPECT_EQ(summary.whole, summary.points);
}

TEST_F(KillPoints, AKilledDatabaseRewriteKeepsInfoZltWholeAndTheNextRewriteTidiesUp) {
    const std::string music = directory.path();
    for (const char* song : {"a.wav", "b.mp3"}) writeFile(directory.file(song), "audio");
    auto record = [&](const char* name, float tempo) {
        BrowserRecord r;
        r.analyzed = tempo > 0.0f;
        r.tempo = tempo;
        r.title = std::string("Title of ") + name;
        r.artist = "Artist";
        r.fileName = music + "/" + name;
        r.lastWriteTime = 132000000000000000ULL;
        return r;
    };
    const std::vector<BrowserRecord> old = {record("a.wav", 0.0f)};
    std::vector<BrowserRecord> fresh = {record("a.wav", 123.5f), record("b.mp3", 98.0f)};
    // Big enough (5 KB) that the stream hands it to the system in more than
    // one piece, so a kill can leave a part of it on the disk.
    for (int i = 0; i < 10; ++i) {
        fresh.push_back(record(("song" + std::to_string(i) + ".wav").c_str(), 100.0f + i));
        fresh.back().comments = std::string(400, static_cast<char>('a' + i));
    }
    ASSERT_GT(FileZLT::encodedSize(fresh), 4096 + 1024);
    const std::string info = directory.file("info.zlt");
    std::string before, after;
    const std::set<std::string> known = {"a.wav", "b.mp3", "info.zlt"};
    auto reset = [&] {
        std::filesystem::remove(info);
        for (const std::string& name : strangers(music, known)) std::filesystem::remove(directory.file(name));
        FileZLT::write(music, old);
        before = readFile(info);
    };
    auto check = [&](const ChildRun& run) {
        const std::set<std::string> others = strangers(music, known);
        EXPECT_TRUE(others.empty()) << *others.begin();
        const std::string now = readFile(info);
        if (run.exited) after = now;
        EXPECT_TRUE(now == before || now == after) << "info.zlt is neither the old one nor the new one";
        const bool whole = others.empty() && (now == before || now == after);
        FileZLT::write(music, fresh);
        EXPECT_EQ(readFile(info), after);
        EXPECT_EQ(namesIn(music), known) << "the next rewrite removes the temporaries";
        return whole;
    };
    const kill_points::Summary summary =
        kill_points::killAtEveryOperation("info.zlt rewrite", reset, [&](Progress&) { FileZLT::write(music, fresh); }, check);
    EXPECT_GE(summary.points, 3);
    EXPECT_EQ(summary.whole, summary.points);
}

}  // namespace

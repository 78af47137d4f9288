/*
 * Tests the WAV meta-data tools: a merge folds the song.qrt and song.png side files into the song
 * as "qrt " and "png " chunks, a split writes them back out as side files, and a strip drops them.
 * Each test builds a folder, runs a tool and then checks the recorded message boxes, the folder
 * listing, the chunk order and the bytes of the song. UI requests are recorded by uiScript and
 * read back through boxes(). File hooks make chosen operations fail so the tests can check that a
 * failure restores the song. sox and a Python RIFF walker check that a merged song can still be
 * read.
 */
#include "FrameworkTest.h"
#include "MetaDataFixtures.h"
#include "TestEnvironment.h"

#include "audio/readers/Beats.h"
#include "audio/readers/WavMetaDataTools.h"
#include "framework/StringException.h"
#include "platform/FileSystem.h"
#include "platform/UiScript.h"

#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <set>

using fixtures::RiffChunk;

namespace {

// Only the bare names go in, and a std::set sorts them, so a whole folder compares with one
// EXPECT_EQ whatever order the directory lists it in.
std::set<std::string> filesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

// The ids in file order, so a test can check where a tool put each chunk.
std::vector<std::string> chunkIds(const std::string& bytes) {
    std::vector<std::string> ids;
    for (const RiffChunk& chunk : fixtures::parseRiff(bytes)) ids.push_back(chunk.id);
    return ids;
}

class WavTools : public FrameworkTest {
protected:
    // The base SetUp runs first; the song is then 0.25 s of sox audio, and its unchanged bytes are
    // kept in original_ for byte-for-byte comparisons.
    void SetUp() override {
        FrameworkTest::SetUp();
        // Enabled before any tool runs, so every message box a tool raises is recorded as a
        // request that boxes() can read.
        platform::uiScript::enable();
        song_ = directory_.file("song.wav");
        fixtures::makeSoxWav(song_, 0.25);
        original_ = testing_support::readFile(song_);
        Beats beats(44100);
        // Nine beats at 255, 1489, 2723 and so on, 1234 frames apart; the odd-numbered ones carry
        // the true flag, so both flag values go through the tools.
        for (std::int32_t i = 0; i < 9; ++i) beats.appendBeat(i * 1234 + 255, i % 2 == 1);
        qrt_ = beats.metaDataBytes();
        // The tools carry the image's bytes as they stand; an odd size makes
        // the pad matter.
        png_ = fixtures::pictureBytes();
    }
    // Disabling the script and clearing the fault hook before the base TearDown keeps one test's
    // recorded requests and injected failures from reaching the next test.
    void TearDown() override {
        platform::uiScript::disable();
        platform::setFileFaultHook({});
        FrameworkTest::TearDown();
    }

    // The side files take the song's name with the .qrt and .png extensions; this is the pair a
    // merge looks for and a split writes.
    void writeSides() {
        testing_support::writeFile(directory_.file("song.qrt"), qrt_);
        testing_support::writeFile(directory_.file("song.png"), png_);
    }
    std::vector<std::pair<std::string, std::string>> boxes() {
        std::vector<std::pair<std::string, std::string>> shown;
        for (const platform::UiRequest& request : platform::uiScript::requests()) shown.emplace_back(request.caption, request.text);
        return shown;
    }
    // The scratch file is removed again so that it never appears in a later filesIn() listing.
    std::string raw(const std::string& wav) {
        fixtures::runTool({"sox", wav, "-t", "raw", "-e", "signed-integer", "-b", "16", directory_.file("raw.tmp")});
        std::string bytes = testing_support::readFile(directory_.file("raw.tmp"));
        std::filesystem::remove(directory_.file("raw.tmp"));
        return bytes;
    }

    testing_support::TemporaryDirectory directory_;
    std::string song_;
    std::string original_;
    std::string qrt_;
    std::string png_;
};

// Starting layout: LIST, fmt, old qrt, data, old png, junk. The merge must drop both old chunks,
// keep the others in their order and append the new qrt and then the png.
TEST_F(WavTools, MergeKeepsTheChunkOrderAndAppendsTheSideFiles) {
    // The song already holds old meta-data chunks between others.
    std::vector<RiffChunk> chunks = fixtures::parseRiff(original_);
    chunks.insert(chunks.begin() + 1, RiffChunk{"qrt ", "old qrt"});
    chunks.insert(chunks.begin(), RiffChunk{"LIST", "odd"});
    chunks.push_back(RiffChunk{"png ", "old png"});
    chunks.push_back(RiffChunk{"junk", "12345"});
    testing_support::writeFile(song_, fixtures::writeRiff(chunks));
    writeSides();

    EXPECT_TRUE(mergeWavMetaData(song_));
    EXPECT_TRUE(boxes().empty());
    // The side files are used up: after a successful merge only the song is left in the folder.
    EXPECT_EQ(filesIn(directory_.path()), (std::set<std::string>{"song.wav"}));
    const std::string merged = testing_support::readFile(song_);
    EXPECT_EQ(chunkIds(merged), (std::vector<std::string>{"LIST", "fmt ", "data", "junk", "qrt ", "png "}));
    // The RIFF size field at offset 4 must count every byte after the first 8, so it has to grow
    // with the appended chunks.
    EXPECT_EQ(fixtures::loadInt32le(merged, 4), static_cast<std::int32_t>(merged.size() - 8));
    std::vector<RiffChunk> after = fixtures::parseRiff(merged);
    EXPECT_EQ(after[4].body, qrt_);
    EXPECT_EQ(after[5].body, png_);
    EXPECT_EQ(merged.size() % 2, 0u);  // the odd png chunk has its pad

    // Accepted by an independent walker and by sox, with the same samples.
    EXPECT_EQ(testing_support::runPython("audio/riff_walk.py", {song_}),
              "LIST 3\nfmt  16\ndata 44100\njunk 5\nqrt  " + std::to_string(qrt_.size()) + "\npng  " +
                  std::to_string(png_.size()) + "\n");
    const std::string originalPath = directory_.file("original.wav");
    testing_support::writeFile(originalPath, original_);
    // Both files go through the same sox decode, so the chunks the merge added must leave the
    // samples unchanged.
    EXPECT_EQ(raw(song_), raw(originalPath));
}

// An embedded chunk without a side file stays in its place: a merge after
// one interrupted between removing the two side files loses nothing.
TEST_F(WavTools, MergeKeepsAnEmbeddedChunkThatHasNoSideFile) {
    std::vector<RiffChunk> chunks = fixtures::parseRiff(original_);
    chunks.insert(chunks.begin() + 1, RiffChunk{"qrt ", "old qrt"});
    chunks.push_back(RiffChunk{"png ", "old png"});
    // In each case only one side file exists. Its chunk is replaced and moves to the end, and the
    // other embedded chunk keeps its old body and its place. With only the PNG side file, the png
    // chunk was already last, so it keeps its place.
    const struct {
        const char* what;
        bool qrt, png;
        std::vector<std::string> ids;
        std::string qrtBody, pngBody;
    } cases[] = {
        {"QRT side file only", true, false, {"fmt ", "data", "png ", "qrt "}, qrt_, "old png"},
        {"PNG side file only", false, true, {"fmt ", "qrt ", "data", "png "}, "old qrt", png_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::writeFile(song_, fixtures::writeRiff(chunks));
        if (c.qrt) testing_support::writeFile(directory_.file("song.qrt"), qrt_);
        if (c.png) testing_support::writeFile(directory_.file("song.png"), png_);
        EXPECT_TRUE(mergeWavMetaData(song_));
        EXPECT_TRUE(boxes().empty());
        // Even with one side file, the folder must end with the song alone.
        EXPECT_EQ(filesIn(directory_.path()), (std::set<std::string>{"song.wav"}));
        const std::vector<RiffChunk> after = fixtures::parseRiff(testing_support::readFile(song_));
        std::vector<std::string> ids;
        for (const RiffChunk& chunk : after) {
            ids.push_back(chunk.id);
            if (chunk.id == "qrt ") {
                EXPECT_EQ(chunk.body, c.qrtBody);
            }
            if (chunk.id == "png ") {
                EXPECT_EQ(chunk.body, c.pngBody);
            }
        }
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(WavTools, SplitGivesBackTheSideFilesAndTheOriginalByteForByte) {
    writeSides();
    ASSERT_TRUE(mergeWavMetaData(song_));
    // The merge must have changed the song; otherwise the byte-for-byte restore below would prove
    // nothing.
    ASSERT_NE(testing_support::readFile(song_), original_);

    EXPECT_TRUE(splitWavMetaData(song_, false));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(testing_support::readFile(song_), original_);
    EXPECT_EQ(testing_support::readFile(directory_.file("song.qrt")), qrt_);
    EXPECT_EQ(testing_support::readFile(directory_.file("song.png")), png_);
    EXPECT_EQ(filesIn(directory_.path()), (std::set<std::string>{"song.wav", "song.qrt", "song.png"}));

    // The first merge used up the side files and the split wrote them again, so this merge folds
    // them in once more. The strip then drops the chunks without writing side files, which is why
    // only song.wav is left.
    ASSERT_TRUE(mergeWavMetaData(song_));
    EXPECT_TRUE(stripWavMetaData(song_));
    EXPECT_EQ(testing_support::readFile(song_), original_);
    EXPECT_EQ(filesIn(directory_.path()), (std::set<std::string>{"song.wav"}));
}

TEST_F(WavTools, OtherNamesAndNothingToDo) {
    testing_support::writeFile(directory_.file("song.mp3"), "ID3");
    // Only .wav names are handled: every other extension returns false, even when a file of that
    // name exists, as song.mp3 does here.
    EXPECT_FALSE(mergeWavMetaData(directory_.file("song.wma")));
    EXPECT_FALSE(splitWavMetaData(directory_.file("song.mp3"), false));
    EXPECT_FALSE(splitWavMetaData(directory_.file("song.wma"), false));
    EXPECT_FALSE(stripWavMetaData(directory_.file("song.flac")));
    // No side files: the merge leaves the song alone; nothing inside: the
    // split and the strip leave it alone, not even written again.
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::filesystem::last_write_time(song_, longAgo);
    EXPECT_TRUE(mergeWavMetaData(song_));
    EXPECT_TRUE(splitWavMetaData(song_, false));
    EXPECT_TRUE(stripWavMetaData(song_));
    EXPECT_EQ(testing_support::readFile(song_), original_);
    EXPECT_EQ(std::filesystem::last_write_time(song_), longAgo);
    EXPECT_EQ(filesIn(directory_.path()), (std::set<std::string>{"song.wav", "song.mp3"}));
    EXPECT_TRUE(boxes().empty());
}

// A file named song.tmp blocks both tools. They still return true, but they change neither the
// song nor the side files and name the stale file in a box.
TEST_F(WavTools, AStaleTemporaryFileChangesNothingAndIsNamed) {
    const std::string tmp = directory_.file("song.tmp");
    writeSides();
    testing_support::writeFile(tmp, "stale");
    EXPECT_TRUE(mergeWavMetaData(song_));
    EXPECT_EQ(testing_support::readFile(song_), original_);
    EXPECT_EQ(filesIn(directory_.path()), (std::set<std::string>{"song.wav", "song.qrt", "song.png", "song.tmp"}));

    // A song holding its meta-data, split beside a stale temporary file.
    ASSERT_TRUE(platform::removeFile(tmp));
    ASSERT_TRUE(mergeWavMetaData(song_));
    const std::string merged = testing_support::readFile(song_);
    testing_support::writeFile(tmp, "stale");
    EXPECT_TRUE(splitWavMetaData(song_, false));
    // requests were not cleared after the first merge, so the "Cannot Merge" box from above is
    // still recorded ahead of the split's own box.
    EXPECT_EQ(boxes(), (std::vector<std::pair<std::string, std::string>>{
                           {"Cannot Merge", "please delete or rename " + tmp + "."},
                           {"Cannot Strip / Split", "please delete or rename " + tmp + "."}}));
    EXPECT_EQ(testing_support::readFile(song_), merged);
    EXPECT_EQ(testing_support::readFile(tmp), "stale");
    // The split is refused before any side file is written: only the song and the stale temporary
    // remain.
    EXPECT_EQ(filesIn(directory_.path()), (std::set<std::string>{"song.wav", "song.tmp"}));
}

// The new song is written beside it under a temporary name and renamed
// over it: a failure on the way leaves the song as it was and nothing
// behind. A split's side files take their names before the song is
// replaced, so a failing replace of the song leaves them holding what the
// song carries. The split makes the song's temporary first, then the side
// files' in order.
TEST_F(WavTools, FailuresRestoreTheSongAndLeaveNoPartialFile) {
    // Each case is one operation (write, close, rename, open) failing at one point; the song must
    // come out unchanged, with the expected box and folder.
    const std::string song = song_;
    const std::string eio = "the disk reported an error.";
    const struct {
        const char* what;
        bool merge;
        platform::FileOperation operation;
        int temporary;            // the temporary whose operation fails, or -1:
        std::string failingPath;  // the start of the native path whose operation fails
        std::pair<std::string, std::string> box;
        // Only the failed rename of the song itself leaves side files, because they take their
        // names before the song is replaced and then hold the song's meta-data.
        bool sidesFromTheSong;
    } cases[] = {
        {"merge: writing the new song", true, platform::FileOperation::Write, 0, "", {"Cannot Merge", "Cannot write file " + song + ": " + eio}, false},
        {"merge: closing the new song", true, platform::FileOperation::Close, 0, "", {"Cannot Merge", "Cannot write file " + song + ": " + eio}, false},
        {"merge: renaming the song", true, platform::FileOperation::Rename, 0, "", {"Cannot Merge", "Cannot rename file (file might be playing)."}, false},
        {"merge: reading the song", true, platform::FileOperation::Open, -1, song, {"Cannot Merge", "Cannot open file " + song + "."}, false},
        {"split: writing the new song", false, platform::FileOperation::Write, 0, "", {"Cannot Strip / Split", "Cannot write file " + song + ": " + eio}, false},
        {"split: renaming the song", false, platform::FileOperation::Rename, 0, "",
         {"Cannot Strip / Split", "Cannot rename file (file might be playing)."}, true},
        {"split: renaming a side file", false, platform::FileOperation::Rename, 1, "",
         {"Cannot Strip / Split", "Cannot write file " + directory_.file("song.qrt") + ": " + eio}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Split works on a song holding the meta-data.
        testing_support::writeFile(song_, original_);
        writeSides();
        if (!c.merge) {
            ASSERT_TRUE(mergeWavMetaData(song_));
        }
        const std::string before = testing_support::readFile(song_);
        // The folder as it stands before the call is the expected folder afterwards: every
        // temporary must be gone, whether the operation succeeded or failed.
        std::set<std::string> filesAfter = filesIn(directory_.path());
        if (c.sidesFromTheSong) filesAfter.insert({"song.qrt", "song.png"});
        platform::uiScript::clearRequests();
        // A non-negative index fails the given operation on that temporary (0 is the song's, then
        // the side files' in order). Otherwise the fault hook matches on the path, and
        // rfind(prefix, 0) == 0 is the starts-with test. The "reading the song" case fails the
        // open of the song itself.
        if (c.temporary >= 0) {
            platform::setFileErrorHook(testing_support::failOnTemporary(c.temporary, c.operation));
        } else {
            platform::setFileFaultHook([&](platform::FileOperation operation, const std::string& path) {
                return operation == c.operation && path.rfind(c.failingPath, 0) == 0;
            });
        }
        // A tool returns true even when it reports a failure in a box; the box, the song and the
        // folder show what happened.
        EXPECT_TRUE(c.merge ? mergeWavMetaData(song_) : splitWavMetaData(song_, false));
        platform::setFileFaultHook({});
        EXPECT_EQ(boxes(), (std::vector<std::pair<std::string, std::string>>{c.box}));
        EXPECT_EQ(testing_support::readFile(song_), before);
        EXPECT_EQ(filesIn(directory_.path()), filesAfter);
        if (c.sidesFromTheSong) {
            EXPECT_EQ(testing_support::readFile(directory_.file("song.qrt")), qrt_);
            EXPECT_EQ(testing_support::readFile(directory_.file("song.png")), png_);
        }
        // Removing every file gives the next case an empty folder, so no temporary or side file is
        // carried over.
        for (const std::string& name : filesIn(directory_.path())) std::filesystem::remove(directory_.file(name));
    }
}

TEST_F(WavTools, SplitSideFileFailuresKeepTheEarlierSideFiles) {
    writeSides();
    ASSERT_TRUE(mergeWavMetaData(song_));
    const std::string merged = testing_support::readFile(song_);
    testing_support::writeFile(directory_.file("song.qrt"), "earlier side file");
    // The song's temporary, the records', then the picture's.
    platform::setFileErrorHook(testing_support::failOnTemporary(2, platform::FileOperation::Write));
    EXPECT_TRUE(splitWavMetaData(song_, false));
    platform::setFileFaultHook({});
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], (std::pair<std::string, std::string>{"Cannot Strip / Split",
                                                                "Cannot write file " + directory_.file("song.png") +
                                                                    ": the disk reported an error."}));
    EXPECT_EQ(testing_support::readFile(song_), merged);
    // The existing song.qrt keeps what it held before, and no song.png is made, so a later failure
    // does not destroy an earlier side file.
    EXPECT_EQ(testing_support::readFile(directory_.file("song.qrt")), "earlier side file");
    EXPECT_EQ(filesIn(directory_.path()), (std::set<std::string>{"song.wav", "song.qrt"}));
}

TEST_F(WavTools, TheTextsOfSongsTheMergeRefuses) {
    // Each case breaks one thing in a well-formed song; the merge must name it in a box and leave
    // the song and both side files untouched.
    std::vector<RiffChunk> chunks = fixtures::parseRiff(original_);
    std::vector<RiffChunk> noData = {chunks[0]};
    std::vector<RiffChunk> noFmt = {chunks[1]};
    std::vector<RiffChunk> floatFmt = {{"fmt ", fixtures::fmtBody(3, 2, 44100, 32)}, chunks[1]};
    std::string notRiff = original_, notWave = original_;
    // Byte 1 turns "RIFF" into "RXFF"; byte 10 falls inside the "WAVE" form type at offsets 8 to
    // 11.
    notRiff[1] = 'X';
    notWave[10] = 'X';
    const std::pair<std::string, std::string> cases[] = {
        {notRiff, "The .WAV file is not a RIFF file."},
        {notWave, "The .WAV file is not a WAVE file."},
        {fixtures::writeRiff(noFmt), "The .WAV file does not contain a FMT chunk."},
        {fixtures::writeRiff(noData), "The .WAV file does not have a DATA chunk."},
        {fixtures::writeRiff(floatFmt), "The .WAV audio format is neither PCM, nor MP3."},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(text);
        testing_support::writeFile(song_, bytes);
        writeSides();
        platform::uiScript::clearRequests();
        EXPECT_TRUE(mergeWavMetaData(song_));
        EXPECT_EQ(boxes(), (std::vector<std::pair<std::string, std::string>>{{"Cannot Merge", text}}));
        EXPECT_EQ(testing_support::readFile(song_), bytes);
        EXPECT_EQ(filesIn(directory_.path()), (std::set<std::string>{"song.wav", "song.qrt", "song.png"}));
    }
    // Split names the first two as well.
    testing_support::writeFile(song_, notWave);
    platform::uiScript::clearRequests();
    EXPECT_TRUE(splitWavMetaData(song_, false));
    EXPECT_EQ(boxes(), (std::vector<std::pair<std::string, std::string>>{{"Cannot Strip / Split", "The .WAV file is not a WAVE file."}}));
    EXPECT_EQ(testing_support::readFile(song_), notWave);
}

// What a killed merge left in the folder (its writer, of this machine, no
// longer runs) goes with the next merge there, whichever song it was for;
// the temporary of a writer that still runs stays, and so does every name
// of another pattern (earlier versions', other programs').
TEST_F(WavTools, TheNextMergeRemovesTemporariesOfWritersThatNoLongerRun) {
    // gone copies this process's writer and changes only the pid to one that has ended, so its
    // temporaries look like those of a writer on this machine that no longer runs.
    const std::string ended = std::to_string(testing_support::endedProcessId());
    platform::TemporaryWriter gone = platform::thisTemporaryWriter();
    gone.pid = std::stol(ended);
    const std::string dead[] = {platform::temporaryName(gone, 0), platform::temporaryName(gone, 1)};
    // Kept: a temporary of this running writer, and three names that only look like temporaries,
    // with the ended pid in other patterns.
    const std::string kept[] = {platform::temporaryName(platform::thisTemporaryWriter(), 999),
                                "song.wav.part" + ended + "-0", ".velkarn-" + ended + "-0.part", "song.wav.partly"};
    for (const std::string& name : dead) testing_support::writeFile(directory_.file(name), "half a song");
    for (const std::string& name : kept) testing_support::writeFile(directory_.file(name), "half a song");
    writeSides();
    // The merge is for song.wav, yet it clears the dead writer's temporaries whatever song they
    // were for, while the side files are used up as usual.
    ASSERT_TRUE(mergeWavMetaData(song_));
    EXPECT_TRUE(boxes().empty());
    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert("song.wav");
    EXPECT_EQ(filesIn(directory_.path()), expected);
}

}  // namespace

/*
 * Tests the tools that move a song's side files (the beat records and the picture) into and out of
 * an MP3 file, and the wrap of an MP3 song into a WAV file. Merge embeds the side files as one
 * stuffed block after the MP3 data and before any ID3v1 tag, then deletes them. Split gives them
 * back and restores the plain song; strip drops the block without writing side files. The Mp3Tools
 * fixture makes a real MP3 song and the side-file bytes, and turns on scripted UI so the message
 * boxes the tools raise can be checked through boxes(). Each case clears the directory and the
 * recorded requests first, because its checks compare the exact set of files and boxes.
 */
#include "FrameworkTest.h"
#include "MetaDataFixtures.h"
#include "TestEnvironment.h"

#include "audio/readers/Beats.h"
#include "audio/readers/Mp3EndBlock.h"
#include "audio/readers/Mp3MetaDataTools.h"
#include "audio/readers/SampleDiskMP3.h"
#include "audio/readers/WavMetaDataTools.h"
#include "framework/files/FileDisk.h"
#include "platform/FileSystem.h"
#include "platform/UiScript.h"

#include <cstring>
#include <filesystem>
#include <set>

namespace {

using Boxes = std::vector<std::pair<std::string, std::string>>;

// Only file names are collected, not full paths, so results compare directly with literal names;
// the set makes the order of the directory listing irrelevant.
std::set<std::string> filesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

// The title holds 0xFF 0xFB, an MPEG sync look-alike, so the tag tests that merge and split pass
// tag bytes through untouched; resize pads with spaces to the fixed 128 bytes of an ID3v1 tag.
std::string id3v1Tag() {
    std::string tag = "TAG" + std::string("Title with \xFF\xFB inside");
    tag.resize(128, ' ');
    return tag;
}

// A leading tag with a title frame and 16 bytes of padding, which must stay in front of the MP3
// data through merge, split and the WAV wrap.
std::string leadingId3v2() {
    fixtures::Id3Tag tag;
    tag.frames.push_back({"TIT2", fixtures::textBody("Leading tag")});
    tag.padding = 16;
    return fixtures::writeId3(tag);
}

class Mp3Tools : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // With the UI scripted, boxes are collected as requests instead of being shown, so a test
        // can run unattended and still check captions and texts.
        platform::uiScript::enable();
        song_ = directory_.file("song.mp3");
        fixtures::makeLameMp3(song_, 0.5);
        mp3_ = testing_support::readFile(song_);
        Beats beats(44100);
        // Seven beats 5001 samples apart from sample 17; i % 3 == 0 sets the flag on beats 0, 3
        // and 6.
        for (std::int32_t i = 0; i < 7; ++i) beats.appendBeat(i * 5001 + 17, i % 3 == 0);
        // The side files carry sync look-alikes, which the block must hide.
        qrt_ = beats.metaDataBytes() + std::string("\xFF\xFB\xFF\xFF\x00\xFF", 6);
        png_ = fixtures::pictureBytes();
    }
    void TearDown() override {
        platform::uiScript::disable();
        // The fault hook is reset so a failing file operation set by one case cannot reach the
        // next test.
        platform::setFileFaultHook({});
        FrameworkTest::TearDown();
    }
    // Writes the fixture's current qrt_ and png_, so a test that changes qrt_ first gets its own
    // bytes as the side file.
    void writeSides(bool qrt = true, bool png = true) {
        if (qrt) testing_support::writeFile(directory_.file("song.qrt"), qrt_);
        if (png) testing_support::writeFile(directory_.file("song.png"), png_);
    }
    // The caption and text of every box raised since the last clearRequests, in order.
    Boxes boxes() {
        Boxes shown;
        for (const platform::UiRequest& request : platform::uiScript::requests()) shown.emplace_back(request.caption, request.text);
        return shown;
    }
    // Loops reuse one directory; leftover side files or songs would change what merge and split
    // find and break the exact file-set checks.
    void clearDirectory() {
        for (const std::string& name : filesIn(directory_.path())) std::filesystem::remove(directory_.file(name));
    }
    // Decodes quietly without gapless trimming to raw samples; the output file is removed so it
    // never appears in a later filesIn check.
    std::string decode(const std::string& path) {
        const std::string out = directory_.file("decoded.raw");
        fixtures::runTool({"mpg123", "-q", "--no-gapless", "-s", "-O", out, path});
        std::string samples = testing_support::readFile(out);
        std::filesystem::remove(out);
        return samples;
    }

    testing_support::TemporaryDirectory directory_;
    std::string song_;
    std::string mp3_;
    std::string qrt_;
    std::string png_;
};

// The block's exact bytes on a small song: offsets from the file start,
// stuffed sizes, syncsafe numbers, 0xFF 0xFB stored as 0xFF 0x00 0xFB.
TEST_F(Mp3Tools, TheBlockHasItsExactBytes) {
    // The song is 200 bytes of 'm', not MP3 data, so the block's offsets start at exactly 200.
    testing_support::writeFile(song_, std::string(200, 'm'));
    testing_support::writeFile(directory_.file("song.qrt"), std::string("\xFF\xFB\x01", 3));
    writeSides(false, true);
    ASSERT_TRUE(mergeMp3MetaData(song_));
    EXPECT_TRUE(boxes().empty());
    // QRT at 200 + 25 = 225 (1 x 128 + 97), PNG at 229 (1 x 128 + 101); 4
    // stuffed bytes of records, then the picture with a 0x00 after each 0xFF.
    std::string picture;
    for (const char byte : png_) {
        picture.push_back(byte);
        if (byte == '\xFF') picture.push_back('\0');
    }
    // The same 25-byte mark opens and closes the block: 9 bytes of name, the two offsets, the
    // stuffed record size 4 and the syncsafe stuffed picture size.
    const std::string mark = std::string("QRT & PNG") + std::string("\x00\x00\x01\x61", 4) + std::string("\x00\x00\x01\x65", 4) +
                             std::string("\x00\x00\x00\x04", 4) + fixtures::syncsafe(static_cast<std::uint32_t>(picture.size()));
    EXPECT_EQ(testing_support::readFile(song_),
              std::string(200, 'm') + mark + std::string("\xFF\x00\xFB\x01", 4) + picture + mark);
    // The side files are deleted once their bytes are in the song.
    EXPECT_EQ(filesIn(directory_.path()), std::set<std::string>{"song.mp3"});
}

// Stuffing must never leave 0xFF followed by a byte of 0xE0 or more, which would match an MPEG
// frame sync; a lone trailing 0xFF and an existing 0xFF 0x00 pair are the edge cases that unstuff
// must still invert exactly.
TEST_F(Mp3Tools, StuffingRoundTrips) {
    const std::string cases[] = {"", std::string("\xFF", 1), std::string("\xFF\x00", 2), std::string("\xFF\xFF\xFF", 3),
                                 std::string("a\xFF\xFB\x00\xFF", 5)};
    for (const std::string& bytes : cases) {
        const std::string stuffed = Mp3EndBlock::stuff(bytes);
        EXPECT_EQ(stuffed, fixtures::stuff(bytes));
        // The bound i + 1 < size also covers the empty case without underflow.
        for (std::size_t i = 0; i + 1 < stuffed.size(); ++i)
            EXPECT_FALSE(static_cast<unsigned char>(stuffed[i]) == 0xFF && static_cast<unsigned char>(stuffed[i + 1]) >= 0xE0);
        EXPECT_EQ(Mp3EndBlock::unstuff(stuffed), bytes);
    }
}

// Merge over every combination of what the song already carries; the
// split then gives back the side files and the plain song byte for byte.
TEST_F(Mp3Tools, MergeAndSplitOverTheSongsLayouts) {
    const struct {
        const char* what;
        bool id3v2;
        bool id3v1;
        bool oldBlock;
        bool qrt;
        bool png;
    } cases[] = {
        {"plain", false, false, false, true, true},
        {"ID3v1 kept last", false, true, false, true, true},
        {"leading ID3v2 kept", true, false, false, true, true},
        {"old block replaced", false, false, true, true, true},
        {"old block before ID3v1 replaced", true, true, true, true, true},
        {"QRT only", false, true, false, true, false},
        {"PNG only", false, false, false, false, true},
        // A part without a side file keeps what the old block held.
        {"old block, QRT only: its PNG stays", false, true, true, true, false},
        {"old block, PNG only: its QRT stays", false, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearDirectory();
        platform::uiScript::clearRequests();
        const std::string data = (c.id3v2 ? leadingId3v2() : "") + mp3_;
        const std::string tail = c.id3v1 ? id3v1Tag() : "";
        const std::string plain = data + tail;
        // An old block, when present, sits between the data and any ID3v1 tag, with offsets
        // counted from the file start, the position merge must replace.
        testing_support::writeFile(song_, data + (c.oldBlock ? fixtures::mp3MetaDataBlock("old", "older", data.size()) : "") + tail);
        writeSides(c.qrt, c.png);

        ASSERT_TRUE(mergeMp3MetaData(song_));
        EXPECT_TRUE(boxes().empty());
        const std::string merged = testing_support::readFile(song_);
        // A side file's bytes win; without one, the old block's part is kept; with neither, the
        // part is empty and split writes no file for it.
        const std::string qrt = c.qrt ? qrt_ : c.oldBlock ? "old" : "";
        const std::string png = c.png ? png_ : c.oldBlock ? "older" : "";
        EXPECT_EQ(merged, data + fixtures::mp3MetaDataBlock(qrt, png, data.size()) + tail);
        EXPECT_EQ(filesIn(directory_.path()), std::set<std::string>{"song.mp3"});

        // The reader callback serves reads from the merged bytes in memory and answers false for
        // any range outside them, so find sees the file as it lies on disk.
        const Mp3EndBlock layout = Mp3EndBlock::find(static_cast<std::int64_t>(merged.size()),
                                                     [&merged](std::int64_t at, void* buffer, std::size_t count) {
                                                         if (at < 0 || at + static_cast<std::int64_t>(count) > static_cast<std::int64_t>(merged.size())) return false;
                                                         std::memcpy(buffer, merged.data() + at, count);
                                                         return true;
                                                     });
        EXPECT_TRUE(layout.hasBlock);
        EXPECT_EQ(layout.hasId3v1, c.id3v1);
        // dataEnd counts from the file start, so it includes a leading ID3v2 tag and stops where
        // the block begins.
        EXPECT_EQ(layout.dataEnd, static_cast<std::int64_t>(data.size()));

        ASSERT_TRUE(splitMp3MetaData(song_, false));
        EXPECT_TRUE(boxes().empty());
        // Split restores the song without the block but with any ID3v1 tag still last.
        EXPECT_EQ(testing_support::readFile(song_), plain);
        std::set<std::string> expected{"song.mp3"};
        if (!qrt.empty()) expected.insert("song.qrt");
        if (!png.empty()) expected.insert("song.png");
        EXPECT_EQ(filesIn(directory_.path()), expected);
        if (!qrt.empty()) {
            EXPECT_EQ(testing_support::readFile(directory_.file("song.qrt")), qrt);
        }
        if (!png.empty()) {
            EXPECT_EQ(testing_support::readFile(directory_.file("song.png")), png);
        }
    }
}

// A side file whose bytes put "TAG" 128 bytes before the merged song's end
// must not pass for an ID3v1 tag: the split gives back the side file.
TEST_F(Mp3Tools, ABlockHoldingTagWhereId3v1WouldStartIsStillTheBlock) {
    qrt_ = "TAG" + std::string(100, 'q');  // 103 bytes, the last 25 before the end are the trailer
    for (const bool realId3v1 : {false, true}) {
        SCOPED_TRACE(realId3v1 ? "with an ID3v1 tag" : "without an ID3v1 tag");
        clearDirectory();
        platform::uiScript::clearRequests();
        const std::string plain = mp3_ + (realId3v1 ? id3v1Tag() : "");
        testing_support::writeFile(song_, plain);
        writeSides(true, false);
        ASSERT_TRUE(mergeMp3MetaData(song_));
        const std::string merged = testing_support::readFile(song_);
        // The trap is set: 103 record bytes without 0xFF stay unstuffed, plus the 25-byte trailer
        // put "TAG" 128 bytes before the end, or 256 bytes when a real 128-byte ID3v1 tag follows.
        ASSERT_EQ(merged.compare(merged.size() - (realId3v1 ? 256 : 128), 3, "TAG"), 0);

        ASSERT_TRUE(splitMp3MetaData(song_, false));
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(testing_support::readFile(song_), plain);
        EXPECT_EQ(filesIn(directory_.path()), (std::set<std::string>{"song.mp3", "song.qrt"}));
        EXPECT_EQ(testing_support::readFile(directory_.file("song.qrt")), qrt_);
    }
}

// Decoded samples of the merged song must equal those of the song before the merge; the size check
// keeps the comparison from passing on an empty decode.
TEST_F(Mp3Tools, TheMergedSongDecodesAsTheOriginal) {
    testing_support::writeFile(song_, mp3_ + id3v1Tag());
    const std::string original = decode(song_);
    ASSERT_GT(original.size(), 40000u);
    writeSides();
    ASSERT_TRUE(mergeMp3MetaData(song_));
    EXPECT_EQ(decode(song_), original);
}

// Strip removes the embedded block and writes no side files, so the song returns to the encoder's
// bytes.
TEST_F(Mp3Tools, StripLeavesNoSideFilesAndSongsWithoutABlockStayAsTheyAre) {
    writeSides();
    ASSERT_TRUE(mergeMp3MetaData(song_));
    ASSERT_TRUE(stripMp3MetaData(song_));
    EXPECT_EQ(testing_support::readFile(song_), mp3_);
    EXPECT_EQ(filesIn(directory_.path()), std::set<std::string>{"song.mp3"});
    // Nothing embedded, and no side files to merge: nothing happens.
    EXPECT_TRUE(splitMp3MetaData(song_, false));
    EXPECT_TRUE(mergeMp3MetaData(song_));
    EXPECT_EQ(testing_support::readFile(song_), mp3_);
    EXPECT_EQ(filesIn(directory_.path()), std::set<std::string>{"song.mp3"});
    EXPECT_TRUE(boxes().empty());
    // Other names are not theirs.
    const std::string wav = directory_.file("song.wav");
    // The tools handle only .mp3 names and answer false for others without raising a box.
    EXPECT_FALSE(mergeMp3MetaData(wav));
    EXPECT_FALSE(splitMp3MetaData(wav, false));
    EXPECT_FALSE(stripMp3MetaData(directory_.file("song.wma")));
}

// A leftover song.tmp blocks both tools: they return true, raise one box naming it, and leave the
// song, the temporary and the side files as they were.
TEST_F(Mp3Tools, AStaleTemporaryFileChangesNothingAndIsNamed) {
    const std::string tmp = directory_.file("song.tmp");
    for (bool merge : {true, false}) {
        SCOPED_TRACE(merge ? "merge" : "split");
        clearDirectory();
        platform::uiScript::clearRequests();
        testing_support::writeFile(song_, mp3_);
        writeSides();
        if (!merge) {
            ASSERT_TRUE(mergeMp3MetaData(song_));
            // The merge deleted the side files; writing them again checks that a refused split
            // does not overwrite them.
            writeSides();
        }
        testing_support::writeFile(tmp, "stale");
        const std::string before = testing_support::readFile(song_);
        EXPECT_TRUE(merge ? mergeMp3MetaData(song_) : splitMp3MetaData(song_, false));
        EXPECT_EQ(boxes(), (Boxes{{merge ? "Cannot Merge" : "Cannot Strip / Split", "please delete or rename " + tmp + "."}}));
        EXPECT_EQ(testing_support::readFile(song_), before);
        EXPECT_EQ(testing_support::readFile(tmp), "stale");
        EXPECT_EQ(testing_support::readFile(directory_.file("song.qrt")), qrt_);
        EXPECT_EQ(filesIn(directory_.path()), (std::set<std::string>{"song.mp3", "song.tmp", "song.qrt", "song.png"}));
    }
}

// A failing rename, write or close leaves the song as it was, and no
// temporary or partial file behind. The new song is written beside it
// under a temporary name and renamed over it; a split's side files take
// their names before the song is replaced, so a failing replace of the song
// leaves them holding the data the song still carries. The split makes the
// song's temporary first, then the records'.
TEST_F(Mp3Tools, FailuresLeaveTheSongAndTheSideFilesUntouched) {
    const std::string eio = "the disk reported an error.";
    const struct {
        const char* what;
        bool merge;
        platform::FileOperation operation;
        // An index of -1 means the failure is chosen by path prefix instead of by temporary file.
        int temporary;            // the temporary whose operation fails, or -1:
        std::string failingPath;  // the start of the failing path
        std::pair<std::string, std::string> box;
        bool sidesFromTheSong;  // the split's side files took their names
    } cases[] = {
        {"merge: rename", true, platform::FileOperation::Rename, 0, "", {"Cannot Merge", "Cannot rename file (file might be playing)."}, false},
        {"merge: write", true, platform::FileOperation::Write, 0, "", {"Cannot Merge", "Cannot write file " + song_ + ": " + eio}, false},
        {"merge: close", true, platform::FileOperation::Close, 0, "", {"Cannot Merge", "Cannot write file " + song_ + ": " + eio}, false},
        {"merge: reading a side file", true, platform::FileOperation::Open, -1, directory_.file("song.png"),
         {"Cannot Merge", "Cannot open file " + directory_.file("song.png") + "."}, false},
        {"split: rename", false, platform::FileOperation::Rename, 0, "",
         {"Cannot Strip / Split", "Cannot rename file (file might be playing)."}, true},
        {"split: write", false, platform::FileOperation::Write, 0, "", {"Cannot Strip / Split", "Cannot write file " + song_ + ": " + eio}, false},
        {"split: writing a side file", false, platform::FileOperation::Write, 1, "",
         {"Cannot Strip / Split", "Cannot write file " + directory_.file("song.qrt") + ": " + eio}, false},
        {"split: renaming a side file", false, platform::FileOperation::Rename, 1, "",
         {"Cannot Strip / Split", "Cannot write file " + directory_.file("song.qrt") + ": " + eio}, false},
        {"split: opening the song", false, platform::FileOperation::Open, -1, song_,
         {"Cannot Strip / Split", "Cannot open file " + song_ + "."}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearDirectory();
        testing_support::writeFile(song_, mp3_ + id3v1Tag());
        writeSides();
        // Split cases start from a merged song and put distinct earlier side files beside it, so
        // the checks show whether a failed split overwrote them.
        if (!c.merge) {
            ASSERT_TRUE(mergeMp3MetaData(song_));
            // Earlier side files that a failed split leaves alone.
            testing_support::writeFile(directory_.file("song.qrt"), "earlier qrt");
            testing_support::writeFile(directory_.file("song.png"), "earlier png");
        }
        const std::string before = testing_support::readFile(song_);
        const std::string qrtBefore = testing_support::readFile(directory_.file("song.qrt"));
        const std::set<std::string> filesBefore = filesIn(directory_.path());
        platform::uiScript::clearRequests();
        // A temporary index fails that temporary's operation; otherwise any matching operation on
        // a path starting with failingPath fails.
        if (c.temporary >= 0) {
            platform::setFileErrorHook(testing_support::failOnTemporary(c.temporary, c.operation));
        } else {
            platform::setFileFaultHook([&](platform::FileOperation operation, const std::string& path) {
                // rfind with position 0 matches only when the path starts with failingPath.
                return operation == c.operation && path.rfind(c.failingPath, 0) == 0;
            });
        }
        EXPECT_TRUE(c.merge ? mergeMp3MetaData(song_) : splitMp3MetaData(song_, false));
        // The hook is cleared before the checks so the test's own reads are not failed.
        platform::setFileFaultHook({});
        EXPECT_EQ(boxes(), (Boxes{c.box}));
        EXPECT_EQ(testing_support::readFile(song_), before);
        // Only a split whose song rename fails has already renamed its side files into place,
        // holding the records the song still carries; every other case keeps the earlier ones.
        EXPECT_EQ(testing_support::readFile(directory_.file("song.qrt")), c.sidesFromTheSong ? qrt_ : qrtBefore);
        EXPECT_EQ(filesIn(directory_.path()), filesBefore);
    }
}

// ---- The ".mp3" wrap into a WAV file ---------------------------------------

class WavMp3Wrap : public Mp3Tools {};

// The wrap writes song.wav beside the song: the data chunk holds the MP3 data with its leading
// ID3v2 tag but without the old block or the ID3v1 tag, and the qrt and png chunks take the side
// files, not the old block's records.
TEST_F(WavMp3Wrap, TheWrappedFileHoldsTheMp3DataAndItsFormatRecord) {
    const std::string data = leadingId3v2() + mp3_;
    testing_support::writeFile(song_, data + fixtures::mp3MetaDataBlock("old", "", data.size()) + id3v1Tag());
    writeSides();
    ASSERT_TRUE(mergeWavMetaData(song_));
    EXPECT_TRUE(boxes().empty());
    const std::string wav = directory_.file("song.wav");
    // The MP3 song stays; the side files moved into the WAV file.
    EXPECT_EQ(filesIn(directory_.path()), (std::set<std::string>{"song.mp3", "song.wav"}));
    const std::string bytes = testing_support::readFile(wav);
    // The RIFF size field counts every byte after its own 8-byte header.
    EXPECT_EQ(fixtures::loadInt32le(bytes, 4), static_cast<std::int32_t>(bytes.size() - 8));
    const std::vector<fixtures::RiffChunk> chunks = fixtures::parseRiff(bytes);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].id, "fmt ");
    // Tag 85, 2 channels, 44100 Hz, 128 kb/s / 8, align 1, 0 bits, 12 extra;
    // ID 1, flags 2, block 415, 1 frame per block, delay 1393.
    const std::string fmt = std::string("\x55\x00\x02\x00", 4) + fixtures::int32le(44100) + fixtures::int32le(16000) +
                            std::string("\x01\x00\x00\x00\x0C\x00\x01\x00\x02\x00\x00\x00\x9F\x01\x01\x00\x71\x05", 18);
    EXPECT_EQ(chunks[0].body, fmt);
    EXPECT_EQ(chunks[1].id, "data");
    EXPECT_EQ(chunks[1].body, data);
    EXPECT_EQ(chunks[2].id, "qrt ");
    EXPECT_EQ(chunks[2].body, qrt_);
    EXPECT_EQ(chunks[3].id, "png ");
    EXPECT_EQ(chunks[3].body, png_);

    // Read as MP3 in WAV, the data chunk gives the plain song's samples.
    const std::size_t dataStart = 12 + 8 + fmt.size() + 8;
    ASSERT_EQ(bytes.substr(dataStart, data.size()), data);
    // One reader sees only the data chunk through its offset and length, the other the plain song;
    // equal lengths and samples show the leading ID3v2 tag is skipped and the wrapping changes no
    // sample.
    SampleDiskMP3 wrapped(std::make_unique<FileDisk>(wav, true, false), FormatAudio(), static_cast<std::int32_t>(dataStart),
                          static_cast<std::int32_t>(data.size()), 1.0f, nullptr, 0);
    testing_support::writeFile(directory_.file("plain.mp3"), mp3_);
    SampleDiskMP3 plain(std::make_unique<FileDisk>(directory_.file("plain.mp3"), true, false), FormatAudio(), 0,
                        static_cast<std::int32_t>(mp3_.size()), 1.0f, nullptr, 0);
    ASSERT_EQ(wrapped.length(), plain.length());
    ASSERT_GT(plain.length(), 20000);
    // Blocks of 11025 samples over the whole length; each reader's output is copied into vectors
    // before the other reader is called.
    for (std::int32_t at = 0; at < plain.length(); at += 11025) {
        float** a = wrapped.read(at, 11025, true);
        const std::vector<float> left(a[0], a[0] + 11025), right(a[1], a[1] + 11025);
        float** b = plain.read(at, 11025, true);
        EXPECT_EQ(left, std::vector<float>(b[0], b[0] + 11025)) << at;
        EXPECT_EQ(right, std::vector<float>(b[1], b[1] + 11025)) << at;
    }
}

// Each refused song makes the wrap return true with one box, create no WAV file, keep both side
// files and leave the song's bytes unchanged.
TEST_F(WavMp3Wrap, RefusalsLeaveNoWavFileAndKeepTheSideFiles) {
    const std::string wav = directory_.file("song.wav");
    // A Layer II frame header, a mono one, and 32 kHz.
    const struct {
        const char* what;
        std::string song;
        std::string text;
    } cases[] = {
        {"no sync", std::string(300, 'x'), "Cannot find syncword."},
        {"header cut short", std::string(100, 'x') + "\xFF\xFB\x90", "Corrupt MP3 file."},
        {"Layer II", std::string("\xFF\xFD\x90\x00", 4) + std::string(400, '\x00'), "This is not a Layer 3 MPEG Version 1/2 audio file."},
        {"mono", std::string("\xFF\xFB\x90\xC0", 4) + std::string(400, '\x00'), "For now, mono files are not supported."},
        {"32 kHz", std::string("\xFF\xFB\x98\x00", 4) + std::string(400, '\x00'), "For now, the only sample rate supported is 44.1 kHz."},
        {"free format", std::string("\xFF\xFB\x00\x00", 4) + std::string(400, '\x00'), "Free (or illegal) bitrate not supported."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearDirectory();
        platform::uiScript::clearRequests();
        testing_support::writeFile(song_, c.song);
        writeSides();
        EXPECT_TRUE(mergeWavMetaData(song_));
        EXPECT_EQ(boxes(), (Boxes{{"Cannot Merge", c.text}}));
        EXPECT_EQ(filesIn(directory_.path()), (std::set<std::string>{"song.mp3", "song.qrt", "song.png"}));
        EXPECT_EQ(testing_support::readFile(song_), c.song);
    }
    // An existing WAV file of the song's name is never overwritten.
    clearDirectory();
    platform::uiScript::clearRequests();
    testing_support::writeFile(song_, mp3_);
    testing_support::writeFile(wav, "someone's wav");
    writeSides();
    EXPECT_TRUE(mergeWavMetaData(song_));
    EXPECT_EQ(boxes(), (Boxes{{"Cannot Merge", "please delete or rename " + wav + "."}}));
    EXPECT_EQ(testing_support::readFile(wav), "someone's wav");
    EXPECT_EQ(filesIn(directory_.path()), (std::set<std::string>{"song.mp3", "song.wav", "song.qrt", "song.png"}));
}

}  // namespace

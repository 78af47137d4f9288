// MP3 files that other players read although they are not clean streams:
// junk and false syncs before the first frame, two ID3v2 tags in a row, a
// damaged header in the middle, two streams with a tag holding a picture
// between them, an Info frame with the frames after it cut off. The reader
// must give mpg123's samples for every stream in the file, in order, with
// the frames mpg123 mutes (main data that lies before the stream) silent;
// a mono stream behind junk is refused for being mono.
#include "FrameworkTest.h"
#include "MetaDataFixtures.h"
#include "Mp3ReaderFixtures.h"
#include "TestEnvironment.h"

#include "Mp3FrameWalker.h"
#include "audio/readers/SampleDisk.h"
#include "framework/StringException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace mp3fixtures;

// A JPEG's start: full of 0xFF 0xE0 .. 0xFF 0xFE markers, some followed by
// bytes that pass as a 44.1 kHz Layer III header on their own.
std::string jpegLike(int repeats) {
    std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12);
    for (int k = 0; k < repeats; ++k) jpeg += std::string("\xFF\xE2\x12\x34\xFF\xFB\x90\x44\xFF\xDB\x00\x43", 12);
    return jpeg + "\xFF\xD9";
}

std::string pictureTag(const std::string& title, int repeats = 200) {
    fixtures::Id3Tag tag;
    tag.frames.push_back({"TIT2", fixtures::textBody(title)});
    tag.frames.push_back({"APIC", std::string("\0image/jpeg\0\x03\0", 14) + jpegLike(repeats)});
    tag.padding = 64;
    return fixtures::writeId3(tag);
}

class Mp3Resync : public FrameworkTest {
protected:
    // lame's stream of the integer signal; withInfo keeps its Info frame.
    std::string encode(const std::string& name, double seconds, bool withInfo, const std::string& bitrate) {
        const std::string wav = directory_.file(name + ".wav");
        testing_support::writeFile(wav, fixtures::integerSignalWav(static_cast<std::int32_t>(seconds * 44100)));
        std::vector<std::string> argv{"lame", "--quiet", "--resample", "44.1", "-b", bitrate};
        if (!withInfo) argv.push_back("-t");
        argv.push_back(wav);
        argv.push_back(directory_.file(name + ".mp3"));
        fixtures::runTool(argv);
        return testing_support::readFile(directory_.file(name + ".mp3"));
    }

    // mpg123's decode of the bytes (an Info frame left out, no gapless trim).
    Channels mpg123(const std::string& bytes) {
        const std::string mp3 = directory_.file("segment.mp3");
        const std::string raw = directory_.file("segment.s16");
        testing_support::writeFile(mp3, bytes);
        fixtures::runTool({"mpg123", "-q", "--no-gapless", "-e", "s16", "-O", raw, mp3});
        const std::string pcm = testing_support::readFile(raw);
        Channels out;
        for (std::size_t k = 0; k + 3 < pcm.size(); k += 4) {
            std::int16_t left, right;
            std::memcpy(&left, pcm.data() + k, 2);
            std::memcpy(&right, pcm.data() + k + 2, 2);
            out.left.push_back(left / 32768.0f);
            out.right.push_back(right / 32768.0f);
        }
        return out;
    }

    testing_support::TemporaryDirectory directory_;
};

// What the reader should give: the streams' decodes one after the other; a
// stream's Info frame stays in place as one frame (which carries the end of
// the stream before it).
struct Expected {
    Channels samples;
    std::vector<std::int32_t> boundaries;  // first frame of each stream after the first
    std::vector<std::int32_t> infoFrames;  // frames not compared
};

void append(Expected& expected, const Channels& stream, bool infoFrameInFront) {
    const auto frame = static_cast<std::int32_t>(expected.samples.left.size() / kFrame);
    if (frame > 0 || infoFrameInFront) expected.boundaries.push_back(frame + (infoFrameInFront ? 1 : 0));
    if (infoFrameInFront) {
        expected.infoFrames.push_back(frame);
        expected.samples.left.insert(expected.samples.left.end(), kFrame, 0.0f);
        expected.samples.right.insert(expected.samples.right.end(), kFrame, 0.0f);
    }
    expected.samples.left.insert(expected.samples.left.end(), stream.left.begin(), stream.left.end());
    expected.samples.right.insert(expected.samples.right.end(), stream.right.begin(), stream.right.end());
}

// Frames equal within the decoding steps' bar of mpg123 (at most one step,
// most samples exact); at each boundary the frames mpg123 mutes must be
// silent, and the first frame sounding again may differ (it starts with the
// transform overlap of the frame before the break, mpg123's with none).
void expectMpg123Samples(const Channels& read, const Expected& expected) {
    ASSERT_EQ(read.left.size(), expected.samples.left.size());
    const auto frames = static_cast<std::int32_t>(read.left.size() / kFrame);
    std::vector<bool> compared(static_cast<std::size_t>(frames), true);
    for (const std::int32_t info : expected.infoFrames) compared[static_cast<std::size_t>(info)] = false;
    for (const std::int32_t boundary : expected.boundaries) {
        std::int32_t frame = boundary;
        while (frame < frames && frameSilent(expected.samples, frame)) {
            EXPECT_TRUE(frameSilent(read, frame)) << "frame " << frame << " sounds where mpg123 mutes it";
            ++frame;
        }
        EXPECT_LE(frame - boundary, 4) << "boundary " << boundary;
        if (frame < frames) compared[static_cast<std::size_t>(frame)] = false;
    }
    std::int32_t worst = 0;
    std::int64_t equal = 0, total = 0;
    for (std::int32_t frame = 0; frame < frames; ++frame) {
        if (!compared[static_cast<std::size_t>(frame)]) continue;
        for (std::int32_t k = frame * kFrame; k < (frame + 1) * kFrame; ++k) {
            const auto ours = [&](const std::vector<float>& c) { return static_cast<std::int32_t>(std::lround(c[k] * 32768.0f)); };
            for (int ch = 0; ch < 2; ++ch) {
                const std::int32_t error = std::abs(ours(ch == 0 ? read.left : read.right) -
                                                    ours(ch == 0 ? expected.samples.left : expected.samples.right));
                worst = std::max(worst, error);
                equal += error == 0;
                ++total;
            }
        }
    }
    EXPECT_LE(worst, 1);
    EXPECT_GE(static_cast<double>(equal) / static_cast<double>(std::max<std::int64_t>(total, 1)), 0.85);
}

TEST_F(Mp3Resync, FilesOtherPlayersReadGiveEachStreamsSamples) {
    const std::string stream = encode("plain", 3.0, false, "128");
    const std::vector<std::string> frames = framesOf(stream);
    const auto cut = [&](std::size_t from, std::size_t to) {
        std::string bytes;
        for (std::size_t k = from; k < to && k < frames.size(); ++k) bytes += frames[k];
        return bytes;
    };
    const std::string second = encode("second", 2.0, true, "160");
    const std::vector<std::string> secondFrames = framesOf(second);
    const std::size_t damaged = frames.size() / 2;

    std::string falseSyncs(3000, '\0');
    falseSyncs[1000] = '\xFF';
    falseSyncs[1001] = '\xE2';
    fixtures::Id3Tag newer;
    newer.frames.push_back({"TIT2", fixtures::textBody("Newer tag")});
    // The damaged frame announces 48 kHz: a header this reader cannot take.
    std::string damagedHeader = stream;
    const std::size_t damagedAt = cut(0, damaged).size();
    damagedHeader[damagedAt + 2] = static_cast<char>((damagedHeader[damagedAt + 2] & ~0x0C) | 0x04);
    // An Info frame followed by frames whose main data began in the frames
    // cut out: they point back into the Info frame.
    std::string infoThenCut = secondFrames[0];
    for (std::size_t k = 6; k < secondFrames.size(); ++k) infoThenCut += secondFrames[k];

    struct Case {
        const char* what;
        std::string bytes;
        Expected expected;
    };
    std::vector<Case> cases;
    {
        Case c{"junk with a false sync before the stream", falseSyncs + stream, {}};
        append(c.expected, mpg123(stream), false);
        cases.push_back(std::move(c));
    }
    {
        Case c{"two ID3v2 tags in a row, a picture in the second",
               fixtures::writeId3(newer) + pictureTag("Older tag") + stream, {}};
        append(c.expected, mpg123(stream), false);
        cases.push_back(std::move(c));
    }
    {
        Case c{"a damaged header in the middle", damagedHeader, {}};
        append(c.expected, mpg123(cut(0, damaged)), false);
        append(c.expected, mpg123(cut(damaged + 1, frames.size())), false);
        cases.push_back(std::move(c));
    }
    {
        Case c{"two streams with a picture tag between them", stream + pictureTag("Second") + second, {}};
        append(c.expected, mpg123(stream), false);
        append(c.expected, mpg123(second), true);
        cases.push_back(std::move(c));
    }
    {
        Case c{"junk, then an Info frame and frames pointing back into it", falseSyncs + infoThenCut, {}};
        append(c.expected, mpg123(infoThenCut), true);
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SampleDiskMP3> reader;
        try {
            reader = openReader(c.bytes);
        } catch (const StringException& e) {
            ADD_FAILURE() << "refused: " << e.what();
            continue;
        }
        {
            const std::string& bytes = c.bytes;
            const Channels read = readWhole(*reader, 44100);
            EXPECT_EQ(reader->length(), static_cast<std::int64_t>(c.expected.samples.left.size()));
            expectMpg123Samples(read, c.expected);
            // The stored index gives the same samples.
            const std::vector<std::int32_t> stored = reader->frameIndex();
            const auto again = openReader(bytes, {.stored = &stored});
            EXPECT_EQ(again->frameIndex(), stored);
            EXPECT_EQ(firstDifference(readWhole(*again, 30000).left, read.left), -1);
        }
    }
}

// A damaged stretch is logged once, where it is; tags between streams are
// no damage, whatever their size (this one holds a picture of 1.5 MiB,
// more than a resync looks through).
TEST_F(Mp3Resync, ADamagedStretchIsLoggedOnce) {
    const std::string stream = encode("plain", 1.0, false, "128");
    const std::vector<std::string> frames = framesOf(stream);
    std::string bytes;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        if (k == 10) bytes += std::string("\xFF\xFB\x00\x00 junk", 9);  // a free-format look-alike and junk
        bytes += frames[k];
    }
    const std::string tagged = stream + pictureTag("Between", 130000) + stream;
    testing_support::clearLog();
    EXPECT_EQ(openReader(bytes)->frameCount(), static_cast<std::int32_t>(frames.size()));
    const std::string log = testing_support::readFile(logFilePath());
    std::size_t junkAt = 0;
    for (std::size_t k = 0; k < 10; ++k) junkAt += frames[k].size();
    const std::size_t at = log.find("Damaged MP3 data: 9 bytes skipped at offset " + std::to_string(junkAt) + ".");
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("Damaged MP3 data", at + 1), std::string::npos) << log;
    testing_support::clearLog();
    EXPECT_EQ(openReader(tagged)->frameCount(), 2 * static_cast<std::int32_t>(frames.size()));
    EXPECT_EQ(testing_support::readFile(logFilePath()).find("Damaged"), std::string::npos);
}

// Junk in front holding a few frames of another layer a frame apart (two
// or three, common where junk is dense in 0xFF) is passed over for the
// stream behind it; four such frames in a row are a stream of their own,
// and the file is refused for being one.
TEST_F(Mp3Resync, ShortRunsOfAnotherLayerInFrontAreJunk) {
    const std::string stream = encode("plain", 3.0, false, "128");
    const auto plain = openReader(stream);
    const Channels expected = readWhole(*plain, 44100);
    // MPEG-1 Layer II at 160 kbit/s and 44.1 kHz: a frame of 522 bytes.
    const std::string layer2Header("\xFF\xFD\x90\x04", 4);
    const auto layer2Frames = [&](int count) {
        std::string frames;
        for (int k = 0; k < count; ++k) frames += layer2Header + std::string(518, '\0');
        return frames;
    };
    std::string pairInZeros(2000, '\0');
    pairInZeros.replace(0, 4, layer2Header);
    pairInZeros.replace(522, 4, layer2Header);
    struct Case {
        std::string what;
        std::string junk;
    };
    std::vector<Case> cases = {
        {"two Layer II headers a frame apart in zeros", pairInZeros},
        {"three Layer II frames", layer2Frames(3)},
    };
    // Junk dense in 0xFF holds runs of every layer and rate by chance.
    std::mt19937 random(58);
    for (int block = 0; block < 30; ++block) {
        std::string junk(500 + random() % 3500, '\0');
        for (char& byte : junk) byte = static_cast<char>(random() % 2 == 0 ? 0xFF : random() % 256);
        cases.push_back({"seeded junk block " + std::to_string(block), junk});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SampleDiskMP3> reader;
        try {
            reader = openReader(c.junk + stream);
        } catch (const StringException& e) {
            ADD_FAILURE() << "refused: " << e.what();
            continue;
        }
        EXPECT_EQ(reader->frameIndex()[0], static_cast<std::int32_t>(c.junk.size()));
        ASSERT_EQ(reader->frameCount(), plain->frameCount());
        const Channels read = readWhole(*reader, 44100);
        EXPECT_EQ(firstDifference(read.left, expected.left), -1);
        EXPECT_EQ(firstDifference(read.right, expected.right), -1);
    }
    EXPECT_STRING_EXCEPTION(openReader(layer2Frames(4) + stream), "This is not a Layer 3 MPEG Version 1/2 audio file.");
    // Without a stream of this reader's kind behind them, three are refused
    // for what they are too.
    EXPECT_STRING_EXCEPTION(openReader(std::string(700, '\0') + layer2Frames(3)),
                            "This is not a Layer 3 MPEG Version 1/2 audio file.");
}

// Bytes put between two frames leave the bit reservoir whole: the frames
// after them read as in the stream without them, in a CBR and a VBR
// stream. Where a frame itself is lost (zeroed, or replaced by other
// bytes), the frame after it, whose main data began in the lost one, stays
// silent.
TEST_F(Mp3Resync, BytesBetweenTwoFramesKeepTheReservoir) {
    for (const char* bitrate : {"128", "V2"}) {
        SCOPED_TRACE(bitrate);
        std::string stream;
        if (std::string(bitrate) == "V2") {
            const std::string wav = directory_.file("vbr.wav");
            testing_support::writeFile(wav, fixtures::integerSignalWav(3 * 44100));
            fixtures::runTool({"lame", "--quiet", "-t", "-V", "2", wav, directory_.file("vbr.mp3")});
            stream = testing_support::readFile(directory_.file("vbr.mp3"));
        } else {
            stream = encode("cbr", 3.0, false, bitrate);
        }
        const std::vector<std::string> frames = framesOf(stream);
        const auto plain = openReader(stream);
        const Channels expected = readWhole(*plain, 44100);
        // Per frame its main-data area, back-pointer and main-data bytes.
        struct Span {
            std::int32_t area, backPointer, bytes;
        };
        std::vector<Span> spans;
        primitives::test::Mp3FrameWalker walker(std::vector<std::uint8_t>(stream.begin(), stream.end()));
        for (primitives::test::WalkedFrame walked; walker.next(walked);) {
            std::int32_t bits = 0;
            for (const MP3SideInfo& record : walked.sideInfo) bits += record.part2_3_length;
            spans.push_back({walked.length - (walked.header.protection_bit != 0 ? 36 : 38), walked.mainDataBegin, (bits + 7) / 8});
        }
        ASSERT_EQ(spans.size(), frames.size());
        // Whether frame k's main data begins where frame k - 1's ends.
        const auto meets = [&](std::size_t k) {
            return spans[k].backPointer == spans[k - 1].area + spans[k - 1].backPointer - spans[k - 1].bytes;
        };
        // `at`: the frame after the bytes put in, drawing on the reservoir;
        // lost, its successor's data would not meet its predecessor's.
        // `filled`: a frame whose main data fills its own area to the byte,
        // so that, lost, it leaves its neighbours' data meeting.
        std::size_t at = 0, filled = 0;
        for (std::size_t k = 40; k + 20 < frames.size(); ++k) {
            const bool drawn = spans[k].backPointer > 0 && spans[k + 1].backPointer > 0 && meets(k) && meets(k + 1);
            if (at == 0 && drawn && spans[k].bytes != spans[k].area) at = k;
            if (filled == 0 && drawn && spans[k].bytes == spans[k].area) filled = k;
        }
        ASSERT_NE(at, 0u);
        // lame's VBR frames take the smallest bit rate that holds them, and
        // hardly ever fill it to the byte.
        if (std::string(bitrate) == "128") {
            ASSERT_NE(filled, 0u) << "the fixture must hold a frame whose main data fills its area";
        }
        const auto joined = [&](std::size_t from, std::size_t to) {
            std::string bytes;
            for (std::size_t k = from; k < to; ++k) bytes += frames[k];
            return bytes;
        };
        struct Case {
            const char* what;
            std::string bytes;
            std::size_t lost;  // the frame lost, or none
        };
        std::vector<Case> cases = {
            {"1000 zero bytes between two frames", joined(0, at) + std::string(1000, '\0') + joined(at, frames.size()), 0},
            {"a tag and junk between two frames",
             joined(0, at) + pictureTag("Between") + "junk" + joined(at, frames.size()), 0},
            {"a frame zeroed", joined(0, at) + std::string(frames[at].size(), '\0') + joined(at + 1, frames.size()), at},
            {"a frame replaced by 600 zero bytes", joined(0, at) + std::string(600, '\0') + joined(at + 1, frames.size()), at},
        };
        if (filled != 0) {
            cases.push_back({"a frame whose data fills its area zeroed",
                             joined(0, filled) + std::string(frames[filled].size(), '\0') + joined(filled + 1, frames.size()),
                             filled});
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const auto reader = openReader(c.bytes);
            const Channels read = readWhole(*reader, 44100);
            if (c.lost == 0) {
                ASSERT_EQ(reader->frameCount(), plain->frameCount());
                EXPECT_EQ(firstDifference(read.left, expected.left), -1);
                EXPECT_EQ(firstDifference(read.right, expected.right), -1);
                continue;
            }
            ASSERT_EQ(reader->frameCount(), plain->frameCount() - 1);
            // Frame `lost` of the index is the one after the lost frame.
            EXPECT_TRUE(frameSilent(read, static_cast<std::int32_t>(c.lost)));
            const std::size_t before = c.lost * kFrame;
            EXPECT_EQ(firstDifference(std::vector<float>(read.left.begin(), read.left.begin() + before),
                                      std::vector<float>(expected.left.begin(), expected.left.begin() + before)),
                      -1);
        }
    }
}

// Tags that taggers append, before an ID3v1 tag or at the very end, are no
// damage: nothing is logged and the frames are the plain stream's.
TEST_F(Mp3Resync, TagsAppendedAtTheEndAreNoDamage) {
    const std::string stream = encode("plain", 1.0, false, "128");
    const auto plain = openReader(stream);
    const std::string id3v1 = "TAG" + std::string(125, 'x');
    const auto ape = [](int version, bool header) {
        const std::string items = fixtures::int32le(7) + fixtures::int32le(0) + "Title" + '\0' + "\xFF\xFBtitle";
        const auto block = [&](std::uint32_t flags) {
            return "APETAGEX" + fixtures::int32le(version) + fixtures::int32le(static_cast<std::int32_t>(items.size() + 32)) +
                   fixtures::int32le(1) + fixtures::int32le(static_cast<std::int32_t>(flags)) + std::string(8, '\0');
        };
        return (header ? block(0xA0000000u) : "") + items + block(header ? 0x80000000u : 0u);
    };
    const std::string lyricsBody = "LYRICSBEGININD0000210LYR00012[00:01]\xFF\xFB la";
    const std::string lyricsSize = std::to_string(lyricsBody.size());
    const std::string lyrics2 = lyricsBody + std::string(6 - lyricsSize.size(), '0') + lyricsSize + "LYRICS200";
    const std::string lyrics1 = "LYRICSBEGIN[00:01]\xFF\xFB la la" "LYRICSEND";
    const struct {
        const char* what;
        std::string tail;
    } cases[] = {
        {"APEv2 with its header", ape(2000, true)},
        {"APEv2 without its header", ape(2000, false)},
        {"APEv1", ape(1000, false)},
        {"APEv2 and ID3v1", ape(2000, true) + id3v1},
        {"Lyrics3 v2 and ID3v1", lyrics2 + id3v1},
        {"Lyrics3 v1 and ID3v1", lyrics1 + id3v1},
        {"APEv2, Lyrics3 v2 and ID3v1", ape(2000, true) + lyrics2 + id3v1},
        {"Lyrics3 v2, APEv2 and ID3v1", lyrics2 + ape(2000, true) + id3v1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = directory_.file("tagged.mp3");
        testing_support::writeFile(path, stream + c.tail);
        testing_support::clearLog();
        const std::unique_ptr<AudioFileReader> reader = SampleDisk::open(path, true, false, 1.0f);
        const auto& mp3 = dynamic_cast<SampleDiskMP3&>(*reader);
        EXPECT_EQ(mp3.frameIndex(), plain->frameIndex());
        EXPECT_EQ(testing_support::readFile(logFilePath()).find("Damaged"), std::string::npos);
    }
    // A tag's footer whose size does not fit is none: its bytes are damage.
    std::string oversized = ape(2000, false);
    oversized.replace(oversized.size() - 20, 4, fixtures::int32le(1 << 30));
    testing_support::clearLog();
    EXPECT_EQ(openReader(stream + oversized)->frameIndex(), plain->frameIndex());
    EXPECT_NE(testing_support::readFile(logFilePath()).find("Damaged MP3 data: " + std::to_string(oversized.size()) +
                                                            " bytes skipped at offset " + std::to_string(stream.size()) +
                                                            " (the rest of the file)."),
              std::string::npos);
}

// A resync looks 1 MiB ahead: a damaged stretch just shorter is passed
// over, one just longer ends the song where it begins.
TEST_F(Mp3Resync, AResyncReachesOneMebibyte) {
    const std::string stream = encode("plain", 1.0, false, "128");
    const std::vector<std::string> frames = framesOf(stream);
    const std::string head = frames[0] + frames[1] + frames[2];
    const std::string tail = stream.substr(head.size());
    const struct {
        std::int32_t stretch;
        std::int32_t frames;
    } cases[] = {
        {(1 << 20) - 4096, static_cast<std::int32_t>(frames.size())},
        {(1 << 20) + 4096, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stretch);
        testing_support::clearLog();
        const auto reader = openReader(head + std::string(static_cast<std::size_t>(c.stretch), '\0') + tail);
        EXPECT_EQ(reader->frameCount(), c.frames);
        const std::string ending = c.frames == 3 ? " (the rest of the file)." : ".";
        EXPECT_NE(testing_support::readFile(logFilePath())
                      .find("Damaged MP3 data: " + std::to_string(c.frames == 3 ? c.stretch + tail.size() : c.stretch) +
                            " bytes skipped at offset " + std::to_string(head.size()) + ending),
                  std::string::npos);
    }
}

// Where no stream this reader takes exists, the refusal names the stream
// that is there, not a false sync in front of it.
TEST_F(Mp3Resync, AStreamBehindJunkIsRefusedForWhatItIs) {
    const std::string wav = directory_.file("mono.wav");
    testing_support::writeFile(wav, fixtures::integerSignalWav(44100));
    const std::string mono = directory_.file("mono.mp3");
    fixtures::runTool({"lame", "--quiet", "-t", "-m", "m", "-b", "64", wav, mono});
    const std::string mpeg2 = directory_.file("mpeg2.mp3");
    fixtures::runTool({"lame", "--quiet", "-t", "--resample", "22.05", "-b", "64", wav, mpeg2});
    std::string junk(3000, '\0');
    junk[1000] = '\xFF';
    junk[1001] = '\xE2';
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"mono behind a false sync", junk + testing_support::readFile(mono), "For now, mono files are not supported."},
        {"mono behind a picture tag", pictureTag("x") + pictureTag("y") + testing_support::readFile(mono),
         "For now, mono files are not supported."},
        {"22.05 kHz behind a false sync", junk + testing_support::readFile(mpeg2),
         "For now, the only sample rate supported is 44.1 kHz."},
        {"a false sync alone", junk, "Free (or illegal) bitrate not supported."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STRING_EXCEPTION(openReader(c.bytes), c.message);
    }
}

}  // namespace

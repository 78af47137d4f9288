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

#include "framework/StringException.h"

#include <gtest/gtest.h>

#include <cmath>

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

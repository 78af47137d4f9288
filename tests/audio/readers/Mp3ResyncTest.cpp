// MP3 files that other players read although they are not clean streams:
// junk and false syncs before the first frame, two ID3v2 tags in a row, a
// damaged header in the middle, two streams with a tag holding a picture
// between them, an Info frame with the frames after it cut off. The reader
// must give mpg123's samples for every stream in the file, in order, with
// the frames mpg123 mutes (main data that lies before the stream) silent;
// a mono stream behind junk is refused for being mono, a few mono frames
// before a stereo song are passed over. Bytes put between two frames keep
// the bit reservoir (lame's ancillary fill between the frames' data too)
// and leave the frames of an encoder that fills every bit sounding; bytes
// put inside a frame never turn into a burst of noise.
#include "FrameworkTest.h"
#include "MetaDataFixtures.h"
#include "Mp3ReaderFixtures.h"
#include "TestEnvironment.h"

#include "Mp3FrameWalker.h"
#include "audio/readers/SampleDisk.h"
#include "framework/StringException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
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
        return lame(name, fixtures::integerSignalWav(static_cast<std::int32_t>(seconds * 44100)),
                    {"--resample", "44.1", "-b", bitrate}, withInfo);
    }

    // lame's stream of a WAV file's bytes with the options; withInfo keeps
    // its Info frame.
    std::string lame(const std::string& name, const std::string& wav, const std::vector<std::string>& options,
                     bool withInfo = false) {
        const std::string source = directory_.file(name + ".wav");
        testing_support::writeFile(source, wav);
        std::vector<std::string> argv{"lame", "--quiet"};
        if (!withInfo) argv.push_back("-t");
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(source);
        argv.push_back(directory_.file(name + ".mp3"));
        fixtures::runTool(argv);
        return testing_support::readFile(directory_.file(name + ".mp3"));
    }

    // FFmpeg's libshine stream of a WAV file's bytes at `kilobits`.
    std::string libshine(const std::string& name, const std::string& wav, int kilobits) {
        const std::string source = directory_.file(name + ".wav");
        testing_support::writeFile(source, wav);
        fixtures::runTool({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", source, "-c:a", "libshine", "-b:a",
                           std::to_string(kilobits) + "k", directory_.file(name + ".mp3")});
        return testing_support::readFile(directory_.file(name + ".mp3"));
    }

    // sox in its repeatable mode (its noise and dither seeded alike every
    // time): the arguments after the global options; returns `output`'s bytes.
    std::string sox(const std::vector<std::string>& arguments, const std::string& output) {
        std::vector<std::string> argv{"sox", "-R", "-V1"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        fixtures::runTool(argv);
        return testing_support::readFile(output);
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

// The stream read behind `prefix` starts where the prefix ends and gives
// the plain stream's frames and samples.
void expectStreamBehind(const std::string& prefix, const std::string& stream, std::int32_t frames,
                        const Channels& expected) {
    std::unique_ptr<SampleDiskMP3> reader;
    try {
        reader = openReader(prefix + stream);
    } catch (const StringException& e) {
        ADD_FAILURE() << "refused: " << e.what();
        return;
    }
    EXPECT_EQ(reader->frameIndex()[0], static_cast<std::int32_t>(prefix.size()));
    ASSERT_EQ(reader->frameCount(), frames);
    const Channels read = readWhole(*reader, 44100);
    EXPECT_EQ(firstDifference(read.left, expected.left), -1);
    EXPECT_EQ(firstDifference(read.right, expected.right), -1);
}

// The loudest sample of a frame (1152 samples) in either channel.
float framePeak(const Channels& c, std::int32_t frame) {
    float peak = 0.0f;
    for (std::int32_t k = frame * kFrame; k < (frame + 1) * kFrame; ++k) {
        peak = std::max({peak, std::fabs(c.left[static_cast<std::size_t>(k)]), std::fabs(c.right[static_cast<std::size_t>(k)])});
    }
    return peak;
}

// Whether two reads hold the same samples from frame `from` to frame `to`.
bool sameFrames(const Channels& a, const Channels& b, std::int32_t from, std::int32_t to) {
    const auto begin = static_cast<std::ptrdiff_t>(from) * kFrame;
    const auto end = static_cast<std::ptrdiff_t>(to) * kFrame;
    return std::equal(a.left.begin() + begin, a.left.begin() + end, b.left.begin() + begin) &&
           std::equal(a.right.begin() + begin, a.right.begin() + end, b.right.begin() + begin);
}

// Bytes put between two frames of a stream, or in place of one.
struct ReservoirCase {
    const char* what;
    std::string bytes;
    std::size_t lost;  // the frame lost, or 0 for none
};

// With no frame lost the stream's own samples; with one lost, the frames
// before it, and the frame after it (which began its main data in the lost
// one) silent.
void expectReservoirCase(const ReservoirCase& c, std::int32_t frames, const Channels& expected) {
    SCOPED_TRACE(c.what);
    const auto reader = openReader(c.bytes);
    const Channels read = readWhole(*reader, 44100);
    if (c.lost == 0) {
        ASSERT_EQ(reader->frameCount(), frames);
        EXPECT_EQ(firstDifference(read.left, expected.left), -1);
        EXPECT_EQ(firstDifference(read.right, expected.right), -1);
        return;
    }
    ASSERT_EQ(reader->frameCount(), frames - 1);
    // Frame `lost` of the index is the one after the lost frame.
    EXPECT_TRUE(frameSilent(read, static_cast<std::int32_t>(c.lost)));
    EXPECT_TRUE(sameFrames(read, expected, 0, static_cast<std::int32_t>(c.lost)));
}

// Per frame of a stream its main-data area, back-pointer and main-data
// bytes, and the reservoir bytes left after it.
struct ReservoirSpan {
    std::int32_t area, backPointer, bytes;
    std::int32_t left() const { return area + backPointer - bytes; }
};

std::vector<ReservoirSpan> reservoirSpans(const std::string& stream) {
    std::vector<ReservoirSpan> spans;
    primitives::test::Mp3FrameWalker walker(std::vector<std::uint8_t>(stream.begin(), stream.end()));
    for (primitives::test::WalkedFrame walked; walker.next(walked);) {
        std::int32_t bits = 0;
        for (const MP3SideInfo& record : walked.sideInfo) bits += record.part2_3_length;
        spans.push_back({walked.length - (walked.header.protection_bit != 0 ? 36 : 38), walked.mainDataBegin, (bits + 7) / 8});
    }
    return spans;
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
        expectStreamBehind(c.junk, stream, plain->frameCount(), expected);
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
        const std::vector<ReservoirSpan> spans = reservoirSpans(stream);
        ASSERT_EQ(spans.size(), frames.size());
        // Whether frame k's main data begins where frame k - 1's ends.
        const auto meets = [&](std::size_t k) { return spans[k].backPointer == spans[k - 1].left(); };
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
        std::vector<ReservoirCase> cases = {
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
        for (const ReservoirCase& c : cases) expectReservoirCase(c, plain->frameCount(), expected);
    }
}

// Bytes put inside a frame rather than between two take the place of the
// frame's own bytes in its area, which byte counts cannot tell from bytes
// put after it: the frames whose main data lies there stay silent (or
// decode from what is still their own), never turning the bytes into
// noise. Over insertions of 1, 100 and 500 zero or random bytes 10, 100
// and 300 bytes into a frame, and half a frame replaced by zeros, in
// lame's CBR and VBR streams and libshine's (which pads granules with one
// bits) of two signals, and a few insertions that a seeded search found to
// need the zero-run and big-values signs of the check or the check of the
// frame before the stretch when it decodes alone: no
// 1152-sample block louder than 1.5 times the clean stream's peak, the
// frames before the damage the clean ones, and the damage over within
// eight frames.
TEST_F(Mp3Resync, BytesPutInsideAFrameNeverBurst) {
    const std::string integer = directory_.file("integer.wav");
    testing_support::writeFile(integer, fixtures::integerSignalWav(3 * 44100));
    const std::string quiet = directory_.file("quiet.wav");
    const std::string noise = directory_.file("noise.wav");
    const std::vector<std::pair<std::string, std::string>> signals = {
        {"the integer signal at 0.3", sox({integer, quiet, "vol", "0.3"}, quiet)},
        {"pink noise and a tone",
         sox({"-n", "-r", "44100", "-c", "2", "-b", "16", noise, "synth", "3", "pinknoise", "sine", "300", "vol", "0.3"},
             noise)},
    };
    // Bytes put `into` bytes into frame `frame`: `count` zero bytes, or
    // bytes of a generator seeded with `seed`.
    struct Insertion {
        std::int32_t frame;
        std::size_t into;
        std::size_t count;
        unsigned seed;  // 0 for zero bytes
    };
    constexpr std::int32_t kDamaged = 100;
    std::vector<Insertion> sweep;
    for (const std::size_t count : {1, 100, 500}) {
        for (const unsigned seed : {0u, static_cast<unsigned>(count)}) {
            for (const std::size_t into : {10, 100, 300}) sweep.push_back({kDamaged, into, count, seed});
        }
    }
    // By signal and bit-rate kind, the insertions that the search found.
    const std::map<std::pair<std::size_t, std::string>, std::vector<Insertion>> found = {
        {{0, "-V 2"}, {{90, 50, 20, 0}}},
        {{1, "-b 128"}, {{30, 250, 60, 2}, {70, 250, 20, 2}, {50, 350, 200, 0}}},
        {{1, "-V 2"}, {{30, 350, 200, 0}}},
    };
    for (std::size_t which = 0; which < signals.size(); ++which) {
        const auto& [signal, wav] = signals[which];
        for (const std::vector<std::string>& mode : {std::vector<std::string>{"-b", "128"}, std::vector<std::string>{"-V", "2"},
                                                     std::vector<std::string>{"libshine", "64"},
                                                     std::vector<std::string>{"libshine", "128"}}) {
            const bool shine = mode[0] == "libshine";
            SCOPED_TRACE(signal + (shine ? ", " : ", lame ") + mode[0] + " " + mode[1]);
            const std::string stream = shine ? libshine("clean", wav, std::stoi(mode[1])) : lame("clean", wav, mode);
            const std::vector<std::string> frames = framesOf(stream);
            ASSERT_GT(frames.size(), static_cast<std::size_t>(kDamaged + 10));
            const auto plain = openReader(stream);
            const Channels clean = readWhole(*plain, 44100);
            float cleanPeak = 0.0f;
            for (std::int32_t frame = 0; frame < plain->frameCount(); ++frame) cleanPeak = std::max(cleanPeak, framePeak(clean, frame));
            // Where a frame starts, after the tag that libshine's streams begin with.
            const auto offsetOf = [&](std::int32_t frame) {
                auto offset = static_cast<std::size_t>(plain->frameIndex()[0]);
                for (std::int32_t k = 0; k < frame; ++k) offset += frames[static_cast<std::size_t>(k)].size();
                return offset;
            };

            struct Case {
                std::string what;
                std::string bytes;
                std::int32_t damaged;  // the first frame whose bytes changed
            };
            std::vector<Case> cases;
            std::vector<Insertion> insertions = sweep;
            const auto more = found.find({which, mode[0] + " " + mode[1]});
            if (more != found.end()) insertions.insert(insertions.end(), more->second.begin(), more->second.end());
            for (const Insertion& insertion : insertions) {
                std::string bytes(insertion.count, '\0');
                std::mt19937 random(insertion.seed);
                if (insertion.seed != 0) {
                    for (char& byte : bytes) byte = static_cast<char>(random());
                }
                cases.push_back({std::to_string(insertion.count) + (insertion.seed == 0 ? " zero" : " random") + " bytes " +
                                     std::to_string(insertion.into) + " bytes into frame " + std::to_string(insertion.frame),
                                 std::string(stream).insert(offsetOf(insertion.frame) + insertion.into, bytes), insertion.frame});
            }
            const std::size_t nextAt = offsetOf(kDamaged + 1);
            cases.push_back({"the second half of a frame replaced by 1000 zero bytes",
                             stream.substr(0, nextAt + frames[kDamaged + 1].size() / 2) + std::string(1000, '\0') +
                                 stream.substr(nextAt + frames[kDamaged + 1].size()),
                             kDamaged + 1});
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                const auto reader = openReader(c.bytes);
                ASSERT_EQ(reader->frameCount(), plain->frameCount());
                const Channels read = readWhole(*reader, 44100);
                std::int32_t loudest = 0;
                for (std::int32_t frame = 1; frame < reader->frameCount(); ++frame) {
                    if (framePeak(read, frame) > framePeak(read, loudest)) loudest = frame;
                }
                EXPECT_LE(framePeak(read, loudest), 1.5f * cleanPeak)
                    << "frame " << loudest << " at " << framePeak(read, loudest) / cleanPeak << " times the clean peak";
                EXPECT_TRUE(sameFrames(read, clean, 0, c.damaged));
                EXPECT_TRUE(sameFrames(read, clean, c.damaged + 8, reader->frameCount()));
            }
        }
    }
}

// lame fills the reservoir bytes that no frame will take (beyond the reach
// of the next back-pointer, or what it drains at high bit rates) with its
// ancillary data, so that the next frame's main data begins after that
// fill, not where the frame's own ends: bytes put between two such frames,
// or before the last one, leave the reservoir whole as well. A frame lost
// there still silences the frame after it, which began its main data in
// the lost one: the bytes between its neighbours' data are then the lost
// frame's, no fill.
TEST_F(Mp3Resync, LameFillBetweenFramesKeepsTheReservoir) {
    const std::string noise = directory_.file("noise.wav");
    const std::string wav =
        sox({"-n", "-r", "44100", "-c", "2", "-b", "16", noise, "synth", "3", "pinknoise", "sine", "300", "vol", "0.3"}, noise);
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"-b", "320"}, std::vector<std::string>{"-m", "s", "-b", "192"}}) {
        SCOPED_TRACE("lame " + mode[0] + " " + mode[1] + (mode.size() > 2 ? " " + mode[2] : ""));
        const std::string stream = lame("filled", wav, mode);
        const std::vector<std::string> frames = framesOf(stream);
        const auto plain = openReader(stream);
        const Channels expected = readWhole(*plain, 44100);
        const std::vector<ReservoirSpan> spans = reservoirSpans(stream);
        ASSERT_EQ(spans.size(), frames.size());
        // `at`: a frame drawing on the reservoir whose main data begins
        // after fill; its successor draws on it too, and would not meet
        // the frame before `at` if `at` were lost.
        std::size_t at = 0;
        for (std::size_t k = 40; at == 0 && k + 20 < frames.size(); ++k) {
            if (spans[k].backPointer > 0 && spans[k].backPointer < spans[k - 1].left() && spans[k + 1].backPointer > 0 &&
                spans[k + 1].backPointer != spans[k - 1].left()) {
                at = k;
            }
        }
        ASSERT_NE(at, 0u) << "the fixture must hold a frame whose main data begins after lame's fill";
        const auto joined = [&](std::size_t from, std::size_t to) {
            std::string bytes;
            for (std::size_t k = from; k < to; ++k) bytes += frames[k];
            return bytes;
        };
        std::string junk(1000, '\0');
        std::mt19937 random(7);
        for (char& byte : junk) byte = static_cast<char>(random());
        const std::size_t last = frames.size() - 1;
        const ReservoirCase cases[] = {
            {"1000 zero bytes between two frames", joined(0, at) + std::string(1000, '\0') + joined(at, frames.size()), 0},
            {"1000 random bytes between two frames", joined(0, at) + junk + joined(at, frames.size()), 0},
            {"1000 zero bytes before the last frame", joined(0, last) + std::string(1000, '\0') + frames[last], 0},
            {"1000 random bytes before the last frame", joined(0, last) + junk + frames[last], 0},
            {"a frame replaced by 600 zero bytes", joined(0, at) + std::string(600, '\0') + joined(at + 1, frames.size()), at},
        };
        for (const ReservoirCase& c : cases) expectReservoirCase(c, plain->frameCount(), expected);
    }
}

// An encoder without a bit reservoir (FFmpeg's libshine) spends every bit
// of a frame: what its values leave over is padded into a granule's data as
// one bits, which decode as quadruples of zeros and, past the spectrum's
// end, are passed over. Bytes put between two such frames leave every frame
// as in the stream without them, at every bit rate the encoder takes. With
// a zero byte after frames 1, 3, 5 ... and, in a second file, after frames
// 2, 4, 6 ..., every frame but the first (the Info frame) and the last is
// the frame before a stretch, whose data is checked.
TEST_F(Mp3Resync, BytesBetweenFramesOfAnEncoderThatFillsEveryBitKeepEveryFrame) {
    const std::string noise = directory_.file("noise.wav");
    const std::string wav = sox({"-n", "-r", "44100", "-c", "2", "-b", "16", noise, "synth", "2", "pinknoise", "sine", "300",
                                 "vol", "0.3", "pad", "0.2", "0.2"},
                                noise);
    std::string junk(1000, '\0');
    std::mt19937 random(70);
    for (char& byte : junk) byte = static_cast<char>(random());
    for (const int kilobits : {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}) {
        SCOPED_TRACE("libshine " + std::to_string(kilobits) + " kbit/s");
        const std::string stream = libshine("filled", wav, kilobits);
        const std::vector<std::string> frames = framesOf(stream);
        ASSERT_GT(frames.size(), 80u);
        const auto plain = openReader(stream);
        const Channels expected = readWhole(*plain, 44100);
        const auto joined = [&](std::size_t from, std::size_t to) {
            std::string bytes;
            for (std::size_t k = from; k < to; ++k) bytes += frames[k];
            return bytes;
        };
        // A zero byte after every second frame from `first` on.
        const auto spaced = [&](std::size_t first) {
            std::string bytes;
            for (std::size_t k = 0; k < frames.size(); ++k) {
                bytes += frames[k];
                if (k >= first && (k - first) % 2 == 0 && k + 1 < frames.size()) bytes += '\0';
            }
            return bytes;
        };
        const std::size_t at = frames.size() / 2;
        const ReservoirCase cases[] = {
            {"a zero byte after frame 1, 3, 5 ...", spaced(1), 0},
            {"a zero byte after frame 2, 4, 6 ...", spaced(2), 0},
            {"1000 zero bytes between two frames", joined(0, at) + std::string(1000, '\0') + joined(at, frames.size()), 0},
            {"1000 random bytes between two frames", joined(0, at) + junk + joined(at, frames.size()), 0},
        };
        for (const ReservoirCase& c : cases) expectReservoirCase(c, plain->frameCount(), expected);
    }
}

// One to three mono frames in front of a stereo song (a short mono clip
// glued before it, lone mono headers) are not the song: they are passed
// over as a few frames of another layer or rate are. Four of them make a
// mono stream, refused for being one.
TEST_F(Mp3Resync, AFewMonoFramesBeforeAStereoSongArePassedOver) {
    const std::string stream = encode("plain", 1.0, false, "128");
    const auto plain = openReader(stream);
    const Channels expected = readWhole(*plain, 44100);
    const std::string mono = lame("mono", fixtures::integerSignalWav(44100), {"-m", "m", "-b", "64"});
    primitives::test::Mp3FrameWalker walker(std::vector<std::uint8_t>(mono.begin(), mono.end()));
    std::vector<std::string> monoFrames;
    for (primitives::test::WalkedFrame walked; monoFrames.size() < 4 && walker.next(walked);) {
        ASSERT_EQ(walked.header.mode, 3);
        monoFrames.push_back(mono.substr(static_cast<std::size_t>(walked.offset), static_cast<std::size_t>(walked.length)));
    }
    ASSERT_EQ(monoFrames.size(), 4u);
    const std::string lone = std::string("\xFF\xFB\x90\xC4", 4) + std::string(413, '\0');
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"one frame of a mono clip", monoFrames[0]},
        {"two frames of a mono clip", monoFrames[0] + monoFrames[1]},
        {"three frames of a mono clip", monoFrames[0] + monoFrames[1] + monoFrames[2]},
        {"a lone mono header and 413 zero bytes", lone},
        {"three lone mono headers", lone + lone + lone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectStreamBehind(c.bytes, stream, plain->frameCount(), expected);
    }
    EXPECT_STRING_EXCEPTION(openReader(monoFrames[0] + monoFrames[1] + monoFrames[2] + monoFrames[3] + stream),
                            "For now, mono files are not supported.");
    EXPECT_STRING_EXCEPTION(openReader(lone + lone + lone + lone + stream), "For now, mono files are not supported.");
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

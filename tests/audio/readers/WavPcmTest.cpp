// The WAV song reader: samples against sox's own decoding on every build of
// the primitives, the RIFF walk over chunks inserted anywhere, and the
// formats it refuses.
#include "BuildTest.h"
#include "FrameworkTest.h"
#include "MetaDataFixtures.h"
#include "TestEnvironment.h"

#include "audio/readers/Beats.h"
#include "audio/readers/SampleDisk.h"
#include "audio/readers/SampleDiskPCM.h"
#include "framework/files/FileDisk.h"
#include "framework/files/ResourceArchive.h"
#include "framework/StringException.h"

#include <cstring>
#include <filesystem>
#include <fstream>

using fixtures::RiffChunk;

namespace {

// sox decodes the WAV into raw signed 16-bit samples in the scratch file. memcpy then reads those
// bytes as int16 values in the host's byte order. Dividing the size by 2 drops a trailing odd
// byte, if there is one.
std::vector<std::int16_t> soxRaw(const std::string& wav, const std::string& scratch) {
    fixtures::runTool({"sox", wav, "-t", "raw", "-e", "signed-integer", "-b", "16", scratch});
    const std::string bytes = testing_support::readFile(scratch);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The frames [position, position + count) as the reader must give them:
// sox's samples / 32768, silence outside the file.
void expectFrames(float** channels, const std::vector<std::int16_t>& raw, std::int32_t position, std::int32_t count) {
    // The reference is interleaved stereo, so there are raw.size() / 2 frames, and frame f,
    // channel c is raw[f * 2 + c]. After five mismatches the loop stops so one bad span cannot
    // flood the log.
    const auto frames = static_cast<std::int64_t>(raw.size() / 2);
    int mismatches = 0;
    for (std::int32_t i = 0; i < count && mismatches < 5; ++i) {
        // Done in 64 bits so that a large position plus i cannot overflow.
        const std::int64_t frame = std::int64_t{position} + i;
        for (int c = 0; c < 2; ++c) {
            // For example, a sample of -16384 must read as -0.5f and 32767 as 32767 / 32768. Any
            // frame before 0 or at or after the end must read as exact silence.
            const float expected = frame >= 0 && frame < frames ? raw[frame * 2 + c] / 32768.0f : 0.0f;
            if (channels[c][i] != expected) {
                ADD_FAILURE() << "frame " << frame << " channel " << c << ": " << channels[c][i] << " != " << expected;
                ++mismatches;
            }
        }
    }
}

// Runs the same sample checks once for every build of the primitives. The song and its sox
// reference are made again for each instantiation.
class WavPcmBuilds : public primitives::test::PerBuildTest {
protected:
    // The base SetUp must run before the temporary directory is used. The sox reference is decoded
    // from the very file the reader will open.
    void SetUp() override {
        PerBuildTest::SetUp();
        song_ = directory_.file("song.wav");
        fixtures::makeSoxWav(song_, 0.5);
        raw_ = soxRaw(song_, directory_.file("song.raw"));
    }
    testing_support::TemporaryDirectory directory_;
    std::string song_;
    std::vector<std::int16_t> raw_;
};

TEST_P(WavPcmBuilds, ReadsSoxSamplesOverThirtyTwoThousandSevenHundredSixtyEight) {
    std::unique_ptr<AudioFileReader> reader = SampleDisk::open(song_, true, false, 0.25f);
    ASSERT_NE(reader, nullptr);
    // The reader's length is in frames: two interleaved samples per frame.
    const auto frames = static_cast<std::int32_t>(raw_.size() / 2);
    EXPECT_EQ(reader->length(), frames);
    EXPECT_FALSE(reader->isFrameBased());
    EXPECT_TRUE(reader->format()->isCdFormat());
    // Every span a deck asks for: whole blocks, odd sizes, the edges.
    const struct {
        std::int32_t position;
        std::int32_t count;
    } spans[] = {
        {0, 1}, {0, 11025}, {-10, 20}, {-11025, 11025}, {-20000, 11025}, {7, 1023},
        {frames - 10, 20}, {frames - 1, 3}, {frames, 50}, {frames + 1000, 11025}, {12345, 0},
    };
    for (const auto& span : spans) {
        SCOPED_TRACE(testing::Message() << "read at " << span.position << " for " << span.count);
        // Each read is checked as soon as it returns; the next read may reuse the same channel
        // buffers.
        expectFrames(reader->read(span.position, span.count, false), raw_, span.position, span.count);
    }
    // The whole file in blocks, as a deck plays it.
    for (std::int32_t at = -300; at < frames + 300; at += 1000) expectFrames(reader->read(at, 1000, true), raw_, at, 1000);
}

// Creates one instance of WavPcmBuilds for each build of the primitives.
INSTANTIATE_PER_BUILD_TEST_SUITE(WavPcmBuilds);

// A shorter song for the RIFF layout tests: chunks_ holds its parsed chunks, which the tests
// rearrange and write back with writeRiff.
class WavPcm : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        song_ = directory_.file("song.wav");
        fixtures::makeSoxWav(song_, 0.1);
        original_ = testing_support::readFile(song_);
        raw_ = soxRaw(song_, directory_.file("song.raw"));
        chunks_ = fixtures::parseRiff(original_);
        Beats beats(44100);
        // Beats at 1000, 4000, 7000 and 10000 frames; the check that beat 3 sits at 10000 relies
        // on this spacing.
        for (std::int32_t i = 0; i < 4; ++i) beats.appendBeat(1000 + i * 3000, false);
        qrt_ = beats.metaDataBytes();
    }
    // Builds "sox -D -n <options> made.wav synth 0.05 sine 440". The empty tail entry puts the
    // output path after the options and before the synth effect. -D turns off dithering and -n
    // gives no input file.
    std::string sox(const std::vector<std::string>& options) {
        const std::string path = directory_.file("made.wav");
        std::vector<std::string> argv = {"sox", "-D", "-n"};
        argv.insert(argv.end(), options.begin(), options.end());
        for (const char* tail : {"", "synth", "0.05", "sine", "440"}) {
            if (*tail == '\0') argv.push_back(path);
            else argv.push_back(tail);
        }
        fixtures::runTool(argv);
        return path;
    }
    // The memory file exists only while parseWav runs; the offsets in the returned layout refer to
    // positions in bytes.
    WavLayout parse(const std::string& bytes) {
        auto file = fixtures::memoryFile(bytes);
        return SampleDisk::parseWav(*file);
    }

    testing_support::TemporaryDirectory directory_;
    std::string song_;
    std::string original_;
    std::vector<std::int16_t> raw_;
    std::vector<RiffChunk> chunks_;  // "fmt ", "data"
    std::string qrt_;
};

// The other tests index chunks_[0] as fmt and chunks_[1] as data, so they all rely on this layout.
TEST_F(WavPcm, SoxWritesTheTwoChunksTheTestsRearrange) {
    ASSERT_EQ(chunks_.size(), 2u);
    EXPECT_EQ(chunks_[0].id, "fmt ");
    EXPECT_EQ(chunks_[1].id, "data");
}

TEST_F(WavPcm, ChunksAnywhereAroundTheFormatAndTheData) {
    const RiffChunk fmt = chunks_[0];
    const RiffChunk data = chunks_[1];
    // A 7-byte body needs a pad byte, so the walk must step over the pad to find the next chunk.
    const RiffChunk oddJunk{"junk", std::string(7, '\xAB')};
    const RiffChunk tiny{"tiny", "abc"};  // under 16 bytes
    const RiffChunk qrt{"qrt ", qrt_};
    // With pad off, writeRiff leaves out the pad byte of this 9-byte chunk at the end of the file;
    // the reader must still find the chunk.
    RiffChunk oddPngLastNoPad{"png ", std::string(9, 'p')};
    oddPngLastNoPad.pad = false;
    // Only 14 bytes of the format: too short to be taken as the format, so the later full fmt
    // chunk must be used.
    RiffChunk shortFmt{"fmt ", fmt.body.substr(0, 14)};
    const struct Case {
        const char* name;
        std::vector<RiffChunk> chunks;
        bool hasQrt;
        bool hasPng;
    } cases[] = {
        {"odd chunks with their pads before fmt and data", {oddJunk, fmt, oddJunk, data}, false, false},
        {"qrt after data", {fmt, data, qrt}, true, false},
        {"png before fmt, qrt after data", {RiffChunk{"png ", "pp"}, fmt, data, qrt}, true, true},
        {"a chunk under 16 bytes before fmt", {tiny, fmt, data}, false, false},
        {"a short fmt chunk is no fmt chunk", {shortFmt, fmt, data}, false, false},
        {"the older layout: an odd png last without its pad", {fmt, data, qrt, oddPngLastNoPad}, true, true},
        {"qrt before everything", {qrt, fmt, oddJunk, data}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = fixtures::writeRiff(c.chunks);
        const WavLayout layout = parse(bytes);
        EXPECT_FALSE(layout.isMp3);
        EXPECT_TRUE(layout.format.isCdFormat());
        EXPECT_EQ(layout.dataBytes, static_cast<std::int32_t>(data.body.size()));
        // dataStart must point at the first byte of the data body.
        EXPECT_EQ(bytes.substr(layout.dataStart, data.body.size()), data.body);
        EXPECT_EQ(layout.hasQrt, c.hasQrt);
        EXPECT_EQ(layout.hasPng, c.hasPng);
        if (c.hasQrt) { EXPECT_EQ(bytes.substr(layout.qrtOffset, qrt_.size()), qrt_); }
        // pngOffset is the body start: the 4-byte id and 4-byte size lie in the 8 bytes before it.
        if (c.hasPng) { EXPECT_EQ(bytes.substr(layout.pngOffset - 8, 4), "png "); }

        // The factory reads the same samples and the embedded beats.
        const std::string path = directory_.file("layout.wav");
        testing_support::writeFile(path, bytes);
        std::unique_ptr<Beats> beats;
        SongFileOutputs outputs;
        outputs.beats = &beats;
        // Through the factory, beats is set only when the file holds a qrt chunk.
        std::unique_ptr<AudioFileReader> reader = SampleDisk::open(path, true, false, 1.0f, outputs);
        ASSERT_EQ(reader->length(), static_cast<std::int32_t>(raw_.size() / 2));
        // The read starts 5 frames before the song, so both the leading silence and the real
        // samples are checked.
        expectFrames(reader->read(-5, 4410, false), raw_, -5, 4410);
        ASSERT_EQ(beats != nullptr, c.hasQrt);
        if (beats) { EXPECT_EQ((*beats)[3].position, 10000); }
    }
}

TEST_F(WavPcm, SizesPastTheEndOfTheFile) {
    const RiffChunk fmt = chunks_[0];
    RiffChunk data = chunks_[1];
    // A data size past the end is clipped to the bytes present.
    RiffChunk longData = data;
    // The size field is 4000 bytes more than the body actually written.
    longData.sizeField = static_cast<std::int64_t>(data.body.size()) + 4000;
    WavLayout layout = parse(fixtures::writeRiff({fmt, longData}));
    EXPECT_EQ(layout.dataBytes, static_cast<std::int32_t>(data.body.size()));
    // A huge size after the data ends the walk quietly; the data is kept.
    RiffChunk huge{"huge", "xy"};
    // A declared size near the 32-bit limit runs past the end of the file, so the walk stops there
    // and the qrt chunk after it is never reached.
    huge.sizeField = 0xFFFFFFF0;
    layout = parse(fixtures::writeRiff({fmt, data, huge, RiffChunk{"qrt ", qrt_}}));
    EXPECT_EQ(layout.dataBytes, static_cast<std::int32_t>(data.body.size()));
    EXPECT_FALSE(layout.hasQrt);
    // Before the format or the data it means the chunk is missing.
    EXPECT_STRING_EXCEPTION(parse(fixtures::writeRiff({huge, fmt, data})), "The .WAV file does not contain a FMT chunk");
    EXPECT_STRING_EXCEPTION(parse(fixtures::writeRiff({fmt, huge, data})), "The .WAV file does not contain a DATA chunk");
}

TEST_F(WavPcm, TheTextsOfTheWalk) {
    const RiffChunk fmt = chunks_[0];
    const RiffChunk data = chunks_[1];
    const struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"not RIFF", "RIFX" + original_.substr(4), "The .WAV file is not a RIFF file."},
        {"too short for a header", "RIFF", "The .WAV file is not a RIFF file."},
        {"not WAVE", fixtures::writeRiff({fmt, data}, -1, "AVI "), "The .WAV file is not a WAVE file."},
        {"no chunks", fixtures::writeRiff({}), "The .WAV file does not contain a FMT chunk"},
        {"only a short fmt", fixtures::writeRiff({RiffChunk{"fmt ", fmt.body.substr(0, 12)}, data}),
         "The .WAV file does not contain a FMT chunk"},
        {"no data", fixtures::writeRiff({fmt, RiffChunk{"LIST", "abcd"}}), "The .WAV file does not contain a DATA chunk"},
        {"a header cut short", fixtures::writeRiff({fmt}) + "dat", "The .WAV file does not contain a DATA chunk"},
        {"float", fixtures::writeRiff({RiffChunk{"fmt ", fixtures::fmtBody(3, 2, 44100, 32)}, data}),
         "The .WAV audio format is neither PCM, nor MP3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STRING_EXCEPTION(parse(c.bytes), c.text);
    }
}

TEST_F(WavPcm, FormatsTheFactoryRefuses) {
    const char* const cdFormat = "PCM audio must be in CD format: stereo, 44.1 kHz, 16 bits.";
    const char* const neither = "The .WAV audio format is neither PCM, nor MP3.";
    const struct Case {
        std::vector<std::string> options;
        const char* text;
    } cases[] = {
        {{"-r", "44100", "-c", "1", "-b", "16", "-e", "signed-integer"}, cdFormat},
        {{"-r", "48000", "-c", "2", "-b", "16", "-e", "signed-integer"}, cdFormat},
        {{"-r", "44100", "-c", "2", "-b", "8", "-e", "unsigned-integer"}, cdFormat},
        {{"-r", "44100", "-c", "2", "-b", "32", "-e", "floating-point"}, neither},  // tag 3 with "fact"
        {{"-r", "44100", "-c", "2", "-b", "24", "-e", "signed-integer"}, neither},  // tag 0xFFFE
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const std::string path = sox(c.options);
        EXPECT_STRING_EXCEPTION(SampleDisk::open(path, true, false, 1.0f), c.text);
    }
    // Offsets 8 to 11 hold the form type. For a bad header the factory gives its own single text
    // instead of the parser's detail.
    for (const std::string& bytes : {"RIFX" + original_.substr(4), original_.substr(0, 8) + "AVI " + original_.substr(12),
                                     std::string("RIFF")}) {
        const std::string path = directory_.file("bad.wav");
        testing_support::writeFile(path, bytes);
        EXPECT_STRING_EXCEPTION(SampleDisk::open(path, true, false, 1.0f), "Not a valid .wav file.");
    }
}

TEST_F(WavPcm, ACountAboveTheCapacityIsFatal) {
    std::unique_ptr<File> file(openFile(song_, true, false));
    // The data starts at byte 44 of the sox file, and raw_.size() * 2 is the data size in bytes.
    SampleDiskPCM reader(std::move(file), FormatAudio(), 44, static_cast<std::int32_t>(raw_.size() * 2), 0.01f);
    // 441 is 0.01 × 44100, the same ratio as 11025 frames for the 0.25 used by the per-build test.
    EXPECT_EQ(reader.capacity(), 441);
    expectFrames(reader.read(-100, 441, false), raw_, -100, 441);
    // One frame more than the capacity ends in a fatal error, not a shorter read.
    EXPECT_FATAL(reader.read(0, 442, false), "Buffer too small.");
}

// Long recordings: sparse WAV files of 2 GiB + 1 s (with beat meta-data
// after the data, past 2 GiB) and of 4 GiB - 40 bytes (its data chunk
// near the unsigned 32-bit limit) open, state their length and read the
// right samples at their end. A deck still refuses them for their length.
TEST_F(WavPcm, RecordingsPastTwoAndFourGibibytesOpenAndReadToTheirEnd) {
    const struct {
        const char* what;
        std::int64_t dataBytes;
        bool withQrt;
    } cases[] = {
        {"2 GiB + 1 s", 2147483648LL + 176400, true},
        {"4 GiB - 40 bytes", 4294967296LL - 40 - 44, false},
    };
    const std::string path = directory_.file("long.wav");
    const std::int32_t tailFrames = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 4 bytes per frame: two 16-bit channels.
        const std::int64_t frames = c.dataBytes / 4;
        std::string qrtChunk;
        // The chunk is built by hand: id, little-endian size, body.
        if (c.withQrt) qrtChunk = "qrt " + fixtures::int32le(static_cast<std::int32_t>(qrt_.size())) + qrt_;
        // 36 = "WAVE" (4) + fmt header (8) + fmt body (16) + data header (8). The RIFF size must
        // fit an unsigned 32-bit field.
        const std::int64_t riffSize = 36 + c.dataBytes + static_cast<std::int64_t>(qrtChunk.size());
        ASSERT_LT(riffSize, 4294967296LL);
        // The size goes through uint32 to int32 so that values above 2^31 keep their bit pattern
        // in the little-endian field.
        std::string header = "RIFF" + fixtures::int32le(static_cast<std::int32_t>(static_cast<std::uint32_t>(riffSize))) +
                             "WAVEfmt " + fixtures::int32le(16) + fixtures::fmtBody(1, 2, 44100, 16) + "data" +
                             fixtures::int32le(static_cast<std::int32_t>(static_cast<std::uint32_t>(c.dataBytes)));
        ASSERT_EQ(header.size(), 44u);
        // The last frames: frame k holds k and -k (low 15 bits).
        std::string tail;
        for (std::int64_t k = frames - tailFrames; k < frames; ++k) {
            // Masking to 15 bits keeps left at 0 to 32767, so its negation always fits in int16.
            const auto left = static_cast<std::int16_t>(k & 0x7FFF);
            const auto right = static_cast<std::int16_t>(-left);
            tail.append(reinterpret_cast<const char*>(&left), 2).append(reinterpret_cast<const char*>(&right), 2);
        }
        {
            // The file from the previous case is removed first, so resize_file cannot keep old
            // bytes.
            std::filesystem::remove(path);
            testing_support::writeFile(path, header);
            // The file is grown to its full data size without writing the bytes in between. Only
            // the tail frames and the qrt chunk after the data are written.
            std::filesystem::resize_file(path, static_cast<std::uintmax_t>(44 + c.dataBytes));
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(44 + c.dataBytes - static_cast<std::int64_t>(tail.size()));
            file.write(tail.data(), static_cast<std::streamsize>(tail.size()));
            file.seekp(44 + c.dataBytes);
            file.write(qrtChunk.data(), static_cast<std::streamsize>(qrtChunk.size()));
            ASSERT_TRUE(file.good());
        }

        // The block above has closed the fstream, so the reader sees every written byte.
        auto file = std::make_unique<FileDisk>(path, true, false);
        EXPECT_EQ(file->size(), 44 + c.dataBytes + static_cast<std::int64_t>(qrtChunk.size()));
        const WavLayout layout = SampleDisk::parseWav(*file);
        EXPECT_EQ(layout.dataStart, 44);
        EXPECT_EQ(layout.dataBytes, c.dataBytes);
        EXPECT_EQ(layout.hasQrt, c.withQrt);
        // Built directly from the layout, the reader skips the factory's limit on the length.
        SampleDiskPCM reader(std::move(file), FormatAudio(), layout.dataStart, layout.dataBytes, 1.0f);
        ASSERT_EQ(reader.length(), frames);
        // The read asks for 5 frames past the end; these must be silence.
        float** channels = reader.read(static_cast<std::int32_t>(frames - tailFrames), tailFrames + 5, false);
        int mismatches = 0;
        for (std::int32_t i = 0; i < tailFrames + 5 && mismatches < 5; ++i) {
            const std::int64_t k = frames - tailFrames + i;
            const float left = k < frames ? static_cast<float>(k & 0x7FFF) / 32768.0f : 0.0f;
            if (channels[0][i] != left || channels[1][i] != -left) {
                ADD_FAILURE() << "frame " << k << ": " << channels[0][i] << ", " << channels[1][i];
                ++mismatches;
            }
        }

        // Through the factory: the meta-data past 2 GiB is found; a deck
        // refuses the length, not the size.
        std::unique_ptr<Beats> beats;
        SongFileOutputs outputs;
        outputs.beats = &beats;
        EXPECT_EQ(SampleDisk::open(path, true, true, 1.0f, outputs), nullptr);
        EXPECT_EQ(beats != nullptr, c.withQrt);
        // Even the 2 GiB + 1 s case holds about 12175 s of audio, far over 20 minutes.
        EXPECT_STRING_EXCEPTION(SampleDisk::open(path, true, false, 1.0f), "The length of the audio file exceeds 20 minutes.");
    }
    // Removes the multi-GiB file so that it does not stay on disk after the test.
    std::filesystem::remove(path);
}

}  // namespace

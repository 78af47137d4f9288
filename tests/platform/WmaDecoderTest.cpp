/*
 * Tests a WMA decoder against fixture files in the build tree. Each audio file is decoded block by
 * block and compared with a raw 16-bit reference, and its duration and held frame count are
 * checked. Seeks must land on exactly the samples that a decode from the start gives. Further
 * tests cover files the reader refuses, a start offset that renumbers frames, a scripted fake
 * decoder, and the helpers that turn float, 16-bit and 32-bit layouts, planar or interleaved, into
 * interleaved 16-bit samples. Each decoder comes from createWmaDecoder and is opened before use;
 * when the open fails, nextBlock returns -1 and seek returns false.
 */
#include "platform/WmaDecoder.h"

#include "tests/support/BuildTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::WmaDecoder;
using platform::WmaMediaType;

// Nothing checks that the file exists. A missing fixture surfaces later, either as a failed open
// or as an empty read.
std::string material(const std::string& name) {
    return testing_support::inBuildTree(VELKARN_WMA_DIR) + "/" + name;
}

std::vector<std::int16_t> readS16(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Pairs of bytes become samples in host byte order, and an odd trailing byte is dropped: 7
    // bytes give 3 samples from the first 6 bytes. A missing file gives an empty vector.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
}

// Reads blocks until the end (or count frames); each block must respect the
// layer's bound.
std::vector<std::int16_t> decodeFrames(WmaDecoder& decoder, std::int64_t count = -1) {
    std::vector<std::int16_t> all;
    // The block is sized for the largest block the decoder may return, in samples: kMaxBlockFrames
    // times the channel count.
    std::vector<std::int16_t> block(WmaDecoder::kMaxBlockFrames * decoder.channels());
    for (;;) {
        int frames = decoder.nextBlock(block.data());
        EXPECT_GE(frames, 0);
        EXPECT_LE(frames, WmaDecoder::kMaxBlockFrames);
        // Zero marks the end and a negative value an error. Both stop the loop; a negative value
        // has already failed the EXPECT_GE above.
        if (frames <= 0) {
            break;
        }
        all.insert(all.end(), block.begin(), block.begin() + frames * decoder.channels());
        // count is in frames but all.size() is in samples, so the bound is multiplied by channels.
        // The overshoot of the last block is trimmed: for 3000 stereo frames read in 2048-frame
        // blocks, 8192 samples shrink to 6000.
        if (count >= 0 && static_cast<std::int64_t>(all.size()) >= count * decoder.channels()) {
            all.resize(count * decoder.channels());
            break;
        }
    }
    return all;
}

// name is the stem shared by the .wma, .s16 and .duration fixtures. channels and rate are what the
// opened decoder must report.
struct AudioCase {
    const char* name;
    int channels;
    int rate;
};

class WmaDecoderAudio : public testing::TestWithParam<AudioCase> {};

TEST_P(WmaDecoderAudio, SequentialDecodeMatchesFfmpegAndDurationAgrees) {
    const AudioCase& c = GetParam();
    auto decoder = platform::createWmaDecoder();
    ASSERT_TRUE(decoder->open(material(std::string(c.name) + ".wma")));
    EXPECT_EQ(decoder->outputCount(), 1);
    EXPECT_EQ(decoder->outputType(), WmaMediaType::Audio);
    EXPECT_EQ(decoder->channels(), c.channels);
    EXPECT_EQ(decoder->sampleRate(), c.rate);
    EXPECT_EQ(decoder->bitsPerSample(), 16);

    std::vector<std::int16_t> ours = decodeFrames(*decoder);
    std::vector<std::int16_t> reference = readS16(material(std::string(c.name) + ".s16"));
    // The lengths must match exactly, so the decoder may add no frames at the start or end and
    // drop none.
    ASSERT_EQ(ours.size(), reference.size());
    int worst = 0;
    // The subtraction is done in int after promotion, so the difference of two extreme samples
    // cannot overflow. Each sample may differ from the reference by at most one step.
    for (std::size_t i = 0; i < ours.size(); ++i) {
        worst = std::max(worst, std::abs(ours[i] - reference[i]));
    }
    EXPECT_LE(worst, 1);

    // The duration lies within one decoded block of the frames decoded, and
    // is ffprobe's (the header's play duration less the preroll, in whole
    // milliseconds) exactly.
    const std::int64_t frames = static_cast<std::int64_t>(ours.size()) / c.channels;
    // What the data holds, found at open, is what decoding gives.
    EXPECT_EQ(decoder->heldFrames(), frames);
    // Converts 100-nanosecond units to frames: 10,000,000 units at 44100 Hz give 44100 frames.
    const double durationFrames = decoder->duration100ns() * 1e-7 * c.rate;
    EXPECT_LE(std::abs(durationFrames - static_cast<double>(frames)), WmaDecoder::kMaxBlockFrames);
    std::ifstream probe(material(std::string(c.name) + ".duration"));
    double probed = 0;
    probe >> probed;
    // The fixture holds seconds as text. Multiplying by 1e7 and rounding gives 100-ns units, which
    // must equal the decoder's value exactly.
    EXPECT_EQ(decoder->duration100ns(), std::llround(probed * 1e7));
}

TEST_P(WmaDecoderAudio, SeeksAreSampleExactInEveryDirection) {
    const AudioCase& c = GetParam();
    // A separate decoder supplies the whole decode as the reference, so the seeking decoder's
    // state is never shared with it.
    auto sequential = platform::createWmaDecoder();
    ASSERT_TRUE(sequential->open(material(std::string(c.name) + ".wma")));
    const std::vector<std::int16_t> whole = decodeFrames(*sequential);
    const std::int64_t total = static_cast<std::int64_t>(whole.size()) / c.channels;

    auto decoder = platform::createWmaDecoder();
    ASSERT_TRUE(decoder->open(material(std::string(c.name) + ".wma")));
    // The order mixes forward and backward jumps, and 2047 and 2048 straddle a boundary of 2048
    // frames. Positions past a shorter file are skipped below.
    std::vector<std::int64_t> positions = {0, 1, 2047, 2048, total - 5000, 300000, 1000,
                                           1500, 400000, 12345, total - 1, total - 100};
    // A fixed seed keeps the 30 random positions the same on every run.
    std::mt19937 random(14);
    for (int i = 0; i < 30; ++i) {
        positions.push_back(std::uniform_int_distribution<std::int64_t>(0, total - 1)(random));
    }
    for (std::int64_t position : positions) {
        if (position >= total) {
            continue;  // a shorter song
        }
        SCOPED_TRACE(position);
        ASSERT_TRUE(decoder->seek(position));
        // At most 3000 frames are read, fewer near the end: at total - 100 only 100 frames remain.
        const std::int64_t count = std::min<std::int64_t>(3000, total - position);
        std::vector<std::int16_t> got = decodeFrames(*decoder, count);
        ASSERT_EQ(static_cast<std::int64_t>(got.size()), count * c.channels);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + position * c.channels));
    }
    // Past the end nothing more comes.
    ASSERT_TRUE(decoder->seek(total + 10));
    std::vector<std::int16_t> block(WmaDecoder::kMaxBlockFrames * c.channels);
    EXPECT_EQ(decoder->nextBlock(block.data()), 0);
    EXPECT_FALSE(decoder->seek(-1));
}

// The low bit rates are those at which the decoder fills bands with noise
// (a seek must leave it reading its noise table where a decode from the
// start reads it); WMA Lossless stamps only the first of the blocks of a
// packet.
INSTANTIATE_TEST_SUITE_P(Files, WmaDecoderAudio,
                         testing::Values(AudioCase{"stereo-v2", 2, 44100},
                                         AudioCase{"stereo-v1", 2, 44100},
                                         AudioCase{"rate48k", 2, 48000},
                                         AudioCase{"mono", 1, 44100},
                                         AudioCase{"stereo-v2-32k", 2, 44100},
                                         AudioCase{"stereo-v1-32k", 2, 44100},
                                         AudioCase{"mono-24k", 1, 44100},
                                         AudioCase{"lossless", 2, 44100}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "stereo-v2-32k" becomes "stereo_v2_32k".
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(WmaDecoder, StartOffsetShiftsTheNumbering) {
    auto reference = platform::createWmaDecoder();
    ASSERT_TRUE(reference->open(material("stereo-v2.wma")));
    // The reference needs only the first 20000 frames, which is enough for the 5000 frames
    // compared after the offset.
    const std::vector<std::int16_t> whole = decodeFrames(*reference, 20000);

    auto decoder = platform::createWmaDecoder();
    ASSERT_TRUE(decoder->open(material("stereo-v2.wma")));
    decoder->setStartOffset(1000);
    ASSERT_TRUE(decoder->seek(0));
    std::vector<std::int16_t> got = decodeFrames(*decoder, 5000);
    // With an offset of 1000, frame 0 is raw frame 1000. In a stereo file that is sample 2000 of
    // the reference.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + 2000));
    // -1000 still maps to raw frame 0 and is accepted; -1001 would fall before the file and is
    // refused.
    EXPECT_TRUE(decoder->seek(-1000));
    EXPECT_FALSE(decoder->seek(-1001));
}

TEST(WmaDecoder, ReportsWhatTheReaderRefuses) {
    struct Case {
        const char* file;
        bool opens;
        int outputs;
        WmaMediaType type;
    };
    const Case cases[] = {
        {"with-video.wma", true, 2, WmaMediaType::Video},
        {"video-only.wma", true, 1, WmaMediaType::Video},
        {"not-asf.wma", false, 0, WmaMediaType::Other},
        {"missing.wma", false, 0, WmaMediaType::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto decoder = platform::createWmaDecoder();
        ASSERT_EQ(decoder->open(material(c.file)), c.opens);
        if (c.opens) {
            EXPECT_EQ(decoder->outputCount(), c.outputs);
            // The type is checked only when there is exactly one output.
            if (c.outputs == 1) {
                EXPECT_EQ(decoder->outputType(), c.type);
            }
        }
        // Sized for two channels, the most any case here could produce.
        std::int16_t block[WmaDecoder::kMaxBlockFrames * 2];
        // A file that fails to open, or whose output is not audio, gives -1 from nextBlock and
        // false from seek.
        if (!c.opens || c.type != WmaMediaType::Audio) {
            EXPECT_EQ(decoder->nextBlock(block), -1);
            EXPECT_FALSE(decoder->seek(0));
        }
    }
}

TEST(WmaDecoder, TheDecodersAreAvailable) {
    EXPECT_TRUE(platform::wmaDecodingAvailable());
}

// The delay of the decoded song against the encoded WAV, by cross-correlation
// of the left channel, and the signal-to-noise ratio at that delay.
TEST(WmaDecoder, DelayAgainstTheSourceAndQuality) {
    auto decoder = platform::createWmaDecoder();
    ASSERT_TRUE(decoder->open(material("stereo-v2.wma")));
    const std::vector<std::int16_t> decoded = decodeFrames(*decoder);
    std::vector<std::int16_t> source = readS16(material("source.wav"));
    // Drop everything up to the "data" chunk's samples.
    const char* bytes = reinterpret_cast<const char*>(source.data());
    const std::string text(bytes, std::min<std::size_t>(source.size() * 2, 512));
    const std::size_t data = text.find("data");
    ASSERT_NE(data, std::string::npos);
    // The tag must sit at an even byte offset, or the samples after it would be misaligned by a
    // byte.
    ASSERT_EQ(data % 2, 0u);
    // Skips the tag and its 4-byte size: a tag at byte 36 removes (36 + 8) / 2 = 22 values.
    source.erase(source.begin(), source.begin() + static_cast<std::ptrdiff_t>((data + 8) / 2));
    const int window = 16384;
    const int start = 44100;
    // The search starts one second in at 44100 frames and tries lags of up to 4096 frames either
    // way.
    const int maxLag = 4096;
    double best = -1e300;
    int bestLag = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        // Steps two frames at a time over the window, so 8192 left-channel products make each sum.
        for (int i = 0; i < window; i += 2) {
            sum += static_cast<double>(source[(start + i) * 2]) * decoded[(start + i + lag) * 2];
        }
        // Strict comparison keeps the smallest lag among equal sums.
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    double signal = 0;
    double noise = 0;
    // The shorter length less twice maxLag keeps decoded index i + bestLag in range for any lag
    // within ±maxLag.
    const std::int64_t frames = static_cast<std::int64_t>(
        std::min(source.size() / 2, decoded.size() / 2)) - maxLag * 2;
    for (std::int64_t i = maxLag; i < frames; ++i) {
        for (int ch = 0; ch < 2; ++ch) {
            double s = source[i * 2 + ch];
            double d = decoded[(i + bestLag) * 2 + ch];
            signal += s * s;
            noise += (s - d) * (s - d);
        }
    }
    // Ratio of signal energy to error energy in decibels; 20 dB means the error energy is at most
    // a hundredth of the signal's.
    const double snr = 10 * std::log10(signal / noise);
    std::cout << "WMA delay " << bestLag << " frames, SNR " << snr << " dB\n";
    RecordProperty("delay_frames", bestLag);
    EXPECT_GE(snr, 20.0);
    // The peak must lie strictly inside the search range, not on its edge.
    EXPECT_LT(std::abs(bestLag), maxLag);
}

TEST(FakeWmaDecoder, PlaysItsScript) {
    platform::FakeWmaDecoder::Script script;
    script.channels = 2;
    script.blockFrames = 700;
    // Frame i holds i on the left and -i on the right, so each sample shows which frame it came
    // from.
    for (int i = 0; i < 5000; ++i) {
        script.samples.push_back(static_cast<std::int16_t>(i));
        script.samples.push_back(static_cast<std::int16_t>(-i));
    }
    script.failAtFrame = 4000;
    platform::FakeWmaDecoder fake(script);
    ASSERT_TRUE(fake.open("song.wma"));
    EXPECT_EQ(fake.openedPath(), "song.wma");
    std::vector<std::int16_t> block(WmaDecoder::kMaxBlockFrames * 2);
    ASSERT_TRUE(fake.seek(3500));
    // From frame 3500 the block would reach 700 frames, but the scripted failure at frame 4000
    // cuts it to 500. The next call then returns -1.
    ASSERT_EQ(fake.nextBlock(block.data()), 500);  // stops at the failure point
    EXPECT_EQ(block[0], 3500);
    EXPECT_EQ(block[1], -3500);
    EXPECT_EQ(fake.nextBlock(block.data()), -1);
    // The held count includes the frames past the failure point, so it is 5000.
    EXPECT_EQ(fake.heldFrames(), 5000);
    fake.setStartOffset(100);
    // An offset of 100 removes 100 frames from the held count and renumbers them, so seek(0) lands
    // on raw frame 100.
    EXPECT_EQ(fake.heldFrames(), 4900);
    ASSERT_TRUE(fake.seek(0));
    ASSERT_EQ(fake.nextBlock(block.data()), 700);
    EXPECT_EQ(block[0], 100);

    script.openFails = true;
    platform::FakeWmaDecoder failing(script);
    EXPECT_FALSE(failing.open("song.wma"));
}

TEST(WmaDecoder, FloatToSixteenBitsRoundsAndClips) {
    // Samples are scaled by 32768 and rounded half to even. 0.5/32768 gives 0, 1.5/32768 gives 2
    // and -0.6/32768 gives -1. Results are clipped to the 16-bit range, so 1.0, 2.0 and 0.99999
    // all give 32767, and -1.5 gives -32768.
    const float left[] = {0.5f, 1.0f, -1.0f, -1.5f, 0.5f / 32768, 1.5f / 32768, -0.6f / 32768};
    const float right[] = {0.25f, 2.0f, 0.0f, 0.99999f, 0.0f, 0.0f, 0.0f};
    const std::int16_t expected[] = {16384, 8192, 32767, 32767, -32768, 0, -32768, 32767,
                                     0,     0,    2,     0,     -1,     0};
    const float* planes[] = {left, right};
    std::int16_t out[14];
    // Two planes of 7 frames are interleaved left, right into 14 samples.
    platform::interleaveFloatTo16(planes, 2, 7, out);
    EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(expected)));
}

// Every layout a decoder hands out becomes the same interleaved 16 bits.
TEST(WmaDecoder, EveryDecodedLayoutBecomesSixteenBits) {
    using platform::DecodedSamples;
    const std::int16_t expected[] = {100, -7, -32768, 32767, 0, 1};  // left, right per frame
    const float floatLeft[] = {100.0f / 32768, -1.0f, 0.0f}, floatRight[] = {-7.0f / 32768, 1.0f, 1.0f / 32768};
    const float floatInterleaved[] = {100.0f / 32768, -7.0f / 32768, -1.0f, 1.0f, 0.0f, 1.0f / 32768};
    const std::int16_t s16Left[] = {100, -32768, 0}, s16Right[] = {-7, 32767, 1};
    // The 32-bit layouts keep the top 16 bits by an arithmetic shift, with no rounding. 0xFFFF
    // gives 0, (-7 << 16) + 0x7FFF gives -7, and 0x1FFFF gives 1.
    const std::int32_t s32Left[] = {100 << 16, INT32_MIN, 0xFFFF}, s32Right[] = {(-7 << 16) + 0x7FFF, INT32_MAX, 0x1FFFF};
    const std::int32_t s32Interleaved[] = {100 << 16, -7 << 16, INT32_MIN, INT32_MAX, 0, 0x10000};
    const auto bytes = [](const void* p) { return static_cast<const std::uint8_t*>(p); };
    const struct {
        const char* what;
        DecodedSamples layout;
        // Interleaved layouts use only the first plane; the second is null.
        const std::uint8_t* planes[2];
    } cases[] = {
        {"float planar", DecodedSamples::FloatPlanar, {bytes(floatLeft), bytes(floatRight)}},
        {"float", DecodedSamples::Float, {bytes(floatInterleaved), nullptr}},
        {"16-bit planar", DecodedSamples::S16Planar, {bytes(s16Left), bytes(s16Right)}},
        {"16-bit", DecodedSamples::S16, {bytes(expected), nullptr}},
        {"32-bit planar", DecodedSamples::S32Planar, {bytes(s32Left), bytes(s32Right)}},
        {"32-bit", DecodedSamples::S32, {bytes(s32Interleaved), nullptr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::int16_t out[6] = {};
        // Arguments after the planes: 2 channels and 3 frames, giving 6 interleaved samples.
        platform::interleaveTo16(c.layout, c.planes, 2, 3, out);
        EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(expected)));
    }
}

}  // namespace

// The whole decoding chain on every stream of the test-stream set, on every
// build, against mpg123's decodes, in the manner of a full-accuracy
// conformance test (full scale +-1 = +-32768; samples whose reference lies
// at or beyond full scale are skipped):
//   - against mpg123's float output: max |d| <= 2^-14 and RMS(d) <= 1.05 x
//     2^-15 / sqrt(12);
//   - against mpg123's 16-bit output: no sample more than 1 apart and at
//     least 85% equal;
//   - between any two builds: no sample more than 1 apart.
// Crafted streams (the layouts lame never writes) are held to the same
// thresholds. Where mpg123 and ffmpeg disagree on one, the double-precision
// model of the chain is its reference instead. Each stream's figures are
// printed, one line per build.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BuildTest.h"
#include "Mp3Decoder.h"
#include "models/ImdctModel.h"
#include "models/RequantizationModel.h"
#include "models/SynthesisModel.h"
#include "primitives.h"
#include "tests/support/BuildTree.h"

namespace primitives::test {
namespace {

const std::string kStreamDir = testing_support::inBuildTree(VELKARN_MP3_STREAM_DIR);
const std::string kReferenceDir = testing_support::inBuildTree(VELKARN_MP3_REFERENCE_DIR);
const std::string kCraftedDir = testing_support::inBuildTree(VELKARN_MP3_CRAFTED_DIR);
const std::string kCraftedReferenceDir = testing_support::inBuildTree(VELKARN_MP3_CRAFTED_REFERENCE_DIR);

bool crafted(const std::string& name) { return name.rfind("crafted-", 0) == 0; }
std::string streamPath(const std::string& name) { return (crafted(name) ? kCraftedDir : kStreamDir) + "/" + name + ".mp3"; }
std::string referencePath(const std::string& name, const char* extension) {
    return (crafted(name) ? kCraftedReferenceDir : kReferenceDir) + "/" + name + extension;
}

std::vector<std::string> streamNames() {
    std::vector<std::string> names;
    for (const std::string& directory : {kStreamDir, kCraftedDir}) {
        std::ifstream manifest(directory + "/manifest.txt");
        for (std::string line; std::getline(manifest, line);) {
            std::istringstream fields(line);
            std::string file;
            if (fields >> file) names.push_back(file.substr(0, file.size() - 4));
        }
    }
    return names;
}

template <typename T>
std::vector<T> readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

std::vector<uint8_t> readStream(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Agreement {
    double maxFloatError = 0;  // |d| in units of 2^-14
    double rmsRatio = 0;       // RMS(d) / (2^-15 / sqrt 12)
    int32_t maxIntegerError = 0;
    double equalFraction = 0;
    int64_t compared = 0;
};

Agreement compare(const std::vector<int16_t>& ours, const std::vector<float>& floats,
                  const std::vector<int16_t>& integers) {
    Agreement a;
    double sumSquares = 0;
    int64_t equal = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (std::fabs(floats[i]) >= 1.0f) continue;
        const double d = ours[i] / 32768.0 - floats[i];
        a.maxFloatError = std::max(a.maxFloatError, std::fabs(d) * 16384.0);
        sumSquares += d * d;
        const int32_t integerError = std::abs(ours[i] - integers[i]);
        a.maxIntegerError = std::max(a.maxIntegerError, integerError);
        equal += integerError == 0;
        ++a.compared;
    }
    if (a.compared > 0) {
        a.rmsRatio = std::sqrt(sumSquares / a.compared) / (std::exp2(-15) / std::sqrt(12.0));
        a.equalFraction = static_cast<double>(equal) / a.compared;
    }
    return a;
}

// The chain in double precision, from the walker's Huffman values and scale
// factors through the models, as interleaved samples of full scale 32768.
std::vector<double> modelDecode(const std::vector<uint8_t>& stream) {
    static const mp3gen::BandData bands = mp3gen::readBandData(testing_support::inSourceTree(VELKARN_MP3_DATA_DIR) + "/sfb_bands.txt");
    Mp3FrameWalker walker(stream);
    WalkedFrame frame;
    ImdctModel imdct[2];
    SynthesisModel synthesis[2] = {SynthesisModel(testing_support::inSourceTree(VELKARN_MP3_DATA_DIR) + "/synth_window.txt"),
                                   SynthesisModel(testing_support::inSourceTree(VELKARN_MP3_DATA_DIR) + "/synth_window.txt")};
    std::vector<double> out;
    while (walker.next(frame)) {
        const int32_t channels = frame.header.mode == 3 ? 1 : 2;
        const int32_t granules = frame.header.id == 1 ? 2 : 1;
        for (int32_t gr = 0; gr < granules; ++gr) {
            GranuleInput input;
            input.header = frame.header;
            for (int32_t ch = 0; ch < channels; ++ch) {
                input.side[ch] = frame.sideInfo[gr * channels + ch];
                std::copy(std::begin(frame.granule[gr][ch].scaleFactors), std::end(frame.granule[gr][ch].scaleFactors),
                          input.scaleFactors[ch]);
                std::copy(std::begin(frame.granule[gr][ch].spectrum), std::end(frame.granule[gr][ch].spectrum),
                          input.values[ch]);
            }
            const auto spectra = requantizeModel(input, bands);
            const std::size_t base = out.size();
            out.resize(base + static_cast<std::size_t>(576 * channels), 0);
            for (int32_t ch = 0; ch < channels; ++ch) {
                const auto samples = imdct[ch].granule(spectra[ch].data(), input.side[ch].block_type,
                                                       input.side[ch].mixed_block_flag);
                for (int32_t slot = 0; slot < 18; ++slot) {
                    const auto pcm = synthesis[ch].slot(samples.data() + 32 * slot);
                    for (int32_t j = 0; j < 32; ++j) out[base + static_cast<std::size_t>((32 * slot + j) * channels + ch)] = pcm[j];
                }
            }
        }
    }
    return out;
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double worst = a.size() == b.size() ? 0 : 1e9;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (std::fabs(a[i]) >= 1.0f) continue;
        worst = std::max(worst, static_cast<double>(std::fabs(a[i] - b[i])));
    }
    return worst;
}

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, EveryBuildMeetsTheThresholds) {
    const std::string name = GetParam();
    const std::vector<uint8_t> stream = readStream(streamPath(name));
    auto floats = readRaw<float>(referencePath(name, ".f32"));
    auto integers = readRaw<int16_t>(referencePath(name, ".s16"));
    const char* reference = "mpg123";
    if (crafted(name)) {
        const auto ffmpeg = readRaw<float>(referencePath(name, ".ffmpeg.f32"));
        const double ffmpegApart = largestDifference(floats, ffmpeg);
        if (ffmpegApart > std::exp2(-14)) {
            // mpg123 and ffmpeg disagree: the model decides.
            reference = "model";
            const auto model = modelDecode(stream);
            ASSERT_EQ(model.size(), floats.size());
            std::vector<float> modelFloats(model.size());
            for (std::size_t i = 0; i < model.size(); ++i) modelFloats[i] = static_cast<float>(model[i] / 32768);
            std::printf("reference %-28s max|d| x 2^-14: mpg123-ffmpeg %.3f, mpg123-model %.3f, ffmpeg-model %.3f\n",
                        name.c_str(), ffmpegApart * 16384, largestDifference(floats, modelFloats) * 16384,
                        largestDifference(ffmpeg, modelFloats) * 16384);
            for (std::size_t i = 0; i < model.size(); ++i) {
                floats[i] = modelFloats[i];
                integers[i] = static_cast<int16_t>(roundModelSample(model[i]));
            }
        }
    }
    ASSERT_FALSE(stream.empty());
    ASSERT_FALSE(floats.empty());
    ASSERT_EQ(floats.size(), integers.size());

    std::map<int32_t, std::vector<int16_t>> decoded;
    for (int32_t build = kFirstBuild; build <= kLastBuild; ++build) {
        if (!hostRunsBuild(build)) continue;
        ScopedBuildIndex selected(build);
        Mp3Decoder decoder(stream);
        DecodedStream out = decoder.decodeAll();
        EXPECT_EQ(out.silencedGranules, 0) << buildName(build);
        ASSERT_EQ(out.pcm.size(), floats.size()) << buildName(build) << ": every frame decodes to its samples";
        const Agreement a = compare(out.pcm, floats, integers);
        std::printf("conformance %-28s %-7s against %-6s max|d| %.3f x 2^-14  rms %.3f x 2^-15/sqrt12  int max %d  "
                    "equal %.4f\n",
                    name.c_str(), buildName(build), reference, a.maxFloatError, a.rmsRatio, a.maxIntegerError,
                    a.equalFraction);
        EXPECT_GT(a.compared, static_cast<int64_t>(floats.size() / 2));
        EXPECT_LE(a.maxFloatError, 1.0) << buildName(build);
        EXPECT_LE(a.rmsRatio, 1.05) << buildName(build);
        EXPECT_LE(a.maxIntegerError, 1) << buildName(build);
        EXPECT_GE(a.equalFraction, 0.85) << buildName(build);
        decoded[build] = std::move(out.pcm);
    }
    for (const auto& [first, left] : decoded) {
        for (const auto& [second, right] : decoded) {
            if (second <= first) continue;
            int32_t worst = 0;
            for (std::size_t i = 0; i < left.size(); ++i) worst = std::max(worst, std::abs(left[i] - right[i]));
            EXPECT_LE(worst, 1) << buildName(first) << " against " << buildName(second);
        }
    }
}

// Streams of the ffmpeg subset on which ffmpeg departs from mpg123 (and from
// this decoder, which agrees with mpg123 there within the thresholds above):
// the figures are printed, not asserted.
const char* const kFfmpegDisagrees[] = {
    // MPEG-2 24 kHz joint stereo VBR: the right channel of frames 46-56 and
    // 127-135 (long blocks, no intensity) differs by up to 53 x 2^-14.
    "m2-24k-joint-vbr-loud",
};

// ffmpeg's float decoder checks the reference on the lame streams it has
// decoded (the loud ones).
class ReferenceAgreement : public ::testing::TestWithParam<std::string> {};

std::vector<std::string> ffmpegSubset() {
    std::vector<std::string> names;
    for (const std::string& name : streamNames()) {
        if (!crafted(name) && name.find("loud") != std::string::npos) names.push_back(name);
    }
    return names;
}

TEST_P(ReferenceAgreement, Mpg123AgreesWithFfmpeg) {
    const std::string name = GetParam();
    const auto ffmpeg = readRaw<float>(referencePath(name, ".ffmpeg.f32"));
    const auto mpg123 = readRaw<float>(referencePath(name, ".f32"));
    ASSERT_EQ(ffmpeg.size(), mpg123.size());
    const double worst = largestDifference(ffmpeg, mpg123);
    std::printf("reference %-28s mpg123 against ffmpeg max|d| %.3f x 2^-14\n", name.c_str(), worst * 16384);
    if (std::find(std::begin(kFfmpegDisagrees), std::end(kFfmpegDisagrees), name) != std::end(kFfmpegDisagrees)) {
        EXPECT_GT(worst, std::exp2(-14)) << "listed as a disagreement but agrees: take it off the list";
        return;
    }
    EXPECT_LE(worst, std::exp2(-14));
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Streams, Conformance, ::testing::ValuesIn(streamNames()), testName);
INSTANTIATE_TEST_SUITE_P(Streams, ReferenceAgreement, ::testing::ValuesIn(ffmpegSubset()), testName);

// Frame k of the reference starts at sample 1152 k (576 k for MPEG-2): the
// cross-correlation of our decode with mpg123's peaks at lag 0.
TEST(ConformanceAlignment, DecodesLineUpWithTheReferenceAtLagZero) {
    const std::string name = "m1-44k-joint-320-loud";
    const auto floats = readRaw<float>(kReferenceDir + "/" + name + ".f32");
    Mp3Decoder decoder(readStream(kStreamDir + "/" + name + ".mp3"));
    const DecodedStream out = decoder.decodeAll();
    ASSERT_EQ(out.channels, 2);
    ASSERT_GT(out.pcm.size(), 2u * 60000);
    int32_t bestLag = 0;
    double best = -1;
    for (int32_t lag = -1152; lag <= 1152; ++lag) {
        double sum = 0;
        for (int32_t i = 20000; i < 40000; ++i) sum += out.pcm[2 * i] * static_cast<double>(floats[2 * (i + lag)]);
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    EXPECT_EQ(bestLag, 0);
}

}  // namespace
}  // namespace primitives::test

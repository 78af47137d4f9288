// The beat map's analysis: the envelope and onset signals against the NumPy
// model bit for bit, the chunk arithmetic, cancelling through the progress
// dialog, saving and restoring an analysis, and the refusal of other audio
// formats.
#include "BeatMapTestSupport.h"

#include "TestEnvironment.h"
#include "framework/gui/DialogProgress.h"
#include "framework/gui/DialogProgressClient.h"
#include "framework/image/Image.h"
#include "tools/GUIBeatMap.h"
#include "tools/GUIBeatMapData.h"

#include <cstring>
#include <random>

namespace {

using namespace beatmap_test;

// Fixture shared by every analysis test below; it adds no members of its own.
class BeatMapAnalysis : public FrameworkTest {};

// Copies raw float bit patterns into integers so EXPECT_EQ demands identical bits; a plain float
// comparison would accept 0.0 against -0.0 and would reject two NaNs even when their bits match.
std::vector<std::uint32_t> bits(const float* values, std::size_t count) {
    std::vector<std::uint32_t> result(count);
    // Guarded because an empty vector's data() may be null, and memcpy with a null pointer is
    // undefined even for zero bytes.
    if (count != 0) std::memcpy(result.data(), values, count * sizeof(float));
    return result;
}
std::vector<std::uint32_t> bits(const std::vector<float>& values) { return bits(values.data(), values.size()); }

// Interleaved noise of every size, with the extremes -32768 and 32767 and
// stretches of silence in it.
std::vector<std::int16_t> noise(std::int32_t frames, unsigned seed) {
    // Seeded with the frame count, so each case gets the same samples on every run and the model
    // reads the same file the map analysed.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(-32768, 32767);
    std::uniform_int_distribution<int> shape(0, 99);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    int scale = 32768;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Every 4000 interleaved samples (2000 frames) a new scale is drawn; the product truncates
        // toward zero, so with scale 300 the level 32767 becomes 299 and -32768 becomes -300.
        if (i % 4000 == 0) scale = std::vector<int>{0, 3, 300, 32768}[static_cast<std::size_t>(shape(random)) % 4];
        samples[i] = static_cast<std::int16_t>(static_cast<long>(level(random)) * scale / 32768);
    }
    // Index 7 is the right channel of frame 3 and size - 4 the left channel of the second-to-last
    // frame; the guard keeps both indices inside short buffers.
    if (frames > 10) {
        samples[7] = -32768;
        samples[samples.size() - 4] = 32767;
    }
    return samples;
}

// Each song is written as a WAV file so the map and the NumPy model read identical samples; the
// frame counts hit one value, a partial second, whole seconds, a tail and a single chunk of nearly
// two seconds.
TEST_F(BeatMapAnalysis, EnvelopeAndOnsetsEqualTheModelBitForBit) {
    struct Case {
        const char* name;
        std::int32_t frames;
    };
    const Case cases[] = {{"a-value", 153}, {"under-a-second", 10007}, {"three-seconds", 132300},
                          {"three-seconds-and-a-tail", 132300 + 5000}, {"one-chunk-nearly-two-seconds", 88199}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temporaryFile(std::string(c.name) + ".wav");
        writeWav(path, noise(c.frames, static_cast<unsigned>(c.frames)));
        std::unique_ptr<AudioFileReader> reader = openWav(path);
        GUIBeatMap map(0, 0, 8, 8, samplesPerValue, nullptr);
        ASSERT_TRUE(map.analyse(reader.get(), nullptr));

        // The model's first line is the value count and the following lines are hex floats, which
        // is why the envelope is read starting at index 1.
        const std::vector<std::string> expected = model({"envelope", path, std::to_string(samplesPerValue)});
        ASSERT_FALSE(expected.empty());
        const std::size_t count = std::stoul(expected[0]);
        ASSERT_EQ(map.valueCount(), static_cast<std::int32_t>(count));
        // Only whole values count toward totalSamples, so frames left over after the last full
        // value are not included.
        EXPECT_EQ(map.totalSamples(), static_cast<std::int32_t>(count) * samplesPerValue);
        std::int32_t mapCount = -1;
        const float* envelope = map.envelope(&mapCount);
        EXPECT_EQ(mapCount, map.valueCount());
        const std::vector<float> modelEnvelope = floatsFromHex(expected, 1, count);
        EXPECT_EQ(bits(envelope, count), bits(modelEnvelope));

        // Onsets are derived from the model's envelope rather than the map's, so an envelope
        // mismatch does not also show up as an onset mismatch; the output holds count onset values
        // followed by count onset-plus-one values.
        const std::vector<std::string> derived =
            model({"onset", writeFloats(std::string(c.name) + ".env", modelEnvelope)});
        ASSERT_EQ(derived.size(), 2 * count);
        EXPECT_EQ(bits(map.onset(), count), bits(floatsFromHex(derived, 0, count)));
        EXPECT_EQ(bits(map.onsetPlusOne(), count), bits(floatsFromHex(derived, count, count)));
    }
}

// 306 frames make two values of 153; frame 10 falls in value 0 and frame 200 in value 1, and
// dividing by 32768 turns 16384 into 0.5 and -32768 into exactly 1.0.
TEST_F(BeatMapAnalysis, FullScaleNegativeSampleGivesExactlyOne) {
    std::vector<std::int16_t> samples(2 * 306, 0);
    samples[2 * 200 + 1] = -32768;  // right channel, second value
    samples[2 * 10] = 16384;        // left channel, first value
    const std::string path = temporaryFile("extremes.wav");
    writeWav(path, samples);
    std::unique_ptr<AudioFileReader> reader = openWav(path);
    GUIBeatMap map(0, 0, 8, 8, samplesPerValue, nullptr);
    ASSERT_TRUE(map.analyse(reader.get(), nullptr));
    std::int32_t count = 0;
    const float* envelope = map.envelope(&count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(envelope[0], 0.5f);
    EXPECT_EQ(envelope[1], 1.0f);
    EXPECT_EQ(map.onset()[0], 0.5f) << "the first onset is the first value";
    // The second onset is the rise 1.0 - 0.5, and onsetPlusOne adds 1, giving 1.5.
    EXPECT_EQ(map.onset()[1], 0.5f);
    EXPECT_EQ(map.onsetPlusOne()[1], 1.5f);
}

TEST_F(BeatMapAnalysis, ChunkArithmeticOverSongLengths) {
    // values = frames / 153; 288 values a second; chunks = values / 288 (at
    // least 1); the values that do not fill the last chunk are dropped.
    struct Case {
        std::int32_t frames;
        std::int32_t values;
        std::int32_t chunks;
    };
    // For 133300 frames: 871 values, 871 / 288 = 3 chunks of 290, so 870 are kept; for 461000
    // frames: 3013 values, 10 chunks of 301, so 3010 are kept.
    const Case cases[] = {
        {152, 0, 0},          // under one value: nothing is read
        {153, 1, 1},          // one value
        {44099, 288, 1},      // under a second
        {88199, 576, 2},      // just under two seconds
        {83790, 547, 1},      // 1.9 s: one chunk of 547 values
        {132300, 864, 3},     // three seconds
        {132300 + 1000, 870, 3},  // 871 values: one dropped
        {441000 + 20000, 3010, 10},  // 3010 values: 301 a chunk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // The expected values below assume this reader gives frame f a peak magnitude of f % 65536
        // / 65536.
        MemoryReader reader(FormatAudio(), c.frames);
        GUIBeatMap map(0, 0, 8, 8, samplesPerValue, nullptr);
        EXPECT_TRUE(map.analyse(&reader, nullptr));
        EXPECT_EQ(map.valueCount(), c.values);
        EXPECT_EQ(map.totalSamples(), c.values * samplesPerValue);
        ASSERT_EQ(reader.reads().size(), static_cast<std::size_t>(c.chunks));
        // Every chunk holds the same number of whole values, so the read at index k must start at
        // k times the chunk length.
        const std::int32_t chunkFrames = c.chunks == 0 ? 0 : c.values / c.chunks * samplesPerValue;
        for (std::size_t k = 0; k < reader.reads().size(); ++k) {
            EXPECT_EQ(reader.reads()[k].first, static_cast<std::int32_t>(k) * chunkFrames);
            EXPECT_EQ(reader.reads()[k].second, chunkFrames);
        }
        // Each value is the largest magnitude of its block in either channel.
        for (std::int32_t v = 0; v < c.values; v += std::max(c.values / 7, 1)) {
            const std::int32_t last = (v + 1) * samplesPerValue - 1;
            float expected = 0.0f;
            for (std::int32_t f = v * samplesPerValue; f <= last; ++f)
                expected = std::max(expected, static_cast<float>(f % 65536) / 65536.0f);
            std::int32_t count = 0;
            EXPECT_EQ(map.envelope(&count)[v], expected) << "value " << v;
        }
    }
}

// 100 frames is under one value of 153, so analysis succeeds but the map holds nothing.
TEST_F(BeatMapAnalysis, AShortSongLeavesTheMapEmpty) {
    MemoryReader reader(FormatAudio(), 100);
    GUIBeatMap map(0, 0, 40, 30, samplesPerValue, nullptr);
    EXPECT_TRUE(map.analyse(&reader, nullptr));
    std::int32_t count = -1;
    EXPECT_EQ(map.envelope(&count), nullptr);
    EXPECT_EQ(count, 0);
    bool two = true;
    // Refresh on an empty map must draw all white and report one value per column.
    map.refresh(1, 0.0f, 0.0f, 1.0f, 120.0f, 4, &two);
    EXPECT_FALSE(two);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_FALSE(map.image().getPixel(x, y).differs(Color(255, 255, 255, 255)));
    float tempi[6];
    std::int32_t found = -1;
    map.findTempoCandidates(4, tempi, &found, 6);
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(testing_support::logTexts().empty()) << "no primitive was called on an empty map";
}

// Lets DialogProgress drive analyse with itself as the progress target; result starts true, so a
// false result can only come from analyse.
class AnalysisJob : public DialogProgressClient {
public:
    AnalysisJob(GUIBeatMap& map, AudioFileReader& song) : map_(map), song_(song) {}
    void run(DialogProgress* dialog, const std::string&) override { result = map_.analyse(&song_, dialog); }
    bool result = true;

private:
    GUIBeatMap& map_;
    AudioFileReader& song_;
};

TEST_F(BeatMapAnalysis, CancelAtAChunkEmptiesTheMapAndRestoreGivesTheOldAnalysisBack) {
    for (int chunk : {0, 1, 4}) {
        SCOPED_TRACE(chunk);
        GUIBeatMap map(0, 0, 8, 8, samplesPerValue, nullptr);
        MemoryReader first(FormatAudio(), 44100 * 3 + 77);
        ASSERT_TRUE(map.analyse(&first, nullptr));
        const std::unique_ptr<GUIBeatMapData> saved = map.saveData();
        std::int32_t oldCount = 0;
        const std::vector<float> oldEnvelope(map.envelope(&oldCount), map.envelope(&oldCount) + oldCount);
        const std::vector<float> oldOnset(map.onset(), map.onset() + oldCount);

        MemoryReader second(FormatAudio(), 44100 * 6);
        bool abort = false;
        second.abortOnRead(chunk, &abort);
        AnalysisJob job(map, second);
        { DialogProgress dialog(nullptr, &job, "Loading Track", &abort, 0, 100); }
        EXPECT_FALSE(job.result);
        EXPECT_EQ(map.valueCount(), 0);
        // The read during which abort is set still completes, so chunk + 1 reads are recorded out
        // of the six one-second chunks.
        EXPECT_EQ(second.reads().size(), static_cast<std::size_t>(chunk + 1)) << "stops before the next chunk";

        map.restoreData(*saved);
        std::int32_t count = 0;
        const float* envelope = map.envelope(&count);
        ASSERT_EQ(count, oldCount);
        EXPECT_EQ(map.totalSamples(), oldCount * samplesPerValue);
        EXPECT_EQ(std::vector<float>(envelope, envelope + count), oldEnvelope);
        EXPECT_EQ(std::vector<float>(map.onset(), map.onset() + count), oldOnset);
        // Restore must copy the saved envelope; sharing the pointer would tie the map's lifetime
        // to the saved data.
        EXPECT_NE(envelope, saved->envelope()) << "the map keeps its own copy";
    }
}

TEST_F(BeatMapAnalysis, AnUncancelledDialogRunsToTheEnd) {
    GUIBeatMap map(0, 0, 8, 8, samplesPerValue, nullptr);
    MemoryReader song(FormatAudio(), 44100 * 4);
    // The flag starts true, yet all four chunks are expected to be read, so a value that is set
    // before the dialog opens must not cancel the analysis.
    bool abort = true;
    AnalysisJob job(map, song);
    { DialogProgress dialog(nullptr, &job, "Loading Track", &abort, 0, 100); }
    EXPECT_TRUE(job.result);
    // 176400 frames give 1152 values, exactly four chunks of 288.
    EXPECT_EQ(map.valueCount(), 4 * 288);
    EXPECT_EQ(song.reads().size(), 4u);
}

TEST_F(BeatMapAnalysis, SaveAndRestoreOfAnEmptyMap) {
    GUIBeatMap map(0, 0, 8, 8, samplesPerValue, nullptr);
    const std::unique_ptr<GUIBeatMapData> empty = map.saveData();
    EXPECT_EQ(empty->count(), 0);
    EXPECT_EQ(empty->envelope(), nullptr);
    // The expected onsets show that a fall gives 0 rather than a negative value: 0.5 - 0.25 =
    // 0.25, and 0.125 after 0.5 gives 0.
    setEnvelope(map, {0.25f, 0.5f, 0.125f});
    EXPECT_EQ(map.valueCount(), 3);
    EXPECT_EQ(map.totalSamples(), 3 * samplesPerValue);
    EXPECT_EQ(std::vector<float>(map.onset(), map.onset() + 3), (std::vector<float>{0.25f, 0.25f, 0.0f}));
    EXPECT_EQ(std::vector<float>(map.onsetPlusOne(), map.onsetPlusOne() + 3), (std::vector<float>{1.25f, 1.25f, 1.0f}));
    map.restoreData(*empty);
    std::int32_t count = -1;
    EXPECT_EQ(map.envelope(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(map.totalSamples(), 0);
}

TEST_F(BeatMapAnalysis, OtherFormatsAreAFatalStop) {
    const FormatAudio formats[] = {FormatAudio(1, 44100, 16), FormatAudio(2, 48000, 16), FormatAudio(2, 44100, 8),
                                   FormatAudio(2, 44100, 24)};
    for (const FormatAudio& format : formats) {
        // Packs the three fields into one number, so 2 channels at 44100 Hz with 24 bits shows as
        // 2441024.
        SCOPED_TRACE(format.channels * 1000000 + format.sampleRate * 10 + format.bitsPerSample);
        MemoryReader reader(format, 44100);
        GUIBeatMap map(0, 0, 8, 8, samplesPerValue, nullptr);
        EXPECT_FATAL(map.analyse(&reader, nullptr), "GUIBeatMap currently only does CD format");
        // The format is rejected before any sample is read.
        EXPECT_TRUE(reader.reads().empty());
    }
}

TEST_F(BeatMapAnalysis, TheImageStartsTransparentLightBlue) {
    GUIBeatMap map(3, 4, 17, 9, samplesPerValue, nullptr);
    EXPECT_EQ(map.x0, 3);
    EXPECT_EQ(map.y0, 4);
    EXPECT_EQ(map.width, 17);
    EXPECT_EQ(map.height, 9);
    ASSERT_EQ(map.image().width(), 17);
    ASSERT_EQ(map.image().height(), 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x) ASSERT_FALSE(map.image().getPixel(x, y).differs(Color(128, 128, 255, 0)));
}

}  // namespace

// Songs opened from WAV files with side QRT and PNG files made by the test:
// slots from the marked beats, the graphics rules, the texts, each thrown
// text, and a beat rendered from the file's own samples; and the click
// player over a WAV sound.
#include "AudioTestHelpers.h"
#include "TestEnvironment.h"
#include "audio/deck/Interpolator.h"
#include "audio/deck/Song.h"
#include "audio/deck/TimeScalerPV.h"
#include "audio/units/UnitSample.h"
#include "framework/image/Image.h"
#include "framework/StringException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <ostream>
#include <utility>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// Four bytes of v, lowest byte first, as RIFF sizes and format fields need.
std::string le32(std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}
std::string le16(std::uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }

// Left sample k = (k * 37) mod 20000 - 10000, right its negation.
std::int16_t sampleAt(std::int32_t k) { return static_cast<std::int16_t>((k * 37) % 20000 - 10000); }

// 16-bit stereo 44.1 kHz PCM of `frames` frames.
std::string wavBytes(std::int32_t frames) {
    // Interleaved frames, each a left sample followed by its negation on the right.
    std::string data;
    for (std::int32_t k = 0; k < frames; ++k) {
        data += le16(static_cast<std::uint16_t>(sampleAt(k)));
        data += le16(static_cast<std::uint16_t>(-sampleAt(k)));
    }
    // A PCM format chunk: format 1, 2 channels, 44100 frames a second, 176400 bytes a second,
    // 4-byte frames of 16-bit samples.
    const std::string fmt = le16(1) + le16(2) + le32(44100) + le32(44100 * 4) + le16(4) + le16(16);
    // The RIFF size counts every byte after the size field itself.
    const std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(static_cast<std::uint32_t>(data.size())) + data;
    return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

// What makeSong writes beside the WAV file.
struct Fixture {
    std::vector<std::int32_t> beats;  // none: no side file
    // Written into the side file's settings; with 1 the tests below expect the song drawn from its
    // overview picture, with 0 from its level envelope.
    std::int32_t strip3 = 1;
    // Whether the level envelope goes into the side file.
    bool envelope = false;
    // Whether a 50 by 60 PNG is written beside the WAV file.
    bool png = false;
    std::vector<float> levels = std::vector<float>(1000, 0.5f);  // 100 frames each
};

// Writes a 100000-frame WAV file and, when beats are given, a side QRT file with those beats, the
// settings, the tags, the label and optionally the envelope. It returns the WAV path that Song
// opens.
std::string makeSong(const testing_support::TemporaryDirectory& dir, const std::string& name, const Fixture& f) {
    const std::string base = dir.file(name);
    testing_support::writeFile(base + ".wav", wavBytes(100000));
    if (!f.beats.empty()) {
        Beats beats(44100);
        for (std::int32_t position : f.beats) beats.appendBeat(position, false);
        BTSettings settings;
        settings.strip3 = f.strip3;
        // The tests below expect beatsPerBar() to be 3 for every song made here.
        settings.strip[1] = 3;
        SongTags tags;
        std::strcpy(tags.title, "A Title");
        std::strcpy(tags.artist, "An Artist");
        char label[songTextSize] = "A Label";
        // A local copy that points.levels refers to; it stays alive until writeMetaData has
        // written it.
        std::vector<float> levels = f.levels;
        PointsRecord points;
        points.samplesPerLevel = 100;
        points.levelCount = static_cast<std::int32_t>(levels.size());
        points.levels = levels.data();
        BeatsWriteSources sources;
        sources.settings = &settings;
        sources.tags = &tags;
        sources.label = label;
        if (f.envelope) sources.points = &points;
        beats.writeMetaData(base + ".qrt", sources);
    }
    // Its width of 50 is the pixel count that samplesPerPixel divides by below.
    if (f.png) Image(50, 60, 10, 20, 30, 255).writePng(base + ".png");
    return base + ".wav";
}

// Each case opens a song built from a fixture and either expects the thrown text or checks its
// slot count, numbering, first span, graphics and texts. Slots are one fewer than the marked
// beats, and the picture the song is drawn from must exist.
TEST(SongFile, SlotsGraphicsRulesAndRefusals) {
    testing_support::TemporaryDirectory dir;
    Interpolator interpolator(2);
    TimeScalerPV timeScaler(1024, 4);
    struct Case {
        const char* name;
        Fixture fixture;
        const char* thrown;  // null: opens
        std::int32_t slots;
        // Whether the song should hold an overview image and a beat canvas; the canvas goes with
        // the loaded envelope.
        bool overview, canvas;
    };
    const Case cases[] = {
        {"two beats", {{1000, 23050}, 1, false, true}, nullptr, 1, true, false},
        {"four beats", {{1000, 23050, 45100, 67150}, 1, false, true}, nullptr, 3, true, false},
        {"envelope drawn", {{1000, 23050}, 0, true, false}, nullptr, 1, false, true},
        {"envelope drawn, overview dropped", {{1000, 23050}, 0, true, true}, nullptr, 1, false, true},
        {"overview missing", {{1000, 23050}, 1, false, false}, "Cannot find the graphical meta-data.", 0, false, false},
        {"no envelope, no overview", {{1000, 23050}, 0, false, false}, "Cannot find the graphical meta-data.", 0, false, false},
        {"overview asked, envelope kept out", {{1000, 23050}, 1, true, true}, nullptr, 1, true, false},
        {"one beat", {{1000}, 1, false, true}, "A song must count at least one beat.", 0, false, false},
    };
    // Gives each case its own file name, so no case reads a file left by another.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = makeSong(dir, "song" + std::to_string(index++), c.fixture);
        if (c.thrown != nullptr) {
            try {
                Song song(path, 0, interpolator, timeScaler, 40.0f, false, 0);
                ADD_FAILURE() << "opened";
            } catch (const StringException& e) {
                EXPECT_STREQ(e.what(), c.thrown);
            }
            continue;
        }
        // The song's beats are numbered from 5, so its slots are 5 to 5 + slots - 1.
        Song song(path, 5, interpolator, timeScaler, 40.0f, false, 0);
        EXPECT_EQ(song.count(), c.slots);
        EXPECT_EQ(song.firstBeat(), 5);
        EXPECT_EQ(song.endBeat(), 5 + c.slots);
        EXPECT_EQ(song.firstSourcePosition(), 1000);
        EXPECT_EQ(song.beatsPerBar(), 3);
        SongSpan span{};
        SongBeat play{};
        ASSERT_TRUE(song.spanAt(5, &span, &play, nullptr));
        EXPECT_EQ(span.position, 1000);
        // The gap between the first two marked beats: 23050 - 1000.
        EXPECT_EQ(span.length, 22050);
        EXPECT_EQ(play, (SongBeat{0, false, false, 1.0f, 1.0f}));
        EXPECT_EQ(song.overviewImage() != nullptr, c.overview);
        EXPECT_EQ(song.beatCanvas() != nullptr, c.canvas);
        EXPECT_EQ(song.envelope().levels != nullptr, c.canvas);
        // The overview spans all slots over its 50 pixels: for two beats, 22050 * 1 / 50 = 441.
        EXPECT_FLOAT_EQ(song.samplesPerPixel(), c.overview ? 22050.0f * c.slots / 50.0f : 0.0f);
        EXPECT_EQ(song.texts().title, "A Title");
        EXPECT_EQ(song.texts().artist, "An Artist");
        EXPECT_EQ(song.texts().label, "A Label");
    }
    // Without beats no side file is written, so the song has no metadata at all.
    const std::string bare = makeSong(dir, "bare", Fixture{});
    EXPECT_THROW(Song(bare, 0, interpolator, timeScaler, 40.0f, false, 0), NoMetadataAvailable);
}

// A picture that does not read (what an older version could merge into a
// song, or another tool leave beside it) refuses only a song that needs
// it: one drawn from its level envelope opens without it, the text logged
// once; one drawn from its overview is refused with the text naming it.
TEST(SongFile, APictureThatCannotBeReadRefusesOnlyASongThatNeedsIt) {
    testing_support::TemporaryDirectory dir;
    Interpolator interpolator(2);
    TimeScalerPV timeScaler(1024, 4);
    const struct {
        const char* name;
        std::int32_t strip3;
        bool envelope;
        // Each case breaks the overview picture, beside the WAV file or inside it, and checks that
        // only a song drawn from its overview, or one with no envelope to draw from, is refused.
        bool inside;  // the picture inside the song, else beside it
        bool opens;
    } cases[] = {
        {"drawn from the envelope, the picture beside", 0, true, false, true},
        {"drawn from the envelope, the picture inside", 0, true, true, true},
        {"drawn from the overview", 1, true, false, false},
        {"no envelope to draw from", 0, false, true, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        fixture.beats = {1000, 23050, 45100};
        fixture.strip3 = c.strip3;
        fixture.envelope = c.envelope;
        const std::string path = makeSong(dir, "broken" + std::to_string(index++), fixture);
        std::string named;
        // Appends a chunk tagged "png " holding four bytes that are no PNG, then rewrites the RIFF
        // size at byte 4 to the new total minus 8.
        if (c.inside) {
            std::string song = testing_support::readFile(path);
            song += "png " + le32(4) + "old\n";
            song.replace(4, 4, le32(static_cast<std::uint32_t>(song.size() - 8)));
            testing_support::writeFile(path, song);
            // Only this prefix is checked; the text after it is the reader's own reason.
            named = "Cannot read the overview picture inside " + path + ": ";
        } else {
            // The same name with the extension "wav" swapped for "png".
            const std::string side = path.substr(0, path.size() - 3) + "png";
            testing_support::writeFile(side, "old\n");
            named = "Cannot read the overview picture " + side + ": Not a valid PNG file.";
        }
        // Empties the log so that the count below holds only what this open logged.
        testing_support::clearLog();
        if (!c.opens) {
            try {
                Song song(path, 0, interpolator, timeScaler, 40.0f, false, 0);
                ADD_FAILURE() << "opened";
            } catch (const StringException& e) {
                EXPECT_EQ(e.message().substr(0, named.size()), named);
            }
            continue;
        }
        Song song(path, 0, interpolator, timeScaler, 40.0f, false, 0);
        // Three marked beats give two slots.
        EXPECT_EQ(song.count(), 2);
        EXPECT_EQ(song.overviewImage(), nullptr);
        EXPECT_NE(song.beatCanvas(), nullptr);
        const std::vector<std::string> texts = testing_support::logTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(named), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("The song is drawn from its level envelope."), std::string::npos) << texts[0];
    }
}

// Makes pixels comparable and printable in gtest failures.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
Rgba pixel(const Image& image, int x, int y) {
    const Color c = image.getPixel(x, y);
    return Rgba{c.red, c.green, c.blue, c.alpha};
}

// The envelope of 0.25 then 0.75 is drawn into beat images of several sizes. Every pixel is
// checked against the shade, the fill, the outline and the bar line, and sizes over 200 are
// refused, as is a song drawn from its overview.
TEST(SongFile, BeatImagesDrawTheLevelEnvelope) {
    testing_support::TemporaryDirectory dir;
    Interpolator interpolator(2);
    TimeScalerPV timeScaler(1024, 4);
    // 27 marked beats a 120 BPM beat apart from frame 1000: 26 slots. The
    // envelope (100 frames per level) is 0.25 up to level 99 and 0.75 from
    // level 100 to 4999; the levels end inside slot 22.
    Fixture fixture;
    for (std::int32_t i = 0; i < 27; ++i) fixture.beats.push_back(1000 + i * 22050);
    fixture.strip3 = 0;
    fixture.envelope = true;
    fixture.levels.assign(5000, 0.75f);
    std::fill(fixture.levels.begin(), fixture.levels.begin() + 100, 0.25f);
    Song song(makeSong(dir, "envelope", fixture), 10, interpolator, timeScaler, 40.0f, false, 0);
    ASSERT_EQ(song.count(), 26);
    ASSERT_EQ(song.beatsPerBar(), 3);
    // The file keeps levels in steps of 1/255.
    const float low = song.envelope().levels[0], high = song.envelope().levels[100];
    // The 0.002 tolerance covers the rounding to 1/255 steps.
    ASSERT_NEAR(low, 0.25f, 0.002f);
    ASSERT_NEAR(high, 0.75f, 0.002f);

    // The shades of the two four-bar groups, the fill colours without and with highlight, the
    // outline, and the bar line.
    const Rgba light{200, 200, 255, 255}, dark{100, 100, 127, 255}, red{220, 0, 0, 255},
        orange{220, 100, 0, 255}, black{0, 0, 0, 255}, white{255, 255, 255, 255};
    struct Case {
        const char* name;
        std::int32_t slot;
        int width, height;
        bool highlight, barStart;
        Rgba shade;
        // Values j = 0..width + 1 (column x shows value x + 1): level 0 before
        // firstHigh, the high level from it on; all zero past the envelope.
        int firstHigh;
        // True when the slot lies past the envelope's end, so every value is 0.
        bool empty;
        // Whether column 0 should be the white bar line.
        bool barLine;
    };
    // Slot 0 from frame 1000 at width 10: 22.05 levels a column from level
    // 10; column 4 (value 5) is the first to reach level 100. Bars are 3
    // beats, so slots 12..23 are the second four bars.
    const Case cases[] = {
        {"step inside the beat, bar start", 0, 10, 101, false, true, light, 5, false, true},
        {"second four bars, highlighted, no bar start", 13, 200, 200, true, true, dark, 0, false, false},
        {"bar start not asked", 12, 7, 33, false, false, dark, 0, false, false},
        {"third bar's start", 9, 1, 1, false, true, light, 0, false, true},
        {"past the envelope", 25, 50, 99, false, false, light, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image& image = song.beatImage(10 + c.slot, c.width, c.height, c.highlight, c.barStart);
        const auto level = [&](int j) { return c.empty ? 0.0f : (j >= c.firstHigh ? high : low); };
        // The fill's top row, truncated: at height 101 the high level 191/255 gives 100 * (1 -
        // 0.749) / 2 = 12.5, so 12.
        const auto topOf = [&](int j) { return static_cast<int>((c.height - 1) * (1.0f - level(j)) * 0.5f); };
        const auto bottomOf = [&](int j) { return static_cast<int>((c.height - 1) * (1.0f + level(j)) * 0.5f); };
        for (int x = 0; x < c.width; ++x) {
            // Column x shows value x + 1, so its neighbours are values x and x + 2.
            const int t = topOf(x + 1), b = bottomOf(x + 1);
            // The outline runs from this column's top down to just above the lower of its
            // neighbours' tops, and likewise up from its bottom.
            const int outlineTo = std::max(topOf(x), topOf(x + 2)) - 1;
            const int outlineFrom = std::min(bottomOf(x), bottomOf(x + 2)) + 1;
            for (int y = 0; y < c.height; ++y) {
                // Later rules override earlier ones: shade, then fill, then outline, then bar
                // line.
                Rgba expected = c.shade;
                if (y >= t && y <= b) expected = c.highlight ? orange : red;
                if (y == t || y == b || (y >= t && y <= outlineTo) || (y >= outlineFrom && y <= b)) expected = black;
                if (x == 0 && c.barLine) expected = white;
                ASSERT_EQ(pixel(image, x, y), expected) << "x " << x << " y " << y;
            }
        }
    }
    // The step's outline, spelled out at height 101: the first high column
    // (4) is black from its top (12) to just above its left neighbour's top
    // (37) and from just below that neighbour's bottom (62) to its own (87,
    // not 87.5: the high level is 191/255).
    const Image& step = song.beatImage(10, 10, 101, false, false);
    for (const auto& [y, expected] : std::vector<std::pair<int, Rgba>>{
             {11, light}, {12, black}, {36, black}, {37, red}, {62, red}, {63, black}, {87, black}, {88, light}}) {
        EXPECT_EQ(pixel(step, 4, y), expected) << y;
    }
    // A reversed run draws the slots' own beats: slot 12 (a bar start of
    // the second four bars) now shows slot 13's shade and no bar line.
    ASSERT_TRUE(song.reverseBeats(22, 2));
    const Image& reversed = song.beatImage(22, 5, 50, false, true);
    // Slot 13's shade with no white line, although a bar start was asked for.
    EXPECT_EQ(pixel(reversed, 0, 0), dark);

    // Widths and heights above 200 stop the program.
    EXPECT_FATAL(song.beatImage(10, 201, 10, false, false), "This is not happening.");
    EXPECT_FATAL(song.beatImage(10, 10, 201, false, false), "This is not happening.");
    Fixture drawnFromOverview;
    drawnFromOverview.beats = {1000, 23050};
    drawnFromOverview.png = true;
    Song overview(makeSong(dir, "overview", drawnFromOverview), 0, interpolator, timeScaler, 40.0f, false, 0);
    // A song drawn from its overview has no beat canvas, so beatImage stops the program.
    EXPECT_FATAL(overview.beatImage(0, 10, 10, false, false), "This is not happening.");
}

// Renders one whole beat into the main rings and checks that it is the file's own samples, scaled
// by 1/32768, and that nothing is written outside that beat.
TEST(SongFile, RendersTheFilesSamples) {
    testing_support::TemporaryDirectory dir;
    Interpolator interpolator(2);
    TimeScalerPV timeScaler(1024, 4);
    const std::string path = makeSong(dir, "play", {{1000, 23050, 45100}, 1, false, true});
    Song song(path, 0, interpolator, timeScaler, 40.0f, false, 0);
    // Every frame starts at 9, a value the render cannot produce, so untouched frames show.
    std::vector<float> mainL(50000, 9.0f), mainR(50000, 9.0f), overL(50000, 9.0f), overR(50000, 9.0f);
    const DeckRings rings{mainL.data(), mainR.data(), overL.data(), overR.data(), 50000};
    // Beat 1 is the second slot, from source frame 23050; its 22050 frames go to ring offset 300.
    song.renderBeat(1, rings, 300, 22050, 0, 2, false, 0.75f);
    for (std::int32_t t = 0; t < 22050; t += 7) {
        ASSERT_EQ(mainL[static_cast<std::size_t>(300 + t)], sampleAt(23050 + t) / 32768.0f) << t;
        ASSERT_EQ(mainR[static_cast<std::size_t>(300 + t)], -sampleAt(23050 + t) / 32768.0f) << t;
    }
    EXPECT_EQ(mainL[299], 9.0f);
    EXPECT_EQ(mainL[300 + 22050], 9.0f);
}

// A 1000-frame click is triggered 1300 frames ahead and played over blocks of 1000 frames,
// checking the start inside a block, the gain ramp and the end or loop.
TEST(UnitSample, RestartsSplitTheBlockAndTheSoundEndsOrLoops) {
    testing_support::TemporaryDirectory dir;
    const std::string path = dir.file("click.wav");
    testing_support::writeFile(path, wavBytes(1000));
    const auto sound = [](std::int32_t k) { return sampleAt(k) / 32768.0f; };
    for (bool looping : {false, true}) {
        // Built with the default FormatAudio, which the stereo 44.1 kHz 16-bit file matches.
        UnitSample unit(FormatAudio(), path, true, looping);
        std::vector<float> left(1000, 0.0f), right(1000, 0.0f);
        float* channels[] = {left.data(), right.data()};
        unit.process(channels, 1000, 1.0f, 1.0f);  // not started: nothing
        for (float v : left) ASSERT_EQ(v, 0.0f);
        unit.triggerAfter(1300);  // beyond this block: it only counts down
        unit.process(channels, 1000, 1.0f, 1.0f);
        EXPECT_FALSE(unit.playing());
        unit.process(channels, 1000, 1.0f, 0.5f);  // starts 300 frames in
        // The gain ramps across the block from the first gain to the second, so at frame 300 it is
        // 1.0 * 0.7 + 0.5 * 0.3 = 0.85.
        const float gainAt = 1.0f * (1.0f - 0.3f) + 0.5f * 0.3f;
        for (std::int32_t j = 0; j < 1000; ++j) {
            // From frame 300 on, the gain moves from 0.85 towards 0.5 over the remaining 700
            // frames.
            const float expected = j < 300 ? 0.0f : sound(j - 300) * (gainAt + (0.5f - gainAt) * (j - 300) / 700.0f);
            ASSERT_NEAR(left[static_cast<std::size_t>(j)], expected, 1e-6f) << j;
            ASSERT_NEAR(right[static_cast<std::size_t>(j)], -expected, 1e-6f) << j;
        }
        std::fill(left.begin(), left.end(), 0.0f);
        unit.process(channels, 1000, 1.0f, 1.0f);  // the last 300 frames, then the end
        for (std::int32_t j = 0; j < 1000; ++j) {
            // The previous block played frames 0 to 699, so this one plays 700 to 999; after that
            // a looping sound starts again at frame 0 and a one-shot sound is silent.
            const float expected = j < 300 ? sound(700 + j) : (looping ? sound(j - 300) : 0.0f);
            ASSERT_NEAR(left[static_cast<std::size_t>(j)], expected, 1e-6f) << looping << " " << j;
        }
        // Only the looping sound is still playing after its end.
        EXPECT_EQ(unit.playing(), looping);
    }
}

// A FormatAudio built from (1, 44100, 16) is refused for this file. A looping sound fills a
// 48000-frame block, but one frame more stops the program.
TEST(UnitSample, RefusalsAndLimits) {
    testing_support::TemporaryDirectory dir;
    const std::string path = dir.file("click.wav");
    testing_support::writeFile(path, wavBytes(100));
    try {
        UnitSample unit(FormatAudio(1, 44100, 16), path, true, false);
        ADD_FAILURE() << "opened";
    } catch (const StringException& e) {
        EXPECT_STREQ(e.what(), "The sample is not in a compatible format.");
    }
    UnitSample unit(FormatAudio(), path, true, true);
    // A delay of 0 starts the sound at the block's first frame.
    unit.triggerAfter(0);
    std::vector<float> left(48001), right(48001);
    float* channels[] = {left.data(), right.data()};
    unit.process(channels, 48000, 1.0f, 1.0f);
    // The 100-frame sound has looped, so frame 47999 plays sound frame 99.
    EXPECT_NEAR(left[47999], sampleAt(47999 % 100) / 32768.0f, 1e-6f);
    EXPECT_FATAL(unit.process(channels, 48001, 1.0f, 1.0f), "Block too big.");
}

}  // namespace

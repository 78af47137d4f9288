// The previewer offscreen: what it refuses to show, the gain ramp of a
// slider move, seeking, the pointer on the virtual clock, the end of the
// song, the wheel, the stop button and the title; and how the browser
// forwards the second output's blocks to it.
#include "BrowserTestSupport.h"
#include "GuiTestSkins.h"
#include "TestEnvironment.h"
#include "audio/output/FormatAudio.h"
#include "audio/output/Motor.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIMarkerMap.h"
#include "framework/gui/GUISliderHorizontal.h"
#include "framework/Log.h"
#include "framework/StringException.h"
#include "framework/gui/Window.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/TestInput.h"
#include "platform/UiScript.h"
#include "tools/Browser.h"
#include "tools/BrowserData.h"
#include "tools/GUIBeatMap.h"
#include "tools/Previewer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

namespace {

using browser_test::SongSpec;
using browser_test::songSample;
namespace input = platform::test_input;


// Both channels start at 7.0, so a render that writes nothing is not mistaken for silence.
struct Block {
    explicit Block(std::size_t frames) : left(frames, 7.0f), right(frames, 7.0f) {}
    std::vector<float> left;
    std::vector<float> right;
    bool silent() const {
        return std::all_of(left.begin(), left.end(), [](float v) { return v == 0.0f; }) &&
               std::all_of(right.begin(), right.end(), [](float v) { return v == 0.0f; });
    }
};

// Each call renders into a fresh block.
Block render(AudioClient& client, Motor* device, std::int32_t frames) {
    Block block(static_cast<std::size_t>(frames));
    float* channels[2] = {block.left.data(), block.right.data()};
    client.render(device, channels, frames);
    return block;
}

class PreviewerTest : public browser_test::WindowTest {
protected:
    // The base SetUp runs first, so the skins exist before any previewer is built.
    void SetUp() override {
        WindowTest::SetUp();
        song = files.path() + "/song.wav";
    }
    void TearDown() override {
        // The previewer is deleted while the skins, the script and the clock are still enabled.
        previewer.reset();
        WindowTest::TearDown();
    }

    // Each call rewrites the song file and replaces any previewer that is already open.
    Previewer& open(const SongSpec& spec = {}) {
        browser_test::writeSong(song, spec);
        previewer = std::make_unique<Previewer>(nullptr, 1, song);
        return *previewer;
    }
    platform::WindowHandle handle() const { return previewer->window()->handle(); }
    void tick() {
        // Moves the virtual clock by 50 and then dispatches, so that window timers due by then
        // run.
        platform::VirtualClock::advance(50);
        platform::dispatchPostedMessages();
    }
    // Every sample of the block is the song's from `frame` on times the
    // gain of sample i.
    template <typename Gain>
    void expectSong(const Block& block, std::int64_t frame, Gain gain) {
        for (std::size_t i = 0; i < block.left.size(); ++i) {
            const auto n = frame + static_cast<std::int64_t>(i);
            // A failed ASSERT here leaves only this helper; the index is streamed to show which
            // sample failed.
            ASSERT_NEAR(block.left[i], gain(i) * songSample(0, n), 1e-6f) << i;
            ASSERT_NEAR(block.right[i], gain(i) * songSample(1, n), 1e-6f) << i;
        }
    }

    testing_support::TemporaryDirectory files;
    std::string song;
    std::unique_ptr<Previewer> previewer;
    browser_test::FakeDevice device;
};

// What cannot be shown is refused with its reason, and the browser plays
// the track directly instead.
TEST_F(PreviewerTest, TracksThatCannotBeShownAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        SongSpec spec;
        bool damaged;
        const char* reason;
    };
    // SongSpec fills its fields in order: seconds, withMetaData, withPoints, samplesPerLevel. An
    // envelope of 100 frames per level is refused just like a missing one.
    const Case cases[] = {
        {"no meta-data", SongSpec{12.0, false}, false, "No beat information present."},
        {"no level envelope", SongSpec{12.0, true, false}, false, "No points available."},
        {"an envelope of 100 frames per level", SongSpec{12.0, true, true, 100}, false, "No points available."},
        {"not a song", SongSpec{}, true, "Could not load song."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browser_test::writeSong(song, c.spec);
        // Truncates the freshly written wav to a short text, while its ".qrt" side file stays.
        if (c.damaged) std::ofstream(song, std::ios::trunc) << "RIFF, but nothing more";
        try {
            Previewer refused(nullptr, 1, song);
            ADD_FAILURE() << "constructed";
        } catch (const StringException& error) {
            // Every refusal carries the same prefix followed by its reason.
            EXPECT_EQ(error.message(), std::string("Could not construct maps. ") + c.reason);
        }

        BrowserData data;
        browser_test::FakeApplication application;
        Browser browser(nullptr, 1, &data, &application);
        // The browser refuses the same file and leaves no previewer window open.
        EXPECT_FALSE(browser.openPreviewer(song));
        EXPECT_EQ(browser.previewerWindow(), nullptr);
    }
}

TEST_F(PreviewerTest, ASliderMoveRampsTheGainAcrossOneBlock) {
    Previewer& p = open();
    ASSERT_TRUE(p.isPlaying());
    // A new previewer starts at half volume, so the first block is the song scaled by 0.5.
    EXPECT_FLOAT_EQ(p.volumeSlider()->value(), 0.5f);
    expectSong(render(p, &device, 1024), 0, [](std::size_t) { return 0.5f; });

    // Drag the knob to the right end of its track.
    const GUIRectangle knob = p.volumeSlider()->knobRectangle();
    const platform::Point grip{knob.x0 + knob.width / 2, knob.y0 + knob.height / 2};
    ASSERT_TRUE(input::press(handle(), grip));
    // Moving 40 pixels past the right end of the track clamps the value to 1.0.
    ASSERT_TRUE(input::move(handle(), platform::Point{p.volumeSlider()->x1 + 40, grip.y}));
    ASSERT_TRUE(input::release(handle(), platform::Point{p.volumeSlider()->x1 + 40, grip.y}));
    // Dispatching lets the previewer handle the slider change before the next render.
    platform::dispatchPostedMessages();
    ASSERT_FLOAT_EQ(p.volumeSlider()->value(), 1.0f);

    // The block after the move ramps linearly from the old gain toward the new one: sample 512 has
    // gain 0.75, and sample 1023 about 0.9995.
    expectSong(render(p, &device, 1024), 1024,
               [](std::size_t i) { return 0.5f + 0.5f / 1024.0f * static_cast<float>(i); });
    expectSong(render(p, &device, 1024), 2048, [](std::size_t) { return 1.0f; });
    // Three blocks of 1024 frames have been played.
    EXPECT_EQ(p.playPosition(), 3072);
}

TEST_F(PreviewerTest, AClickedPositionPlaysFromThereAndThePointerFollows) {
    Previewer& p = open();
    tick();
    ASSERT_TRUE(p.markerMap()->isPointerVisible());
    const GUIPoint atStart = p.markerMap()->pointer();

    // 441000 frames is 10 s at 44100 Hz.
    p.markerClicked(p.markerMap(), 441000);
    expectSong(render(p, &device, 2048), 441000, [](std::size_t) { return 0.5f; });
    // The tick lets the timer move the pointer to the new position.
    tick();
    EXPECT_TRUE(p.markerMap()->isPointerVisible());
    const GUIPoint later = p.markerMap()->pointer();
    EXPECT_TRUE(later.x != atStart.x || later.y != atStart.y);

    // A click on the map itself seeks to the position under the pointer.
    // Rows are one pixel high: y 18 is the fourth row of beats.
    ASSERT_TRUE(input::click(handle(), platform::Point{400, 18}));
    platform::dispatchPostedMessages();
    const std::int64_t clicked = p.playPosition();
    // 443048 = 441000 + 2048 is where play would be without the seek. At 120 BPM, 88200 frames is
    // one row of four beats, so the fourth row spans frames 264600..352800.
    EXPECT_NE(clicked, 443048);
    EXPECT_GT(clicked, 3 * 88200);
    EXPECT_LT(clicked, 4 * 88200);
    expectSong(render(p, &device, 512), clicked, [](std::size_t) { return 0.5f; });
}

TEST_F(PreviewerTest, AtTheEndThePointerGoesAndTheOutputIsSilent) {
    Previewer& p = open();
    const std::int32_t end = p.beatMap()->totalSamples();
    // The 1024-frame render runs past the end, but play only stops when the timer next runs.
    p.seek(end - 100);
    render(p, &device, 1024);
    EXPECT_TRUE(p.isPlaying()) << "the timer notices the end";
    tick();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.markerMap()->isPointerVisible());
    // Once stopped, the output is all zeros.
    EXPECT_TRUE(render(p, &device, 1024).silent());
}

TEST_F(PreviewerTest, TheStopButtonStopsAndAMarkerClickPlaysAgain) {
    Previewer& p = open();
    render(p, &device, 512);
    // The click lands inside the 58×30 stop button.
    ASSERT_TRUE(input::click(handle(), platform::Point{p.stopButton()->x0 + 20, p.stopButton()->y0 + 15}));
    platform::dispatchPostedMessages();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_TRUE(render(p, &device, 512).silent());
    tick();
    EXPECT_FALSE(p.markerMap()->isPointerVisible());
    // A marker click both seeks and restarts play.
    p.markerClicked(p.markerMap(), 22050);
    EXPECT_TRUE(p.isPlaying());
    expectSong(render(p, &device, 512), 22050, [](std::size_t) { return 0.5f; });
}

TEST_F(PreviewerTest, TheWheelScrollsRowsThatDoNotFit) {
    // Each 120-unit notch scrolls three rows.
    ASSERT_EQ(platform::wheelScrollLines(), 3);
    // 1000 BPM, one beat a row: 2646 frames a row, 334 rows for 20 s, of
    // which 250 fit the map.
    SongSpec spec;
    spec.seconds = 20.0;
    spec.bpm = 1000.0f;
    spec.beatsPerBar = 1;
    Previewer& p = open(spec);
    struct Case {
        int notches;
        float scroll;
    };
    const float step = 1.0f / 84.0f;
    // 84 rows overflow, so each row is 1/84. The scroll is cumulative: one notch down gives 3
    // rows; two more give 9; one up gives 6; three up would reach -3 and clamp to 0; forty down
    // clamp to 84, which is 1.0.
    for (const Case& c : {Case{-1, 3 * step}, Case{-2, 9 * step}, Case{1, 6 * step}, Case{3, 0.0f}, Case{-40, 1.0f}}) {
        SCOPED_TRACE(c.notches);
        ASSERT_TRUE(input::wheel(handle(), platform::Point{400, 140}, 120 * c.notches));
        platform::dispatchPostedMessages();
        EXPECT_NEAR(p.scroll(), c.scroll, 1e-6f);
    }
    EXPECT_GT(p.markerMap()->scrollPixels(), 0) << "the markers follow the map";

    // A song whose rows all fit does not scroll.
    previewer.reset();
    // The default 12 s song at 120 BPM fits the map, so the wheel leaves the scroll at 0.
    Previewer& short_ = open();
    ASSERT_TRUE(input::wheel(handle(), platform::Point{400, 140}, -120));
    platform::dispatchPostedMessages();
    EXPECT_EQ(short_.scroll(), 0.0f);
}

TEST_F(PreviewerTest, TheTitleNamesTheTagsTitleAndArtist) {
    SongSpec tagged;
    tagged.title = "Night Drive";
    tagged.artist = "Somebody";
    // The title is "[title | artist]" from the tags, and it is empty without tags.
    EXPECT_EQ(open(tagged).window()->fileName(), "[Night Drive | Somebody]");
    previewer.reset();
    SongSpec untagged;
    untagged.withTags = false;
    EXPECT_EQ(open(untagged).window()->fileName(), "");
    // Tempo and beats per row still come from the settings, even when the tags are absent.
    EXPECT_EQ(previewer->tempo(), 120.0f);
    EXPECT_EQ(previewer->beatsPerRow(), 4);
}

// The browser hands the output's blocks to the open previewer; its own
// read-ahead thread, which renders without a caller, must not play it.
TEST_F(PreviewerTest, OnlyTheOutputsBlocksAdvanceThePreviewerInTheBrowser) {
    browser_test::writeSong(song);
    BrowserData data;
    browser_test::FakeApplication application;
    Browser browser(nullptr, 1, &data, &application);
    ASSERT_TRUE(browser.openPreviewer(song));
    ASSERT_NE(browser.previewerWindow(), nullptr);
    // The read-ahead thread has been calling render all along.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A render with no device is silent and does not advance the previewer.
    EXPECT_TRUE(render(browser, nullptr, 1024).silent());
    EXPECT_EQ(browser.previewer()->playPosition(), 0);
    expectSong(render(browser, &device, 1024), 0, [](std::size_t) { return 0.5f; });
    EXPECT_EQ(browser.previewer()->playPosition(), 1024);

    browser.closePreviewer();
    EXPECT_EQ(browser.previewerWindow(), nullptr);
    // With no previewer open, even the output's blocks are silent.
    EXPECT_TRUE(render(browser, &device, 1024).silent());
    // Opening a second previewer while one is open is a fatal error, which the hook from SetUp
    // turns into FatalStop.
    EXPECT_THROW(
        {
            ASSERT_TRUE(browser.openPreviewer(song));
            browser.openPreviewer(song);
        },
        FatalStop);
}

}  // namespace

// What the beat mapper's window shows, against what a full redraw of it
// shows: the pixels must agree. The playback pointer, moving with the song
// over 10-pixel rows, leaves nothing where it was; after a save the markers
// and beat lines show the saved beats.
#include "BeatMapperTestSupport.h"

#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIButtonManager.h"
#include "framework/gui/GUIMarkerMap.h"
#include "framework/gui/GUISliderVertical.h"
#include "framework/gui/Window.h"
#include "platform/EventLoop.h"
#include "platform/NativeWindow.h"
#include "platform/TestInput.h"
#include "tools/GUIBeatMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using mapper_test::BeatMapperTest;

class BeatMapperScreen : public BeatMapperTest {
protected:
    // The marker map's area as the window shows it now.
    std::vector<std::uint8_t> shown() {
        const GUIMarkerMap& map = *mapper->markerMap();
        return mapper->window()->nativeWindow()->readBack({map.x0, map.y0, map.width, map.height});
    }

    // The same area after the whole window was drawn again from its
    // components.
    std::vector<std::uint8_t> redrawn() {
        Window& window = *mapper->window();
        window.redraw(GUIRectangle(0, 0, window.width() - 1, window.height() - 1));
        window.present();
        return shown();
    }

    // The pixels of the area that differ, and where the first one is.
    static int differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width,
                           int& firstX, int& firstY) {
        int count = 0;
        for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
            if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2]) continue;
            if (count++ == 0) {
                firstX = static_cast<int>(i / 4) % width;
                firstY = static_cast<int>(i / 4) / width;
            }
        }
        return count;
    }

    void expectShownAsRedrawn(const char* when) {
        const std::vector<std::uint8_t> before = shown();
        const std::vector<std::uint8_t> after = redrawn();
        ASSERT_EQ(before.size(), after.size());
        int x = -1;
        int y = -1;
        const int count = differences(before, after, mapper->markerMap()->width, x, y);
        EXPECT_EQ(count, 0) << when << ": " << count << " pixels differ from a full redraw, the first at (" << x
                            << ", " << y << ") of the map";
    }

    // 10-pixel rows: the zoom slider's row height is (1 - zoom) x 19 + 1.
    void zoomToTenPixelRows() {
        mapper->zoomSlider()->setValue(1.0f - 9.0f / 19.0f);
        mapper->zoomSlider()->notifyListener();
    }
};

// EDIT is down; a click on row 1 sets a beat there and plays from it. Each
// timer period moves the pointer along the row: the window must show the
// pointer at its new place only, while it plays and after STOP.
TEST_F(BeatMapperScreen, ThePlaybackPointerLeavesNothingWhereItWas) {
    mapper_test::MapperSong spec;
    spec.seconds = 20.0;
    spec.beats = {22050, 110250, 198450};
    mapper_test::writeSong(files.file("song.wav"), spec);
    open(files.file("song.wav"));
    openOutput(10.0f);
    zoomToTenPixelRows();
    ASSERT_TRUE(mapper->editMapButton()->isDown());
    const GUIMarkerMap& map = *mapper->markerMap();
    ASSERT_GT(map.samplesPerRow(), 0);
    // Row 1, a little right of its start.
    const platform::Point rowOne{map.x0 + 5 + 30, map.y0 + 5 + 10 + 4};
    ASSERT_TRUE(platform::test_input::click(mapper->window()->handle(), rowOne));
    platform::dispatchPostedMessages();
    ASSERT_TRUE(mapper->isPlaying());
    expectShownAsRedrawn("after the click");

    int moves = 0;
    GUIPoint last = map.pointer();
    for (int period = 0; period < 40; ++period) {
        step(5);
        tick();
        if (map.pointer().x != last.x || map.pointer().y != last.y) ++moves;
        last = map.pointer();
        ASSERT_TRUE(map.isPointerVisible());
        expectShownAsRedrawn("while playing");
        if (HasFailure()) break;
    }
    EXPECT_GT(moves, 10) << "the pointer hardly moved";

    click(mapper->stopPlayingButton());
    tick();
    EXPECT_FALSE(map.isPointerVisible());
    expectShownAsRedrawn("after STOP");
}

// A save (side files, group "3") keeps the set beats on the map as markers
// and the generated ones as lines: the map looks as it did before.
TEST_F(BeatMapperScreen, TheMarkersShowTheSavedBeatsAfterASave) {
    mapper_test::MapperSong spec;
    spec.seconds = 8.0;
    spec.beats = {11025, 55125, 99225, 143325};
    mapper_test::writeSong(files.file("song.wav"), spec);
    open(files.file("song.wav"));
    zoomToTenPixelRows();
    mapper->fileGroup()->select(1);
    mapper->setEdited(true);
    const std::vector<std::uint8_t> before = redrawn();

    click(mapper->saveButton());
    ASSERT_FALSE(mapper->isEdited()) << "not saved";
    int x = -1;
    int y = -1;
    const int count = differences(shown(), before, mapper->markerMap()->width, x, y);
    EXPECT_EQ(count, 0) << count << " pixels of the map changed with the save, the first at (" << x << ", " << y
                        << ")";
    expectShownAsRedrawn("after the save");
}

}  // namespace

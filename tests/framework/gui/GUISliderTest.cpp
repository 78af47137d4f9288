/*
 * Checks horizontal and vertical sliders and the vertical scrollbar. A value within its range
 * places the knob along the travel, either linearly or through logarithmicScale. A drag turns each
 * new pixel back into a value reported to the client with sliderChanged, then sliderReleased on
 * mouse up; the scrollbar does the same with the index of its first item. Clients record their
 * calls as text through call(), so whole call sequences compare in one check. Further cases cover
 * presses that miss the knob, locking, clamping, and skins or sizes that stop the program.
 */
#include "GuiTestSkins.h"

#include "framework/gui/GUIScrollbarClient.h"
#include "framework/gui/GUIScrollbarVertical.h"
#include "framework/gui/GUISliderHorizontal.h"
#include "framework/gui/GUISliderVertical.h"
#include "framework/ResponseCurves.h"
#include "framework/gui/SliderClient.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gui_test::area;
using Strings = std::vector<std::string>;

constexpr Color knobColor{250, 250, 0, 255};
using gui_test::infinity;
using gui_test::nan;

// "what value", the value with every digit a float needs.
std::string call(const std::string& what, float value) {
    // Nine significant digits are enough for any float to print back to the same value, so equal
    // strings mean equal floats.
    std::ostringstream text;
    text << what << ' ' << std::setprecision(9) << value;
    return text.str();
}

class RecordingSliderClient : public SliderClient {
public:
    // Both calls are kept in order as text, so a test compares the whole sequence at once.
    void sliderChanged(GUISlider* /*slider*/, float value) override { calls.push_back(call("changed", value)); }
    void sliderReleased(GUISlider* /*slider*/, float value) override { calls.push_back(call("released", value)); }
    Strings calls;
};

class RecordingScrollbarClient : public GUIScrollbarClient {
public:
    // The item index goes through call() as a float; the indices used here are small enough to be
    // exact.
    void scrolled(GUIScrollbar* /*scrollbar*/, int first) override { calls.push_back(call("scrolled", float(first))); }
    void scrollReleased(GUIScrollbar* /*scrollbar*/, int first) override {
        calls.push_back(call("released", float(first)));
    }
    Strings calls;
};

// Sliders 100 pixels along their travel axis and 20 across, with a 10 x 10
// knob: 90 pixels of travel, 5 pixels across. The horizontal one lies at
// (20, 30), the vertical one at (150, 20).
class GUISliderTest : public gui_test::GuiComponentTest {
protected:
    void SetUp() override {
        GuiComponentTest::SetUp();
        gui_test::writeSliderSkin(*skins, "knob", 10, 10, knobColor);
        openWindow();
    }

    // Both orientations use the knob skin and the shared client. The redraw log is emptied, so a
    // test sees only its own redraws.
    GUISlider* addSlider(bool vertical, float value, float minimum = 0, float maximum = 1, bool linear = true) {
        GUISlider* slider;
        if (vertical) {
            slider = new GUISliderVertical(150, 20, 20, 100, "knob", value, minimum, maximum, linear, &client);
        } else {
            slider = new GUISliderHorizontal(20, 30, 100, 20, "knob", value, minimum, maximum, linear, &client);
        }
        window->add(slider);
        window->redraw(*slider);
        redraws();
        return slider;
    }

    // Shared by every slider of a test; the drag test clears it for each case.
    RecordingSliderClient client;
};

struct PlaceCase {
    bool vertical;
    bool linear;
    float value;
    // Pixels from the start of the travel to the start of the knob.
    int along;
};

TEST_F(GUISliderTest, TheValuePlacesTheKnobAndIsKeptAsGiven) {
    // 0.5 through logarithmicScale, times 90, truncated. The product is worked in double.
    const int logHalf = static_cast<int>(static_cast<double>(logarithmicScale(0.5f)) * 90);
    // Linear horizontal offsets fit int(value × 90): 0.505 gives 45.45, so 45. Vertical offsets
    // count from the top, so 1.0 sits at 0 and 0.0 at 90. The knob clamps to its track and takes
    // NaN as the minimum.
    const PlaceCase cases[] = {
        {false, true, 0.5f, 45},
        {false, true, 0.505f, 45},
        {false, true, 0.0f, 0},
        {false, true, 1.0f, 90},
        {true, true, 1.0f, 0},
        {true, true, 0.0f, 90},
        {true, true, 0.5f, 45},
        {false, false, 0.5f, logHalf},
        {true, false, 0.5f, static_cast<int>(90 - static_cast<double>(logarithmicScale(0.5f)) * 90)},
        // Out of range and NaN: the knob stays on its track.
        {false, true, 2.0f, 90},
        {false, true, -1.0f, 0},
        {false, true, infinity, 90},
        {false, true, -infinity, 0},
        {false, true, nan, 0},
        {true, true, nan, 90},
        {true, true, 7.0f, 0},
        {false, false, -3.0f, 0},
        {false, false, 5.0f, 90},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(std::string(c.vertical ? "vertical " : "horizontal ") + (c.linear ? "linear " : "curved ") +
                     std::to_string(c.value));
        // A new window for each case, so sliders from earlier cases are not left at the same
        // place.
        openWindow();
        GUISlider* slider = addSlider(c.vertical, c.value, 0, 1, c.linear);
        EXPECT_EQ(slider->knobOffset(), c.along);
        // The value is kept as given, even outside the range. NaN is compared with isnan because
        // NaN never equals itself.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(slider->value()));
        } else {
            EXPECT_EQ(slider->value(), c.value);
        }
        const GUIRectangle knob = slider->knobRectangle();
        // Across the axis the knob sits 5 pixels in: y 35 for the horizontal slider at y 30, and x
        // 155 for the vertical one at x 150.
        EXPECT_EQ(gui_test::text(knob), c.vertical ? area(155, 20 + c.along, 10, 10) : area(20 + c.along, 35, 10, 10));
        EXPECT_TRUE(shows(knob.x0 + 5, knob.y0 + 5, knobColor));
    }
    // A range of one value places the knob at its start.
    openWindow();
    EXPECT_EQ(addSlider(false, 3, 3, 3)->knobOffset(), 0);
}

TEST_F(GUISliderTest, DraggingTheKnobReportsEachNewPixelAndTheRelease) {
    struct DragCase {
        bool vertical;
        GUIPoint grab;   // on the knob at along 45
        int dx, dy;      // one step of the pointer
        float reported;  // after the step: along 54 horizontal, 36 vertical
        const char* area;
    };
    // Horizontal: the knob at along 45 spans x 65..74. A step of 9 puts it at 54, and 54 / 90 =
    // 0.6; the step of 1 across the axis is ignored. Vertical: the knob spans y 65..74, and 9 up
    // gives along 36, so 1 - 36 / 90 = 0.6. The redraw joins the old and new knob: x 65..83, or y
    // 56..74.
    const DragCase cases[] = {
        {false, GUIPoint(70, 40), 9, 1, 0.6f, "65,35-83,44"},
        {true, GUIPoint(160, 70), 2, -9, 0.6f, "155,56-164,74"},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.vertical ? "vertical" : "horizontal");
        openWindow();
        client.calls.clear();
        GUISlider* slider = addSlider(c.vertical, 0.5f);
        window->root()->mouseDown(c.grab, false);
        EXPECT_TRUE(slider->isDragging());
        window->root()->mouseMove(GUIPoint(c.grab.x + c.dx, c.grab.y + c.dy));
        EXPECT_EQ(slider->knobOffset(), c.vertical ? 36 : 54);
        EXPECT_EQ(client.calls, (Strings{call("changed", c.reported)}));
        // One redraw covering the old and the new knob.
        EXPECT_EQ(redraws(), Strings{c.area});
        EXPECT_TRUE(shows(slider->knobRectangle().x0 + 5, slider->knobRectangle().y0 + 5, knobColor));
        // The same pixel again, across the axis only: nothing.
        window->root()->mouseMove(GUIPoint(c.grab.x + c.dx + (c.vertical ? 3 : 0), c.grab.y + c.dy + (c.vertical ? 0 : 3)));
        EXPECT_EQ(client.calls.size(), 1u);
        EXPECT_TRUE(redraws().empty());
        // Far past each end (the minimum first): the knob stops at the end
        // and reports the limit.
        window->root()->mouseMove(GUIPoint(c.grab.x - 500, c.grab.y + 500));
        window->root()->mouseMove(GUIPoint(c.grab.x + 500, c.grab.y - 500));
        window->root()->mouseMove(GUIPoint(c.grab.x + 900, c.grab.y - 900));
        // Released far outside the slider.
        window->root()->mouseUp(GUIPoint(0, 0));
        EXPECT_FALSE(slider->isDragging());
        // The release above still reports the knob's value, 1. This move and the up after it come
        // with no drag and add nothing.
        window->root()->mouseMove(GUIPoint(c.grab.x, c.grab.y));
        window->root()->mouseUp(GUIPoint(c.grab.x, c.grab.y));
        EXPECT_EQ(client.calls, (Strings{call("changed", c.reported), "changed 0", "changed 1", "released 1"}));
    }
}

TEST_F(GUISliderTest, ACurvedSliderReportsValuesThroughTheExponentialCurve) {
    // Range 2..12 with 7 in the middle, so the position is 0.5 before the curve.
    GUISlider* slider = addSlider(false, 7, 2, 12, false);
    const int along = static_cast<int>(static_cast<double>(logarithmicScale(0.5f)) * 90);
    ASSERT_EQ(slider->knobOffset(), along);
    const GUIRectangle knob = slider->knobRectangle();
    window->root()->mouseDown(GUIPoint(knob.x0 + 4, knob.y0 + 4), false);
    // Worked out in extended precision and stored as float.
    Strings expected;
    float last = 0;
    // Each step gives a new offset, now, and the expected value is exponentialScale(now / 90) × 10
    // + 2.
    for (int step : {-30, 11, 7}) {
        const int now = slider->knobOffset() + step;
        // The pointer keeps its grab point 4 pixels into the first knob rectangle, so it moves by
        // the knob's shift from along.
        window->root()->mouseMove(GUIPoint(knob.x0 + 4 + now - along, knob.y0 + 4));
        const float position = static_cast<float>(static_cast<long double>(now) / 90);
        last = static_cast<float>(static_cast<long double>(exponentialScale(position)) * 10 + 2);
        expected.push_back(call("changed", last));
        EXPECT_EQ(slider->knobOffset(), now);
    }
    EXPECT_EQ(client.calls, expected);
    EXPECT_EQ(slider->value(), last);
}

TEST_F(GUISliderTest, PressesOffTheKnobOrOnItsClearPixelsNeverMoveIt) {
    GUISlider* slider = addSlider(false, 0.5f);  // knob at (65, 35)-(74, 44)
    // Points one pixel off each side of the knob, one far off, and the knob's top-left and
    // bottom-right corner pixels, none of which may start a drag.
    for (const GUIPoint& p : {GUIPoint(30, 40), GUIPoint(64, 40), GUIPoint(75, 40), GUIPoint(65, 35), GUIPoint(74, 44)}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        window->root()->mouseDown(p, false);
        EXPECT_FALSE(slider->isDragging());
        window->root()->mouseMove(GUIPoint(p.x + 20, p.y));
        window->root()->mouseUp(GUIPoint(p.x + 20, p.y));
        EXPECT_EQ(slider->knobOffset(), 45);
    }
    // No press reached the knob, so no calls and no redraws follow.
    EXPECT_TRUE(client.calls.empty());
    EXPECT_TRUE(redraws().empty());
}

TEST_F(GUISliderTest, SetValueClampsMovesTheKnobAndTellsNoOne) {
    GUISlider* slider = addSlider(false, 0.5f);
    struct SetCase {
        float given;
        float stored;
        int along;
        const char* area;
    };
    // Unlike the constructor, setValue clamps to the range. 0.25 gives int(22.5) = 22, so the knob
    // spans x 42..51. Each redraw spans from the old knob to the new one: 65..74 to 110..119 gives
    // 65..119. With no move, only the knob itself is redrawn.
    const SetCase cases[] = {
        {5.0f, 1.0f, 90, "65,35-119,44"},
        {-2.0f, 0.0f, 0, "20,35-119,44"},
        {0.25f, 0.25f, 22, "20,35-51,44"},
        {0.25f, 0.25f, 22, "42,35-51,44"},  // no move: the knob alone
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.given);
        slider->setValue(c.given);
        EXPECT_EQ(slider->value(), c.stored);
        EXPECT_EQ(slider->knobOffset(), c.along);
        EXPECT_EQ(redraws(), Strings{c.area});
    }
    // SetValue reports nothing to the client.
    EXPECT_TRUE(client.calls.empty());
    EXPECT_TRUE(shows(47, 40, knobColor));
    EXPECT_TRUE(shows(80, 40, gui_test::windowColor));  // the old knob erased
    // NaN puts the knob at 0 but is stored as NaN, and notifyListener then reports that stored
    // value.
    slider->setValue(nan);
    EXPECT_EQ(slider->knobOffset(), 0);
    slider->notifyListener();
    EXPECT_EQ(client.calls, Strings{"changed nan"});
}

TEST_F(GUISliderTest, AKnobThatDoesNotFitItsSkinOrSliderStopsTheProgram) {
    gui_test::writeFace(*skins, "oddSlider", 10, 10, knobColor);
    // The face under oddSlider is 10 x 10 and the mask under oddMask is 10 x 9.
    gui_test::writeMask(*skins, "oddMask", 10, 9);
    struct FatalCase {
        bool vertical;
        const char* key;
        int width, height;
        const char* text;
    };
    // A slider 9 pixels along its travel axis leaves no room for the 10-pixel knob.
    const FatalCase cases[] = {
        {false, "odd", 100, 20, "Dimensions of slider and mask don't match."},
        {true, "odd", 20, 100, "Dimensions of slider and mask don't match."},
        {false, "knob", 9, 20, "Slider knob does not fit the slider."},
        {true, "knob", 20, 9, "Slider knob does not fit the slider."},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.vertical ? " vertical" : " horizontal"));
        if (c.vertical) {
            EXPECT_FATAL(GUISliderVertical(0, 0, c.width, c.height, c.key, 0, 0, 1, true, nullptr), c.text);
        } else {
            EXPECT_FATAL(GUISliderHorizontal(0, 0, c.width, c.height, c.key, 0, 0, 1, true, nullptr), c.text);
        }
    }
    // FatalUnit gives the source file of the fatal error, so each orientation is seen to make its
    // own check.
    EXPECT_EQ(gui_test::fatalUnit([] { GUISliderVertical(0, 0, 20, 9, "knob", 0, 0, 1, true, nullptr); }),
              "GUISliderVertical.cpp");
    EXPECT_EQ(gui_test::fatalUnit([] { GUISliderHorizontal(0, 0, 9, 20, "knob", 0, 0, 1, true, nullptr); }),
              "GUISliderHorizontal.cpp");
    // A knob as long as the slider fits, and cannot move.
    GUISlider* tight = new GUISliderHorizontal(0, 0, 10, 10, "knob", 0.5f, 0, 1, true, &client);
    window->add(tight);
    window->root()->mouseDown(GUIPoint(5, 5), false);
    window->root()->mouseMove(GUIPoint(50, 5));
    EXPECT_EQ(tight->knobOffset(), 0);
    window->root()->mouseUp(GUIPoint(50, 5));
    EXPECT_EQ(client.calls, (Strings{call("released", 0.5f)}));
}

// A scrollbar 16 x 200 at (180, 20) with a 12 x 20 thumb: 180 pixels of room.
class GUIScrollbarTest : public gui_test::GuiComponentTest {
protected:
    // The thumb skin is 12 x 20, in a 220 x 240 window.
    void SetUp() override {
        GuiComponentTest::SetUp();
        gui_test::writeSliderSkin(*skins, "thumb", 12, 20, knobColor);
        openWindow(220, 240);
    }
    // Placed at (180, 20) with size 16 x 200, reporting to the client; the redraw log is emptied.
    GUIScrollbarVertical* addScrollbar(int total, int visibleItems, int first) {
        auto* scrollbar = new GUIScrollbarVertical(180, 20, 16, 200, "thumb", total, visibleItems, first, &client);
        window->add(scrollbar);
        window->redraw(*scrollbar);
        redraws();
        return scrollbar;
    }
    // Grabs the thumb 5 pixels below its top and moves the pointer by dy.
    void drag(GUIScrollbarVertical* scrollbar, int dy) {
        // The window row of the grab: the scrollbar's top at 20, plus thumbTop, plus 5.
        const int y = 20 + scrollbar->thumbTop() + 5;
        window->root()->mouseDown(GUIPoint(185, y), false);
        window->root()->mouseMove(GUIPoint(185, y + dy));
    }

    RecordingScrollbarClient client;
};

TEST_F(GUIScrollbarTest, TheRangePlacesTheThumb) {
    struct RangeCase {
        int total, visibleItems, first;
        int thumbTop;
    };
    // The cases fit thumbTop = first × 180 / (total - visibleItems), truncated: 45 × 180 / 90 =
    // 90, and 1 × 180 / 975 = 0.18, so 0. When all items fit, with total at most visibleItems, the
    // thumb rests at 90, the middle. In the last two cases the products go past 32 bits, since
    // 1999999999 × 180 is about 3.6e11.
    const RangeCase cases[] = {
        {100, 10, 45, 90},  {100, 10, 0, 0},   {100, 10, 90, 180}, {5, 10, 0, 90},
        {10, 10, 0, 90},    {11, 10, 1, 180},  {1000, 25, 1, 0},   {2000000000, 1, 1999999999, 180},
        {2000000000, 1, 1000000000, 90},
    };
    GUIScrollbarVertical* scrollbar = addScrollbar(100, 10, 0);
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.visibleItems) + " " + std::to_string(c.first));
        scrollbar->setRange(c.total, c.visibleItems, c.first);
        EXPECT_EQ(scrollbar->thumbTop(), c.thumbTop);
        EXPECT_EQ(scrollbar->first(), c.first);
        // Each setRange redraws the whole scrollbar, even with no change.
        EXPECT_EQ(redraws(), Strings{"180,20-195,219"});  // the whole scrollbar
        EXPECT_TRUE(shows(185, 20 + c.thumbTop + 10, knobColor));
        // A new scrollbar built with the same range places its thumb in the same way.
        GUIScrollbarVertical fresh(0, 0, 16, 200, "thumb", c.total, c.visibleItems, c.first, nullptr);
        EXPECT_EQ(fresh.thumbTop(), c.thumbTop);
    }
    EXPECT_TRUE(client.calls.empty());
}

TEST_F(GUIScrollbarTest, DraggingReportsTheFirstItemAtEachNewPixel) {
    GUIScrollbarVertical* scrollbar = addScrollbar(100, 10, 45);
    drag(scrollbar, 1);  // thumbTop 91: 45.5 items, truncated
    EXPECT_EQ(scrollbar->thumbTop(), 91);
    // Old thumb rows 110..129 and new rows 111..130 are joined: 21 rows and 12 columns, the
    // thumb's width alone.
    EXPECT_EQ(redraws(), Strings{area(180, 110, 12, 21)});
    window->root()->mouseMove(GUIPoint(190, 116));  // the same row
    // 205, less the grab's 5 and the top's 20, gives 180, the end, so first is 90.
    window->root()->mouseMove(GUIPoint(185, 205));  // thumbTop 180
    window->root()->mouseMove(GUIPoint(185, 400));  // past the end
    EXPECT_EQ(scrollbar->thumbTop(), 180);
    // One redraw, from 111 to 219; the move to 400 stays at 180 and adds no redraw.
    EXPECT_EQ(redraws(), Strings{area(180, 111, 12, 109)});
    // 114 - 25 = 89, and 89 × 90 / 180 = 44.5, truncated to 44.
    window->root()->mouseMove(GUIPoint(185, 114));  // thumbTop 89
    window->root()->mouseUp(GUIPoint(0, 0));
    // After the release at (0, 0), which reports 44, moving adds nothing.
    window->root()->mouseMove(GUIPoint(185, 300));
    EXPECT_EQ(client.calls, (Strings{call("scrolled", 45), call("scrolled", 90),
                                                   call("scrolled", 44), call("released", 44)}));
    EXPECT_EQ(scrollbar->first(), 44);
    EXPECT_TRUE(shows(185, 20 + 89 + 10, knobColor));
}

TEST_F(GUIScrollbarTest, AThumbAtRestInTheMiddleDoesNotMove) {
    // Five items in a window of ten: the thumb rests at 90, and a drag neither moves it nor
    // reports a scroll. The release still reports 0.
    GUIScrollbarVertical* scrollbar = addScrollbar(5, 10, 0);
    ASSERT_EQ(scrollbar->thumbTop(), 90);
    drag(scrollbar, 30);
    EXPECT_EQ(scrollbar->thumbTop(), 90);
    window->root()->mouseUp(GUIPoint(185, 145));
    EXPECT_EQ(client.calls, (Strings{call("released", 0)}));
    EXPECT_TRUE(redraws().empty());
}

TEST_F(GUIScrollbarTest, PressesOffTheThumbOrOnItsClearCornersStartNoDrag) {
    GUIScrollbarVertical* scrollbar = addScrollbar(100, 10, 45);  // thumb (180, 110)-(191, 129)
    // Points just above, below and to the right of the thumb, and its corner pixels at (180,110)
    // and (191,129). (181,110), one pixel in along the top row, does start a drag.
    for (const GUIPoint& p : {GUIPoint(185, 109), GUIPoint(185, 130), GUIPoint(192, 115), GUIPoint(180, 110),
                              GUIPoint(191, 129)}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        window->root()->mouseDown(p, false);
        EXPECT_FALSE(scrollbar->isDragging());
    }
    window->root()->mouseDown(GUIPoint(181, 110), false);
    EXPECT_TRUE(scrollbar->isDragging());
}

TEST_F(GUIScrollbarTest, LockStopsANewDragButNotOneUnderWay) {
    GUIScrollbarVertical* scrollbar = addScrollbar(100, 10, 0);
    scrollbar->lock();
    drag(scrollbar, 20);
    EXPECT_FALSE(scrollbar->isDragging());
    EXPECT_EQ(scrollbar->thumbTop(), 0);
    scrollbar->unlock();
    drag(scrollbar, 20);  // thumbTop 20: first 10
    scrollbar->lock();
    // Locked in the middle of the drag, moving still scrolls: thumbTop 40 gives 40 × 90 / 180 =
    // 20, and the release reports it.
    window->root()->mouseMove(GUIPoint(185, 25 + 40));  // thumbTop 40: first 20
    window->root()->mouseUp(GUIPoint(185, 65));
    EXPECT_EQ(client.calls, (Strings{call("scrolled", 10), call("scrolled", 20), call("released", 20)}));
}

TEST_F(GUIScrollbarTest, RangesAndSkinsThatCannotBeShownStopTheProgram) {
    GUIScrollbarVertical* scrollbar = addScrollbar(100, 10, 0);
    struct RangeCase {
        int total, visibleItems, first;
        const char* text;
    };
    // When all items fit, first must be 0. Otherwise it must lie in 0..total - visibleItems, here
    // 0..90. Both setRange and the constructor check this.
    const RangeCase cases[] = {
        {5, 10, 1, "In this case, the index of the first element in the window should be 0."},
        {10, 10, -1, "In this case, the index of the first element in the window should be 0."},
        {100, 10, 91, "Trying to scroll off the end."},
        {100, 10, -1, "Trying to scroll off the end."},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.visibleItems) + " " + std::to_string(c.first));
        EXPECT_FATAL(scrollbar->setRange(c.total, c.visibleItems, c.first), c.text);
        EXPECT_FATAL(GUIScrollbarVertical(0, 0, 16, 200, "thumb", c.total, c.visibleItems, c.first, nullptr), c.text);
    }
    // The face is 12 x 20 but the mask is 13 x 20.
    gui_test::writeFace(*skins, "oddSlider", 12, 20, knobColor);
    gui_test::writeMask(*skins, "oddMask", 13, 20);
    EXPECT_FATAL(GUIScrollbarVertical(0, 0, 16, 200, "odd", 1, 1, 0, nullptr),
                 "Dimensions of slider and mask don't match.");
    // A scrollbar 19 high cannot hold the 20-high thumb.
    EXPECT_FATAL(GUIScrollbarVertical(0, 0, 16, 19, "thumb", 1, 1, 0, nullptr), "Slider knob does not fit the slider.");
}

}  // namespace

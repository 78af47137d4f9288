/*
 * Checks the meter, bar, indicator, image and mouse area in a 200 x 200 window. Each component
 * goes through place(), which adds it, draws it and empties the redraw log, so each later case
 * sees only the areas its own call redrew. Pixels are read back with shows() and pixel() and
 * compared with the distinct face colours. The level, barTop, range and state getters are checked
 * against worked values.
 */
#include "GuiTestSkins.h"

#include "framework/gui/GUIBar.h"
#include "framework/gui/GUIImage.h"
#include "framework/gui/GUIIndicator.h"
#include "framework/gui/GUIMeter.h"
#include "framework/gui/GUIMouseArea.h"
#include "framework/gui/GUIMouseAreaClient.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using gui_test::area;
using Strings = std::vector<std::string>;

using gui_test::infinity;
using gui_test::nan;
// Three colours far apart, so a shown pixel tells which face or span is drawn.
constexpr Color green{0, 220, 0, 255};
constexpr Color red{230, 10, 10, 255};
constexpr Color blue{10, 10, 230, 255};

class GUISimpleTest : public gui_test::GuiComponentTest {
protected:
    void SetUp() override {
        GuiComponentTest::SetUp();
        openWindow(200, 200);
    }
    // Returns the component with its own type, so a test keeps a typed pointer after handing it to
    // the window.
    template <typename Component>
    Component* place(Component* component) {
        window->add(component);
        window->redraw(*component);
        redraws();
        return component;
    }
};

TEST_F(GUISimpleTest, TheMeterShowsItsImageFromTheLevelDown) {
    gui_test::writeFace(*skins, "meter", 10, 100, green);
    GUIMeter* meter = place(new GUIMeter(20, 0, "meter", 0, 1));
    EXPECT_EQ(meter->barTop(), 99);
    struct MeterCase {
        float value;
        float level;
        int barTop;
        Strings redrawn;
    };
    // The cases fit barTop = 99 - truncated(level × 100). For example, 0.019 gives 1.9, truncated
    // to 1, so barTop is 98. 0.504 gives 50, the same as 0.5, so nothing is redrawn. The level is
    // clamped to 0..1, with NaN taken as 0. Each redraw spans from the old barTop to the new one,
    // cut to the window.
    const MeterCase cases[] = {
        {0.0f, 0.0f, 99, {}},
        {0.5f, 0.5f, 49, {"20,49-29,99"}},
        {0.5f, 0.5f, 49, {}},
        {0.504f, 0.504f, 49, {}},
        {1.0f, 1.0f, -1, {"20,0-29,49"}},  // the row above the window is cut off
        {2.0f, 1.0f, -1, {}},
        {infinity, 1.0f, -1, {}},
        {0.25f, 0.25f, 74, {"20,0-29,74"}},
        {nan, 0.0f, 99, {"20,74-29,99"}},
        {-infinity, 0.0f, 99, {}},
        {0.019f, 0.019f, 98, {"20,98-29,99"}},
    };
    for (const MeterCase& c : cases) {
        SCOPED_TRACE(c.value);
        meter->setValue(c.value);
        EXPECT_EQ(meter->level(), c.level);
        EXPECT_EQ(meter->barTop(), c.barTop);
        EXPECT_EQ(redraws(), c.redrawn);
        // barTop is the first row shown.
        if (c.barTop >= 1) {
            EXPECT_TRUE(shows(25, c.barTop - 1, gui_test::windowColor));
        }
        EXPECT_TRUE(shows(25, std::max(c.barTop, 0), green));
        EXPECT_TRUE(shows(25, 99, green));
    }
    meter->setValue(0.5f);
    meter->hide();
    // Hidden, the meter leaves row 60, which showed green at level 0.5, in the window colour.
    EXPECT_TRUE(shows(25, 60, gui_test::windowColor));
    // An empty range keeps the bottom row.
    gui_test::writeFace(*skins, "flat", 10, 20, green);
    GUIMeter* flat = place(new GUIMeter(50, 50, "flat", 3, 3));
    flat->setValue(3);
    // 69 is 50 + 19, the face's last row, so here barTop is a window row and it stays at the
    // bottom.
    EXPECT_EQ(flat->barTop(), 69);
}

TEST_F(GUISimpleTest, TheBarColoursItsSpanOrWhatLiesOutside) {
    struct BarCase {
        float from, to;
        bool inside;
        std::vector<std::pair<int, int>> coloured;  // inclusive column spans
    };
    // The cases fit column = fraction × 100, rounded to nearest after clamping to 0..1, with NaN
    // taken as 0: 0.006 gives column 1 and 0.004 gives column 0. Inside colours from..to. Outside
    // colours the columns before from and after to, so a reversed pair outside covers the whole
    // bar.
    const BarCase cases[] = {
        {0.25f, 0.5f, true, {{25, 50}}},
        {0.25f, 0.5f, false, {{0, 24}, {51, 100}}},
        {0.5f, 0.25f, true, {}},
        {0.5f, 0.25f, false, {{0, 49}, {26, 100}}},
        {0.0f, 1.0f, false, {}},
        {0.0f, 1.0f, true, {{0, 100}}},
        {0.004f, 0.996f, true, {{0, 100}}},
        {0.006f, 0.994f, false, {{0, 0}, {100, 100}}},
        // Out of range, infinite and NaN fractions stay on the bar.
        {-1.0f, 2.0f, true, {{0, 100}}},
        {-infinity, infinity, false, {}},
        {nan, 0.5f, true, {{0, 50}}},
        {0.5f, nan, true, {}},
        {1e30f, 1e30f, true, {{100, 100}}},
        {-1e30f, -1e30f, false, {{1, 100}}},
    };
    // 101 columns, so fractions 0 and 1 land on columns 0 and 100.
    GUIBar* bar = place(new GUIBar(10, 150, 101, 6, red));
    EXPECT_TRUE(shows(60, 152, Color(255, 255, 255, 255)));
    for (const BarCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.to) + (c.inside ? " inside" : " outside"));
        bar->setRange(c.from, c.to, c.inside, true);
        // Each setRange with redraw on redraws the whole bar, even when nothing changed.
        EXPECT_EQ(redraws(), Strings{area(10, 150, 101, 6)});
        std::string wanted, shown;
        for (int column = 0; column < 101; ++column) {
            bool coloured = false;
            for (const auto& span : c.coloured) coloured = coloured || (span.first <= column && column <= span.second);
            wanted += coloured ? 'x' : '.';
            const Color top = bar->image().getPixel(column, 0);
            const Color bottom = bar->image().getPixel(column, 5);
            // Each column is one opaque colour from top to bottom.
            EXPECT_FALSE(top.differs(bottom)) << column;
            EXPECT_EQ(top.alpha, 255) << column;
            // '?' marks a colour that is neither the bar colour nor the white background.
            shown += !top.differs(red) ? 'x' : !top.differs(Color(255, 255, 255, 255)) ? '.' : '?';
            EXPECT_EQ(pixel(10 + column, 153).red, top.red) << column;
        }
        EXPECT_EQ(shown, wanted);
    }
    // Without the redraw the window shows the change at the next redraw of
    // the area; the bar draws even when hidden.
    bar->setRange(0, 0, true, false);
    EXPECT_TRUE(redraws().empty());
    // The window still shows the last case's red columns 1..100 at x 60. The hide below redraws
    // the area, and the new range 0..0 then leaves column 50 white and column 0 red.
    EXPECT_TRUE(shows(60, 152, red));
    bar->hide();
    EXPECT_TRUE(shows(60, 152, Color(255, 255, 255, 255)));
    EXPECT_TRUE(shows(10, 152, red));
}

TEST_F(GUISimpleTest, TheIndicatorShowsItsStateAndRedrawsOnlyOnAChange) {
    gui_test::writeIndicatorSkin(*skins, "lamp", 8, 8, green, red, blue);
    GUIIndicator* lamp = place(new GUIIndicator(30, 40, "lamp"));
    EXPECT_TRUE(shows(34, 44, blue));  // a new indicator is disabled
    struct StateCase {
        bool enabled, on;
        Color face;
        bool redrawn;
    };
    // A redraw follows only when the shown face changes. While disabled the on argument is not
    // taken, so (false, true) after (false, false) keeps the earlier on flag and the blue face,
    // and nothing is redrawn.
    const StateCase cases[] = {
        {true, true, green, true},  {true, true, green, false}, {false, false, blue, true},
        {false, true, blue, false}, {true, false, red, true},   {false, true, blue, true},
        {true, true, green, true},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.enabled) + " " + std::to_string(c.on));
        lamp->setState(c.enabled, c.on);
        EXPECT_EQ(redraws(), c.redrawn ? Strings{area(30, 40, 8, 8)} : Strings{});
        EXPECT_TRUE(shows(34, 44, c.face));
    }
    // Disabling keeps the on flag.
    lamp->setState(false, false);
    EXPECT_TRUE(lamp->isOn());
    lamp->hide();
    EXPECT_TRUE(shows(34, 44, gui_test::windowColor));

    // Each skin has one face whose size the others don't share: the off face one column wider, or
    // the disabled face one row shorter.
    gui_test::writeIndicatorSkin(*skins, "offWide", 8, 8, green, red, blue);
    gui_test::writeFace(*skins, "offWideOff", 9, 8, red);
    gui_test::writeIndicatorSkin(*skins, "dimShort", 8, 8, green, red, blue);
    gui_test::writeFace(*skins, "dimShortDisabled", 8, 7, blue);
    for (const char* key : {"offWide", "dimShort"}) {
        SCOPED_TRACE(key);
        EXPECT_FATAL(GUIIndicator(0, 0, key), "Dimensions of Indicator images don't match.");
    }
}

TEST_F(GUISimpleTest, TheImageUnloadsAndReloadsRedrawingOnlyOnAChange) {
    gui_test::writeFace(*skins, "picture", 12, 6, green);
    GUIImage* picture = place(new GUIImage(100, 100, "picture"));
    // Text gives the component's rectangle, which is the 12 x 6 face at its place.
    EXPECT_EQ(gui_test::text(*picture), area(100, 100, 12, 6));
    EXPECT_TRUE(shows(105, 103, green));
    // Loading an image that is already loaded redraws nothing. Unloading redraws its area and
    // leaves the window colour showing, and a second unload redraws nothing.
    picture->load();
    EXPECT_TRUE(redraws().empty());
    picture->unload();
    EXPECT_EQ(redraws(), Strings{area(100, 100, 12, 6)});
    EXPECT_TRUE(shows(105, 103, gui_test::windowColor));
    picture->unload();
    EXPECT_TRUE(redraws().empty());
    picture->load();
    EXPECT_EQ(redraws(), Strings{area(100, 100, 12, 6)});
    EXPECT_TRUE(shows(105, 103, green));
    // It draws while hidden.
    picture->hide();
    EXPECT_TRUE(shows(105, 103, green));
}

class RecordingAreaClient : public GUIMouseAreaClient {
public:
    // Records each call in the format of RecordingComponent, so cases compare plain strings.
    void mouseDown(GUIMouseArea*, const GUIPoint& p, bool doubleClick) override {
        calls.push_back((doubleClick ? "double " : "down ") + RecordingComponent::point(p));
    }
    void mouseUp(GUIMouseArea*, const GUIPoint& p) override { calls.push_back("up " + RecordingComponent::point(p)); }
    void mouseMove(GUIMouseArea*, const GUIPoint& p) override {
        calls.push_back("move " + RecordingComponent::point(p));
    }
    void mouseWheel(GUIMouseArea*, const GUIPoint& p, int notches) override {
        calls.push_back("wheel " + RecordingComponent::point(p) + " " + std::to_string(notches));
    }
    void mouseLeave(GUIMouseArea*) override { calls.push_back("leave"); }
    Strings calls;
};

TEST_F(GUISimpleTest, TheMouseAreaPassesOnWhatConcernsIt) {
    RecordingAreaClient client;
    GUIMouseArea* areaComponent = place(new GUIMouseArea(50, 60, 20, 10, &client));
    place(new GUIMouseArea(0, 0, 200, 200, nullptr));  // no client: ignores everything
    areaComponent->hide();                               // hidden areas still take the mouse
    GUIPanel* root = window->root();
    struct EventCase {
        GUIPoint point;
        Strings calls;  // of down (double), move, wheel, up, leave
    };
    // The area covers x 50..69 and y 60..69. Points inside get every call. Outside it, only up and
    // leave still reach the client, as at 70,65, 49,65 and 60,70, each one past an edge.
    const EventCase cases[] = {
        {GUIPoint(50, 60), {"double 50,60", "move 50,60", "wheel 50,60 -1", "up 50,60", "leave"}},
        {GUIPoint(69, 69), {"double 69,69", "move 69,69", "wheel 69,69 -1", "up 69,69", "leave"}},
        {GUIPoint(70, 65), {"up 70,65", "leave"}},
        {GUIPoint(49, 65), {"up 49,65", "leave"}},
        {GUIPoint(60, 70), {"up 60,70", "leave"}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(RecordingComponent::point(c.point));
        client.calls.clear();
        root->mouseDown(c.point, true);
        root->mouseMove(c.point);
        root->mouseWheel(c.point, -1);
        root->mouseUp(c.point);
        root->mouseLeave();
        EXPECT_EQ(client.calls, c.calls);
    }
    EXPECT_TRUE(redraws().size() == 1);  // the hide; an area draws nothing itself
}

}  // namespace

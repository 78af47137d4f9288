/*
 * Drives GUIButton and GUIButtonManager through a test window by pressing and releasing at chosen
 * points, then checks the down state, the client calls, the redrawn areas and the face shown.
 * Skins are written before the window opens: a 20 x 10 button with solid red up and blue down
 * faces, so face() can tell the state from a single pixel. RecordingButtonClient logs each
 * callback and can attach a snapshot taken inside the callback, which shows whether drawing
 * happened before or after the client ran. The manager tests make the manager every button's
 * client and record the indices it reports to a group client.
 */
#include "GuiTestSkins.h"

#include "framework/gui/ButtonClient.h"
#include "framework/gui/ButtonGroupClient.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIButtonManager.h"
#include "framework/gui/Surface.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using gui_test::area;
using Strings = std::vector<std::string>;

constexpr Color upColor{200, 0, 0, 255};
constexpr Color downColor{0, 0, 200, 255};

// Records each call; `snapshot` adds what the window held at that moment.
class RecordingButtonClient : public ButtonClient {
public:
    void buttonPressed(GUIButton* /*button*/) override { calls.push_back("pressed" + state()); }
    void buttonReleased(GUIButton* /*button*/) override { calls.push_back("released" + state()); }

    // Optional. When set, its text is appended to each recorded call, so the timing of a call can
    // be checked against drawing.
    std::function<std::string()> snapshot;
    Strings calls;

private:
    // Without a snapshot, a call records just "pressed" or "released".
    std::string state() const { return snapshot ? " " + snapshot() : ""; }
};

class RecordingGroupClient : public ButtonGroupClient {
public:
    // Records the index of the pressed button, counted in the order the buttons were added to the
    // manager.
    void groupButtonPressed(GUIButtonManager* /*group*/, int index) override { indices.push_back(index); }
    std::vector<int> indices;
};

class GUIButtonTest : public gui_test::GuiComponentTest {
protected:
    void SetUp() override {
        GuiComponentTest::SetUp();
        // Must run before openWindow so that the "button" skin exists when buttons are built from
        // it.
        gui_test::writeButtonSkin(*skins, "button", 20, 10, upColor, downColor);
        openWindow();
    }

    GUIButton* addButton(int x, int y, ButtonClient* client, int mode, bool down) {
        // The window takes the button on add; the test keeps the raw pointer only to query and
        // drive it.
        auto* button = new GUIButton(x, y, "button", client, mode, down);
        window->add(button);
        // Draws the new button once, then drains the recorded redraws so each test counts from
        // zero.
        window->redraw(*button);
        redraws();
        return button;
    }

    // The face shown at the middle of a button at (10, 10).
    std::string face() {
        // (20, 15) is the centre of a button at (10, 10). The down colour is tested first.
        if (shows(20, 15, downColor)) return "down face";
        if (shows(20, 15, upColor)) return "up face";
        return "no face";
    }
};

enum class Where { opaque, transparent, outside };
enum class Event { press, release };

struct ButtonCase {
    int mode;
    bool initiallyDown;
    Event event;
    Where where;
    bool down;            // afterwards
    const char* call;     // the client's call, or null
};

// The button lies at (10, 10)-(29, 19); its mask is clear at the corners.
GUIPoint pointAt(Where where) {
    // (11, 10) is on the top edge in the opaque part, (29, 19) is the bottom-right corner pixel
    // and (30, 15) is one column past the right edge.
    switch (where) {
        case Where::opaque: return GUIPoint(11, 10);
        case Where::transparent: return GUIPoint(29, 19);
        case Where::outside: return GUIPoint(30, 15);
    }
    // Reached only if Where gains a value not listed in the switch.
    return GUIPoint();
}

TEST_F(GUIButtonTest, ModeStateAndPlaceDecideTheNewStateTheCallAndTheRedraw) {
    // Copied into a local so the table rows below stay short.
    const int latching = GUIButton::latching;
    // Each row gives mode, state before, event, place, state after and the expected client call. A
    // momentary button releases wherever the pointer goes up. A toggle flips on an opaque press. A
    // latching button only goes down. Presses on the transparent corner or outside change nothing.
    // Mode 7 is none of the named constants and behaves as latching in both of its rows.
    const ButtonCase cases[] = {
        {GUIButton::momentary, false, Event::press, Where::opaque, true, "pressed"},
        {GUIButton::momentary, false, Event::press, Where::transparent, false, nullptr},
        {GUIButton::momentary, false, Event::press, Where::outside, false, nullptr},
        {GUIButton::momentary, true, Event::press, Where::opaque, true, nullptr},
        {GUIButton::momentary, true, Event::release, Where::opaque, false, "released"},
        {GUIButton::momentary, true, Event::release, Where::outside, false, "released"},
        {GUIButton::momentary, false, Event::release, Where::opaque, false, nullptr},
        {GUIButton::toggle, false, Event::press, Where::opaque, true, "pressed"},
        {GUIButton::toggle, true, Event::press, Where::opaque, false, "released"},
        {GUIButton::toggle, true, Event::press, Where::transparent, true, nullptr},
        {GUIButton::toggle, false, Event::press, Where::outside, false, nullptr},
        {GUIButton::toggle, true, Event::release, Where::opaque, true, nullptr},
        {latching, false, Event::press, Where::opaque, true, "pressed"},
        {latching, false, Event::press, Where::transparent, false, nullptr},
        {latching, true, Event::press, Where::opaque, true, nullptr},
        {latching, true, Event::release, Where::opaque, true, nullptr},
        {latching, true, Event::release, Where::outside, true, nullptr},
        {7, false, Event::press, Where::opaque, true, "pressed"},
        {7, true, Event::press, Where::opaque, true, nullptr},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.initiallyDown ? " down" : " up") +
                     (c.event == Event::press ? " press" : " release") + " at " +
                     std::to_string(static_cast<int>(c.where)));
        openWindow();  // a fresh window: earlier buttons would take the events too
        RecordingButtonClient client;
        GUIButton* button = addButton(10, 10, &client, c.mode, c.initiallyDown);
        if (c.event == Event::press) {
            window->root()->mouseDown(pointAt(c.where), false);
        } else {
            window->root()->mouseUp(pointAt(c.where));
        }
        EXPECT_EQ(button->isDown(), c.down);
        EXPECT_EQ(client.calls, c.call ? Strings{c.call} : Strings{});
        // A redraw of the whole 20 x 10 button is expected exactly when the state changed.
        const bool changed = c.down != c.initiallyDown;
        EXPECT_EQ(redraws(), changed ? Strings{area(10, 10, 20, 10)} : Strings{});
        // Also confirms that the face on screen matches the state when nothing was redrawn.
        EXPECT_EQ(face(), c.down ? "down face" : "up face");
    }
}

TEST_F(GUIButtonTest, PressesShowTheNewFaceBeforeTheClientRunsAndMomentaryReleasesAfter) {
    RecordingButtonClient client;
    // Captures the face at the button centre, the number of redraws since the last drain and the
    // number of areas still marked, all at the moment the client is called.
    client.snapshot = [&] {
        return face() + ", " + std::to_string(redraws().size()) + " redraw, " + std::to_string(marked().size()) +
               " marked";
    };
    // Both modes go down on this press, so both must draw and present before notifying the client.
    for (int mode : {GUIButton::toggle, GUIButton::latching}) {
        openWindow();
        addButton(10, 10, &client, mode, false);
        window->root()->mouseDown(GUIPoint(20, 15), true);
        // Drawn and presented (nothing left marked) before the call.
        EXPECT_EQ(client.calls, Strings{"pressed down face, 1 redraw, 0 marked"});
        client.calls.clear();
    }
    openWindow();
    addButton(10, 10, &client, GUIButton::toggle, true);
    // Pressing a toggle that is down raises it, and the client already sees the up face.
    window->root()->mouseDown(GUIPoint(20, 15), false);
    EXPECT_EQ(client.calls, Strings{"released up face, 1 redraw, 0 marked"});
    client.calls.clear();

    openWindow();
    // A momentary button tells the client before it redraws, also when the
    // pointer left it.
    GUIButton* momentary = addButton(10, 10, &client, GUIButton::momentary, false);
    window->root()->mouseDown(GUIPoint(20, 15), false);
    // Drops the press record so that only the release is checked.
    client.calls.clear();
    // (100, 100) is far outside the button, yet the release still reaches it.
    window->root()->mouseUp(GUIPoint(100, 100));
    EXPECT_EQ(client.calls, Strings{"released down face, 0 redraw, 0 marked"});
    EXPECT_FALSE(momentary->isDown());
    // The single redraw happens after the client call has returned.
    EXPECT_EQ(redraws(), Strings{area(10, 10, 20, 10)});
    EXPECT_EQ(face(), "up face");
}

TEST_F(GUIButtonTest, SetDownAndSetUpRedrawOnlyOnAChangeAndTellNoOne) {
    RecordingButtonClient client;
    GUIButton* button = addButton(10, 10, &client, GUIButton::latching, false);
    button->setUp();
    // setUp on a button that is already up does not redraw.
    EXPECT_TRUE(redraws().empty());
    button->setDown();
    EXPECT_EQ(redraws(), Strings{area(10, 10, 20, 10)});
    EXPECT_EQ(face(), "down face");
    button->setDown();
    EXPECT_TRUE(redraws().empty());
    button->setUp();
    EXPECT_EQ(redraws(), Strings{area(10, 10, 20, 10)});
    EXPECT_EQ(face(), "up face");
    EXPECT_TRUE(client.calls.empty());

    // A hidden button draws nothing, yet still takes presses.
    button->hide();
    // Drains the redraw caused by hide, so the checks below start from none.
    redraws();
    window->root()->mouseDown(GUIPoint(20, 15), false);
    EXPECT_TRUE(button->isDown());
    EXPECT_EQ(client.calls, Strings{"pressed"});
    // The press changed the state but drew nothing, so the window colour still shows through the
    // hidden button.
    EXPECT_TRUE(shows(20, 15, gui_test::windowColor));
}

TEST_F(GUIButtonTest, ImagesOfAnotherSizeStopTheProgram) {
    // Only the down face is one column wider; the up face and the mask are 20 x 10.
    gui_test::writeFace(*skins, "wideDown", 21, 10, downColor);
    gui_test::writeFace(*skins, "wideUp", 20, 10, upColor);
    gui_test::writeMask(*skins, "wideMask", 20, 10);
    gui_test::writeFace(*skins, "tallDown", 20, 10, downColor);
    gui_test::writeFace(*skins, "tallUp", 20, 10, upColor);
    // Here only the mask is one row taller.
    gui_test::writeMask(*skins, "tallMask", 20, 11);
    for (const char* key : {"wide", "tall"}) {
        SCOPED_TRACE(key);
        // Built directly, not in a window, so the size check must fire in the constructor.
        EXPECT_FATAL(GUIButton(0, 0, key, nullptr, 0, false), "Dimensions of button images / mask don't match.");
    }
}

class GUIButtonManagerTest : public GUIButtonTest {
protected:
    // Three latching buttons side by side at x = 10, 40, 70.
    void addGroup(int mode = GUIButton::latching) {
        for (int i = 0; i < 3; ++i) {
            // The manager is each button's client, so presses reach it and it reports them to
            // group.
            buttons.push_back(addButton(10 + 30 * i, 10, &manager, mode, false));
            // The manager's index follows the order of add: 0 to 2 here.
            manager.add(buttons.back());
        }
    }
    Strings states() const {
        Strings s;
        // One entry per button in add order, so the whole group can be compared at once.
        for (GUIButton* b : buttons) s.push_back(b->isDown() ? "down" : "up");
        return s;
    }

    RecordingGroupClient group;
    // Declared after group, so &group refers to an already built member when the manager is
    // constructed.
    GUIButtonManager manager{&group};
    std::vector<GUIButton*> buttons;
};

TEST_F(GUIButtonManagerTest, APressSetsTheOthersUpAndReportsItsIndex) {
    addGroup();
    EXPECT_EQ(manager.selectedIndex(), 0);  // none down answers 0
    // (75, 15) is inside the third button, which spans x 70..89.
    window->root()->mouseDown(GUIPoint(75, 15), false);
    EXPECT_EQ(states(), (Strings{"up", "up", "down"}));
    EXPECT_EQ(group.indices, std::vector<int>{2});
    EXPECT_EQ(manager.selectedIndex(), 2);
    // Drains the redraws of the first press.
    redraws();
    window->root()->mouseDown(GUIPoint(45, 15), false);
    EXPECT_EQ(states(), (Strings{"up", "down", "up"}));
    EXPECT_EQ(group.indices, (std::vector<int>{2, 1}));
    // The pressed button, then the one that went up.
    EXPECT_EQ(redraws(), (Strings{area(40, 10, 20, 10), area(70, 10, 20, 10)}));
    // The button already down ignores the click.
    window->root()->mouseDown(GUIPoint(45, 15), false);
    // No new index is reported.
    EXPECT_EQ(group.indices, (std::vector<int>{2, 1}));
    EXPECT_TRUE(redraws().empty());
}

TEST_F(GUIButtonManagerTest, SelectSetsOneDownOrAllUpAndTellsNoOne) {
    addGroup();
    struct SelectCase {
        int index;
        Strings states;
        int selected;
    };
    const SelectCase cases[] = {
        {1, {"up", "down", "up"}, 1},
        {2, {"up", "up", "down"}, 2},
        {0, {"down", "up", "up"}, 0},
        {3, {"up", "up", "up"}, 0},
        {-1, {"up", "up", "up"}, 0},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.index);
        // Indices 3 and -1 lie outside 0..2. Every button goes up, and selectedIndex falls back to
        // 0, the same answer as when button 0 is down.
        manager.select(c.index);
        EXPECT_EQ(states(), c.states);
        EXPECT_EQ(manager.selectedIndex(), c.selected);
    }
    EXPECT_TRUE(group.indices.empty());
    redraws();
    // Only the change from all up to button 1 down produces a redraw.
    manager.select(1);
    manager.select(1);  // no change: no redraw
    EXPECT_EQ(redraws(), Strings{area(40, 10, 20, 10)});
}

TEST_F(GUIButtonManagerTest, AToggleReleasedInAGroupReportsNothingAndLeavesNoneDown) {
    addGroup(GUIButton::toggle);
    // (45, 15) is inside the middle button. As a toggle, its first press puts it down and reports
    // index 1.
    window->root()->mouseDown(GUIPoint(45, 15), false);
    EXPECT_EQ(group.indices, std::vector<int>{1});
    window->root()->mouseDown(GUIPoint(45, 15), false);
    EXPECT_EQ(states(), (Strings{"up", "up", "up"}));
    // The second press raises the button, and the manager reports nothing to the group.
    EXPECT_EQ(group.indices, std::vector<int>{1});
}

TEST_F(GUIButtonManagerTest, TheFiftyFirstButtonStopsTheProgram) {
    // A local button whose client is the manager. It is never added to a window.
    GUIButton button(0, 0, "button", &manager, GUIButton::latching, false);
    // The manager accepts the same pointer again and again; only the count is limited.
    for (int i = 0; i < 50; ++i) manager.add(&button);
    EXPECT_EQ(manager.count(), 50);
    // Fifty entries are accepted, and the fifty-first add is fatal.
    EXPECT_FATAL(manager.add(&button), "Too many buttons to manage.");
}

}  // namespace

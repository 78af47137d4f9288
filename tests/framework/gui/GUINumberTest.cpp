/*
 * Tests the number display: how its width and point position set the cell count, how values are
 * formatted into one image index per cell, which cells are redrawn when the value changes, and how
 * a press on a cell starts a vertical drag whose step depends on that cell. A 10x18 digit skin is
 * written before each test, and shownText turns the cells back into characters so cases read as
 * strings. Listener reports are recorded to tell setValue, which is silent, apart from drags and
 * notifyListener, which report.
 */
#include "GuiTestSkins.h"

#include "framework/gui/GUINumberClient.h"
#include "framework/gui/GUINumberHorizontal.h"
#include "framework/image/Image.h"
#include "framework/gui/Surface.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using gui_test::area;
using gui_test::windowColor;
using Areas = std::vector<std::string>;

constexpr int digitWidth = 10;
constexpr int digitHeight = 18;

struct Report {
    GUINumber* number;
    float value;
};

class RecordingNumberClient : public GUINumberClient {
public:
    void valueChanged(GUINumber* number, float value) override { reports.push_back({number, value}); }
    std::vector<Report> reports;
};

// The image index a printed character should show ('#' for the default).
int indexOf(char c) {
    // Digits map to images 0 to 9 and the other printable signs to 10 to 14. Anything else, such
    // as the letters of nan or inf, maps to 15, the default image written as '#'.
    if (c >= '0' && c <= '9') return c - '0';
    switch (c) {
    case '.': return 10;
    case '+': return 11;
    case '-': return 12;
    case 'e': return 13;
    case ' ': return 14;
    default: return 15;
    }
}

std::string shownText(const GUINumberHorizontal& number) {
    // The inverse of indexOf: position k of this 16-character table is the character for image k.
    static const char characters[] = "0123456789.+-e #";
    std::string text;
    for (int i = 0; i < number.cellCount(); ++i) text += characters[number.cell(i)];
    return text;
}

class GUINumberTest : public gui_test::GuiComponentTest {
protected:
    Image& back() { return window->surface()->backImage(); }

    void SetUp() override {
        GuiComponentTest::SetUp();
        gui_test::writeDigitSkin(*skins, "digits", digitWidth, digitHeight, Color(255, 255, 255, 255),
                                       Color(0, 0, 0, 255));
        openWindow(240, 60);
    }

    // A display of 7 cells at (20, 10), 24 high (cells start 3 rows down).
    GUINumberHorizontal* addDisplay(int pointPosition, GUINumberClient* listener) {
        // 7 cells of 10 pixels fill the 70-pixel width.
        auto* number = new GUINumberHorizontal(20, 10, 7 * digitWidth, 24, "digits", pointPosition, listener);
        window->add(number);
        redraws();
        return number;
    }
    // The centre of cell i of that display.
    static GUIPoint cellCentre(int i) { return {20 + i * digitWidth + digitWidth / 2, 10 + 3 + digitHeight / 2}; }
};

TEST_F(GUINumberTest, CellCountAndPointPositionAreChecked) {
    struct Case {
        int width;
        int pointPosition;
        int cells;  // 0: a fatal stop
        const char* text;
    };
    // Cells are width / 10 rounded down, so 79 gives 7. There are at most 20: 210 would give 21
    // and stops. The point position must lie in 0..cells-1, so 7 stops with 7 cells.
    const Case cases[] = {
        {70, 3, 7, nullptr},
        {79, 3, 7, nullptr},
        {200, 0, 20, nullptr},
        {210, 0, 0, "Too many digits."},
        {70, 6, 7, nullptr},
        {70, 7, 0, "Illegal position point."},
        {70, 0, 7, nullptr},
        {70, -1, 0, "Illegal position point."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " / " + std::to_string(c.pointPosition));
        if (c.text != nullptr) {
            EXPECT_FATAL(GUINumberHorizontal(0, 0, c.width, 20, "digits", c.pointPosition, nullptr), c.text);
        } else {
            GUINumberHorizontal number(0, 0, c.width, 20, "digits", c.pointPosition, nullptr);
            EXPECT_EQ(number.cellCount(), c.cells);
            // A new display holds 0.
            EXPECT_EQ(number.value(), 0.0f);
        }
    }
}

TEST_F(GUINumberTest, EveryDigitImageMustMatchThePointsSize) {
    gui_test::writeDigitSkin(*skins, "odd", digitWidth, digitHeight, Color(255, 255, 255, 255),
                                   Color(0, 0, 0, 255));
    // Each image except the point gets one dimension off by one in turn (even indices one wider,
    // odd ones one shorter) and must stop construction. It is then restored, so the next index is
    // tested alone.
    for (int index = 0; index < 16; ++index) {
        if (index == 10) continue;  // the point sets the size
        SCOPED_TRACE(gui_test::digitName(index));
        const std::string key = "odd" + gui_test::digitName(index);
        skins->write(key, digitWidth + (index % 2 == 0 ? 1 : 0), digitHeight + (index % 2 == 0 ? 0 : -1), 0, 0, 0, 255);
        EXPECT_FATAL(GUINumberHorizontal(0, 0, 70, 20, "odd", 0, nullptr),
                     "Not all digit images have the same dimensions.");
        skins->write(key, digitWidth, digitHeight, 0, 0, 0, 255);
    }
    // With every image restored, the same skin builds a normal display.
    GUINumberHorizontal whole(0, 0, 70, 20, "odd", 0, nullptr);
    EXPECT_EQ(whole.cellCount(), 7);
}

TEST_F(GUINumberTest, ValuesAreFormattedIntoTheCells) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        int pointPosition;
        float value;
        const char* cells;
    };
    // The point position is the number of decimals, and a result wider than 7 cells fills every
    // cell with '#'. For example, 1000 at 3 decimals needs 8 characters ("1000.000"), as does 0 at
    // 6 ("0.000000"). -7.5 with no decimals shows as -8.
    const Case cases[] = {
        {3, 12.5f, " 12.500"},   {3, -1.5f, " -1.500"},   {3, 999.5f, "999.500"},  {3, 1000.0f, "#######"},
        {3, -99.5f, "-99.500"},  {3, -100.0f, "#######"}, {3, 0.0f, "  0.000"},    {6, 0.0f, "#######"},
        {6, 0.25f, "#######"},   {5, 0.25f, "0.25000"},   {0, 42.0f, "     42"},   {0, -7.5f, "     -8"},
        {0, 1e7f, "#######"},    {0, 9999999.0f, "9999999"}, {2, nan, "    nan"}, {2, -infinity, "   -inf"},
        {1, 3e38f, "#######"},
    };
    auto* number = addDisplay(3, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cells) + " at point " + std::to_string(c.pointPosition));
        // A separate display per case, since the point position is fixed at construction.
        GUINumberHorizontal display(0, 0, 70, 20, "digits", c.pointPosition, nullptr);
        display.setValue(c.value);
        std::string expected;
        // Characters with no image of their own go through indexOf to '#', so "    nan" is
        // expected as "    ###" and "   -inf" as "   -###".
        for (const char* p = c.cells; *p != '\0'; ++p) expected += "0123456789.+-e #"[indexOf(*p)];
        EXPECT_EQ(shownText(display), expected);
    }

    // What the window shows: each cell's image at its place.
    number->setValue(-1.5f);
    // The expected back image: the window colour with each cell's digit image for " -1.500"
    // blended at x = 20 + 10i, y = 13.
    Image expected(window->width(), window->height(), windowColor.red, windowColor.green, windowColor.blue, 255);
    const std::string cells = " -1.500";
    for (int i = 0; i < 7; ++i) {
        const Image digit("digits" + gui_test::digitName(indexOf(cells[static_cast<std::size_t>(i)])), false);
        expected.blendRect(digit, 20 + i * digitWidth, 13, 0, 0, digitWidth, digitHeight);
    }
    // A full-window redraw, compared byte for byte with the expected image.
    window->redraw(GUIRectangle(0, 0, window->width() - 1, window->height() - 1));
    EXPECT_EQ(image_test::pixelBytes(back()), image_test::pixelBytes(expected));
}

TEST_F(GUINumberTest, OnlyChangedCellsAreRedrawn) {
    RecordingNumberClient listener;
    auto* number = addDisplay(3, &listener);
    const auto cell = [](int i) { return area(20 + i * digitWidth, 13, digitWidth, digitHeight); };
    struct Case {
        float value;
        Areas redrawn;
    };
    // redraws() returns the areas redrawn since its last call; a new value redraws only the cells
    // whose image changes.
    const Case cases[] = {
        {0.0f, {}},                              // the value shown
        {12.5f, {cell(1), cell(2), cell(4)}},    // "  0.000" -> " 12.500"
        {12.5f, {}},                             // again: nothing
        {12.501f, {cell(6)}},                    // the last digit only
        {-1.5f, {cell(1), cell(2), cell(6)}},    // " 12.501" -> " -1.500"
        {1000.0f, {cell(0), cell(1), cell(2), cell(3), cell(4), cell(5), cell(6)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        number->setValue(c.value);
        // value() returns the value given even when the cells overflow, as with 1000.
        EXPECT_EQ(number->value(), c.value);
        EXPECT_EQ(redraws(), c.redrawn);
    }
    EXPECT_TRUE(listener.reports.empty());  // setValue does not tell the listener

    number->notifyListener();
    ASSERT_EQ(listener.reports.size(), 1u);
    EXPECT_EQ(listener.reports[0].number, number);
    // notifyListener sends the current value, here the last one set.
    EXPECT_EQ(listener.reports[0].value, 1000.0f);
}

TEST_F(GUINumberTest, TheCellPressedSetsTheStepOfTheDrag) {
    struct Case {
        int pointPosition;
        int cell;
        double step;
    };
    // With point position p above 0, the point is cell 6 - p. Cells right of it step by 0.1, 0.01,
    // …, cells left of it by 1, 10, …, and the point cell itself steps by 0. So at p = 3 cell 2
    // steps 1 and cell 0 steps 100; at p = 0 there is no point cell and cell 0 steps 1e6.
    const Case cases[] = {
        {3, 6, 0.001}, {3, 5, 0.01}, {3, 4, 0.1}, {3, 3, 0.0}, {3, 2, 1.0}, {3, 1, 10.0}, {3, 0, 100.0},
        {0, 6, 1.0},   {0, 5, 10.0}, {0, 0, 1e6}, {1, 6, 0.1},   {1, 5, 0.0}, {1, 4, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pointPosition) + " / cell " + std::to_string(c.cell));
        RecordingNumberClient listener;
        GUINumberHorizontal number(20, 10, 7 * digitWidth, 24, "digits", c.pointPosition, &listener);
        number.setValue(5.0f);
        const GUIPoint press = cellCentre(c.cell);
        number.mouseDown(press, false);
        ASSERT_TRUE(number.isDragging());
        EXPECT_EQ(number.step(), static_cast<float>(c.step));
        // Up by 10 pixels: one step more; down by 20 from the start: two less.
        number.mouseMove({press.x + 3, press.y - 10});
        // The 3-pixel sideways shift changes nothing; the tolerance grows with the step so large
        // steps are compared relatively.
        EXPECT_NEAR(number.value(), 5.0 + c.step, 1e-6 * (1.0 + c.step));
        // Measured from the press, not from the last move: 20 pixels down is two steps below 5.
        number.mouseMove({press.x, press.y + 20});
        EXPECT_NEAR(number.value(), 5.0 - 2.0 * c.step, 1e-6 * (1.0 + c.step));
        // Each move reports, even at the point cell where the value stays 5.
        ASSERT_EQ(listener.reports.size(), 2u);
        EXPECT_EQ(listener.reports[1].number, &number);
        EXPECT_EQ(listener.reports[1].value, number.value());
        // Release ends the drag wherever it happens; later moves change nothing and report
        // nothing.
        number.mouseUp({500, 500});  // anywhere
        EXPECT_FALSE(number.isDragging());
        number.mouseMove({press.x, press.y - 50});
        EXPECT_EQ(listener.reports.size(), 2u);
    }
}

TEST_F(GUINumberTest, ADragRedrawsChangedCellsAndTellsTheListener) {
    RecordingNumberClient listener;
    auto* number = addDisplay(3, &listener);
    number->setValue(12.5f);
    redraws();
    const GUIPoint press = cellCentre(6);
    window->root()->mouseDown(press, false);
    window->root()->mouseMove({press.x, press.y - 10});  // 12.501: the last cell only
    // Only cell 6's area, at x = 20 + 60, is redrawn.
    EXPECT_EQ(redraws(), (Areas{area(20 + 6 * digitWidth, 13, digitWidth, digitHeight)}));
    ASSERT_EQ(listener.reports.size(), 1u);
    EXPECT_FLOAT_EQ(listener.reports[0].value, 12.501f);
    EXPECT_EQ(shownText(*number), " 12.501");
}

TEST_F(GUINumberTest, PressesOutsideTheCellsOrWithoutAListenerAreIgnored) {
    RecordingNumberClient listener;
    struct Case {
        const char* name;
        bool listened;
        bool hidden;
        GUIPoint point;
    };
    // The component is 75 wide, 5 pixels more than its cells, so x = 90 is inside it but right of
    // the cells. The cell rows are 13..30, so y = 12 and y = 31 miss them.
    const Case cases[] = {
        {"above the cells", true, false, {25, 12}},
        {"below the cells", true, false, {25, 13 + digitHeight}},
        {"left of the cells", true, false, {19, 20}},
        {"right of the cells", true, false, {20 + 7 * digitWidth, 20}},
        {"no listener", false, false, cellCentre(6)},
        {"hidden", true, true, cellCentre(6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.reports.clear();
        GUINumberHorizontal number(20, 10, 7 * digitWidth + 5, 24, "digits", 3, c.listened ? &listener : nullptr);
        if (c.hidden) number.hide();
        number.mouseDown(c.point, false);
        EXPECT_FALSE(number.isDragging());
        // A large drag after the ignored press must leave the value at 0 and send no report.
        number.mouseMove({c.point.x, c.point.y - 100});
        EXPECT_EQ(number.value(), 0.0f);
        EXPECT_TRUE(listener.reports.empty());
    }
    // The corners of the cells do take a press.
    GUINumberHorizontal number(20, 10, 7 * digitWidth, 24, "digits", 3, &listener);
    // The cells' first and last pixels, so both bounds are inclusive.
    for (const GUIPoint& corner : {GUIPoint(20, 13), GUIPoint(20 + 7 * digitWidth - 1, 13 + digitHeight - 1)}) {
        number.mouseDown(corner, false);
        EXPECT_TRUE(number.isDragging());
        number.mouseUp(corner);
    }
}

}  // namespace

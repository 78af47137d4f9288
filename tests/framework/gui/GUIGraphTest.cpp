/*
 * Checks GUIGraph, which maps two values per column to a vertical span of rows within a fixed
 * value range, and GUIGrid, which lays out guide lines. setColumns is the graph's single input.
 * Each call replaces the stored rows, flags which ends were cut at the range, redraws the union of
 * the old and new spans, and draws a span colour between each column's rows plus join colours
 * linking them to the previous column. The mouse tests send events through the window root and
 * check that the client gets the column, row and both values under the pointer, with one leave
 * call per exit. The grid tests check line positions, redraw areas and limits after configure.
 */
#include "GuiTestSkins.h"

#include "framework/gui/GUIGraph.h"
#include "framework/gui/GUIGraphClient.h"
#include "framework/gui/GUIGrid.h"
#include "framework/image/Image.h"
#include "framework/gui/Surface.h"

#include <limits>
#include <string>
#include <vector>

namespace {

using gui_test::area;
using gui_test::windowColor;
using Areas = std::vector<std::string>;

using gui_test::infinity;
using gui_test::nan;

class RecordingGraphClient : public GUIGraphClient {
public:
    // Each value is printed with std::to_string at six decimals, so 0.25f appears as 0.250000.
    void graphMouseDown(GUIGraph*, int column, int row, float a, float b) override { add("down", column, row, a, b); }
    void graphMouseUp(GUIGraph*, int column, int row, float a, float b) override { add("up", column, row, a, b); }
    void graphMouseMove(GUIGraph*, int column, int row, float a, float b) override { add("move", column, row, a, b); }
    void graphMouseLeave(GUIGraph*) override { calls.push_back("leave"); }
    std::vector<std::string> calls;

private:
    void add(const char* what, int column, int row, float a, float b) {
        calls.push_back(std::string(what) + " " + std::to_string(column) + "," + std::to_string(row) + " " +
                        std::to_string(a) + " " + std::to_string(b));
    }
};

// The colour of a window pixel after blending these colours over the
// background, in order.
Color blended(const std::vector<Color>& colors) {
    // Starts from the background as an opaque 1 x 1 image and blends the colours in the order
    // given, so expectations list layers from the bottom up.
    Image pixel(1, 1, windowColor.red, windowColor.green, windowColor.blue, 255);
    for (const Color& c : colors) pixel.blendPixel(c, 0, 0);
    return pixel.getPixel(0, 0);
}

// Every colour has alpha 200, so overlapping layers give distinct blended values.
constexpr Color span{200, 0, 0, 200};
constexpr Color join{127, 0, 0, 200};
constexpr Color litSpan{0, 0, 200, 200};
constexpr Color litJoin{0, 0, 127, 200};

class GUIGraphTest : public gui_test::GuiComponentTest {
protected:
    void SetUp() override {
        GuiComponentTest::SetUp();
        // 130 rows leave room for a 101-row graph placed at y = 10.
        openWindow(120, 130);
    }
    RecordingGraphClient client;
};

TEST_F(GUIGraphTest, ValuesBecomeRowsCutAtTheRange) {
    struct Case {
        const char* name;
        float a;
        float b;
        int top;
        int bottom;
        bool clippedTop;
        bool clippedBottom;
    };
    // When both values lie beyond one edge, the span is empty, with top one more than bottom. Two
    // NaNs give 101..100, two huge values give 0..-1, and only that edge's flag is set.
    const Case cases[] = {
        {"full range", 1.0f, -1.0f, 0, 100, false, false},
        {"either order", -1.0f, 1.0f, 0, 100, false, false},
        {"one value", 0.5f, 0.5f, 25, 25, false, false},
        {"above the range", 2.0f, 0.0f, 0, 50, true, false},
        {"below the range", 0.0f, -3.0f, 50, 100, false, true},
        {"NaN counts as minus infinity", nan, 0.0f, 50, 100, false, true},
        {"two NaNs", nan, nan, 101, 100, false, true},
        {"infinities", infinity, -infinity, 0, 100, true, true},
        {"huge, above", 1e30f, 1e30f, 0, -1, true, false},
        {"huge, below", -1e30f, -1e30f, 101, 100, false, true},
    };
    // One column of 101 rows over -1..1: row = 50 - 50 v, so 0.5 gives 25 and 1 gives 0.
    GUIGraph graph(0, 0, 1, 101, -1.0f, 1.0f, &client);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph.setColumns(&c.a, &c.b, false, 0, 0);
        EXPECT_EQ(graph.rowTop(0), c.top);
        EXPECT_EQ(graph.rowBottom(0), c.bottom);
        EXPECT_EQ(graph.clippedTop(0), c.clippedTop);
        EXPECT_EQ(graph.clippedBottom(0), c.clippedBottom);
    }
}

TEST_F(GUIGraphTest, SpansJoinsAndHighlightAreBlendedInTheirColours) {
    // Range -1..1 over 101 rows: value v lies at row 50 - 50 v.
    auto* graph = new GUIGraph(10, 10, 4, 101, -1.0f, 1.0f, &client);
    window->add(graph);
    const float a[] = {0.8f, 0.4f, 2.0f, 3.0f};   // rows 10, 30, cut, cut
    const float b[] = {0.6f, 0.2f, 0.0f, 0.9f};   // rows 20, 40, 50, 5
    // With these arguments, only column 3 is drawn in the lit colours, as its cases show.
    graph->setColumns(a, b, true, 3, 3);
    struct Case {
        int column;
        int row;
        std::vector<Color> colors;
    };
    // Each column's joins run from its own ends toward those of the previous column. So column 1's
    // joins span rows 10..30 and 20..40, and a pixel covered by both blends the join colour twice.
    const Case cases[] = {
        {0, 9, {}},
        {0, 10, {span, join}},         // column 0 joins itself: its own end rows
        {0, 15, {span}},
        {0, 20, {span, join}},
        {0, 21, {}},
        {1, 15, {join}},               // top join from row 10 down to 30
        {1, 25, {join, join}},         // both joins: 10..30 and 20..40
        {1, 30, {span, join, join}},
        {1, 35, {span, join}},
        {1, 41, {}},
        {2, 0, {span, join}},          // cut at the top: joined up from row 30
        {2, 45, {span, join}},         // bottom join from 40 to 50
        {2, 51, {}},
        {3, 0, {litSpan}},             // both cut at the top: no top join
        {3, 5, {litSpan, litJoin}},    // bottom join from 50 up to 5
        {3, 50, {litJoin}},
        {3, 51, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
        // The graph's origin (10, 10) is added to each case's column and row.
        EXPECT_FALSE(pixel(10 + c.column, 10 + c.row).differs(blended(c.colors)));
    }
}

TEST_F(GUIGraphTest, ARedrawCoversThisTraceAndThePreviousOne) {
    auto* graph = new GUIGraph(10, 10, 3, 101, -1.0f, 1.0f, &client);
    window->add(graph);
    // Drains the redraw from adding the graph, so the first case sees only setColumns.
    redraws();
    struct Case {
        float a;
        float b;
        Areas redrawn;
    };
    const Case cases[] = {
        {0.8f, 0.6f, {area(10, 10, 3, 21)}},          // rows 10..20 and the starting 0..0
        {0.4f, 0.2f, {area(10, 20, 3, 31)}},          // 30..40 with 10..20
        {-0.2f, -0.4f, {area(10, 40, 3, 41)}},        // 60..70 with 30..40
        {1.0f, -1.0f, {area(10, 10, 3, 101)}},
        {nan, nan, {area(10, 10, 3, 101)}},           // off the bottom: counts as the last row
        {0.0f, 0.0f, {area(10, 60, 3, 51)}},          // 50 with 100
        {1e30f, 1e30f, {area(10, 10, 3, 51)}},        // off the top: row 0 with 50
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        const float a[] = {c.a, c.a, c.a};
        const float b[] = {c.b, c.b, c.b};
        // One area covers all three columns, from the higher of the old and new tops to the lower
        // of the bottoms. For 0.4, 0.2 after 0.8, 0.6 that is rows 10..40: y = 10 + 10 = 20,
        // height 31.
        graph->setColumns(a, b, false, 0, 0);
        EXPECT_EQ(redraws(), c.redrawn);
    }
}

TEST_F(GUIGraphTest, TheMouseIsReportedWithTheColumnsValues) {
    // At (10, 20), 3 columns by 50 rows, so the graph covers x 10..12 and y 20..69.
    auto* graph = new GUIGraph(10, 20, 3, 50, -1.0f, 1.0f, &client);
    window->add(graph);
    const float a[] = {0.25f, 0.5f, 1.0f};
    const float b[] = {-0.25f, -0.5f, -1.0f};
    graph->setColumns(a, b, false, 0, 0);
    struct Step {
        const char* event;
        GUIPoint point;
        std::vector<std::string> calls;
    };
    // Events outside the graph are not reported, and a press outside does not even report leave;
    // the move that follows does. After one leave call, no further leave comes until the pointer
    // has been back inside.
    const Step steps[] = {
        {"move", {5, 25}, {}},  // outside, never inside: nothing
        {"down", {10, 20}, {"down 0,0 0.250000 -0.250000"}},
        {"move", {11, 69}, {"move 1,49 0.500000 -0.500000"}},
        {"up", {12, 30}, {"up 2,10 1.000000 -1.000000"}},
        {"down", {13, 30}, {}},
        {"move", {13, 30}, {"leave"}},
        {"move", {14, 40}, {}},
        {"leave", {}, {}},
        {"move", {12, 21}, {"move 2,1 1.000000 -1.000000"}},
        {"leave", {}, {"leave"}},
        {"leave", {}, {}},
        {"up", {12, 70}, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.event) + " " + std::to_string(s.point.x) + "," + std::to_string(s.point.y));
        // Cleared for each step, so each expectation covers only that step's event.
        client.calls.clear();
        const std::string event = s.event;
        if (event == "down") window->root()->mouseDown(s.point, false);
        if (event == "up") window->root()->mouseUp(s.point);
        if (event == "move") window->root()->mouseMove(s.point);
        if (event == "leave") window->root()->mouseLeave();
        EXPECT_EQ(client.calls, s.calls);
    }
}

class GUIGridTest : public gui_test::GuiComponentTest {};

TEST_F(GUIGridTest, TheDefaultGridHasNineColumnsAndSevenRows) {
    openWindow(120, 100);
    // Unconfigured, it puts lines every 10 pixels on both axes, excluding the edges: 9 vertical
    // and 7 horizontal.
    auto* grid = new GUIGrid(10, 10, 100, 80);
    window->add(grid);
    EXPECT_EQ(grid->xLines(), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(grid->yLines(), (std::vector<int>{10, 20, 30, 40, 50, 60, 70}));
    window->redraw(*grid);
    // Grid lines are black at alpha 31, and a crossing blends two of them.
    const Color line = blended({Color(0, 0, 0, 31)});
    const Color crossing = blended({Color(0, 0, 0, 31), Color(0, 0, 0, 31)});
    EXPECT_FALSE(pixel(30, 15).differs(line));
    EXPECT_FALSE(pixel(15, 40).differs(line));
    EXPECT_FALSE(pixel(30, 40).differs(crossing));
    // (31, 41) lies between lines. (10, 10) is the grid's own corner, where no line is drawn.
    EXPECT_FALSE(pixel(31, 41).differs(windowColor));
    EXPECT_FALSE(pixel(10, 10).differs(windowColor));
}

TEST_F(GUIGridTest, ConfiguredAxesAreLaidOutAndRedrawn) {
    openWindow(520, 100);
    auto* grid = new GUIGrid(0, 0, 500, 80);
    window->add(grid);
    // Drains the redraw from adding the grid.
    redraws();
    const float full = 22050.0f;
    struct Case {
        const char* name;
        float origin, xFull, step, end, from, to;
        bool logarithmic;
        std::vector<int> lines;
    };
    // The logarithmic positions were computed apart, in double precision
    // with v rounded to float after each step.
    const Case cases[] = {
        {"spectrum, coarse", 0, full, 1000, full, 20, 20000, true,
         {201, 266, 306, 335, 357, 376, 392, 405, 417, 428, 438, 447, 455, 463, 470, 477, 483, 489, 495, 500}},
        {"spectrum, fine", 0, full, 100, 1000, 20, 20000, true, {41, 76, 102, 123, 141, 156, 169, 181, 191}},
        {"linear, shifted", 0, 1, 0.25f, 1, 0.1f, 0.9f, false, {94, 250, 406}},
        {"zero step", 0, 1, 0, 1, 0, 1, false, {}},
        {"negative step", 0, 1, -0.1f, 1, 0, 1, false, {}},
        {"NaN step", 0, 1, nan, 1, 0, 1, false, {}},
        {"edges equal", 0, 1, 0.1f, 1, 0.5f, 0.5f, false, {}},
        {"edges equal, logarithmic", 0, full, 1000, full, 500, 500, true, {}},
        {"step lost in the sum", 1e8f, 2e8f, 1, 2e8f, 0, 2e8f, true, {}},
    };
    // In the linear case, lines fall at 0.25, 0.5 and 0.75 of the 0.1..0.9 view: (0.25 - 0.1) /
    // 0.8 x 500 = 93.75 rounds to 94, 0.5 gives 250, and 406.25 rounds to 406. A step that is
    // zero, negative, NaN or too small to change the running float sum gives no lines, and so does
    // a view with equal edges.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Arguments come in x, y pairs. The y axis always runs 0..1 with step 0.25 over 80 pixels,
        // which gives lines at 20, 40 and 60 in every case.
        grid->configure(c.origin, 0, c.xFull, 1, c.step, 0.25f, c.end, 1, c.from, 0, c.to, 1, c.logarithmic, false);
        EXPECT_EQ(grid->xLines(), c.lines);
        EXPECT_EQ(grid->yLines(), (std::vector<int>{20, 40, 60}));
        // Each configure redraws the whole grid once, even when it yields no lines.
        EXPECT_EQ(redraws(), (Areas{area(0, 0, 500, 80)}));
    }
}

TEST_F(GUIGridTest, EachAxisKeepsItsFirstThousandLines) {
    openWindow(120, 100);
    // Kept off the window; only the computed line lists are checked.
    GUIGrid grid(0, 0, 100, 80);
    // The x step of 0.0001 over 0..1 would give 10000 lines and the y step of 0.0005 would give
    // 2000. Both are cut to 1000.
    grid.configure(0, 0, 1, 1, 0.0001f, 0.0005f, 1, 1, 0, 0, 1, 1, false, false);
    ASSERT_EQ(grid.xLines().size(), 1000u);
    ASSERT_EQ(grid.yLines().size(), 1000u);
    EXPECT_EQ(grid.xLines().front(), 0);   // 0.01 pixels
    EXPECT_EQ(grid.xLines().back(), 10);   // 0.1 of 100
    EXPECT_EQ(grid.yLines().back(), 40);   // 0.5 of 80
}

}  // namespace

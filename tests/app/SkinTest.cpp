// The generated skin: every key through the framework's own loaders from the
// program's archive, the generator's bytes run to run, the selector bands
// against the panel groups' click arithmetic, and the build's checks.
#include "FrameworkTest.h"

#include "app/skin/SkinArt.h"
#include "app/skin/SkinChecks.h"
#include "app/skin/SkinPainter.h"
#include "app/skin/SkinPalette.h"
#include "app/skin/SkinTable.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIImage.h"
#include "framework/gui/GUIIndicator.h"
#include "framework/gui/GUIMeter.h"
#include "framework/gui/GUIPanel.h"
#include "framework/gui/GUIPanelGroupHorizontal.h"
#include "framework/gui/GUIPanelGroupVertical.h"
#include "framework/gui/GUISliderVertical.h"
#include "framework/image/Image.h"
#include "framework/image/ImageHolder.h"
#include "framework/files/ResourceArchive.h"
#include "framework/gui/Surface.h"
#include "framework/gui/Window.h"
#include "platform/EventLoop.h"
#include "platform/TestInput.h"
#include "platform/UiScript.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

namespace fs = std::filesystem;
namespace input = platform::test_input;
using testing_support::TemporaryDirectory;

// Fixture for the skin tests; it switches the resource settings to archive mode before the file
// system starts, so each loader below reads the program's archive rather than loose files, and it
// tears the file system down before the base fixture.
class Skin : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // Set before initializeFileSystem, so the file system it starts comes up in archive mode.
        resourceSettings().archiveMode = true;
        initializeFileSystem();
    }
    void TearDown() override {
        // Mirrors SetUp in reverse: the file system goes before the base fixture's state.
        cleanUpFileSystem();
        FrameworkTest::TearDown();
    }
};

// Every file below the directory, by its name relative to it, with its bytes.
std::map<std::string, std::string> filesBelow(const std::string& directory) {
    // A std::map keeps the names sorted, so two results compare equal exactly when they hold the
    // same names with the same bytes.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file()) {
            // The key is the path relative to the directory with forward slashes, the same form as
            // a row's key joined to its suffix and ".png".
            files[entry.path().lexically_relative(directory).generic_string()] =
                testing_support::readFile(entry.path().string());
        }
    }
    return files;
}

// The size the framework's component gives the row's key, loaded the way
// the program loads it; a loader's size check stops the program (thrown
// here as FatalStop).
std::pair<int, int> loadedSize(const SkinRow& row) {
    // Filled only by the kinds that end in the break; the Slider and DigitSet cases return their
    // own sizes and leave it empty.
    std::unique_ptr<GUIComponent> component;
    switch (row.kind) {
    case SkinKind::Background:
    case SkinKind::Image:
        component = std::make_unique<GUIImage>(row.x, row.y, row.key);
        break;
    case SkinKind::Panel:
        component = std::make_unique<GUIPanel>(row.x, row.y, row.key, true);
        break;
    case SkinKind::Button:
        component = std::make_unique<GUIButton>(row.x, row.y, row.key, nullptr, 0, false);
        break;
    // A slider component's width is its track's, so the knob's size is read from the images: the
    // width of the Slider image and the height of the Mask image.
    case SkinKind::Slider: {
        // The knob at the top of its track: the knob's own rectangle.
        auto slider = std::make_unique<GUISliderVertical>(row.x, row.y, row.trackWidth, row.trackHeight, row.key,
                                                          1.0f, 0.0f, 1.0f, true, nullptr);
        // The component must still take the row's track width, which is what placing it needs.
        EXPECT_EQ(slider->width, row.trackWidth) << row.key;
        return {Image(row.key + "Slider", false).width(), ImageHolder(row.key + "Mask").image()->height()};
    }
    case SkinKind::Meter:
        component = std::make_unique<GUIMeter>(row.x, row.y, row.key, 0.0f, 1.0f);
        break;
    case SkinKind::Indicator:
        component = std::make_unique<GUIIndicator>(row.x, row.y, row.key);
        break;
    // A digit set has no component: every cell must share the first cell's size, and a size that
    // differs gives {-1, -1}, which fails the caller's comparison with any row of real size.
    case SkinKind::DigitSet: {
        const Image first(row.key + skinSuffixes(row.kind).front(), false);
        for (const std::string& suffix : skinSuffixes(row.kind)) {
            const Image cell(row.key + suffix, false);
            if (cell.width() != first.width() || cell.height() != first.height()) return {-1, -1};
        }
        return {first.width(), first.height()};
    }
    }
    // Reached only by the kinds that built a component; its width and height are what the
    // framework gave the key.
    return {component->width, component->height};
}

// For each row, the size the loaders give must equal the table's, and each of its images must sit
// in the archive with exactly the bytes the build wrote; the count at the end then rules out extra
// files.
TEST_F(Skin, EveryKeyLoadsThroughTheFrameworksLoadersFromTheArchive) {
    const std::map<std::string, std::string> built = filesBelow(testing_support::inBuildTree(VELKARN_SKIN_DIRECTORY) + "/images");
    for (const SkinRow& row : skinTable().rows) {
        SCOPED_TRACE(row.key);
        const std::pair<int, int> size = loadedSize(row);
        EXPECT_EQ(size, std::make_pair(row.width, row.height));
        for (const std::string& suffix : skinSuffixes(row.kind)) {
            // The archive carries this build's images, byte for byte.
            const std::string name = row.key + suffix + ".png";
            const std::uint8_t* data = nullptr;
            int length = 0;
            // Fills data and length from the archive entry; the build file's presence is asserted
            // before at() reads it.
            findArchiveEntry("images/" + name, data, length);
            ASSERT_TRUE(built.count(name)) << name;
            // The raw archive bytes as a string, so they compare directly with readFile's
            // contents.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)),
                      built.at(name));
        }
    }
    // No image in the archive without a row.
    std::size_t expected = 0;
    // Each row owns one file per suffix; with every row's names found above, an equal total leaves
    // no built image without a row, given no two rows name the same file.
    for (const SkinRow& row : skinTable().rows) expected += skinSuffixes(row.kind).size();
    EXPECT_EQ(built.size(), expected);
}

// For each button and slider, the mask's opaque pixels must match the face's mostly drawn pixels
// one for one, with the top-left and bottom-right corners off the mask and the centre on it.
TEST_F(Skin, MasksTakeClicksOnTheFaceAndNotOffItsRoundedCorners) {
    for (const SkinRow& row : skinTable().rows) {
        if (row.kind != SkinKind::Button && row.kind != SkinKind::Slider) continue;
        SCOPED_TRACE(row.key);
        const ImageHolder mask(row.key + "Mask");
        const Image& image = *mask.image();
        // A button's face is its Up image, a slider's its knob image.
        const std::string face = row.kind == SkinKind::Button ? "Up" : "Slider";
        const Image look(row.key + face, false);
        // Opaque exactly where the face is drawn at least half.
        int disagreements = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool click = !image.isTransparent(x, y);
                // Alpha 128 is the line: an edge pixel of a rounded corner drawn at alpha 100 must
                // be transparent in the mask, one at 200 opaque.
                const bool drawn = look.getPixel(x, y).alpha >= 128;
                if (click != drawn) ++disagreements;
            }
        }
        EXPECT_EQ(disagreements, 0);
        // The corners are rounded off, so neither the first pixel nor the last takes a click,
        // while the centre does.
        EXPECT_TRUE(image.isTransparent(0, 0));
        EXPECT_TRUE(image.isTransparent(image.width() - 1, image.height() - 1));
        EXPECT_FALSE(image.isTransparent(image.width() / 2, image.height() / 2));
    }
}

// The overlay's six clear rectangles are given in window coordinates; they are marked in a grid
// over the overlay, and no opaque pixel may fall inside one, while some must fall outside.
TEST_F(Skin, TheRowsOverlayLeavesEveryStripPixelVisibleAndMarksTheMargins) {
    const SkinRow& row = *skinTable().find("velkarn/image/overlayRows");
    const Image overlay(row.key, false);
    std::vector<bool> strip(static_cast<std::size_t>(overlay.width() * overlay.height()), false);
    ASSERT_EQ(row.clear.size(), 6u);
    for (const SkinRect& place : row.clear) {
        for (int y = place.y; y < place.bottom(); ++y) {
            for (int x = place.x; x < place.right(); ++x) {
                // Subtracting the row's position turns window coordinates into the overlay's own;
                // each rectangle has to lie inside the overlay for the index to stay in range.
                strip[static_cast<std::size_t>((y - row.y) * overlay.width() + (x - row.x))] = true;
            }
        }
    }
    int painted = 0;
    for (int y = 0; y < overlay.height(); ++y) {
        for (int x = 0; x < overlay.width(); ++x) {
            const bool opaque = overlay.getPixel(x, y).alpha != 0;
            if (strip[static_cast<std::size_t>(y * overlay.width() + x)]) {
                // Stops at the first covering pixel and names it, rather than reporting every
                // pixel of a broken strip.
                ASSERT_FALSE(opaque) << x << "," << y;
            } else if (opaque) {
                ++painted;
            }
        }
    }
    // The margins between the strips must carry paint, so a blank overlay fails.
    EXPECT_GT(painted, 0);
}

// Runs the generator twice into fresh directories and needs the same files with the same bytes,
// and the build tree's images must equal the first run's.
TEST(SkinGenerator, TwoRunsWriteTheSameBytesAsTheBuild) {
    TemporaryDirectory first;
    TemporaryDirectory second;
    ASSERT_EQ(testing_support::runProgram({testing_support::inBuildTree(VELKARN_SKIN_GENERATOR), first.path(), VELKARN_SKIN_FONTS}), 0);
    ASSERT_EQ(testing_support::runProgram({testing_support::inBuildTree(VELKARN_SKIN_GENERATOR), second.path(), VELKARN_SKIN_FONTS}), 0);
    const auto one = filesBelow(first.path());
    const auto two = filesBelow(second.path());
    // More than three files, so two runs that wrote nothing do not pass as equal.
    EXPECT_GT(one.size(), 3u);
    EXPECT_TRUE(one == two);
    EXPECT_TRUE(one.count("sheet.png"));
    // The build's skin is the same drawing (the stamp only counts images).
    EXPECT_TRUE(filesBelow(testing_support::inBuildTree(VELKARN_SKIN_DIRECTORY) + "/images") == filesBelow(first.path() + "/images"));
}

// The two panel groups of the main window, built from the archive's panels
// as the program builds them, on the main background.
class SkinPanelGroups : public Skin {
protected:
    // Builds the main window on its background with both panel groups, vertical or horizontal as
    // the table's layout says, each given its panel count and tab band; each group goes into the
    // window before its panels go into it, and the pointer is written back through groups.
    void SetUp() override {
        Skin::SetUp();
        platform::uiScript::enable();
        WindowParameters parameters;
        parameters.title = "Skin";
        parameters.backgroundKey = "velkarn/background/main";
        window = std::make_unique<Window>(parameters);
        for (const auto& [name, group] : groups) {
            const std::vector<const SkinRow*> panels = skinTable().panels(name);
            const SkinGroup& layout = *skinTable().findGroup(name);
            // The cast gives both arms of the conditional the common type GUIPanelGroup*.
            GUIPanelGroup* made = layout.vertical
                                      ? static_cast<GUIPanelGroup*>(new GUIPanelGroupVertical(
                                            static_cast<int>(panels.size()), layout.band, nullptr))
                                      : new GUIPanelGroupHorizontal(static_cast<int>(panels.size()), layout.band,
                                                                    nullptr);
            window->add(made);
            for (const SkinRow* panel : panels) made->add(new GUIPanel(panel->x, panel->y, panel->key, true));
            *group = made;
        }
    }
    // Drops the window first, runs the messages it posted, then posts a quit and empties the queue
    // up to it before the UI script and the file system are shut down.
    void TearDown() override {
        window.reset();
        platform::dispatchPostedMessages();
        platform::postQuitMessage(0);
        platform::Message message;
        while (platform::getMessage(message)) {
        }
        platform::uiScript::disable();
        Skin::TearDown();
    }

    std::unique_ptr<Window> window;
    GUIPanelGroup* tools = nullptr;
    GUIPanelGroup* functions = nullptr;
    // Pairs each group's name in the table with the member that holds it, so SetUp and the test
    // walk the same two groups.
    const std::vector<std::pair<std::string, GUIPanelGroup**>> groups{{"tools", &tools}, {"functions", &functions}};
};

// For each group, clicks at the centre of each tab along the band and checks the group selected
// that tab and that the accent mark is lit on it alone.
TEST_F(SkinPanelGroups, AClickAtEachTabsCentreShowsThatPanelWithItsOwnTabLit) {
    for (const auto& [name, group] : groups) {
        const std::vector<const SkinRow*> panels = skinTable().panels(name);
        const SkinGroup& layout = *skinTable().findGroup(name);
        const int count = static_cast<int>(panels.size());
        const SkinRow& first = *panels.front();
        // Tabs run along the panel's height in a vertical group and along its width in a
        // horizontal one; the first panel stands for all, since the checks keep a group's panels
        // one size.
        const int length = layout.vertical ? first.height : first.width;
        // Tabs from the last to the first, so each click changes the panel.
        for (int i = count - 1; i >= 0; --i) {
            SCOPED_TRACE(name + " tab " + std::to_string(i));
            // The midpoint of tab i's start and the next tab's start, so the click lands inside
            // tab i however skinTabStart rounds.
            const int middle = (skinTabStart(i, count, length) + skinTabStart(i + 1, count, length)) / 2;
            const platform::Point centre = layout.vertical
                                               ? platform::Point{first.x + layout.band / 2, first.y + middle}
                                               : platform::Point{first.x + middle, first.y + layout.band / 2};
            ASSERT_TRUE(input::click(window->handle(), centre));
            EXPECT_EQ((*group)->selectedIndex(), i);
            // The shown panel lights this tab and no other: the accent mark
            // 6 pixels in from the band's outer edge, at each tab's middle.
            for (int j = 0; j < count; ++j) {
                const int at = (skinTabStart(j, count, length) + skinTabStart(j + 1, count, length)) / 2;
                const Color seen = layout.vertical
                                       ? window->surface()->backImage().getPixel(first.x + 6, first.y + at)
                                       : window->surface()->backImage().getPixel(first.x + at, first.y + 6);
                // Not differing from the accent means lit, and only the selected tab j == i may be
                // lit.
                EXPECT_EQ(!seen.differs(skin_palette::accent), j == i) << "tab " << j;
            }
        }
    }
}

// ---- The build's checks ------------------------------------------------------

struct BrokenSkin {
    const char* what;
    std::function<void(SkinTable&)> breakTable;
    std::function<void(std::vector<SkinImage>&)> breakImages;
    const char* problem;
};

// Throws when the key has no row, so a case naming a key that is gone fails instead of changing
// nothing.
SkinRow& rowOf(SkinTable& table, const std::string& key) {
    for (SkinRow& row : table.rows) {
        if (row.key == key) return row;
    }
    throw std::runtime_error("no row " + key);
}

// Paints a copy of the program's table, broken as the case says, and runs
// every check on it.
std::vector<std::string> problemsOf(const BrokenSkin& broken) {
    // A copy, so the program's own table is left as it is for the other cases.
    SkinTable table = skinTable();
    if (broken.breakTable) broken.breakTable(table);
    SkinArt art(VELKARN_SKIN_FONTS);
    // The images are painted from the changed table first; image breakage is applied afterwards,
    // as if the painter had produced it.
    std::vector<SkinImage> images = art.paint(table);
    if (broken.breakImages) broken.breakImages(images);
    // The painter's own complaints come first, followed by those of checkSkin on the table and
    // images.
    std::vector<std::string> problems = art.problems();
    for (const std::string& problem : checkSkin(table, images)) problems.push_back(problem);
    return problems;
}

// Used as the overlay's decorate step: one white pixel at (100, 30), which lies in the first clear
// strip given as (10, 10) 800 x 60 in the expected message.
void paintOverTheFirstStrip(SkinArt&, SkinPainter& painter, const SkinRow&, const std::string&) {
    painter.image().setPixel(Color{255, 255, 255, 255}, 100, 30);
}

// The skin as built must give no problem at all, and each broken case must give its exact message
// among whatever problems come back.
TEST(SkinChecks, TheProgramsSkinPassesAndEachKindOfFaultIsCaught) {
    // The empty problem text is not read here; only the empty result counts.
    EXPECT_EQ(problemsOf({"as built", nullptr, nullptr, ""}), std::vector<std::string>{});

    const BrokenSkin cases[] = {
        {"a button past the window's right edge",
         [](SkinTable& t) { rowOf(t, "velkarn/button/scope").x = 980; }, nullptr,
         "The key velkarn/button/scope at (980, 522) 72 x 32 lies outside velkarn/background/main at (0, 0) 1000 x 665."},
        {"a slider track below the window",
         [](SkinTable& t) { rowOf(t, "velkarn/slider/volume").y = 460; }, nullptr,
         "The key velkarn/slider/volume at (910, 460) 75 x 206 lies outside velkarn/background/main at (0, 0) 1000 x 665."},
        {"a control on a panel that is not there",
         [](SkinTable& t) { rowOf(t, "velkarn/button/play").parent = "velkarn/panelGroup/none"; }, nullptr,
         "The key velkarn/button/play lies on velkarn/panelGroup/none, which has no row."},
        {"one panel of a group taller",
         [](SkinTable& t) { rowOf(t, "velkarn/panelGroup/skip").height = 431; }, nullptr,
         "The panels of \"tools\" differ in size: velkarn/panelGroup/skip is 160 x 431, velkarn/panelGroup/drop 160 x 430."},
        {"a Down image of another size",
         nullptr,
         [](std::vector<SkinImage>& images) {
             for (SkinImage& image : images) {
                 if (image.name == "velkarn/button/zoomOutDown") image.image = std::make_unique<Image>(29, 28, 0, 0, 0, 0);
             }
         },
         "The images of velkarn/button/zoomOut differ in size: velkarn/button/zoomOutDown is 29 x 28, not 28 x 28."},
        {"an Off lamp of another size",
         nullptr,
         [](std::vector<SkinImage>& images) {
             for (SkinImage& image : images) {
                 if (image.name == "velkarn/indicator/playingOff") image.image = std::make_unique<Image>(40, 17, 0, 0, 0, 0);
             }
         },
         "The images of velkarn/indicator/playing differ in size: velkarn/indicator/playingOff is 40 x 17, not 40 x 18."},
        {"paint over a strip",
         [](SkinTable& t) { rowOf(t, "velkarn/image/overlayRows").decorate = paintOverTheFirstStrip; }, nullptr,
         "velkarn/image/overlayRows paints 1 pixels over (10, 10) 800 x 60, which must stay visible."},
        {"a key twice",
         [](SkinTable& t) { t.rows.push_back(rowOf(t, "velkarn/meter/volume")); }, nullptr,
         "The key velkarn/meter/volume has two rows."},
        {"a panel of an unknown group",
         [](SkinTable& t) { rowOf(t, "velkarn/panelGroup/decks").group = "function"; }, nullptr,
         "The panel velkarn/panelGroup/decks names the group \"function\", which has no row."},
        {"a tab label under a lamp",
         [](SkinTable& t) { rowOf(t, "velkarn/panelGroup/recorder").label = "RECORDINGS"; }, nullptr,
         "The tab label \"RECORDINGS\" of velkarn/panelGroup/recorder does not fit beside what covers its tab."},
        {"a label wider than its button",
         [](SkinTable& t) { rowOf(t, "velkarn/button/beatMapper").label = "BEAT MAPPER"; }, nullptr,
         "The label \"BEAT MAPPER\" is wider than velkarn/button/beatMapper."},
    };
    for (const BrokenSkin& broken : cases) {
        SCOPED_TRACE(broken.what);
        const std::vector<std::string> problems = problemsOf(broken);
        // Needs the exact text; on failure the first problem found, if any, is shown for
        // comparison.
        EXPECT_NE(std::find(problems.begin(), problems.end(), broken.problem), problems.end())
            << (problems.empty() ? std::string("no problem found") : problems.front());
    }
}

// Adds a digit set of 9 x 15 to a copy of the table, paints it, and needs the checks to pass,
// sixteen cells to exist, the Space cell to be empty and every other cell to show ink unlike any
// other's.
TEST(SkinChecks, ADigitSetWritesSixteenCellsOfOneSizeThatShowTheirCharacters) {
    SkinTable table = skinTable();
    SkinRow digits;
    digits.kind = SkinKind::DigitSet;
    digits.key = "test/font/digits/";
    digits.width = 9;
    digits.height = 15;
    table.rows.push_back(digits);
    SkinArt art(VELKARN_SKIN_FONTS);
    const std::vector<SkinImage> images = art.paint(table);
    EXPECT_EQ(checkSkin(table, images), std::vector<std::string>{});

    std::map<std::string, const Image*> cells;
    for (const SkinImage& image : images) {
        // Cells of this row are matched by key and filed by suffix, the name of the character each
        // shows.
        if (image.key == digits.key) cells[image.suffix] = image.image.get();
    }
    ASSERT_EQ(cells.size(), 16u);
    // A cell's alphas row by row as a string, so two cells compare equal only when their ink
    // covers the same pixels to the same degree.
    const auto ink = [](const Image& cell) {
        std::string alphas;
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = 0; x < cell.width(); ++x) alphas += static_cast<char>(cell.getPixel(x, y).alpha);
        }
        return alphas;
    };
    // 9 x 15 = 135 zero alphas, a cell of this size with nothing drawn.
    const std::string blank(9 * 15, '\0');
    EXPECT_EQ(ink(*cells.at("Space")), blank);
    // Every other cell shows something, and no two show the same.
    std::set<std::string> seen;
    for (const auto& [suffix, cell] : cells) {
        if (suffix == "Space") continue;
        EXPECT_NE(ink(*cell), blank) << suffix;
        // insert reports false for a string already present, so two cells with the same ink fail
        // here.
        EXPECT_TRUE(seen.insert(ink(*cell)).second) << suffix;
    }
}

}  // namespace

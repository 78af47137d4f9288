/*
 * Builds solid-colour skin images into a SkinDirectory, using a key plus a fixed suffix for each
 * state (Up/Down/Mask, Slider, On/Off/Disabled, one cell per digit character). GuiComponentTest
 * creates the directory in SetUp and opens a window whose background is such a face. It then
 * covers the window with a recording probe component, so a test can read back redraw areas from
 * the probe log, dirty rectangles from the surface, and pixels from the back image. openWindow
 * needs the skins created in SetUp, and TearDown drops the window before the skins.
 */
#include "GuiTestSkins.h"

#include "framework/gui/Font.h"
#include "framework/image/Image.h"
#include "framework/gui/Surface.h"

#include <algorithm>

namespace gui_test {

void writeFace(image_test::SkinDirectory& skins, const std::string& key, int width, int height, Color color) {
    skins.write(key, width, height, color.red, color.green, color.blue, color.alpha);
}

// The mask is opaque white except for its four corner pixels, which are fully transparent. A 1×1
// mask sets the same pixel four times.
void writeMask(image_test::SkinDirectory& skins, const std::string& key, int width, int height) {
    Image mask(width, height, 255, 255, 255, 255);
    const Color clear(0, 0, 0, 0);
    mask.setPixel(clear, 0, 0);
    mask.setPixel(clear, width - 1, 0);
    mask.setPixel(clear, 0, height - 1);
    mask.setPixel(clear, width - 1, height - 1);
    skins.write(key, mask);
}

void writeButtonSkin(image_test::SkinDirectory& skins, const std::string& key, int width, int height, Color up,
                     Color down) {
    writeFace(skins, key + "Up", width, height, up);
    writeFace(skins, key + "Down", width, height, down);
    writeMask(skins, key + "Mask", width, height);
}

void writeSliderSkin(image_test::SkinDirectory& skins, const std::string& key, int width, int height, Color knob) {
    writeFace(skins, key + "Slider", width, height, knob);
    writeMask(skins, key + "Mask", width, height);
}

void writeIndicatorSkin(image_test::SkinDirectory& skins, const std::string& key, int width, int height, Color on,
                        Color off, Color disabled) {
    writeFace(skins, key + "On", width, height, on);
    writeFace(skins, key + "Off", width, height, off);
    writeFace(skins, key + "Disabled", width, height, disabled);
}

// Indices 0 to 9 name themselves, and 10 to 15 take the words in order, e.g. 12 gives "Minus".
std::string digitName(int index) {
    static const char* const named[] = {"Point", "Plus", "Minus", "Exp", "Space", "Default"};
    return index < 10 ? std::to_string(index) : std::string(named[index - 10]);
}

// Writes 16 cells, one per character in the string, with '#' stored under "Default". Each glyph is
// centred horizontally by its own width and vertically within a 16-pixel band. For example, a
// 12-wide cell with an 8-wide glyph draws at x 2. std::max clamps the offset to 0 when the cell is
// smaller than the glyph.
void writeDigitSkin(image_test::SkinDirectory& skins, const std::string& key, int cellWidth, int cellHeight,
                    Color ink, Color paper) {
    static const char characters[] = "0123456789.+-e #";
    const Font font(1);
    for (int index = 0; index < 16; ++index) {
        Image cell(cellWidth, cellHeight, paper.red, paper.green, paper.blue, paper.alpha);
        const char character[2] = {characters[index], '\0'};
        const int glyph = font.glyphWidth(static_cast<unsigned char>(characters[index]));
        cell.drawText(character, std::max(0, (cellWidth - glyph) / 2), std::max(0, (cellHeight - 16) / 2), &font, ink);
        skins.write(key + digitName(index), cell);
    }
}

// Gives rectangles in the form "x0,y0-x1,y1", so tests can compare redraws and dirty areas as
// plain strings.
std::string text(const GUIRectangle& r) {
    return std::to_string(r.x0) + "," + std::to_string(r.y0) + "-" + std::to_string(r.x1) + "," + std::to_string(r.y1);
}

// Lets a test write an expected area as origin and size, converted through GUIRectangle exactly as
// the component code would.
std::string area(int x, int y, int width, int height) {
    GUIRectangle r;
    r.setOriginSize(x, y, width, height);
    return text(r);
}

// Returns just the file name of the fatal stop's source: "a/b/Slider.cpp" gives "Slider.cpp". A
// path with no slash is returned whole, because npos + 1 wraps to 0. It returns an empty string
// when no stop occurs; other exceptions propagate.
std::string fatalUnit(const std::function<void()>& call) {
    try {
        call();
    } catch (const FatalStop& stop) {
        return stop.source.substr(stop.source.find_last_of('/') + 1);
    }
    return {};
}

// The base SetUp runs first so the fatal hook and the empty log are in place before any skin is
// written.
void GuiComponentTest::SetUp() {
    FrameworkTest::SetUp();
    skins.emplace();
}

// The window is released before the skins it was built from, and the base TearDown runs last.
void GuiComponentTest::TearDown() {
    window.reset();
    skins.reset();
    FrameworkTest::TearDown();
}

void GuiComponentTest::openWindow(int width, int height) {
    writeFace(*skins, "testWindow", width, height, windowColor);
    WindowParameters parameters;
    parameters.backgroundKey = "testWindow";
    parameters.title = "Components";
    window = std::make_unique<Window>(parameters);
    // The probe spans the whole window, so every redraw reaches it and gets logged.
    window->add(new RecordingComponent("probe", 0, 0, width - 1, height - 1, probeLog));
    window->redraw(GUIRectangle(0, 0, width - 1, height - 1));
    window->present();
    // The initial draw is discarded, so the first call to redraws() sees only what the test itself
    // caused.
    probeLog.clear();
}

// Keeps only "probe draw " entries, with the prefix stripped. It empties the log, so each call
// reports what happened since the previous one.
std::vector<std::string> GuiComponentTest::redraws() {
    static const std::string prefix = "probe draw ";
    std::vector<std::string> areas;
    for (const std::string& entry : probeLog) {
        if (entry.rfind(prefix, 0) == 0) areas.push_back(entry.substr(prefix.size()));
    }
    probeLog.clear();
    return areas;
}

// Reads the surface's current dirty rectangles without clearing them.
std::vector<std::string> GuiComponentTest::marked() {
    std::vector<std::string> areas;
    const GUIRectangleGroup& dirty = window->surface()->dirty();
    for (int i = 0; i < dirty.count(); ++i) areas.push_back(text(dirty[i]));
    return areas;
}

Color GuiComponentTest::pixel(int x, int y) { return window->surface()->backImage().getPixel(x, y); }

// True when the pixel at (x, y) does not differ from the given colour.
bool GuiComponentTest::shows(int x, int y, Color color) { return !pixel(x, y).differs(color); }

}  // namespace gui_test

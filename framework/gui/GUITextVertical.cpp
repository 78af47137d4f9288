/*
 * Renders a text once into an image turned a quarter clockwise, and blends that image on every
 * draw. setText measures the glyphs that fit the height and draws them into a horizontal work
 * image. It then turns that image into image_. draw copies the clipped part of image_ from the
 * component's corner.
 */
#include "framework/gui/GUITextVertical.h"

#include "framework/gui/Font.h"
#include "framework/image/Image.h"
#include "framework/gui/Window.h"

#include <algorithm>

namespace {
constexpr int glyphRows = 16;
}

GUITextVertical::GUITextVertical(int x, int y, int width, int height, const Font* font, Color color)
    : font_(font), color_(color) {
    setOriginSize(x, y, width, height);
}

GUITextVertical::~GUITextVertical() = default;

void GUITextVertical::setText(const std::string& text) {
    // The run of glyphs along the height, and the tallest of them across
    // the width.
    int length = 0;
    int rows = 0;
    std::size_t count = 0;
    for (char character : text) {
        if (character == '\0') break;
        const auto code = static_cast<unsigned char>(character);
        if (length + font_->glyphWidth(code) > height) break;
        length += font_->glyphWidth(code);
        rows = std::max(rows, font_->glyphHeight(code));
        ++count;
    }
    // Rows are capped at the width, so a glyph taller than the component loses its lower rows.
    rows = std::min(rows, width);
    // The old image is dropped first, so a text with nothing to draw leaves the component blank
    // after the redraw.
    image_.reset();
    if (count == 0 || length == 0 || rows <= 0) {
        redraw();
        return;
    }
    // Glyphs 8 and 6 wide with 10 rows give a 14 x 10 work image, which becomes a 10 x 14 turned
    // image.
    Image work(length, rows, 0, 0, 0, 0);
    int pen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        const int glyphWidth = font_->glyphWidth(code);
        for (int column = 0; column < glyphWidth; ++column) {
            for (int row = 0; row < std::min(rows, glyphRows); ++row) {
                if (font_->isPixelSet(code, column, row)) work.setPixel(color_, pen + column, row);
            }
        }
        pen += glyphWidth;
    }
    // Pixel (i, j) of the turned image is pixel (j, rows - 1 - i) of the
    // work image: a quarter turn clockwise.
    image_ = std::make_unique<Image>(rows, length, 0, 0, 0, 0);
    for (int j = 0; j < length; ++j) {
        for (int i = 0; i < rows; ++i) image_->setPixel(work.getPixel(j, rows - 1 - i), i, j);
    }
    redraw();
}

void GUITextVertical::draw(const GUIRectangle& clip) {
    if (!isVisible() || !image_) return;
    Window* target = window();
    if (target == nullptr) return;
    // The picture has the turned image's own size, placed at the component's corner, and may be
    // smaller than the component.
    const GUIRectangle picture(x0, y0, x0 + image_->width() - 1, y0 + image_->height() - 1);
    GUIRectangle part;
    if (!clip.intersect(picture, part)) return;
    target->blendImage(*image_, part.x0, part.y0, part.x0 - x0, part.y0 - y0, part.width, part.height);
}

/*
 * Keeps a meter's visible top row in step with a clamped level. setValue turns the level into a
 * window row, keeps the old row in previousTop_ and asks a redraw of only the band between the
 * two. draw then blends the image from barTop_ down to the bottom edge.
 */
#include "framework/gui/GUIMeter.h"

#include "framework/image/Image.h"
#include "framework/gui/Window.h"

#include <algorithm>

GUIMeter::GUIMeter(int x, int y, const std::string& imageKey, float minimum, float maximum)
    : image_(std::make_unique<Image>(imageKey, false)), minimum_(minimum), maximum_(maximum), level_(minimum) {
    setOriginSize(x, y, image_->width(), image_->height());
    // barTop_ starts on the bottom row, matching the level's start at the minimum.
    barTop_ = y0 + height - 1;
    previousTop_ = y0;
}

GUIMeter::~GUIMeter() = default;

void GUIMeter::setValue(float value) {
    if (!(value > minimum_)) value = minimum_;  // NaN too
    if (value > maximum_) value = maximum_;
    level_ = value;
    // The fraction lies in [0, 1] (0 for an empty range), so the row
    // conversion stays in range.
    double fraction = (static_cast<double>(level_) - minimum_) / (static_cast<double>(maximum_) - minimum_);
    if (!(fraction >= 0.0)) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    previousTop_ = barTop_;
    // Example: y0 0 and height 100 at half the range give 0 + 100 - 1 - 50 = 49; a fraction of 0
    // gives 99.
    barTop_ = y0 + height - 1 - static_cast<int>(fraction * height);
    if (barTop_ == previousTop_) return;
    // The band spans both tops, so rows newly hidden and rows newly shown are both repainted.
    redraw(GUIRectangle(x0, std::min(barTop_, previousTop_), x1, std::max(barTop_, previousTop_)));
}

void GUIMeter::draw(const GUIRectangle& clip) {
    Window* target = window();
    if (!isVisible() || target == nullptr) return;
    GUIRectangle part;
    // Rows above barTop_ are not drawn, so what lies beneath shows there; the image offset is the
    // window position minus the origin.
    if (!clip.intersect(GUIRectangle(x0, barTop_, x1, y1), part)) return;
    target->blendImage(*image_, part.x0, part.y0, part.x0 - x0, part.y0 - y0, part.width, part.height);
}

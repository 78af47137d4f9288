/*
 * Keeps the range (total, visibleItems, first) and the thumb's pixel offset thumbTop in step.
 * storeRange derives thumbTop from first, while mouseMove derives first from thumbTop during a
 * drag. mouseDown starts a drag on an opaque mask pixel of the thumb, and mouseUp ends it.
 * drawnTop records where the thumb was last drawn, so that one repaint covers both the old and the
 * new position.
 */
#include "framework/gui/GUIScrollbarVertical.h"

#include "framework/gui/GUIScrollbarClient.h"
#include "framework/image/Image.h"
#include "framework/image/ImageHolder.h"
#include "framework/Log.h"
#include "framework/gui/Window.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

GUIScrollbarVertical::GUIScrollbarVertical(int x, int y, int width, int height, const std::string& imageKey, int total,
                                           int visibleItems, int first, GUIScrollbarClient* client)
    : thumb_(std::make_unique<Image>(imageKey + "Slider", false)),
      thumbWidth_(thumb_->width()),
      thumbHeight_(thumb_->height()),
      mask_(std::make_unique<ImageHolder>(imageKey + "Mask")),
      client_(client) {
    setOriginSize(x, y, width, height);
    const Image& mask = *mask_->image();
    if (mask.width() != thumbWidth_ || mask.height() != thumbHeight_) {
        fatalError("Dimensions of slider and mask don't match.", __FILE__, __LINE__);
    }
    // After this check room = height - thumbHeight is never negative, which storeRange and
    // mouseMove depend on.
    if (thumbHeight_ > height) fatalError("Slider knob does not fit the slider.", __FILE__, __LINE__);
    storeRange(total, visibleItems, first);
    drawnTop_ = thumbTop_;
}

GUIScrollbarVertical::~GUIScrollbarVertical() = default;

void GUIScrollbarVertical::storeRange(int total, int visibleItems, int first) {
    // A list that fits allows only first 0. Otherwise first must lie in 0..total - visibleItems,
    // so the divisor below is at least 1.
    if (total <= visibleItems) {
        if (first != 0) {
            fatalError("In this case, the index of the first element in the window should be 0.", __FILE__, __LINE__);
        }
    } else if (first < 0 || first > total - visibleItems) {
        fatalError("Trying to scroll off the end.", __FILE__, __LINE__);
    }
    total_ = total;
    visibleItems_ = visibleItems;
    first_ = first;
    // room is the thumb's travel in pixels: height 100 with a 20-pixel thumb gives 80, and then
    // total 50, visibleItems 10, first 10 put the thumb at 10 x 80 / 40 = 20.
    const int room = height - thumbHeight_;
    if (everythingFits()) {
        thumbTop_ = room / 2;
    } else {
        // Exact in 64 bits: first x room / (total - visibleItems), truncated.
        thumbTop_ = static_cast<int>(static_cast<std::int64_t>(first) * room /
                                     (static_cast<std::int64_t>(total) - visibleItems));
    }
}

void GUIScrollbarVertical::setRange(int total, int visibleItems, int first) {
    storeRange(total, visibleItems, first);
    redraw();
    drawnTop_ = thumbTop_;
}

GUIRectangle GUIScrollbarVertical::thumbRectangle() const {
    GUIRectangle r;
    r.setOriginSize(x0, y0 + thumbTop_, thumbWidth_, thumbHeight_);
    return r;
}

void GUIScrollbarVertical::draw(const GUIRectangle& clip) {
    Window* target = window();
    if (!isVisible() || target == nullptr) return;
    const GUIRectangle thumb = thumbRectangle();
    GUIRectangle part;
    if (!clip.intersect(thumb, part)) return;
    // Only the part of the thumb inside the clip is blended; part.x0 - thumb.x0 and part.y0 -
    // thumb.y0 are that part's offset within the thumb image.
    target->blendImage(*thumb_, part.x0, part.y0, part.x0 - thumb.x0, part.y0 - thumb.y0, part.width, part.height);
}

void GUIScrollbarVertical::mouseDown(const GUIPoint& point, bool /*doubleClick*/) {
    if (locked_) return;
    const int u = point.x - x0;
    const int v = point.y - y0 - thumbTop_;
    // u and v are the press in thumb coordinates; a press outside the thumb or on a transparent
    // mask pixel starts no drag.
    if (u < 0 || u >= thumbWidth_ || v < 0 || v >= thumbHeight_ || mask_->image()->isTransparent(u, v)) return;
    dragging_ = true;
    dragStartY_ = point.y;
    dragStartTop_ = thumbTop_;
}

void GUIScrollbarVertical::mouseUp(const GUIPoint& /*point*/) {
    if (!dragging_) return;
    dragging_ = false;
    if (client_ != nullptr) client_->scrollReleased(this, first_);
}

void GUIScrollbarVertical::mouseMove(const GUIPoint& point) {
    if (!dragging_ || everythingFits()) return;
    const int room = height - thumbHeight_;
    // Measured from the drag start. A press at y 200 with the thumb at 20, then the pointer at
    // 230, asks for 50, which is clamped to 0..room.
    const long long wanted = static_cast<long long>(dragStartTop_) + point.y - dragStartY_;
    const int t = static_cast<int>(std::clamp<long long>(wanted, 0, room));
    if (t == thumbTop_) return;
    thumbTop_ = t;
    GUIRectangle area;
    // The area spans the old and the new thumb: tops 20 and 50 with a 20-pixel thumb give a
    // 50-pixel-tall area starting at 20.
    area.setOriginSize(x0, y0 + std::min(thumbTop_, drawnTop_), thumbWidth_,
                       thumbHeight_ + std::abs(thumbTop_ - drawnTop_));
    redraw(area);
    drawnTop_ = thumbTop_;
    // Exact in 64 bits: thumbTop x (total - visibleItems) / room, truncated.
    first_ = static_cast<int>(static_cast<std::int64_t>(thumbTop_) *
                              (static_cast<std::int64_t>(total_) - visibleItems_) / room);
    // thumbTop 50 with total 50, visibleItems 10 and room 80 gives first 50 x 40 / 80 = 25. The
    // client is told of every pixel move, even when first stays the same.
    if (client_ != nullptr) client_->scrolled(this, first_);
}

/*
 * Forwards every drawing call to the back image and keeps the dirty list that present hands to the
 * native window. Only copyImage adds to that list; the blend calls change pixels without marking
 * them. present turns the list into platform rectangles, passes them with the back image's pixels
 * and row step, then empties it.
 */
#include "framework/gui/Surface.h"

#include "platform/NativeWindow.h"

Surface::Surface(platform::NativeWindow* window, int width, int height)
    : window_(window), width_(width), height_(height), back_(width, height, 255, 255, 255, 255) {}

Surface::~Surface() = default;

void Surface::copyImage(const Image& image, int dstX, int dstY, int srcX, int srcY, int width, int height) {
    back_.copyRect(image, dstX, dstY, srcX, srcY, width, height);
    // The mark is the destination rectangle exactly as requested, so the area handed on at present
    // can extend past what copyRect actually wrote.
    markDirty(dstX, dstY, width, height);
}

void Surface::blendImage(const Image& image, int dstX, int dstY, int srcX, int srcY, int width, int height) {
    back_.blendRect(image, dstX, dstY, srcX, srcY, width, height);
}

void Surface::blendFill(int red, int green, int blue, int alpha, int x, int y, int width, int height) {
    back_.blendFill(red, green, blue, alpha, x, y, width, height);
}

void Surface::blendPixel(Color color, int x, int y) { back_.blendPixel(color, x, y); }

void Surface::blendVerticalLine(int red, int green, int blue, int alpha, int x, int y0, int y1) {
    back_.blendVerticalLine(red, green, blue, alpha, x, y0, y1);
}

void Surface::blendHorizontalLine(int red, int green, int blue, int alpha, int x0, int x1, int y) {
    back_.blendHorizontalLine(red, green, blue, alpha, x0, x1, y);
}

void Surface::markDirty(int x, int y, int width, int height) {
    GUIRectangle area;
    area.setOriginSize(x, y, width, height);
    dirty_.add(area);
}

void Surface::present() {
    if (dirty_.count() == 0) return;
    // The vector keeps its capacity between presents, so steady redraws do not reallocate.
    presentRects_.clear();
    for (int i = 0; i < dirty_.count(); ++i) {
        const GUIRectangle& area = dirty_[i];
        // GUIRectangle keeps corners plus a size; the platform rectangle takes the origin and the
        // size.
        presentRects_.push_back({area.x0, area.y0, area.width, area.height});
    }
    if (window_ != nullptr) {
        window_->present(back_.pixels(), back_.rowStep(), presentRects_.data(), static_cast<int>(presentRects_.size()));
    }
    // The marks are cleared even without a window, so a windowless surface only forgets them.
    dirty_.clear();
}

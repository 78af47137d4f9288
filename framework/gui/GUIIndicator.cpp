/*
 * Loads three images from one key and checks that they share one size. It paints the image chosen
 * by the enabled and on flags, which setState changes.
 */
#include "framework/gui/GUIIndicator.h"

#include "framework/image/Image.h"
#include "framework/Log.h"
#include "framework/gui/Window.h"

GUIIndicator::GUIIndicator(int x, int y, const std::string& imageKey)
    : onImage_(std::make_unique<Image>(imageKey + "On", false)),
      offImage_(std::make_unique<Image>(imageKey + "Off", false)),
      disabledImage_(std::make_unique<Image>(imageKey + "Disabled", false)) {
    // The on image sets the rectangle, so the other two must match its size.
    for (const Image* other : {offImage_.get(), disabledImage_.get()}) {
        if (other->width() != onImage_->width() || other->height() != onImage_->height()) {
            fatalError("Dimensions of Indicator images don't match.", __FILE__, __LINE__);
        }
    }
    setOriginSize(x, y, onImage_->width(), onImage_->height());
}

GUIIndicator::~GUIIndicator() = default;

void GUIIndicator::setState(bool enabled, bool on) {
    const bool wasEnabled = enabled_;
    const bool wasOn = on_;
    enabled_ = enabled;
    // Example: setState(false, true) on an enabled indicator that is off leaves on_ false and
    // redraws once, for the enabled change.
    if (enabled) on_ = on;
    if (enabled_ != wasEnabled || on_ != wasOn) redraw();
}

void GUIIndicator::draw(const GUIRectangle& clip) {
    Window* target = window();
    if (!isVisible() || target == nullptr) return;
    const Image& face = !enabled_ ? *disabledImage_ : on_ ? *onImage_ : *offImage_;
    target->blendImage(face, clip.x0, clip.y0, clip.x0 - x0, clip.y0 - y0, clip.width, clip.height);
}

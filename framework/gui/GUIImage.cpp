/*
 * Holds the image for a key, drops or reloads it on request, and paints it over the clip while it
 * is loaded.
 */
#include "framework/gui/GUIImage.h"

#include "framework/image/Image.h"
#include "framework/gui/Window.h"

GUIImage::GUIImage(int x, int y, const std::string& imageKey)
    : imageKey_(imageKey.substr(0, maximumKeyLength)), image_(std::make_unique<Image>(imageKey_, false)) {
    // The size comes from this first load and stays fixed across unload and load.
    setOriginSize(x, y, image_->width(), image_->height());
}

GUIImage::~GUIImage() = default;

void GUIImage::load() {
    if (image_ != nullptr) return;
    image_ = std::make_unique<Image>(imageKey_, false);
    redraw();
}

void GUIImage::unload() {
    if (image_ == nullptr) return;
    image_.reset();
    redraw();
}

void GUIImage::draw(const GUIRectangle& clip) {
    Window* target = window();
    if (image_ == nullptr || target == nullptr) return;
    target->blendImage(*image_, clip.x0, clip.y0, clip.x0 - x0, clip.y0 - y0, clip.width, clip.height);
}

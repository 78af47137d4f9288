/*
 * Loads the keyed image through Image(key, false) at construction and owns it thereafter.
 */
#include "framework/image/ImageHolder.h"

ImageHolder::ImageHolder(const std::string& key) : image_(std::make_unique<Image>(key, false)) {}

ImageHolder::~ImageHolder() = default;

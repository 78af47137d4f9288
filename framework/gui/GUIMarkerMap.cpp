/*
 * Keeps markers as sample positions in the song and turns them into screen points only in layout.
 * layout splits the song into rows of beats and stores each marker's x and y along with the scroll
 * offset. draw and renderTo paint from those points, and draw adds the pointer, which
 * setPointerPosition places by the same rule. mouseDown hit-tests set markers through the mask, or
 * else turns the pressed pixel back into a sample position; the client then decides between
 * editing and reporting. Nothing is drawn or hit before the first layout.
 */
#include "framework/gui/GUIMarkerMap.h"

#include "framework/gui/GUIMarkerMapClient.h"
#include "framework/image/Image.h"
#include "framework/image/ImageHolder.h"
#include "framework/Log.h"
#include "framework/gui/Window.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr Color beatLine{255, 255, 0, 255};
}

GUIMarkerMap::GUIMarkerMap(int x, int y, int width, int height, int border, int samplesPerColumn,
                           const std::string& imageKey, GUIMarkerMapClient* client)
    : border_(border),
      samplesPerColumn_(samplesPerColumn),
      client_(client),
      markerImage_(std::make_unique<Image>(imageKey, false)),
      mask_(std::make_unique<ImageHolder>(imageKey + "Mask")),
      pointerImage_(std::make_unique<Image>(imageKey + "Pointer", false)) {
    setOriginSize(x, y, width, height);
    // A border of at least half the marker size keeps a marker centred on the inner area's edge
    // inside the map.
    halfWidth_ = markerImage_->width() / 2;
    halfHeight_ = markerImage_->height() / 2;
    if (border < halfWidth_ || border < halfHeight_) fatalError("Border too small.", __FILE__, __LINE__);
    const Image& mask = *mask_->image();
    if (mask.width() != markerImage_->width() || mask.height() != markerImage_->height()) {
        fatalError("Dimensions of marker image and mask don't match.", __FILE__, __LINE__);
    }
    if (pointerImage_->width() != markerImage_->width() || pointerImage_->height() != markerImage_->height()) {
        fatalError("Dimensions of marker image and pointer image don't match.", __FILE__, __LINE__);
    }
    markers_.reserve(64);
}

GUIMarkerMap::~GUIMarkerMap() = default;

void GUIMarkerMap::addMarker(bool on, int position) {
    // The marker starts unplaced, so it is neither drawn nor hit until the next layout.
    if (count() >= maximumMarkers) {
        logMessage("Too many markers.", __FILE__, __LINE__);
        return;
    }
    markers_.push_back(Marker{on, position});
}

void GUIMarkerMap::removeMarker(int index) {
    if (index < 0 || index >= count()) fatalError("Invalid marker index.", __FILE__, __LINE__);
    markers_.erase(markers_.begin() + index);
}

void GUIMarkerMap::layout(int rowHeight, float scroll, float tempo, int beatsPerRow, int totalSamples,
                          bool twoValuesPerColumn) {
    if (totalSamples == 0) return;
    // 44100 samples per second, 60 seconds, rounded half up.
    const double perBeat = std::trunc(2646000.0 / tempo + 0.5);
    // Example: tempo 120 gives 2646000 / 120 = 22050 samples per beat, and 4 beats per row give
    // 88200 per row.
    const double perRow = perBeat * beatsPerRow;
    // A tempo, beat count or row height that gives no rows lays out nothing.
    if (!(perRow >= 1.0 && perRow <= 2147483647.0) || rowHeight <= 0 || samplesPerColumn_ <= 0) return;
    rowHeight_ = rowHeight;
    twoValuesPerColumn_ = twoValuesPerColumn;
    samplesPerRow_ = static_cast<int>(perRow);
    // Rows round up: 1000000 samples at 88200 per row give 11 full rows and a partial one, 12 in
    // all.
    const int rows = totalSamples / samplesPerRow_ + (totalSamples % samplesPerRow_ != 0 ? 1 : 0);
    const int visibleRows = (height - 2 * border_) / rowHeight_;
    const int overflow = std::max(rows - visibleRows, 0);
    // Scrolling moves whole rows: with 12 rows, 9 visible and scroll 0.5, the 3 hidden rows give
    // trunc(1.5) = 1, so scrollPixels_ is one row height.
    const float scrolledRows = std::trunc(static_cast<float>(overflow) * std::clamp(scroll, 0.0f, 1.0f));
    scrollPixels_ = rowHeight_ * static_cast<int>(std::isnan(scrolledRows) ? 0.0f : scrolledRows);
    const int perColumn = twoValuesPerColumn_ ? 2 : 1;
    for (Marker& m : markers_) {
        // The row is the position over samplesPerRow_, and the column is the remainder over
        // samplesPerColumn_, halved below when two values share a pixel column.
        const int row = m.position / samplesPerRow_;
        const int column = (m.position - row * samplesPerRow_) / samplesPerColumn_;
        m.x = x0 + border_ + column / perColumn;
        m.y = y0 + border_ + row * rowHeight_ - scrollPixels_;
        // Set beats are centred on their point and on the row's middle; generated beats keep the
        // row's top, where draw starts their vertical line.
        if (m.on) {
            m.x -= halfWidth_;
            m.y += (rowHeight_ - 1) / 2 - halfHeight_;
        }
        m.placed = true;
    }
    laidOut_ = true;
    redraw();
}

GUIRectangle GUIMarkerMap::imageRectangle(int x, int y) const {
    GUIRectangle r;
    r.setOriginSize(x, y, markerImage_->width(), markerImage_->height());
    return r;
}

bool GUIMarkerMap::pointerArea(GUIRectangle& area) const {
    return imageRectangle(pointer_.x, pointer_.y).intersect(*this, area);
}

void GUIMarkerMap::redrawPointer() {
    GUIRectangle area;
    if (pointerArea(area)) redraw(area);
}

void GUIMarkerMap::showPointer() {
    if (pointerVisible_) return;
    pointerVisible_ = true;
    redrawPointer();
}

void GUIMarkerMap::hidePointer() {
    if (!pointerVisible_) return;
    pointerVisible_ = false;
    redrawPointer();
}

// Same rule as a set marker in layout, so the pointer lands where a marker at that position would.
void GUIMarkerMap::setPointerPosition(int samplePosition) {
    if (!laidOut_) return;  // no rows to place it on yet
    const int perColumn = twoValuesPerColumn_ ? 2 : 1;
    const GUIPoint old = pointer_;
    pointer_.x = x0 + border_ + ((samplePosition % samplesPerRow_) / samplesPerColumn_) / perColumn - halfWidth_;
    pointer_.y = y0 + border_ + (samplePosition / samplesPerRow_) * rowHeight_ + (rowHeight_ - 1) / 2 - scrollPixels_ -
                 halfHeight_;
    if (!pointerVisible_ || (old.x == pointer_.x && old.y == pointer_.y)) return;
    // The new place, then the one it left, both drawn with the pointer
    // where it is now.
    redrawPointer();
    GUIRectangle left;
    if (imageRectangle(old.x, old.y).intersect(*this, left)) redraw(left);
}

void GUIMarkerMap::draw(const GUIRectangle& clip) {
    if (!isVisible() || !laidOut_) return;
    Window* target = window();
    if (target == nullptr) return;
    GUIRectangle lines;
    // Beat lines are cut to the area inside the border; marker images and the pointer may reach
    // into it.
    if (clip.intersect(innerArea(), lines)) {
        for (const Marker& m : markers_) {
            if (m.on || !m.placed) continue;
            for (int j = 0; j < rowHeight_; ++j) {
                if (lines.contains(m.x, m.y + j)) target->blendPixel(beatLine, m.x, m.y + j);
            }
        }
    }
    GUIRectangle part;
    for (const Marker& m : markers_) {
        if (!m.on || !m.placed) continue;
        if (clip.intersect(imageRectangle(m.x, m.y), part)) {
            target->blendImage(*markerImage_, part.x0, part.y0, part.x0 - m.x, part.y0 - m.y, part.width, part.height);
        }
    }
    // Painted last, so the pointer lies over the markers.
    if (pointerVisible_ && clip.intersect(imageRectangle(pointer_.x, pointer_.y), part)) {
        target->blendImage(*pointerImage_, part.x0, part.y0, part.x0 - pointer_.x, part.y0 - pointer_.y, part.width,
                           part.height);
    }
}

void GUIMarkerMap::mouseDown(const GUIPoint& point, bool /*doubleClick*/) {
    // Only presses on the map: markers of rows scrolled out of view lie
    // outside it, under neighbouring controls.
    if (!laidOut_ || !contains(point)) return;
    const Image& mask = *mask_->image();
    // Walks from the last marker down, the one painted on top. The first whose rectangle holds the
    // point and whose mask pixel is not transparent takes the press.
    for (int i = count() - 1; i >= 0; --i) {
        const Marker& m = markers_[static_cast<std::size_t>(i)];
        if (!m.on || !m.placed) continue;
        const GUIRectangle r = imageRectangle(m.x, m.y);
        if (!r.contains(point) || mask.isTransparent(point.x - m.x, point.y - m.y)) continue;
        const int position = m.position;
        if (client_->isEditable(this)) {
            // i comes from the loop over count(), so the index is in range; afterwards the
            // marker's old rectangle, cut to the map, is repainted.
            removeMarker(i);
            client_->markerEdited(this, position);
            GUIRectangle area;
            if (r.intersect(*this, area)) redraw(area);
        } else {
            client_->markerClicked(this, position);
        }
        return;
    }
    const GUIRectangle inner = innerArea();
    if (!inner.contains(point)) return;
    const int column = point.x - inner.x0;
    // The inverse of layout: scrollPixels_ adds back the scrolled rows, and the column is scaled
    // by samplesPerColumn_, and by 2 for two values per column. The result is the start of that
    // pixel column's samples.
    const int row = (point.y - inner.y0 + scrollPixels_) / rowHeight_;
    const int position = row * samplesPerRow_ + column * samplesPerColumn_ * (twoValuesPerColumn_ ? 2 : 1);
    if (client_->isEditable(this)) {
        // The new marker stays unplaced until the next layout, so this one-pixel redraw does not
        // show it yet.
        addMarker(true, position);
        client_->markerEdited(this, position);
        redraw(GUIRectangle(point.x, point.y, point.x, point.y));
    } else {
        client_->markerClicked(this, position);
    }
}

void GUIMarkerMap::renderTo(Image& image) {
    if (!laidOut_) return;
    const GUIRectangle bounds(image);
    GUIRectangle part;
    for (const Marker& m : markers_) {
        if (!m.placed) continue;
        // Removes the map's origin, border and scroll, so rows sit at their unscrolled place from
        // the image's top-left.
        const int u = m.x - x0 - border_;
        const int v = m.y - y0 - border_ + scrollPixels_;
        if (!m.on) {
            for (int j = 0; j < rowHeight_; ++j) {
                if (bounds.contains(u, v + j)) image.blendPixel(beatLine, u, v + j);
            }
        } else if (imageRectangle(u, v).intersect(bounds, part)) {
            image.blendRect(*markerImage_, part.x0, part.y0, part.x0 - u, part.y0 - v, part.width, part.height);
        }
    }
}

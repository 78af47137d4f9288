/*
 * Appends rectangles to a vector capped at maximumCount; clear empties it for the next round of
 * collecting.
 */
#include "framework/gui/GUIRectangleGroup.h"

#include "framework/Log.h"

GUIRectangleGroup::GUIRectangleGroup() = default;

GUIRectangleGroup::~GUIRectangleGroup() = default;

int GUIRectangleGroup::add(const GUIRectangle& rectangle) {
    if (count() >= maximumCount) fatalError("Maximum number of GUI rectangles reached.", __FILE__, __LINE__);
    // Each copy is rebuilt from its corners, which recomputes its size and rechecks its
    // orientation.
    rectangles_.emplace_back(rectangle.x0, rectangle.y0, rectangle.x1, rectangle.y1);
    return count();
}

void GUIRectangleGroup::clear() { rectangles_.clear(); }

/*
 * Maps a press in the left selector band to a tab index by splitting the height evenly among the
 * panels, or -1 outside the band.
 */
#include "framework/gui/GUIPanelGroupVertical.h"

GUIPanelGroupVertical::GUIPanelGroupVertical(int panelCount, int selectorSize, GUIPanelGroupClient* client)
    : GUIPanelGroup(panelCount, selectorSize, client, __FILE__) {}

int GUIPanelGroupVertical::selectorIndex(const GUIPoint& point) const {
    if (point.x < x0 || point.x >= x0 + selectorSize() || point.y < y0 || point.y > y1) return -1;
    // With y0 0, height 100 and 4 panels, y 60 gives 240 / 100 = tab 2.
    return static_cast<int>(static_cast<long long>(point.y - y0) * panelCount() / height);
}

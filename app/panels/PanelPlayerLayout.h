// Where the player panel's controls lie, in window coordinates. PanelPlayer
// places them from here; the skin generator draws the buttons' images and
// the crate line's well from the same rows (app/skin/SkinPlayerPanel.cpp).
#ifndef VELKARN_APP_PANELPLAYERLAYOUT_H
#define VELKARN_APP_PANELPLAYERLAYOUT_H

#include "app/panels/PanelControl.h"

namespace player_layout {

// Buttons ("velkarn/button/player/" + word) with their images' size and label.
inline constexpr PanelControl buttons[] = {
    {"player", "play", 34, 504, 92, 36, "PLAY"},
    {"player", "setCrate", 34, 549, 100, 32, "SET CRATE"},
    {"player", "settings", 34, 594, 100, 32, "SETTINGS"},
};

// The crate's folder, a line in a well.
inline constexpr PanelControl crateLine = {"player", "crate", 143, 558, 640, 20};

}  // namespace player_layout

#endif

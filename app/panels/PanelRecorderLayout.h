// Where the recorder panel's controls lie, in window coordinates.
// PanelRecorder places them from here; the skin generator draws the
// buttons' images and the wells under the texts and the time from the same
// rows (app/skin/SkinRecorderPanel.cpp).
#ifndef VELKARN_APP_PANELRECORDERLAYOUT_H
#define VELKARN_APP_PANELRECORDERLAYOUT_H

#include "app/panels/PanelControl.h"

namespace recorder_layout {

// Buttons ("velkarn/button/recorder/" + word) with their images' size and label.
inline constexpr PanelControl buttons[] = {
    {"recorder", "record", 34, 504, 92, 36, "RECORD"},
    {"recorder", "reset", 134, 504, 92, 36, "RESET"},
    {"recorder", "setFile", 34, 549, 100, 32, "SET FILE"},
};

// The recording's file and the playlists' files, each a line in a well.
inline constexpr PanelControl recordingLine = {"recorder", "recording", 143, 558, 640, 20};
inline constexpr PanelControl listLine = {"recorder", "lists", 143, 605, 640, 20};

// The elapsed time in one well: four displays (hours, minutes, seconds,
// hundredths) of timeCellWidth side by side.
inline constexpr PanelControl time = {"recorder", "time", 327, 507, 120, 26};
inline constexpr int timeCellWidth = 30;

}  // namespace recorder_layout

#endif

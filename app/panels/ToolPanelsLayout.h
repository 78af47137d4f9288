// Where the ten tool panels and their controls lie, in window coordinates.
// The panels place their controls from here; the skin generator draws the
// panels, the buttons' and sliders' images and the wells, tracks and
// captions under them from the same rows (app/skin/SkinTable.cpp,
// SkinPanelArt.cpp). Columns of buttons run down, `step` pixels apart.
#ifndef VELKARN_APP_TOOLPANELSLAYOUT_H
#define VELKARN_APP_TOOLPANELSLAYOUT_H

#include "app/panels/PanelControl.h"

namespace tool_layout {

// Every tool panel: a tab of the vertical "tools" group of ten over a
// 60-pixel band.
inline constexpr PanelControl panel = {"", "tools", 830, 10, 160, 430};
inline constexpr int panelCount = 10;
inline constexpr int panelBand = 60;
inline constexpr int step = 32;

// The column of beat counts (1 .. 128) of the tempo, skip, pause and reverse
// panels; the number buttons' images have their rows here.
inline constexpr PanelControl beatCounts = {"tempo", "beatCounts", 923, 27, 32, 28};

// Tempo: the steps 1, 10 and 100 % below the counts.
inline constexpr PanelControl tempoSteps = {"tempo", "steps", 909, 322, 72, 28};

// Repeat: columns of beats and of times, and the overwrite toggle.
inline constexpr PanelControl repeatBeats = {"repeat", "beats", 900, 27, 32, 28};
inline constexpr PanelControl repeatTimes = {"repeat", "times", 943, 27, 32, 28};
inline constexpr PanelControl overwrite = {"repeat", "overwrite", 903, 332, 80, 28, "OVERWRITE"};

// Delete and move: a column of three word choices.
inline constexpr PanelControl wordChoices = {"", "choices", 903, 27, 80, 28};

// Fade: in and out, a column of beats (4 .. 256), then the cross, trim and
// tempo toggles in a column.
inline constexpr PanelControl fadeTypes[2] = {{"fade", "in", 900, 27, 40, 32, "IN"},
                                              {"fade", "out", 943, 27, 40, 32, "OUT"}};
inline constexpr PanelControl fadeBeats = {"fade", "beats", 923, 68, 32, 28};
inline constexpr PanelControl fadeOptions[3] = {{"fade", "cross", 903, 307, 80, 28, "CROSS"},
                                                {"fade", "trim", 903, 339, 80, 28, "TRIM"},
                                                {"fade", "tempo", 903, 371, 80, 28, "TEMPO"}};

// Listen: stop, the balance slider's track (across) and the volume
// slider's (down).
inline constexpr PanelControl listenStop = {"listen", "stop", 912, 25, 64, 28, "STOP"};
inline constexpr PanelControl balance = {"listen", "balance", 905, 82, 76, 26};
inline constexpr PanelControl volume = {"listen", "volume", 950, 128, 26, 106};

// Drop: its buttons, the song's name (written down the panel) and the
// tempo display.
inline constexpr PanelControl dropButtons[] = {
    {"drop", "load", 912, 25, 64, 28, "LOAD"},
    {"drop", "doubleTempo", 912, 301, 28, 28, "x2"},
    {"drop", "halfTempo", 943, 301, 28, 28, "/2"},
    {"drop", "forceTempo", 912, 337, 64, 28, "FORCE"},
};
inline constexpr PanelControl dropName = {"drop", "song", 932, 77, 30, 215};
inline constexpr PanelControl dropTempo = {"drop", "tempo", 919, 380, 40, 26};

// The place of entry `index` of a column.
constexpr PanelControl inColumn(const PanelControl& first, int index) {
    return {first.page, first.word, first.x, first.y + step * index, first.width, first.height, first.label};
}

}  // namespace tool_layout

#endif

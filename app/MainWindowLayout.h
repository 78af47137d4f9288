// Where the main window's own parts lie, in window coordinates: the deck
// strips and their hover cursors, the main buttons, the volume meters and
// slider, the two indicators and the two panel groups. Velkarn and the
// function panels place their components from here; the skin generator
// draws the background's wells, the rows' overlay and the controls' images
// from the same rows (app/skin/SkinTable.cpp, SkinMainWindow.cpp).
#ifndef VELKARN_APP_MAINWINDOWLAYOUT_H
#define VELKARN_APP_MAINWINDOWLAYOUT_H

#include "app/panels/PanelControl.h"

namespace main_layout {

// The background, which sizes the window.
inline constexpr int windowWidth = 1000;
inline constexpr int windowHeight = 665;

// The deck strips: three rows, each with deck 0's strip over deck 1's.
// Strip (row, deck) stands at (stripX, stripTop(row, deck)).
inline constexpr int stripRows = 3;
inline constexpr int stripX = 10;
inline constexpr int stripY = 10;
inline constexpr int stripWidth = 800;
inline constexpr int stripHeight = 60;
inline constexpr int rowStep = 145;
inline constexpr int deckStep = 65;
constexpr int stripTop(int row, int deck) { return stripY + rowStep * row + deckStep * deck; }
// A row: both decks' strips and the gap between them, which its hover
// cursor covers.
inline constexpr int rowHeight = deckStep + stripHeight;

// The frames over the strip rows, open where the strips show.
inline constexpr PanelControl rowsOverlay = {"", "overlayRows", 6, 6, 808, 424};

// The buttons right of the function panels.
inline constexpr PanelControl zoomIn = {"", "zoomIn", 831, 450, 28, 28};
inline constexpr PanelControl zoomOut = {"", "zoomOut", 861, 450, 28, 28};
inline constexpr PanelControl browser = {"", "browser", 830, 486, 72, 32, "BROWSER"};
inline constexpr PanelControl scope = {"", "scope", 830, 522, 72, 32, "SCOPE"};
inline constexpr PanelControl beatMapper = {"", "beatMapper", 830, 558, 72, 32, "BEATS"};
inline constexpr PanelControl play = {"", "play", 830, 600, 72, 44, "PLAY"};

// The two volume meters (left, right) and the volume slider's track, which
// lies over both; its knob is as wide as the track.
inline constexpr PanelControl meters[2] = {{"", "meter0", 910, 445, 30, 206}, {"", "meter1", 950, 445, 30, 206}};
inline constexpr PanelControl volume = {"", "volume", 910, 445, 75, 206};
inline constexpr int volumeKnobHeight = 12;

// The indicators on the function panels' tab band.
inline constexpr PanelControl recording = {"", "recording", 247, 455, 34, 18, "REC"};
inline constexpr PanelControl playing = {"", "playing", 361, 455, 40, 18, "AUTO"};

// The function panels: a horizontal group of six below the strips, its
// tabs on a band along the top. (The tool panels' group is in
// ToolPanelsLayout.h.)
inline constexpr PanelControl functionPanel = {"", "functions", 10, 445, 800, 210};
inline constexpr int functionPanelCount = 6;
inline constexpr int functionPanelBand = 30;

}  // namespace main_layout

#endif

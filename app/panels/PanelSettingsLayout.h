// Where the settings panel's pages and controls lie, in window coordinates.
// PanelSettings places them from here; the skin generator draws the pages,
// the buttons' images and the wells and tracks under the sliders and the
// device names from the same rows (app/skin/SkinSettingsPanel.cpp,
// SkinPanelArt.cpp).
#ifndef VELKARN_APP_PANELSETTINGSLAYOUT_H
#define VELKARN_APP_PANELSETTINGSLAYOUT_H

#include "app/panels/PanelControl.h"

namespace settings_layout {

// The six pages: a horizontal group whose tabs share a 25-pixel band.
inline constexpr int pageX = 159;
inline constexpr int pageY = 490;
inline constexpr int pageWidth = 620;
inline constexpr int pageHeight = 135;
inline constexpr int pageBand = 25;

// Buttons ("velkarn/button/settings/" + word) with their images' size and
// label; "settings" is the panel itself. Previous and next have their rows
// where the first output's page shows them; the MIDI page shows them too,
// on each port's row (midiPorts).
inline constexpr PanelControl buttons[] = {
    {"settings", "save", 35, 522, 100, 32, "SAVE"},
    {"settings", "factory", 35, 559, 100, 32, "FACTORY"},
    {"settingsVarious", "overlay", 637, 549, 64, 28, "OVERLAY"},
    {"settingsVarious", "WMA", 708, 549, 64, 28, "WMA"},
    {"settingsVarious", "PMD", 637, 587, 64, 28, "PMD"},
    {"settingsVarious", "SiLabs", 708, 587, 64, 28, "SILABS"},
    {"settingsBrowser", "exitOnLoad", 183, 547, 150, 28, "CLOSE ON LOAD"},
    {"settingsMidi", "on", 234, 548, 52, 28, "ON"},
    {"settingsMidi", "map", 293, 548, 60, 28, "MAP"},
    {"settingsMidi", "generateClock", 234, 587, 119, 28, "CLOCK OUT"},
    {"settingsAudio1", "multimedia", 182, 547, 100, 28, "WAVE OUT"},
    {"settingsAudio1", "DirectSound", 288, 547, 100, 28, "DIRECTSOUND"},
    {"settingsAudio1", "previous", 527, 586, 80, 28, "PREVIOUS"},
    {"settingsAudio1", "next", 612, 586, 80, 28, "NEXT"},
    {"settingsAudio2", "active", 182, 547, 100, 28, "ACTIVE"},
};

// Number sliders: the track, and sliderGap pixels right of it the value's
// display, sliderNumberWidth wide and as high as the track.
inline constexpr int sliderGap = 55;
inline constexpr int sliderNumberWidth = 40;
inline constexpr PanelControl sliders[] = {
    {"settingsVarious", "knee", 290, 552, 206, 25},
    {"settingsVarious", "refresh", 290, 590, 206, 25},
    {"settingsSound", "overlap", 290, 552, 206, 25},
    {"settingsAudio1", "latency", 185, 590, 206, 25},
    {"settingsAudio2", "latency", 185, 590, 206, 25},
};

// Device names, each in a well.
inline constexpr PanelControl names[] = {
    {"settingsMidi", "midiInput", 361, 552, 230, 25},
    {"settingsMidi", "midiOutput", 361, 591, 230, 25},
    {"settingsAudio1", "device", 536, 552, 230, 25},
    {"settingsAudio2", "device", 536, 552, 230, 25},
};

// The MIDI page's port rows (input, then output): the previous and next
// buttons, whose images are the output pages' (above).
struct MidiPortRow {
    int y;
    int previousX;
    int nextX;
};
inline constexpr MidiPortRow midiPorts[2] = {{548, 605, 690}, {587, 605, 690}};

// The filter order's number buttons 2, 4, 6 and 8, filterOrderStep apart;
// their images are the numbers' ("button/numbers/"), 6 drawn first here.
inline constexpr PanelControl filterOrder = {"settingsSound", "filterOrder", 288, 587, 32, 28};
inline constexpr int filterOrderStep = 42;

}  // namespace settings_layout

#endif

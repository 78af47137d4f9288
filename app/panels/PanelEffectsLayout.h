// Where the effects panel's controls lie, in window coordinates. Each deck
// has a group of three sub-panels (delay, flanger, reverb) at its x; the
// places below are deck 0's, deck 1's lie as much further right as its
// group does. PanelEffects places the controls from here; the skin
// generator draws the sub-panels, the buttons' and the slider's images and
// the tracks, wells and captions under them from the same rows
// (app/skin/SkinTable.cpp, SkinPanelArt.cpp).
#ifndef VELKARN_APP_PANELEFFECTSLAYOUT_H
#define VELKARN_APP_PANELEFFECTSLAYOUT_H

#include "app/panels/PanelControl.h"

namespace effects_layout {

// A deck's sub-panels, tabs of a horizontal group over a 30-pixel band.
inline constexpr int deckXs[2] = {20, 448};
inline constexpr PanelControl subPanel = {"effects", "effectsDeck", 20, 490, 360, 130};
inline constexpr int subPanelBand = 30;

// The delay's and the flanger's lengths in beats: number buttons,
// lengthStep apart; then the dotted-length toggle.
inline constexpr PanelControl lengths = {"effectsDelay", "lengths", 40, 546, 32, 28};
inline constexpr int lengthStep = 40;
inline constexpr PanelControl dotted = {"effectsDelay", "D", 290, 546, 40, 28, "D"};

// Their amount: a slider's track, and amountGap pixels right of it the
// value's display, amountNumberWidth wide and as high as the track.
inline constexpr PanelControl amount = {"effectsDelay", "amount", 40, 589, 156, 26};
inline constexpr int amountGap = 32;
inline constexpr int amountNumberWidth = 55;

// The reverb's rooms.
inline constexpr PanelControl rooms[3] = {{"effectsReverb", "small", 40, 546, 72, 28, "SMALL"},
                                          {"effectsReverb", "medium", 120, 546, 72, 28, "MEDIUM"},
                                          {"effectsReverb", "large", 200, 546, 72, 28, "LARGE"}};

// How far deck d's controls lie right of deck 0's.
constexpr int deckOffset(int deck) { return deckXs[deck] - deckXs[0]; }

}  // namespace effects_layout

#endif

// Where the decks panel's controls lie, in window coordinates. PanelDecks
// places them from here; the skin generator draws the sliders' and
// buttons' images, the tracks, wells and captions under them and the
// overlay's open areas from the same rows (app/skin/SkinTable.cpp,
// SkinPanelArt.cpp).
#ifndef VELKARN_APP_PANELDECKSLAYOUT_H
#define VELKARN_APP_PANELDECKSLAYOUT_H

#include "app/panels/PanelControl.h"

#include <string_view>

namespace decks_layout {

// The sliders in the order of PanelDecks::SliderIndex: the component's
// place and size (the knob's track) and the knob's key. A deck's two
// filter knobs share one track from the high-pass knob's left edge to the
// low-pass knob's right edge; the band bar runs between them.
struct DeckSlider {
    PanelControl track;
    const char* knobKey;
    bool vertical;
};
inline constexpr DeckSlider sliders[] = {
    {{"decks", "crossfader", 310, 495, 205, 35}, "velkarn/slider/", false},
    {{"decks", "highPass0", 96, 495, 175, 35}, "velkarn/slider/left", false},
    {{"decks", "lowPass0", 131, 495, 175, 35}, "velkarn/slider/right", false},
    {{"decks", "highPass1", 524, 495, 175, 35}, "velkarn/slider/left", false},
    {{"decks", "lowPass1", 559, 495, 175, 35}, "velkarn/slider/right", false},
    {{"decks", "effect0", 96, 575, 206, 35}, "velkarn/slider/small", false},
    {{"decks", "effect1", 524, 575, 206, 35}, "velkarn/slider/small", false},
    {{"decks", "gain0", 35, 495, 45, 109}, "slider/flat20", true},
    {{"decks", "gain1", 745, 495, 45, 109}, "slider/flat20", true},
};

// The slider of the name; a name the table lacks does not compile.
consteval const DeckSlider& findSlider(std::string_view name) {
    for (const DeckSlider& slider : sliders) {
        if (name == slider.track.word) return slider;
    }
    throw "the decks panel has no such slider";
}

// A deck's filter track: from its high-pass knob's left edge to its
// low-pass knob's right edge.
constexpr PanelControl filterTrack(const DeckSlider& highPass, const DeckSlider& lowPass) {
    return {"decks", "filter", highPass.track.x, highPass.track.y,
            lowPass.track.x + lowPass.track.width - highPass.track.x, highPass.track.height};
}

// The filter band bars, one per deck: a line of bandWidth x bandHeight
// along the filter track.
inline constexpr PanelControl bands[2] = {{"decks", "band0", 131, 509, 130, 2}, {"decks", "band1", 559, 509, 130, 2}};

// The tempo displays: deck 0's, deck 1's, the grid's.
inline constexpr PanelControl tempos[3] = {
    {"decks", "tempo0", 331, 541, 40, 26}, {"decks", "tempo1", 447, 541, 40, 26}, {"decks", "grid", 389, 541, 40, 26}};

// Each deck's effect buttons (delay, flanger, reverb): the first one, then
// effectStep pixels apart.
inline constexpr PanelControl effects[2] = {{"decks", "effects0", 103, 541, 60, 26},
                                            {"decks", "effects1", 531, 541, 60, 26}};
inline constexpr int effectStep = 65;

// Each deck's song and its number in the list, each a line in a well.
inline constexpr PanelControl songTexts[2] = {{"decks", "song0", 102, 615, 191, 22},
                                              {"decks", "song1", 530, 615, 191, 22}};
inline constexpr PanelControl numberTexts[2] = {{"decks", "number0", 41, 615, 31, 22},
                                                {"decks", "number1", 751, 615, 31, 22}};

// The cue buttons of deck 0 and deck 1 and the key lock, under the tempos.
inline constexpr PanelControl cues[2] = {{"decks", "cue", 331, 588, 50, 24, "CUE"},
                                         {"decks", "cue", 447, 588, 50, 24, "CUE"}};
inline constexpr PanelControl keyLock = {"decks", "keyLock", 389, 588, 50, 24, "KEY"};

// The frames over the decks' controls, open where the controls show.
inline constexpr PanelControl overlay = {"decks", "overlayDecks", 21, 481, 778, 160};

}  // namespace decks_layout

#endif

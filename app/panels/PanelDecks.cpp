/*
 * Builds the decks panel from the decks layout and wires its controls to the mixer and the
 * application. Slider i always stands for mixer parameter sliderParameters()[i]: sliderChanged
 * writes the mixer from a slider, and syncFromMixer pulls the mixer back into the sliders. Each
 * deck's highPass slider is kept at or below its lowPass slider, and the deck's band is redrawn
 * between them. Effect toggles act as one-of-three per deck, and the cue toggles publish the cue
 * deck through the atomic cueDeck_.
 */
#include "app/panels/PanelDecks.h"

#include "app/ApplicationInterface.h"
#include "app/MainWindowLayout.h"
#include "app/MixerParameters.h"
#include "app/panels/NumberButtonGroup.h"
#include "app/panels/PanelDecksLayout.h"
#include "framework/gui/Color.h"
#include "framework/gui/Font.h"
#include "framework/gui/GUIBar.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIImage.h"
#include "framework/gui/GUINumberHorizontal.h"
#include "framework/gui/GUIPanelGroup.h"
#include "framework/gui/GUISliderHorizontal.h"
#include "framework/gui/GUISliderVertical.h"
#include "framework/gui/GUITextHorizontal.h"

#include <iterator>
#include <string>

namespace {

namespace layout = decks_layout;

// The layout table is read with the same index as sliders_, so a table of another length fails to
// compile rather than misplacing sliders.
static_assert(std::size(layout::sliders) == PanelDecks::sliderCount, "one place per slider, in SliderIndex order");

// Indexed by effect number 0..2, the order in which the effect buttons' keys are built below.
const char* const effectWords[3] = {"delay", "flanger", "reverb"};

// The application's switch of a deck's effect.
void switchEffect(ApplicationInterface& application, int deck, int effect, bool on) {
    switch (effect) {
    case PanelDecks::delay:
        on ? application.enableDelay(deck) : application.disableDelay(deck);
        break;
    case PanelDecks::flanger:
        on ? application.enableFlanger(deck) : application.disableFlanger(deck);
        break;
    // Any effect number other than delay or flanger switches the reverb.
    default:
        on ? application.enableReverb(deck) : application.disableReverb(deck);
        break;
    }
}

const Color bandColour{56, 182, 236, 255};
const Color textColour{226, 228, 232, 255};

const Font& narrowFont() {
    // Built once on first use and shared by every text line of the panel.
    static const Font font(1);
    return font;
}

}  // namespace

const std::array<int, PanelDecks::sliderCount>& PanelDecks::sliderParameters() {
    // Entry i is the mixer parameter of slider i. Construction, syncFromMixer and sliderChanged
    // all use this table, so reordering it moves sliders between parameters.
    static const std::array<int, sliderCount> parameters{
        MixerParameters::crossfader,       MixerParameters::deck0LowerCutoff, MixerParameters::deck0UpperCutoff,
        MixerParameters::deck1LowerCutoff, MixerParameters::deck1UpperCutoff, MixerParameters::deck0EffectLevel,
        MixerParameters::deck1EffectLevel, MixerParameters::deck0Gain,        MixerParameters::deck1Gain};
    return parameters;
}

PanelDecks::PanelDecks(GUIPanelGroup* group, ApplicationInterface* application)
    : GUIPanel(main_layout::functionPanel.x, main_layout::functionPanel.y, "velkarn/panelGroup/decks", true),
      application_(application),
      mixer_(application->mixerParameters()) {
    for (int i = 0; i < sliderCount; ++i) {
        const layout::DeckSlider& place = layout::sliders[i];
        const PanelControl& p = place.track;
        // Each slider starts at the mixer's current position of its parameter.
        const float position = mixer_->position(sliderParameters()[static_cast<std::size_t>(i)]);
        // The layout decides per slider whether it is vertical; both kinds span 0..1 and report to
        // this panel.
        GUISlider* slider =
            place.vertical
                ? static_cast<GUISlider*>(new GUISliderVertical(p.x, p.y, p.width, p.height, place.knobKey, position,
                                                                0.0f, 1.0f, true, this))
                : new GUISliderHorizontal(p.x, p.y, p.width, p.height, place.knobKey, position, 0.0f, 1.0f, true,
                                          this);
        add(slider);
        sliders_[static_cast<std::size_t>(i)] = slider;
    }
    for (std::size_t d = 0; d < 2; ++d) {
        const PanelControl& band = layout::bands[d];
        // A band's range is first set by showBand: on refresh, on a filter move or on a sync that
        // moved a filter slider.
        bands_[d] = new GUIBar(band.x, band.y, band.width, band.height, bandColour);
        add(bands_[d]);
    }
    for (std::size_t i = 0; i < tempos_.size(); ++i) {
        const PanelControl& tempo = layout::tempos[i];
        // Displays 0 and 1 are the decks' tempos and display 2 is the common tempo, as
        // setDeckTempos and setCommonTempo use them.
        tempos_[i] = new GUINumberHorizontal(tempo.x, tempo.y, tempo.width, tempo.height, "scope/font/arial13grey/", 0,
                                             nullptr);
        add(tempos_[i]);
    }
    for (std::size_t d = 0; d < 2; ++d) {
        for (std::size_t e = 0; e < 3; ++e) {
            // Effect e of deck d sits e steps right of the deck's first effect; for example, e = 2
            // lies at effects[d].x + 2 * effectStep.
            effects_[d][e] = new GUIButton(layout::effects[d].x + layout::effectStep * static_cast<int>(e),
                                           layout::effects[d].y, std::string("velkarn/button/decks/") + effectWords[e],
                                           this, GUIButton::toggle, false);
            add(effects_[d][e]);
        }
    }
    // Song texts use alignment 0 and deck numbers use alignment 1; both share the narrow font and
    // the text colour.
    const auto line = [](const PanelControl& place, int alignment) {
        return new GUITextHorizontal(place.x, place.y, place.width, place.height, &narrowFont(), textColour, alignment,
                                     nullptr);
    };
    for (std::size_t d = 0; d < 2; ++d) {
        songTexts_[d] = line(layout::songTexts[d], 0);
        numberTexts_[d] = line(layout::numberTexts[d], 1);
        add(songTexts_[d]);
        add(numberTexts_[d]);
    }
    overlay_ = new GUIImage(layout::overlay.x, layout::overlay.y, "velkarn/image/overlayDecks");
    add(overlay_);
    keyLock_ = new GUIButton(layout::keyLock.x, layout::keyLock.y, "velkarn/button/decks/keyLock", this,
                             GUIButton::toggle, false);
    add(keyLock_);
    for (std::size_t d = 0; d < 2; ++d) {
        cues_[d] = new GUIButton(layout::cues[d].x, layout::cues[d].y, "velkarn/button/decks/cue", this,
                                 GUIButton::toggle, false);
        add(cues_[d]);
    }
    // The panel joins the group only after every component has been added.
    group->add(this);
}

void PanelDecks::setCueDeck(int deck) {
    // Sets both cue toggles without telling this panel, so buttonPressed does not run. Deck 1
    // leaves only cue 1 down and stores 1; any deck other than 0 or 1 leaves both up and stores
    // -1.
    for (int d = 0; d < 2; ++d) NumberButtonGroup::setButtonState(cues_[static_cast<std::size_t>(d)], d == deck);
    updateCueDeck();
}

bool PanelDecks::isKeyLock() const { return keyLock_->isDown(); }

void PanelDecks::setKeyLock(bool on) {
    NumberButtonGroup::setButtonState(keyLock_, on);
    // The toggle is set without notice, so the render flag is set here rather than through
    // buttonPressed.
    application_->setRenderFlag(on);
}

bool PanelDecks::isOverlayShown() const { return overlay_->isLoaded(); }
void PanelDecks::showOverlay() { overlay_->load(); }
void PanelDecks::hideOverlay() { overlay_->unload(); }

void PanelDecks::syncFromMixer(const MixerParameters& mixer) {
    // moved[d] records whether one of deck d's filter sliders changed, so that only those bands
    // are redrawn.
    bool moved[2] = {false, false};
    for (int i = 0; i < sliderCount; ++i) {
        GUISlider* slider = sliders_[static_cast<std::size_t>(i)];
        const float position = mixer.position(sliderParameters()[static_cast<std::size_t>(i)]);
        // An exact match skips setValue, so sliders are left alone when the mixer has not changed.
        if (slider->value() == position) continue;
        slider->setValue(position);
        if (i == highPass0 || i == lowPass0) moved[0] = true;
        if (i == highPass1 || i == lowPass1) moved[1] = true;
    }
    for (int d = 0; d < 2; ++d) {
        if (moved[d]) showBand(d, true);
    }
}

void PanelDecks::setSongText(int deck, const std::string& text) {
    GUITextHorizontal* shown = songTexts_[static_cast<std::size_t>(deck)];
    // The text is replaced only when it differs from what is shown.
    if (shown->text() != text) shown->setText(text);
}

void PanelDecks::setDeckNumber(int deck, int n) {
    int& kept = deckNumbers_[static_cast<std::size_t>(deck)];
    // The kept number avoids rebuilding an unchanged text; 0 shows an empty text.
    if (kept == n) return;
    kept = n;
    numberTexts_[static_cast<std::size_t>(deck)]->setText(n == 0 ? std::string() : std::to_string(n));
}

void PanelDecks::setDeckTempos(float first, float second) {
    tempos_[0]->setValue(first);
    tempos_[1]->setValue(second);
}

void PanelDecks::setCommonTempo(float bpm) { tempos_[2]->setValue(bpm); }

void PanelDecks::refresh() {
    for (GUISlider* slider : sliders_) slider->notifyListener();
    // Both bands are redrawn from the sliders' current values.
    showBand(0, true);
    showBand(1, true);
}

void PanelDecks::buttonPressed(GUIButton* button) {
    for (int d = 0; d < 2; ++d) {
        for (int e = 0; e < 3; ++e) {
            // Pressing one of deck d's effect buttons turns that effect on and turns the deck's
            // other active effects off.
            if (button == effectButton(d, e)) switchOn(d, e);
        }
        if (button == cueButton(d)) {
            // Raising the other deck's cue keeps at most one cue down before the cue deck is
            // stored and the application is told.
            cueButton(1 - d)->setUp();
            updateCueDeck();
            application_->noticePrelistening();
        }
    }
    // The key-lock toggle sets the render flag while down and clears it on release.
    if (button == keyLock_) application_->setRenderFlag(true);
}

void PanelDecks::buttonReleased(GUIButton* button) {
    for (int d = 0; d < 2; ++d) {
        for (int e = 0; e < 3; ++e) {
            if (button == effectButton(d, e)) switchOff(d, e);
        }
        // Releasing a cue stores -1 unless the other deck's cue is still down.
        if (button == cueButton(d)) updateCueDeck();
    }
    if (button == keyLock_) application_->setRenderFlag(false);
}

void PanelDecks::sliderChanged(GUISlider* slider, float value) {
    int index = 0;
    while (index < sliderCount && sliders_[static_cast<std::size_t>(index)] != slider) ++index;
    if (index == sliderCount) return;
    mixer_->setPosition(sliderParameters()[static_cast<std::size_t>(index)], value);
    // A deck's two filter knobs push each other: the band never turns over.
    for (int d = 0; d < 2; ++d) {
        const int high = d == 0 ? highPass0 : highPass1;
        const int low = d == 0 ? lowPass0 : lowPass1;
        if (index != high && index != low) continue;
        GUISlider* other = sliders_[static_cast<std::size_t>(index == high ? low : high)];
        // Example: deck 0's highPass is at 0.4 and its lowPass at 0.3. Moving highPass to 0.5
        // exceeds 0.3, so lowPass is set to 0.5 as well, and its mixer parameter follows.
        const bool crossed = index == high ? value > other->value() : value < other->value();
        if (crossed) {
            other->setValue(value);
            mixer_->setPosition(sliderParameters()[static_cast<std::size_t>(index == high ? low : high)], value);
        }
        // The band is redrawn after every move of either filter slider, whether or not it crossed
        // the other.
        showBand(d, true);
    }
}

void PanelDecks::showBand(int deck, bool redrawNow) {
    const int high = deck == 0 ? highPass0 : highPass1;
    const int low = deck == 0 ? lowPass0 : lowPass1;
    // The band spans from the highPass slider's value to the lowPass slider's value.
    bands_[static_cast<std::size_t>(deck)]->setRange(sliders_[static_cast<std::size_t>(high)]->value(),
                                                     sliders_[static_cast<std::size_t>(low)]->value(), true,
                                                     redrawNow);
}

void PanelDecks::updateCueDeck() {
    // Deck 0 wins when both cues are down; -1 means there is no cue deck.
    int deck = -1;
    if (cues_[0]->isDown()) {
        deck = 0;
    } else if (cues_[1]->isDown()) {
        deck = 1;
    }
    // Relaxed order, because only this value is published, with no other data tied to it.
    cueDeck_.store(deck, std::memory_order_relaxed);
}

void PanelDecks::switchOn(int deck, int effect) {
    // Only effects that are down are switched off and raised, so the application never hears of an
    // effect that was already off; the chosen effect is switched on last.
    for (int e = 0; e < 3; ++e) {
        GUIButton* other = effectButton(deck, e);
        if (e == effect || !other->isDown()) continue;
        switchEffect(*application_, deck, e, false);
        other->setUp();
    }
    switchEffect(*application_, deck, effect, true);
}

// Called on an effect toggle's release; only the application's effect is switched off.
void PanelDecks::switchOff(int deck, int effect) { switchEffect(*application_, deck, effect, false); }

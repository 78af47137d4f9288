/*
 * Builds the effect settings panel and keeps a copy of its settings in relaxed atomics for the
 * render path. For each deck, the constructor makes a horizontal group of three sub-panels. Delay
 * and flanger each get a length button group, a D toggle and an amount slider, and the reverb gets
 * three room buttons; then store copies the controls into the atomics. Every control callback
 * stores both decks again, so the atomics follow the controls after any change. The getters turn
 * the stored indices into seconds, hertz and room sizes.
 */
#include "app/panels/PanelEffects.h"

#include "app/MainWindowLayout.h"
#include "app/panels/NumberButtonGroup.h"
#include "app/panels/PanelEffectsLayout.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUINumberSlider.h"
#include "framework/gui/GUIPanelGroup.h"
#include "framework/gui/GUIPanelGroupHorizontal.h"

#include <cmath>
#include <string>

namespace {

namespace layout = effects_layout;

// Sub-panel images in the order delay, flanger, reverb; the constructor picks entries 0 and 1 by
// effect number e, and entry 2 for the reverb.
const char* const subPanels[3] = {"velkarn/panelGroup/effectsDelay", "velkarn/panelGroup/effectsFlanger",
                                  "velkarn/panelGroup/effectsReverb"};

// Button labels for the length groups; any effect other than delay gets the flanger list. The
// getters work from the stored index, not these numbers, and their formulas give the same values:
// delay index 5 gives 2^3 = 8, flanger index 5 gives 4^4 = 256.
const std::vector<float>& lengthValues(int effect) {
    static const std::vector<float> delays{0.25f, 0.5f, 1, 2, 4, 8};
    static const std::vector<float> flangers{0.25f, 1, 4, 16, 64, 256};
    return effect == PanelEffects::delay ? delays : flangers;
}

}  // namespace

// One deck's controls; the room buttons report to reverbGroup, which passes group presses on to
// the client given at construction.
struct PanelEffects::Deck {
    explicit Deck(ButtonGroupClient* client) : reverbGroup(client) {}
    std::array<std::unique_ptr<NumberButtonGroup>, 2> lengths;
    std::array<GUIButton*, 2> dotted{};
    std::array<GUINumberSlider*, 2> amounts{};
    std::array<GUIButton*, 3> reverb{};
    GUIButtonManager reverbGroup;
};

PanelEffects::PanelEffects(GUIPanelGroup* group, ApplicationInterface* /*application*/)
    : GUIPanel(main_layout::functionPanel.x, main_layout::functionPanel.y, "velkarn/panelGroup/effects", true) {
    for (int d = 0; d < 2; ++d) {
        const std::size_t di = static_cast<std::size_t>(d);
        const int offset = layout::deckOffset(d);
        auto* deckGroup = new GUIPanelGroupHorizontal(3, layout::subPanelBand, nullptr);
        groups_[di] = deckGroup;
        add(deckGroup);
        // The Deck must exist before its controls are built, since they land in its arrays; store
        // at the end of the loop reads them all, so it must come last.
        decks_[di] = std::make_unique<Deck>(this);
        Deck& deck = *decks_[di];
        for (int e = 0; e < 2; ++e) {
            const std::size_t ei = static_cast<std::size_t>(e);
            auto* panel = new GUIPanel(layout::subPanel.x + offset, layout::subPanel.y, subPanels[e], true);
            // This panel is the length group's client, so a length press reaches one of the
            // callbacks below, which store both decks.
            deck.lengths[ei] = std::make_unique<NumberButtonGroup>(*panel, lengthValues(e), layout::lengths.x + offset,
                                                                   layout::lengths.y, layout::lengthStep, 0, 0, this);
            deck.dotted[ei] = new GUIButton(layout::dotted.x + offset, layout::dotted.y, "velkarn/button/effects/D",
                                            this, GUIButton::toggle, false);
            panel->add(deck.dotted[ei]);
            const PanelControl& amount = layout::amount;
            deck.amounts[ei] = new GUINumberSlider(amount.x + offset, amount.y, amount.width, layout::amountGap,
                                                   layout::amountNumberWidth, amount.height, "beatMapper/slider/small",
                                                   "scope/font/arial13grey/", 1, 0.0f, 0.0f, 100.0f, true, this);
            panel->add(deck.amounts[ei]);
            deckGroup->add(panel);
        }
        auto* reverbPanel = new GUIPanel(layout::subPanel.x + offset, layout::subPanel.y, subPanels[2], true);
        for (std::size_t k = 0; k < 3; ++k) {
            const PanelControl& room = layout::rooms[k];
            deck.reverb[k] = new GUIButton(room.x + offset, room.y, std::string("velkarn/button/effects/") + room.word,
                                           &deck.reverbGroup, GUIButton::latching, k == 1);
            reverbPanel->add(deck.reverb[k]);
            deck.reverbGroup.add(deck.reverb[k]);
        }
        deckGroup->add(reverbPanel);
        // Fills this deck's atomics from the new controls before any callback or render read can
        // happen.
        store(d);
    }
    group->add(this);
}

PanelEffects::~PanelEffects() = default;

const NumberButtonGroup& PanelEffects::lengths(int deck, int effect) const {
    return *decks_[static_cast<std::size_t>(deck)]->lengths[static_cast<std::size_t>(effect)];
}

GUIButton* PanelEffects::dottedButton(int deck, int effect) const {
    return decks_[static_cast<std::size_t>(deck)]->dotted[static_cast<std::size_t>(effect)];
}

GUINumberSlider* PanelEffects::amountSlider(int deck, int effect) const {
    return decks_[static_cast<std::size_t>(deck)]->amounts[static_cast<std::size_t>(effect)];
}

GUIButton* PanelEffects::reverbButton(int deck, int index) const {
    return decks_[static_cast<std::size_t>(deck)]->reverb[static_cast<std::size_t>(index)];
}

// Controls are set first and store runs last, so the atomics take what the controls end up
// holding, not the choice's fields directly.
void PanelEffects::setChoice(int deck, const DeckChoice& choice) {
    Deck& d = *decks_[static_cast<std::size_t>(deck)];
    d.lengths[delay]->select(choice.delayIndex);
    d.lengths[flanger]->select(choice.flangerIndex);
    NumberButtonGroup::setButtonState(d.dotted[delay], choice.delayDotted);
    NumberButtonGroup::setButtonState(d.dotted[flanger], choice.flangerDotted);
    d.amounts[delay]->setValue(choice.delaySlider);
    d.amounts[flanger]->setValue(choice.flangerSlider);
    d.reverbGroup.select(choice.reverbIndex);
    store(deck);
}

void PanelEffects::delayTimes(float* times, float x) const {
    for (int d = 0; d < 2; ++d) {
        const int index = delayIndex_[d].load(std::memory_order_relaxed);
        const float dotted = delayDotted_[d].load(std::memory_order_relaxed) ? 1.5f : 1.0f;
        // With x = 0.5 s, undotted index 2 gives 2^0 * 0.5 = 0.5 s, and dotted index 3 gives 2 *
        // 1.5 * 0.5 = 1.5 s; each value is loaded on its own, so index and dot may come from
        // different moments.
        times[d] = std::ldexp(1.0f, index - 2) * dotted * x;
    }
}

void PanelEffects::delayAmounts(float* amounts) const {
    // The 0 .. 100 slider value becomes a 0 .. 1 amount, e.g. 40 gives 0.4.
    for (int d = 0; d < 2; ++d) amounts[d] = delaySlider_[d].load(std::memory_order_relaxed) * 0.01f;
}

void PanelEffects::flangerRates(float* rates, float x) const {
    for (int d = 0; d < 2; ++d) {
        const int index = flangerIndex_[d].load(std::memory_order_relaxed);
        const float dotted = flangerDotted_[d].load(std::memory_order_relaxed) ? 1.5f : 1.0f;
        // With x = 0.5 s, undotted index 1 gives 1 / (1 * 0.5) = 2 Hz, and index 3 gives 1 / (16 *
        // 0.5) = 0.125 Hz; the D toggle lengthens the period, so it lowers the rate.
        rates[d] = 1.0f / (std::pow(4.0f, static_cast<float>(index - 1)) * dotted * x);
    }
}

void PanelEffects::flangerAmounts(float* amounts) const {
    for (int d = 0; d < 2; ++d) amounts[d] = flangerSlider_[d].load(std::memory_order_relaxed) * 0.01f;
}

void PanelEffects::reverbSizes(float* sizes) const {
    for (int d = 0; d < 2; ++d) {
        // Room index 0, 1 or 2 becomes 0.5, 1.0 or 1.5.
        sizes[d] = static_cast<float>(reverbIndex_[d].load(std::memory_order_relaxed) + 1) * 0.5f;
    }
}

// Only the six amount sliders announce their values again; lengths, D toggles and rooms are not
// re-sent.
void PanelEffects::refresh() {
    for (const auto& deck : decks_) {
        for (GUINumberSlider* amount : deck->amounts) amount->notifyListener();
    }
}

// Which control fired is not checked; both decks are stored in full, which covers any control
// without mapping buttons to decks.
void PanelEffects::buttonPressed(GUIButton* /*button*/) {
    store(0);
    store(1);
}

void PanelEffects::buttonReleased(GUIButton* /*button*/) {
    store(0);
    store(1);
}

void PanelEffects::groupButtonPressed(GUIButtonManager* /*group*/, int /*index*/) {
    store(0);
    store(1);
}

void PanelEffects::sliderChanged(GUISlider* /*slider*/, float /*value*/) {
    store(0);
    store(1);
}

// Each relaxed store becomes visible on its own, so a reader in the same block may see a new value
// beside an older one from another field.
void PanelEffects::store(int deck) {
    Deck& d = *decks_[static_cast<std::size_t>(deck)];
    delayIndex_[deck].store(d.lengths[delay]->selectedIndex(), std::memory_order_relaxed);
    flangerIndex_[deck].store(d.lengths[flanger]->selectedIndex(), std::memory_order_relaxed);
    delayDotted_[deck].store(d.dotted[delay]->isDown(), std::memory_order_relaxed);
    flangerDotted_[deck].store(d.dotted[flanger]->isDown(), std::memory_order_relaxed);
    delaySlider_[deck].store(d.amounts[delay]->value(), std::memory_order_relaxed);
    flangerSlider_[deck].store(d.amounts[flanger]->value(), std::memory_order_relaxed);
    reverbIndex_[deck].store(d.reverbGroup.selectedIndex(), std::memory_order_relaxed);
}

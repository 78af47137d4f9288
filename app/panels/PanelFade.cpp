/*
 * Builds the fade tool's panel and reads back or sets its choices. The two type buttons are
 * latching buttons managed by type_, with "in" starting down. The beat counts are a
 * NumberButtonGroup placed from the tool layout. The cross, trim and tempo toggles have no client,
 * so their state is only read when asked for.
 */
#include "app/panels/PanelFade.h"

#include "app/panels/ToolPanelsLayout.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIPanelGroup.h"

namespace {

namespace layout = tool_layout;

// Indexed by the type manager's selected index, so button 0 reads "in" and button 1 reads "out",
// in the order of layout::fadeTypes.
const std::string typeWords[] = {"in", "out"};

// Makes a toggle with no client that starts down; its image name is "velkarn/button/fade/" plus
// the layout row's word.
GUIButton* optionButton(const PanelControl& place) {
    return new GUIButton(place.x, place.y, std::string("velkarn/button/fade/") + place.word, nullptr,
                         GUIButton::toggle, true);
}

}  // namespace

PanelFade::PanelFade(GUIPanelGroup* group, ApplicationInterface* /*application*/)
    : GUIPanel(layout::panel.x, layout::panel.y, "velkarn/panelGroup/fade", true),
      type_(nullptr),
      beats_(*this, {4, 8, 16, 32, 64, 128, 256}, layout::fadeBeats.x, layout::fadeBeats.y, 0, layout::step),
      cross_(optionButton(findControl(layout::fadeOptions, "cross"))),
      trim_(optionButton(findControl(layout::fadeOptions, "trim"))),
      tempo_(optionButton(findControl(layout::fadeOptions, "tempo"))) {
    // Each type button gets type_ as its client, and only index 0 starts down; types_ keeps them
    // so typeButton can return them.
    for (int i = 0; i < 2; ++i) {
        const PanelControl& place = layout::fadeTypes[i];
        auto* button = new GUIButton(place.x, place.y, std::string("velkarn/button/fade/") + place.word, &type_,
                                     GUIButton::latching, i == 0);
        add(button);
        type_.add(button);
        types_[static_cast<std::size_t>(i)] = button;
    }
    add(cross_);
    add(trim_);
    add(tempo_);
    group->add(this);
}

const std::string& PanelFade::fadeType() const { return typeWords[type_.selectedIndex()]; }
bool PanelFade::isCross() const { return cross_->isDown(); }
bool PanelFade::isTrim() const { return trim_->isDown(); }
bool PanelFade::isTempo() const { return tempo_->isDown(); }

void PanelFade::setChoice(const std::string& type, int beats, bool cross, bool trim, bool tempo) {
    // A type that matches neither word leaves the selection as it was.
    if (type == typeWords[0]) type_.select(0);
    if (type == typeWords[1]) type_.select(1);
    beats_.selectValue(static_cast<float>(beats));
    NumberButtonGroup::setButtonState(cross_, cross);
    NumberButtonGroup::setButtonState(trim_, trim);
    NumberButtonGroup::setButtonState(tempo_, tempo);
}

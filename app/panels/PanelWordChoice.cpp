/*
 * Builds a radio column of three buttons whose image names are formed from the panel word and each
 * choice, then registers the panel with its group. selectWord maps a word back to its button's
 * index.
 */
#include "app/panels/PanelWordChoice.h"

#include "app/panels/ToolPanelsLayout.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIPanelGroup.h"

namespace layout = tool_layout;

PanelWordChoice::PanelWordChoice(GUIPanelGroup* group, const std::string& word,
                                 const std::array<std::string, 3>& choices)
    : GUIPanel(layout::panel.x, layout::panel.y, "velkarn/panelGroup/" + word, true),
      choices_(choices),
      choice_(nullptr) {
    for (std::size_t i = 0; i < choices_.size(); ++i) {
        // inColumn puts button i step pixels below button i-1.
        const PanelControl place = layout::inColumn(layout::wordChoices, static_cast<int>(i));
        auto* button = new GUIButton(place.x, place.y, "velkarn/button/" + word + "/" + choices_[i], &choice_,
                                     GUIButton::latching, i == 0);
        add(button);
        choice_.add(button);
        buttons_[i] = button;
    }
    group->add(this);
}

void PanelWordChoice::selectWord(const std::string& word) {
    for (std::size_t i = 0; i < choices_.size(); ++i) {
        // If a word appears twice among the choices, each match is selected in turn, so the last
        // one stays chosen.
        if (choices_[i] == word) choice_.select(static_cast<int>(i));
    }
}

/*
 * Builds the repeat tool's panel: two number-button groups offering
 * NumberButtonGroup::beatCounts() at the layout's beat and times rows, and an overwrite toggle
 * that starts up. The toggle has no client, so overwrite() only reads its state. setChoice sets
 * all three; a count a group does not offer leaves that group unchanged.
 */
#include "app/panels/PanelRepeat.h"

#include "app/panels/ToolPanelsLayout.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIPanelGroup.h"

namespace layout = tool_layout;

PanelRepeat::PanelRepeat(GUIPanelGroup* group, ApplicationInterface* /*application*/)
    : GUIPanel(layout::panel.x, layout::panel.y, "velkarn/panelGroup/repeat", true),
      first_(*this, NumberButtonGroup::beatCounts(), layout::repeatBeats.x, layout::repeatBeats.y, 0, layout::step),
      second_(*this, NumberButtonGroup::beatCounts(), layout::repeatTimes.x, layout::repeatTimes.y, 0, layout::step),
      overwrite_(new GUIButton(layout::overwrite.x, layout::overwrite.y, "velkarn/button/repeat/overwrite", nullptr,
                               GUIButton::toggle, false)) {
    add(overwrite_);
    group->add(this);
}

bool PanelRepeat::overwrite() const { return overwrite_->isDown(); }

// Counts are passed to the groups as floats, the type their values are selected by.
void PanelRepeat::setChoice(int first, int second, bool overwrite) {
    first_.selectValue(static_cast<float>(first));
    second_.selectValue(static_cast<float>(second));
    NumberButtonGroup::setButtonState(overwrite_, overwrite);
}

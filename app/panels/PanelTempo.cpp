/*
 * Builds the tempo tool's panel: a column of beat-count number buttons, with three latching step
 * buttons below them that share one radio manager. tempoStep turns the chosen step button into its
 * value, and setChoice selects buttons from stored values.
 */
#include "app/panels/PanelTempo.h"

#include "app/panels/ToolPanelsLayout.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIPanelGroup.h"

#include <string>

namespace {
namespace layout = tool_layout;
// Indexed by step button, so button i stands for stepValues[i].
constexpr int stepValues[] = {1, 10, 100};
}  // namespace

PanelTempo::PanelTempo(GUIPanelGroup* group, ApplicationInterface* /*application*/)
    : GUIPanel(layout::panel.x, layout::panel.y, "velkarn/panelGroup/tempo", true),
      counts_(*this, NumberButtonGroup::beatCounts(), layout::beatCounts.x, layout::beatCounts.y, 0, layout::step),
      step_(nullptr) {
    for (int i = 0; i < 3; ++i) {
        const PanelControl place = layout::inColumn(layout::tempoSteps, i);
        // Only button 2 starts chosen, so tempoStep returns 100 until another step is picked.
        auto* button = new GUIButton(place.x, place.y, "velkarn/button/tempo/" + std::to_string(i), &step_,
                                     GUIButton::latching, i == 2);
        add(button);
        step_.add(button);
        steps_[static_cast<std::size_t>(i)] = button;
    }
    group->add(this);
}

int PanelTempo::tempoStep() const { return stepValues[step_.selectedIndex()]; }

void PanelTempo::setChoice(int beatCount, int tempoStep) {
    counts_.selectValue(static_cast<float>(beatCount));
    for (int i = 0; i < 3; ++i) {
        // A step that is not offered, such as 5, matches no entry and leaves the chosen button as
        // it was.
        if (stepValues[i] == tempoStep) step_.select(i);
    }
}

/*
 * Builds the beat-count tool panel at the tool layout's place, with the beat counts in a vertical
 * column (stepX 0), before the group takes the panel.
 */
#include "app/panels/PanelBeatCountTool.h"

#include "app/panels/ToolPanelsLayout.h"
#include "framework/gui/GUIPanelGroup.h"

PanelBeatCountTool::PanelBeatCountTool(GUIPanelGroup* group, ApplicationInterface* /*application*/,
                                       const std::string& word)
    : GUIPanel(tool_layout::panel.x, tool_layout::panel.y, "velkarn/panelGroup/" + word, true),
      counts_(*this, NumberButtonGroup::beatCounts(), tool_layout::beatCounts.x, tool_layout::beatCounts.y, 0,
              tool_layout::step) {
    group->add(this);
}

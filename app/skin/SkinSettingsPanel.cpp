/*
 * Adds the settings panel's page group, its six page panels and its buttons to the table. It must
 * run after the settings panel row exists, since it finds that row by key to decorate it. The
 * pages are laid over one rectangle with that panel as parent, and they form tabs in the order
 * they are pushed here.
 */
#include "app/skin/SkinSettingsPanel.h"

#include "app/panels/PanelSettingsLayout.h"
#include "app/skin/SkinPanelArt.h"

namespace layout = settings_layout;

namespace {

constexpr const char* panelKey = "velkarn/panelGroup/settings";
constexpr const char* groupName = "settingsPages";

}  // namespace

void addSettingsPanelRows(SkinTable& table) {
    table.groups.push_back({groupName, false, layout::pageBand});
    for (SkinRow& row : table.rows) {
        if (row.key == panelKey) row.decorate = paintPanelMarks;
    }
    const std::pair<const char*, const char*> pages[] = {
        {"settingsVarious", "VARIOUS"}, {"settingsSound", "SOUND"},   {"settingsBrowser", "BROWSER"},
        {"settingsMidi", "MIDI"},       {"settingsAudio1", "OUTPUT 1"}, {"settingsAudio2", "OUTPUT 2"}};
    for (const auto& [word, label] : pages) {
        // The key is the word under velkarn/panelGroup/, so panels(groupName) later returns the
        // pages in this array's order, VARIOUS first and OUTPUT 2 last.
        SkinRow row = skinRow(SkinKind::Panel, std::string("velkarn/panelGroup/") + word, layout::pageWidth,
                              layout::pageHeight, layout::pageX, layout::pageY, panelKey, label);
        row.group = groupName;
        row.decorate = paintPanelMarks;
        table.rows.push_back(row);
    }

    // The buttons where the panel places them.
    for (const PanelControl& button : layout::buttons) {
        table.rows.push_back(skinButtonRow("velkarn/button/settings/", button));
    }
    // The filter order's buttons 2, 4 and 8 have rows where the tempo panel
    // shows them; 6 appears first here.
    SkinRow six = skinRow(SkinKind::Button, "button/numbers/6", layout::filterOrder.width, layout::filterOrder.height,
                          layout::filterOrder.x + 2 * layout::filterOrderStep, layout::filterOrder.y,
                          std::string("velkarn/panelGroup/") + layout::filterOrder.page);
    six.decorate = paintSmallLabel;
    table.rows.push_back(six);
}

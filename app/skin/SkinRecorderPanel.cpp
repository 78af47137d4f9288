/*
 * Registers the recorder panel's buttons and decorates its panel image. addRecorderPanelRows
 * attaches paintRecorderPanel to the panel row already in the table, so it must run after that row
 * is added, and appends the layout's buttons. paintRecorderPanel draws three wells and their
 * captions, turning window coordinates into the row's own by subtracting row.x and row.y.
 */
#include "app/skin/SkinRecorderPanel.h"

#include "app/panels/PanelRecorderLayout.h"
#include "app/skin/SkinArt.h"
#include "app/skin/SkinPainter.h"
#include "app/skin/SkinPalette.h"

namespace palette = skin_palette;
namespace layout = recorder_layout;

namespace {

// Window coordinates of what the panel's components show.
constexpr SkinRect recordingLine = skinRect(layout::recordingLine);
constexpr SkinRect listLine = skinRect(layout::listLine);
constexpr SkinRect timeDisplay = skinRect(layout::time);
constexpr const char* panelKey = "velkarn/panelGroup/recorder";

}  // namespace

void addRecorderPanelRows(SkinTable& table) {
    for (SkinRow& row : table.rows) {
        if (row.key == panelKey) row.decorate = paintRecorderPanel;
    }
    for (const PanelControl& button : layout::buttons) {
        table.rows.push_back(skinButtonRow("velkarn/button/recorder/", button));
    }
}

void paintRecorderPanel(SkinArt& art, SkinPainter& painter, const SkinRow& row, const std::string& /*suffix*/) {
    // Each well is two rounded fills: the edge colour grown 3 pixels sideways and 2 vertically,
    // then the well colour inset by one pixel, leaving a one-pixel rim.
    auto well = [&](const SkinRect& place) {
        const float x = static_cast<float>(place.x - row.x - 3);
        const float y = static_cast<float>(place.y - row.y - 2);
        const float width = static_cast<float>(place.width + 6);
        const float height = static_cast<float>(place.height + 4);
        painter.fillRoundRect(x, y, width, height, 3, palette::wellEdge);
        painter.fillRoundRect(x + 1, y + 1, width - 2, height - 2, 2, palette::well);
    };
    auto caption = [&](const std::string& text, float cx, float cy) {
        art.smallFont().drawCentred(painter, text, cx - static_cast<float>(row.x), cy - static_cast<float>(row.y),
                                    palette::labelDim);
    };
    well(recordingLine);
    well(listLine);
    well(timeDisplay);
    // Captions: the recording's over the start of its line, the lists' in
    // the file button's column, the time's units over each display.
    caption("RECORDING", 185.0f, 547.0f);
    caption("PLAYLISTS", 84.0f, 615.0f);
    const char* units[] = {"H", "M", "S", "1/100"};
    for (int i = 0; i < 4; ++i) {
        // Centre of time cell i. With, say, a display at x 300 and 40-pixel cells, H lands at 320,
        // M at 360, S at 400 and 1/100 at 440.
        caption(units[i], static_cast<float>(timeDisplay.x + layout::timeCellWidth * i + layout::timeCellWidth / 2),
                497.0f);
    }
}

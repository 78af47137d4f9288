/*
 * Draws the player panel's extra art and registers its buttons. addPlayerPanelRows hooks
 * paintPlayerPanel onto the player panel row already in the table, so that row must exist first,
 * and appends one button row per layout button. paintPlayerPanel then paints the crate line's well
 * and its caption into that panel's image.
 */
#include "app/skin/SkinPlayerPanel.h"

#include "app/panels/PanelPlayerLayout.h"
#include "app/skin/SkinArt.h"
#include "app/skin/SkinPainter.h"
#include "app/skin/SkinPalette.h"

namespace palette = skin_palette;
namespace layout = player_layout;

namespace {

// Window coordinates of the crate's line.
constexpr SkinRect crateLine = skinRect(layout::crateLine);
constexpr const char* panelKey = "velkarn/panelGroup/player";

}  // namespace

void addPlayerPanelRows(SkinTable& table) {
    for (SkinRow& row : table.rows) {
        if (row.key == panelKey) row.decorate = paintPlayerPanel;
    }
    for (const PanelControl& button : layout::buttons) {
        table.rows.push_back(skinButtonRow("velkarn/button/player/", button));
    }
}

void paintPlayerPanel(SkinArt& art, SkinPainter& painter, const SkinRow& row, const std::string& /*suffix*/) {
    // Window coordinates become row-local by subtracting the row's place. The well overhangs the
    // line by 3 pixels left and right and 2 above and below, hence the +6 and +4.
    const float x = static_cast<float>(crateLine.x - row.x - 3);
    const float y = static_cast<float>(crateLine.y - row.y - 2);
    const float width = static_cast<float>(crateLine.width + 6);
    const float height = static_cast<float>(crateLine.height + 4);
    painter.fillRoundRect(x, y, width, height, 3, palette::wellEdge);
    painter.fillRoundRect(x + 1, y + 1, width - 2, height - 2, 2, palette::well);
    art.smallFont().drawCentred(painter, "CRATE", 165.0f - static_cast<float>(row.x), 547.0f - static_cast<float>(row.y),
                                palette::labelDim);
}

// The main window's parts stand where the skin generator draws them: the
// strips over the background's faces, the controls on their images' rows,
// every panel, the network panel's too, on its group's row.
#include "AppTestSupport.h"
#include "app/GUICursor.h"
#include "app/GUIStrip.h"
#include "app/panels/PanelDecks.h"
#include "app/panels/PanelDelete.h"
#include "app/panels/PanelDrop.h"
#include "app/panels/PanelEffects.h"
#include "app/panels/PanelFade.h"
#include "app/panels/PanelListen.h"
#include "app/panels/PanelMove.h"
#include "app/panels/PanelPause.h"
#include "app/panels/PanelPlayer.h"
#include "app/panels/PanelRecorder.h"
#include "app/panels/PanelRepeat.h"
#include "app/panels/PanelReverse.h"
#include "app/panels/PanelSettings.h"
#include "app/panels/PanelSkip.h"
#include "app/panels/PanelTempo.h"
#include "app/skin/SkinMainWindow.h"
#include "app/skin/SkinTable.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIImage.h"
#include "framework/gui/GUIIndicator.h"
#include "framework/gui/GUIMeter.h"
#include "framework/gui/GUIPanelGroupHorizontal.h"
#include "framework/gui/GUIPanelGroupVertical.h"
#include "framework/gui/GUISliderVertical.h"
#include "network/PanelNetwork.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using app_test::AppTest;

class MainWindowLayoutTest : public AppTest {};

// The skin's row of the key; the test stops at a key the skin lacks.
const SkinRow& skinRowOf(const std::string& key) {
    const SkinRow* row = skinTable().find(key);
    if (row == nullptr) throw std::runtime_error("the skin has no row " + key);
    return *row;
}

// A component's top-left corner against the skin row's. The sizes come from
// the images (the run-time skins of these tests draw some at other sizes).
void expectAtRow(const GUIRectangle& component, const std::string& key) {
    const SkinRow& row = skinRowOf(key);
    EXPECT_EQ(component.x0, row.x) << key;
    EXPECT_EQ(component.y0, row.y) << key;
}

void expectAt(const GUIRectangle& component, const SkinRect& place, const std::string& what) {
    EXPECT_EQ(component.x0, place.x) << what;
    EXPECT_EQ(component.y0, place.y) << what;
    EXPECT_EQ(component.width, place.width) << what;
    EXPECT_EQ(component.height, place.height) << what;
}

TEST_F(MainWindowLayoutTest, StripsControlsAndPanelsStandWhereTheSkinDrawsThem) {
    Velkarn& app = start();

    // The strips on the background's faces (row by row, deck 0 first); a
    // row's cursor over both of its strips.
    const std::vector<SkinRect> strips = skinStripPlaces();
    ASSERT_EQ(strips.size(), static_cast<std::size_t>(2 * Velkarn::stripRows));
    for (int r = 0; r < Velkarn::stripRows; ++r) {
        for (int d = 0; d < 2; ++d) {
            expectAt(*app.strip(d, r), strips[static_cast<std::size_t>(2 * r + d)],
                     "strip " + std::to_string(d) + "/" + std::to_string(r));
        }
        const SkinRect& top = strips[static_cast<std::size_t>(2 * r)];
        const SkinRect& bottom = strips[static_cast<std::size_t>(2 * r + 1)];
        expectAt(*app.cursor(r), {top.x, top.y, top.width, bottom.y + bottom.height - top.y},
                 "cursor " + std::to_string(r));
    }
    expectAtRow(*app.overlayRows(), "velkarn/image/overlayRows");

    // The controls on their rows; the meters in the background's wells.
    expectAtRow(*app.playButton(), "velkarn/button/play");
    expectAtRow(*app.beatMapperButton(), "velkarn/button/beatMapper");
    expectAtRow(*app.recordingIndicator(), "velkarn/indicator/recording");
    expectAtRow(*app.playingIndicator(), "velkarn/indicator/playing");
    const SkinRow& volume = skinRowOf("velkarn/slider/volume");
    expectAt(*app.volumeSlider(), {volume.x, volume.y, volume.trackWidth, volume.trackHeight}, "volume");
    const std::vector<SkinRect> meters = skinMeterPlaces();
    ASSERT_EQ(meters.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        const SkinRect& well = meters[static_cast<std::size_t>(c)];
        const GUIMeter& meter = *app.meter(c);
        EXPECT_EQ(meter.x0, well.x) << "meter " << c;
        EXPECT_EQ(meter.y0, well.y) << "meter " << c;
    }
    expectAtRow(*app.meter(0), "velkarn/meter/volume");

    // Every panel on its own row, each group as many as the skin draws.
    const std::pair<const GUIPanel*, const char*> panels[] = {
        {app.panelDrop(), "drop"},         {app.panelTempo(), "tempo"},     {app.panelRepeat(), "repeat"},
        {app.panelDelete(), "delete"},     {app.panelSkip(), "skip"},       {app.panelPause(), "pause"},
        {app.panelReverse(), "reverse"},   {app.panelMove(), "move"},       {app.panelFade(), "fade"},
        {app.panelListen(), "listen"},     {app.panelDecks(), "decks"},     {app.panelEffects(), "effects"},
        {app.panelRecorder(), "recorder"}, {app.panelPlayer(), "player"},   {app.panelNetwork(), "network"},
        {app.panelSettings(), "settings"},
    };
    for (const auto& [panel, word] : panels) expectAtRow(*panel, std::string("velkarn/panelGroup/") + word);
    const std::pair<const GUIPanelGroup*, const char*> groups[] = {{app.toolGroup(), "tools"},
                                                                   {app.functionGroup(), "functions"}};
    for (const auto& [group, name] : groups) {
        EXPECT_EQ(group->panelCount(), static_cast<int>(skinTable().panels(name).size())) << name;
    }
}

}  // namespace

/*
 * Builds the drop tool's panel and answers its controls. The constructor creates the load button,
 * the vertical name text, the three tempo toggles and the tempo number, adds them to this panel
 * and then adds the panel to its group. A press on load opens the file chooser, and the chosen
 * path goes through loadSong, which keeps it only after the load check passes. The double and half
 * toggles push each other up when pressed, and the tempo number pulls edits back into the
 * application's tempo range.
 */
#include "app/panels/PanelDrop.h"

#include "app/ApplicationInterface.h"
#include "app/panels/NumberButtonGroup.h"
#include "app/panels/ToolPanelsLayout.h"
#include "framework/files/FileUtilities.h"
#include "framework/gui/Font.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUINumberHorizontal.h"
#include "framework/gui/GUIPanelGroup.h"
#include "framework/gui/GUITextVertical.h"
#include "framework/Support.h"
#include "framework/gui/Window.h"
#include "tools/SongLoadCheck.h"

#include <algorithm>

namespace {

namespace layout = tool_layout;

// One font, built on first use and shared by every PanelDrop's name text; it lives until the
// program exits.
const Font& wideFont() {
    static const Font font(0);
    return font;
}

// The image key is the drop button prefix plus the control's word, so each row used from
// dropButtons needs images under that name.
GUIButton* dropButton(const PanelControl& place, ButtonClient* client, int mode) {
    return new GUIButton(place.x, place.y, std::string("velkarn/button/drop/") + place.word, client, mode, false);
}

}  // namespace

// force_ gets no client, so its presses never reach buttonPressed and its state is only read
// through isForceTempo; tempo_ reports edits to valueChanged here.
PanelDrop::PanelDrop(GUIPanelGroup* group, ApplicationInterface* application)
    : GUIPanel(layout::panel.x, layout::panel.y, "velkarn/panelGroup/drop", true),
      application_(application),
      load_(dropButton(findControl(layout::dropButtons, "load"), this, GUIButton::momentary)),
      name_(new GUITextVertical(layout::dropName.x, layout::dropName.y, layout::dropName.width, layout::dropName.height,
                                &wideFont(), Color{226, 228, 232, 255})),
      double_(dropButton(findControl(layout::dropButtons, "doubleTempo"), this, GUIButton::toggle)),
      half_(dropButton(findControl(layout::dropButtons, "halfTempo"), this, GUIButton::toggle)),
      force_(dropButton(findControl(layout::dropButtons, "forceTempo"), nullptr, GUIButton::toggle)),
      tempo_(new GUINumberHorizontal(layout::dropTempo.x, layout::dropTempo.y, layout::dropTempo.width,
                                     layout::dropTempo.height, "scope/font/arial13grey/", 0, this)) {
    add(load_);
    add(name_);
    add(double_);
    add(half_);
    add(force_);
    add(tempo_);
    group->add(this);
}

// On a failed check, songPath_ and the shown name are left as they were, so a rejected file keeps
// the previous song ready to drop.
int PanelDrop::loadSong(const std::string& path) {
    if (!songPassesLoadCheck(path, *application_)) return 0;
    songPath_ = path;
    name_->setText(baseFileName(path));
    return 1;
}

bool PanelDrop::isDoubleTempo() const { return double_->isDown(); }
bool PanelDrop::isHalfTempo() const { return half_->isDown(); }
bool PanelDrop::isForceTempo() const { return force_->isDown(); }
float PanelDrop::forcedTempo() const { return tempo_->value(); }

void PanelDrop::showStandardTempo() { tempo_->setValue(application_->standardTempo()); }

void PanelDrop::releaseTempoButtons() {
    double_->setUp();
    half_->setUp();
}

void PanelDrop::setTempoButtons(bool doubleTempo, bool halfTempo, bool forceTempo) {
    NumberButtonGroup::setButtonState(double_, doubleTempo);
    NumberButtonGroup::setButtonState(half_, halfTempo);
    NumberButtonGroup::setButtonState(force_, forceTempo);
}

void PanelDrop::buttonPressed(GUIButton* button) {
    if (button == load_) {
        chooseSong();
        // Load is put up again at once, after the chooser returns, so it acts as a one-shot press.
        load_->setUp();
    } else if (button == double_) {
        // Pressing one tempo toggle releases the other, so at most one of double and half is down;
        // releasing a toggle runs nothing here.
        half_->setUp();
    } else if (button == half_) {
        double_->setUp();
    }
}

void PanelDrop::valueChanged(GUINumber* /*number*/, float value) {
    const float minimum = application_->minimumTempo();
    const float maximum = application_->maximumTempo();
    // With a range of 40 .. 220, an entry of 250 is kept as 220 and the display is rewritten; an
    // entry already in range is not set again.
    const float kept = std::clamp(value, minimum, maximum);
    if (kept != value) tempo_->setValue(kept);
}

void PanelDrop::chooseSong() {
    std::string path;
    std::string title;
    Window* window = application_->mainWindow();
    // The wma filter is offered only when isWmaAvailable says so, and without a main window the
    // chooser gets platform::noWindow; if the chooser returns false, the song stays as it was.
    if (chooseFileToOpen("Audio Files", "wav", "mp3", isWmaAvailable() ? "wma" : nullptr,
                         window != nullptr ? window->handle() : platform::noWindow, path, title, true)) {
        loadSong(path);
    }
}

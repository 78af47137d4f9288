/*
 * Builds the automatic player's panel and carries out its buttons on the application's player.
 * Play is a toggle: pressing it starts the player and releasing it stops the player. Set-crate and
 * settings are momentary buttons that run a modal step and then are put back up. The settings
 * dialog is loaded from a template and driven by SettingsHandler, which fills the controls from
 * the player in init and writes them back on OK. setRunning lets the display refresh match the
 * toggle to the player's state.
 */
#include "app/panels/PanelPlayer.h"

#include "app/ApplicationInterface.h"
#include "app/MainWindowLayout.h"
#include "app/panels/PanelPlayerLayout.h"
#include "app/Player.h"
#include "framework/gui/Color.h"
#include "framework/files/FileUtilities.h"
#include "framework/gui/Font.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIPanelGroup.h"
#include "framework/gui/GUITextHorizontal.h"
#include "framework/Log.h"
#include "framework/Reporters.h"
#include "framework/files/ResourceArchive.h"
#include "framework/gui/Window.h"
#include "platform/Dialog.h"
#include "platform/DialogTemplate.h"
#include "platform/Paths.h"

#include <cstdio>
#include <optional>

namespace {

const Color textColour{226, 228, 232, 255};
// The length limit passed when the dialog's number entries are read.
constexpr std::size_t entryCharacters = 64;

const Font& narrowFont() {
    static const Font font(1);
    return font;
}

namespace layout = player_layout;

// Every player button starts up; its image name is "velkarn/button/player/" plus the layout row's
// word.
GUIButton* button(const PanelControl& place, ButtonClient* client, int mode) {
    return new GUIButton(place.x, place.y, std::string("velkarn/button/player/") + place.word, client, mode, false);
}

// "%d" of the control's text; nothing when it does not start with a number.
std::optional<int> readNumber(const platform::Dialog& dialog, int id) {
    int value = 0;
    // sscanf skips leading spaces and stops at the first non-digit, so "120bpm" reads as 120 and
    // "fast" reads as nothing.
    if (std::sscanf(dialog.text(id, entryCharacters).c_str(), "%d", &value) != 1) return std::nullopt;
    return value;
}

// "Player Settings": the controls show the player; OK stops it, then reads
// them. An entry that is not a number keeps the player's value, and a
// negative overlap reads as none, which still lets the player drop.
class SettingsHandler : public platform::DialogHandler {
public:
    explicit SettingsHandler(Player& player) : player_(player) {}

    void init(platform::Dialog& dialog) override {
        // Each check's result is handed to reportWindowsError, and filling continues either way.
        for (int id : {PanelPlayer::moveUpControl, PanelPlayer::moveDownControl, PanelPlayer::fadeControl}) {
            reportWindowsError(dialog.hasControl(id), __FILE__, __LINE__);
        }
        dialog.setChecked(PanelPlayer::moveUpControl, player_.isMovingUp());
        // Both radio buttons are set from the one flag, so exactly one of up and down is checked.
        dialog.setChecked(PanelPlayer::moveDownControl, !player_.isMovingUp());
        // Tempos are shown truncated: 127.6 shows as 127, and pressing OK with the entry unchanged
        // stores 127.
        setNumber(dialog, PanelPlayer::minimumTempoControl, static_cast<int>(player_.minimumTempo()));
        setNumber(dialog, PanelPlayer::maximumTempoControl, static_cast<int>(player_.maximumTempo()));
        setNumber(dialog, PanelPlayer::overlapControl, player_.overlap());
        dialog.setChecked(PanelPlayer::fadeControl, player_.isFading());
    }

    void command(platform::Dialog& dialog, int controlId) override {
        if (controlId == platform::okButton) {
            // The player is stopped before any value is read; then the dialog closes with OK as
            // its result. Commands other than OK and cancel leave the dialog open.
            player_.stop();
            read(dialog);
            dialog.end(platform::okButton);
        } else if (controlId == platform::cancelButton) {
            dialog.end(platform::cancelButton);
        }
    }

private:
    static void setNumber(platform::Dialog& dialog, int id, int value) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", value);
        reportWindowsError(dialog.setText(id, text), __FILE__, __LINE__);
    }

    void read(const platform::Dialog& dialog) {
        // Move-down needs no read, because an unchecked move-up means moving down.
        player_.setMovingUp(dialog.checked(PanelPlayer::moveUpControl));
        if (const auto value = readNumber(dialog, PanelPlayer::minimumTempoControl)) {
            player_.setMinimumTempo(static_cast<float>(*value));
        }
        if (const auto value = readNumber(dialog, PanelPlayer::maximumTempoControl)) {
            player_.setMaximumTempo(static_cast<float>(*value));
        }
        // A negative overlap is clamped, so -5 is stored as 0.
        if (const auto value = readNumber(dialog, PanelPlayer::overlapControl)) player_.setOverlap(*value < 0 ? 0 : *value);
        player_.setFading(dialog.checked(PanelPlayer::fadeControl));
    }

    Player& player_;
};

}  // namespace

PanelPlayer::PanelPlayer(GUIPanelGroup* group, ApplicationInterface* application)
    : GUIPanel(main_layout::functionPanel.x, main_layout::functionPanel.y, "velkarn/panelGroup/player", true),
      application_(application),
      play_(button(findControl(layout::buttons, "play"), this, GUIButton::toggle)),
      setCrate_(button(findControl(layout::buttons, "setCrate"), this, GUIButton::momentary)),
      settings_(button(findControl(layout::buttons, "settings"), this, GUIButton::momentary)),
      crateText_(new GUITextHorizontal(layout::crateLine.x, layout::crateLine.y, layout::crateLine.width,
                                       layout::crateLine.height, &narrowFont(), textColour, 0, nullptr)) {
    add(play_);
    add(setCrate_);
    add(settings_);
    add(crateText_);
    group->add(this);
}

PanelPlayer::~PanelPlayer() = default;

void PanelPlayer::buttonPressed(GUIButton* button) {
    // Pressing the play toggle puts it down and starts the player; buttonReleased stops the player
    // when the toggle goes up.
    if (button == play_) {
        application_->player()->start();
    } else if (button == setCrate_) {
        chooseCrate();
        // Momentary buttons are put back up only after their modal step returns.
        setCrate_->setUp();
    } else if (button == settings_) {
        runSettings();
        settings_->setUp();
    }
}

void PanelPlayer::buttonReleased(GUIButton* button) {
    if (button == play_) application_->player()->stop();
}

void PanelPlayer::setRunning(bool running) {
    // The toggle changes only when it differs from the player's state.
    if (running == play_->isDown()) return;
    if (running) {
        play_->setDown();
    } else {
        play_->setUp();
    }
}

std::string PanelPlayer::crateText() const { return crateText_->text(); }

void PanelPlayer::chooseCrate() {
    Window* owner = application_->mainWindow();
    std::string path;
    // A cancelled chooser leaves both the player and the crate line unchanged. Without a main
    // window the chooser uses platform::noWindow as its owner.
    if (!chooseDirectory(owner != nullptr ? owner->handle() : platform::noWindow,
                         "Select the root directory for the player.", path)) {
        return;
    }
    Player* player = application_->player();
    // The player is stopped before the new crate loads; the line then shows the path in native
    // form.
    player->stop();
    player->loadCrate(path);
    crateText_->setText(platform::nativePath(path));
}

void PanelPlayer::runSettings() {
    // Without a template no dialog runs and nothing is logged; a negative result from runDialog is
    // logged with the dialog's number.
    const std::optional<platform::DialogTemplate> dialog = loadDialogTemplate(settingsDialog);
    if (!dialog) return;
    // The handler lives in this frame for the whole modal run and holds the player by reference.
    SettingsHandler handler(*application_->player());
    Window* owner = application_->mainWindow();
    const platform::WindowHandle handle = owner != nullptr ? owner->handle() : platform::noWindow;
    if (platform::runDialog(handle, *dialog, handler) < 0) {
        logMessage("Dialog " + std::to_string(settingsDialog) + " could not be shown.", __FILE__, __LINE__);
    }
}

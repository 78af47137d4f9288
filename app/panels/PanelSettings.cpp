/*
 * Builds the settings panel's six pages of controls from the start-up records, and turns each
 * control event into a call on the application, an audio output, a MIDI device or a controller
 * reader. The constructor builds the pages and creates the two controller units. activate then
 * starts the readers and the MIDI devices and sets ready_; until then every button, group and
 * slider handler returns early, except that the knee value is always tracked. The record methods
 * read the controls back for save, while factory pushes the default records into both the controls
 * and the application. Two modal dialog handlers live here, and one of them edits and learns the
 * controller map that controlChange reads through mapDialog_.
 */
#include "app/panels/PanelSettings.h"

#include "app/ApplicationInterface.h"
#include "app/MainWindowLayout.h"
#include "app/controllers/MidiDeviceList.h"
#include "app/controllers/MidiIn.h"
#include "app/controllers/MidiOut.h"
#include "app/MixerParameters.h"
#include "app/panels/NumberButtonGroup.h"
#include "app/controllers/PMD1208LS.h"
#include "app/controllers/PMDSettingsDialog.h"
#include "app/panels/PanelSettingsLayout.h"
#include "app/controllers/SiLabs.h"
#include "app/controllers/SiLabsSettingsDialog.h"
#include "audio/output/AudioDeviceList.h"
#include "framework/gui/Color.h"
#include "framework/gui/Font.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUINumberSlider.h"
#include "framework/gui/GUIPanelGroup.h"
#include "framework/gui/GUIPanelGroupHorizontal.h"
#include "framework/gui/GUITextHorizontal.h"
#include "framework/Log.h"
#include "framework/Reporters.h"
#include "framework/files/ResourceArchive.h"
#include "framework/Support.h"
#include "framework/gui/Window.h"
#include "platform/Dialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Indexed by the SubPanel enum, so the order must stay various, sound, browser, midi, audio1,
// audio2; build creates page i with key i.
constexpr const char* subPanelKeys[PanelSettings::subPanelCount] = {
    "velkarn/panelGroup/settingsVarious", "velkarn/panelGroup/settingsSound", "velkarn/panelGroup/settingsBrowser",
    "velkarn/panelGroup/settingsMidi",    "velkarn/panelGroup/settingsAudio1", "velkarn/panelGroup/settingsAudio2"};
namespace layout = settings_layout;

const Color textColour{226, 228, 232, 255};

// Built on first use and shared by every name text; addNameText passes its address, so it must
// outlive those texts, which a function-local static does.
const Font& narrowFont() {
    static const Font font(1);
    return font;
}

// A text into a record's zero-filled field, cut to leave its terminator.
template <std::size_t n>
void copyName(char (&field)[n], const std::string& text) {
    // Zeroing first leaves every byte after the copied text zero, not only the terminator. For
    // example, with n = 8 and a 10-character name, 7 characters are copied and byte 7 stays 0.
    std::memset(field, 0, n);
    std::memcpy(field, text.data(), std::min(text.size(), n - 1));
}

// "WMA Support": the text and the download button follow the decoder's
// state; "Download Library" opens the page of the decoder's library.
class WmaSupportHandler : public platform::DialogHandler {
public:
    // The three texts exclude each other. Available wins, a needed reboot is only checked when the
    // decoder is not available, and the download button is enabled only in the third case.
    void init(platform::Dialog& dialog) override {
        const bool available = isWmaAvailable();
        const bool rebootNeeded = !available && isWmaRebootNeeded();
        dialog.setText(PanelSettings::wmaTextControl, available      ? PanelSettings::wmaSupported
                                                      : rebootNeeded ? PanelSettings::wmaRebootFirst
                                                                     : PanelSettings::wmaDownloadFirst);
        dialog.enableControl(PanelSettings::wmaDownloadButton, !available && !rebootNeeded);
    }
    void command(platform::Dialog& dialog, int controlId) override {
        if (controlId == PanelSettings::wmaDownloadButton) {
            openUrl(PanelSettings::wmaDownloadPage);
        } else if (controlId == platform::okButton || controlId == platform::cancelButton) {
            dialog.end(controlId);
        }
    }
};

// A map entry's edit as "%d" would read it: leading blanks, a sign and
// digits, anything after them ignored. False when no number leads the text
// or it lies outside 32 bits (where "%d" itself is undefined).
bool readControllerNumber(const std::string& text, std::int32_t& number) {
    // strtoll skips leading blanks and stops at the first non-digit. For example, "  12abc" gives
    // 12, "abc" leaves end at start and fails, and "99999999999" is parsed but fails the 32-bit
    // range check.
    const char* start = text.c_str();
    char* end = nullptr;
    // strtoll reports overflow only by setting errno, so errno is cleared first so that a stale
    // ERANGE is not mistaken for one.
    errno = 0;
    const long long value = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    // number is written only on success, so a caller's old value survives a failed read;
    // MapHandler relies on this to keep an entry.
    number = static_cast<std::int32_t>(value);
    return true;
}

// The most characters MapHandler reads back from one map edit.
constexpr std::size_t mapEditCharacters = 32;

}  // namespace

// "CC Map [Midi In]": each edit shows its entry; while it is open the panel
// learns into it. OK replaces the whole map with the edits, an edit without
// a leading number keeping its entry; Cancel keeps the map.
class PanelSettings::MapHandler : public platform::DialogHandler {
public:
    // Holds a reference to the panel, so the handler must not outlive it; showControllerMap keeps
    // it on the stack for the length of the modal run.
    explicit MapHandler(PanelSettings& panel) : panel_(panel) {}
    // Shows each entry as a decimal number, then publishes the dialog so that controlChange writes
    // learned numbers into it instead of moving the mixer.
    void init(platform::Dialog& dialog) override {
        for (int entry = 0; entry < mapEntries; ++entry) {
            reportWindowsError(dialog.setText(mapEdits[index(entry)], std::to_string(panel_.controllerMap_[index(entry)])),
                               __FILE__, __LINE__);
        }
        panel_.mapDialog_ = &dialog;
    }
    void command(platform::Dialog& dialog, int controlId) override {
        if (controlId == platform::okButton) {
            // Edits are read into a copy and assigned in one step, so the live map never holds a
            // half-read state while MIDI input is arriving.
            ControllerMap map = panel_.controllerMap_;
            for (int entry = 0; entry < mapEntries; ++entry) {
                const int edit = mapEdits[index(entry)];
                // A missing edit is reported and skipped, which keeps that entry's old number in
                // the copy.
                if (!reportWindowsError(dialog.hasControl(edit), __FILE__, __LINE__)) continue;
                readControllerNumber(dialog.text(edit, mapEditCharacters), map[index(entry)]);
            }
            panel_.controllerMap_ = map;
        }
        if (controlId == platform::okButton || controlId == platform::cancelButton) {
            // Cleared before end, so no control change reaches the dialog once it is closing.
            // showControllerMap clears it again for runs that end without OK or Cancel.
            panel_.mapDialog_ = nullptr;
            dialog.end(controlId);
        }
    }

private:
    PanelSettings& panel_;
};

// The records are read only here and in build; just StartUp2 is kept, for its database path. With
// crossfadeKnee 50, knee_ starts at 0.5.
PanelSettings::PanelSettings(GUIPanelGroup* group, ApplicationInterface* application,
                             const VelkarnStartUpValues& startUp, const VelkarnStartUpValues2& startUp2,
                             const VelkarnStartUpValues3& startUp3, const VelkarnStartUpValues4& startUp4,
                             const VelkarnStartUpValues5& startUp5, const VelkarnStartUpValues6& startUp6,
                             AudioDeviceList* devices, MidiDeviceList* midiDevices)
    : GUIPanel(main_layout::functionPanel.x, main_layout::functionPanel.y, "velkarn/panelGroup/settings", true),
      application_(application),
      devices_(devices),
      midiDevices_(midiDevices),
      knee_(startUp.crossfadeKnee * 0.01f),
      keptStartUp2_(startUp2),
      typeGroup_(this) {
    std::copy(std::begin(startUp4.controllerNumbers), std::end(startUp4.controllerNumbers), controllerMap_.begin());
    midiNames_ = {startUp4.midiInputDevice, startUp3.midiOutputDevice};
    // Indices are looked up from the saved device names; what a name missing from the list yields
    // is up to the MIDI device list.
    midiIndices_ = {midiDevices_->inputIndex(startUp4.midiInputDevice),
                    midiDevices_->outputIndex(startUp3.midiOutputDevice)};
    // The controls must exist before the panel joins the group and before applyPmdRecord runs,
    // since later code reads the buttons and sliders.
    build(startUp, startUp2, startUp3, startUp4, startUp5);
    group->add(this);
    // The controllers look for their units now (the PMD-1208LS is
    // configured at once); their readers wait for activate.
    pmdUnit_ = std::make_unique<PMD1208LS>(application_->mixerParameters());
    siLabsUnit_ = std::make_unique<SiLabs>(application_->mixerParameters());
    // started is false: the calibration and effects flag are applied now, but the reader thread is
    // left to activate.
    applyPmdRecord(startUp6, false);
}

// MIDI goes first, so no input callback or clock output reaches the panel or the application while
// the controllers are being torn down.
PanelSettings::~PanelSettings() {
    closeMidiIn();
    closeMidiOut();
    // Each joins its reader before it closes its unit, so no reader moves
    // the mixer once its controller is gone.
    siLabsUnit_.reset();
    pmdUnit_.reset();
}

// Each button's key is the settings prefix plus the layout word, and the panel is the button's
// client, so all presses reach buttonPressed and buttonReleased.
GUIButton* PanelSettings::addButton(GUIPanel* panel, int x, int y, const std::string& word, int mode, bool down) {
    auto* button = new GUIButton(x, y, "velkarn/button/settings/" + word, this, mode, down);
    panel->add(button);
    return button;
}

GUIButton* PanelSettings::addButton(GUIPanel* panel, const PanelControl& place, int mode, bool down) {
    return addButton(panel, place.x, place.y, place.word, mode, down);
}

GUINumberSlider* PanelSettings::addNumberSlider(GUIPanel* panel, const PanelControl& place, float value, float minimum,
                                                float maximum, bool linear) {
    // Every slider shares one look and reports to this panel through sliderChanged; only its
    // place, range, start value and linear flag differ.
    auto* slider = new GUINumberSlider(place.x, place.y, place.width, layout::sliderGap, layout::sliderNumberWidth,
                                       place.height, "velkarn/slider/small", "scope/font/arial13grey/", 0, value,
                                       minimum, maximum, linear, this);
    panel->add(slider);
    return slider;
}

GUITextHorizontal* PanelSettings::addNameText(GUIPanel* panel, const PanelControl& place, const std::string& text) {
    auto* shown = new GUITextHorizontal(place.x, place.y, place.width, place.height, &narrowFont(), textColour, 0,
                                        nullptr, text);
    panel->add(shown);
    return shown;
}

void PanelSettings::build(const VelkarnStartUpValues& startUp, const VelkarnStartUpValues2& startUp2,
                          const VelkarnStartUpValues3& startUp3, const VelkarnStartUpValues4& startUp4,
                          const VelkarnStartUpValues5& startUp5) {
    // The group is added before the pages are created, and the pages are added to it only after
    // all their controls exist.
    subPanels_ = new GUIPanelGroupHorizontal(subPanelCount, layout::pageBand, nullptr);
    add(subPanels_);
    std::array<GUIPanel*, subPanelCount> panels{};
    for (int i = 0; i < subPanelCount; ++i)
        panels[index(i)] = new GUIPanel(layout::pageX, layout::pageY, subPanelKeys[i], true);

    // Various
    GUIPanel* p = panels[various];
    kneeSlider_ = addNumberSlider(p, findControl(layout::sliders, "knee"), startUp.crossfadeKnee, 0.0f, 100.0f, true);
    refreshSlider_ =
        addNumberSlider(p, findControl(layout::sliders, "refresh"), startUp.refreshRate, 1.0f, 100.0f, false);
    overlay_ = addButton(p, findControl(layout::buttons, "overlay"), GUIButton::toggle, startUp5.overlaysShown);
    wma_ = addButton(p, findControl(layout::buttons, "WMA"), GUIButton::momentary, false);
    pmd_ = addButton(p, findControl(layout::buttons, "PMD"), GUIButton::momentary, false);
    siLabs_ = addButton(p, findControl(layout::buttons, "SiLabs"), GUIButton::momentary, false);

    // Sound
    p = panels[sound];
    overlapSlider_ =
        addNumberSlider(p, findControl(layout::sliders, "overlap"), startUp.overlapMs, 0.0f, 200.0f, false);
    // The four buttons stand for orders 2, 4, 6 and 8, and the start index is (order - 2) / 2; for
    // example, order 6 selects index 2.
    filter_ = std::make_unique<NumberButtonGroup>(*p, std::vector<float>{2, 4, 6, 8}, layout::filterOrder.x,
                                                  layout::filterOrder.y, layout::filterOrderStep, 0,
                                                  (startUp.filterOrder - 2) / 2, this);

    // Browser
    exitOnLoad_ = addButton(panels[browser], findControl(layout::buttons, "exitOnLoad"), GUIButton::toggle,
                            startUp2.exitOnLoad);

    // Midi
    p = panels[midi];
    midiOn_ = addButton(p, findControl(layout::buttons, "on"), GUIButton::toggle, startUp4.midiInOn);
    map_ = addButton(p, findControl(layout::buttons, "map"), GUIButton::momentary, false);
    generateClock_ =
        addButton(p, findControl(layout::buttons, "generateClock"), GUIButton::toggle, startUp3.midiClockOn);
    const char* midiNames[2] = {startUp4.midiInputDevice, startUp3.midiOutputDevice};
    const PanelControl* midiNamePlaces[2] = {&findControl(layout::names, "midiInput"),
                                             &findControl(layout::names, "midiOutput")};
    // Row 0 is the MIDI input and row 1 the clock output; this order matches midiIndices_ and
    // midiNames_.
    for (std::size_t port = 0; port < 2; ++port) {
        const layout::MidiPortRow& row = layout::midiPorts[port];
        midiPorts_[port].previous = addButton(p, row.previousX, row.y, "previous", GUIButton::momentary, false);
        midiPorts_[port].next = addButton(p, row.nextX, row.y, "next", GUIButton::momentary, false);
        midiPorts_[port].name = addNameText(p, *midiNamePlaces[port], midiNames[port]);
    }

    // Audio1 and Audio2
    p = panels[audio1];
    const PanelControl* typePlaces[2] = {&findControl(layout::buttons, "multimedia"),
                                         &findControl(layout::buttons, "DirectSound")};
    for (int t = 0; t < 2; ++t) {
        const PanelControl& place = *typePlaces[t];
        // These latching buttons report to typeGroup_ and not to the panel, so a choice arrives
        // through groupButtonPressed. The start state is down for DirectSound when outputType is
        // non-zero, and for waveOut when it is 0.
        types_[index(t)] = new GUIButton(place.x, place.y, std::string("velkarn/button/settings/") + place.word,
                                         &typeGroup_, GUIButton::latching, (startUp.outputType != 0) == (t == 1));
        p->add(types_[index(t)]);
        typeGroup_.add(types_[index(t)]);
    }
    active_ = addButton(panels[audio2], findControl(layout::buttons, "active"), GUIButton::toggle,
                        startUp3.secondOutputOn);
    const char* names[2] = {startUp.outputDevice, startUp3.secondOutputDevice};
    const float latencies[2] = {startUp.latencyMs, startUp3.secondLatencyMs};
    const PanelControl* latencyPlaces[2] = {&findControl(layout::sliders, "latency", "settingsAudio1"),
                                            &findControl(layout::sliders, "latency", "settingsAudio2")};
    const PanelControl* namePlaces[2] = {&findControl(layout::names, "device", "settingsAudio1"),
                                         &findControl(layout::names, "device", "settingsAudio2")};
    // The loop sets up output 0 on the audio1 page and output 1 on the audio2 page. It looks up
    // both list indices for each name, so a later type switch finds the same device in either
    // list.
    for (int o = 0; o < 2; ++o) {
        Output& output = outputs_[index(o)];
        p = panels[index(audio1 + o)];
        output.latency = addNumberSlider(p, *latencyPlaces[o], latencies[o], 1.0f, 200.0f, false);
        // The second output's page shows them where the first one's does.
        output.previous = addButton(p, findControl(layout::buttons, "previous"), GUIButton::momentary, false);
        output.next = addButton(p, findControl(layout::buttons, "next"), GUIButton::momentary, false);
        output.name = addNameText(p, *namePlaces[o], names[o]);
        output.waveIndex = devices_->indexOfWaveOutDevice(names[o]);
        output.directSoundIndex = devices_->indexOfDirectSoundDevice(names[o]);
        // Seeds the last-opened latency, so an unchanged latency slider does not reopen an output.
        output.openedLatency = latencies[o];
    }

    for (GUIPanel* panel : panels) subPanels_->add(panel);

    save_ = addButton(this, findControl(layout::buttons, "save"), GUIButton::momentary, false);
    factory_ = addButton(this, findControl(layout::buttons, "factory"), GUIButton::momentary, false);
}

// ---------------------------------------------------------------------------
// Values and records

void PanelSettings::setDeckGain(float knee) {
    // The slider shows percent while knee_ holds the fraction, so 0.35 shows as 35. setValue here
    // may not call sliderChanged, which is why knee_ is stored directly.
    kneeSlider_->setValue(knee * 100.0f);
    knee_.store(knee, std::memory_order_relaxed);
}

bool PanelSettings::isExitOnLoad() const { return exitOnLoad_->isDown(); }

int PanelSettings::outputType() const { return typeGroup_.selectedIndex(); }

std::string PanelSettings::deviceName(int output) const {
    const Output& o = outputs_[index(output)];
    return usesDirectSound(output) ? devices_->name(AudioDeviceList::Kind::DirectSound, o.directSoundIndex)
                                   : devices_->name(AudioDeviceList::Kind::WaveOut, o.waveIndex);
}

VelkarnStartUpValues PanelSettings::startUpRecord() const {
    VelkarnStartUpValues record;
    record.crossfadeKnee = kneeSlider_->value();
    // Inverse of the index mapping in build: index 3 gives order 8.
    record.filterOrder = 2 * filter_->selectedIndex() + 2;
    record.overlapMs = overlapSlider_->value();
    record.refreshRate = refreshSlider_->value();
    record.outputType = outputType();
    copyName(record.outputDevice, deviceName(0));
    record.latencyMs = outputs_[0].latency->value();
    return record;
}

VelkarnStartUpValues2 PanelSettings::startUp2Record() const {
    // The path is the track database's, which nothing here changes: it is
    // written back as loaded instead of being emptied.
    VelkarnStartUpValues2 record;
    // Copies the whole fixed field, so the path round-trips byte for byte.
    std::memcpy(record.databasePath, keptStartUp2_.databasePath, sizeof record.databasePath);
    record.exitOnLoad = exitOnLoad_->isDown();
    return record;
}

VelkarnStartUpValues3 PanelSettings::startUp3Record() const {
    VelkarnStartUpValues3 record;
    record.secondOutputOn = active_->isDown();
    record.secondOutputType = 0;  // the second output uses the waveOut list only
    copyName(record.secondOutputDevice, deviceName(1));
    record.secondLatencyMs = outputs_[1].latency->value();
    record.midiClockOn = generateClock_->isDown();
    // Writes the name last shown, even when the device list is now empty.
    copyName(record.midiOutputDevice, midiNames_[1]);
    return record;
}

VelkarnStartUpValues4 PanelSettings::startUp4Record() const {
    VelkarnStartUpValues4 record;
    record.midiInOn = midiOn_->isDown();
    copyName(record.midiInputDevice, midiNames_[0]);
    std::copy(controllerMap_.begin(), controllerMap_.end(), std::begin(record.controllerNumbers));
    return record;
}

VelkarnStartUpValues5 PanelSettings::startUp5Record() const {
    VelkarnStartUpValues5 record;
    record.overlaysShown = overlay_->isDown();
    return record;
}

VelkarnStartUpValues6 PanelSettings::startUp6Record() const {
    VelkarnStartUpValues6 record;
    record.pmdInUse = pmdInUse_;
    // Effects flag and calibration are read back from the unit, so changes made in its settings
    // dialog are saved.
    record.slidersControlEffects = pmdUnit_->effects();
    const PMD1208LS::Readings minimum = pmdUnit_->minimum();
    const PMD1208LS::Readings maximum = pmdUnit_->maximum();
    std::copy(minimum.begin(), minimum.end(), std::begin(record.calibrationMinimum));
    std::copy(maximum.begin(), maximum.end(), std::begin(record.calibrationMaximum));
    return record;
}

// Writes each of the six records in turn. The controls are not changed and nothing is reopened.
void PanelSettings::save() {
    startUpRecord().save();
    startUp2Record().save();
    startUp3Record().save();
    startUp4Record().save();
    startUp5Record().save();
    startUp6Record().save();
}

// Records built with default construction hold the defaults. Each value is set on the control and
// also pushed to the application, because setValue and select here are not relied on to notify;
// this works even before activate.
void PanelSettings::factory() {
    const VelkarnStartUpValues startUp;
    const VelkarnStartUpValues2 startUp2;
    const VelkarnStartUpValues3 startUp3;
    const VelkarnStartUpValues5 startUp5;

    kneeSlider_->setValue(startUp.crossfadeKnee);
    knee_.store(startUp.crossfadeKnee * 0.01f, std::memory_order_relaxed);
    application_->setCrossfadeKnee(startUp.crossfadeKnee * 0.01f);
    refreshSlider_->setValue(startUp.refreshRate);
    // The refresh rate is turned into an interval: the default rate r gives 1000 / r, so 50 gives
    // 20.
    application_->setRefreshInterval(1000.0f / startUp.refreshRate);
    overlapSlider_->setValue(startUp.overlapMs);
    application_->setOverlapMs(startUp.overlapMs);
    filter_->select((startUp.filterOrder - 2) / 2);
    application_->setFilterOrder(startUp.filterOrder);
    NumberButtonGroup::setButtonState(exitOnLoad_, startUp2.exitOnLoad);

    // Selecting the type alone does not reopen anything; the reopenOutput(0) below does that after
    // both device indices are reset.
    typeGroup_.select(startUp.outputType);
    const char* names[2] = {startUp.outputDevice, startUp3.secondOutputDevice};
    const float latencies[2] = {startUp.latencyMs, startUp3.secondLatencyMs};
    for (int o = 0; o < 2; ++o) {
        Output& output = outputs_[index(o)];
        output.waveIndex = devices_->indexOfWaveOutDevice(names[o]);
        output.directSoundIndex = devices_->indexOfDirectSoundDevice(names[o]);
        output.latency->setValue(latencies[o]);
        showDeviceName(o);
    }
    // The main output is always reopened. The second output is reopened or closed to match its
    // default on state.
    reopenOutput(0);
    NumberButtonGroup::setButtonState(active_, startUp3.secondOutputOn);
    if (startUp3.secondOutputOn) {
        reopenOutput(1);
    } else {
        closeSecondOutput();
    }

    NumberButtonGroup::setButtonState(overlay_, startUp5.overlaysShown);
    startUp5.overlaysShown ? application_->showOverlays() : application_->hideOverlays();

    // MIDI devices, the controller map and the controller unit's record go back to their defaults
    // as well.
    factoryControllers();
}

// The handlers for the toggles are not used, since they return early while ready_ is false. The
// devices are opened directly, and the panel takes events only after all of them have started.
void PanelSettings::activate() {
    startControllers();
    if (midiOn_->isDown()) openMidiIn();
    if (generateClock_->isDown()) generateClockChanged(true);
    ready_ = true;
}

// Each slider hands its current value to sliderChanged, so the application receives every slider
// setting; before activate only the knee is taken.
void PanelSettings::refresh() {
    for (GUINumberSlider* slider : {kneeSlider_, refreshSlider_, overlapSlider_, outputs_[0].latency,
                                    outputs_[1].latency}) {
        slider->notifyListener();
    }
}

// ---------------------------------------------------------------------------
// Controls

void PanelSettings::buttonPressed(GUIButton* button) {
    // Events raised while build sets start states or before activate are dropped.
    if (!ready_) return;
    if (button == overlay_) {
        application_->showOverlays();
    } else if (button == wma_) {
        showWmaSupport();
        // The modal dialogs run inside the press, so the momentary button is set back up by hand
        // once they close.
        wma_->setUp();
    } else if (button == pmd_) {
        showPmdSettings();
        pmd_->setUp();
    } else if (button == siLabs_) {
        showSiLabsSettings();
        siLabs_->setUp();
    } else if (button == midiOn_) {
        midiOnChanged(true);
    } else if (button == map_) {
        mapPressed();
        map_->setUp();
    } else if (button == generateClock_) {
        generateClockChanged(true);
    } else if (button == active_) {
        activeChanged(true);
    } else if (button == save_) {
        save();
    } else if (button == factory_) {
        factory();
    } else {
        // The step buttons are not stored under single names, so each port's and each output's
        // previous and next buttons are matched here; only the matching one acts.
        for (int i = 0; i < 2; ++i) {
            const MidiPort& port = midiPorts_[index(i)];
            if (button == port.previous) stepMidiPort(i, -1);
            if (button == port.next) stepMidiPort(i, 1);
            const Output& output = outputs_[index(i)];
            if (button == output.previous) stepDevice(i, -1);
            if (button == output.next) stepDevice(i, 1);
        }
    }
}

// Only the toggles act on release. A toggle's release means it was switched off, so each handler
// is called with false.
void PanelSettings::buttonReleased(GUIButton* button) {
    if (!ready_) return;
    if (button == overlay_) {
        application_->hideOverlays();
    } else if (button == midiOn_) {
        midiOnChanged(false);
    } else if (button == generateClock_) {
        generateClockChanged(false);
    } else if (button == active_) {
        activeChanged(false);
    }
}

void PanelSettings::groupButtonPressed(GUIButtonManager* group, int index) {
    if (!ready_) return;
    if (group == &typeGroup_) {
        typeChosen(index);
    } else if (group == filter_->manager()) {
        // The same index-to-order mapping as startUpRecord: index 0 gives order 2.
        application_->setFilterOrder(2 * index + 2);
    }
}

void PanelSettings::sliderChanged(GUISlider* slider, float value) {
    // Stored before the ready check, so deckGain follows the slider from the first notification
    // on, even before activate.
    if (slider == kneeSlider_) knee_.store(value * 0.01f, std::memory_order_relaxed);
    if (!ready_) return;
    if (slider == kneeSlider_) {
        application_->setCrossfadeKnee(value * 0.01f);
    } else if (slider == refreshSlider_) {
        application_->setRefreshInterval(1000.0f / value);
    } else if (slider == overlapSlider_) {
        application_->setOverlapMs(value);
    } else if (slider == outputs_[0].latency) {
        latencyChanged(0);
    } else if (slider == outputs_[1].latency) {
        latencyChanged(1);
    }
}

platform::WindowHandle PanelSettings::dialogOwner() const {
    Window* owner = application_->mainWindow();
    // With no main window the dialogs run without an owner.
    return owner != nullptr ? owner->handle() : platform::noWindow;
}

void PanelSettings::showWmaSupport() {
    // The handler lives on the stack for the length of the modal run.
    WmaSupportHandler handler;
    runDialogTemplate(dialogOwner(), wmaDialog, handler);
}

// ---------------------------------------------------------------------------
// Outputs

int PanelSettings::deviceCount(int output) const {
    return devices_->count(usesDirectSound(output) ? AudioDeviceList::Kind::DirectSound
                                                   : AudioDeviceList::Kind::WaveOut);
}

// A reference into the list that is currently in use, so stepping while on DirectSound leaves the
// waveOut selection alone.
int& PanelSettings::deviceIndex(int output) {
    Output& o = outputs_[index(output)];
    return usesDirectSound(output) ? o.directSoundIndex : o.waveIndex;
}

void PanelSettings::showDeviceName(int output) { outputs_[index(output)].name->setText(deviceName(output)); }

void PanelSettings::reopenOutput(int output) {
    Output& o = outputs_[index(output)];
    // Recorded before opening, so latencyChanged compares against the value this open used.
    o.openedLatency = o.latency->value();
    // Stop comes before open and start comes after it, so the device is never reopened while it is
    // running.
    application_->stopOutputDevice(output);
    application_->openOutputDevice(output, usesDirectSound(output), deviceName(output), o.openedLatency);
    application_->startOutputDevice(output);
    showDeviceName(output);
}

void PanelSettings::closeSecondOutput() {
    application_->stopOutputDevice(1);
    application_->closeOutputDevice(1);
}

void PanelSettings::stepDevice(int output, int step) {
    const int count = deviceCount(output);
    if (count == 0) return;
    int& selected = deviceIndex(output);
    // Wraps in both directions. For example, with index 0, step -1 and 4 devices, (0 - 1 + 4) % 4
    // = 3.
    selected = (selected + step + count) % count;
    showDeviceName(output);
    // Output 1's new choice is only shown while it is off; it takes effect when active_ reopens
    // it.
    if (output == 0 || active_->isDown()) reopenOutput(output);
}

void PanelSettings::latencyChanged(int output) {
    // The second output is reopened only while it is on, as previous and
    // next do; a drag reopens only when the value really moved.
    const Output& o = outputs_[index(output)];
    if (output == 1 && !active_->isDown()) return;
    // Exact float compare: releasing a drag at the value it started from leaves the output alone.
    if (o.latency->value() == o.openedLatency) return;
    reopenOutput(output);
}

// The selection is already in typeGroup_, and usesDirectSound reads it, so the reopen picks the
// list and index from there.
void PanelSettings::typeChosen(int /*type*/) { reopenOutput(0); }

void PanelSettings::activeChanged(bool on) {
    if (on) {
        reopenOutput(1);
    } else {
        closeSecondOutput();
    }
}

// ---------------------------------------------------------------------------
// MIDI

void PanelSettings::controlChange(int controller, int value) {
    // While the map dialog is open, control changes only teach numbers to the dialog; nothing in
    // the mixer moves.
    if (mapDialog_ != nullptr) {
        for (int entry = 0; entry < mapEntries; ++entry) {
            // At most one row is filled: the first whose Learn radio is checked.
            if (!mapDialog_->checked(mapLearnRadios[index(entry)])) continue;
            reportWindowsError(mapDialog_->setText(mapEdits[index(entry)], std::to_string(controller)), __FILE__,
                               __LINE__);
            return;
        }
        return;  // no row is learning
    }
    // Maps the MIDI range 0..127 to about 0..1, value / 127, so 127 gives about 1.0 and 64 gives
    // about 0.504.
    const float position = static_cast<float>(value) * 0.007874016f;
    for (int entry = 0; entry < mapEntries; ++entry) {
        // Only the first matching entry moves its parameter, so a controller number that appears
        // twice drives just the earlier entry.
        if (controllerMap_[index(entry)] != controller) continue;
        application_->mixerParameters()->setPosition(mapParameters[index(entry)], position);
        return;
    }
}

void PanelSettings::showControllerMap() {
    MapHandler handler(*this);
    runDialogTemplate(dialogOwner(), mapDialog, handler);
    // Covers a dialog that ends without OK or Cancel, which would leave the pointer aimed at a
    // closed dialog.
    mapDialog_ = nullptr;
}

void PanelSettings::openMidiIn() {
    // Opening is a no-op while an input is already open, which lets mapPressed call it freely;
    // refreshInputs also updates the list before the index is used.
    if (midiIn_ != nullptr || midiDevices_->refreshInputs() == 0) return;
    Window* window = application_->mainWindow();
    if (window == nullptr) return;
    const std::string name = midiDevices_->inputName(midiIndices_[0]);
    midiIn_ = std::make_unique<MidiIn>(name.c_str(), this, window);
    midiIn_->start();
}

void PanelSettings::closeMidiIn() { midiIn_.reset(); }  // stops, then closes

void PanelSettings::openMidiOut() {
    // Same guard as openMidiIn, without the window requirement.
    if (midiOut_ != nullptr || midiDevices_->refreshOutputs() == 0) return;
    const std::string name = midiDevices_->outputName(midiIndices_[1]);
    midiOut_ = std::make_unique<MidiOut>(name.c_str(), application_);
    midiOut_->start();
}

void PanelSettings::closeMidiOut() {
    if (midiOut_ == nullptr) return;
    midiOut_->stop();
    midiOut_.reset();
}

void PanelSettings::midiOnChanged(bool on) {
    if (on) {
        openMidiIn();
    } else {
        closeMidiIn();
    }
}

// The input is closed afterwards only when the on toggle is up, so an input that was on before
// stays open.
void PanelSettings::mapPressed() {
    // Learning needs input, also while the on toggle is up.
    openMidiIn();
    showControllerMap();
    if (!midiOn_->isDown()) closeMidiIn();
}

void PanelSettings::showMidiName(int port) {
    midiNames_[index(port)] = port == 0 ? midiDevices_->inputName(midiIndices_[0])
                                        : midiDevices_->outputName(midiIndices_[1]);
    midiPorts_[index(port)].name->setText(midiNames_[index(port)]);
}

void PanelSettings::stepMidiPort(int port, int step) {
    // The list is refreshed first, so devices plugged in since the last step are included.
    const int count = port == 0 ? midiDevices_->refreshInputs() : midiDevices_->refreshOutputs();
    if (count == 0) {
        // Nothing to wrap over: the text says so and the device stays.
        showMidiName(port);
        return;
    }
    int& selected = midiIndices_[index(port)];
    // Taking selected % count first keeps an index from an older, longer list in range. For
    // example, index 5 with 3 devices and step +1 gives ((5 % 3) + 1 + 3) % 3 = 0.
    selected = ((selected % count) + step + count) % count;
    showMidiName(port);
    // Only a device that is already open is reopened on the new choice; a closed one just changes
    // its name for later.
    if (port == 0 && midiIn_ != nullptr) {
        closeMidiIn();
        openMidiIn();
    } else if (port == 1 && midiOut_ != nullptr) {
        closeMidiOut();
        openMidiOut();
    }
}

void PanelSettings::generateClockChanged(bool on) {
    if (!on) {
        closeMidiOut();
    } else if (midiDevices_->refreshOutputs() == 0) {
        // With no outputs to open, the toggle is put back up so its state does not claim a running
        // clock.
        generateClock_->setUp();
    } else {
        openMidiOut();
    }
}

void PanelSettings::factoryMidi() {
    VelkarnStartUpValues3 startUp3;
    VelkarnStartUpValues4 startUp4;
    // validateName is given the default input and output names before their indices are looked up.
    midiDevices_->validateName(false, startUp4.midiInputDevice);
    midiDevices_->validateName(true, startUp3.midiOutputDevice);
    midiIndices_ = {midiDevices_->inputIndex(startUp4.midiInputDevice),
                    midiDevices_->outputIndex(startUp3.midiOutputDevice)};
    showMidiName(0);
    showMidiName(1);
    std::copy(std::begin(startUp4.controllerNumbers), std::end(startUp4.controllerNumbers), controllerMap_.begin());
    NumberButtonGroup::setButtonState(midiOn_, startUp4.midiInOn);
    // Closing first makes the following open use the new index; openMidiIn would otherwise return
    // early on the open device.
    closeMidiIn();
    if (startUp4.midiInOn) openMidiIn();
    NumberButtonGroup::setButtonState(generateClock_, startUp3.midiClockOn);
    closeMidiOut();
    if (startUp3.midiClockOn) generateClockChanged(true);
}

// ---------------------------------------------------------------------------
// Controllers

void PanelSettings::applyPmdRecord(const VelkarnStartUpValues6& record, bool started) {
    // Record values always reach the unit. The reader is touched only when started is set, since
    // before activate there is no thread to stop or start.
    pmdInUse_ = record.pmdInUse;
    pmdUnit_->setEffects(record.slidersControlEffects);
    PMD1208LS::Readings minimum;
    PMD1208LS::Readings maximum;
    std::copy(std::begin(record.calibrationMinimum), std::end(record.calibrationMinimum), minimum.begin());
    std::copy(std::begin(record.calibrationMaximum), std::end(record.calibrationMaximum), maximum.begin());
    pmdUnit_->setMinimum(minimum);
    pmdUnit_->setMaximum(maximum);
    if (!started) return;
    if (pmdInUse_) {
        pmdUnit_->startThread();
    } else {
        pmdUnit_->stopThread();
    }
}

void PanelSettings::startControllers() {
    // The SiLabs reader always starts; the PMD reader only when its use is set.
    if (pmdInUse_) pmdUnit_->startThread();
    siLabsUnit_->startThread();
}

void PanelSettings::showPmdSettings() {
    // The calibration readings are then the only transfers with the unit.
    pmdUnit_->stopThread();
    PMDSettingsDialog dialog(*pmdUnit_, pmdInUse_);
    dialog.run(dialogOwner());
    if (pmdInUse_) pmdUnit_->startThread();
}

void PanelSettings::showSiLabsSettings() {
    SiLabsSettingsDialog dialog;
    dialog.run(dialogOwner());
}

void PanelSettings::factoryControllers() {
    factoryMidi();
    // A record built with default construction resets use, effects and calibration, and started is
    // true, so the reader is started or stopped to match.
    applyPmdRecord(VelkarnStartUpValues6(), true);
}

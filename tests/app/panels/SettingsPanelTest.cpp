// The settings panel on a window of its own, over a recording application
// interface and fake sound devices (three waveOut entries and two
// DirectSound outputs): its controls through Qt's event path (pages chosen
// by their tabs, buttons clicked; number sliders set as a drag sets them),
// the calls each makes, the quiet before activate, the records save writes
// (decoded by tests/app/settings_records.py), factory, the "WMA Support"
// dialog in its three states, the MIDI side on the fake ports and the USB
// controllers on the fake HID units.
#include "AppTestSupport.h"
#include "RecordingApplication.h"

#include "app/controllers/MidiDeviceList.h"
#include "app/panels/NumberButtonGroup.h"
#include "app/MixerParameters.h"
#include "app/panels/PanelSettings.h"
#include "app/controllers/MidiIn.h"
#include "app/controllers/MidiOut.h"
#include "app/controllers/PMD1208LS.h"
#include "app/controllers/PMDSettingsDialog.h"
#include "app/controllers/SiLabs.h"
#include "app/controllers/SiLabsSettingsDialog.h"
#include "audio/output/AudioDeviceList.h"
#include "framework/AudioEngineServices.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUINumberSlider.h"
#include "framework/gui/GUIPanelGroupHorizontal.h"
#include "framework/gui/GUISliderHorizontal.h"
#include "framework/gui/GUITextHorizontal.h"
#include "framework/Support.h"
#include "framework/gui/Window.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/Shell.h"
#include "platform/TestInput.h"
#include "platform/UiScript.h"
#include "platform/hid/FakeHid.h"
#include "platform/midi/FakeMidi.h"

#include "Eventually.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace input = platform::test_input;

namespace {

using Calls = std::vector<std::string>;
using app_test::decodeStored;
using app_test::Fields;
using app_test::pythonFloat;

// Uses integer midpoints, so odd spans round down: a rectangle from x0 = 10 to x1 = 21 gives x =
// 15, which still lies inside the control.
platform::Point centre(const GUIRectangle& r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }

// An xdg-open in bin that appends its arguments to bin/opened, first on
// the PATH returned.
testing_support::ScopedEnvironment fakeOpener(testing_support::TemporaryDirectory& bin) {
    // printf '%s\n' "$@" writes each argument on its own line, and >> appends rather than
    // truncates, so after one download bin/opened holds exactly the page followed by a newline.
    testing_support::writeScript(bin.file("xdg-open"), "printf '%s\\n' \"$@\" >> '" + bin.file("opened") + "'\n");
    // Putting bin first on PATH makes the shell find this script before any other xdg-open; the
    // tests keep the returned value in a local for their whole body.
    return testing_support::ScopedEnvironment("PATH", bin.path() + ":/bin");
}

// A number slider moved to the value as a drag there would leave it.
void slide(GUINumberSlider* slider, float value) {
    // Sets the slider without any pointer input, so the value is exact (60 stays 60.0 in the saved
    // record) instead of whatever a pixel position rounds to.
    slider->setValue(value);
    // This call is what lets the panel see the change; the expected calls in the change table
    // depend on the panel being told, not just on the value.
    slider->notifyListener();
}


// Every test builds the panel itself through build or buildActive; SetUp only prepares the fakes,
// the device list and an empty window, and app records each call the panel makes until take()
// hands them over.
class SettingsPanel : public app_test::AppTest {
protected:
    void SetUp() override {
        // The base set-up runs first so the fakes and records below rest on whatever it prepares.
        AppTest::SetUp();
        fakeMidi.emplace();  // no MIDI port unless a test lists some
        fakeHid.emplace();   // no USB unit either
        // The fake device counts must be set before the AudioDeviceList is built on the next line,
        // since the list is what the panel later enumerates.
        useDevices(3, 2);
        devices = std::make_unique<AudioDeviceList>(FormatAudio(2, 44100, 16));
        // Leaves panel null; nothing in SetUp constructs a PanelSettings.
        freshWindow();
    }

    // A new window with an empty group for the next panel.
    void freshWindow() {
        // The old window goes first, taking its group and the panel added to it; freshWindow
        // between cases is what closes a panel and its HID units.
        window.reset();
        WindowParameters parameters;
        parameters.backgroundKey = "velkarn/background/main";
        parameters.title = "Settings";
        window = std::make_unique<Window>(parameters);
        // The recording application is pointed at the new window so anything the panel opens
        // through app sits over the live one, not the destroyed one.
        app.window = window.get();
        // Raw pointer handed to the window by add; the fixture only ever destroys the window,
        // never the group or panel directly.
        group = new GUIPanelGroupHorizontal(1, 30, nullptr);
        window->add(group);
        // The previous panel died with the previous window, so the pointer is cleared; build or
        // buildActive must run before any panel call.
        panel = nullptr;
    }

    void TearDown() override {
        // The window, and with it the panel and its MIDI and HID users, is destroyed while both
        // fakes still exist.
        window.reset();
        fakeHid.reset();
        // Drops the loader the WMA test installed and runs the check again, so the decoder and
        // restart state it set do not carry into the next test.
        setWmaLibraryLoader(nullptr, nullptr);
        checkWmaLibrary();
        setWmaRebootNeeded(false);
        // MIDI goes last of the fakes, after the window that could still hold open ports.
        fakeMidi.reset();
        // The base tear-down runs only after everything built on top of it is gone.
        AppTest::TearDown();
    }

    // The panel built from the stored records (defaults where none are).
    PanelSettings& build() {
        // Each record loads separately; one that was never saved keeps its defaults, which is how
        // most tests start from the first-start state.
        startUp.load();
        startUp2.load();
        startUp3.load();
        startUp4.load();
        startUp5.load();
        startUp6.load();
        // The panel reads the six records, the device list and the MIDI list at construction, so
        // any record a test saves must be saved before this call.
        panel = new PanelSettings(group, &app, startUp, startUp2, startUp3, startUp4, startUp5, startUp6,
                                  devices.get(), &midiDevices);
        // The redraw rectangle is inclusive, hence width - 1 and height - 1; it covers the whole
        // window once before any click is sent.
        window->redraw(GUIRectangle(0, 0, window->width() - 1, window->height() - 1));
        return *panel;
    }

    PanelSettings& buildActive() {
        build();
        // A refresh before activate makes no call (see the activate test), so this only puts the
        // controls in their loaded state.
        panel->refresh();
        panel->activate();
        // Discards whatever activate reported, so each test's first take() returns only the calls
        // its own actions caused.
        app.take();
        return *panel;
    }

    // Goes through the real event path to the component's centre; ASSERT here ends only this
    // helper, so callers keep running after a failed click.
    void click(GUIComponent* component) { ASSERT_TRUE(input::click(window->handle(), centre(*component))); }

    // The page's tab in the band above the sub-panels.
    void choosePage(int page) {
        const GUIRectangle& r = *panel->subPanels();
        const int width = r.x1 - r.x0 + 1;
        // The tab band is split into subPanelCount equal slots and x lands mid-slot: with width
        // 600, six pages and page 2, x = x0 + (1200 + 300) / 6 = x0 + 250, inside the slot from
        // 200 to 299.
        const int x = r.x0 + (width * page + width / 2) / PanelSettings::subPanelCount;
        // Ten pixels below the group's top edge puts the click in the tab band rather than on the
        // page below it.
        ASSERT_TRUE(input::click(window->handle(), {x, r.y0 + 10}));
        // Confirms the click hit the intended tab; a change applied on the wrong page would click
        // the wrong controls.
        ASSERT_EQ(panel->subPanels()->selectedIndex(), page);
    }

    std::string wave(int index) const { return devices->name(AudioDeviceList::Kind::WaveOut, index); }
    std::string sound(int index) const { return devices->name(AudioDeviceList::Kind::DirectSound, index); }

    // Optional so SetUp and TearDown control exactly when each fake exists; the controller test
    // replaces fakeHid mid-test with emplace.
    std::optional<platform::midi::FakeMidi> fakeMidi;
    std::optional<platform::hid::FakeHid> fakeHid;
    RecordingApplication app;
    // Built in SetUp after useDevices, so its counts are the fakes' three waveOut and two
    // DirectSound entries.
    std::unique_ptr<AudioDeviceList> devices;
    MidiDeviceList midiDevices;
    std::unique_ptr<Window> window;
    GUIPanelGroupHorizontal* group = nullptr;
    PanelSettings* panel = nullptr;
    // One loaded copy per stored record, StartUp through StartUp6; build reloads all six each
    // time.
    VelkarnStartUpValues startUp;
    VelkarnStartUpValues2 startUp2;
    VelkarnStartUpValues3 startUp3;
    VelkarnStartUpValues4 startUp4;
    VelkarnStartUpValues5 startUp5;
    VelkarnStartUpValues6 startUp6;
};

// What a change does: the page it is on, the change, the calls, and what
// the panel shows or answers afterwards.
struct Change {
    // Used with SCOPED_TRACE so a failure names the row of the table it came from.
    const char* name;
    // Index of the settings page whose tab is clicked before act runs.
    int page;
    std::function<void(PanelSettings&)> act;
    // Takes the device list because the expected open calls carry device names, which come from
    // the fakes.
    std::function<Calls(const AudioDeviceList&)> calls;
    // May be null when only the calls are checked.
    std::function<void(PanelSettings&, const AudioDeviceList&)> check;
};

// Free copies of the fixture's helpers, usable in the table's lambdas, which capture no fixture.
std::string wave(const AudioDeviceList& d, int i) { return d.name(AudioDeviceList::Kind::WaveOut, i); }
std::string sound(const AudioDeviceList& d, int i) { return d.name(AudioDeviceList::Kind::DirectSound, i); }

// The three calls any output change makes, in order: reopen(0, "ds", "X", "50") yields
// "stopOutputDevice 0", "openOutputDevice 0 ds X 50", "startOutputDevice 0".
Calls reopen(int output, const std::string& kind, const std::string& name, const std::string& latency) {
    const std::string o = std::to_string(output);
    return {"stopOutputDevice " + o, "openOutputDevice " + o + " " + kind + " " + name + " " + latency,
            "startOutputDevice " + o};
}

// First is taken by value and extended, so neither argument changes; it lets expected sequences be
// written as sums.
Calls operator+(Calls first, const Calls& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The click function is passed in so the lambdas reach the fixture's window without holding the
// fixture; both table-driven tests call this to get a fresh table.
std::vector<Change> changes(const std::function<void(GUIComponent*)>& click) {
    using Panel = PanelSettings;
    using Devices = AudioDeviceList;
    auto none = [](const Devices&) { return Calls{}; };
    // Captures the list by value, so each returned function keeps its own copy after the table is
    // built.
    auto calls = [](Calls c) { return [c](const Devices&) { return c; }; };
    // The refresh slider is a rate and the call takes its period in milliseconds: 25 becomes 1000
    // / 25 = 40, and the default 20 gives the 50 seen after activate; the knee is a percentage, so
    // 40 gives 0.4.
    return {
        {"refresh 25", Panel::various, [](Panel& p) { slide(p.refreshSlider(), 25); },
         calls({"setRefreshInterval 40"}), nullptr},
        {"knee 40", Panel::various, [](Panel& p) { slide(p.kneeSlider(), 40); }, calls({"setCrossfadeKnee 0.4"}),
         [](Panel& p, const Devices&) { EXPECT_FLOAT_EQ(p.deckGain(), 0.4f); }},
        {"overlay up and down", Panel::various,
         [click](Panel& p) {
             // Overlays start shown with the button down, so the first click hides them and the
             // second shows them again, ending with the button down.
             click(p.overlayButton());
             click(p.overlayButton());
         },
         calls({"hideOverlays", "showOverlays"}), [](Panel& p, const Devices&) { EXPECT_TRUE(p.overlayButton()->isDown()); }},
        {"overlap 120", Panel::sound, [](Panel& p) { slide(p.overlapSlider(), 120); }, calls({"setOverlapMs 120"}),
         nullptr},
        {"filter radio 2", Panel::sound, [click](Panel& p) { click(p.filterButtons().button(2)); },
         calls({"setFilterOrder 6"}), [](Panel& p, const Devices&) { EXPECT_EQ(p.filterButtons().selectedIndex(), 2); }},
        {"filter radio 3 then 0", Panel::sound,
         [click](Panel& p) {
             // The filter order is twice the radio's index plus one: radio 3 gives 8, radio 0
             // gives 2, radio 2 gives 6.
             click(p.filterButtons().button(3));
             click(p.filterButtons().button(0));
         },
         calls({"setFilterOrder 8", "setFilterOrder 2"}), nullptr},
        {"exit on load", Panel::browser, [click](Panel& p) { click(p.exitOnLoadButton()); }, none,
         [](Panel& p, const Devices&) { EXPECT_FALSE(p.isExitOnLoad()); }},
        {"MIDI on, map, previous, next, clock", Panel::midi,
         [click](Panel& p) {
             // With no fake MIDI ports listed, turning MIDI on reaches no port and none of these
             // clicks makes an application call.
             click(p.midiOnButton());
             // The map dialog is modal, so the scripted answer must be set before the click that
             // opens it.
             platform::uiScript::setDialogResponder(PanelSettings::mapDialog,
                                                    [](platform::Dialog& d) { d.press(platform::cancelButton); });
             click(p.mapButton());
             click(p.midiPreviousButton(0));
             click(p.midiNextButton(1));
             click(p.generateClockButton());
         },
         none,
         [](Panel& p, const Devices&) {
             EXPECT_TRUE(p.midiOnButton()->isDown());
             // With no output port, the clock button cannot stay down.
             EXPECT_FALSE(p.generateClockButton()->isDown());  // no MIDI output: it goes up again
             EXPECT_FALSE(p.mapButton()->isDown());
         }},
        {"main output to DirectSound", Panel::audio1, [click](Panel& p) { click(p.typeButton(1)); },
         [](const Devices& d) { return reopen(0, "ds", sound(d, 0), "50"); },
         [](Panel& p, const Devices& d) {
             // outputType 1 is DirectSound, and switching type picks that list's first device.
             EXPECT_EQ(p.outputType(), 1);
             EXPECT_FALSE(p.typeButton(0)->isDown());
             EXPECT_EQ(p.deviceText(0)->text(), sound(d, 0));
         }},
        {"main output latency 80", Panel::audio1, [](Panel& p) { slide(p.latencySlider(0), 80); },
         [](const Devices& d) { return reopen(0, "mm", wave(d, 0), "80"); }, nullptr},
        {"main output latency unchanged", Panel::audio1, [](Panel& p) { slide(p.latencySlider(0), 50); }, none,
         nullptr},
        {"main output previous on the first", Panel::audio1, [click](Panel& p) { click(p.previousButton(0)); },
         [](const Devices& d) { return reopen(0, "mm", wave(d, 2), "50"); },
         [](Panel& p, const Devices& d) { EXPECT_EQ(p.deviceText(0)->text(), wave(d, 2)); }},
        {"main output next past the last DirectSound output", Panel::audio1,
         [click](Panel& p) {
             // The type switch reopens once on DirectSound device 0, then deviceCount(0) clicks of
             // Next step through the list and wrap back to the first.
             click(p.typeButton(1));
             // deviceCount is read on every pass, after the switch, so it counts the DirectSound
             // list.
             for (int i = 0; i < p.deviceCount(0); ++i) click(p.nextButton(0));
         },
         [](const Devices& d) {
             Calls expected = reopen(0, "ds", sound(d, 0), "50");
             const int count = d.count(AudioDeviceList::Kind::DirectSound);
             // With two outputs the loop adds devices 1 then 0, so the full sequence opens 0, 1, 0
             // and the panel ends on the first.
             for (int i = 1; i <= count; ++i) expected = expected + reopen(0, "ds", sound(d, i % count), "50");
             return expected;
         },
         [](Panel& p, const Devices& d) { EXPECT_EQ(p.deviceText(0)->text(), sound(d, 0)); }},
        {"second output active down and up", Panel::audio2,
         [click](Panel& p) {
             // Down opens output 1 on the first waveOut device at the default latency of 50; up
             // stops and closes it, without a start.
             click(p.activeButton());
             click(p.activeButton());
         },
         [](const Devices& d) {
             // Closing makes only stop and close, not the full reopen sequence.
             return reopen(1, "mm", wave(d, 0), "50") + Calls{"stopOutputDevice 1", "closeOutputDevice 1"};
         },
         nullptr},
        {"second output next and latency while inactive", Panel::audio2,
         [click](Panel& p) {
             // While the second output is inactive, stepping and latency change what the panel
             // shows but open nothing.
             click(p.nextButton(1));
             slide(p.latencySlider(1), 120);
         },
         none, [](Panel& p, const Devices& d) { EXPECT_EQ(p.deviceText(1)->text(), wave(d, 1)); }},
        {"second output next and latency while active", Panel::audio2,
         [click](Panel& p) {
             // Once active, each following change reopens output 1: first to wave 0, then to wave
             // 1 on Next, then to wave 1 at 120 on the latency change.
             click(p.activeButton());
             click(p.nextButton(1));
             slide(p.latencySlider(1), 120);
         },
         [](const Devices& d) {
             return reopen(1, "mm", wave(d, 0), "50") + reopen(1, "mm", wave(d, 1), "50") +
                    reopen(1, "mm", wave(d, 1), "120");
         },
         nullptr},
        {"second output previous on the first, on the waveOut list", Panel::audio2,
         [click](Panel& p) {
             // Previous on the first entry wraps to the last waveOut, index 2 of three, staying on
             // the waveOut list.
             click(p.activeButton());
             click(p.previousButton(1));
         },
         [](const Devices& d) { return reopen(1, "mm", wave(d, 0), "50") + reopen(1, "mm", wave(d, 2), "50"); },
         nullptr},
    };
}

TEST_F(SettingsPanel, TheFakeDevicesAreThreeWaveOutsAndTwoDirectSoundOutputs) {
    // The change table's wraps assume exactly these counts; DirectSound only needs at least two
    // for the Next-past-the-end case.
    EXPECT_EQ(devices->count(AudioDeviceList::Kind::WaveOut), 3);
    EXPECT_GE(devices->count(AudioDeviceList::Kind::DirectSound), 2);
    // Differing names make a wrap to index 2 visible in the calls and the device text.
    EXPECT_NE(wave(0), wave(2));
}

TEST_F(SettingsPanel, EachControlMakesItsCalls) {
    for (const Change& change : changes([this](GUIComponent* c) { click(c); })) {
        SCOPED_TRACE(change.name);
        // Each change starts on a new window and panel so nothing one row does reaches the next.
        freshWindow();
        buildActive();
        choosePage(change.page);
        change.act(*panel);
        // take() returns the calls made since buildActive cleared them, so this compares exactly
        // the calls the change made.
        EXPECT_EQ(app.take(), change.calls(*devices));
        if (change.check) change.check(*panel, *devices);
    }
}

TEST_F(SettingsPanel, NothingIsCalledBeforeActivate) {
    // Same table, but the panel is refreshed without activate; every control, save and factory
    // must then call nothing at all.
    for (const Change& change : changes([this](GUIComponent* c) { click(c); })) {
        SCOPED_TRACE(change.name);
        freshWindow();
        build();
        panel->refresh();
        choosePage(change.page);
        change.act(*panel);
        // Save and factory are clicked while the current page is still showing.
        click(panel->saveButton());
        click(panel->factoryButton());
        EXPECT_EQ(app.take(), Calls{});
    }
    // Nothing was saved either: the store holds what the first load wrote.
    const auto records = app_test::firstStartRecords();
    // firstStartRecords pairs each record's name with its first-start value; an unchanged store
    // means save before activate wrote nothing.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(app_test::storedValue(records[i].first), records[i].second) << i;
}

TEST_F(SettingsPanel, AfterActivateARefreshAppliesTheSlidersButReopensNoOutput) {
    build();
    panel->refresh();
    // Before activate the panel is not ready, and a refresh applies nothing.
    EXPECT_FALSE(panel->isReady());
    EXPECT_EQ(app.take(), Calls{});
    panel->activate();
    EXPECT_TRUE(panel->isReady());
    // Activate alone makes no application call here.
    EXPECT_EQ(app.take(), Calls{});
    panel->refresh();
    // Only after activate does refresh push the three slider values, in this order, with no output
    // reopen among them.
    EXPECT_EQ(app.take(), (Calls{"setCrossfadeKnee 0.75", "setRefreshInterval 50", "setOverlapMs 10"}));
}

TEST_F(SettingsPanel, AKneeDraggedThroughTheToolkitReachesTheRenderAndTheRenderers) {
    buildActive();
    GUISliderHorizontal* knob = panel->kneeSlider()->slider();
    const platform::Point from = centre(knob->knobRectangle());
    // A real press, move and release on the knob's centre, forty pixels to the left, through the
    // toolkit.
    ASSERT_TRUE(input::press(window->handle(), from));
    ASSERT_TRUE(input::move(window->handle(), {from.x - 40, from.y}));
    ASSERT_TRUE(input::release(window->handle(), {from.x - 40, from.y}));
    const float value = panel->kneeSlider()->value();
    // Moving left lowers the value below the default of 75.
    EXPECT_LT(value, 75.0f);
    // The panel's deck gain follows the knee as a fraction, value times 0.01.
    EXPECT_FLOAT_EQ(panel->deckGain(), value * 0.01f);
    const Calls calls = app.take();
    ASSERT_FALSE(calls.empty());
    // rfind with position 0 only matches at the start, so this checks every call is a knee call; a
    // drag may make several. The 17 used next is the length of "setCrossfadeKnee " with its space.
    for (const std::string& call : calls) EXPECT_EQ(call.rfind("setCrossfadeKnee ", 0), 0u) << call;
    // The call is recorded to six decimals.
    EXPECT_NEAR(std::stod(calls.back().substr(17)), value * 0.01, 1e-6);
}

TEST_F(SettingsPanel, SaveWritesEveryRecordFromTheControlsAndKeepsWhatItDoesNotShow) {
    // Stored beforehand: the database path, the MIDI devices and map, the
    // PMD's use and calibration.
    VelkarnStartUpValues2 path;
    // snprintf truncates to the field's size and always ends the string, so the fixed char arrays
    // never overflow.
    std::snprintf(path.databasePath, sizeof path.databasePath, "%s", "/music/tracks.db");
    path.save();
    VelkarnStartUpValues3 clock;
    clock.midiClockOn = true;
    std::snprintf(clock.midiOutputDevice, sizeof clock.midiOutputDevice, "%s", "Clock Out");
    clock.save();
    VelkarnStartUpValues4 midi;
    midi.midiInOn = true;
    std::snprintf(midi.midiInputDevice, sizeof midi.midiInputDevice, "%s", "Keys In");
    for (int i = 0; i < 10; ++i) midi.controllerNumbers[i] = 40 + i;
    midi.save();
    VelkarnStartUpValues6 pmd;
    pmd.pmdInUse = true;
    pmd.slidersControlEffects = true;
    for (int i = 0; i < VelkarnStartUpValues6::inputCount; ++i) {
        pmd.calibrationMinimum[i] = 1000.0f + static_cast<float>(i);
        pmd.calibrationMaximum[i] = 1500.5f + static_cast<float>(i);
    }
    pmd.save();
    // Port names match the saved devices so the panel can find them by name at build and activate.
    fakeMidi->inputs = {{"Keys In"}};
    fakeMidi->outputs = {{"Clock Out"}};

    // Built only after every record above is saved, since the panel reads them at construction.
    buildActive();
    slide(panel->kneeSlider(), 60);
    slide(panel->refreshSlider(), 25);
    slide(panel->overlapSlider(), 30);
    choosePage(PanelSettings::sound);
    click(panel->filterButtons().button(3));
    choosePage(PanelSettings::browser);
    click(panel->exitOnLoadButton());
    choosePage(PanelSettings::audio1);
    click(panel->typeButton(1));
    // One Next after the switch to DirectSound moves from device 0 to device 1, which the record
    // below expects as sound(1).
    click(panel->nextButton(0));
    slide(panel->latencySlider(0), 80);
    choosePage(PanelSettings::audio2);
    click(panel->activeButton());
    click(panel->nextButton(1));
    slide(panel->latencySlider(1), 120);
    choosePage(PanelSettings::various);
    click(panel->overlayButton());
    // Drops the calls the moves made so the next take() shows only what save does, which is
    // nothing.
    app.take();
    click(panel->saveButton());
    EXPECT_EQ(app.take(), Calls{});

    // Formats a slider value as the record decoder prints floats, such as "60.0", so both sides of
    // the comparison agree.
    auto number = [](GUINumberSlider* slider) { return pythonFloat(slider->value()); };
    // filterOrder 8 comes from radio 3 and outputType 1 from the switch to DirectSound;
    // crossfadeKnee, overlapMs, refreshRate and latencyMs come from the sliders.
    EXPECT_EQ(decodeStored("StartUp"), (Fields{{"crossfadeKnee", number(panel->kneeSlider())},
                                               {"filterOrder", "8"},
                                               {"overlapMs", number(panel->overlapSlider())},
                                               {"reserved", "0"},
                                               {"refreshRate", number(panel->refreshSlider())},
                                               {"outputType", "1"},
                                               {"outputDevice", sound(1)},
                                               {"latencyMs", number(panel->latencySlider(0))}}));
    // The database path was never shown on any page and survives; exitOnLoad is 0 because clicking
    // it turned the default on off.
    EXPECT_EQ(decodeStored("StartUp2"), (Fields{{"databasePath", "/music/tracks.db"}, {"exitOnLoad", "0"}}));
    // The second output stays on waveOut, type 0, and one Next moved it to wave(1); the MIDI clock
    // fields are carried over from the saved record.
    EXPECT_EQ(decodeStored("StartUp3"), (Fields{{"secondOutputOn", "1"},
                                                {"secondOutputType", "0"},
                                                {"secondOutputDevice", wave(1)},
                                                {"secondLatencyMs", number(panel->latencySlider(1))},
                                                {"midiClockOn", "1"},
                                                {"midiOutputDevice", "Clock Out"}}));
    EXPECT_EQ(decodeStored("StartUp4"), (Fields{{"midiInOn", "1"},
                                                {"midiInputDevice", "Keys In"},
                                                {"controllerNumbers", "40,41,42,43,44,45,46,47,48,49"}}));
    // The one overlay click hid them, so the stored flag is 0.
    EXPECT_EQ(decodeStored("StartUp5"), (Fields{{"overlaysShown", "0"}}));
    // The PMD record is rewritten with the same values it was saved with.
    EXPECT_EQ(decodeStored("StartUp6"),
              (Fields{{"pmdInUse", "1"},
                      {"slidersControlEffects", "1"},
                      {"calibrationMinimum", "1000.0,1001.0,1002.0,1003.0,1004.0,1005.0,1006.0,1007.0"},
                      {"calibrationMaximum", "1500.5,1501.5,1502.5,1503.5,1504.5,1505.5,1506.5,1507.5"}}));
    // The values the sliders were moved to, as stored.
    EXPECT_EQ(number(panel->kneeSlider()), "60.0");
    // The drag-free slider gives an exact value in the store.
    EXPECT_EQ(number(panel->latencySlider(1)), "120.0");
}

TEST_F(SettingsPanel, FactoryAppliesTheDefaultsAndLeavesTheStoreAsItWas) {
    // Every field here differs from the factory defaults, so each default applied is visible
    // afterwards.
    VelkarnStartUpValues main;
    main.crossfadeKnee = 30.0f;
    main.filterOrder = 8;
    main.overlapMs = 100.0f;
    main.refreshRate = 10.0f;
    main.outputType = 1;
    std::snprintf(main.outputDevice, sizeof main.outputDevice, "%s", sound(1).c_str());
    main.latencyMs = 150.0f;
    main.save();
    VelkarnStartUpValues2 browser;
    browser.exitOnLoad = false;
    browser.save();
    VelkarnStartUpValues3 second;
    second.secondOutputOn = true;
    std::snprintf(second.secondOutputDevice, sizeof second.secondOutputDevice, "%s", wave(2).c_str());
    second.secondLatencyMs = 20.0f;
    second.midiClockOn = true;
    second.save();
    VelkarnStartUpValues4 midi;
    midi.midiInOn = true;
    midi.controllerNumbers[3] = 99;
    midi.save();
    VelkarnStartUpValues5 overlays;
    overlays.overlaysShown = false;
    overlays.save();
    VelkarnStartUpValues6 pmd;
    pmd.pmdInUse = true;
    pmd.save();

    buildActive();
    // Built from these records, the panel shows the saved devices before factory runs.
    EXPECT_EQ(panel->deviceText(0)->text(), sound(1));
    EXPECT_EQ(panel->deviceText(1)->text(), wave(2));
    const char* names[] = {"StartUp", "StartUp2", "StartUp3", "StartUp4", "StartUp5", "StartUp6"};
    std::vector<std::optional<std::string>> before;
    // Snapshot of the raw stored records, compared after factory to show it writes nothing.
    for (const char* name : names) before.push_back(app_test::storedValue(name));

    click(panel->factoryButton());
    // The sliders and filter are applied first, then the main output reopens on wave 0 at 50, the
    // second output is closed, and overlays are shown again, in this exact order.
    EXPECT_EQ(app.take(), (Calls{"setCrossfadeKnee 0.75", "setRefreshInterval 50", "setOverlapMs 10",
                                 "setFilterOrder 2"} +
                           reopen(0, "mm", wave(0), "50") +
                           Calls{"stopOutputDevice 1", "closeOutputDevice 1", "showOverlays"}));
    // Factory changes the live state only; the store still holds what was saved before.
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(app_test::storedValue(names[i]), before[i]) << names[i];

    EXPECT_FLOAT_EQ(panel->deckGain(), 0.75f);
    EXPECT_EQ(panel->kneeSlider()->value(), 75.0f);
    EXPECT_EQ(panel->filterButtons().selectedIndex(), 0);
    EXPECT_EQ(panel->outputType(), 0);
    EXPECT_EQ(panel->deviceText(0)->text(), wave(0));
    // The second output's device goes back to the first waveOut even though it stays closed.
    EXPECT_EQ(panel->deviceText(1)->text(), wave(0));
    EXPECT_FALSE(panel->activeButton()->isDown());
    EXPECT_TRUE(panel->overlayButton()->isDown());
    // Exit on load is on by default.
    EXPECT_TRUE(panel->isExitOnLoad());
    EXPECT_FALSE(panel->midiOnButton()->isDown());
    EXPECT_FALSE(panel->generateClockButton()->isDown());

    // Saved afterwards, the records are the defaults (the chosen device
    // named, the database path kept).
    click(panel->saveButton());
    const auto records = app_test::firstStartRecords();
    // With 2 and 3 skipped, only indices 4 and 5, StartUp5 and StartUp6, are compared whole here;
    // StartUp3, StartUp4 and StartUp are checked field by field below.
    for (std::size_t i = 2; i < 6; ++i) {
        if (i == 2 || i == 3) continue;  // StartUp3 and StartUp4 name the devices looked up again
        EXPECT_EQ(app_test::storedValue(records[i].first), records[i].second) << records[i].first;
    }
    const Fields third = decodeStored("StartUp3");
    // After factory the second output is off and named as the first waveOut.
    EXPECT_EQ(third.at("secondOutputOn"), "0");
    EXPECT_EQ(third.at("secondOutputDevice"), wave(0));
    EXPECT_EQ(third.at("midiClockOn"), "0");
    // With no fake MIDI port in this test, the default names resolve to this placeholder text.
    EXPECT_EQ(third.at("midiOutputDevice"), "<no device available>");
    EXPECT_EQ(decodeStored("StartUp4"), (Fields{{"midiInOn", "0"},
                                                {"midiInputDevice", "<no device available>"},
                                                {"controllerNumbers", "20,21,22,23,24,25,26,27,28,29"}}));
    EXPECT_EQ(decodeStored("StartUp").at("outputDevice"), wave(0));
    // The default refresh rate of 20 is the rate that gives the 50 ms interval in the calls above.
    EXPECT_EQ(decodeStored("StartUp").at("refreshRate"), "20.0");
}

TEST_F(SettingsPanel, WmaSupportShowsItsThreeStatesAndDownloadOpensTheLibraryPage) {
    testing_support::TemporaryDirectory bin;
    // The fake opener must stay on PATH until waitForShellOpeners returns, so it lives for the
    // whole test.
    const testing_support::ScopedEnvironment pathVariable = fakeOpener(bin);
    struct State {
        const char* name;
        bool decoder;
        bool rebootNeeded;
        const char* text;
        bool downloadEnabled;
    };
    // A present decoder wins over a pending restart: the first two rows show the same sentence,
    // whatever the restart flag.
    const State states[] = {
        {"decoder present", true, false, PanelSettings::wmaSupported, false},
        {"decoder present, restart flagged", true, true, PanelSettings::wmaSupported, false},
        {"restart pending", false, true, PanelSettings::wmaRebootFirst, false},
        {"nothing installed", false, false, PanelSettings::wmaDownloadFirst, true},
    };
    // A single panel serves all four states; only the loader and the flag change between passes.
    buildActive();
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        const bool decoder = state.decoder;
        // The loader answers with this row's decoder presence; checkWmaLibrary must run after it
        // so the new answer is taken up.
        setWmaLibraryLoader([decoder] { return decoder; }, [] {});
        checkWmaLibrary();
        setWmaRebootNeeded(state.rebootNeeded);
        int shown = 0;
        std::string caption;
        std::string text;
        bool enabled = false;
        // The responder records what the dialog shows, presses Download only when it is enabled,
        // then closes with OK.
        platform::uiScript::setDialogResponder(PanelSettings::wmaDialog, [&](platform::Dialog& dialog) {
            ++shown;
            caption = dialog.caption();
            // Reads the text control with a buffer limit of 1024 characters.
            text = dialog.text(PanelSettings::wmaTextControl, 1024);
            enabled = dialog.controlEnabled(PanelSettings::wmaDownloadButton);
            if (enabled) dialog.press(PanelSettings::wmaDownloadButton);
            dialog.press(platform::okButton);
        });
        click(panel->wmaButton());
        // Opening the page goes through the shell, which may return before the script has written;
        // this waits for it to finish.
        platform::waitForShellOpeners();
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(caption, "WMA Support");
        EXPECT_EQ(text, state.text);
        EXPECT_EQ(enabled, state.downloadEnabled);
        EXPECT_FALSE(panel->wmaButton()->isDown());
    }
    // Only the state without a decoder offered the download, once.
    EXPECT_EQ(testing_support::readFile(bin.file("opened")), std::string(PanelSettings::wmaDownloadPage) + "\n");
    // The dialog makes no call on the application in any state.
    EXPECT_EQ(app.take(), Calls{});
}

TEST_F(SettingsPanel, CancelClosesWmaSupportWithoutOpeningAnything) {
    testing_support::TemporaryDirectory bin;
    const testing_support::ScopedEnvironment pathVariable = fakeOpener(bin);
    buildActive();
    int shown = 0;
    platform::uiScript::setDialogResponder(PanelSettings::wmaDialog, [&](platform::Dialog& dialog) {
        ++shown;
        // Cancel is pressed without Download, so nothing is handed to the shell.
        dialog.press(platform::cancelButton);
    });
    click(panel->wmaButton());
    platform::waitForShellOpeners();
    EXPECT_EQ(shown, 1);
    // The opener never ran, so its output file was never created.
    EXPECT_FALSE(std::filesystem::exists(bin.file("opened")));
}

// ---------------------------------------------------------------------------
// MIDI: the input and clock output on the fake ports, the controller map.

using ControllerMap = SettingsPanel;
using SettingsMidi = SettingsPanel;

// Packs a MIDI control-change status byte for channel 1 into the low byte, the controller into the
// next and the value into the third; shifts bind tighter than |, so controller 7 with value 99
// gives 0x6307B0.
std::uint32_t controlChangeMessage(int controller, int value) {
    return 0xB0u | static_cast<std::uint32_t>(controller) << 8 | static_cast<std::uint32_t>(value) << 16;
}

// The service calls of the fake since the mark, without the listing ones.
Calls midiCallsSince(const platform::midi::FakeMidi& fake, std::size_t mark) {
    const Calls all = fake.calls();
    // Returns the calls made after the mark; min clamps a mark beyond the end to an empty slice
    // rather than an out-of-range iterator.
    return Calls(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
}

// A snapshot of every mixer parameter's position, so a test can compare all of them at once and
// catch any stray move.
std::array<float, MixerParameters::count> positions(const MixerParameters& mixer) {
    std::array<float, MixerParameters::count> all{};
    for (int i = 0; i < MixerParameters::count; ++i) all[static_cast<std::size_t>(i)] = mixer.position(i);
    return all;
}

TEST_F(ControllerMap, ControlChangesMoveTheFirstMappedParameterOnly) {
    VelkarnStartUpValues4 stored;
    stored.midiInOn = true;
    std::snprintf(stored.midiInputDevice, sizeof stored.midiInputDevice, "%s", "Keys");
    // The stored map overrides only entries 3 and 4; the other eight keep their defaults of 20
    // plus the entry index.
    stored.controllerNumbers[3] = 50;  // deck one high-pass ...
    stored.controllerNumbers[4] = 50;  // ... and low-pass share 50: only the first moves
    stored.save();
    fakeMidi->inputs = {{"Keys"}};
    buildActive();
    // midiInOn and a matching port name are enough for activate to open the input.
    ASSERT_NE(panel->midiIn(), nullptr);

    struct Case {
        int controller;
        int value;
        int parameter;  // -1: nothing moves
        float position;
    };
    // A position is the value times 0.007874016, close to 1/127, so 127 gives 1.0 and 64 about
    // 0.504; the cases run in order, and each one's expectation keeps what earlier cases moved.
    const Case cases[] = {
        {20, 127, 0, 1.0f},
        {20, 0, 0, 0.0f},
        {20, 64, 0, 64.0f * 0.007874016f},
        {21, 1, 1, 0.007874016f},
        {25, 100, 6, 100.0f * 0.007874016f},
        {29, 127, 11, 1.0f},
        {50, 90, 3, 90.0f * 0.007874016f},
        {23, 10, -1, 0.0f},  // entry 3 now holds 50
        {30, 127, -1, 0.0f},
        {0, 127, -1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.controller) + " " + std::to_string(c.value));
        // Expected values start from the current positions, so only the one parameter named by the
        // case may differ.
        auto expected = positions(app.mixer);
        if (c.parameter >= 0) expected[static_cast<std::size_t>(c.parameter)] = c.position;
        fakeMidi->inject("Keys", controlChangeMessage(c.controller, c.value));
        // Incoming MIDI reaches the panel as posted messages, so they must be dispatched before
        // the positions are read.
        platform::dispatchPostedMessages();
        EXPECT_EQ(positions(app.mixer), expected);
    }
}

TEST_F(ControllerMap, TheOpenDialogLearnsIntoTheChosenRowAndMovesNothing) {
    fakeMidi->inputs = {{"Keys"}};
    buildActive();
    choosePage(PanelSettings::midi);
    // Turning MIDI on here leaves the input open after the dialog closes, which the last check
    // relies on.
    click(panel->midiOnButton());
    const auto before = positions(app.mixer);
    Calls shown;
    platform::uiScript::setDialogResponder(PanelSettings::mapDialog, [&](platform::Dialog& dialog) {
        for (int edit : PanelSettings::mapEdits) shown.push_back(dialog.text(edit, 32));
        for (int radio : PanelSettings::mapLearnRadios) EXPECT_FALSE(dialog.checked(radio));
        // No Learn radio chosen: dropped.
        fakeMidi->inject("Keys", controlChangeMessage(7, 99));
        platform::dispatchPostedMessages();
        for (int e = 0; e < PanelSettings::mapEntries; ++e) {
            EXPECT_EQ(dialog.text(PanelSettings::mapEdits[static_cast<std::size_t>(e)], 32), std::to_string(20 + e));
        }
        // The radio numbered 1024 is the one labelled Crossfader; once it is checked, the next
        // control change is learned into its row.
        dialog.setChecked(1024, true);  // Crossfader
        fakeMidi->inject("Keys", controlChangeMessage(7, 99));
        platform::dispatchPostedMessages();
        // The learned number appears in the crossfader row's edit, while the row before it, 1013,
        // keeps 20.
        EXPECT_EQ(dialog.text(1014, 32), "7");
        EXPECT_EQ(dialog.text(1013, 32), "20");
        dialog.press(platform::okButton);
    });
    click(panel->mapButton());
    EXPECT_EQ(shown, (Calls{"20", "21", "22", "23", "24", "25", "26", "27", "28", "29"}));
    // Learning while the dialog is open moves no mixer parameter.
    EXPECT_EQ(positions(app.mixer), before);
    // On OK the learned number becomes entry 1 of the panel's map.
    EXPECT_EQ(panel->controllerMap()[1], 7);
    // Closed: control change 7 now moves the crossfader.
    fakeMidi->inject("Keys", controlChangeMessage(7, 127));
    platform::dispatchPostedMessages();
    // With the new entry, value 127 on controller 7 now puts position 1 at 1.0.
    EXPECT_EQ(app.mixer.position(1), 1.0f);
}

TEST_F(ControllerMap, OkReplacesTheWholeMapCancelKeepsIt) {
    buildActive();
    choosePage(PanelSettings::midi);
    struct Case {
        const char* what;
        int button;
        std::array<const char*, PanelSettings::mapEntries> edits;
        PanelSettings::ControllerMap map;
    };
    // The cases run in order on one panel: the second starts from the first's map, and Cancel must
    // leave the second's map untouched.
    const Case cases[] = {
        {"ok",
         platform::okButton,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"leading numbers read as %d; others keep their entry",
         platform::okButton,
         {"12x", "abc", "", " 40", "-3", "+5", "99999999999", "0", "x12", "127"},
         {12, 2, 3, 40, -3, 5, 7, 0, 9, 127}},
        {"cancel", platform::cancelButton, {"50", "51", "52", "53", "54", "55", "56", "57", "58", "59"},
         {12, 2, 3, 40, -3, 5, 7, 0, 9, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::uiScript::setDialogResponder(PanelSettings::mapDialog, [&](platform::Dialog& dialog) {
            // Every one of the ten edits is set before the button is pressed, so OK replaces the
            // whole map at once.
            for (std::size_t e = 0; e < c.edits.size(); ++e) dialog.setText(PanelSettings::mapEdits[e], c.edits[e]);
            dialog.press(c.button);
        });
        click(panel->mapButton());
        EXPECT_EQ(panel->controllerMap(), c.map);
    }
}

TEST_F(SettingsMidi, OnAndOffOpenStartStopAndCloseInOrder) {
    fakeMidi->inputs = {{"Keys"}, {"Pads"}};
    VelkarnStartUpValues4 stored;
    // Only the device name is saved, with midiInOn left off, so activate opens nothing.
    std::snprintf(stored.midiInputDevice, sizeof stored.midiInputDevice, "%s", "Pads");
    stored.save();
    buildActive();
    EXPECT_EQ(panel->midiIn(), nullptr);
    choosePage(PanelSettings::midi);
    std::size_t mark = fakeMidi->calls().size();
    click(panel->midiOnButton());
    ASSERT_NE(panel->midiIn(), nullptr);
    // On opens the saved port by name and then starts it.
    EXPECT_EQ(midiCallsSince(*fakeMidi, mark), (Calls{"inputOpen Pads", "inputStart"}));
    mark = fakeMidi->calls().size();
    click(panel->midiOnButton());
    EXPECT_EQ(panel->midiIn(), nullptr);
    // Off stops before it closes and leaves no input open on the fake.
    EXPECT_EQ(midiCallsSince(*fakeMidi, mark), (Calls{"inputStop", "inputClose"}));
    EXPECT_EQ(fakeMidi->openInputs(), 0);
}

TEST_F(SettingsMidi, PreviousAndNextWrapAndReopenWhatRuns) {
    fakeMidi->inputs = {{"In A"}, {"In B"}, {"In C"}};
    fakeMidi->outputs = {{"Out A"}, {"Out B"}};
    buildActive();
    choosePage(PanelSettings::midi);
    // Input and clock output are both running, so each step below has to reopen what it moves.
    click(panel->midiOnButton());
    click(panel->generateClockButton());
    ASSERT_NE(panel->midiOut(), nullptr);
    struct Step {
        int port;
        int direction;  // -1 previous, 1 next
        const char* name;
        Calls calls;
    };
    // Previous on the first input wraps to the last, In C; Next from In C wraps to In A. The
    // outputs start on Out A, so Next gives Out B, Next wraps to Out A, and Previous wraps back to
    // Out B.
    const Step steps[] = {
        {0, -1, "In C", {"inputStop", "inputClose", "inputOpen In C", "inputStart"}},
        {0, 1, "In A", {"inputStop", "inputClose", "inputOpen In A", "inputStart"}},
        {0, 1, "In B", {"inputStop", "inputClose", "inputOpen In B", "inputStart"}},
        {1, 1, "Out B", {"outputReset", "outputClose", "outputOpen Out B"}},
        {1, 1, "Out A", {"outputReset", "outputClose", "outputOpen Out A"}},
        {1, -1, "Out B", {"outputReset", "outputClose", "outputOpen Out B"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::size_t mark = fakeMidi->calls().size();
        // The direction field picks which button of the port is clicked.
        click(step.direction < 0 ? panel->midiPreviousButton(step.port) : panel->midiNextButton(step.port));
        EXPECT_EQ(panel->midiNameText(step.port)->text(), step.name);
        EXPECT_EQ(panel->midiName(step.port), step.name);
        Calls calls;
        for (const std::string& call : midiCallsSince(*fakeMidi, mark)) {
            // Clock pulses go out as short messages while the output runs, so they are filtered
            // out of the expected sequence.
            if (call != "outputShortMessage") calls.push_back(call);
        }
        EXPECT_EQ(calls, step.calls);
    }
    // Off: a step only changes the name.
    click(panel->midiOnButton());
    // Both are now off; the steps that follow must only rename.
    click(panel->generateClockButton());
    const std::size_t mark = fakeMidi->calls().size();
    click(panel->midiNextButton(0));
    click(panel->midiPreviousButton(1));
    // Next moved the input from In B to In C, and Previous moved the output from Out B to Out A,
    // with no port call.
    EXPECT_EQ(panel->midiNameText(0)->text(), "In C");
    EXPECT_EQ(panel->midiNameText(1)->text(), "Out A");
    EXPECT_EQ(midiCallsSince(*fakeMidi, mark), Calls{});
}

TEST_F(SettingsMidi, WithoutDevicesStepsDoNothingAndTheClockStaysOff) {
    buildActive();
    choosePage(PanelSettings::midi);
    for (int port = 0; port < 2; ++port) {
        click(panel->midiPreviousButton(port));
        click(panel->midiNextButton(port));
        // With an empty list, stepping keeps the placeholder name and index 0.
        EXPECT_EQ(panel->midiNameText(port)->text(), "<no device available>");
        EXPECT_EQ(panel->midiIndex(port), 0);
    }
    click(panel->generateClockButton());
    // The clock cannot start without an output port, so the button goes up again and no output
    // exists.
    EXPECT_FALSE(panel->generateClockButton()->isDown());
    EXPECT_EQ(panel->midiOut(), nullptr);
    click(panel->midiOnButton());
    // MIDI on stays down even though no input could be opened.
    EXPECT_TRUE(panel->midiOnButton()->isDown());
    EXPECT_EQ(panel->midiIn(), nullptr);
}

TEST_F(SettingsMidi, TheMapOpensTheInputOnlyWhileTheDialogRuns) {
    fakeMidi->inputs = {{"Keys"}};
    buildActive();
    choosePage(PanelSettings::midi);
    ASSERT_FALSE(panel->midiOnButton()->isDown());
    int openWhileShown = -1;
    platform::uiScript::setDialogResponder(PanelSettings::mapDialog, [&](platform::Dialog& dialog) {
        // Counted inside the dialog: with MIDI off, the panel opens the input only for learning.
        openWhileShown = fakeMidi->openInputs();
        // The radio numbered 1029 is the one labelled Deck One Low Pass Filter; controller 64 is
        // learned into that row.
        dialog.setChecked(1029, true);  // Deck One Low Pass Filter
        fakeMidi->inject("Keys", controlChangeMessage(64, 1));
        platform::dispatchPostedMessages();
        dialog.press(platform::okButton);
    });
    click(panel->mapButton());
    EXPECT_EQ(openWhileShown, 1);
    // On close the input is shut again, since MIDI on was never pressed.
    EXPECT_EQ(fakeMidi->openInputs(), 0);
    EXPECT_EQ(panel->midiIn(), nullptr);
    // The learned controller lands in entry 4 of the map.
    EXPECT_EQ(panel->controllerMap()[4], 64);
}

TEST_F(SettingsMidi, ActivateOpensWhatTheRecordsAskAndFactoryClosesIt) {
    fakeMidi->inputs = {{"Keys"}, {"Pads"}};
    fakeMidi->outputs = {{"Out A"}, {"Out B"}};
    VelkarnStartUpValues3 clock;
    clock.midiClockOn = true;
    std::snprintf(clock.midiOutputDevice, sizeof clock.midiOutputDevice, "%s", "Out B");
    clock.save();
    VelkarnStartUpValues4 input;
    input.midiInOn = true;
    std::snprintf(input.midiInputDevice, sizeof input.midiInputDevice, "%s", "Pads");
    input.controllerNumbers[0] = 70;
    input.save();

    build();
    // Building reads the records but opens no MIDI port.
    EXPECT_EQ(fakeMidi->openInputs() + fakeMidi->openOutputs(), 0);  // nothing before activate
    const std::size_t mark = fakeMidi->calls().size();
    panel->activate();
    EXPECT_TRUE(panel->isReady());
    ASSERT_NE(panel->midiIn(), nullptr);
    ASSERT_NE(panel->midiOut(), nullptr);
    EXPECT_TRUE(panel->midiOut()->isRunning());
    // Input first, opened and started, then the clock output, which is opened without a start
    // call.
    EXPECT_EQ(midiCallsSince(*fakeMidi, mark), (Calls{"inputOpen Pads", "inputStart", "outputOpen Out B"}));
    platform::VirtualClock::advance(30);
    int pulses = 0;
    // 0xF8 is the MIDI timing clock byte; only those messages are counted.
    for (const auto& sent : fakeMidi->sent()) pulses += sent.bytes == std::vector<std::uint8_t>{0xF8} ? 1 : 0;
    // At 120 BPM and 24 clocks per quarter note there are 48 clocks a second, about 20.8 ms apart,
    // so the first 30 ms hold two.
    EXPECT_EQ(pulses, 2);  // at 1 and 22 ms, 120 BPM

    // Factory is called directly, not clicked, and closes both ports.
    panel->factory();
    EXPECT_EQ(panel->midiIn(), nullptr);
    EXPECT_EQ(panel->midiOut(), nullptr);
    EXPECT_EQ(fakeMidi->openInputs() + fakeMidi->openOutputs(), 0);
    EXPECT_FALSE(panel->midiOnButton()->isDown());
    EXPECT_FALSE(panel->generateClockButton()->isDown());
    // The default names, looked up again: the first devices.
    EXPECT_EQ(panel->midiNameText(0)->text(), "Keys");
    EXPECT_EQ(panel->midiNameText(1)->text(), "Out A");
    EXPECT_EQ(panel->controllerMap(), (PanelSettings::ControllerMap{20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
}

TEST_F(SettingsMidi, SaveWritesTheLiveMidiState) {
    fakeMidi->inputs = {{"Keys"}, {"Pads"}};
    fakeMidi->outputs = {{"Out A"}, {"Out B"}};
    buildActive();
    choosePage(PanelSettings::midi);
    // Next moves the input from Keys to Pads before MIDI is turned on, so Pads is the port that
    // opens.
    click(panel->midiNextButton(0));
    click(panel->midiOnButton());
    // Previous wraps the output from Out A to Out B.
    click(panel->midiPreviousButton(1));
    click(panel->generateClockButton());
    platform::uiScript::setDialogResponder(PanelSettings::mapDialog, [](platform::Dialog& dialog) {
        // Edit 1022 is the tenth map edit, so 99 ends up as the last controller number.
        dialog.setText(1022, "99");
        dialog.press(platform::okButton);
    });
    click(panel->mapButton());
    // Save writes the panel's live MIDI state, not the records it was built from.
    click(panel->saveButton());
    const Fields third = decodeStored("StartUp3");
    EXPECT_EQ(third.at("midiClockOn"), "1");
    EXPECT_EQ(third.at("midiOutputDevice"), "Out B");
    EXPECT_EQ(decodeStored("StartUp4"), (Fields{{"midiInOn", "1"},
                                                {"midiInputDevice", "Pads"},
                                                {"controllerNumbers", "20,21,22,23,24,25,26,27,28,99"}}));
}

// ---------------------------------------------------------------------------
// USB controllers: the SiLabs unit and the PMD-1208LS on the fake HID.

using platform::hid::HidReport;

// The device paths the fake gives the two units; call strings end with these paths.
constexpr const char* siLabsPath = "/dev/fake-hid/silabs";
constexpr const char* pmdPath = "/dev/fake-hid/pmd";
// Compared with the last report written to the PMD to show its reader has stopped.
const HidReport pmdStopReport = {0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// A block whose last scan reads first, first + 1, ... on the eight inputs.
HidReport pmdBlock(int first) {
    std::array<std::uint16_t, 64> samples;
    // Every sample not set below holds 0xFFF, so only the last scan carries the chosen readings.
    samples.fill(0xFFF);
    // Samples 56 to 63 are the eight inputs of the last scan: pmdBlock(1250) makes them 1250 to
    // 1257.
    for (int c = 0; c < 8; ++c) samples[static_cast<std::size_t>(56 + c)] = static_cast<std::uint16_t>(first + c);
    return platform::hid::pmdFeatureReport(samples, false, 1);
}

PMD1208LS::Readings readings(float first) {
    PMD1208LS::Readings values;
    // Input c reads first + c, matching what pmdBlock gives for a whole-number level.
    for (int c = 0; c < 8; ++c) values[static_cast<std::size_t>(c)] = first + static_cast<float>(c);
    return values;
}

std::string joined(const PMD1208LS::Readings& values) {
    std::string text;
    // Comma-separated in the decoder's float format: readings(1000) gives
    // "1000.0,1001.0,...,1007.0".
    for (float value : values) text += (text.empty() ? "" : ",") + pythonFloat(value);
    return text;
}

class SettingsControllers : public SettingsPanel {
protected:
    // A SiLabs unit that reports only what the test queues, and a PMD unit
    // whose every block reads level, level + 1, ... (answered after 2 ms).
    void plugUnits() {
        // Assigning the units replaces any from a previous pass; index 1 is the PMD unit that the
        // next line overrides.
        fakeHid->units = {platform::hid::fakeSiLabsUnit(), platform::hid::fakePmdUnit(1284, 2)};
        // The block is built when the reader asks for it, so changing level between presses
        // changes what the next reading sees.
        fakeHid->units[1].feature = [this](int) { return pmdBlock(level.load()); };
    }

    void storePmd(bool use, bool effects, float minimum, float maximum) {
        VelkarnStartUpValues6 record;
        record.pmdInUse = use;
        record.slidersControlEffects = effects;
        // The same bound is written to all eight inputs.
        std::fill(std::begin(record.calibrationMinimum), std::end(record.calibrationMinimum), minimum);
        std::fill(std::begin(record.calibrationMaximum), std::end(record.calibrationMaximum), maximum);
        record.save();
    }

    // Counts exact call strings such as "read /dev/fake-hid/silabs", taken from the fake's call
    // log at the moment of the call.
    int callCount(const std::string& call) const {
        const Calls calls = fakeHid->calls();
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    // Atomic because the feature callback reads it for the reader while the test body writes it.
    std::atomic<int> level{1284};
};

TEST_F(SettingsControllers, TheRecordCalibratesThePmdAndActivateStartsOnlyTheReadersAsked) {
    for (const bool use : {false, true}) {
        SCOPED_TRACE(use ? "PMD in use" : "PMD not in use");
        // The units are plugged again on each pass, since the fake is replaced at the end of the
        // previous one.
        plugUnits();
        storePmd(use, true, 1000.0f, 2000.0f);
        // With level 1250 the eight inputs read 1250 to 1257.
        level = 1250;
        build();
        // Found and configured with the panel, the record's calibration in
        // place of the class's own; nothing read before activate.
        ASSERT_TRUE(panel->pmd()->hasDevice());
        ASSERT_TRUE(panel->siLabs()->hasDevice());
        // Nine reports are written to the PMD during set-up, all before activate.
        EXPECT_EQ(fakeHid->written(pmdPath).size(), 9u);
        EXPECT_EQ(panel->pmd()->minimum(), (PMD1208LS::Readings{1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}));
        EXPECT_EQ(panel->pmd()->maximum(), (PMD1208LS::Readings{2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000}));
        EXPECT_TRUE(panel->pmd()->effects());
        // The panel keeps the record's use flag even before anything is started.
        EXPECT_EQ(panel->isPmdInUse(), use);
        EXPECT_FALSE(panel->siLabs()->isReading());
        EXPECT_FALSE(panel->pmd()->isReading());

        panel->activate();
        EXPECT_TRUE(panel->siLabs()->isReading());
        // The SiLabs reader always starts on activate; the PMD reader starts only when the record
        // says it is in use.
        EXPECT_EQ(panel->pmd()->isReading(), use);
        if (use) {
            // Input 3 (1253) moves deck one's effect, the effects flag being
            // set: (1253 - 1000) / 1000; the gain stays.
            EXPECT_TRUE(testing_support::eventually(
                [&] { return app.mixer.position(MixerParameters::deck0EffectLevel) == 0.253f; }));
            const MixerParameters untouched;
            // A default MixerParameters gives the untouched value, so gain must not move.
            EXPECT_EQ(app.mixer.position(MixerParameters::deck0Gain), untouched.position(MixerParameters::deck0Gain));
        } else {
            // The SiLabs unit alone drives the crossfader: value 7 at 0x0200.
            ASSERT_TRUE(testing_support::eventually([&] { return callCount(std::string("read ") + siLabsPath) >= 1; }));
            std::array<std::uint16_t, 16> values{};
            // 0x200 is 512, and the crossfader position is 512 / 1023.
            values[SiLabs::crossfaderValue] = 0x200;
            fakeHid->queueInput(siLabsPath, platform::hid::siLabsReport(values));
            EXPECT_TRUE(testing_support::eventually(
                [&] { return app.mixer.position(MixerParameters::crossfader) == 512.0f / 1023.0f; }));
            // With the PMD unused, its unit is never asked for a block.
            EXPECT_EQ(callCount(std::string("feature ") + pmdPath), 0);
        }
        // Closing the window closes the panel; every device on the fake must then be closed.
        freshWindow();  // closes the panel and its units
        EXPECT_EQ(fakeHid->openDevices(), 0);
        // A new fake for the next pass, so call logs and written reports start empty.
        fakeHid.emplace();
    }
}

TEST_F(SettingsControllers, ThePmdButtonCalibratesWithTheReaderStoppedAndRestartsItOnlyWhenUsed) {
    plugUnits();
    // Stored in use with effects off, so the reader is running before the first dialog.
    storePmd(true, false, 1030.0f, 1540.0f);
    buildActive();
    ASSERT_TRUE(panel->pmd()->isReading());
    struct Run {
        const char* what;
        bool useBefore;
        int button;        // OK or Cancel
        bool use;          // "Use the PMD" when it closes
        bool effects;      // "Vertical sliders control effects"
        int lowLevel;      // the unit's readings at the two presses
        int highLevel;
        PMD1208LS::Readings minimum;
        PMD1208LS::Readings maximum;
    };
    // The runs share one panel and run in order: the first calibrates to 1000 and 2000 with use
    // off, the cancelled one must keep those bounds and use off, and the third turns use back on.
    const Run runs[] = {
        {"calibrated, not used", true, platform::okButton, false, true, 1000, 2000, readings(1000), readings(2000)},
        {"cancelled", false, platform::cancelButton, true, false, 500, 600, readings(1000), readings(2000)},
        {"used again", false, platform::okButton, true, false, 1000, 2000, readings(1000), readings(2000)},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        int shown = 0;
        platform::uiScript::setDialogResponder(PMDSettingsDialog::templateId, [&](platform::Dialog& dialog) {
            ++shown;
            // The reader ended; a reader that ran sent the unit its stop
            // report.
            EXPECT_FALSE(panel->pmd()->isReading());
            EXPECT_EQ(fakeHid->written(pmdPath).back() == pmdStopReport, run.useBefore);
            EXPECT_EQ(dialog.checked(PMDSettingsDialog::useCheck), run.useBefore);
            // The level is set before each press so the minimum button captures 1000 to 1007 and
            // the maximum button 2000 to 2007 in the saving runs.
            level = run.lowLevel;
            dialog.press(PMDSettingsDialog::minimumButton);
            level = run.highLevel;
            dialog.press(PMDSettingsDialog::maximumButton);
            // After the presses every block reads 1500 onward, which the restarted reader sees in
            // the last run.
            level = 1500;
            dialog.setChecked(PMDSettingsDialog::useCheck, run.use);
            dialog.setChecked(PMDSettingsDialog::effectsCheck, run.effects);
            dialog.press(run.button);
        });
        // The reader runs before the dialog exactly when it ran at the end of the previous run.
        EXPECT_EQ(panel->pmd()->isReading(), run.useBefore);
        click(panel->pmdButton());
        EXPECT_EQ(shown, 1);
        EXPECT_FALSE(panel->pmdButton()->isDown());
        // OK applies the dialog's use check; Cancel keeps the state from before.
        const bool use = run.button == platform::okButton ? run.use : run.useBefore;
        const bool effects = run.button == platform::okButton ? run.effects : true;  // as the first run left it
        EXPECT_EQ(panel->isPmdInUse(), use);
        // The reader runs again after the dialog exactly when the PMD is in use.
        EXPECT_EQ(panel->pmd()->isReading(), use);
        EXPECT_EQ(panel->pmd()->effects(), effects);
        // Cancel keeps the bounds the first run set, even though its presses read 500 and 600.
        EXPECT_EQ(panel->pmd()->minimum(), run.minimum);
        EXPECT_EQ(panel->pmd()->maximum(), run.maximum);

        // Saved from the live unit.
        click(panel->saveButton());
        // Save writes the use flag, effects flag and bounds of the live unit as the dialogs left
        // them.
        EXPECT_EQ(decodeStored("StartUp6"), (Fields{{"pmdInUse", use ? "1" : "0"},
                                                    {"slidersControlEffects", effects ? "1" : "0"},
                                                    {"calibrationMinimum", joined(run.minimum)},
                                                    {"calibrationMaximum", joined(run.maximum)}}));
    }
    // Used again, the reader applies the new calibration: input 2 reads
    // 1502 between 1002 and 2002.
    EXPECT_TRUE(testing_support::eventually(
        [&] { return app.mixer.position(MixerParameters::deck0UpperCutoff) == 0.5f; }));
}

TEST_F(SettingsControllers, TheSiLabsButtonShowsItsSentenceAndLeavesTheReaderRunning) {
    plugUnits();
    buildActive();
    int shown = 0;
    std::string caption;
    platform::uiScript::setDialogResponder(SiLabsSettingsDialog::templateId, [&](platform::Dialog& dialog) {
        ++shown;
        caption = dialog.caption();
        // OK is the only answer given; the SiLabs dialog is checked for its caption and nothing
        // else.
        dialog.press(platform::okButton);
    });
    click(panel->siLabsButton());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(caption, "SiLabs Settings");
    EXPECT_FALSE(panel->siLabsButton()->isDown());
    // Unlike the PMD dialog, this one leaves its reader running.
    EXPECT_TRUE(panel->siLabs()->isReading());
}

TEST_F(SettingsControllers, FactoryStopsThePmdAndPutsBackTheRecordDefaults) {
    plugUnits();
    storePmd(true, true, 900.0f, 2100.0f);
    buildActive();
    ASSERT_TRUE(panel->pmd()->isReading());
    // Raw stored record before factory, to show factory leaves it as it was.
    const std::optional<std::string> stored = app_test::storedValue("StartUp6");
    click(panel->factoryButton());
    EXPECT_FALSE(panel->isPmdInUse());
    EXPECT_FALSE(panel->pmd()->isReading());
    // A running reader stopped by factory sends the unit its stop report.
    EXPECT_EQ(fakeHid->written(pmdPath).back(), pmdStopReport);
    EXPECT_FALSE(panel->pmd()->effects());
    // StartUp6's defaults, not the class's 1026 and 1543.
    PMD1208LS::Readings minimum;
    PMD1208LS::Readings maximum;
    // Factory applies StartUp6's default bounds, not the 900 and 2100 saved above.
    minimum.fill(1030.0f);
    maximum.fill(1540.0f);
    EXPECT_EQ(panel->pmd()->minimum(), minimum);
    EXPECT_EQ(panel->pmd()->maximum(), maximum);
    // Factory leaves the SiLabs reader running.
    EXPECT_TRUE(panel->siLabs()->isReading());
    EXPECT_EQ(app_test::storedValue("StartUp6"), stored);
}

TEST_F(SettingsControllers, ClosingThePanelEndsBothReadersBeforeTheirUnitsClose) {
    plugUnits();
    storePmd(true, false, 1030.0f, 1540.0f);
    buildActive();
    // The SiLabs reader is blocked in a read that no report will end.
    ASSERT_TRUE(testing_support::eventually([&] { return callCount(std::string("read ") + siLabsPath) >= 1; }));
    // Two feature calls show the PMD reader has gone around its loop at least once.
    ASSERT_TRUE(testing_support::eventually([&] { return callCount(std::string("feature ") + pmdPath) >= 2; }));
    // Replacing the window closes the panel while both readers run.
    freshWindow();
    EXPECT_EQ(fakeHid->openDevices(), 0);
    // The PMD reader's stop report is written before its unit closes.
    EXPECT_EQ(fakeHid->written(pmdPath).back(), pmdStopReport);
    // The last call to each unit is its close: no reader came after it.
    const Calls calls = fakeHid->calls();
    for (const char* path : {siLabsPath, pmdPath}) {
        const std::string suffix = std::string(" ") + path;
        std::string last;
        for (const std::string& call : calls) {
            // Matches calls that end in a space and this unit's path and are longer than that
            // suffix, so the last one kept is the unit's final call.
            if (call.size() > suffix.size() && call.compare(call.size() - suffix.size(), suffix.size(), suffix) == 0) {
                last = call;
            }
        }
        // Each unit's final logged call is its close, so neither reader touched its unit after it
        // was closed.
        EXPECT_EQ(last, "close" + suffix);
    }
}

}  // namespace

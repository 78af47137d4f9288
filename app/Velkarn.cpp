/*
 * Builds the application in a fixed order of steps, tears it down in a careful order, routes the
 * main window's buttons, slider and posted messages, opens and closes the tool windows, and
 * answers the interface's calls on effects, render settings and the beat grid. Construction runs
 * through these steps: device lists, settings, clock, track database, decks and grid, window and
 * strips, panels, controls, panel refresh, deck threads, outputs, then player, network, timer and
 * the first paint. The beat mapper and browser live behind atomic pointers, and a close empties
 * the pointer, calls passOutputLocks, then deletes. The grid and the renderers' effect switches
 * are touched under a DeckLock hold, and the clock under timeLock_.
 */
#include "app/Velkarn.h"

#include "app/DeckLock.h"
#include "app/GUICursor.h"
#include "app/GUIStrip.h"
#include "app/controllers/MidiDeviceList.h"
#include "app/MixerParameters.h"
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
#include "app/Player.h"
#include "app/recording/PlaylistWriter.h"
#include "app/recording/Recorder.h"
#include "app/panels/ToolPanelsLayout.h"
#include "app/settings/VelkarnStartUp.h"
#include "audio/output/AudioDeviceList.h"
#include "audio/buffers/FIFO.h"
#include "audio/deck/Interpolator.h"
#include "audio/units/Limiter.h"
#include "audio/deck/Songs.h"
#include "audio/deck/TimeScalerPV.h"
#include "audio/deck/TrackAudio.h"
#include "audio/deck/TrackInfo.h"
#include "framework/files/FileUtilities.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIImage.h"
#include "framework/gui/GUIIndicator.h"
#include "framework/gui/GUIMeter.h"
#include "framework/gui/GUIMouseArea.h"
#include "framework/gui/GUIPanelGroupHorizontal.h"
#include "framework/gui/GUIPanelGroupVertical.h"
#include "framework/gui/GUISliderVertical.h"
#include "framework/Log.h"
#include "framework/Support.h"
#include "framework/gui/Window.h"
#include "network/PanelNetwork.h"
#include "network/TrackInfoClient.h"
#include "scope/Scope.h"
#include "tools/BeatMapper.h"
#include "tools/Browser.h"
#include "tools/BrowserData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// Construction in its steps, and destruction

namespace {

// At format_'s 44100 frames per second, 132300 / 44100 = 3 seconds. It is the first argument of
// every TrackAudio built in makeDecks.
constexpr std::int32_t rendererFrames = 132300;  // three seconds ahead
// 35277000 / 44100 ≈ 799.93 seconds. It is handed to TrackInfo when the grid is built.
constexpr std::int32_t gridHorizon = 35277000;   // 800 seconds ahead

}  // namespace

// The settings are read once, after the device lists (none of either kind
// stops the program before anything is read); the device choices are
// checked just before the settings panel takes its copies, and the outputs
// open once the decks render.
Velkarn::Velkarn(void* instance, int showCommand)
    : instance_(instance), showCommand_(showCommand), format_(2, 44100, 16) {
    // This must come first: a missing device kind ends the program here, and later steps read
    // devices_, midiDevices_, mixer_ and timeScaler_.
    makeMixerAndDevices();
    // The settings are taken by reference into makeFunctionPanels, which may rewrite the device
    // choices before the settings panel copies them.
    VelkarnStartUp settings = VelkarnStartUp::load();
    {
        // sampleTime_ is read and written only under timeLock_, and here it is zeroed before any
        // renderer or output runs.
        std::lock_guard<std::mutex> hold(timeLock_);
        sampleTime_ = 0;
    }
    makeTrackDatabase(settings);
    // The decks and trackInfo_ must exist before the strips, because each strip renders its deck's
    // songs through the grid.
    makeDecks(settings);
    makeWindowAndStrips();
    makeToolPanels();
    makeFunctionPanels(settings);
    makeMainControls();
    // This comes after makeMainControls, since it drives volumeSlider_ and the panels built there.
    refreshPanels(settings);
    // The playback threads start rendering before any output opens, so the first blocks find
    // audio.
    startDecks(settings);
    openOutputs(settings);
    startRunning(settings);
}

void Velkarn::makeMixerAndDevices() {
    mixer_ = std::make_unique<MixerParameters>();

    // Both device kinds are needed. For example, 2 wave-out devices and 0 DirectSound devices give
    // "[MM: 2, DS: 0]" and a fatal error.
    devices_ = std::make_unique<AudioDeviceList>(format_);
    const int waveOuts = devices_->count(AudioDeviceList::Kind::WaveOut);
    const int directSounds = devices_->count(AudioDeviceList::Kind::DirectSound);
    if (waveOuts == 0 || directSounds == 0) {
        char text[128];
        std::snprintf(text, sizeof text, "There is no suitable audio device available [MM: %d, DS: %d].", waveOuts,
                      directSounds);
        fatalError(text, __FILE__, __LINE__);
    }

    midiDevices_ = std::make_unique<MidiDeviceList>();
    interpolator_ = std::make_unique<Interpolator>(2);
    timeScaler_ = std::make_unique<TimeScalerPV>(1024, 4);
}

void Velkarn::makeTrackDatabase(const VelkarnStartUp& settings) {
    BrowserData::Roots roots;
    // Each of the rootCount root texts in record 7 is copied in. The destructor writes them back
    // to a fresh record 7.
    for (int i = 0; i < BrowserData::rootCount; ++i) {
        roots[static_cast<std::size_t>(i)] = settings.startUp7.rootDirectories[i];
    }
    browserData_ = std::make_unique<BrowserData>(settings.startUp2.databasePath, roots);
    setChooserMusicDirectory(browserData_->musicRoot());
}

void Velkarn::makeDecks(const VelkarnStartUp& settings) {
    // The stored knee is scaled by 0.01: a stored 75 becomes 0.75, the value both renderers of
    // each deck receive.
    const float knee = settings.startUp.crossfadeKnee * 0.01f;
    for (int d = 0; d < decks; ++d) {
        songs_[d] = std::make_unique<Songs>();
        // The playback renderer takes true, true for the two flags and the second renderer takes
        // false, false. Both share the buffer length, minimum tempo and knee.
        playback_[d] = std::make_unique<TrackAudio>(rendererFrames, format_, minimumTempo(), true, true, knee);
        second_[d] = std::make_unique<TrackAudio>(rendererFrames, format_, minimumTempo(), false, false, knee);
    }

    // The casts choose which base-class reference the client and the grid receive, since Velkarn
    // derives from many interfaces.
    trackInfoClient_ = std::make_unique<TrackInfoClient>(static_cast<NetworkHost&>(*this));
    // The grid takes both decks' song lists, so the loop above must have filled songs_[0] and
    // songs_[1].
    trackInfo_ = std::make_unique<TrackInfo>(static_cast<TrackInfoApplication&>(*this), gridHorizon, *songs_[0],
                                             *songs_[1]);
    limiter_ = std::make_unique<Limiter>(format_);
    cueFifo_ = std::make_unique<FIFO>(format_, 1.0f);
}

void Velkarn::makeWindowAndStrips() {
    WindowParameters parameters;
    parameters.instance = instance_;
    parameters.showCommand = showCommand_;
    parameters.backgroundKey = "velkarn/background/main";
    parameters.title = "Velkarn";
    parameters.client = this;
    // Every widget and panel below is added to this window, and the destructor releases them all
    // by resetting it.
    mainWindow_ = std::make_unique<Window>(parameters);
    Window& window = *mainWindow_;

    // The six strips, row by row within each deck, each row following on
    // from the last whole beat of the row above; then one hover cursor over
    // both decks' strips of each row.
    namespace layout = main_layout;
    for (int d = 0; d < decks; ++d) {
        for (int r = 0; r < stripRows; ++r) {
            // Only row 0 gets the pointer image.
            auto* strip = new GUIStrip(layout::stripX, layout::stripTop(r, d), layout::stripWidth, layout::stripHeight, 2756.0f,
                                       r == 0 ? "velkarn/strip/pointer" : "", d, this);
            strips_[d][r] = strip;
            window.add(strip);
            // Row r starts one beat past the last beat of row r-1, which was set in the previous
            // pass. For example, if row 0 ends at beat 11, row 1 starts at 12.
            strip->setStartBeat(r == 0 ? 0 : strips_[d][r - 1]->lastBeat() + 1, *trackInfo_);
            strip->shadeAfterLastBeat(*trackInfo_);
            strip->renderSong(*songs_[d], *trackInfo_, strip->startBeat());
        }
    }
    for (int r = 0; r < stripRows; ++r) {
        // Each cursor is placed at deck 0's strip top and is rowHeight tall, so it spans both
        // decks' strips of that row. It is given deck 0's strip of the row.
        cursors_[r] = new GUICursor(layout::stripX, layout::stripTop(r, 0), layout::stripWidth, layout::rowHeight,
                                    layout::stripHeight, strips_[0][r], trackInfo_.get(), this);
        window.add(cursors_[r]);
    }

    overlayRows_ = new GUIImage(layout::rowsOverlay.x, layout::rowsOverlay.y, "velkarn/image/overlayRows");
    window.add(overlayRows_);
}

void Velkarn::makeToolPanels() {
    // The tool panels join the group in the order they are built. selectDropTool passes 0 to the
    // group's panel call.
    toolGroup_ = new GUIPanelGroupVertical(tool_layout::panelCount, tool_layout::panelBand, nullptr);
    mainWindow_->add(toolGroup_);
    panelDrop_ = new PanelDrop(toolGroup_, this);
    panelTempo_ = new PanelTempo(toolGroup_, this);
    panelRepeat_ = new PanelRepeat(toolGroup_, this);
    panelDelete_ = new PanelDelete(toolGroup_, this);
    panelSkip_ = new PanelSkip(toolGroup_, this);
    panelPause_ = new PanelPause(toolGroup_, this);
    panelReverse_ = new PanelReverse(toolGroup_, this);
    panelMove_ = new PanelMove(toolGroup_, this);
    panelFade_ = new PanelFade(toolGroup_, this);
    panelListen_ = new PanelListen(toolGroup_, this);
}

void Velkarn::makeFunctionPanels(VelkarnStartUp& settings) {
    VelkarnStartUpValues& startUp = settings.startUp;
    VelkarnStartUpValues3& startUp3 = settings.startUp3;
    // The records are validated in place, which is why settings is non-const: an unusable choice
    // is rewritten before PanelSettings receives the records.
    devices_->validateChoice(true, startUp.outputType, startUp.outputDevice, startUp.latencyMs);
    devices_->validateChoice(true, startUp3.secondOutputType, startUp3.secondOutputDevice, startUp3.secondLatencyMs);
    // The MIDI output name is checked with true and the input name with false.
    midiDevices_->validateName(true, startUp3.midiOutputDevice);
    midiDevices_->validateName(false, settings.startUp4.midiInputDevice);

    functionGroup_ = new GUIPanelGroupHorizontal(main_layout::functionPanelCount, main_layout::functionPanelBand,
                                                 nullptr);
    mainWindow_->add(functionGroup_);
    panelDecks_ = new PanelDecks(functionGroup_, this);
    panelEffects_ = new PanelEffects(functionGroup_, this);
    panelRecorder_ = new PanelRecorder(functionGroup_, this);
    panelPlayer_ = new PanelPlayer(functionGroup_, this);
    panelNetwork_ = new PanelNetwork(functionGroup_, this);
    // The settings panel keeps the two device lists. The destructor resets the window before
    // either list.
    panelSettings_ = new PanelSettings(functionGroup_, this, startUp, settings.startUp2, startUp3, settings.startUp4,
                                       settings.startUp5, settings.startUp6, devices_.get(), midiDevices_.get());
}

void Velkarn::makeMainControls() {
    namespace layout = main_layout;
    Window& window = *mainWindow_;
    // Each button is placed from its layout entry, added to the window and returned.
    auto addButton = [&](const PanelControl& place, const char* key, int mode, bool down) {
        auto* button = new GUIButton(place.x, place.y, key, this, mode, down);
        window.add(button);
        return button;
    };
    zoomIn_ = addButton(layout::zoomIn, "velkarn/button/zoomIn", 0, false);
    zoomOut_ = addButton(layout::zoomOut, "velkarn/button/zoomOut", 0, false);
    browserButton_ = addButton(layout::browser, "velkarn/button/browser", 0, false);
    scopeButton_ = addButton(layout::scope, "velkarn/button/scope", 0, false);
    beatMapperButton_ = addButton(layout::beatMapper, "velkarn/button/beatMapper", 0, false);
    // Only the play button uses mode 1 and starts down, matching playing_ starting true. Its press
    // and release set and clear playing_.
    playButton_ = addButton(layout::play, "velkarn/button/play", 1, true);

    for (int c = 0; c < 2; ++c) {
        meters_[c] = new GUIMeter(layout::meters[c].x, layout::meters[c].y, "velkarn/meter/volume", 0.0f, 1.0f);
        window.add(meters_[c]);
    }
    const PanelControl& volume = layout::volume;
    volumeSlider_ = new GUISliderVertical(volume.x, volume.y, volume.width, volume.height, "velkarn/slider/volume",
                                          mixer_->position(0), 0.0f, 1.0f, true, this);
    window.add(volumeSlider_);
    recordingIndicator_ = new GUIIndicator(layout::recording.x, layout::recording.y, "velkarn/indicator/recording");
    window.add(recordingIndicator_);
    playingIndicator_ = new GUIIndicator(layout::playing.x, layout::playing.y, "velkarn/indicator/playing");
    window.add(playingIndicator_);
    // The mouse area covers the whole window and is added last, after every other widget.
    mouseArea_ = new GUIMouseArea(0, 0, window.width(), window.height(), this);
    window.add(mouseArea_);
}

void Velkarn::refreshPanels(const VelkarnStartUp& settings) {
    panelDrop_->showStandardTempo();
    panelListen_->refresh();
    panelDecks_->refresh();
    panelEffects_->refresh();
    panelSettings_->refresh();
    // This sends the slider's value to its listener, this object, so the mixer's main volume is
    // set as it would be by a drag.
    volumeSlider_->notifyListener();

    // Overlays start shown, and are hidden here only when record 5 says so.
    if (!settings.startUp5.overlaysShown) hideOverlays();
}

void Velkarn::startDecks(const VelkarnStartUp& settings) {
    for (int d = 0; d < decks; ++d) {
        playback_[d]->setFilterOrder(settings.startUp.filterOrder);
        // Time scaling starts off for both renderers of each deck. Only the playback renderers
        // take the filter order and overlap from settings.
        playback_[d]->setTimeScaling(false);
        playback_[d]->setOverlapMs(settings.startUp.overlapMs);
        // The second renderers keep filter order 0 and a 10 ms overlap. setFilterOrder and
        // setOverlapMs later change only the playback renderers.
        second_[d]->setFilterOrder(0);
        second_[d]->setTimeScaling(false);
        second_[d]->setOverlapMs(10.0f);
    }
    // The threads start in their own loop, after every renderer is configured. Only the playback
    // renderers are started here.
    for (int d = 0; d < decks; ++d) playback_[d]->startThread(*songs_[d], *trackInfo_, 0, 0);
}

void Velkarn::openOutputs(const VelkarnStartUp& settings) {
    const VelkarnStartUpValues& startUp = settings.startUp;
    const VelkarnStartUpValues3& startUp3 = settings.startUp3;
    // A non-zero output type selects DirectSound. Output 1 opens only when secondOutputOn is set.
    openOutputDevice(0, startUp.outputType != 0, startUp.outputDevice, startUp.latencyMs);
    if (startUp3.secondOutputOn) {
        openOutputDevice(1, startUp3.secondOutputType != 0, startUp3.secondOutputDevice, startUp3.secondLatencyMs);
    }

    // The recorder taps output 0. When that slot is empty, the recorder waits in waiting_[0] for a
    // device to open there.
    recorder_ = std::make_unique<Recorder>(format_, output_(0), 1.0f);
    if (output_(0) == nullptr) waiting_[0].push_back(recorder_.get());
    recorder_->setFileName("C:/Velkarn.wav");
    panelRecorder_->setRecordingText("C:/Velkarn.wav");

    // Both writers share one base name, and the panel shows the two resulting names as one text.
    playlistText_ = std::make_unique<PlaylistWriter>(0);
    playlistCsv_ = std::make_unique<PlaylistWriter>(1);
    playlistText_->setBaseName("C:/Velkarn");
    playlistCsv_->setBaseName("C:/Velkarn");
    panelRecorder_->setListText("C:/Velkarn.txt (.csv)");
}

void Velkarn::startRunning(const VelkarnStartUp& settings) {
    player_ = std::make_unique<Player>(this);

    panelNetwork_->createEndpoints();
    panelSettings_->activate();

    // The rate becomes a period in milliseconds. For example, 25 gives 40 ms, and 60 gives 16.67,
    // which setRefreshInterval truncates to 16.
    setRefreshInterval(1000.0f / settings.startUp.refreshRate);

    // The slots are started only after the player exists and the timer runs.
    for (int i = 0; i < 2; ++i) startOutputDevice(i);

    Window& window = *mainWindow_;
    // The corners are inclusive, hence width - 1 and height - 1.
    window.redraw(GUIRectangle(0, 0, window.width() - 1, window.height() - 1));
    window.present();
}

Velkarn::~Velkarn() {
    // Teardown begins with the network and the outputs, before any object an output renders from
    // is released.
    panelNetwork_->disconnect(true);

    for (int i = 0; i < 2; ++i) stopOutputDevice(i);
    for (int i = 0; i < 2; ++i) {
        releaseOutput(i);
        // The waiting lists are emptied so that no slot keeps pointers to the recorder or the
        // scope, which are deleted below.
        waiting_[i].clear();
    }

    recorder_.reset();
    playlistText_.reset();
    playlistCsv_.reset();
    player_.reset();

    // The refresh timer stops before the tool windows, the database and the decks go.
    mainWindow_->stopTimer();

    delete scope_;
    scope_ = nullptr;
    // The pointer is emptied before the delete, and deleting a null pointer does nothing.
    delete beatMapper_.exchange(nullptr);
    delete browser_.exchange(nullptr);

    // A record cleared to empty texts takes the roots, each cut to its field.
    VelkarnStartUpValues7 startUp7;
    BrowserData::Roots roots;
    browserData_->copyRootDirectories(roots);
    for (int i = 0; i < VelkarnStartUpValues7::rootCount; ++i) {
        const std::string& root = roots[static_cast<std::size_t>(i)];
        // The copy stops one byte short of the field, so the cleared record's last byte stays
        // zero. For example, a 300-character root in a 256-byte field keeps its first 255
        // characters.
        const std::size_t n = std::min(root.size(), sizeof startUp7.rootDirectories[i] - 1);
        std::memcpy(startUp7.rootDirectories[i], root.data(), n);
    }
    // The roots are saved before the database that held them is released.
    startUp7.save();
    browserData_.reset();

    for (int d = 0; d < decks; ++d) {
        // Each renderer's thread is stopped before that renderer is destroyed. The deck's songs go
        // only after both of its renderers.
        playback_[d]->stopThread();
        playback_[d].reset();
        second_[d]->stopThread();
        second_[d].reset();
        songs_[d].reset();
    }

    // The panels belong to their groups, and the groups to the window.
    mainWindow_.reset();

    // The grid outlives the window, whose strips and cursors were given it, and the renderers that
    // read it.
    trackInfo_.reset();
    trackInfoClient_.reset();
    limiter_.reset();
    cueFifo_.reset();
    interpolator_.reset();
    timeScaler_.reset();
    // The device lists outlive the window, because the settings panel holds them.
    devices_.reset();
    midiDevices_.reset();
    mixer_.reset();
}

// ---------------------------------------------------------------------------
// Window, buttons, slider

bool Velkarn::canClose(Window* /*window*/) {
    BeatMapper* mapper = beatMapper();
    // An edited beat mapper whose discard is refused keeps the program open without asking the
    // quit question.
    if (mapper != nullptr && mapper->isEdited() && !mapper->window()->confirmDiscard()) return false;
    return askYesNo("Closing Velkarn", "Do you want to quit Velkarn?");
}

void Velkarn::postedMessage(Window* /*window*/, int kind, int value) {
    // Kind 1 redraws from the beat after the one playing. Kinds 2 and 3 share one path, with named
    // true only for 2; for example, kind 3 with value 40 gives retimeFromServer(40, false). Other
    // kinds are ignored.
    switch (kind) {
    case 0:
        panelNetwork_->handlePanelMessage(0);
        break;
    case 1:
        refreshStripsFrom(currentBeatIndex() + 1);
        break;
    case 2:
    case 3:
        retimeFromServer(value, kind == 2);
        break;
    default:
        break;
    }
}

void Velkarn::buttonPressed(GUIButton* button) {
    if (button == zoomIn_) {
        zoom(true);
    } else if (button == zoomOut_) {
        zoom(false);
    } else if (button == playButton_) {
        playing_.store(true, std::memory_order_relaxed);
    } else if (button == scopeButton_) {
        // An open scope has both of its windows raised instead of a second scope being made.
        if (scope_ != nullptr) {
            scope_->graphWindow()->bringToFront();
            scope_->controlWindow()->bringToFront();
        } else {
            openScope();
        }
    } else if (button == beatMapperButton_) {
        if (askYesNo("Launching BeatMapper", "Do you want to launch the BeatMapper? [This will interrupt playback.]")) {
            openBeatMapper("");
        }
        // The button is set up whatever the answer, so it never stays pressed.
        beatMapperButton_->setUp();
    } else if (button == browserButton_) {
        if (Browser* open = browser()) {
            open->window()->bringToFront();
        } else {
            openBrowser();
        }
    }
}

void Velkarn::buttonReleased(GUIButton* button) {
    if (button == playButton_) {
        playing_.store(false, std::memory_order_relaxed);
        panelNetwork_->disconnect(true);
    }
}

void Velkarn::sliderChanged(GUISlider* slider, float value) {
    if (slider == volumeSlider_) mixer_->setPosition(MixerParameters::mainVolume, value);
}

void Velkarn::syncVolumeSlider() {
    const float position = mixer_->position(MixerParameters::mainVolume);
    // The values are compared exactly. setValue is called only when they differ.
    if (volumeSlider_->value() != position) volumeSlider_->setValue(position);
}

// ---------------------------------------------------------------------------
// Tool windows

Scope* Velkarn::openScope() {
    // An open scope is returned as it is. A new scope with no output 0 waits in waiting_[0].
    if (scope_ == nullptr) {
        scope_ = new Scope(instance_, showCommand_, format_, output_(0));
        if (output_(0) == nullptr) waiting_[0].push_back(scope_);
    }
    return scope_;
}

Browser* Velkarn::openBrowser() {
    // The release store pairs with browser()'s acquire load, so a reader sees a fully built
    // Browser.
    if (browser() == nullptr) browser_.store(new Browser(instance_, showCommand_, browserData_.get(), this), std::memory_order_release);
    return browser();
}

BeatMapper* Velkarn::openBeatMapper(const std::string& path) {
    if (BeatMapper* open = beatMapper()) {
        open->window()->bringToFront();
        return open;
    }
    // While the beat mapper is open, the main window and any browser window are disabled and the
    // network is disconnected. closeBeatMapper enables both windows again.
    mainWindow_->disable();
    if (Browser* open = browser()) open->window()->disable();
    panelNetwork_->disconnect(true);
    auto* mapper = new BeatMapper(instance_, showCommand_, format_, this, path);
    // The pointer is published only after construction, with release ordering.
    beatMapper_.store(mapper, std::memory_order_release);
    return mapper;
}

bool Velkarn::isScopeWindow(Window* window) {
    return scope_ != nullptr && (window == scope_->graphWindow() || window == scope_->controlWindow());
}

void Velkarn::closeScope() {
    Scope* closing = scope_;
    scope_ = nullptr;
    // scope_ is emptied first. A null scope ends the call there.
    if (closing == nullptr) return;
    // The closing scope is removed from both slots' waiting lists, so no device opened later
    // reaches a deleted scope.
    for (auto& waiting : waiting_) waiting.erase(std::remove(waiting.begin(), waiting.end(), closing), waiting.end());
    delete closing;
}

bool Velkarn::isBeatMapperWindow(Window* window) {
    BeatMapper* mapper = beatMapper();
    return mapper != nullptr && window == mapper->window();
}

void Velkarn::closeBeatMapper() {
    if (beatMapper() == nullptr) return;
    mainWindow_->enable();
    if (Browser* open = browser()) open->window()->enable();
    // The pointer is emptied, then passOutputLocks lets any output finish a block that read the
    // old pointer, and only then is the object deleted.
    BeatMapper* closing = beatMapper_.exchange(nullptr, std::memory_order_acq_rel);
    passOutputLocks();
    delete closing;
}

bool Velkarn::isBrowserWindow(Window* window) {
    Browser* open = browser();
    return open != nullptr && window == open->window();
}

void Velkarn::closeBrowser() {
    // The same order as closeBeatMapper: empty the pointer, pass the output locks, delete. Unlike
    // that close, the main window is not re-enabled here.
    Browser* closing = browser_.exchange(nullptr, std::memory_order_acq_rel);
    if (closing == nullptr) return;
    passOutputLocks();
    delete closing;
}

bool Velkarn::isPreviewerWindow(Window* window) {
    Browser* open = browser();
    // A browser with no previewer matches no window, not even a null one.
    return open != nullptr && open->previewerWindow() != nullptr && window == open->previewerWindow();
}

void Velkarn::closePreviewer() {
    if (Browser* open = browser()) open->closePreviewer();
}

// ---------------------------------------------------------------------------
// The interface

void Velkarn::destroyFromInterface(bool /*release*/) { delete this; }

int Velkarn::loadSongFile(const std::string& path) {
    panelDrop_->loadSong(path);
    // The result is 1 when the drop panel's path equals the requested one after the load, and 0
    // otherwise.
    return panelDrop_->songPath() == path ? 1 : 0;
}

void Velkarn::showOverlays() {
    overlayRows_->load();
    panelDecks_->showOverlay();
}

void Velkarn::hideOverlays() {
    overlayRows_->unload();
    panelDecks_->hideOverlay();
}

void Velkarn::enableDelay(int deck) {
    // Each effect switch runs with a DeckLock held for the call's whole scope, and it reaches only
    // the deck's playback renderer.
    DeckLock hold;
    playback_[deck]->enableDelay();
}

void Velkarn::disableDelay(int deck) {
    DeckLock hold;
    playback_[deck]->disableDelay();
}

void Velkarn::enableFlanger(int deck) {
    DeckLock hold;
    playback_[deck]->enableFlanger();
}

void Velkarn::disableFlanger(int deck) {
    DeckLock hold;
    playback_[deck]->disableFlanger();
}

void Velkarn::enableReverb(int deck) {
    DeckLock hold;
    playback_[deck]->enableReverb();
}

void Velkarn::disableReverb(int deck) {
    DeckLock hold;
    playback_[deck]->disableReverb();
}

// The knee reaches both renderers of each deck, and no DeckLock is taken here.
void Velkarn::setCrossfadeKnee(float knee) {
    for (int d = 0; d < decks; ++d) {
        playback_[d]->setCrossfadeKnee(knee);
        second_[d]->setCrossfadeKnee(knee);
    }
}

void Velkarn::setFilterOrder(int order) {
    DeckLock hold;
    // Only the playback renderers change; the second renderers keep order 0.
    for (int d = 0; d < decks; ++d) playback_[d]->setFilterOrder(order);
}

template <class Setting>
void Velkarn::rerenderWith(Setting setting) {
    // from is read before the lock is taken. The setting and both decks' re-renders then run under
    // one DeckLock hold. For example, with beat 20 playing and beat 21 starting more than 10000
    // samples later, both decks re-render from 21.
    const int from = nextEditableBeat();
    DeckLock hold;
    setting();
    for (int d = 0; d < decks; ++d) playback_[d]->renderNextBeat(*songs_[d], *trackInfo_, true, from);
}

void Velkarn::setOverlapMs(float milliseconds) {
    // The lambda captures by reference, which holds because rerenderWith runs it before returning.
    rerenderWith([&] {
        for (int d = 0; d < decks; ++d) playback_[d]->setOverlapMs(milliseconds);
    });
}

void Velkarn::setRenderFlag(bool timeScaling) {
    rerenderWith([&] {
        for (int d = 0; d < decks; ++d) playback_[d]->setTimeScaling(timeScaling);
    });
}

void Velkarn::setTimeScalerFrameSize(int frameSize) {
    // The time scaler is shared by both decks, so one change re-renders both.
    rerenderWith([&] { timeScaler_->setFrameSize(frameSize); });
}

void Velkarn::setTimeScalerOverlap(int overlap) {
    rerenderWith([&] { timeScaler_->setOverlap(overlap); });
}

void Velkarn::setRefreshInterval(float milliseconds) {
    // The value is truncated to whole milliseconds before the window's timer restarts with it.
    refreshPeriodMs_ = static_cast<unsigned>(milliseconds);
    mainWindow_->startTimer(refreshPeriodMs_, this);
}

std::int64_t Velkarn::currentSampleTime() {
    std::lock_guard<std::mutex> hold(timeLock_);
    return sampleTime_;
}

int Velkarn::currentBeatIndex() {
    // The clock is read under timeLock_ and released before the DeckLock is taken, so the two are
    // never held together here.
    const std::int64_t now = currentSampleTime();
    DeckLock hold;
    return trackInfo_->beatIndexAt(now);
}

int Velkarn::beatIndexAt(std::int64_t sampleTime) {
    DeckLock hold;
    return trackInfo_->beatIndexAt(sampleTime);
}

TrackBeat Velkarn::beatAt(int index) {
    DeckLock hold;
    return trackInfo_->beatAt(index);
}

bool Velkarn::isExitOnLoad() { return panelSettings_->isExitOnLoad(); }

void Velkarn::selectDropTool() { toolGroup_->panel(0); }

TrackInfoRemote* Velkarn::trackInfoRemote() { return trackInfoClient_.get(); }

bool Velkarn::tryBeatIndexAt(std::int64_t sampleTime, int& index) {
    DeckLock hold;
    const std::int32_t oldest = trackInfo_->oldestBeatIndex();
    const TrackBeat first = trackInfo_->record(oldest);
    const TrackBeat last = trackInfo_->lastBeat();
    // The valid range runs from the oldest beat's position up to, but not including, the last
    // beat's end. For example, a last beat at 1000000 with length 22050 rejects 1022050, and index
    // is left unchanged.
    if (sampleTime < first.position || sampleTime >= last.position + last.length) return false;
    index = trackInfo_->beatIndexAt(sampleTime);
    return true;
}

bool Velkarn::tryBeatAt(int index, TrackBeat& beat) {
    DeckLock hold;
    // The index bounds are inclusive. For example, with the oldest at 5 and the last at 120, index
    // 4 fails and index 120 succeeds.
    if (index < trackInfo_->oldestBeatIndex() || index > trackInfo_->lastBeat().index) return false;
    beat = trackInfo_->beatAt(index);
    return true;
}

// The kind and value come back to postedMessage, where the switch there picks the work.
void Velkarn::notifyMainWindow(int kind, int value) { mainWindow_->postToClient(kind, value); }

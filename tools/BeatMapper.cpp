/*
 * Builds and runs a beat-mapping window. The constructor lays out sliders, buttons, radio groups
 * and text fields that report back to this object, starts a timer, and can load a song at once.
 * Loading opens the file through a replaceable opener, or SampleDisk when none is set, and takes
 * beats, tags, settings and a stored envelope from its records. When no usable envelope is stored,
 * the song is analysed under a progress dialog instead. render mixes the song and a metronome
 * click into two channels, sharing playing_, playStart_, played_, song_ and beats_ with the window
 * thread under the playback critical section, while the volume sliders reach it through relaxed
 * atomics. The timer moves the marker map's pointer and stops playback once the position passes
 * the map's total samples.
 */
#include "tools/BeatMapper.h"

#include "audio/AlignedFloats.h"
#include "audio/readers/AudioFileReader.h"
#include "audio/FloatVectors.h"
#include "audio/readers/ID3Text.h"
#include "audio/readers/ID3v2Tag.h"
#include "audio/units/MusicalKey.h"
#include "audio/readers/SampleDisk.h"
#include "audio/units/UnitSample.h"
#include "framework/CriticalSections.h"
#include "framework/gui/DialogProgress.h"
#include "framework/files/FileUtilities.h"
#include "framework/gui/Font.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIButtonManager.h"
#include "framework/gui/GUIMarkerMap.h"
#include "framework/gui/GUINumberSlider.h"
#include "framework/gui/GUISliderHorizontal.h"
#include "framework/gui/GUISliderVertical.h"
#include "framework/gui/GUITextHorizontal.h"
#include "framework/Log.h"
#include "framework/StringException.h"
#include "framework/Support.h"
#include "framework/gui/Window.h"
#include "platform/NativeWindow.h"
#include "tools/GUIBeatMap.h"
#include "tools/GUIBeatMapData.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

constexpr Color black{0, 0, 0, 255};
constexpr int textHeight = 20;
// The reader serves blocks of up to two seconds: an analysis chunk of a
// song under two seconds is the whole song, and a block is up to one.
constexpr float readerCacheSeconds = 2.0f;
// Count of frames that startPlayback reads at the new start position, with the lock held, before
// it sets playing_ again.
constexpr std::int32_t primingFrames = 2048;
// Critical-section key that every PlaybackLock enters and leaves.
constexpr int lockPlayback = 1;
// run() compares the dialog title against this exact string to choose analysis, so load must open
// its progress dialog with this same constant.
constexpr const char* loadingTitle = "Loading Track";

// rounded(x): x + 0.5 truncated toward zero.
std::int64_t rounded(float x) { return static_cast<std::int64_t>(x + 0.5f); }

// Copies at most songTextSize - 1 characters and then terminates the copy, so target must hold
// songTextSize bytes; an absent text leaves target untouched, and a present one is trimmed of
// blanks afterwards.
void copyText(char* target, const std::optional<std::string>& text) {
    if (!text) return;
    const std::size_t length = std::min(text->size(), static_cast<std::size_t>(songTextSize - 1));
    std::copy_n(text->data(), length, target);
    target[length] = '\0';
    trimBlanks(target);
}

// A function-local static, so the opener exists on first use; it starts empty, and in that case
// openSongFile falls back to SampleDisk.
BeatMapper::SongOpen& songOpener() {
    static BeatMapper::SongOpen open;
    return open;
}

}  // namespace

// Replaces the opener for every later openSongFile call in the process.
void BeatMapper::setSongOpen(SongOpen open) { songOpener() = std::move(open); }

// Scoped lock: the constructor enters the playback critical section and the destructor leaves it,
// so every block holding a PlaybackLock excludes render.
BeatMapper::PlaybackLock::PlaybackLock() { enterCriticalSection(lockPlayback); }

BeatMapper::PlaybackLock::~PlaybackLock() { leaveCriticalSection(lockPlayback); }

// Both paths get the same flags and cache size; the opener writes beats, records and tags through
// the pointers in outputs.
std::unique_ptr<AudioFileReader> BeatMapper::openSongFile(const std::string& path, const SongFileOutputs& outputs) {
    return songOpener() ? songOpener()(path, true, false, readerCacheSeconds, outputs)
                        : SampleDisk::open(path, true, false, readerCacheSeconds, outputs);
}

void BeatMapper::FloatsRelease::operator()(float* block) const { releaseAligned(block); }

BeatMapper::BeatMapper(void* instance, int showCommand, const FormatAudio& format, ApplicationInterface* application,
                       const std::string& path)
    : application_(application) {
    // Tempo limits are read before createControls, which builds the bpm slider from them; without
    // an application the members keep their initial values.
    if (application_ != nullptr) {
        minimumTempo_ = application_->minimumTempo();
        maximumTempo_ = application_->maximumTempo();
        standardTempo_ = application_->standardTempo();
    }
    WindowParameters parameters;
    parameters.instance = instance;
    parameters.showCommand = showCommand;
    parameters.backgroundKey = "beatMapper/background/main";
    parameters.title = "BeatMapper";
    parameters.client = this;
    // The main window and the browser are disabled while it is open.
    parameters.aboveProgram = true;
    window_ = std::make_unique<Window>(parameters);
    font_ = std::make_unique<Font>(1);
    createControls();

    try {
        metronome_ = std::make_unique<UnitSample>(format, "cowbell.wav", false, false);
    } catch (const StringException& error) {
        // Playback goes on without the click.
        logMessage("The metronome could not be loaded: " + error.message(), __FILE__, __LINE__);
    }
    // Beats are kept at songRate.
    beats_ = std::make_unique<Beats>(songRate);
    // The ramp holds maximumBlock floats, and render clamps every block to that size so the ramp
    // is never overrun.
    ramp_.reset(allocateFloats(maximumBlock));
    wheelLines_ = platform::wheelScrollLines();
    // The candidate list starts with one entry, the standard tempo, already marked refined.
    candidates_[0] = standardTempo_;
    refined_[0] = true;
    candidateCount_ = 1;

    // Pushes each slider's starting value through sliderChanged, which sets the volume atomics and
    // the view; the bpm slider also rebuilds beats and marks the window modified.
    for (GUISlider* slider : {static_cast<GUISlider*>(zoom_), static_cast<GUISlider*>(scroll_),
                              static_cast<GUISlider*>(mix_), static_cast<GUISlider*>(gain_),
                              static_cast<GUISlider*>(songVolume_), static_cast<GUISlider*>(clickVolume_),
                              static_cast<GUISlider*>(bpm_)}) {
        slider->notifyListener();
    }
    // Clears the modified flag that the bpm notification above just set.
    window_->setModified(false);
    window_->redraw(GUIRectangle(0, 0, window_->width() - 1, window_->height() - 1));
    window_->present();
    window_->startTimer(timerPeriodMs, this);
    // The base file name serves as the window title.
    if (!path.empty()) load(path, baseFileName(path));
}

BeatMapper::~BeatMapper() {
    // Playback stops and the timer halts before the window is destroyed; the song is then released
    // under the lock, so a render already running finishes before its reader goes.
    stopPlayback();
    if (window_) window_->stopTimer();
    window_.reset();
    {
        PlaybackLock hold;
        song_.reset();
    }
}

GUITextHorizontal* BeatMapper::addText(int x, int y, int width, int height) {
    auto* text = new GUITextHorizontal(x, y, width, height, font_.get(), black, 0, nullptr);
    window_->add(text);
    return text;
}

// Positions are fixed pixels. Every control reports to this object except editMap_, which has no
// listener and is only polled through isEditable.
void BeatMapper::createControls() {
    Window& window = *window_;
    auto add = [&window](auto* component) {
        window.add(component);
        return component;
    };
    zoom_ = add(new GUISliderVertical(30, 10, 26, 126, "slider/round20", 1.0f, 0.0f, 1.0f, true, this));
    scroll_ = add(new GUISliderVertical(65, 10, 26, 126, "slider/round20", 1.0f, 0.0f, 1.0f, true, this));
    mix_ = add(new GUISliderVertical(30, 150, 26, 126, "slider/round20", 0.0f, 0.0f, 1.0f, true, this));
    gain_ = add(new GUISliderVertical(65, 150, 26, 126, "slider/round20", 1.0f, 1.0f, 10.0f, true, this));
    beatMap_ = add(new GUIBeatMap(105, 15, 870, 250, samplesPerValue, this));
    markerMap_ = add(new GUIMarkerMap(100, 10, 880, 260, 5, samplesPerValue, "beatMapper/marker/square7", this));
    stopPlaying_ = add(new GUIButton(40, 294, "beatMapper/button/stopPlaying", this, GUIButton::momentary, false));
    dumpImage_ = add(new GUIButton(100, 294, "beatMapper/button/dumpImage", this, GUIButton::momentary, false));
    editMap_ = add(new GUIButton(160, 294, "beatMapper/button/editMap", nullptr, GUIButton::toggle, true));
    songVolume_ = add(new GUISliderHorizontal(286, 300, 106, 26, "slider/round20", 0.5f, 0.0f, 0.75f, true, this));
    clickVolume_ = add(new GUISliderHorizontal(396, 300, 106, 26, "slider/round20", 0.25f, 0.0f, 0.25f, true, this));
    bpm_ = add(new GUINumberSlider(578, 300, 156, 23, 70, 26, "beatMapper/slider/small", "scope/font/arial13grey/", 3,
                                   standardTempo_, minimumTempo_, maximumTempo_, true, this));
    cycleBpm_ = add(new GUIButton(851, 294, "beatMapper/button/cycleBPM", this, GUIButton::momentary, false));
    estimateBpm_ = add(new GUIButton(911, 294, "beatMapper/button/estimateBPM", this, GUIButton::momentary, false));

    // Each radio button gets its image from keys in step with xs, so the two lists must have the
    // same count. Only the button whose index equals down starts pressed.
    auto radioGroup = [&](std::unique_ptr<GUIButtonManager>& group, std::initializer_list<int> xs, int y,
                          std::initializer_list<const char*> keys, int down) {
        group = std::make_unique<GUIButtonManager>(this);
        auto key = keys.begin();
        int index = 0;
        for (int x : xs) {
            auto* button = add(new GUIButton(x, y, *key++, group.get(), GUIButton::latching, index == down));
            group->add(button);
            ++index;
        }
    };
    const auto numbers = {"button/numbers/1", "button/numbers/2", "button/numbers/3", "button/numbers/4"};
    radioGroup(beatGroup_, {99, 139, 179, 219}, 375, numbers, 0);
    radioGroup(barGroup_, {347, 387, 427, 467}, 375, numbers, 0);
    // The meter group starts at index 1, which beatsPerBar maps to 4 beats; index 0 maps to 3.
    radioGroup(meterGroup_, {600, 640}, 375, {"button/numbers/3", "button/numbers/4"}, 1);
    usePng_ = add(new GUIButton(707, 370, "beatMapper/button/usePNG", this, GUIButton::toggle, false));
    keyText_ = addText(845, 378, 44, textHeight);
    setKey_ = add(new GUIButton(911, 371, "beatMapper/button/setKey", this, GUIButton::momentary, false));
    track_ = addText(87, 467, 230, textHeight);
    artist_ = addText(87, 504, 230, textHeight);
    album_ = addText(399, 467, 230, textHeight);
    label_ = addText(399, 504, 230, textHeight);
    comments_ = addText(730, 467, 230, textHeight);
    year_ = addText(730, 504, 50, textHeight);
    editId_ = add(new GUIButton(911, 498, "beatMapper/button/editID", this, GUIButton::momentary, false));
    load_ = add(new GUIButton(40, 569, "beatMapper/button/load", this, GUIButton::momentary, false));
    save_ = add(new GUIButton(126, 569, "beatMapper/button/save", this, GUIButton::momentary, false));
    clearMarkers_ =
        add(new GUIButton(422, 569, "beatMapper/button/clearMarkers", this, GUIButton::momentary, false));
    radioGroup(fileGroup_, {214, 254}, 572, {"button/numbers/1", "button/numbers/3"}, 0);
    split_ = add(new GUIButton(710, 569, "beatMapper/button/split", this, GUIButton::momentary, false));
    merge_ = add(new GUIButton(782, 569, "beatMapper/button/merge", this, GUIButton::momentary, false));
    convert_ = add(new GUIButton(854, 569, "beatMapper/button/convert", this, GUIButton::momentary, false));
    status_ = addText(30, 628, 945, textHeight);
}

// ---------------------------------------------------------------------------
// Playback

void BeatMapper::render(Motor* /*device*/, float** channels, std::int32_t frames) {
    // Counts every call, including the silent ones below.
    renders_.fetch_add(1, std::memory_order_relaxed);
    frames = std::clamp(frames, 0, maximumBlock);
    // Gains ramp across the block from last block's values to the sliders' current values, so a
    // volume change never jumps within a block. For example, with songFrom 0.5, songTo 0.25 and
    // 100 frames the step is -0.0025, so the ramp runs from 0.5 to 0.2475.
    const float songFrom = songGain_;
    const float clickFrom = clickGain_;
    const float songTo = songVolumeValue_.load(std::memory_order_relaxed);
    const float clickTo = clickVolumeValue_.load(std::memory_order_relaxed);
    songGain_ = songTo;
    clickGain_ = clickTo;

    PlaybackLock hold;
    // Outputs silence when stopped, with no song, or for an empty block; the gains were still
    // updated above.
    if (!playing_ || song_ == nullptr || frames == 0) {
        zeroFloats(channels[0], frames);
        zeroFloats(channels[1], frames);
        return;
    }
    const std::int32_t position = playStart_ + played_;
    // A beat lies inside this block when the beats found at its start and end differ. The click is
    // triggered at most once per block, at the offset of the later beat: position 1000, 512 frames
    // and that beat at 1200 give triggerAfter(200).
    const std::int32_t first = beats_->findBeat(position);
    const std::int32_t last = beats_->findBeat(position + frames);
    if (first != last && metronome_ != nullptr) metronome_->triggerAfter((*beats_)[last].position - position);

    float** samples = song_->read(position, frames, true);
    // A mono song feeds its single channel to both outputs.
    const bool mono = song_->format()->channels < 2;
    rampFloats(ramp_.get(), frames, songFrom, (songTo - songFrom) / static_cast<float>(frames));
    multiplyFloats(ramp_.get(), samples[0], channels[0], frames);
    multiplyFloats(ramp_.get(), samples[mono ? 0 : 1], channels[1], frames);
    played_ += frames;
    // Mixes the click into the already written channels, ramping from the old to the new click
    // volume.
    if (metronome_ != nullptr) metronome_->process(channels, frames, clickFrom, clickTo);
}

// Negative positions start at 0. The first locked block stops playback and resets the counters;
// the second primes the reader at the new position before playback resumes.
void BeatMapper::startPlayback(std::int32_t position) {
    if (song_ == nullptr) return;
    position = std::max(position, 0);
    {
        PlaybackLock hold;
        playing_ = false;
        playStart_ = position;
        played_ = 0;
    }
    PlaybackLock hold;
    song_->read(position, primingFrames, false);
    playing_ = true;
}

void BeatMapper::stopPlayback() {
    PlaybackLock hold;
    playing_ = false;
}

bool BeatMapper::isPlaying() {
    PlaybackLock hold;
    return playing_;
}

std::int64_t BeatMapper::playPosition() {
    PlaybackLock hold;
    return static_cast<std::int64_t>(playStart_) + played_;
}

// Takes a snapshot under the lock, then works on the GUI without it. The pointer is shown while
// the position is within the map's total samples; once past the end, playback stops and the
// pointer is hidden.
void BeatMapper::windowTimer(Window* /*window*/) {
    bool playing = false;
    std::int64_t position = 0;
    {
        PlaybackLock hold;
        playing = playing_;
        position = static_cast<std::int64_t>(playStart_) + played_;
    }
    if (playing && beatMap_->totalSamples() >= position) {
        markerMap_->showPointer();
        markerMap_->setPointerPosition(static_cast<int>(position));
        return;
    }
    if (playing) stopPlayback();
    markerMap_->hidePointer();
}

// ---------------------------------------------------------------------------
// The view

int BeatMapper::beatsPerBar() const { return meterGroup_->selectedIndex() + 3; }

float BeatMapper::tempo() const { return bpm_->value(); }

void BeatMapper::refreshView() {
    // Zoom sets the row height: a value of 1 gives 1 pixel, 0 gives 20, and 0.5 gives 10.5,
    // truncated to 10.
    const auto rowHeight = static_cast<std::int32_t>((1.0f - zoom_->value()) * 19.0f + 1.0f);
    // The scroll slider is inverted, so its top value 1 means scroll 0.
    const float scroll = 1.0f - scroll_->value();
    const float bpm = tempo();
    const int beatsPerRow = beatsPerBar();
    bool twoValuesPerColumn = false;
    // The beat map reports whether it packs two values per column, and the marker map lays itself
    // out to match.
    beatMap_->refresh(rowHeight, scroll, mix_->value(), gain_->value(), bpm, beatsPerRow, &twoValuesPerColumn);
    markerMap_->layout(rowHeight, scroll, bpm, beatsPerRow, beatMap_->totalSamples(), twoValuesPerColumn);
}

void BeatMapper::editedAndRefreshed() {
    refreshView();
    window_->setModified(true);
}

void BeatMapper::beatMapWheel(GUIBeatMap* /*map*/, int notches) {
    const float bpm = tempo();
    if (bpm <= 0.0f) return;
    // Samples per row are beats per bar times the rounded samples per beat. At 120 bpm a beat is
    // 22050 samples, so a row is 88200; a 1,000,000-sample song then needs 11 full rows plus a
    // partial one, 12 in all.
    const std::int64_t samplesPerRow = static_cast<std::int64_t>(beatsPerBar()) * rounded(2646000.0f / bpm);
    if (samplesPerRow <= 0) return;
    const std::int64_t length = song_ != nullptr ? song_->length() : 0;
    const std::int64_t rows = length / samplesPerRow + (length % samplesPerRow != 0 ? 1 : 0);
    const auto rowHeight = static_cast<std::int64_t>((1.0f - zoom_->value()) * 19.0f + 1.0f);
    // Rows that do not fit the map's height are the scroll range. With 12 rows, a row height of 10
    // and a height of 250, this is negative, the step is 0, and the wheel does nothing.
    const std::int64_t hiddenRows = rows - beatMap_->height / rowHeight;
    const float step = hiddenRows > 0 ? 1.0f / static_cast<float>(hiddenRows) : 0.0f;
    // Each notch moves by the system's wheel-line count in rows.
    scroll_->setValue(scroll_->value() + static_cast<float>(notches) * static_cast<float>(wheelLines_) * step);
    refreshView();
}

// ---------------------------------------------------------------------------
// Controls

bool BeatMapper::canClose(Window* /*window*/) { return song_ == nullptr || window_->confirmDiscard(); }

bool BeatMapper::isEdited() const { return window_->isModified(); }

void BeatMapper::setEdited(bool edited) { window_->setModified(edited); }

// Volume values go only to the atomics read by render; a tempo change rebuilds the beats and marks
// the map edited; any other slider just redraws.
void BeatMapper::sliderChanged(GUISlider* slider, float value) {
    if (slider == songVolume_) {
        songVolumeValue_.store(value, std::memory_order_relaxed);
    } else if (slider == clickVolume_) {
        clickVolumeValue_.store(value, std::memory_order_relaxed);
    } else if (slider == bpm_) {
        rebuildBeats();
        editedAndRefreshed();
    } else {
        refreshView();
    }
}

void BeatMapper::buttonPressed(GUIButton* button) {
    // Every button press stops playback first.
    stopPlayback();
    if (button == estimateBpm_ || button == cycleBpm_) {
        showWaitCursor();
        if (button == estimateBpm_) {
            estimateTempo();
        } else {
            cycleTempo();
        }
        rebuildBeats();
        editedAndRefreshed();
    } else if (button == clearMarkers_) {
        clearMarkers();
        editedAndRefreshed();
    } else if (button == save_) {
        showWaitCursor();
        save();
        // Momentary buttons that run a long action are released by hand afterwards.
        save_->setUp();
    } else if (button == usePng_) {
        usePngPressed();
    } else if (button == dumpImage_) {
        dumpImage();
    } else if (button == editId_) {
        editId();
    } else if (button == setKey_) {
        setKey();
    } else if (button == load_) {
        loadPressed();
    } else if (button == split_ || button == merge_ || button == convert_) {
        startWalk(button == split_ ? Walk::Split : button == merge_ ? Walk::Merge : Walk::Convert);
        button->setUp();
    }
}

void BeatMapper::buttonReleased(GUIButton* button) {
    // Toggling the PNG button marks the map modified; the press itself was already handled in
    // buttonPressed.
    if (button == usePng_) window_->setModified(true);
}

// Only the meter changes the layout; every group except the file group counts as an edit.
void BeatMapper::groupButtonPressed(GUIButtonManager* group, int /*index*/) {
    if (group == meterGroup_.get()) refreshView();
    if (group != fileGroup_.get()) window_->setModified(true);
}

// Markers can be edited only while the edit-map toggle is down.
bool BeatMapper::isEditable(GUIMarkerMap* /*map*/) { return editMap_->isDown(); }

// After an edit the beats are rebuilt and playback restarts at the edited marker, so the change
// can be heard.
void BeatMapper::markerEdited(GUIMarkerMap* /*map*/, int position) {
    rebuildBeats();
    startPlayback(position);
    editedAndRefreshed();
}

void BeatMapper::markerClicked(GUIMarkerMap* /*map*/, int position) { startPlayback(position); }

// ---------------------------------------------------------------------------
// Loading

void BeatMapper::loadPressed() {
    // Asks to discard only when a song is loaded; WMA files are offered only where they can be
    // read.
    if (song_ == nullptr || window_->confirmDiscard()) {
        std::string path;
        std::string title;
        if (chooseFileToOpen("Audio Files", "wav", "mp3", isWmaAvailable() ? "wma" : nullptr, window_->handle(), path,
                             title, true)) {
            load(path, title);
        }
    }
    load_->setUp();
}

// Dispatches on the dialog's title. For loading, the result is left in analysed_ for load to read
// after the dialog closes.
void BeatMapper::run(DialogProgress* dialog, const std::string& title) {
    if (title == loadingTitle) {
        analysed_ = analysing_ != nullptr && beatMap_->analyse(analysing_, dialog);
    } else if (title == "Splitting Tracks") {
        runWalk(dialog, Walk::Split);
    } else if (title == "Merging Tracks") {
        runWalk(dialog, Walk::Merge);
    } else if (title == "Converting Tracks") {
        runWalk(dialog, Walk::Convert);
    }
}

bool BeatMapper::load(const std::string& path, const std::string& title) {
    stopPlayback();
    // A file held open elsewhere is refused before anything is read.
    if (!canOpenExclusively(path)) {
        showMessage("Cannot Load", "The file is in use (maybe playing), so you cannot beat-map it.");
        load_->setUp();
        return false;
    }
    showWaitCursor();

    std::unique_ptr<Beats> beats;
    SongRecords records;
    // Buffer for the song's fixed 128-byte ID3v1 block.
    std::uint8_t id3v1[128] = {};
    bool hasId3v1 = false;
    std::unique_ptr<ID3v2Tag> id3v2;
    bool hasId3v2 = false;
    ID3Text wmaTags;
    bool hasWmaTags = false;
    std::unique_ptr<AudioFileReader> reader;
    try {
        SongFileOutputs outputs;
        outputs.beats = &beats;
        outputs.records = records.targets();
        outputs.id3v1 = id3v1;
        outputs.hasId3v1 = &hasId3v1;
        outputs.id3v2 = &id3v2;
        outputs.hasId3v2 = &hasId3v2;
        outputs.wmaTags = &wmaTags;
        outputs.hasWmaTags = &hasWmaTags;
        // Only the open is guarded; a StringException from it leaves the current song and map
        // untouched.
        reader = openSongFile(path, outputs);
    } catch (const StringException& error) {
        showMessage("Could not load song.", error.message());
        load_->setUp();
        return false;
    }

    // Without identification texts in the meta-data, the song's own tags
    // stand in: its ID3v2 tag with its ID3v1 block filling what the ID3v2
    // tag leaves empty, else a WMA song's texts.
    SongTags& tags = records.tags;
    if (!records.hasTags) {
        if (hasId3v2 && id3v2 != nullptr) {
            tags.fromId3v2(*id3v2);
            if (hasId3v1) tags.fillEmptyFromId3v1(id3v1);
        } else if (hasId3v1) {
            tags.fromId3v1(id3v1);
        } else if (hasWmaTags) {
            copyText(tags.title, wmaTags.title);
            copyText(tags.artist, wmaTags.artist);
            copyText(tags.album, wmaTags.album);
            copyText(tags.comment, wmaTags.comment);
            copyText(tags.year, wmaTags.year);
        }
    }
    // The ID3v2 tag is not needed once its texts are copied into tags.
    id3v2.reset();

    // An envelope at another resolution than the map's would not line up
    // with it: the song is analysed instead.
    PointsRecord& points = records.points;
    if (records.hasPoints && points.samplesPerLevel == samplesPerValue && points.levelCount > 0) {
        beatMap_->setEnvelope(points.levelCount, points.levels);
        // The record's pointer and count are cleared after the envelope is handed to the map.
        points.levels = nullptr;
        points.levelCount = 0;
    } else {
        // The map's current data is saved so it can be restored if analysis fails or is aborted,
        // leaving the previous song's view intact.
        const std::unique_ptr<GUIBeatMapData> previous = beatMap_->saveData();
        analysing_ = reader.get();
        analysed_ = false;
        { DialogProgress progress(window_.get(), this, loadingTitle, &abort_, 0, 0); }
        analysing_ = nullptr;
        if (!analysed_) {
            beatMap_->restoreData(*previous);
            load_->setUp();
            return false;
        }
    }
    {
        // The reader is swapped under the lock, so render never sees a half-replaced song.
        PlaybackLock hold;
        song_ = std::move(reader);
    }

    songPath_ = path;
    status_->setText(path);
    window_->setFileName(title);
    window_->setModified(false);
    markerMap_->clear();

    const BTSettings& settings = records.settings;
    // Only a stored 3 in strip[1] selects three beats per bar; any other value gives 4.
    int beatsPerBar = settings.strip[1] == 3 ? 3 : 4;
    {
        PlaybackLock hold;
        // Beats stored in the file replace the current set; otherwise the existing set is cleared,
        // all under the lock because render searches it.
        if (beats) {
            beats_ = std::move(beats);
        } else {
            beats_->clear();
        }
    }
    if (beats_->count() > 0) {
        const std::int32_t first = beats_->firstSetBeat();
        // The first set beat selects the beat and bar buttons: beat 6 with 4 beats per bar selects
        // beat 2 of bar 1.
        beatGroup_->select(first % beatsPerBar);
        barGroup_->select((first / beatsPerBar) % 4);
        {
            PlaybackLock hold;
            beats_->dropNegativeBeats();
        }
        beats_->fillMarkerMap(*markerMap_);
    } else {
        beatGroup_->select(0);
        barGroup_->select(0);
    }
    refreshView();

    bpm_->setValue(settings.bpm);
    meterGroup_->select(beatsPerBar - 3);
    if (settings.strip3 != 0) {
        usePng_->setDown();
    } else {
        usePng_->setUp();
    }
    track_->setText(tags.title);
    artist_->setText(tags.artist);
    album_->setText(tags.album);
    label_->setText(records.label);
    comments_->setText(tags.comment);
    year_->setText(tags.year);
    keyText_->setText(records.key.isDefined() ? records.key.name() : "");

    // With no stored beats, a tempo is estimated from the analysed song.
    if (beats_->count() == 0) estimateTempo();
    // Scroll value 1 shows the top of the map.
    scroll_->setValue(1.0f);
    refreshView();
    load_->setUp();
    return true;
}

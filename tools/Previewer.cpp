/*
 * Shows a song's beat map and beat markers in a window and plays the song from a clicked marker.
 * The constructor opens the song with its beats, settings, tags and stored envelope, builds both
 * maps and the controls, and starts playing from frame 0. playing_, startPosition_ and played_ are
 * shared between the user-interface thread and render under lock_, while the slider's volume
 * reaches render through an atomic. seek stops playback, primes the reader at the new place and
 * restarts it. render reads only while playing, and the 50 ms timer moves or hides the marker
 * map's pointer from the current position.
 */
#include "tools/Previewer.h"

#include "audio/AlignedFloats.h"
#include "audio/readers/AudioFileReader.h"
#include "audio/readers/Beats.h"
#include "audio/FloatVectors.h"
#include "audio/output/FormatAudio.h"
#include "audio/readers/SampleDisk.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIMarkerMap.h"
#include "framework/gui/GUISliderHorizontal.h"
#include "framework/Log.h"
#include "framework/StringException.h"
#include "framework/gui/Window.h"
#include "platform/NativeWindow.h"
#include "tools/GUIBeatMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The reader serves blocks of up to one second.
constexpr float readerCacheSeconds = 1.0f;
// A seek reads this many frames at the new position before playback resumes.
constexpr std::int32_t primingFrames = 2048;
// The timer that moves the pointer fires this often.
constexpr unsigned pointerPeriodMs = 50;

}  // namespace

void Previewer::RampRelease::operator()(float* block) const { releaseAligned(block); }

Previewer::Previewer(void* instance, int showCommand, const std::string& path, platform::WindowHandle owner) {
    auto beatMap = std::make_unique<GUIBeatMap>(15, 15, 770, 250, samplesPerValue, this);
    auto markerMap =
        std::make_unique<GUIMarkerMap>(10, 10, 780, 260, 5, samplesPerValue, "beatMapper/marker/square7", this);

    std::unique_ptr<Beats> beats;
    BTSettings settings;
    SongTags tags;
    bool hasTags = false;
    OwnedPoints points;  // the envelope's arrays, freed unless the map takes them
    bool hasPoints = false;
    // Failures to open the song are logged and become "Could not load song."; every refusal then
    // gets the "Could not construct maps. " prefix.
    try {
        try {
            SongFileOutputs outputs;
            outputs.beats = &beats;
            outputs.records.settings = &settings;
            outputs.records.tags = &tags;
            outputs.records.hasTags = &hasTags;
            outputs.records.points = &points.record;
            outputs.records.hasPoints = &hasPoints;
            reader_ = SampleDisk::open(path, true, false, readerCacheSeconds, outputs);
        } catch (const StringException& error) {
            logMessage(error.message(), __FILE__, __LINE__);
            throw StringException("Could not load song.");
        }
        // Without beats there is nothing to lay out, so construction is refused.
        if (!beats) {
            reader_.reset();
            throw StringException("No beat information present.");
        }
        // An envelope of another resolution would not line up with the map.
        if (!hasPoints || points.record.samplesPerLevel != samplesPerValue || points.record.levelCount <= 0) {
            reader_.reset();
            throw StringException("No points available.");
        }
    } catch (const StringException& error) {
        throw StringException("Could not construct maps. " + error.message());
    }

    // The map now owns the levels; nulling them stops OwnedPoints from freeing them too.
    beatMap->setEnvelope(points.record.levelCount, points.record.levels);
    points.record.levels = nullptr;
    points.record.levelCount = 0;
    // Beats at negative positions are dropped before the marker map is filled; the beats are not
    // needed after that.
    beats->dropNegativeBeats();
    beats->fillMarkerMap(*markerMap);
    beats.reset();
    tempo_ = settings.bpm;
    beatsPerRow_ = settings.strip[1];

    // ramp_ holds maximumBlock gains, which is why render clamps every block to that size.
    ramp_.reset(allocateFloats(maximumBlock));
    wheelLines_ = platform::wheelScrollLines();

    WindowParameters parameters;
    parameters.instance = instance;
    parameters.showCommand = showCommand;
    parameters.backgroundKey = "previewer/background/main";
    parameters.title = "Previewer";
    parameters.client = this;
    parameters.owner = owner;
    window_ = std::make_unique<Window>(parameters);
    // The window takes each component, and the raw pointers are kept for later calls.
    beatMap_ = beatMap.get();
    window_->add(beatMap.release());
    markerMap_ = markerMap.get();
    window_->add(markerMap.release());
    stopButton_ = new GUIButton(29, 294, "beatMapper/button/stopPlaying", this, 0, false);
    window_->add(stopButton_);
    slider_ = new GUISliderHorizontal(104, 300, 106, 26, "slider/round20", 0.5f, 0.0f, 1.0f, true, this);
    window_->add(slider_);

    drawMaps();
    if (hasTags) {
        // The buffer has room for both texts plus "[", " | ", "]" and the zero; snprintf cuts
        // anything longer.
        char name[2 * songTextSize + 8];
        std::snprintf(name, sizeof name, "[%s | %s]", tags.title, tags.artist);
        window_->setFileName(name);
    }
    window_->redraw(GUIRectangle(0, 0, window_->width() - 1, window_->height() - 1));
    window_->present();
    // The pointer timer starts, and then playback starts from the song's first frame.
    window_->startTimer(pointerPeriodMs, this);
    seek(0);
}

Previewer::~Previewer() {
    {
        // Playback stops under the lock first, so render returns silence and leaves the reader
        // alone. Only then do the timer, the window and the reader go, in that order.
        std::lock_guard<std::mutex> hold(lock_);
        playing_ = false;
    }
    if (window_) window_->stopTimer();
    window_.reset();
    reader_.reset();
}

void Previewer::drawMaps() {
    bool twoValuesPerColumn = false;
    // The map uses row height 1, mix 0 (envelope only) and gain 1. The marker map's layout takes
    // twoValuesPerColumn from this refresh, so the beat map must be refreshed first.
    beatMap_->refresh(1, scroll_, 0.0f, 1.0f, tempo_, beatsPerRow_, &twoValuesPerColumn);
    markerMap_->layout(1, scroll_, tempo_, beatsPerRow_, beatMap_->totalSamples(), twoValuesPerColumn);
}

void Previewer::seek(std::int32_t position) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        playing_ = false;
        // A negative position starts from 0, and the count of played frames restarts.
        startPosition_ = static_cast<std::uint32_t>(std::max(position, 0));
        played_ = 0;
    }
    // Render reads only while playing, so the reader is the UI thread's here.
    reader_->read(std::max(position, 0), primingFrames, false);
    // Playback resumes only after the priming read. The lock is not held during that read, so
    // render keeps returning silence rather than waiting.
    std::lock_guard<std::mutex> hold(lock_);
    playing_ = true;
}

void Previewer::render(Motor* /*device*/, float** channels, std::int32_t frames) {
    // The block is clamped so it never exceeds the ramp's maximumBlock gains.
    frames = std::clamp(frames, 0, maximumBlock);
    // volume_ is the level reached at the end of the last block, and each block ramps from it to
    // the slider's value. A slider move therefore fades over one block: 0.5 to 1.0 over 512 frames
    // rises about 0.00098 a frame.
    const float previous = volume_;
    const float next = sliderVolume_.load(std::memory_order_relaxed);
    volume_ = next;

    std::lock_guard<std::mutex> hold(lock_);
    // An empty block also returns here, which keeps the ramp step below from dividing by zero.
    if (!playing_ || frames == 0) {
        zeroFloats(channels[0], frames);
        zeroFloats(channels[1], frames);
        return;
    }
    // The position is capped at INT32_MAX, since the reader takes an int32 frame.
    const auto position = static_cast<std::int32_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(startPosition_) + played_, static_cast<std::uint64_t>(INT32_MAX)));
    float** samples = reader_->read(position, frames, true);
    // A mono song plays its one channel on both outputs.
    const bool mono = reader_->format()->channels < 2;
    rampFloats(ramp_.get(), frames, previous, (next - previous) / static_cast<float>(frames));
    multiplyFloats(ramp_.get(), samples[0], channels[0], frames);
    multiplyFloats(ramp_.get(), samples[mono ? 0 : 1], channels[1], frames);
    played_ += static_cast<std::uint32_t>(frames);
}

bool Previewer::isPlaying() {
    std::lock_guard<std::mutex> hold(lock_);
    return playing_;
}

std::int64_t Previewer::playPosition() {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<std::int64_t>(startPosition_) + played_;
}

void Previewer::windowTimer(Window* /*window*/) {
    bool playing = false;
    std::int64_t position = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        playing = playing_;
        position = static_cast<std::int64_t>(startPosition_) + played_;
    }
    // The pointer follows playback while the position is within the map's samples. Past the end,
    // playback stops and the pointer is hidden.
    if (playing && position <= beatMap_->totalSamples()) {
        markerMap_->showPointer();
        markerMap_->setPointerPosition(static_cast<int>(position));
        return;
    }
    if (playing) {
        std::lock_guard<std::mutex> hold(lock_);
        playing_ = false;
    }
    markerMap_->hidePointer();
}

void Previewer::beatMapWheel(GUIBeatMap* /*map*/, int notches) {
    if (tempo_ <= 0.0f || beatsPerRow_ <= 0) return;
    const std::int64_t samplesPerRow =
        static_cast<std::int64_t>(beatsPerRow_) * static_cast<std::int64_t>(2646000.0f / tempo_ + 0.5f);
    if (samplesPerRow <= 0) return;
    const std::int64_t rows = (reader_->length() + samplesPerRow - 1) / samplesPerRow;
    // The map draws rows one pixel high, so its height in pixels is the number of rows shown.
    const std::int64_t hiddenRows = rows - beatMap_->height;
    const float step = hiddenRows > 0 ? 1.0f / static_cast<float>(hiddenRows) : 0.0f;
    // Each notch moves wheelLines_ rows, and positive notches move toward the top. For example,
    // with 100 hidden rows and 3 lines, one notch lowers scroll by 0.03.
    scroll_ = std::clamp(scroll_ - step * static_cast<float>(wheelLines_) * static_cast<float>(notches), 0.0f, 1.0f);
    drawMaps();
}

// A click on a marker plays from its position.
void Previewer::markerClicked(GUIMarkerMap* /*map*/, int position) { seek(position); }

// Any marker edit ends the program through fatalError.
void Previewer::markerEdited(GUIMarkerMap* /*map*/, int /*position*/) { fatalError("uh?", __FILE__, __LINE__); }

void Previewer::buttonPressed(GUIButton* button) {
    // Only the stop button stops playback; other buttons are ignored.
    if (button != stopButton_) return;
    std::lock_guard<std::mutex> hold(lock_);
    playing_ = false;
}

void Previewer::sliderChanged(GUISlider* /*slider*/, float value) {
    // render picks up the new volume at its next block and ramps to it.
    sliderVolume_.store(value, std::memory_order_relaxed);
}

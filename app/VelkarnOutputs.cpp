// Velkarn as the outputs' producer: the render callback (the beat mapper's
// playback, pre-listening on output 1, the main mix with its limiter and
// meters) and the two output slots with the sinks waiting for a device.
#include "app/Velkarn.h"

#include "app/MixerParameters.h"
#include "app/panels/PanelDecks.h"
#include "app/panels/PanelEffects.h"
#include "app/panels/PanelListen.h"
#include "app/panels/PanelSettings.h"
#include "audio/output/AudioDeviceList.h"
#include "audio/output/AudioSink.h"
#include "audio/deck/CrossfadeCurve.h"
#include "audio/output/DirectSoundOut.h"
#include "audio/buffers/FIFO.h"
#include "audio/FloatVectors.h"
#include "audio/units/Limiter.h"
#include "audio/output/Motor.h"
#include "audio/deck/TrackAudio.h"
#include "audio/output/WaveOut.h"
#include "framework/StringException.h"
#include "framework/Support.h"
#include "tools/BeatMapper.h"
#include "tools/Browser.h"

// ---------------------------------------------------------------------------
// The render callback

namespace {

// Once per block of the main output: a level rises at once to a louder
// peak and falls slowly otherwise.
void updateMeters(std::atomic<float> (&levels)[2], const float (&peaks)[2]) {
    for (int c = 0; c < 2; ++c) {
        const float level = levels[c].load(std::memory_order_relaxed);
        levels[c].store(peaks[c] > level ? peaks[c] : level * 0.9f + peaks[c] * 0.1f, std::memory_order_relaxed);
    }
}

}  // namespace

// Called once per block by each output device. Both buffers are zeroed first because the paths
// below mix into them or leave them as they are, so every early return yields silence.
void Velkarn::render(Motor* device, float** channels, std::int32_t frames) {
    zeroFloats(channels[0], frames);
    zeroFloats(channels[1], frames);

    // While a beat mapper is open it takes over: it plays only on output 0, output 1 stays silent,
    // and neither the sample clock nor the meters move, since only renderMainMix advances them.
    if (BeatMapper* mapper = beatMapper_.load(std::memory_order_acquire)) {
        if (device == output_(0)) mapper->render(device, channels, frames);
        return;
    }
    // Not playing: both outputs stay silent and the sample clock stands still.
    if (!playing_.load(std::memory_order_relaxed)) {
        // The waiting mix is silent, and the meters fall as on silence.
        if (device == output_(0)) updateMeters(meterLevels_, {0.0f, 0.0f});
        return;
    }

    // Output 1 gets the pre-listening path. Every other device goes to the main mix, which is the
    // one place the clock and the meters advance.
    if (device == output_(1)) {
        renderSecondOutput(device, channels, frames);
        return;
    }
    renderMainMix(channels, frames);
}

// True only when both slots hold wave-out devices with the same device id. An empty slot, or a
// DirectSound device on either side, never silences.
bool Velkarn::secondOutputIsSilenced(Motor* second) const {
    Motor* main = output_(0);
    return main != nullptr && second != nullptr && main->isWaveOut() && second->isWaveOut() &&
           main->deviceId() == second->deviceId();
}

// The box appears at most once per opened device: openOutputDevice clears the flag, and later
// calls return early.
void Velkarn::noticePrelistening() {
    if (silentPrelisteningTold_ || !secondOutputIsSilenced(output_(1))) return;
    silentPrelisteningTold_ = true;
    showMessage("Pre-Listening Is Silent",
                "Audio device 2 is the same wave-out device as audio device 1, which cannot play twice, so "
                "pre-listening stays silent. Choose another device on the OUTPUT 2 settings page, or DIRECTSOUND on "
                "the OUTPUT 1 page.");
}

// Order of priority: both deck listeners running, then an open browser, then the cue FIFO of the
// cued deck, and otherwise silence from the zeroed buffers.
void Velkarn::renderSecondOutput(Motor* second, float** channels, std::int32_t frames) {
    // The same wave-out device never plays twice.
    if (secondOutputIsSilenced(second)) return;
    if (second_[0]->running() && second_[1]->running()) {
        float gains[2];
        panelListen_->listenGains(gains[0], gains[1]);
        const std::int64_t now = currentSampleTime();
        const std::int64_t listenStart = panelListen_->listenStartTime();
        for (int d = 0; d < decks; ++d) {
            // Places each deck's listen start on the shared clock. For example, now 48000,
            // basePosition 10000 and listenStart 4000 give time 54000.
            const std::int64_t time = now + (second_[d]->basePosition() - listenStart);
            // Same argument order as the main mix. There is no cue FIFO, cutoffs and effect
            // amounts are zero both before and after, and filter mode is on both times; only the
            // gain has a real previous/current pair.
            second_[d]->mixInto(channels, nullptr, listenGainPrevious_[d], gains[d], 0.0f, 0.0f, 0.0f, 0.0f, true,
                                true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, time,
                                frames);
            // Kept so the next block's previous gain matches this block's current one.
            listenGainPrevious_[d] = gains[d];
        }
        return;
    }
    if (Browser* open = browser_.load(std::memory_order_acquire)) {
        open->render(second, channels, frames);
        return;
    }
    // -1 means no deck is cued. The FIFO is filled by renderMainMix for the cued deck on output 0
    // and drained here on output 1.
    if (panelDecks_->cueDeck() != -1) cueFifo_->read(second, channels, frames);
}

void Velkarn::renderMainMix(float** channels, std::int32_t frames) {
    const MixerParameters& mixer = *mixer_;
    const float x = mixer.value(MixerParameters::crossfader);
    const float main = mixer.value(MixerParameters::mainVolume);
    const float deckGain[2] = {mixer.value(MixerParameters::deck0Gain), mixer.value(MixerParameters::deck1Gain)};
    const float upper[2] = {mixer.value(MixerParameters::deck0UpperCutoff),
                            mixer.value(MixerParameters::deck1UpperCutoff)};
    const float lower[2] = {mixer.value(MixerParameters::deck0LowerCutoff),
                            mixer.value(MixerParameters::deck1LowerCutoff)};
    // Filter mode counts as on only when the parameter is exactly 1.0; any other value is off.
    const bool filterMode[2] = {mixer.value(MixerParameters::deck0FilterMode) == 1.0f,
                                mixer.value(MixerParameters::deck1FilterMode) == 1.0f};
    const float effect[2] = {mixer.value(MixerParameters::deck0EffectLevel),
                             mixer.value(MixerParameters::deck1EffectLevel)};

    const float knee = panelSettings_->deckGain();
    float crossfade[2];
    // Splits the crossfader position into two deck gains, shaped by the deck-gain setting from the
    // settings panel.
    crossfadeGains(x, knee, crossfade[0], crossfade[1]);

    // The beat period turns tempo-based effect settings into delay times and flanger rates for
    // this block.
    const float p = beatPeriod_.load(std::memory_order_relaxed);
    float delayTime[2], delayLevel[2], flangerRate[2], flangerLevel[2], reverb[2];
    panelEffects_->delayTimes(delayTime, p);
    panelEffects_->delayAmounts(delayLevel);
    panelEffects_->flangerRates(flangerRate, p);
    panelEffects_->flangerAmounts(flangerLevel);
    panelEffects_->reverbSizes(reverb);

    const int cueDeck = panelDecks_->cueDeck();
    // Only this callback advances the clock, so one read serves both decks.
    const std::int64_t now = currentSampleTime();
    for (int d = 0; d < decks; ++d) {
        // The three gains multiply: crossfade 0.5, main 0.8 and deck gain 1.0 give 0.4.
        const float gain = crossfade[d] * main * deckGain[d];
        // Only the cued deck copies its signal into the cue FIFO; the other deck passes null.
        FIFO* cue = d == cueDeck ? cueFifo_.get() : nullptr;
        playback_[d]->mixInto(channels, cue, gainPrevious_[d], gain, upperCutoffPrevious_[d], upper[d],
                              lowerCutoffPrevious_[d], lower[d], filterModePrevious_[d], filterMode[d],
                              effectPrevious_[d], effect[d], delayTimePrevious_[d], delayTime[d],
                              delayLevelPrevious_[d], delayLevel[d], flangerRatePrevious_[d], flangerRate[d],
                              flangerLevelPrevious_[d], flangerLevel[d], reverbPrevious_[d], reverb[d],
                              now, frames);
        // Every previous value takes the value just used, so the next block starts where this one
        // ended. Skipping any of these would make the next block start again from an older value.
        gainPrevious_[d] = gain;
        upperCutoffPrevious_[d] = upper[d];
        lowerCutoffPrevious_[d] = lower[d];
        filterModePrevious_[d] = filterMode[d];
        effectPrevious_[d] = effect[d];
        delayTimePrevious_[d] = delayTime[d];
        delayLevelPrevious_[d] = delayLevel[d];
        flangerRatePrevious_[d] = flangerRate[d];
        flangerLevelPrevious_[d] = flangerLevel[d];
        reverbPrevious_[d] = reverb[d];
    }

    // The limiter runs on the sum of both decks. Peaks are taken afterwards, so the meters show
    // the limited output.
    limiter_->process(channels, frames);
    const float peaks[2] = {peakLevel(channels[0], frames), peakLevel(channels[1], frames)};
    {
        std::lock_guard<std::mutex> hold(timeLock_);
        // The clock moves only after the block is mixed, so every deck in this block used the same
        // value of now.
        sampleTime_ += frames;
    }
    updateMeters(meterLevels_, peaks);
}

// ---------------------------------------------------------------------------
// Output devices

void Velkarn::passOutputLocks() {
    // Registers this object as the client of each output slot that holds a device; empty slots are
    // skipped.
    for (int i = 0; i < 2; ++i) {
        if (Motor* device = output_(i)) device->setClient(this);
    }
}

// Empty slot: nothing to stop, list or delete.
void Velkarn::releaseOutput(int index) {
    Motor* device = output_(index);
    if (device == nullptr) return;
    // Stopped first: no block of it is under way once the slot is empty.
    device->stop();
    outputs_[index].store(nullptr, std::memory_order_release);
    AudioSink* sinks[Motor::maxSinks];
    std::int32_t count = 0;
    device->listSinks(sinks, count);
    // The device's sinks replace any earlier waiting list for this slot, so the next device opened
    // here picks them up.
    waiting_[index].assign(sinks, sinks + count);
    // The other output may be comparing itself with this one.
    passOutputLocks();
    delete device;
}

void Velkarn::openOutputDevice(int output, bool directSound, const std::string& name, float latencyMs) {
    // Any old device goes first; its sinks then wait for the new one. Clearing the flag lets the
    // silent-pre-listening box appear again for the new pairing.
    releaseOutput(output);
    silentPrelisteningTold_ = false;
    Motor* device = nullptr;
    if (directSound) {
        try {
            // A construction failure shows a box and leaves device null. The slot then stays empty
            // and its sinks stay waiting.
            device = new DirectSoundOut(devices_->directSoundGuid(name.c_str()), format_, latencyMs, this,
                                        mainWindow_.get());
        } catch (const StringException&) {
            showMessage("Device Trouble", "Could not open DirectSoundOut device.");
        }
    } else {
        try {
            device = new WaveOut(devices_->waveOutDeviceId(name.c_str()), format_, latencyMs, this);
        } catch (const StringException&) {
            showMessage("Device Trouble", "Could not open WaveOut device.");
        }
    }
    if (device == nullptr) return;
    // Each waiting sink is linked both ways: added to the device and attached to it.
    for (AudioSink* sink : waiting_[output]) {
        device->addSink(sink);
        sink->attach(device);
    }
    waiting_[output].clear();
    // Stored last, so the slot shows the device only once its sinks are attached.
    outputs_[output].store(device, std::memory_order_release);
}

void Velkarn::closeOutputDevice(int output) { releaseOutput(output); }

void Velkarn::startOutputDevice(int output) {
    if (Motor* device = output_(output)) device->start();
}

void Velkarn::stopOutputDevice(int output) {
    if (Motor* device = output_(output)) device->stop();
}

void Velkarn::stopSecondRenderers() {
    for (int d = 0; d < decks; ++d) second_[d]->stopThread();
}

// Output 0 open: the sink joins it now. Otherwise the sink waits in slot 0's list until a device
// is opened there.
void Velkarn::tapMainOutput(AudioSink* sink) {
    if (Motor* device = output_(0)) {
        device->addSink(sink);
    } else {
        waiting_[0].push_back(sink);
    }
}

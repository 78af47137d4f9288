/*
 * Renders a stereo deck's beats ahead into four rings of `frames` samples and mixes the finished
 * frames into the output. The render thread's renderLoop, or a direct caller, runs renderNextBeat,
 * which writes one beat at a time at the write position through the song that holds it, or as
 * silence. mixInto reads from the base position plus the read position: it sums main and overlap
 * rings, adds noise, optionally copies to a tap, runs filters and effects, ramps the gain into
 * out, then advances the read position. startRendering or startThread must run before any
 * rendering happens. readPosition_ changes only under positionLock_, and the filter and effect
 * units change only under effectsLock_.
 */
#include "audio/deck/TrackAudio.h"

#include "audio/AlignedFloats.h"
#include "audio/buffers/FIFO.h"
#include "audio/FloatVectors.h"
#include "audio/deck/Songs.h"
#include "audio/deck/TrackInfo.h"
#include "audio/units/UnitDelay.h"
#include "audio/units/UnitFilterButterworth32.h"
#include "audio/units/UnitFlanger.h"
#include "audio/units/UnitNoise.h"
#include "audio/units/UnitReverbSteiglitzMC.h"
#include "framework/CriticalSections.h"
#include "framework/Log.h"

#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {
constexpr int decksLock = 2;
constexpr float noiseAmplitude = 0.000001f;
// Parameter slots of a block: each ramps from its first to its second value.
enum Parameter { firstCutoff, secondCutoff, effectLevel, delayTime, delayFeedback, flangerFrequency,
                 // parameterCount sizes the from and to arrays built in mixInto, whose
                 // initialisers must keep this order.
                 flangerDepth, reverbScale, parameterCount };
// block = main + overlap over count frames.
void addRings(const float* main, const float* overlap, float* block, std::int32_t count) {
    std::int32_t i = 0;
    // Blocks of four, then a scalar tail; a count of zero runs neither loop, which happens when
    // nothing wraps.
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_ps(block + i, _mm_add_ps(_mm_loadu_ps(main + i), _mm_loadu_ps(overlap + i)));
    }
    for (; i < count; ++i) block[i] = main[i] + overlap[i];
}

// out[c][i] += (from x (1 - a) + to x a) x block[c][i], a = i / count, for
// both channels: the gain ramp, each gain computed as one frame would.
void mixRamped(float* const* block, float* const* out, float from, float to, std::int32_t count) {
    // The gain reaches (count - 1) / count of the way: count 4, from 0, to 1 gives 0, 0.25, 0.5,
    // 0.75.
    const float perFrame = 1.0f / static_cast<float>(count);
    const __m128 perFrames = _mm_set1_ps(perFrame);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 froms = _mm_set1_ps(from);
    const __m128 tos = _mm_set1_ps(to);
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // Lanes i .. i + 3 are converted and scaled exactly as the tail computes a single frame,
        // so every gain matches it.
        const __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(i, i + 1, i + 2, i + 3)), perFrames);
        const __m128 gain = _mm_add_ps(_mm_mul_ps(froms, _mm_sub_ps(one, a)), _mm_mul_ps(tos, a));
        for (int c = 0; c < 2; ++c) {
            _mm_storeu_ps(out[c] + i, _mm_add_ps(_mm_loadu_ps(out[c] + i), _mm_mul_ps(gain, _mm_loadu_ps(block[c] + i))));
        }
    }
    for (; i < count; ++i) {
        const float a = static_cast<float>(i) * perFrame;
        const float gain = from * (1.0f - a) + to * a;
        for (int c = 0; c < 2; ++c) out[c][i] += gain * block[c][i];
    }
}

}  // namespace

TrackAudio::TrackAudio(std::int32_t frames, const FormatAudio& format, float minimumTempo, bool withFilters,
                       bool withEffects, float crossfadeKnee)
    : frames_(frames), format_(format), crossfadeKnee_(crossfadeKnee) {
    if (format.channels != 2) fatalError("TrackAudio does stereo only.", __FILE__, __LINE__);
    // Rings 0 and 1 are the main left and right, 2 and 3 the overlap left and right, as mixInto
    // reads them.
    for (float*& ring : rings_) ring = allocateZeroedFloats(frames);
    for (int c = 0; c < 2; ++c) {
        block_[c] = allocateZeroedFloats(maximumBlock);
        scratch_[c] = allocateZeroedFloats(maximumBlock);
    }
    noise_ = std::make_unique<UnitNoise>(format, noiseAmplitude);
    // Both filters are made together, so processBlock may use highPass_ whenever lowPass_ exists.
    if (withFilters) {
        lowPass_ = std::make_unique<UnitFilterButterworth32>(format, UnitFilterButterworth32::lowPass, 1);
        highPass_ = std::make_unique<UnitFilterButterworth32>(format, UnitFilterButterworth32::highPass, 1);
    }
    if (withEffects) {
        // The delay's size grows as minimumTempo falls: a minimumTempo of 60 gives ceil(12) = 12.
        delay_ = std::make_unique<UnitDelay>(std::ceil(720.0f / minimumTempo), format);
        flanger_ = std::make_unique<UnitFlanger>(format);
        reverb_ = std::make_unique<UnitReverbSteiglitzMC>(format);
    }
}

TrackAudio::~TrackAudio() {
    // The render thread is joined before the rings it writes are released.
    stopThread();
    for (float* ring : rings_) releaseAligned(ring);
    for (int c = 0; c < 2; ++c) {
        releaseAligned(block_[c]);
        releaseAligned(scratch_[c]);
    }
}

void TrackAudio::startRendering(Songs& songs, TrackInfo& trackInfo, std::int64_t basePosition,
                                std::int32_t baseBeat) {
    // A call while active changes nothing. active_ is stored last with release, so a render that
    // acquires it sees the new songs, track info and positions.
    if (active_.load()) return;
    songs_ = &songs;
    trackInfo_ = &trackInfo;
    basePosition_.store(basePosition);
    baseBeat_ = baseBeat;
    {
        std::lock_guard<std::mutex> lock(positionLock_);
        readPosition_.store(0);
    }
    writePosition_.store(0);
    nextBeat_ = 0;
    stopRequested_.store(false);
    active_.store(true, std::memory_order_release);
}

void TrackAudio::startThread(Songs& songs, TrackInfo& trackInfo, std::int64_t basePosition, std::int32_t baseBeat) {
    if (active_.load()) return;
    startRendering(songs, trackInfo, basePosition, baseBeat);
    if (!thread_.start([this] { renderLoop(); })) {
        fatalError("Could not create thread.", __FILE__, __LINE__);
    }
    // This tells stopThread whether there is a thread to join.
    threadRunning_ = true;
}

void TrackAudio::stopThread() {
    // Without a thread, only active_ is cleared; mixInto then treats nothing as ready and outputs
    // silence.
    if (threadRunning_) {
        stopRequested_.store(true);
        thread_.join();
        threadRunning_ = false;
    }
    active_.store(false, std::memory_order_release);
}

void TrackAudio::renderLoop() {
    // Rendering ahead must not starve behind a busy machine's other work.
    platform::raiseCurrentThreadPriority();
    while (!stopRequested_.load()) {
        enterCriticalSection(decksLock);
        // Each render holds the shared decks critical section; an idle result (inactive, or no
        // room) sleeps 50 ms before trying again.
        const bool idle = renderNextBeat(*songs_, *trackInfo_, false, 0);
        leaveCriticalSection(decksLock);
        if (idle) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::int32_t TrackAudio::overlapFrames() const {
    // Rounded to the nearest frame: 44100 Hz at 10 ms gives 441 + 0.5, truncated to 441.
    return static_cast<std::int32_t>(static_cast<float>(format_.sampleRate) * overlapMs_.load() * 0.001f + 0.5f);
}

// Frames written but not yet read; the two loads are not taken together under positionLock_.
std::int64_t TrackAudio::framesAhead() const { return writePosition_.load() - readPosition_.load(); }

bool TrackAudio::renderNextBeat(Songs& songs, TrackInfo& trackInfo, bool reseat, std::int32_t beat) {
    if (!active_.load(std::memory_order_acquire)) return true;
    std::int64_t read = 0;
    {
        std::lock_guard<std::mutex> lock(positionLock_);
        // Read under positionLock_, the lock mixInto's fetch_add holds.
        read = readPosition_.load();
    }
    const std::int32_t n = overlapFrames();
    const std::int64_t base = basePosition_.load();
    std::int64_t write = writePosition_.load();
    if (reseat) {
        // The output has played what lies before the read position: a
        // re-render starts no earlier than the first beat that begins at or
        // after it (so never before ring frame 0).
        const std::int64_t played = base + read;
        TrackBeat record = trackInfo.beatAt(beat);
        if (record.position < played) {
            beat = std::max(beat, trackInfo.beatIndexAt(played));
            record = trackInfo.beatAt(beat);
            // A grid whose beats do not begin after the played frames within
            // a few beats (changed under the render) re-renders nothing now.
            for (int step = 0; record.position < played && step < 4; ++step) record = trackInfo.beatAt(++beat);
        }
        // The write position only moves back, onto a beat at or after the played frames; otherwise
        // the render goes on where it was.
        if (record.position >= played && base + write > record.position) {
            write = record.position - base;
            writePosition_.store(write);
            // nextBeat_ counts from baseBeat_, so the deck beat rendered next is the beat found.
            nextBeat_ = beat - baseBeat_;
        }
    }
    if (write < 0) fatalError("Zeg mannekes!", __FILE__, __LINE__);
    // Free ring frames: with frames_ 1000, read 200 and write 700, room is 200 + 1000 - 700 = 500.
    const std::int64_t room = write >= read ? read + frames_ - write : frames_;
    const std::int32_t deckBeat = baseBeat_ + nextBeat_;
    const std::int32_t count = trackInfo.record(deckBeat).length;
    // The beat's fade-out runs n - n/2 frames past its end (one more than
    // n/2 when n is odd); none of it may reach the frame the output reads.
    if (room < static_cast<std::int64_t>(count) + (n - n / 2)) return true;
    const auto w = static_cast<std::int32_t>(write % frames_);
    // The rings go in the order main left, main right, overlap left, overlap right.
    const DeckRings rings{rings_[0], rings_[1], rings_[2], rings_[3], frames_};
    std::int32_t index = 0;
    if (songs.findSong(deckBeat, &index, nullptr, nullptr, nullptr)) {
        songs.song(index).renderBeat(deckBeat, rings, w, count, n, 2, timeScaling_.load(), crossfadeKnee_.load(std::memory_order_relaxed));
    } else {
        // No song: silence that keeps the previous song's fade-out.
        SongRenderer::renderSilence(rings, w, count, std::min(n, count));
    }
    // A rendered beat returns false, so renderLoop goes straight on to the next beat.
    writePosition_.store(write + count);
    ++nextBeat_;
    return false;
}

void TrackAudio::processBlock(float* const* block, std::int32_t start, std::int32_t n, const float* from,
                              const float* to, bool filterMode) {
    if (lowPass_) {
        // In series both filters run over the block. Otherwise they run in parallel: the block is
        // copied to scratch, low-passed at the second cutoff while the copy is high-passed at the
        // first, and the two are summed.
        if (filterMode) {
            UnitFilterButterworth32::processInSeries(*lowPass_, from[firstCutoff], to[firstCutoff], *highPass_,
                                                     from[secondCutoff], to[secondCutoff], block, start, n);
        } else {
            for (int c = 0; c < 2; ++c) {
                copyFloats(block[c] + start, scratch_[c] + start, n);
            }
            lowPass_->process(block, start, n, from[secondCutoff], to[secondCutoff]);
            highPass_->process(scratch_, start, n, from[firstCutoff], to[firstCutoff]);
            for (int c = 0; c < 2; ++c) {
                addFloats(scratch_[c] + start, block[c] + start, n);
            }
        }
    }
    // The effects run in this order and all share the effect-level ramp; each runs only when it
    // was made and is enabled.
    if (delay_ && delayOn_) {
        delay_->process(block, start, n, from[delayTime], to[delayTime], from[delayFeedback], to[delayFeedback],
                        1.0f, 1.0f, 1.0f, 1.0f, from[effectLevel], to[effectLevel]);
    }
    if (flanger_ && flangerOn_) {
        flanger_->process(block, start, n, from[flangerFrequency], to[flangerFrequency], from[flangerDepth],
                          to[flangerDepth], from[effectLevel], to[effectLevel]);
    }
    if (reverb_ && reverbOn_) {
        reverb_->process(block, start, n, from[reverbScale], to[reverbScale], from[effectLevel], to[effectLevel]);
    }
}

void TrackAudio::mixInto(float* const* out, FIFO* tap, float gainFrom, float gainTo, float firstCutoffFrom,
                         float firstCutoffTo, float secondCutoffFrom, float secondCutoffTo, bool previousFilterMode,
                         bool filterMode, float effectFrom, float effectTo, float delayFrom, float delayTo,
                         float feedbackFrom, float feedbackTo, float flangerFrequencyFrom, float flangerFrequencyTo,
                         float flangerDepthFrom, float flangerDepthTo, float reverbFrom, float reverbTo,
                         std::int64_t outputTime, std::int32_t count) {
    // block_ and scratch_ hold maximumBlock frames. A count of zero or less returns without
    // advancing the read position.
    if (count > maximumBlock) fatalError("Block too big.", __FILE__, __LINE__);
    if (count <= 0) return;
    {
        // Held through the whole block, so the filter order and the effect switches cannot change
        // partway through processing.
        std::lock_guard<std::mutex> lock(effectsLock_);
        const std::int64_t base = basePosition_.load();
        const std::int64_t offset = outputTime - base;
        if (offset < 0) fatalError("Not good.", __FILE__, __LINE__);
        const auto start = static_cast<std::int32_t>(offset % frames_);
        // A change of filter mode resets both filters before they run in the new arrangement.
        if (lowPass_ && filterMode != previousFilterMode) {
            lowPass_->reset();
            highPass_->reset();
        }
        // Frames from the write position less half an overlap on are not
        // final yet (the next beat's fade-in still adds to them), and a
        // ring not yet rendered holds what an earlier render left.
        const std::int64_t finalEnd = active_.load(std::memory_order_acquire)
                                          ? base + writePosition_.load() - overlapFrames() / 2
                                          : outputTime;
        // With outputTime 1000, finalEnd 1200 and count 512, ready is 200; while active, the other
        // 312 frames count as an underrun and are zeroed.
        const auto ready = static_cast<std::int32_t>(std::clamp<std::int64_t>(finalEnd - outputTime, 0, count));
        if (ready < count && active_.load(std::memory_order_acquire)) underrunFrames_ += count - ready;
        // Frames before the ring's end: with frames_ 1000, start 900 and ready 200, there are 100
        // frames at 900 .. 999 and 100 from ring frame 0.
        const std::int32_t first = std::min(ready, frames_ - start);
        for (int c = 0; c < 2; ++c) {
            float* block = block_[c];
            const float* main = rings_[c];
            const float* overlap = rings_[2 + c];
            // The deck signal is main + overlap, taken in up to two pieces
            // where the block wraps at the ring's end.
            addRings(main + start, overlap + start, block, first);
            addRings(main, overlap, block + first, ready - first);
            if (ready < count) zeroFloats(block + ready, count - ready);
        }
        noise_->add(block_, 0, count);
        // The tap gets the deck signal with noise added, before filters, effects and gain.
        if (tap != nullptr) tap->write(block_, count);
        const float from[parameterCount] = {firstCutoffFrom, secondCutoffFrom, effectFrom, delayFrom, feedbackFrom,
                                            flangerFrequencyFrom, flangerDepthFrom, reverbFrom};
        const float to[parameterCount] = {firstCutoffTo, secondCutoffTo, effectTo, delayTo, feedbackTo,
                                          flangerFrequencyTo, flangerDepthTo, reverbTo};
        processBlock(block_, 0, count, from, to, filterMode);
        mixRamped(block_, out, gainFrom, gainTo, count);
    }
    std::lock_guard<std::mutex> lock(positionLock_);
    // The read position advances by the whole count, ready or not, so it stays level with output
    // time.
    readPosition_.fetch_add(count);
}

void TrackAudio::setFilterOrder(std::int32_t order) {
    if (!lowPass_) return;
    // The even order is split between the two filters: order 8 sets each to 4. A track made
    // without filters returns before the check.
    if (order % 2 != 0) fatalError("Filter order must be even.", __FILE__, __LINE__);
    std::lock_guard<std::mutex> lock(effectsLock_);
    lowPass_->setOrder(order / 2);
    highPass_->setOrder(order / 2);
}

void TrackAudio::enableDelay() {
    if (!delay_) return;
    std::lock_guard<std::mutex> lock(effectsLock_);
    // Enabling resets the unit first, so it starts from a cleared state rather than the one it was
    // left in; disabling leaves that state in place.
    delay_->reset();
    delayOn_ = true;
}

void TrackAudio::enableFlanger() {
    if (!flanger_) return;
    std::lock_guard<std::mutex> lock(effectsLock_);
    flanger_->reset();
    flangerOn_ = true;
}

void TrackAudio::enableReverb() {
    if (!reverb_) return;
    std::lock_guard<std::mutex> lock(effectsLock_);
    reverb_->reset();
    reverbOn_ = true;
}

void TrackAudio::disableDelay() {
    if (!delay_) return;
    std::lock_guard<std::mutex> lock(effectsLock_);
    delayOn_ = false;
}

void TrackAudio::disableFlanger() {
    if (!flanger_) return;
    std::lock_guard<std::mutex> lock(effectsLock_);
    flangerOn_ = false;
}

void TrackAudio::disableReverb() {
    if (!reverb_) return;
    std::lock_guard<std::mutex> lock(effectsLock_);
    reverbOn_ = false;
}

/*
 * Renders one deck beat at a time. renderBeat first clamps the overlap and sends paused or empty
 * beats to renderSilence. Otherwise planFit sizes a read of the song span plus margins, and
 * fitToBeat copies, time-scales or resamples that read into the two work buffers. layDownBeat then
 * crossfades the result into the main and overlap rings, and applyGainRamp scales what was
 * written. The work buffers and scratch are allocated once and reused by every beat, so one
 * renderer's calls must not overlap. Every ring write goes through wrap, so a beat may straddle
 * the ring's end.
 */
#include "audio/deck/SongRenderer.h"

#include "audio/AlignedFloats.h"
#include "audio/deck/CrossfadeCurve.h"
#include "audio/FloatVectors.h"
#include "audio/deck/Interpolator.h"
#include "audio/buffers/RingCopy.h"
#include "audio/deck/TimeScaler.h"
#include "framework/Log.h"

#include <algorithm>
#include <cmath>

namespace {

// A position in a ring of `size` frames, for negative positions too.
std::int32_t wrap(std::int64_t position, std::int32_t size) {
    // In C++, % keeps the sign of the dividend, so a negative position gives a negative remainder
    // that is then moved up by size: wrap(-3, 8) is -3 % 8 = -3, then 5. size must be positive.
    const std::int64_t r = position % size;
    return static_cast<std::int32_t>(r < 0 ? r + size : r);
}

void zeroRange(float* ring, std::int32_t size, std::int64_t from, std::int64_t count) {
    // A count of zero or less writes nothing, which renderSilence relies on when a beat is shorter
    // than its overlap.
    for (std::int64_t t = 0; t < count; ++t) ring[wrap(from + t, size)] = 0.0f;
}

}  // namespace

SongRenderer::SongRenderer(Interpolator& interpolator, TimeScaler& timeScaler, float minimumTempo,
                           std::int32_t maximumRead)
    : interpolator_(interpolator),
      timeScaler_(timeScaler),
      workFrames_(static_cast<std::int32_t>((60.0f / minimumTempo + 0.5f) * 44100.0f + 0.5f)),
      maximumRead_(maximumRead) {
    // Zeroed once here and reused by every beat; planFit keeps fitted output within workFrames_
    // and reads within maximumRead_, so neither buffer is outgrown.
    work_[0] = allocateZeroedFloats(workFrames_);
    work_[1] = allocateZeroedFloats(workFrames_);
    scratch_ = allocateZeroedFloats(maximumRead_);
}

// Releases only the three buffers the constructor allocated; the interpolator and time scaler stay
// with the caller.
SongRenderer::~SongRenderer() {
    releaseAligned(work_[0]);
    releaseAligned(work_[1]);
    releaseAligned(scratch_);
}

void SongRenderer::renderSilence(const DeckRings& rings, std::int32_t beatStart, std::int32_t count,
                                 std::int32_t overlap) {
    // Clears exactly the frames a played beat would write. With overlap 100 (half 50) that is the
    // overlap ring at beatStart - 50 .. beatStart - 1, the main stretch, the overlap ring's
    // middle, and the overlap ring at beatStart + count .. beatStart + count + 49.
    const std::int32_t halfOverlap = overlap / 2;
    float* overlapRings[] = {rings.overlapLeft, rings.overlapRight};
    float* mainRings[] = {rings.mainLeft, rings.mainRight};
    for (int c = 0; c < 2; ++c) {
        // The half of the fade-in that falls before the boundary, ending at beatStart - 1.
        zeroRange(overlapRings[c], rings.size, static_cast<std::int64_t>(beatStart) - halfOverlap, halfOverlap);
        zeroRange(mainRings[c], rings.size, beatStart, count);
        // Between the previous beat's tail and the next beat's fade-in, as
        // a played beat leaves it.
        zeroRange(overlapRings[c], rings.size, static_cast<std::int64_t>(beatStart) + (overlap - halfOverlap),
                  std::max(0, count - overlap));
        // Where this beat's own fade-out would end: all overlap - half
        // frames, so that an odd overlap leaves nothing of an earlier render.
        zeroRange(overlapRings[c], rings.size, static_cast<std::int64_t>(beatStart) + count, overlap - halfOverlap);
    }
}

void SongRenderer::renderBeat(SongFrameSource& source, const SongSpan& span, const SongBeat& play,
                              const DeckRings& rings, std::int32_t beatStart, std::int32_t count,
                              std::int32_t overlap, bool timeScaling, float knee) {
    // The clamp runs before the pause check, so a silent beat also clears with the clamped
    // overlap.
    if (overlap > count) {
        // Only a damaged grid or overlap setting gets here; the beat plays
        // with the largest overlap it has room for.
        if (!overlapLogged_) logMessage("Overlap too big.", __FILE__, __LINE__);
        overlapLogged_ = true;
        overlap = count;
    }
    // A paused slot, or a beat of zero or negative length, still clears its stretch, so nothing of
    // an earlier render of these frames is heard.
    if (play.paused || count <= 0) {
        renderSilence(rings, beatStart, std::max(count, 0), overlap);
        return;
    }
    BeatFit fit;
    if (!planFit(span, count, overlap, timeScaling, fit)) {
        if (!tooLongLogged_) {
            logMessage("A beat of " + std::to_string(count) + " frames from " + std::to_string(span.length) +
                           " song frames does not fit: it plays as silence.",
                       __FILE__, __LINE__);
        }
        tooLongLogged_ = true;
        renderSilence(rings, beatStart, count, overlap);
        return;
    }
    // The source's buffers are valid only until its next read, so the fit consumes them before
    // anything else reads.
    float** frames = source.read(fit.readFrom, fit.readFrames, false);
    fitToBeat(frames, source.channels(), fit, play.reversed, timeScaling);
    // The offset makes index 0 of what the lay-down reads stand at output position beatStart -
    // overlap / 2.
    layDownBeat(rings, beatStart, count, overlap, work_[0] + fit.workOffset, work_[1] + fit.workOffset);
    // Unity gain at both ends leaves the laid-down frames unchanged, so the ramp pass is skipped.
    if (play.gainStart == 1.0f && play.gainEnd == 1.0f) return;
    applyGainRamp(rings, play, beatStart, count, overlap, knee);
}

bool SongRenderer::planFit(const SongSpan& span, std::int32_t count, std::int32_t overlap, bool timeScaling,
                           BeatFit& fit) const {
    const std::int32_t halfOverlap = overlap / 2;
    const std::int32_t songLength = span.length;
    fit.ratio = static_cast<float>(count) / static_cast<float>(songLength);
    fit.copied = count == songLength;
    // A copy needs no processing history, so it takes the 4-frame margin even when time scaling is
    // on.
    const std::int32_t margin = timeScaling && !fit.copied ? timeScaler_.frameSize() : 4;
    // Rounded to the nearest song frame: half overlap 50 at ratio 2 is 25.5, which becomes 25.
    const auto halfOverlapInSong = static_cast<std::int32_t>(static_cast<float>(halfOverlap) / fit.ratio + 0.5f);
    // Example: a 22050-frame span fitted to a 44100-frame beat (ratio 2) by the interpolator with
    // overlap 100. readFrames = 22050 + 8 + 50 + 1 = 22109 and fitted = trunc(22109 x 2) + 1 =
    // 44219. The lay-down needs 0 + 44100 + 100 = 44200 of those frames.
    const std::int64_t readFrames = static_cast<std::int64_t>(songLength) + 2 * margin + 2 * halfOverlapInSong + 1;
    // Frames the fit writes: the interpolator one more than the time scaler.
    const std::int64_t fitted =
        fit.copied ? readFrames
                   : static_cast<std::int64_t>(static_cast<double>(readFrames) * fit.ratio) + (timeScaling ? 0 : 1);
    // A copy keeps the read's margin ahead of the span; the time scaler's margin is converted to
    // output frames by ratio; the interpolator's output is used from its first frame. Copy
    // example: count = length = 22050 and overlap 100 give a read starting 54 frames early, so
    // work[4] is 50 frames before the span.
    fit.workOffset = fit.copied ? margin
                                : (timeScaling ? static_cast<std::int32_t>(static_cast<float>(margin) * fit.ratio + 0.5f)
                                               : 0);
    // Every work frame the lay-down reads must have been written.
    if (songLength <= 0 || readFrames > maximumRead_ || fitted > workFrames_ ||
        fit.workOffset + count + overlap > fitted) {
        return false;
    }
    // May be negative for a span near the song's start; the source supplies silence there.
    fit.readFrom = span.position - margin - halfOverlapInSong;
    fit.readFrames = static_cast<std::int32_t>(readFrames);
    return true;
}

void SongRenderer::fitToBeat(float* const* frames, std::int32_t channels, const BeatFit& fit, bool reversed,
                             bool timeScaling) {
    const std::int32_t readFrames = fit.readFrames;
    for (int c = 0; c < 2; ++c) {
        // A mono source feeds its only channel to both work buffers.
        const float* in = frames[channels > 1 ? c : 0];
        float* work = work_[c];
        if (fit.copied) {
            copyFloats(in, work, readFrames);
            // Reversing the whole read, margins included, puts the span's last frame first.
            if (reversed) reverseFloats(work, readFrames);
        } else if (timeScaling) {
            timeScaler_.process(in, work, readFrames, fit.ratio);
            if (reversed) {
                // Only the trunc(readFrames x ratio) samples the time scaler wrote are flipped, so
                // stale work frames never enter the beat.
                const auto flipped = static_cast<std::int32_t>(static_cast<double>(readFrames) * fit.ratio);
                reverseFloats(work, flipped);
            }
        } else {
            // The read frames are the reader's; a reversed slot fits a
            // reversed copy of them, so its margins lie after the span's
            // end and before its start.
            const float* fitFrom = in;
            if (reversed) {
                // scratch_ holds maximumRead_ frames and planFit keeps readFrames within that.
                copyFloats(in, scratch_, readFrames);
                reverseFloats(scratch_, readFrames);
                fitFrom = scratch_;
            }
            interpolator_.process(fitFrom, work, readFrames, fit.ratio, readFrames);
        }
    }
}

void SongRenderer::layDownBeat(const DeckRings& rings, std::int32_t beatStart, std::int32_t count,
                               std::int32_t overlap, const float* fittedLeft, const float* fittedRight) {
    const std::int32_t halfOverlap = overlap / 2;
    const float* fitted[] = {fittedLeft, fittedRight};
    float* mainRings[] = {rings.mainLeft, rings.mainRight};
    float* overlapRings[] = {rings.overlapLeft, rings.overlapRight};
    const float overlapF = static_cast<float>(overlap);
    // Fitted frame j lands at beatStart - overlap / 2 + j. With overlap 100, j 0..49 go to the
    // overlap ring before the boundary at gains 0 .. 0.49, and j 50..99 go to the main ring from
    // beatStart at 0.5 .. 0.99.
    const std::int64_t start = static_cast<std::int64_t>(beatStart) - halfOverlap;
    for (int c = 0; c < 2; ++c) {
        const float* w = fitted[c];
        float* main = mainRings[c];
        float* overlapRing = overlapRings[c];
        for (std::int32_t j = 0; j < count + overlap; ++j) {
            if (j == overlap) {
                // Between the fades, overlap .. count - 1: the beat as it
                // is, and no overlap. Then on to the fade-out.
                const std::int32_t middle = wrap(start + overlap, rings.size);
                copyIntoRing(w + overlap, main, rings.size, middle, count - overlap);
                zeroInRing(overlapRing, rings.size, middle, count - overlap);
                // Skips the middle; the body then goes on to handle j = count as the fade-out's
                // first frame.
                j = count;
                // Happens only with overlap 0, where both fades are empty and overlapF would be a
                // zero divisor.
                if (j == count + overlap) break;
            }
            const std::int32_t at = wrap(start + j, rings.size);
            if (j < halfOverlap) {
                overlapRing[at] = static_cast<float>(j) / overlapF * w[j];
            } else if (j < overlap) {
                main[at] = static_cast<float>(j) / overlapF * w[j];
            } else if (j < count + halfOverlap) {
                // The fade-out mirrors the fade-in. At j = count + 50 (overlap 100) the gain is
                // 0.5, written to the overlap ring at beatStart + count. The next beat's fade-in
                // writes 0.5 to the main ring at that same frame, so the two sum to 1.
                main[at] = (1.0f - static_cast<float>(j - count) / overlapF) * w[j];
            } else {
                overlapRing[at] = (1.0f - static_cast<float>(j - count) / overlapF) * w[j];
            }
        }
    }
}

void SongRenderer::applyGainRamp(const DeckRings& rings, const SongBeat& play, std::int32_t beatStart,
                                 std::int32_t count, std::int32_t overlap, float knee) {
    const std::int32_t halfOverlap = overlap / 2;
    float* mainRings[] = {rings.mainLeft, rings.mainRight};
    float* overlapRings[] = {rings.overlapLeft, rings.overlapRight};
    // A reversed slot runs its ramp backwards over the output, from gainEnd to gainStart.
    const float from = play.reversed ? play.gainEnd : play.gainStart;
    const float to = play.reversed ? play.gainStart : play.gainEnd;
    const float countF = static_cast<float>(count);
    // The linear ramp reaches `to` at t = count and keeps its slope across the fade frames before
    // 0 and after count. With from 1, to 0 and count 1000, t = 250 feeds crossfadeCurve 1 - 0.75 =
    // 0.25.
    const auto gain = [&](std::int64_t t) {
        return crossfadeCurve(1.0f - (from + (static_cast<float>(t) / countF) * (to - from)), knee);
    };
    for (int c = 0; c < 2; ++c) {
        // Covers the same frames layDownBeat wrote, half the overlap before the beat and overlap -
        // half after it. It multiplies in place, so it must follow the lay-down.
        for (std::int64_t t = -halfOverlap; t < 0; ++t) overlapRings[c][wrap(beatStart + t, rings.size)] *= gain(t);
        for (std::int64_t t = 0; t < count; ++t) mainRings[c][wrap(beatStart + t, rings.size)] *= gain(t);
        for (std::int64_t t = count; t < count + overlap - halfOverlap; ++t)
            overlapRings[c][wrap(beatStart + t, rings.size)] *= gain(t);
    }
}

#include "audio/deck/TimeScalerPV.h"

#include "audio/AlignedFloats.h"
#include "audio/FloatVectors.h"
#include "audio/PowerOfTwo.h"
#include "framework/Log.h"

#include <emmintrin.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Clears out[0 .. count) in pieces the vector entries can take.
void clearSamples(float* out, std::int64_t count) {
    constexpr std::int64_t piece = std::numeric_limits<std::int32_t>::max();
    for (std::int64_t done = 0; done < count; done += piece) {
        zeroFloats(out + done, static_cast<std::int32_t>(std::min(piece, count - done)));
    }
}

// The per-frame loops below do in blocks of four what the vector entries
// did one call each, element by element in the same order of operations
// with the same operands first, so every result keeps its bits; fused, they
// pass over the arrays once and keep the stores in the cache.

// time = in x window (in unaligned).
void windowFrame(const float* in, const float* window, float* time, std::int32_t count) {
    for (std::int32_t j = 0; j < count; j += 4) {
        _mm_store_ps(time + j, _mm_mul_ps(_mm_loadu_ps(in + j), _mm_load_ps(window + j)));
    }
}

// out += window x time (out unaligned).
void overlapAddWindowed(const float* window, const float* time, float* out, std::int32_t count) {
    for (std::int32_t j = 0; j < count; j += 4) {
        const __m128 windowed = _mm_mul_ps(_mm_load_ps(window + j), _mm_load_ps(time + j));
        _mm_storeu_ps(out + j, _mm_add_ps(windowed, _mm_loadu_ps(out + j)));
    }
}

// A magnitude times a weight as the constant multiply gives it: a weight of
// one leaves the magnitude, a weight of zero gives zero.
__m128 weighted(__m128 magnitude, float weight) {
    if (weight == 1.0f) return magnitude;
    if (weight == 0.0f) return _mm_setzero_ps();
    return _mm_mul_ps(magnitude, _mm_set1_ps(weight));
}

// interpolated = f x next + (1 - f) x current.
void interpolateMagnitudes(const float* current, const float* next, float f, float* interpolated,
                           std::int32_t count) {
    const float g = 1.0f - f;
    if (f == 1.0f || g == 1.0f || g == 0.0f) {
        // A fraction that rounds to a whole frame (rare).
        for (std::int32_t j = 0; j < count; j += 4) {
            const __m128 fromNext = weighted(_mm_load_ps(next + j), f);
            _mm_store_ps(interpolated + j, _mm_add_ps(fromNext, weighted(_mm_load_ps(current + j), g)));
        }
        return;
    }
    const __m128 fs = _mm_set1_ps(f);
    const __m128 gs = _mm_set1_ps(g);
    for (std::int32_t j = 0; j < count; j += 4) {
        const __m128 fromNext = _mm_mul_ps(_mm_load_ps(next + j), fs);
        _mm_store_ps(interpolated + j, _mm_add_ps(fromNext, _mm_mul_ps(_mm_load_ps(current + j), gs)));
    }
}

// For each mask of four peak tests: the lanes that passed, in order, and
// how many.
struct FoundLanes {
    alignas(16) std::int32_t lanes[4];
    std::int32_t count;
};
constexpr std::array<FoundLanes, 16> foundLanes = [] {
    std::array<FoundLanes, 16> table{};
    for (int mask = 0; mask < 16; ++mask) {
        FoundLanes& entry = table[static_cast<std::size_t>(mask)];
        for (int lane = 0; lane < 4; ++lane) {
            if ((mask >> lane) & 1) entry.lanes[entry.count++] = lane;
        }
    }
    return table;
}();

// phase = expected + (deviation + phase).
void advancePhases(const float* deviation, const float* expected, float* phase, std::int32_t count) {
    for (std::int32_t j = 0; j < count; j += 4) {
        const __m128 advanced = _mm_add_ps(_mm_load_ps(deviation + j), _mm_load_ps(phase + j));
        _mm_store_ps(phase + j, _mm_add_ps(_mm_load_ps(expected + j), advanced));
    }
}

}  // namespace

TimeScalerPV::TimeScalerPV(std::int32_t frameSize, std::int32_t overlap) { setUp(frameSize, overlap); }

TimeScalerPV::~TimeScalerPV() { release(); }

void TimeScalerPV::setFrameSize(std::int32_t frameSize) { setUp(frameSize, overlap_); }

void TimeScalerPV::setOverlap(std::int32_t overlap) { setUp(frameSize_, overlap); }

void TimeScalerPV::setUp(std::int32_t frameSize, std::int32_t overlap) {
    // Checked before anything is released, so that a refused size leaves the
    // scaler as it was.
    if (frameSize < 1 || powerOfTwoAtLeast(frameSize).value != frameSize) {
        fatalError("Frame size is not a power of 2.", __FILE__, __LINE__);
    }
    if (frameSize < 4) fatalError("Frame size is too small.", __FILE__, __LINE__);
    if (overlap < 1 || overlap > frameSize) {
        fatalError("Overlap must lie between 1 and the frame size.", __FILE__, __LINE__);
    }
    release();

    frameSize_ = frameSize;
    overlap_ = overlap;
    hop_ = frameSize / overlap;
    bins_ = frameSize / 2 + 1;

    window_ = allocateFloats(frameSize_);
    fillFloats(1.0f, window_, frameSize_);
    applyHannWindow(window_, frameSize_);

    if (checkPrimitive(zaviFFTInitAlloc_R_32f(&spec_, powerOfTwoAtLeast(frameSize_).order, fftDivideInverseByN,
                                              primitiveHintFast))) {
        std::int32_t bytes = 0;
        checkPrimitive(zaviFFTGetBufSize_R_32f(spec_, &bytes));
        fftBuffer_ = allocateBytes(bytes);
    }

    paddedBins_ = (bins_ + 3) & ~3;
    const std::int64_t perBin = std::int64_t{paddedBins_} + 4;
    interpolated_ = allocateZeroedFloats(perBin);
    outputPhase_ = allocateZeroedFloats(perBin);
    currentMagnitude_ = allocateZeroedFloats(perBin);
    currentPhase_ = allocateZeroedFloats(perBin);
    nextMagnitude_ = allocateZeroedFloats(perBin);
    nextPhase_ = allocateZeroedFloats(perBin);
    deviation_ = allocateZeroedFloats(perBin);
    expected_ = allocateZeroedFloats(perBin);
    time_ = allocateZeroedFloats(2 * std::int64_t{frameSize_});
    spectrum_ = allocateZeroedFloats(2 * std::int64_t{frameSize_});
    peaks_ = reinterpret_cast<std::int32_t*>(allocateBytes(perBin * 4));
    peakOutput_ = allocateZeroedFloats(perBin);
    peakAnalysed_ = allocateZeroedFloats(perBin);
    spanStarts_ = allocateBytes(perBin);
    valleyBits_ = reinterpret_cast<std::uint64_t*>(allocateBytes((perBin + 63) / 64 * 8));

    gain_ = (4.0f / static_cast<float>(overlap_)) * 0.6666667f;
    pi_ = 2.0f * std::acos(0.0f);
    for (std::int32_t bin = 0; bin < bins_; ++bin) {
        expected_[bin] = static_cast<float>(bin) * static_cast<float>(hop_) * pi_ / static_cast<float>(bins_ - 1);
    }
}

void TimeScalerPV::release() {
    if (spec_ != nullptr) checkPrimitive(zaviFFTFree_R_32f(spec_));
    spec_ = nullptr;
    for (float** block : {&window_, &interpolated_, &outputPhase_, &currentMagnitude_, &currentPhase_,
                          &nextMagnitude_, &nextPhase_, &deviation_, &expected_, &time_, &spectrum_,
                          &peakOutput_, &peakAnalysed_}) {
        releaseAligned(*block);
        *block = nullptr;
    }
    releaseAligned(fftBuffer_);
    fftBuffer_ = nullptr;
    releaseAligned(peaks_);
    peaks_ = nullptr;
    releaseAligned(spanStarts_);
    spanStarts_ = nullptr;
    releaseAligned(valleyBits_);
    valleyBits_ = nullptr;
}

void TimeScalerPV::analyse(const float* in, std::int32_t inCount, std::int64_t frame, float* magnitude,
                           float* phase) {
    const std::int64_t first = frame * hop_;
    if (frame < 0 || first + frameSize_ > inCount) {
        zeroFloats(magnitude, bins_);
        zeroFloats(phase, bins_);
        return;
    }
    windowFrame(in + first, window_, time_, frameSize_);
    checkPrimitive(zaviFFTFwd_RToCCS_32f(time_, spectrum_, spec_, fftBuffer_));
    scaleFloats(gain_, spectrum_, frameSize_ + 2);
    cartesianToPolar(reinterpret_cast<const Complex32f*>(spectrum_), magnitude, phase, bins_);
}

// A peak is a bin above its left neighbour, not below its right one and
// above zero (bin 0 has no left neighbour to pass, the last bin no right
// one). Each peak owns the bins from the end of the previous peak's span to
// the first lowest bin between it and the next peak.
//
// Between two peaks the magnitudes fall (or stay) and then rise strictly:
// a rise that stopped would make a peak. So the first lowest bin is the
// last fall before the rise, or the bin after the peak when nothing falls:
// the nearest bin below the next peak that falls from its left neighbour
// or follows a peak. One block pass finds the peaks and those bins, a
// search per peak finds its span's start, and one pass over the bins sets
// the phases with no branch per peak or per span. (Magnitudes with NaN
// have no such shape; the spans then stay inside the peaks found.)
void TimeScalerPV::lockPhasesToPeaks(const float* magnitude) {
    const __m128 zero = _mm_setzero_ps();
    // Bin 0's left neighbour reads as zero, which every peak is above; past
    // the last bin the magnitudes are zero, which no peak is below.
    __m128 left = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(_mm_load_ps(magnitude)), 4));
    __m128 previousPeaks = zero;
    std::uint64_t valleyWord = 0;
    std::int32_t count = 0;
    for (std::int32_t bin = 0; bin < paddedBins_; bin += 4) {
        const __m128 m = _mm_load_ps(magnitude + bin);
        if (bin > 0) left = _mm_loadu_ps(magnitude + bin - 1);
        const __m128 right = _mm_loadu_ps(magnitude + bin + 1);
        const __m128 isPeak = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(m, left), _mm_cmpge_ps(m, right)),
                                         _mm_cmpgt_ps(m, zero));
        const __m128i peakLanes = _mm_castps_si128(isPeak);
        const __m128 afterPeak = _mm_castsi128_ps(
            _mm_or_si128(_mm_slli_si128(peakLanes, 4), _mm_srli_si128(_mm_castps_si128(previousPeaks), 12)));
        previousPeaks = isPeak;
        const auto valleys = static_cast<std::uint64_t>(_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(m, left), afterPeak)));
        valleyWord |= valleys << (bin & 63);
        if ((bin & 63) == 60) {
            valleyBits_[bin >> 6] = valleyWord;
            valleyWord = 0;
        }
        // The block's peaks appended in one store: the lanes of the found
        // ones first (peaks_ has a block of room past the bins).
        const int found = _mm_movemask_ps(isPeak);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(peaks_ + count),
                         _mm_add_epi32(_mm_set1_epi32(bin), _mm_load_si128(reinterpret_cast<const __m128i*>(foundLanes[static_cast<std::size_t>(found)].lanes))));
        count += foundLanes[static_cast<std::size_t>(found)].count;
    }
    if (count == 0) return;
    if ((paddedBins_ & 63) != 0) valleyBits_[paddedBins_ >> 6] = valleyWord;

    std::memset(spanStarts_, 0, static_cast<std::size_t>(paddedBins_));
    for (std::int32_t j = 0; j < count; ++j) {
        const std::int32_t peak = peaks_[j];
        peakOutput_[j] = outputPhase_[peak];
        peakAnalysed_[j] = currentPhase_[peak];
        if (j == 0) continue;
        // The nearest valley bit below the peak.
        std::int32_t word = peak >> 6;
        std::uint64_t below = valleyBits_[word] & ((std::uint64_t{1} << (peak & 63)) - 1);
        while (below == 0 && word > 0) below = valleyBits_[--word];
        if (below != 0) spanStarts_[word * 64 + 63 - __builtin_clzll(below)] = 1;
    }

    std::int32_t span = 0;
    for (std::int32_t bin = 0; bin < bins_; ++bin) {
        span += spanStarts_[bin];
        outputPhase_[bin] = peakOutput_[span] + (currentPhase_[bin] - peakAnalysed_[span]);
    }
    // Each peak keeps its own output phase.
    for (std::int32_t j = 0; j < count; ++j) outputPhase_[peaks_[j]] = peakOutput_[j];
}

// d = (next - current) - expected, wrapped by whole turns:
// d - 2 pi x trunc(d / (2 pi) + 0.5). In range for any finite phase; NaN
// and infinities keep their turns as they are.
void TimeScalerPV::measureDeviation() {
    const __m128 twoPi = _mm_set1_ps(2.0f * pi_);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 inRange = _mm_set1_ps(2.0e9f);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    for (std::int32_t bin = 0; bin < paddedBins_; bin += 4) {
        const __m128 advance = _mm_sub_ps(_mm_load_ps(nextPhase_ + bin), _mm_load_ps(currentPhase_ + bin));
        const __m128 d = _mm_sub_ps(advance, _mm_load_ps(expected_ + bin));
        const __m128 turns = _mm_add_ps(_mm_div_ps(d, twoPi), half);
        const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(turns));
        const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(signBit, turns), inRange);
        const __m128 whole = _mm_or_ps(_mm_and_ps(small, truncated), _mm_andnot_ps(small, turns));
        _mm_store_ps(deviation_ + bin, _mm_sub_ps(d, _mm_mul_ps(twoPi, whole)));
    }
}

void TimeScalerPV::process(const float* in, float* out, std::int32_t inCount, float ratio) {
    const float step = 1.0f / ratio;
    const auto outCount = static_cast<std::int64_t>(static_cast<double>(inCount) * static_cast<double>(ratio));
    if (outCount <= 0) return;
    clearSamples(out, outCount);

    // Only output frames that end inside out are made; input frames that do
    // not lie inside in are never read (analyse gives silence for them).
    const std::int64_t outputFrames = outCount >= frameSize_ ? (outCount - frameSize_) / hop_ + 1 : 0;
    std::int64_t previous = -2;
    for (std::int64_t k = 0; k < outputFrames; ++k) {
        const double t = static_cast<double>(k) * static_cast<double>(step);
        const auto i = static_cast<std::int64_t>(t);
        const auto f = static_cast<float>(t - static_cast<double>(i));

        if (i != previous) {
            if (i == previous + 1) {
                // The next analysis becomes the current one.
                std::swap(currentMagnitude_, nextMagnitude_);
                std::swap(currentPhase_, nextPhase_);
            } else {
                analyse(in, inCount, i, currentMagnitude_, currentPhase_);
                if (previous == -2) copyFloats(currentPhase_, outputPhase_, bins_);
            }
            analyse(in, inCount, i + 1, nextMagnitude_, nextPhase_);
            // Output frames that share their analyses share the deviation.
            measureDeviation();
        }

        // Magnitudes between the two frames.
        const float* magnitude = currentMagnitude_;
        if (f != 0.0f) {
            interpolateMagnitudes(currentMagnitude_, nextMagnitude_, f, interpolated_, paddedBins_);
            magnitude = interpolated_;
        }

        lockPhasesToPeaks(magnitude);

        // Synthesis, overlap-added into out.
        polarToCartesian(magnitude, outputPhase_, reinterpret_cast<Complex32f*>(spectrum_), bins_);
        checkPrimitive(zaviFFTInv_CCSToR_32f(spectrum_, time_, spec_, fftBuffer_));
        overlapAddWindowed(window_, time_, out + k * hop_, frameSize_);

        advancePhases(deviation_, expected_, outputPhase_, paddedBins_);
        previous = i;
    }
}

/*
 * Turns a block of samples from a ring buffer into levels for display columns. spectrumColumns
 * drives the steps. windowedBlock calls prepareLength, which rebuilds the window and the FFT or
 * DFT spec when n changes, then pads, copies, scales and windows the block into time_.
 * mapColumnsToBins refreshes the column table when its key differs, and transform writes
 * magnitudes into spectrum_. The columns are then summed, mapped to levels and, on request,
 * searched for a peak. The buffers are sized once from the capacity; the spec, work buffer,
 * lengths and tableKey_ carry state from one call to the next.
 */
#include "audio/units/DFT.h"

#include "audio/AlignedFloats.h"
#include "audio/FloatVectors.h"
#include "audio/PowerOfTwo.h"
#include "framework/Log.h"
#include "framework/ResponseCurves.h"

#include <algorithm>
#include <cmath>

namespace {

[[noreturn]] void notEnoughSpace() { fatalError("Not enough space allocated for DFT.", __FILE__, __LINE__); }

// trunc(v) as an int32, saturated; NaN gives 0.
std::int32_t truncated(float v) {
    // Only NaN fails v == v. 2147483520 is the largest float below 2^31, so the cast below stays
    // in range; for example 3e9 gives 2147483520.
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483520;
    if (v <= -2147483520.0f) return -2147483520;
    return static_cast<std::int32_t>(v);
}

}  // namespace

DFT::DFT(std::int32_t points, std::int32_t tableSize, bool powerOfTwo) : powerOfTwo_(powerOfTwo) {
    if (points <= 0) fatalError("Cannot do a 0-point DFT.", __FILE__, __LINE__);
    // Example: points 1000 gives capacity 1024 with powerOfTwo, 1000 without.
    capacity_ = powerOfTwo_ ? powerOfTwoAtLeast(points).value : points;
    if (capacity_ < points) notEnoughSpace();
    // Twice the capacity because transform reuses time_ and spectrum_ for complex values.
    time_ = allocateZeroedFloats(2 * std::int64_t{capacity_});
    spectrum_ = allocateZeroedFloats(2 * std::int64_t{capacity_});
    window_ = allocateZeroedFloats(capacity_);
    // At least one entry, so table_.data() always points at storage.
    table_.assign(static_cast<std::size_t>(std::max(tableSize, 1)), 0);
}

DFT::~DFT() {
    // Frees the spec and work buffer before the float buffers go.
    releaseTransform();
    releaseAligned(time_);
    releaseAligned(spectrum_);
    releaseAligned(window_);
}

void DFT::releaseTransform() {
    if (fftSpec_ != nullptr) checkPrimitive(zaviFFTFree_R_32f(fftSpec_));
    fftSpec_ = nullptr;
    if (dftSpec_ != nullptr) checkPrimitive(zaviDFTFree_R_32f(dftSpec_));
    dftSpec_ = nullptr;
    // Zero makes the next prepareLength build a spec whatever length it needs.
    fftLength_ = 0;
    releaseAligned(workBuffer_);
    workBuffer_ = nullptr;
}

void DFT::prepareLength(std::int32_t n) {
    // The early return keeps repeated calls with the same n free of allocation; windowLength_
    // starts at 0, which no valid n matches, so the first block always builds.
    if (n == windowLength_) return;
    if (n <= 0) fatalError("Cannot do a 0-point DFT.", __FILE__, __LINE__);

    const PowerOfTwo padded = powerOfTwoAtLeast(n);
    const std::int32_t length = powerOfTwo_ ? padded.value : n;
    if (length < n || length > capacity_) notEnoughSpace();

    // Bartlett window over the n samples only; the padding gets no weight.
    fillFloats(1.0f, window_, n);
    applyBartlettWindow(window_, n);

    // Block lengths with the same padded length (1000 and 1020 both give 1024) keep the spec and
    // rebuild only the window.
    if (length != fftLength_) {
        releaseTransform();
        std::int32_t bytes = 0;
        if (powerOfTwo_) {
            if (checkPrimitive(
                    zaviFFTInitAlloc_R_32f(&fftSpec_, padded.order, fftDivideForwardByN, primitiveHintFast))) {
                checkPrimitive(zaviFFTGetBufSize_R_32f(fftSpec_, &bytes));
                // fftLength_ is set only when the spec was made.
                fftLength_ = length;
            }
        } else if (checkPrimitive(zaviDFTInitAlloc_R_32f(&dftSpec_, length, fftDivideForwardByN, primitiveHintFast))) {
            checkPrimitive(zaviDFTGetBufSize_R_32f(dftSpec_, &bytes));
            fftLength_ = length;
        }
        workBuffer_ = allocateBytes(bytes);
    }
    transformLength_ = length;
    windowLength_ = n;
}

void DFT::mapColumnsToBins(std::int32_t columns, float from, float to, bool logScale) {
    if (columns < 0) return;
    if (static_cast<std::int64_t>(columns) + 1 > static_cast<std::int64_t>(table_.size())) notEnoughSpace();
    const float a = logScale ? logarithmicScale(from) : from;
    const float b = logScale ? logarithmicScale(to) : to;
    const std::int32_t L = transformLength_;
    // binSpan = L/2 - 1; with L = 1024 it is 511, so linear from 0 to 1 over 4 columns gives entry
    // 2 = trunc(0.5 x 511) = 255.
    const auto binSpan = static_cast<float>(L / 2 - 1);
    for (std::int32_t u = 0; u <= columns; ++u) {
        float v = columns == 0 ? a : a + static_cast<float>(u) * (b - a) / static_cast<float>(columns);
        if (logScale) v = exponentialScale(v);
        // Ranges outside 0..1 would name bins the spectrum does not have.
        table_[static_cast<std::size_t>(u)] = std::clamp(truncated(v * binSpan), 0, std::max(L - 1, 0));
    }
    // spectrumColumns compares against this key to skip the rebuild.
    tableKey_ = {L, columns, from, to, logScale};
}

const float* DFT::windowedBlock(const float* ring, std::int32_t start, std::int32_t n, std::int32_t ringLength) {
    prepareLength(n);
    const std::int32_t L = transformLength_;

    std::int32_t p = 0;
    if (L > n) {
        // Example L = 1024, n = 1000: p = 13; zeros fill 0..12 and 1011..1023, and the samples
        // then fill 13..1012, leaving 11 zeros after them.
        p = (L - n) / 2 + 1;
        zeroFloats(time_, p);
        zeroFloats(time_ + L - p, p);
    }

    // From the ring, in pieces where it wraps.
    std::int32_t position = ringLength > 0 ? ((start % ringLength) + ringLength) % ringLength : 0;
    for (std::int32_t copied = 0; copied < n && ringLength > 0;) {
        const std::int32_t piece = std::min(n - copied, ringLength - position);
        copyFloats(ring + position, time_ + p + copied, piece);
        copied += piece;
        position = 0;
    }

    // L / n (1.024 for 1000 in 1024) makes up for the energy the zero padding lacks.
    scaleFloats(static_cast<float>(L) / static_cast<float>(n), time_ + p, n);
    multiplyFloats(window_, time_ + p, n);
    return time_;
}

void DFT::transform() {
    const std::int32_t L = transformLength_;
    // Magnitudes of the full conjugate-symmetric spectrum into spectrum_;
    // a transform that failed (and was logged) leaves silence.
    const PrimitiveStatus status = powerOfTwo_ ? zaviFFTFwd_RToPerm_32f(time_, spectrum_, fftSpec_, workBuffer_)
                                               : zaviDFTFwd_RToPerm_32f(time_, spectrum_, dftSpec_, workBuffer_);
    if (!checkPrimitive(status)) {
        // Only the L magnitudes that columns read are cleared.
        zeroFloats(spectrum_, L);
        return;
    }
    // After this, time_ holds complex values and no longer the windowed block: the perm spectrum
    // is expanded into it (2L floats fit in 2 x capacity), then its magnitudes go back into
    // spectrum_.
    auto* complex = reinterpret_cast<Complex32f*>(time_);
    expandPermSpectrum(spectrum_, complex, L);
    complexMagnitudes(complex, spectrum_, L);
}

void DFT::spectrumColumns(const float* ring, std::int32_t start, std::int32_t n, std::int32_t ringLength,
                          std::int32_t columns, float from, float to, bool logScale, float* out, bool findPeak,
                          float& peakFraction, std::int32_t& peakColumnLow, std::int32_t& peakColumnHigh) {
    // Negative columns leave out and the peak outputs untouched.
    if (columns < 0) return;
    windowedBlock(ring, start, n, ringLength);
    const std::int32_t L = transformLength_;
    // A new n can change L, which also forces a new table.
    if (tableKey_.length != L || tableKey_.columns != columns || tableKey_.from != from || tableKey_.to != to ||
        tableKey_.logScale != logScale) {
        mapColumnsToBins(columns, from, to, logScale);
    }
    transform();

    const float* magnitude = spectrum_;
    const std::int32_t* entry = table_.data();
    // Column u sums bins entry[u] .. entry[u+1]-1; when the next entry is not larger it takes
    // entry[u] alone.
    for (std::int32_t u = 0; u < columns; ++u) {
        float sum = magnitude[entry[u]];
        for (std::int32_t bin = entry[u] + 1; bin < entry[u + 1]; ++bin) sum += magnitude[bin];
        out[u] = sum;
    }
    out[columns] = magnitude[entry[columns]];

    // Levels: -45 dB .. 0 dB onto 0 .. 1, with 1e-6 as the floor.
    const std::int32_t values = columns + 1;
    // ln(v) x 40/(90 ln 10) is (4/9) log10 v: v = 0.1 gives 1 - 4/9 = 0.556, and the 1e-6 floor
    // gives 1 - 6 x 4/9 = -1.667.
    raiseFloatsTo(out, values, 0.000001f);
    logFloats(out, values);
    scaleFloats(static_cast<float>(40.0 / 90.0 / std::log(10.0)), out, values);
    offsetFloats(1.0f, out, values);

    if (findPeak) {
        const std::int32_t first = entry[0];
        // Searches bins entry[0] .. entry[columns], at least one bin.
        const std::int32_t count = std::max(entry[columns] - first + 1, 1);
        float largest = 0.0f;
        std::int32_t index = 0;
        findMaximumAt(magnitude + first, count, &largest, &index);
        const auto binSpan = static_cast<float>(L / 2 - 1);
        // Example L = 1024, strongest bin 256: 256 / 511 = 0.501.
        peakFraction = binSpan > 0.0f ? static_cast<float>(first + index) / binSpan : 0.0f;
        // Maps a fraction of half the spectrum to its place in from..to, 0 when from equals to.
        const auto placed = [&](float fraction) {
            if (logScale) return fractionOnLogScale(fraction, from, to);
            return to != from ? (fraction - from) / (to - from) : 0.0f;
        };
        // The high edge is one bin width (1 / (L/2)) further up; linear 0..1 over 100 columns with
        // 0.501 gives low trunc(50.1) + 1 = 51 and high trunc(50.29) + 1 = 51.
        peakColumnLow = truncated(static_cast<float>(columns) * placed(peakFraction)) + 1;
        peakColumnHigh =
            truncated(static_cast<float>(columns) * placed(peakFraction + 1.0f / static_cast<float>(L / 2 > 0 ? L / 2 : 1))) + 1;
    }
}

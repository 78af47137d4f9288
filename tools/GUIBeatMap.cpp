/*
 * Reduces a CD-format song to a peak envelope, one value per block of samplesPerValue frames. It
 * derives the onset signal from the envelope's first difference, plus a copy of that signal offset
 * by one. analyse or setEnvelope fills all three arrays and calls deriveOnsets; restoreData takes
 * them from saved data; refresh, findTempoCandidates, refineTempo and foldedProfile only read
 * them, bounded by count_. Folding multiplies the offset onsets at the same place in every bar, so
 * onsets that recur each bar build large products. When those products overflow single precision,
 * refineTempo and foldedProfile work the same quantities again as logarithms in double.
 */
#include "tools/GUIBeatMap.h"

#include "audio/AlignedFloats.h"
#include "audio/readers/AudioFileReader.h"
#include "audio/FloatVectors.h"
#include "framework/gui/DialogProgress.h"
#include "framework/image/Image.h"
#include "framework/Log.h"
#include "framework/gui/Window.h"
#include "tools/GUIBeatMapClient.h"
#include "tools/GUIBeatMapData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Every conversion below between values, samples, seconds and BPM assumes this rate; analyse stops
// on anything that is not CD format.
constexpr std::int32_t sampleRate = 44100;
// zaviSum_32f's accurate mode (double partial sums).
constexpr std::int32_t accurateSum = 2;

// x + 0.5 truncated toward zero.
std::int32_t rounded(float value) { return static_cast<std::int32_t>(value + 0.5f); }

// Fills `product` (length values) with the element-wise product of the
// stretches of `factors` that start at rounded(i x period) for each of
// `periods` periods. A stretch that would run past the count (the float
// quotient that gave `periods` may round up) is cut to what exists.
void foldProducts(const float* factors, std::int32_t count, float period, std::int32_t periods, float* product,
                  std::int32_t length) {
    // Every entry starts at 1, so an entry that no stretch reaches keeps the neutral value of a
    // product, matching a sum of 0 in foldLogarithm.
    fillFloats(1.0f, product, length);
    for (std::int32_t i = 0; i < periods; ++i) {
        // Each start is rounded from i × period on its own, so a fractional period does not drift:
        // with period 200.4 the stretches start at 0, 200, 401 and 601.
        const std::int32_t start = rounded(static_cast<float>(i) * period);
        // n is the fold length or what remains of the factors after start, whichever is shorter;
        // it is 0 or less once start reaches count.
        const std::int32_t n = std::min(length, count - start);
        if (n > 0) multiplyFloats(factors + start, product, n);
    }
}

// ln of each factor, in double.
std::vector<double> logarithms(const float* factors, std::int32_t count) {
    std::vector<double> logs(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) logs[static_cast<std::size_t>(i)] = std::log(static_cast<double>(factors[i]));
    return logs;
}

// The logarithm of fold entry k, in double: the sum of the factors'
// logarithms over the same stretches as foldProducts.
double foldLogarithm(const std::vector<double>& logs, float period, std::int32_t periods, std::int32_t k) {
    double sum = 0.0;
    for (std::int32_t i = 0; i < periods; ++i) {
        const std::size_t index = static_cast<std::size_t>(rounded(static_cast<float>(i) * period) + k);
        // An index past the factors adds nothing, just as foldProducts leaves that entry
        // unmultiplied.
        if (index < logs.size()) sum += logs[index];
    }
    return sum;
}

// ln of the sum over k of exp(logs[k]), without overflow.
double logSumExp(const std::vector<double>& logs) {
    double highest = -std::numeric_limits<double>::infinity();
    for (double v : logs) highest = std::max(highest, v);
    // If every value is -inf, the -inf comes straight back, since exp(v - highest) would be NaN
    // there; the same happens for an infinite or NaN largest value.
    if (!std::isfinite(highest)) return highest;
    double sum = 0.0;
    for (double v : logs) sum += std::exp(v - highest);
    // Factoring out the largest value keeps each exp at most 1: the logs {1000, 999} give 1000 +
    // ln(1 + e^-1), about 1000.313.
    return highest + std::log(sum);
}

}  // namespace

GUIBeatMap::GUIBeatMap(int x, int y, int width, int height, std::int32_t samplesPerValue, GUIBeatMapClient* client)
    : samplesPerValue_(samplesPerValue),
      client_(client),
      image_(std::make_unique<Image>(width, height, 128, 128, 255, 0)) {
    setOriginSize(x, y, width, height);
}

GUIBeatMap::~GUIBeatMap() { releaseArrays(); }

void GUIBeatMap::releaseArrays() {
    // Each array is freed and then nulled, so a later release or allocation never frees twice.
    releaseAligned(envelope_);
    releaseAligned(onset_);
    releaseAligned(onsetPlusOne_);
    envelope_ = onset_ = onsetPlusOne_ = nullptr;
}

void GUIBeatMap::allocateArrays(std::int32_t count) {
    // The old arrays are released first, so none leaks; for count <= 0 all three stay null.
    releaseArrays();
    if (count <= 0) return;
    envelope_ = allocateFloats(count);
    onset_ = allocateFloats(count);
    onsetPlusOne_ = allocateFloats(count);
}

// ---- Analysis -------------------------------------------------------------

bool GUIBeatMap::analyse(AudioFileReader* song, DialogProgress* progress) {
    if (!song->format()->isCdFormat()) fatalError("GUIBeatMap currently only does CD format", __FILE__, __LINE__);
    // Chunks hold about a second of values. At 441 samples per value that is 100 a second, and
    // 1,000,000 frames give 2267 values. This makes 22 chunks of 103, keeping 2266 values. A song
    // under a second is one chunk of all its values.
    std::int32_t count = song->length() / samplesPerValue_;
    const std::int32_t valuesPerSecond = sampleRate / samplesPerValue_;
    const std::int32_t chunks = std::max(count / valuesPerSecond, 1);
    const std::int32_t valuesPerChunk = count / chunks;
    count = chunks * valuesPerChunk;

    allocateArrays(count);
    // count_ stays 0 until the last chunk is in, so an abort leaves an empty map even though the
    // arrays were allocated.
    count_ = 0;
    totalSamples_ = 0;
    if (progress != nullptr) progress->setRange(0, chunks - 1);
    if (count == 0) {
        // Shorter than one value: nothing to read, an empty map.
        if (progress != nullptr) progress->setPosition(0);
        return true;
    }

    const std::int32_t chunkFrames = valuesPerChunk * samplesPerValue_;
    for (std::int32_t chunk = 0; chunk < chunks; ++chunk) {
        if (progress != nullptr && progress->isAborted()) return false;
        // The chunk's frames are read starting at chunk × chunkFrames, one float array per
        // channel.
        float** channels = song->read(chunk * chunkFrames, chunkFrames, false);
        const std::int32_t channelCount = song->format()->channels;
        float* out = envelope_ + static_cast<std::ptrdiff_t>(chunk) * valuesPerChunk;
        for (std::int32_t v = 0; v < valuesPerChunk; ++v) {
            // Each value is the largest magnitude among every channel's lowest and highest sample
            // in its block. A channel where findMinMax fails adds nothing, and the value stays 0
            // if all of them fail.
            float largest = 0.0f;
            for (std::int32_t c = 0; c < channelCount; ++c) {
                float low = 0.0f;
                float high = 0.0f;
                if (findMinMax(channels[c] + static_cast<std::ptrdiff_t>(v) * samplesPerValue_, samplesPerValue_, &low,
                               &high)) {
                    largest = std::max({largest, std::fabs(low), std::fabs(high)});
                }
            }
            out[v] = largest;
        }
        if (progress != nullptr) progress->setPosition(chunk);
    }
    // These are set only after every chunk is read, and the onsets are derived from the finished
    // envelope.
    count_ = count;
    totalSamples_ = count * samplesPerValue_;
    deriveOnsets();
    return true;
}

void GUIBeatMap::deriveOnsets() {
    if (count_ <= 0) return;
    // First difference over a zeroed delay line: onset[0] = envelope[0].
    const float taps[2] = {1.0f, -1.0f};
    float delayLine[4] = {};
    std::int32_t delayIndex = 0;
    // onset[i] = envelope[i] - envelope[i - 1]; the delay line and its index are the filter's
    // running state and start empty.
    filterFir(envelope_, onset_, count_, taps, 2, delayLine, &delayIndex);
    raiseFloatsTo(onset_, count_, 0.0f);
    // onsetPlusOne is the onset offset by 1; these are the factors that refineTempo and
    // foldedProfile multiply.
    copyOffset(onset_, 1.0f, onsetPlusOne_, count_);
}

void GUIBeatMap::setEnvelope(std::int32_t count, float* envelope) {
    // allocateArrays supplies fresh onset arrays, and its own envelope array is released at once.
    // The caller's array takes its place, and releaseArrays later frees it.
    allocateArrays(count);
    releaseAligned(envelope_);
    if (count <= 0) {
        // With no values, the caller's array is freed here, so the map takes ownership of it in
        // both branches.
        releaseAligned(envelope);
        envelope_ = nullptr;
        count_ = 0;
        totalSamples_ = 0;
        return;
    }
    envelope_ = envelope;
    count_ = count;
    totalSamples_ = count * samplesPerValue_;
    deriveOnsets();
}

float* GUIBeatMap::envelope(std::int32_t* count) {
    *count = count_;
    return envelope_;
}

std::unique_ptr<GUIBeatMapData> GUIBeatMap::saveData() const {
    return std::make_unique<GUIBeatMapData>(count_, totalSamples_, envelope_, onset_, onsetPlusOne_);
}

void GUIBeatMap::restoreData(const GUIBeatMapData& data) {
    releaseArrays();
    // Without a saved envelope count_ is 0, so the restored map draws and analyses nothing.
    count_ = data.envelope() != nullptr ? data.count() : 0;
    totalSamples_ = data.totalSamples();
    envelope_ = GUIBeatMapData::copyValues(data.envelope(), count_);
    onset_ = GUIBeatMapData::copyValues(data.onset(), count_);
    onsetPlusOne_ = GUIBeatMapData::copyValues(data.onsetPlusOne(), count_);
}

// ---- Rows -----------------------------------------------------------------

void GUIBeatMap::refresh(std::int32_t rowHeight, float scroll, float mix, float gain, float bpm,
                         std::int32_t beatsPerRow, bool* twoValuesPerColumn) {
    const int width = image_->width();
    const int height = image_->height();
    // The whole image is painted white before the rows are drawn.
    image_->fillRect(255, 255, 255, 255, 0, 0, width - 1, height - 1);
    *twoValuesPerColumn = false;

    // The same row length as the marker map's, so that both line up.
    const double perBeat = std::trunc(2646000.0 / bpm + 0.5);
    // 2646000 is 60 × 44,100, so perBeat is one beat's samples rounded to whole: 120 BPM gives
    // 22,050, and 4 beats per row give 88,200.
    const double perRow = perBeat * beatsPerRow;
    // A tempo of zero, below zero or NaN, or a row too long for int32, leaves the image blank.
    const bool drawable = count_ > 0 && rowHeight > 0 && perRow >= 1.0 && perRow <= 2147483647.0;
    if (drawable) {
        const std::int32_t samplesPerRow = static_cast<std::int32_t>(perRow);
        const std::int32_t rows = totalSamples_ / samplesPerRow + (totalSamples_ % samplesPerRow != 0 ? 1 : 0);
        // hiddenRows are the rows that do not fit below the visible ones. scroll from 0 to 1 picks
        // the first row drawn among them, and a NaN scroll starts at the top.
        const std::int32_t hiddenRows = std::max(rows - height / rowHeight, 0);
        const float shown = static_cast<float>(hiddenRows) * std::clamp(scroll, 0.0f, 1.0f);
        const std::int32_t firstRow = std::isnan(shown) ? 0 : static_cast<std::int32_t>(shown);
        // The first row's start in samples is computed in 64 bits before it becomes a position in
        // values.
        const float position = static_cast<float>(static_cast<std::int64_t>(firstRow) * samplesPerRow) /
                               static_cast<float>(samplesPerValue_);
        const float valuesPerRow = static_cast<float>(samplesPerRow) / static_cast<float>(samplesPerValue_);
        // When a row holds more values than the image has columns, each column shows two values.
        // For example, 8 beats at 60 BPM with 441 samples per value is 800 values, more than 770
        // columns.
        const bool two = static_cast<float>(width) < valuesPerRow;
        *twoValuesPerColumn = two;

        const float mixed = 1.0f - mix;
        // mix blends the envelope at 0 with the onset at 1.
        auto valueAt = [&](std::int32_t i) { return mixed * envelope_[i] + mix * onset_[i]; };
        // Row ends accumulate in float from the first position and are rounded each time, so a
        // fractional row does not drift: 200.5 values per row from 0 end at 201, 401 and 602.
        float rowEnd = position + valuesPerRow;
        std::int32_t end = rounded(rowEnd);
        std::int32_t x = 0;
        std::int32_t y = 0;
        for (std::int32_t i = rounded(position); i < count_;) {
            // A value at or past the row end begins the next row at column 0, one rowHeight lower.
            // A step of two may pass end, which this test also catches.
            if (i >= end) {
                rowEnd += valuesPerRow;
                end = rounded(rowEnd);
                x = 0;
                y += rowHeight;
                if (y >= height) break;
            }
            // Values beyond the image width are stepped over without drawing, so the next row
            // still starts at the right value.
            if (x < width) {
                float value = valueAt(i);
                if (two && i + 1 < count_) {
                    const float next = valueAt(i + 1);
                    if (next >= value) value = next;
                }
                // Larger values are darker: value × gain at or above 1 is black, and 0 is white.
                const int grey = 255 - static_cast<int>(std::min(value * gain, 1.0f) * 255.0f);
                const std::uint8_t g = static_cast<std::uint8_t>(grey);
                for (std::int32_t row = y; row < y + rowHeight && row < height; ++row) {
                    std::uint8_t* pixel = image_->pixelAt(x, row);
                    pixel[0] = g;
                    pixel[1] = g;
                    pixel[2] = g;
                    pixel[3] = 255;
                }
            }
            i += two ? 2 : 1;
            ++x;
        }
    }
    redraw();
}

void GUIBeatMap::copyImageTo(Image& target) const {
    const int w = std::min(target.width(), image_->width());
    const int h = std::min(target.height(), image_->height());
    target.copyRect(*image_, 0, 0, 0, 0, w, h);
}

void GUIBeatMap::draw(const GUIRectangle& clip) {
    Window* target = window();
    if (target == nullptr || !isVisible()) return;
    // The clip is in window coordinates; subtracting the map's origin gives the same place in the
    // image.
    target->copyImage(*image_, clip.x0, clip.y0, clip.x0 - x0, clip.y0 - y0, clip.width, clip.height);
}

void GUIBeatMap::mouseWheel(const GUIPoint& point, int notches) {
    // The wheel is passed to the client only when the point is inside the map.
    if (client_ != nullptr && contains(point.x, point.y)) client_->beatMapWheel(this, notches);
}

// ---- Tempo ----------------------------------------------------------------

float GUIBeatMap::tempoForPeriod(std::int32_t period, std::int32_t beatsPerBar) const {
    // For example, 200 values × 441 is 88,200 samples a bar; over 4 beats that is 22,050 a beat,
    // or 0.5 s, which is 120 BPM.
    const float samples = static_cast<float>(period * samplesPerValue_);
    return 60.0f / (samples / static_cast<float>(beatsPerBar) / static_cast<float>(sampleRate));
}

void GUIBeatMap::findTempoCandidates(std::int32_t beatsPerBar, float* tempi, std::int32_t* count,
                                     std::int32_t maxCount) {
    *count = 0;
    if (count_ <= 0 || envelope_ == nullptr || maxCount <= 0 || beatsPerBar <= 0) return;
    const float spv = static_cast<float>(samplesPerValue_);
    // 29,400 and 14,700 samples are one beat at 90 and 180 BPM. With 441 samples per value and 1
    // beat, lags run from 33 to 67 values.
    const std::int32_t longest = rounded(static_cast<float>(beatsPerBar * 29400) / spv);
    const std::int32_t shortest = rounded(static_cast<float>(beatsPerBar * 14700) / spv);
    if (longest < 2) return;
    std::vector<float> ac(static_cast<std::size_t>(longest));
    // The envelope's autocorrelation is taken for lags 0 to longest - 1; if it fails, there are no
    // candidates.
    if (!autoCorrelate(envelope_, count_, ac.data(), longest)) return;

    std::vector<std::int32_t> lags;
    std::vector<float> strengths;
    bool previousFalling = false;
    for (std::int32_t lag = shortest + 1; lag < longest; ++lag) {
        const bool falling = ac[lag] < ac[lag - 1];
        // A peak is the lag just before the first fall after a rise or a level stretch. The test
        // at shortest + 1 is skipped, so the lower bound itself is never taken as a peak.
        if (falling && !previousFalling && lag != shortest + 1) {
            const std::int32_t peak = lag - 1;
            const float strength = ac[peak];
            std::size_t place = 0;
            while (place < strengths.size() && !(strengths[place] < strength)) ++place;
            if (place < static_cast<std::size_t>(maxCount)) {
                lags.insert(lags.begin() + static_cast<std::ptrdiff_t>(place), peak);
                strengths.insert(strengths.begin() + static_cast<std::ptrdiff_t>(place), strength);
                // An insertion that pushes the list past maxCount drops the weakest entry.
                if (lags.size() > static_cast<std::size_t>(maxCount)) {
                    lags.pop_back();
                    strengths.pop_back();
                }
            }
        }
        previousFalling = falling;
    }
    for (std::size_t i = 0; i < lags.size(); ++i) tempi[i] = tempoForPeriod(lags[i], beatsPerBar);
    *count = static_cast<std::int32_t>(lags.size());
}

void GUIBeatMap::refineTempo(float* bpm, std::int32_t beatsPerBar) {
    // A tempo that is zero, negative, NaN or infinite, or an empty map, leaves *bpm as it was.
    if (count_ <= 0 || onsetPlusOne_ == nullptr || beatsPerBar <= 0 || !(*bpm > 0.0f) || !std::isfinite(*bpm)) return;
    const float bars = static_cast<float>(beatsPerBar);
    const float spv = static_cast<float>(samplesPerValue_);
    // For example, 120 BPM, 4 beats and 441 samples per value give a 200-value bar. low and high
    // are then the tempi of 201 and 199 values, about 119.403 and 120.603, which makes about 1,200
    // steps.
    const float periodNow = 60.0f / *bpm * static_cast<float>(sampleRate) * bars / spv;
    // This keeps the period within the range that rounded can convert.
    if (!(periodNow < 2.0e9f)) return;
    const std::int32_t period = rounded(periodNow);
    // The period below must be a whole value at least.
    if (period < 2) return;
    const float low = tempoForPeriod(period + 1, beatsPerBar);
    const float high = tempoForPeriod(period - 1, beatsPerBar);
    const std::int32_t steps = static_cast<std::int32_t>((high - low) * 999.99994f);
    if (steps <= 0) return;

    struct Trial {
        float period;
        std::int32_t length;
        std::int32_t periods;
    };
    auto trialAt = [&](float tempo) {
        const float p = 60.0f / tempo * static_cast<float>(sampleRate) * bars / spv;
        // Each trial holds its fractional bar in values, that bar's whole length, and the number
        // of whole bars that fit in the song.
        return Trial{p, static_cast<std::int32_t>(p), static_cast<std::int32_t>(static_cast<float>(count_) / p)};
    };

    // The vector is sized for the lowest tempo, whose bar is longest; the resize below catches any
    // trial that comes out longer.
    std::vector<float> product(static_cast<std::size_t>(trialAt(low).length) + 1);
    float best = -1.0f;
    float bestTempo = *bpm;
    bool allFinite = true;
    float tempo = low;
    // tempo grows by adding 0.001 in float at each step, so later trials carry the rounding of all
    // the additions before them.
    for (std::int32_t s = 0; s < steps; ++s, tempo += 0.001f) {
        const Trial t = trialAt(tempo);
        float score = 0.0f;
        if (t.length > 0) {
            if (product.size() < static_cast<std::size_t>(t.length)) product.resize(static_cast<std::size_t>(t.length));
            // The score sums, over every bar position, the product of that position's factors
            // across all bars, so onsets that recur at the same place in each bar give a large
            // score.
            foldProducts(onsetPlusOne_, count_, t.period, t.periods, product.data(), t.length);
            sumFloats(product.data(), t.length, &score, accurateSum);
        }
        // One non-finite score abandons this pass, and its best is discarded by the log pass
        // below.
        if (!std::isfinite(score)) {
            allFinite = false;
            break;
        }
        // A strict comparison keeps the earliest, and so the lowest, of equal tempi.
        if (score > best) {
            best = score;
            bestTempo = tempo;
        }
    }

    if (!allFinite) {
        // Products overflow single precision on long songs with hard
        // transients: compare every trial by the logarithm of its score.
        const std::vector<double> factorLogs = logarithms(onsetPlusOne_, count_);
        double bestLog = -std::numeric_limits<double>::infinity();
        bool first = true;
        std::vector<double> logs;
        tempo = low;
        for (std::int32_t s = 0; s < steps; ++s, tempo += 0.001f) {
            const Trial t = trialAt(tempo);
            logs.assign(static_cast<std::size_t>(std::max(t.length, 0)), 0.0);
            for (std::int32_t k = 0; k < t.length; ++k)
                logs[static_cast<std::size_t>(k)] = foldLogarithm(factorLogs, t.period, t.periods, k);
            // Each entry's log product is the sum of its factors' logs, and logSumExp adds the
            // entries without leaving double range. first makes sure some tempo is kept even if
            // every score is -inf.
            const double score = t.length > 0 ? logSumExp(logs) : -std::numeric_limits<double>::infinity();
            if (first || score > bestLog) {
                bestLog = score;
                bestTempo = tempo;
                first = false;
            }
        }
    }
    *bpm = bestTempo;
}

float* GUIBeatMap::foldedProfile(float bpm, std::int32_t beatsPerBar, std::int32_t offsetSamples,
                                 std::int32_t* count) {
    *count = profileColumns;
    // The caller owns this zeroed array of profileColumns values on every return, including the
    // early one.
    float* columns = allocateZeroedFloats(profileColumns);
    // Two bars in samples: 120 BPM with 4 beats gives 176,400 samples, which is 400 values at 441
    // samples per value.
    const float periodSamples = 2.0f * static_cast<float>(beatsPerBar) * 60.0f / bpm * static_cast<float>(sampleRate);
    const float periodValues = periodSamples / static_cast<float>(samplesPerValue_);
    // No envelope, or a period that holds no value: an all-zero profile.
    if (count_ <= 0 || onsetPlusOne_ == nullptr || !(periodValues >= 1.0f) ||
        !(periodValues <= static_cast<float>(count_)))
        return columns;
    const std::int32_t length = static_cast<std::int32_t>(periodValues);
    const std::int32_t periods = static_cast<std::int32_t>(static_cast<float>(count_) / periodValues);
    std::vector<float> folded(static_cast<std::size_t>(length));
    foldProducts(onsetPlusOne_, count_, periodValues, periods, folded.data(), length);

    // Rotated so that the first beat comes first.
    const std::int64_t wholePeriod = std::max<std::int64_t>(static_cast<std::int64_t>(periodSamples), 1);
    std::int64_t offset = offsetSamples;
    // A negative offset is first moved up by whole periods so the division and modulo stay
    // non-negative. For example, -1,000 with a 176,400-sample period becomes 175,400, which is 397
    // values at 441 per value, so entry 397 comes first.
    if (offset < 0) offset += ((-offset + wholePeriod - 1) / wholePeriod) * wholePeriod;
    const std::int64_t shift = offset / samplesPerValue_ % length;
    // Rotating left by shift puts the folded entry at shift first.
    std::rotate(folded.begin(), folded.begin() + static_cast<std::ptrdiff_t>(shift), folded.end());

    // Column c takes the largest of width entries starting at c × step. For example, 400 entries
    // give step 1.5625 and width 2, so column 1 covers entries 1 and 2. With fewer than 256
    // entries the width is 1 and entries repeat across columns.
    const float step = static_cast<float>(length) / static_cast<float>(profileColumns);
    const std::int32_t width = (length + profileColumns - 1) / profileColumns;
    bool overflow = false;
    for (std::int32_t c = 0; c < profileColumns; ++c) {
        float highest = 0.0f;
        for (std::int32_t j = 0; j < width; ++j) {
            const std::int32_t index = static_cast<std::int32_t>(static_cast<float>(c) * step + static_cast<float>(j));
            if (index >= 0 && index < length) highest = std::max(highest, folded[static_cast<std::size_t>(index)]);
        }
        columns[c] = highest;
        if (!std::isfinite(highest)) overflow = true;
    }
    // A column whose product overflowed stays non-finite after the logarithm and is recomputed
    // below.
    logFloats(columns, profileColumns);
    if (overflow) {
        const std::vector<double> factorLogs = logarithms(onsetPlusOne_, count_);
        // A column whose product overflowed takes the largest logarithm of
        // its entries, summed in double.
        for (std::int32_t c = 0; c < profileColumns; ++c) {
            if (std::isfinite(columns[c])) continue;
            double highest = -std::numeric_limits<double>::infinity();
            for (std::int32_t j = 0; j < width; ++j) {
                const std::int32_t index =
                    static_cast<std::int32_t>(static_cast<float>(c) * step + static_cast<float>(j));
                if (index < 0 || index >= length) continue;
                // Entry index of the rotated fold was entry index + shift before the rotation, and
                // foldLogarithm needs that unrotated entry.
                const std::int32_t unrotated = static_cast<std::int32_t>((index + shift) % length);
                highest = std::max(highest, foldLogarithm(factorLogs, periodValues, periods, unrotated));
            }
            columns[c] = static_cast<float>(highest);
        }
    }
    float maximum = 0.0f;
    findMaximum(columns, profileColumns, &maximum);
    // The columns are scaled so the largest is 1; a maximum of 0 leaves them as they are rather
    // than dividing by it.
    if (maximum != 0.0f) scaleFloats(1.0f / maximum, columns, profileColumns);
    return columns;
}

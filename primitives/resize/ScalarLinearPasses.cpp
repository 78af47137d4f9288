// The integer linear passes, one value at a time: the reference that the
// SIMD passes match bit for bit.
#include "primitives/resize/LinearPasses.h"

namespace primitives {
namespace {

// Horizontal rounding: 8-bit rows keep six fraction bits (value * 64), so the
// vertical pass needs only one rounding shift.
template <typename T>
struct LinearScale;
// For 8-bit samples the horizontal pass turns 14 weight bits into 6 fraction bits (shift 8, round
// 2^7). The vertical pass then removes the 14 weight bits plus those 6 (shift 20, round 2^19).
template <>
struct LinearScale<uint8_t> {
    static constexpr uint32_t horizontalRound = 128;
    static constexpr int horizontalShift = 8;
    static constexpr uint32_t verticalRound = 524288;
    static constexpr int verticalShift = 20;
};
// For 16-bit samples both passes shift out just the 14 weight bits with half-unit rounding (8192),
// so intermediates stay in sample scale. When the two weights sum to 16384, each uint32 sum is at
// most 65535 * 16384 + 8192, below 2^32.
template <>
struct LinearScale<uint16_t> {
    static constexpr uint32_t horizontalRound = 8192;
    static constexpr int horizontalShift = 14;
    static constexpr uint32_t verticalRound = 8192;
    static constexpr int verticalShift = 14;
};

// Worked 8-bit case: left 100, right 200, w0 = w1 = 8192 gives (819200 + 1638400 + 128) >> 8 =
// 9600, which is 150 * 64.
template <typename T>
uint16_t horizontalValue(T left, T right, LinearWeightPairQ14 w) {
    using S = LinearScale<T>;
    return static_cast<uint16_t>((uint32_t{left} * w.w0 + uint32_t{right} * w.w1 + S::horizontalRound) >>
                                 S::horizontalShift);
}

// The upper value is weighted 16384 - weight and the lower one weight, so weight 0 returns the
// upper value and 16384 the lower. For 8-bit, 9600 and 9600 at any weight give (157286400 +
// 524288) >> 20 = 150.
template <typename T>
T verticalValue(uint16_t upper, uint16_t lower, uint32_t weight) {
    using S = LinearScale<T>;
    return static_cast<T>((uint32_t{upper} * (16384 - weight) + uint32_t{lower} * weight + S::verticalRound) >>
                          S::verticalShift);
}

// `values` processed channels of pixels `stride` elements apart.
template <typename T>
void horizontalRow(const T* row, int32_t width, int32_t stride, int32_t values, const int64_t* colIndexes,
                const LinearWeightPairQ14* colWeights, uint16_t* out) {
    // colIndexes[j] is the element offset of destination pixel j's left source pixel, and the
    // right one lies stride elements later. Output is packed, `values` entries per destination
    // pixel, whatever the source stride.
    for (int32_t j = 0; j < width; ++j) {
        const T* left = row + colIndexes[j];
        const T* right = left + stride;
        for (int32_t c = 0; c < values; ++c) *out++ = horizontalValue(left[c], right[c], colWeights[j]);
    }
}

template <typename T>
void verticalRow(T* dst, int32_t count, uint16_t weight, const uint16_t* upper, const uint16_t* lower) {
    // count is a number of values, not pixels, so any channel layout with packed intermediates
    // works as one flat run.
    for (int32_t i = 0; i < count; ++i) dst[i] = verticalValue<T>(upper[i], lower[i], weight);
}

template <typename T>
void verticalRowSkipAlpha(T* dst, int32_t width, uint16_t weight, const uint16_t* upper, const uint16_t* lower) {
    // Intermediates hold three values per pixel while dst pixels have four elements, so the walk
    // steps 3 and 4. Element 3 of each dst pixel is left as it was.
    for (int32_t i = 0; i < width; ++i, dst += 4, upper += 3, lower += 3) {
        for (int32_t c = 0; c < 3; ++c) dst[c] = verticalValue<T>(upper[c], lower[c], weight);
    }
}

}  // namespace

void ScalarLinearPasses::horizontal1Ch(const uint8_t* row, int32_t width, const int64_t* colIndexes,
                                       const LinearWeightPairQ14* colWeights, uint16_t* out) {
    // One channel: the right sample is the very next element.
    horizontalRow(row, width, 1, 1, colIndexes, colWeights, out);
}
void ScalarLinearPasses::horizontal1Ch(const uint16_t* row, int32_t width, const int64_t* colIndexes,
                                       const LinearWeightPairQ14* colWeights, uint16_t* out) {
    horizontalRow(row, width, 1, 1, colIndexes, colWeights, out);
}
void ScalarLinearPasses::horizontal3Ch(const uint8_t* row, int32_t width, int32_t pixelStride,
                                       const int64_t* colIndexes, const LinearWeightPairQ14* colWeights,
                                       uint16_t* out) {
    // Source pixels lie pixelStride elements apart and only their first three elements are
    // blended, but the output stays three values per pixel.
    horizontalRow(row, width, pixelStride, 3, colIndexes, colWeights, out);
}
void ScalarLinearPasses::horizontal3Ch(const uint16_t* row, int32_t width, int32_t pixelStride,
                                       const int64_t* colIndexes, const LinearWeightPairQ14* colWeights,
                                       uint16_t* out) {
    horizontalRow(row, width, pixelStride, 3, colIndexes, colWeights, out);
}
void ScalarLinearPasses::horizontal4Ch(const uint8_t* row, int32_t width, const int64_t* colIndexes,
                                       const LinearWeightPairQ14* colWeights, uint16_t* out) {
    // Four channels with stride 4 and four outputs per pixel, so element 3 is interpolated like
    // the others.
    horizontalRow(row, width, 4, 4, colIndexes, colWeights, out);
}
void ScalarLinearPasses::horizontal4Ch(const uint16_t* row, int32_t width, const int64_t* colIndexes,
                                       const LinearWeightPairQ14* colWeights, uint16_t* out) {
    horizontalRow(row, width, 4, 4, colIndexes, colWeights, out);
}
void ScalarLinearPasses::vertical(uint8_t* dst, int32_t count, uint16_t weight, const uint16_t* upper,
                                  const uint16_t* lower) {
    verticalRow(dst, count, weight, upper, lower);
}
void ScalarLinearPasses::vertical(uint16_t* dst, int32_t count, uint16_t weight, const uint16_t* upper,
                                  const uint16_t* lower) {
    verticalRow(dst, count, weight, upper, lower);
}
void ScalarLinearPasses::verticalSkipAlpha(uint8_t* dst, int32_t width, uint16_t weight, const uint16_t* upper,
                                           const uint16_t* lower) {
    verticalRowSkipAlpha(dst, width, weight, upper, lower);
}
void ScalarLinearPasses::verticalSkipAlpha(uint16_t* dst, int32_t width, uint16_t weight, const uint16_t* upper,
                                           const uint16_t* lower) {
    verticalRowSkipAlpha(dst, width, weight, upper, lower);
}
// Produces a one-row result of 4-element pixels in a single pass. The right source pixel is 4
// elements after the left one. Feeding the 6-fraction-bit value through the vertical formula with
// weight 0 only rounds those 6 bits away (9600 gives 150), and element 3 of dst is never written.
void ScalarLinearPasses::singleRowSkipAlpha(const uint8_t* row, int32_t width, const int64_t* colIndexes,
                                            const LinearWeightPairQ14* colWeights, uint8_t* dst) {
    for (int32_t j = 0; j < width; ++j, dst += 4) {
        const uint8_t* left = row + colIndexes[j];
        for (int32_t c = 0; c < 3; ++c) {
            const uint16_t value = horizontalValue(left[c], left[c + 4], colWeights[j]);
            dst[c] = verticalValue<uint8_t>(value, value, 0);  // the blend of a row with itself
        }
    }
}

}  // namespace primitives

// The transform kernels of the SSE2 and SSE3-class builds: 32-bit values
// converted to double precision, multiplied and summed there in pairs, and
// converted back with rounding to nearest (cvtpd2dq, which gives 0x80000000
// for a value outside the 32-bit range instead of undefined behaviour).
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "primitives/mp3/Mp3SignalTables.h"
#include "primitives/mp3/Mp3TransformLayout.h"

namespace primitives::mp3 {

namespace doublekernels {

inline double horizontalSum(__m128d v) { return _mm_cvtsd_f64(_mm_add_sd(v, _mm_unpackhi_pd(v, v))); }

// Sum of a[i] b[i] over an even count.
inline double dot(const double* a, const double* b, int32_t count) {
    __m128d sum = _mm_setzero_pd();
    for (int32_t i = 0; i < count; i += 2) sum = _mm_add_pd(sum, _mm_mul_pd(_mm_loadu_pd(a + i), _mm_loadu_pd(b + i)));
    return horizontalSum(sum);
}

// Rounds an even count of doubles to 32-bit integers.
inline void roundToInt32(const double* values, int32_t* out, int32_t count) {
    for (int32_t i = 0; i < count; i += 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_cvtpd_epi32(_mm_loadu_pd(values + i)));
    }
}

struct AliasFactors {
    double cs[8];
    double ca[8];
    constexpr AliasFactors() : cs{}, ca{} {
        for (int32_t i = 0; i < 8; ++i) {
            cs[i] = kAliasCs[i] / 2147483648.0;
            ca[i] = kAliasCa[i] / 2147483648.0;
        }
    }
};
inline constexpr AliasFactors kAliasFactors{};

}  // namespace doublekernels

struct DoubleImdct {
    static constexpr bool kLongPairs = true;

    // Four butterflies of a boundary at a time: the lines below it are
    // loaded and stored in reverse order.
    static void aliasReduce(int32_t* x, int32_t boundaries) {
        using namespace doublekernels;
        for (int32_t b = 1; b < boundaries; ++b) {
            for (int32_t i = 0; i < 8; i += 4) {
                __m128i* lowLines = reinterpret_cast<__m128i*>(x + 18 * b - 4 - i);  // lo[i+3], ..., lo[i]
                __m128i* upLines = reinterpret_cast<__m128i*>(x + 18 * b + i);
                const __m128i lo = _mm_shuffle_epi32(_mm_loadu_si128(lowLines), 0x1B);
                const __m128i up = _mm_loadu_si128(upLines);
                __m128i newLo[2];
                __m128i newUp[2];
                for (int32_t half = 0; half < 2; ++half) {
                    const __m128d l = _mm_cvtepi32_pd(half == 0 ? lo : _mm_unpackhi_epi64(lo, lo));
                    const __m128d u = _mm_cvtepi32_pd(half == 0 ? up : _mm_unpackhi_epi64(up, up));
                    const __m128d cs = _mm_loadu_pd(kAliasFactors.cs + i + 2 * half);
                    const __m128d ca = _mm_loadu_pd(kAliasFactors.ca + i + 2 * half);
                    newLo[half] = _mm_cvtpd_epi32(_mm_sub_pd(_mm_mul_pd(l, cs), _mm_mul_pd(u, ca)));
                    newUp[half] = _mm_cvtpd_epi32(_mm_add_pd(_mm_mul_pd(u, cs), _mm_mul_pd(l, ca)));
                }
                _mm_storeu_si128(lowLines, _mm_shuffle_epi32(_mm_unpacklo_epi64(newLo[0], newLo[1]), 0x1B));
                _mm_storeu_si128(upLines, _mm_unpacklo_epi64(newUp[0], newUp[1]));
            }
        }
    }

    // Row m of the dense 9 x 9 products of two sub-bands at once (one per
    // lane), summed in dot9's order: the even-indexed products in turn, the
    // odd-indexed ones in turn, those two sums, then the ninth product.
    [[gnu::always_inline]] static __m128d dot9Pair(const __m128d* a, const double* row) {
        const auto product = [&](int32_t k) { return _mm_mul_pd(a[k], _mm_set1_pd(row[k])); };
        const __m128d evens = _mm_add_pd(_mm_add_pd(_mm_add_pd(product(0), product(2)), product(4)), product(6));
        const __m128d odds = _mm_add_pd(_mm_add_pd(_mm_add_pd(product(1), product(3)), product(5)), product(7));
        return _mm_add_pd(_mm_add_pd(evens, odds), product(8));
    }

    // The long transforms of sub-bands a and b at once, lane 0 and lane 1,
    // with longTransform's operations in its order, so with its bits. y
    // holds the outputs interleaved, y[2i] of a and y[2i + 1] of b.
    static void longTransformPair(const int32_t* a, const int32_t* b, int32_t* y, int32_t windowRow) {
        __m128d x[18];
        for (int32_t k = 0; k < 16; k += 4) {
            const __m128i la = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
            const __m128i lb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
            const __m128i low = _mm_unpacklo_epi32(la, lb);
            const __m128i high = _mm_unpackhi_epi32(la, lb);
            x[k] = _mm_cvtepi32_pd(low);
            x[k + 1] = _mm_cvtepi32_pd(_mm_unpackhi_epi64(low, low));
            x[k + 2] = _mm_cvtepi32_pd(high);
            x[k + 3] = _mm_cvtepi32_pd(_mm_unpackhi_epi64(high, high));
        }
        x[16] = _mm_set_pd(b[16], a[16]);
        x[17] = _mm_set_pd(b[17], a[17]);
        for (int32_t k = 0; k < 18; ++k) x[k] = _mm_mul_pd(x[k], _mm_set1_pd(kImdctPrescale[k]));
        __m128d sums[9];
        __m128d differences[9];
        for (int32_t k = 0; k < 9; ++k) {
            sums[k] = _mm_add_pd(x[k], x[17 - k]);
            differences[k] = _mm_sub_pd(x[k], x[17 - k]);
        }
        __m128d c[18];
        __m128d previous = _mm_setzero_pd();
        for (int32_t m = 0; m < 9; ++m) {
            const __m128d even = dot9Pair(sums, kImdctEven + 9 * m);
            const __m128d odd = dot9Pair(differences, kImdctOdd + 9 * m);
            previous = m == 0 ? even : _mm_sub_pd(_mm_add_pd(even, even), previous);
            c[2 * m] = previous;
            previous = _mm_sub_pd(_mm_add_pd(odd, odd), previous);
            c[2 * m + 1] = previous;
        }
        const double* window = kLongWindowQuarter + 36 * windowRow;
        for (int32_t i = 0; i < 36; ++i) {
            const __m128d out = _mm_mul_pd(c[longImdctSource(i).index], _mm_set1_pd(window[i]));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(y + 2 * i), _mm_cvtpd_epi32(out));
        }
    }

    // Overlap-add and frequency inversion of sub-bands s (even) and s + 1
    // from longTransformPair's interleaved outputs: overlap points at the
    // overlap of s (that of s + 1 follows at 18), samples at slot 0 of s.
    static void overlapAddPair(const int32_t* y, int32_t* overlap, int32_t* samples) {
        const __m128i oddSlotOfOddBand = _mm_set_epi32(-1, 0, 0, 0);  // lane 3: s + 1 at slot k + 1
        for (int32_t k = 0; k < 18; k += 2) {
            // Lanes: s at k, s + 1 at k, s at k + 1, s + 1 at k + 1.
            const __m128i previous =
                _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(overlap + k)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(overlap + 18 + k)));
            __m128i sum = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(y + 2 * k)), previous);
            sum = _mm_sub_epi32(_mm_xor_si128(sum, oddSlotOfOddBand), oddSlotOfOddBand);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(samples + 32 * k), sum);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(samples + 32 * (k + 1)), _mm_unpackhi_epi64(sum, sum));
            // The second halves, s's two values then s + 1's.
            const __m128i next =
                _mm_shuffle_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(y + 36 + 2 * k)), 0xD8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(overlap + k), next);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(overlap + 18 + k), _mm_unpackhi_epi64(next, next));
        }
    }

    static void longTransform(const int32_t* lines, int32_t* y, int32_t windowRow) {
        using namespace doublekernels;
        alignas(16) double x[18];
        for (int32_t k = 0; k < 18; ++k) x[k] = lines[k] * kImdctPrescale[k];
        alignas(16) double sums[10];
        alignas(16) double differences[10];
        for (int32_t k = 0; k < 9; ++k) {
            sums[k] = x[k] + x[17 - k];
            differences[k] = x[k] - x[17 - k];
        }
        sums[9] = differences[9] = 0;  // pads the 9-term rows to whole pairs
        double c[18];
        double previous = 0;
        for (int32_t m = 0; m < 9; ++m) {
            const double even = dot9(sums, kImdctEven + 9 * m);
            const double odd = dot9(differences, kImdctOdd + 9 * m);
            previous = m == 0 ? even : 2 * even - previous;
            c[2 * m] = previous;
            previous = 2 * odd - previous;
            c[2 * m + 1] = previous;
        }
        const double* window = kLongWindowQuarter + 36 * windowRow;
        alignas(16) double out[36];
        for (int32_t i = 0; i < 36; i += 2) {
            const __m128d values = _mm_set_pd(c[longImdctSource(i + 1).index], c[longImdctSource(i).index]);
            _mm_store_pd(out + i, _mm_mul_pd(values, _mm_loadu_pd(window + i)));
        }
        roundToInt32(out, y, 36);
    }

    // a . b over nine terms (a padded with a zero tenth).
    static double dot9(const double* a, const double* b) {
        __m128d sum = _mm_setzero_pd();
        for (int32_t i = 0; i < 8; i += 2) sum = _mm_add_pd(sum, _mm_mul_pd(_mm_load_pd(a + i), _mm_loadu_pd(b + i)));
        return doublekernels::horizontalSum(sum) + a[8] * b[8];
    }

    static void shortTransform(const int32_t* lines, int32_t* y) {
        using namespace doublekernels;
        alignas(16) double out[36] = {};
        for (int32_t w = 0; w < 3; ++w) {
            alignas(16) double z[6];
            for (int32_t k = 0; k < 6; ++k) z[k] = lines[6 * w + k];
            double* target = out + 6 + 6 * w;
            for (int32_t i = 0; i < 12; ++i) target[i] += dot(z, kShortImdct + 6 * i, 6) * kShortWindowQuarter[i];
        }
        roundToInt32(out, y, 36);
    }
};

}  // namespace primitives::mp3

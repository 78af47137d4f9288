// The complex mixed-radix passes and the real-spectrum recombination of the
// SSE, SSE2 and SSE3-class builds: the butterflies of DftButterflies.h on
// four complex values per SSE register pair, so that every lane does the
// scalar reference's arithmetic in its order and the results are the same
// bits. Only SSE1 float instructions are used.
//
// A pass of m >= 5 positions per transform runs positions 1 .. in groups of
// four, reading the split twiddle blocks of dftFourRowBlocksEnd; position 0
// (no twiddles) and the positions after the last group run one at a time.
// A pass of fewer positions runs each position of four blocks at once, with
// the row's twiddle in every lane.
#pragma once

#include <xmmintrin.h>

#include <cstdint>
#include <type_traits>

#include "primitives/fft/DftButterflies.h"
#include "primitives/fft/RealFftSpec.h"

namespace primitives::dft {

// Four float lanes as a plain vector type (__m128 without its aliasing
// attribute, which a template argument cannot carry); the two convert freely.
typedef float Lanes4 __attribute__((vector_size(16)));
using Cx4 = Complex<Lanes4>;

// Four interleaved complex values (two registers of pairs) into lanes.
inline Cx4 loadInterleaved(__m128 lo, __m128 hi) {
    return {_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))};
}

// Positions k .. k + 3 of consecutive complex values; twiddle rows in split
// blocks.
struct ConsecutiveAccess {
    using R = Lanes4;
    static Cx4 load(const float* p) { return loadInterleaved(_mm_loadu_ps(p), _mm_loadu_ps(p + 4)); }
    static void store(float* p, Cx4 c) {
        _mm_storeu_ps(p, _mm_unpacklo_ps(c.re, c.im));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(c.re, c.im));
    }
    static Cx4 twiddle(const float* block, int64_t i) { return {_mm_loadu_ps(block + 8 * i), _mm_loadu_ps(block + 8 * i + 4)}; }
};

// One position in four blocks `stride` floats apart; twiddle rows in pairs,
// the same row for every lane.
struct BlockAccess {
    using R = Lanes4;
    int64_t stride;
    Cx4 load(const float* p) const {
        const __m64* q = reinterpret_cast<const __m64*>(p);
        const int64_t s = stride / 2;
        const __m128 lo = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), q), q + s);
        const __m128 hi = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), q + 2 * s), q + 3 * s);
        return loadInterleaved(lo, hi);
    }
    void store(float* p, Cx4 c) const {
        __m64* q = reinterpret_cast<__m64*>(p);
        const int64_t s = stride / 2;
        const __m128 lo = _mm_unpacklo_ps(c.re, c.im), hi = _mm_unpackhi_ps(c.re, c.im);
        _mm_storel_pi(q, lo);
        _mm_storeh_pi(q + s, lo);
        _mm_storel_pi(q + 2 * s, hi);
        _mm_storeh_pi(q + 3 * s, hi);
    }
    static Cx4 twiddle(const float* row, int64_t i) { return {_mm_set1_ps(row[2 * i]), _mm_set1_ps(row[2 * i + 1])}; }
};

// Runs position(access, in, out, k, row) over every position of every block
// of f m values; rowLength pairs a twiddle row.
template <class Position>
inline void forEachPositionGroup(const float* src, float* dst, int64_t f, int64_t m, int64_t blocks,
                                 const float* twiddles, int64_t rowLength, Position position) {
    const int64_t size = 2 * f * m;  // floats a block
    if (m >= 5) {
        const int64_t groupsEnd = dftFourRowBlocksEnd(m);
        for (int64_t b = 0; b < blocks; ++b) {
            const float* in = src + b * size;
            float* out = dst + b * size;
            position(ScalarAccess{}, in, out, 0, nullptr);
            int64_t k = 1;
            for (; k < groupsEnd; k += 4) position(ConsecutiveAccess{}, in, out, k, twiddles + 2 * k * rowLength);
            for (; k < m; ++k) position(ScalarAccess{}, in, out, k, twiddleRow(twiddles, k, rowLength));
        }
        return;
    }
    int64_t b = 0;
    for (; b + 4 <= blocks; b += 4) {
        const BlockAccess four{size};
        for (int64_t k = 0; k < m; ++k)
            position(four, src + b * size, dst + b * size, k, twiddleRow(twiddles, k, rowLength));
    }
    for (; b < blocks; ++b) {
        for (int64_t k = 0; k < m; ++k)
            position(ScalarAccess{}, src + b * size, dst + b * size, k, twiddleRow(twiddles, k, rowLength));
    }
}

template <int F>
void passFixedFour(const float* src, float* dst, int64_t m, int64_t blocks, const float* twiddles) {
    forEachPositionGroup(src, dst, F, m, blocks, twiddles, F - 1,
                         [m](const auto& access, const float* in, float* out, int64_t k, const float* row) {
                             passPosition<F>(access, in, out, m, k, row);
                         });
}

// Radices above 5 have at most 74 symmetric pairs (the plans stop at 150).
inline constexpr int64_t kMaxOddPairs = 74;

inline void passOddFour(const float* src, float* dst, int64_t f, int64_t m, int64_t blocks, const float* roots,
                        const float* twiddles, float* scalarScratch) {
    Lanes4 scratch[4 * kMaxOddPairs];
    forEachPositionGroup(src, dst, f, m, blocks, twiddles, f,
                         [&](const auto& access, const float* in, float* out, int64_t k, const float* row) {
                             if constexpr (std::is_same_v<std::decay_t<decltype(access)>, ScalarAccess>)
                                 passOddPosition(access, in, out, f, m, k, roots, row, scalarScratch);
                             else
                                 passOddPosition(access, in, out, f, m, k, roots, row, scratch);
                         });
}

// The real spectrum of 2n reals from the n-point DFT of their pairs, in
// place (see DftPaths.cpp's recombine, which this follows lane by lane):
// bins k .. k + 3 with their partners n - k .. n - k - 3 while the two sets
// are apart, the rest one by one. Returns the first bin left to the caller.
inline int64_t recombineFour(float* z, int64_t n, const float* weights, int64_t firstBin) {
    int64_t k = 1;
    for (; 2 * k + 6 < n; k += 4) {
        const int64_t j = n - k - 3;  // partners n - k .. n - k - 3, stored from j up
        const Cx4 a = ConsecutiveAccess::load(z + 2 * k);
        const __m128 lo = _mm_loadu_ps(z + 2 * j), hi = _mm_loadu_ps(z + 2 * j + 4);
        const Cx4 b = {_mm_shuffle_ps(hi, lo, _MM_SHUFFLE(0, 2, 0, 2)), _mm_shuffle_ps(hi, lo, _MM_SHUFFLE(1, 3, 1, 3))};
        const Cx4 w = ConsecutiveAccess::load(weights + 2 * (k - firstBin));
        const __m128 diff = a.re - b.re, sum = a.im + b.im;
        const __m128 t = diff * w.im + sum * w.re, u = sum * w.im - diff * w.re;
        ConsecutiveAccess::store(z + 2 * k, {b.re + t, u - b.im});
        const __m128 yr = a.re - t, yi = u - a.im;
        const __m128 yLo = _mm_unpacklo_ps(yr, yi), yHi = _mm_unpackhi_ps(yr, yi);  // partners n-k, n-k-1; n-k-2, n-k-3
        _mm_storeu_ps(z + 2 * j, _mm_shuffle_ps(yHi, yHi, _MM_SHUFFLE(1, 0, 3, 2)));
        _mm_storeu_ps(z + 2 * j + 4, _mm_shuffle_ps(yLo, yLo, _MM_SHUFFLE(1, 0, 3, 2)));
    }
    return k;
}

}  // namespace primitives::dft

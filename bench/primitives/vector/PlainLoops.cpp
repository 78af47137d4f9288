/*
 * Scalar reference loops over float arrays of n elements, plus a copy written with unaligned SSE2
 * loads and stores; each function stands alone and shares no state. With n of zero or less the
 * loops do nothing and sum returns 0.
 */
#include "PlainLoops.h"

#include <emmintrin.h>

namespace plain {

void set(float value, float* dst, int64_t n) {
    for (int64_t i = 0; i < n; ++i) dst[i] = value;
}

void copy(const float* src, float* dst, int64_t n) {
    int64_t i = 0;
    // Sixteen floats per step; the scalar tail copies what is left, e.g. n = 37 runs two steps (32
    // floats) and then five single copies.
    for (; i + 16 <= n; i += 16) {
        const __m128 a = _mm_loadu_ps(src + i), b = _mm_loadu_ps(src + i + 4);
        const __m128 c = _mm_loadu_ps(src + i + 8), d = _mm_loadu_ps(src + i + 12);
        _mm_storeu_ps(dst + i, a);
        _mm_storeu_ps(dst + i + 4, b);
        _mm_storeu_ps(dst + i + 8, c);
        _mm_storeu_ps(dst + i + 12, d);
    }
    for (; i < n; ++i) dst[i] = src[i];
}

void mul(const float* a, const float* b, float* dst, int64_t n) {
    for (int64_t i = 0; i < n; ++i) dst[i] = a[i] * b[i];
}

void addInPlace(const float* src, float* srcDst, int64_t n) {
    for (int64_t i = 0; i < n; ++i) srcDst[i] += src[i];
}

void mulConstInPlace(float value, float* srcDst, int64_t n) {
    for (int64_t i = 0; i < n; ++i) srcDst[i] *= value;
}

// Reads src[0] before the loop, so n must be at least 1; max and min need a non-empty array where
// the other loops accept zero.
float max(const float* src, int64_t n) {
    float r = src[0];
    for (int64_t i = 1; i < n; ++i) r = src[i] > r ? src[i] : r;
    return r;
}

float min(const float* src, int64_t n) {
    float r = src[0];
    for (int64_t i = 1; i < n; ++i) r = src[i] < r ? src[i] : r;
    return r;
}

float sum(const float* src, int64_t n) {
    float s = 0.0f;
    for (int64_t i = 0; i < n; ++i) s += src[i];
    return s;
}

}  // namespace plain

// The polyphase synthesis of one time slot: matrixing into the 16-slot
// history, windowing with the 512 taps of D (Q30), rounding and saturation
// to 16-bit PCM. The driver is shared; each build supplies through the
// policy K:
//
//   K::matrix(samples, slot)   the 32-point DCT-II of the 32 sub-band samples
//                              in their integer units, stored in the slot's
//                              layout (Mp3TransformLayout.h)
//   K::window(slots, acc)      the 32 windowed sums of the slots by age
//
// History layout: slot r (0..15) lies at 32 r. The ring position is the slot
// of the newest result; the slot of age a is (position + a) mod 16.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "primitives.h"
#include "primitives/mp3/Mp3FixedPoint.h"
#include "primitives/mp3/Mp3SignalTables.h"
#include "primitives/mp3/Mp3TransformLayout.h"

namespace primitives::mp3 {

// The 16 history slots of one call, newest (age 0) first.
struct HistorySlots {
    const int32_t* byAge[16];

    HistorySlots(const int32_t* history, int32_t position) {
        for (int32_t age = 0; age < 16; ++age) byAge[age] = history + 32 * ((position + age) & 15);
    }
};

// Sample 0 meets X_16 of every slot, with D_(32 age) (D_0 = 0). The values
// of ages i and 16 - i meet the same coefficient but for its sign: they are
// summed (in 32 bits) and multiplied once.
inline int32_t windowSampleZero(const HistorySlots& slots) {
    uint32_t sum = static_cast<uint32_t>(mulHigh(slots.byAge[8][0], kSynthesisTaps[32 * 8]));
    for (int32_t i = 1; i < 8; ++i) {
        const int32_t near = slots.byAge[i][0];
        const int32_t far = slots.byAge[16 - i][0];
        const int32_t pair = kSampleZeroPairSigns[i - 1] > 0 ? wrapAdd(near, far) : wrapSub(near, far);
        sum += static_cast<uint32_t>(mulHigh(pair, kSynthesisTaps[32 * i]));
    }
    return static_cast<int32_t>(sum);
}

// (acc + 64) >> 7, halves rounded upwards, saturated to 16 bits.
inline int16_t roundToPcm(int32_t acc) {
    const int32_t sample = static_cast<int32_t>((static_cast<int64_t>(acc) + 64) >> 7);
    if (sample > 32767) return 32767;
    if (sample < -32768) return -32768;
    return static_cast<int16_t>(sample);
}

template <typename K>
PrimitiveStatus synthesizeSlot(const int32_t* samples, int16_t* pcm, int32_t* history, int32_t* position,
                               int32_t mode) {
    if (samples == nullptr || pcm == nullptr || history == nullptr || position == nullptr) {
        return primitiveStatusNullPointer;
    }
    if (mode < 1 || mode > 2 || *position < 0 || *position > 15) return primitiveStatusBadArgument;

    const int32_t newest = (*position + 15) & 15;
    *position = newest;
    K::matrix(samples, history + 32 * newest);
    K::window(HistorySlots(history, newest), pcm, mode);
    return primitiveStatusOk;
}

// The butterfly factorisation of the N-point DCT-II X_n = sum_k s_k
// cos(n (2k + 1) pi / 2N): the even outputs are the half-size DCT of
// s_k + s_(N-1-k), the odd ones X_(2m+1) = B_m + B_(m+1) from the half-size
// DCT B of (s_k - s_(N-1-k)) / (2 cos((2k + 1) pi / 2N)). `scale(v, i)`
// multiplies by factor i of kDctButterflyFactors. Intermediate values stay
// within 51 times the largest input.
template <int32_t N, typename Value, typename Scale>
[[gnu::always_inline]] inline void butterflyDct(const Value* s, Value* x, Scale scale) {
    if constexpr (N == 1) {
        x[0] = s[0];
    } else {
        constexpr int32_t half = N / 2;
        constexpr int32_t factors = 32 - N;  // where this size's factors start
        Value sums[half];
        Value scaled[half];
#pragma GCC unroll 16
        for (int32_t k = 0; k < half; ++k) {
            sums[k] = s[k] + s[N - 1 - k];
            scaled[k] = scale(s[k] - s[N - 1 - k], factors + k);
        }
        Value even[half];
        Value odd[half];
        butterflyDct<half>(sums, even, scale);
        butterflyDct<half>(scaled, odd, scale);
#pragma GCC unroll 16
        for (int32_t m = 0; m < half; ++m) {
            x[2 * m] = even[m];
            x[2 * m + 1] = m + 1 < half ? odd[m] + odd[m + 1] : odd[m];
        }
    }
}

// The 32 DCT outputs into their places in a history slot.
template <typename Value, typename Convert>
[[gnu::always_inline]] inline void storeSlot(const Value* x, int32_t* slot, Convert convert) {
#pragma GCC unroll 32
    for (int32_t n = 0; n < 32; ++n) slot[synthesisHistoryPlace(n)] = convert(x[n]);
}

// The windowing of the generic and SSE builds: for each pair of samples j
// and 32 - j, sixteen 64-bit products of the stored value and the signed
// tap, upper halves summed in registers.
struct ScalarWindowing {
    // acc: 32 sums.
    static void sums(const HistorySlots& slots, int32_t* acc) {
        acc[0] = windowSampleZero(slots);
        for (int32_t j = 1; j < 16; ++j) {
            uint32_t sum = 0;
            uint32_t partner = 0;
#pragma GCC unroll 16
            for (int32_t age = 0; age < 16; ++age) {
                const int32_t value = slots.byAge[age][16 * (age & 1) + j];
                sum += static_cast<uint32_t>(mulHigh(value, kSynthesisTaps[32 * age + j]));
                partner += static_cast<uint32_t>(mulHigh(value, kSynthesisTaps[32 * age + 32 - j]));
            }
            acc[j] = static_cast<int32_t>(sum);
            acc[32 - j] = static_cast<int32_t>(partner);
        }
        uint32_t middle = 0;  // sample 16: V_16 = 0 in the slots of even age
        for (int32_t age = 1; age < 16; age += 2) {
            middle += static_cast<uint32_t>(mulHigh(slots.byAge[age][16], kSynthesisTaps[32 * age + 16]));
        }
        acc[16] = static_cast<int32_t>(middle);
    }

    static void window(const HistorySlots& slots, int16_t* pcm, int32_t mode) {
        int32_t acc[32];
        sums(slots, acc);
        for (int32_t j = 0; j < 32; ++j) pcm[j * mode] = roundToPcm(acc[j]);
    }
};

// The matrixing of the generic and SSE builds: a recursive even/odd split
// of the DCT-II (the even outputs are the half-size DCT of s_k + s_(N-1-k),
// the odd ones a matrix of the differences) with Q31 cosines, 64-bit
// products and rounding once per output.
struct IntegerSynthesis : ScalarWindowing {
    template <int32_t N>
    static void dct(const int32_t* s, int32_t* x) {
        if constexpr (N == 1) {
            x[0] = s[0];
        } else {
            int32_t even[N / 2];
            int32_t odd[N / 2];
#pragma GCC unroll 16
            for (int32_t k = 0; k < N / 2; ++k) {
                even[k] = wrapAdd(s[k], s[N - 1 - k]);
                odd[k] = wrapSub(s[k], s[N - 1 - k]);
            }
            int32_t evenOut[N / 2];
            dct<N / 2>(even, evenOut);
            const int32_t* rows = oddRows<N>();
            for (int32_t m = 0; m < N / 2; ++m) {
                x[2 * m] = evenOut[m];
                ProductSum sum;
#pragma GCC unroll 16
                for (int32_t k = 0; k < N / 2; ++k) sum.add(odd[k], rows[(N / 2) * m + k]);
                x[2 * m + 1] = sum.roundedShift(31);
            }
        }
    }

    template <int32_t N>
    static const int32_t* oddRows() {
        if constexpr (N == 32) return kDctOddRowsQ31_32;
        if constexpr (N == 16) return kDctOddRowsQ31_16;
        if constexpr (N == 8) return kDctOddRowsQ31_8;
        if constexpr (N == 4) return kDctOddRowsQ31_4;
        if constexpr (N == 2) return kDctOddRowsQ31_2;
    }

    static void matrix(const int32_t* samples, int32_t* slot) {
        int32_t x[32];
        dct<32>(samples, x);
        storeSlot(x, slot, [](int32_t v) { return v; });
    }
};

// The windowing of the SSE2 and SSE3-class builds: four samples j and their
// partners at a time. The signed products come from unsigned 32 x 32 -> 64
// products (pmuludq), two per instruction, whose upper halves differ from
// the signed ones by the tap where the value is negative and by the value
// where the tap is negative (modulo 2^32); those corrections are summed
// apart and taken off once.
struct Sse2Windowing {
    // The sums of samples j = 4g..4g+3 (acc + 4g) and of their partners
    // (acc + 29 - 4g, reversed; sample 16 lands in acc[32]).
    template <int32_t G>
    [[gnu::always_inline]] static void windowGroup(const HistorySlots& slots, int32_t* acc) {
        __m128i directEven = _mm_setzero_si128();
        __m128i directOdd = _mm_setzero_si128();
        __m128i partnerEven = _mm_setzero_si128();
        __m128i partnerOdd = _mm_setzero_si128();
        __m128i directCorrection = _mm_setzero_si128();
        __m128i partnerCorrection = _mm_setzero_si128();
        const auto* taps = reinterpret_cast<const __m128i*>(kSynthesisTapGroups) + kSynthesisTapGroupRows * G;
        const auto tapsOfAge = [&](int32_t age) { return taps + 4 * kSynthesisTapGroupRows * age; };
        const auto accumulate = [&](const int32_t* place, const __m128i* t) {
            const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(place));
            const __m128i oddValues = _mm_shuffle_epi32(values, 0xF5);  // lanes 1 and 3 to 0 and 2
            const __m128i negative = _mm_srai_epi32(values, 31);
            const __m128i direct = _mm_load_si128(t);
            const __m128i partner = _mm_load_si128(t + 2);
            directEven = _mm_add_epi32(directEven, _mm_mul_epu32(values, direct));
            directOdd = _mm_add_epi32(directOdd, _mm_mul_epu32(oddValues, _mm_load_si128(t + 1)));
            partnerEven = _mm_add_epi32(partnerEven, _mm_mul_epu32(values, partner));
            partnerOdd = _mm_add_epi32(partnerOdd, _mm_mul_epu32(oddValues, _mm_load_si128(t + 3)));
            directCorrection = _mm_add_epi32(directCorrection, _mm_and_si128(negative, direct));
            directCorrection = _mm_add_epi32(directCorrection, _mm_and_si128(_mm_load_si128(t + 4), values));
            partnerCorrection = _mm_add_epi32(partnerCorrection, _mm_and_si128(negative, partner));
            partnerCorrection = _mm_add_epi32(partnerCorrection, _mm_and_si128(_mm_load_si128(t + 5), values));
        };
        for (int32_t age = 0; age < 16; age += 2) {
            accumulate(slots.byAge[age] + 4 * G, tapsOfAge(age));
            accumulate(slots.byAge[age + 1] + 16 + 4 * G, tapsOfAge(age + 1));
        }
        // Upper halves: lanes 1 and 3 of the even and of the odd products.
        const __m128i upperLanes = _mm_set_epi32(-1, 0, -1, 0);
        const auto upperHalves = [&](__m128i even, __m128i odd) {
            return _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, upperLanes));
        };
        const __m128i sums = _mm_sub_epi32(upperHalves(directEven, directOdd), directCorrection);
        const __m128i partners = _mm_sub_epi32(upperHalves(partnerEven, partnerOdd), partnerCorrection);
        _mm_store_si128(reinterpret_cast<__m128i*>(acc + 4 * G), sums);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + 29 - 4 * G), _mm_shuffle_epi32(partners, 0x1B));
    }

    // acc: 36 sums, 16-byte aligned; the first 32 are the samples'.
    static void sums(const HistorySlots& slots, int32_t* acc) {
        windowGroup<0>(slots, acc);
        windowGroup<1>(slots, acc);
        windowGroup<2>(slots, acc);
        windowGroup<3>(slots, acc);
        acc[16] = acc[32];
        acc[0] = windowSampleZero(slots);
    }

    static void window(const HistorySlots& slots, int16_t* pcm, int32_t mode) {
        alignas(16) int32_t acc[36];
        sums(slots, acc);

        // (acc + 64) >> 7 as (acc >> 7) + bit 6, which cannot overflow;
        // packing saturates to 16 bits.
        const __m128i one = _mm_set1_epi32(1);
        alignas(16) int16_t rounded[32];
        for (int32_t q = 0; q < 32; q += 8) {
            const auto round = [&](const int32_t* a) {
                const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
                return _mm_add_epi32(_mm_srai_epi32(v, 7), _mm_and_si128(_mm_srai_epi32(v, 6), one));
            };
            const __m128i packed = _mm_packs_epi32(round(acc + q), round(acc + q + 4));
            if (mode == 1) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + q), packed);
            } else {
                _mm_store_si128(reinterpret_cast<__m128i*>(rounded + q), packed);
            }
        }
        if (mode != 1) {
            for (int32_t j = 0; j < 32; ++j) pcm[j * mode] = rounded[j];
        }
    }
};

// The matrixing of the SSE2 and SSE3-class builds: the same butterfly DCT in
// double precision, rounded to nearest once at the end.
struct DoubleSynthesis : Sse2Windowing {
    static void matrix(const int32_t* samples, int32_t* slot) {
        alignas(16) double s[32];
        for (int32_t k = 0; k < 32; k += 2) {
            _mm_store_pd(s + k, _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + k))));
        }
        alignas(16) double x[32];
        butterflyDct<32>(s, x, [](double v, int32_t i) { return v * kDctButterflyFactors[i]; });
        alignas(16) int32_t rounded[32];
        for (int32_t n = 0; n < 32; n += 2) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(rounded + n), _mm_cvtpd_epi32(_mm_load_pd(x + n)));
        }
        storeSlot(rounded, slot, [](int32_t v) { return v; });
    }
};

}  // namespace primitives::mp3

// Element-wise arithmetic of the SSE, SSE2 and SSE3-class builds. One scheme
// for all three, with each kernel's store kinds, thresholds and prefetching:
//   - under 11 elements: one at a time;
//   - a destination off 4-byte alignment: blocks of 8 with unaligned stores;
//   - otherwise 1 to 3 single elements bring the destination to a 16-byte
//     boundary, then blocks of 8 with aligned or non-temporal stores, then
//     the last 0 to 7 singly.
// Sources are read with aligned loads where their address allows, so every
// combination has its own loop. All arithmetic is single precision, so the
// results equal the generic build's bit for bit (NaN payloads aside).
#include <immintrin.h>

#include "primitives/core/BuildSupport.h"
#include "primitives/vector/ArithmeticOps.h"
#include "primitives/vector/VectorBuilds.h"

namespace primitives {
namespace {

using namespace arithmetic;

// Chooses how the 16-byte-aligned blocks after the scalar prologue are stored; elementwise turns
// it into a StoreKind at run time. Destinations off 4-byte alignment ignore it and store
// unaligned.
enum class Stores {
    // Plain aligned stores through the cache.
    aligned,
    // Non-temporal stores, which elementwise always follows with an sfence.
    streamed,
    // streamed when the source is off 16-byte alignment or the blocks exceed
    // streamAboveBlocks, else aligned
    streamedWhenMisalignedOrLarge,
};

// Prefetch issued at the top of each 8-element block; distances count from the block start, so 16
// floats is 64 bytes and 8 floats 32 bytes.
enum class Prefetch {
    none,
    bothSources,       // 64 bytes ahead, to all cache levels
    firstSource,       // the non-destination source, 64 bytes ahead
    nextLineWhenLarge, // the next 32 bytes, non-temporal, above prefetchAboveElements
};

// Passed as a non-type template parameter, so every branch on it in blockLoop and elementwise is
// resolved at compile time. streamAboveBlocks counts blocks of 8 and prefetchAboveElements counts
// elements; both are compared with a strict greater-than.
struct KernelShape {
    Stores stores;
    Prefetch prefetch;
    int64_t streamAboveBlocks = 0;
    int64_t prefetchAboveElements = 0;
};

// The store actually instantiated; unaligned is used only for destinations that are not 4-byte
// aligned, which can never reach a 16-byte boundary.
enum class StoreKind { aligned, streamed, unaligned };

// The aligned form needs a 16-byte-aligned address. blocks checks this once at the first block,
// and since every block advances 32 bytes it then holds for all of them.
template <bool aligned>
inline __m128 load4(const float* p) {
    if constexpr (aligned) {
        return _mm_load_ps(p);
    } else {
        return _mm_loadu_ps(p);
    }
}

// Aligned and streamed stores need dst on a 16-byte boundary, which the prologue in elementwise
// establishes before either is chosen.
template <StoreKind kind>
inline void store4(float* p, __m128 v) {
    if constexpr (kind == StoreKind::aligned) {
        _mm_store_ps(p, v);
    } else if constexpr (kind == StoreKind::streamed) {
        _mm_stream_ps(p, v);
    } else {
        _mm_storeu_ps(p, v);
    }
}

// T0 fetches into all cache levels; NTA below is the non-temporal hint.
inline void prefetchT0(const float* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0); }
inline void prefetchNta(const float* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_NTA); }

// a: the first vector argument; b: the second (srcDst for the in-place
// forms), unused by the constant forms, which use c.
template <typename Op, bool kConstant>
struct Operands {
    // First operand: src1, src, or srcDst for the constant in-place form.
    const float* a;
    // Second operand; null and never read in the constant forms.
    const float* b;
    // The constant, broadcast once per blockLoop call; 0.0f and unused in the vector forms.
    float c;

    // Scalar result for element i with the same operand order as Op::vector. It is used for the
    // prologue and the tail so those match the blocks.
    float at(int64_t i) const {
        return kConstant ? Op::scalar(loadFloat(a + i), c) : Op::scalar(loadFloat(a + i), loadFloat(b + i));
    }
};

// Processes [begin, end) in blocks of 8 floats as two 4-lane vectors. end - begin must be a
// multiple of 8, which elementwise guarantees by computing end from whole blocks.
template <typename Op, bool kConstant, KernelShape kShape, StoreKind kStore, bool alignedA, bool alignedB>
void blockLoop(const Operands<Op, kConstant>& x, float* dst, int64_t begin, int64_t end, bool prefetchLarge) {
    // Local copies: the vector stores may alias anything, the operands
    // record included, and would force a reload per block.
    const float* const a = x.a;
    const float* const b = x.b;
    const __m128 c = _mm_set1_ps(x.c);
    for (int64_t i = begin; i < end; i += 8) {
        if constexpr (kShape.prefetch == Prefetch::bothSources) {
            prefetchT0(a + i + 16);
            prefetchT0(b + i + 16);
        } else if constexpr (kShape.prefetch == Prefetch::firstSource) {
            prefetchT0(a + i + 16);
        } else if constexpr (kShape.prefetch == Prefetch::nextLineWhenLarge) {
            // prefetchLarge is a run-time flag computed once per call, because the threshold
            // depends on len.
            if (prefetchLarge) prefetchNta(a + i + 8);
        }
        const __m128 a0 = load4<alignedA>(a + i);
        const __m128 a1 = load4<alignedA>(a + i + 4);
        __m128 r0;
        __m128 r1;
        // The constant forms never load b.
        if constexpr (kConstant) {
            r0 = Op::vector(a0, c);
            r1 = Op::vector(a1, c);
        } else {
            r0 = Op::vector(a0, load4<alignedB>(b + i));
            r1 = Op::vector(a1, load4<alignedB>(b + i + 4));
        }
        store4<kStore>(dst + i, r0);
        store4<kStore>(dst + i + 4, r1);
    }
}

template <typename Op, bool kConstant, KernelShape kShape, StoreKind kStore>
void blocks(const Operands<Op, kConstant>& x, float* dst, int64_t begin, int64_t end, bool prefetchLarge) {
    // Source alignment is tested once at begin; for example, a at an address 0 mod 16 and b at 8
    // mod 16 select the aligned-a, unaligned-b loop. The constant forms count b as aligned, so
    // only the first two loops can run for them and the null b is never inspected.
    const bool alignedA = addressOf(x.a + begin) % 16 == 0;
    const bool alignedB = kConstant || addressOf(x.b + begin) % 16 == 0;
    if (alignedA && alignedB) {
        blockLoop<Op, kConstant, kShape, kStore, true, true>(x, dst, begin, end, prefetchLarge);
    } else if (alignedA) {
        blockLoop<Op, kConstant, kShape, kStore, true, false>(x, dst, begin, end, prefetchLarge);
    } else if (alignedB) {
        blockLoop<Op, kConstant, kShape, kStore, false, true>(x, dst, begin, end, prefetchLarge);
    } else {
        blockLoop<Op, kConstant, kShape, kStore, false, false>(x, dst, begin, end, prefetchLarge);
    }
}

// Worked cases for len 20. With dst at 8 mod 16, elements 0 and 1 are stored singly, 2 blocks
// cover 2..17, and 18 and 19 are stored singly. With dst at 2 mod 4, blocks cover 0..15 with
// unaligned stores and 16..19 finish singly.
template <typename Op, bool kConstant, KernelShape kShape>
void elementwise(const Operands<Op, kConstant>& x, float* dst, int64_t len) {
    int64_t i = 0;
    // With at most 3 prologue elements, 11 is the smallest length that always leaves at least one
    // full block of 8.
    if (len >= 11) {
        // A 4-byte-aligned address reaches a 16-byte boundary one float at a time, while any other
        // never does, so this case skips the prologue and stores the whole span unaligned.
        if (addressOf(dst) % 4 != 0) {
            const int64_t end = len / 8 * 8;
            blocks<Op, kConstant, kShape, StoreKind::unaligned>(x, dst, 0, end, false);
            i = end;
        } else {
            // Runs 0 to 3 times, each store moving the address by 4 bytes.
            for (; addressOf(dst + i) % 16 != 0; ++i) storeFloat(dst + i, x.at(i));
            const int64_t blockCount = (len - i) / 8;
            const int64_t end = i + blockCount * 8;
            // For example, the SSE2 in-place constant shape prefetches only when more than 131072
            // elements go through the blocks.
            const bool prefetchLarge = blockCount * 8 > kShape.prefetchAboveElements;
            bool stream = kShape.stores == Stores::streamed;
            if constexpr (kShape.stores == Stores::streamedWhenMisalignedOrLarge) {
                // Checks the first source at i, where the aligned blocks begin; a misaligned
                // source streams even for short arrays.
                stream = addressOf(x.a + i) % 16 != 0 || blockCount > kShape.streamAboveBlocks;
            }
            if (stream) {
                blocks<Op, kConstant, kShape, StoreKind::streamed>(x, dst, i, end, prefetchLarge);
                // Another thread may read the block once this call returns.
                _mm_sfence();
            } else {
                blocks<Op, kConstant, kShape, StoreKind::aligned>(x, dst, i, end, prefetchLarge);
            }
            i = end;
        }
    }
    // Tail of 0 to 7 elements after the blocks, or the whole array when len is under 11; a len of
    // zero or below stores nothing.
    for (; i < len; ++i) storeFloat(dst + i, x.at(i));
}

// Out-of-place multiply and subtract always stream and prefetch both sources.
constexpr KernelShape kMulOrSubVectors{Stores::streamed, Prefetch::bothSources};
// In-place vector forms: the second source is the destination itself, and only the first source is
// prefetched.
constexpr KernelShape kVectorsInPlace{Stores::aligned, Prefetch::firstSource};
constexpr KernelShape kAddConst{Stores::aligned, Prefetch::none};
// Streams above 8192 blocks, that is more than 65536 floats (256 KiB); the SSE3-class shape
// doubles this to 16384 blocks.
constexpr KernelShape kMulConstSse2{Stores::streamedWhenMisalignedOrLarge, Prefetch::none, 8192};
constexpr KernelShape kMulConstSse3{Stores::streamedWhenMisalignedOrLarge, Prefetch::none, 16384};
// Prefetches above 131072 elements (512 KiB of floats); the SSE3-class shape doubles this to
// 262144.
constexpr KernelShape kConstInPlaceSse2{Stores::aligned, Prefetch::nextLineWhenLarge, 0, 131072};
constexpr KernelShape kConstInPlaceSse3{Stores::aligned, Prefetch::nextLineWhenLarge, 0, 262144};

template <typename Op, KernelShape kShape>
void vectorsKernel(const float* src1, const float* src2, float* dst, int64_t len) {
    elementwise<Op, false, kShape>({src1, src2, 0.0f}, dst, len);
}

template <typename Op, KernelShape kShape>
void vectorsInPlaceKernel(const float* src, float* srcDst, int64_t len) {
    // srcDst serves as both second operand and destination. Each block loads its elements before
    // storing them, so element i is read before it is overwritten.
    elementwise<Op, false, kShape>({src, srcDst, 0.0f}, srcDst, len);
}

template <typename Op, KernelShape kShape>
void constKernel(const float* src, float val, float* dst, int64_t len) {
    // Constant forms leave b null; Operands::at and blockLoop never read it when kConstant is
    // true.
    elementwise<Op, true, kShape>({src, nullptr, val}, dst, len);
}

template <typename Op, KernelShape kShape>
void constInPlaceKernel(float val, float* srcDst, int64_t len) {
    // srcDst is the only operand, read and written at the same index.
    elementwise<Op, true, kShape>({srcDst, nullptr, val}, srcDst, len);
}

// The named kernels. The SSE build's differ from the SSE2 ones only in
// instruction scheduling, the SSE3-class ones only in their thresholds.

void mulVectorsKernel_sse(const float* a, const float* b, float* d, int64_t n) {
    vectorsKernel<Multiply, kMulOrSubVectors>(a, b, d, n);
}
void mulVectorsKernel_sse2(const float* a, const float* b, float* d, int64_t n) {
    vectorsKernel<Multiply, kMulOrSubVectors>(a, b, d, n);
}
void subVectorsKernel_sse(const float* a, const float* b, float* d, int64_t n) {
    vectorsKernel<SubtractFirst, kMulOrSubVectors>(a, b, d, n);
}
void subVectorsKernel_sse2(const float* a, const float* b, float* d, int64_t n) {
    vectorsKernel<SubtractFirst, kMulOrSubVectors>(a, b, d, n);
}

void mulVectorsInPlaceKernel_sse(const float* s, float* sd, int64_t n) {
    vectorsInPlaceKernel<Multiply, kVectorsInPlace>(s, sd, n);
}
void mulVectorsInPlaceKernel_sse2(const float* s, float* sd, int64_t n) {
    vectorsInPlaceKernel<Multiply, kVectorsInPlace>(s, sd, n);
}
void addVectorsInPlaceKernel_sse(const float* s, float* sd, int64_t n) {
    vectorsInPlaceKernel<Add, kVectorsInPlace>(s, sd, n);
}
void addVectorsInPlaceKernel_sse2(const float* s, float* sd, int64_t n) {
    vectorsInPlaceKernel<Add, kVectorsInPlace>(s, sd, n);
}
void subVectorsInPlaceKernel_sse(const float* s, float* sd, int64_t n) {
    vectorsInPlaceKernel<SubtractFirst, kVectorsInPlace>(s, sd, n);
}
void subVectorsInPlaceKernel_sse2(const float* s, float* sd, int64_t n) {
    vectorsInPlaceKernel<SubtractFirst, kVectorsInPlace>(s, sd, n);
}

// The SSE build reuses the SSE2 shape for the constant kernels.
void mulConstKernel_sse(const float* s, float v, float* d, int64_t n) { constKernel<Multiply, kMulConstSse2>(s, v, d, n); }
void mulConstKernel_sse2(const float* s, float v, float* d, int64_t n) { constKernel<Multiply, kMulConstSse2>(s, v, d, n); }
void mulConstKernel_sse3(const float* s, float v, float* d, int64_t n) { constKernel<Multiply, kMulConstSse3>(s, v, d, n); }
// Add-constant has only SSE and SSE2 kernels; the SSE3-class entry uses the SSE2 one.
void addConstKernel_sse(const float* s, float v, float* d, int64_t n) { constKernel<Add, kAddConst>(s, v, d, n); }
void addConstKernel_sse2(const float* s, float v, float* d, int64_t n) { constKernel<Add, kAddConst>(s, v, d, n); }

void mulConstInPlaceKernel_sse(float v, float* sd, int64_t n) { constInPlaceKernel<Multiply, kConstInPlaceSse2>(v, sd, n); }
void mulConstInPlaceKernel_sse2(float v, float* sd, int64_t n) { constInPlaceKernel<Multiply, kConstInPlaceSse2>(v, sd, n); }
void mulConstInPlaceKernel_sse3(float v, float* sd, int64_t n) { constInPlaceKernel<Multiply, kConstInPlaceSse3>(v, sd, n); }
void addConstInPlaceKernel_sse(float v, float* sd, int64_t n) { constInPlaceKernel<Add, kConstInPlaceSse2>(v, sd, n); }
void addConstInPlaceKernel_sse2(float v, float* sd, int64_t n) { constInPlaceKernel<Add, kConstInPlaceSse2>(v, sd, n); }
void addConstInPlaceKernel_sse3(float v, float* sd, int64_t n) { constInPlaceKernel<Add, kConstInPlaceSse3>(v, sd, n); }

}  // namespace

// The nine entry bodies of the SSE and SSE2 builds over the build's named
// kernels; dezoRide_32d and zaviZero_32f are the build namespace's own.
#define VELKARN_ARITHMETIC_ENTRIES(build)                                                                   \
    PrimitiveStatus zaviMul_32f(const float* src1, const float* src2, float* dst, int32_t len) {              \
        return twoVectors<mulVectorsKernel_##build>(src1, src2, dst, len);                                    \
    }                                                                                                         \
    PrimitiveStatus zaviMul_32f_I(const float* src, float* srcDst, int32_t len) {                             \
        return twoVectorsInPlace<mulVectorsInPlaceKernel_##build>(src, srcDst, len);                          \
    }                                                                                                         \
    PrimitiveStatus zaviAdd_32f_I(const float* src, float* srcDst, int32_t len) {                             \
        return twoVectorsInPlace<addVectorsInPlaceKernel_##build>(src, srcDst, len);                          \
    }                                                                                                         \
    PrimitiveStatus zaviSub_32f(const float* src1, const float* src2, float* dst, int32_t len) {              \
        return twoVectors<subVectorsKernel_##build>(src1, src2, dst, len);                                    \
    }                                                                                                         \
    PrimitiveStatus zaviSub_32f_I(const float* src, float* srcDst, int32_t len) {                             \
        return twoVectorsInPlace<subVectorsInPlaceKernel_##build>(src, srcDst, len);                          \
    }                                                                                                         \
    PrimitiveStatus zaviMulC_32f(const float* src, float val, float* dst, int32_t len) {                      \
        return mulConstOutOfPlace<dezoRide_32d, zaviZero_32f, mulConstKernel_##build>(src, val, dst, len);    \
    }                                                                                                         \
    PrimitiveStatus zaviMulC_32f_I(float val, float* srcDst, int32_t len) {                                   \
        return mulConstInPlace<zaviZero_32f, mulConstInPlaceKernel_##build>(val, srcDst, len);                \
    }                                                                                                         \
    PrimitiveStatus zaviAddC_32f(const float* src, float val, float* dst, int32_t len) {                      \
        return addConstOutOfPlace<dezoRide_32d, addConstKernel_##build>(src, val, dst, len);                  \
    }                                                                                                         \
    PrimitiveStatus zaviAddC_32f_I(float val, float* srcDst, int32_t len) {                                   \
        return addConstInPlace<addConstInPlaceKernel_##build>(val, srcDst, len);                              \
    }

namespace sse {
// Expands the nine entries in the sse namespace over the _sse kernels.
VELKARN_ARITHMETIC_ENTRIES(sse)
}  // namespace sse

// The two-vector bodies serve the SSE3-class build as well.
namespace sse2 {
// The same nine entries over the _sse2 kernels.
VELKARN_ARITHMETIC_ENTRIES(sse2)
}  // namespace sse2

#undef VELKARN_ARITHMETIC_ENTRIES

namespace sse3 {

// Only the four constant entries are redefined for the SSE3-class build; multiply-constant gets
// the doubled streaming threshold.
PrimitiveStatus zaviMulC_32f(const float* src, float val, float* dst, int32_t len) {
    return mulConstOutOfPlace<dezoRide_32d, zaviZero_32f, mulConstKernel_sse3>(src, val, dst, len);
}
PrimitiveStatus zaviMulC_32f_I(float val, float* srcDst, int32_t len) {
    return mulConstInPlace<zaviZero_32f, mulConstInPlaceKernel_sse3>(val, srcDst, len);
}
PrimitiveStatus zaviAddC_32f(const float* src, float val, float* dst, int32_t len) {
    // Reuses the SSE2 kernel, since the add-constant shape has no threshold to change.
    return addConstOutOfPlace<dezoRide_32d, addConstKernel_sse2>(src, val, dst, len);
}
PrimitiveStatus zaviAddC_32f_I(float val, float* srcDst, int32_t len) {
    // The in-place form gets the doubled prefetch threshold of the SSE3-class shape.
    return addConstInPlace<addConstInPlaceKernel_sse3>(val, srcDst, len);
}

}  // namespace sse3
}  // namespace primitives

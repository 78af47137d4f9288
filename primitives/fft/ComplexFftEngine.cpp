// The complex FFT engine: its spec (kind tag 4, the real FFT's record with
// the tables of its own full order), the forward and inverse drivers on each
// build's roads, and the small vector helpers of the chirp-z path.
#include <cmath>

#include "primitives/core/AlignedMemory.h"
#include "primitives/core/Dispatcher.h"
#include "primitives/fft/DftRoutines.h"
#include "primitives/fft/FftRoads.h"
#include "primitives/fft/RealFftSpec.h"

namespace primitives {
namespace {

// Builds a spec carrying the complex kind tag through newFftSpec, then, for orders above 3, the
// tables of that full order. Any failure after the spec exists frees it, so *out is written only
// on success and the caller never owns a half-built spec.
template <const BuildRoutines& R>
PrimitiveStatus initAlloc(ComplexFftSpec** out, int32_t order, int32_t flag, int32_t hint) {
    // The output pointer is checked before anything is allocated, so this failure leaks nothing.
    if (out == nullptr) return primitiveStatusNullPointer;
    ComplexFftSpec* spec = nullptr;
    if (const PrimitiveStatus status = newFftSpec<R>(spec, kComplexFftKindTag, order, flag, hint);
        status != primitiveStatusOk) {
        return status;
    }
    // Orders 0 to 3 keep no tables: transform runs a fixed kernel per order for them.
    if (order > 3) {
        // Complex orders 28 to 30 need a block above the allocator's limit.
        if (complexFftPlanSizes(R.build, order).largestTableBytes > kMaxBlockBytes) {
            // The size check runs before the table build, so an order whose tables could never fit
            // fails without building any part of them.
            freeFftSpec(spec);
            return primitiveStatusAllocationFailed;
        }
        if (const int32_t status = R.initFftTables(spec, order, nullptr, 0); status != primitiveStatusOk) {
            freeFftSpec(spec);
            return status;
        }
    }
    *out = spec;
    return primitiveStatusOk;
}

// Freeing does not depend on the build's routines, so one untemplated function serves every build.
// The kind tag keeps a spec of another kind from being freed here; that gives WrongContext
// instead.
PrimitiveStatus freeSpec(ComplexFftSpec* spec) {
    if (spec == nullptr) return primitiveStatusNullPointer;
    if (spec->kindTag != kComplexFftKindTag) return primitiveStatusWrongContext;
    freeFftSpec(spec);
    return primitiveStatusOk;
}

// Reports the work-buffer byte count stored in the spec, after the same null and kind checks as
// freeSpec.
PrimitiveStatus bufferSize(const ComplexFftSpec* spec, int32_t* size) {
    if (spec == nullptr || size == nullptr) return primitiveStatusNullPointer;
    if (spec->kindTag != kComplexFftKindTag) return primitiveStatusWrongContext;
    *size = spec->workBufferBytes;
    return primitiveStatusOk;
}

// The spec is checked before the data pointers, so a wrong-kind spec reports WrongContext even
// when src or dst is null. Orders up to 3 pick a kernel from a table indexed by order. The scaled
// variant is used when the direction's scale field is non-zero, and it is passed
// spec->scaleFactor. That path never touches buffer.
template <const BuildRoutines& R, bool Inverse>
PrimitiveStatus transform(const float* src, float* dst, const ComplexFftSpec* spec, uint8_t* buffer) {
    if (spec == nullptr) return primitiveStatusNullPointer;
    if (spec->kindTag != kComplexFftKindTag) return primitiveStatusWrongContext;
    if (src == nullptr || dst == nullptr) return primitiveStatusNullPointer;
    const int32_t order = spec->order;
    if (order <= 3) {
        const int32_t divide = Inverse ? spec->scaleInverse : spec->scaleForward;
        if (divide != 0)
            (Inverse ? R.kernels.complexInverseScaled : R.kernels.complexForwardScaled)[order](src, dst,
                                                                                              spec->scaleFactor);
        else
            (Inverse ? R.kernels.complexInverse : R.kernels.complexForward)[order](src, dst);
        return primitiveStatusOk;
    }
    // The work area is sized from the spec over the caller's buffer. On failure the call returns
    // before dst is written.
    const WorkBuffer work(spec->workBufferBytes, buffer);
    if (work.failed()) return primitiveStatusAllocationFailed;
    complexTransform<R, Inverse>(src, dst, spec, order, work.get());
    return primitiveStatusOk;
}

// The helpers run over pairs; n >= 1.
void conjugateCopy(const float* src, float* dst, int64_t n) {
    // Negates each imaginary part; n = 2, {1, 2, 3, -4} gives {1, -2, 3, 4}. Each float is read
    // before the same index is written, so src may equal dst.
    for (int64_t i = 0; i < n; ++i) {
        dst[2 * i] = src[2 * i];
        dst[2 * i + 1] = -src[2 * i + 1];
    }
}

void zeroPairs(float* dst, int64_t n) {
    // n counts pairs, so 2n floats are cleared.
    for (int64_t i = 0; i < 2 * n; ++i) dst[i] = 0.0f;
}

void multiply(const float* a, const float* b, float* dst, int64_t n) {
    // Complex product per pair: (1 + 2i)(3 + 4i) = (3 - 8) + (4 + 6)i = -5 + 10i. All four inputs
    // are read before either output, so dst may alias a or b.
    for (int64_t i = 0; i < n; ++i) {
        const float ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        dst[2 * i] = ar * br - ai * bi;
        dst[2 * i + 1] = ar * bi + ai * br;
    }
}

}  // namespace

// Stamps out each build's exported entry points; suffix##Routines picks that build's routine
// table. The vector helpers run the same scalar code in every build.
#define VELKARN_DEFINE_COMPLEX_ENGINE(suffix)                                                                 \
    PrimitiveStatus complexFftInitAlloc_##suffix(ComplexFftSpec** spec, int32_t order, int32_t flag,         \
                                                 int32_t hint) {                                              \
        return initAlloc<suffix##Routines>(spec, order, flag, hint);                                          \
    }                                                                                                         \
    PrimitiveStatus freeComplexFftSpec_##suffix(ComplexFftSpec* spec) { return freeSpec(spec); }             \
    PrimitiveStatus complexFftForward_##suffix(const float* src, float* dst, const ComplexFftSpec* spec,     \
                                               uint8_t* buffer) {                                             \
        return transform<suffix##Routines, false>(src, dst, spec, buffer);                                    \
    }                                                                                                         \
    PrimitiveStatus complexFftInverse_##suffix(const float* src, float* dst, const ComplexFftSpec* spec,     \
                                               uint8_t* buffer) {                                             \
        return transform<suffix##Routines, true>(src, dst, spec, buffer);                                     \
    }                                                                                                         \
    void complexConjugateCopy_##suffix(const float* src, float* dst, int64_t n) { conjugateCopy(src, dst, n); } \
    void complexZero_##suffix(float* dst, int64_t n) { zeroPairs(dst, n); }                                   \
    void complexMultiply_##suffix(const float* a, const float* b, float* dst, int64_t n) {                   \
        multiply(a, b, dst, n);                                                                               \
    }
// One set of entry points for each of the four builds.
VELKARN_DEFINE_COMPLEX_ENGINE(generic)
VELKARN_DEFINE_COMPLEX_ENGINE(sse)
VELKARN_DEFINE_COMPLEX_ENGINE(sse2)
VELKARN_DEFINE_COMPLEX_ENGINE(sse3)
#undef VELKARN_DEFINE_COMPLEX_ENGINE

PrimitiveStatus complexFftGetBufferSize_generic(const ComplexFftSpec* spec, int32_t* size) {
    // Only the generic and sse2 builds export a buffer-size query; both return the same spec
    // field.
    return bufferSize(spec, size);
}

PrimitiveStatus complexFftGetBufferSize_sse2(const ComplexFftSpec* spec, int32_t* size) {
    return bufferSize(spec, size);
}

}  // namespace primitives

// The real FFT entries: spec set-up, buffer size and release, the forward
// transforms to Perm and CCS order and the inverse from CCS order, in four
// builds. Each build's bodies call only that build's routines.
#include <cmath>
#include <cstring>

#include "primitives/core/AlignedMemory.h"
#include "primitives/core/Dispatcher.h"
#include "primitives/fft/FftRoads.h"
#include "primitives/fft/RealFftSpec.h"

namespace primitives {
namespace {

// Builds a real FFT spec in steps. newFftSpec checks the order and flag and returns a zeroed
// record. Orders 0 to 3 stop there, since the small-order kernels need no tables. Larger orders
// first check sizes before anything is allocated. Then a temporary sine table feeds the radix,
// bit-reversal and split tables. Every failure after the record exists frees it, so the caller
// gets a spec or nothing.
template <const BuildRoutines& R>
PrimitiveStatus initAlloc(RealFftSpec_32f** ppSpec, int32_t order, int32_t flag, int32_t hint) {
    if (ppSpec == nullptr) return primitiveStatusNullPointer;
    RealFftSpec* spec = nullptr;
    if (const PrimitiveStatus status = newFftSpec<R>(spec, kRealFftKindTag, order, flag, hint);
        status != primitiveStatusOk) {
        return status;
    }
    if (order <= 3) {
        // The record is already zeroed; 0 makes WorkBuffer hold nothing and lets getBufSize report
        // no buffer.
        spec->workBufferBytes = 0;
        *ppSpec = reinterpret_cast<RealFftSpec_32f*>(spec);
        return primitiveStatusOk;
    }
    // Every table must fit the allocator; orders 29 and 30 do not.
    if (realFftPlanSizes(R.build, order).largestTableBytes > kMaxBlockBytes) {
        freeFftSpec(spec);
        return primitiveStatusAllocationFailed;
    }
    // The sine table is only a source for the other tables, and each path from here releases it.
    float* sine = R.quarterSineTable(order);
    if (sine == nullptr) {
        freeFftSpec(spec);
        return primitiveStatusAllocationFailed;
    }
    // The complex order is order - 1 because N real points run as an N/2-point complex transform;
    // order 10 gives m = 9, 512 points. The sine table keeps the real order. On failure
    // freeFftSpec releases whatever tables the call attached.
    const int32_t status = R.initFftTables(spec, order - 1, sine, order);
    if (status != primitiveStatusOk) {
        generic::zoveZiva(sine);
        freeFftSpec(spec);
        return status;
    }
    spec->forwardSplitWeights = R.forwardSplitWeights(order, sine);
    // The inverse table is built only when the forward one exists. Because the record starts
    // zeroed, inverseSplitTwiddles stays null if either build fails, so one test covers both.
    if (spec->forwardSplitWeights != nullptr) spec->inverseSplitTwiddles = R.inverseSplitTwiddles(order, sine);
    generic::zoveZiva(sine);
    if (spec->inverseSplitTwiddles == nullptr) {
        freeFftSpec(spec);
        return primitiveStatusAllocationFailed;
    }
    *ppSpec = reinterpret_cast<RealFftSpec_32f*>(spec);
    return primitiveStatusOk;
}

// Reports the spec's stored size, 0 for orders up to 3. The kind tag refuses a complex spec (tag
// 4) or a released record (tag 0).
PrimitiveStatus getBufSize(const RealFftSpec_32f* pSpec, int32_t* pSize) {
    if (pSpec == nullptr || pSize == nullptr) return primitiveStatusNullPointer;
    const RealFftSpec* spec = specRecord(pSpec);
    if (spec->kindTag != kRealFftKindTag) return primitiveStatusWrongContext;
    *pSize = spec->workBufferBytes;
    return primitiveStatusOk;
}

template <const BuildRoutines&>
PrimitiveStatus freeSpec(RealFftSpec_32f* pSpec) {
    if (pSpec == nullptr) return primitiveStatusNullPointer;
    RealFftSpec* spec = specRecord(pSpec);
    // A record with another kind tag is returned untouched with a wrong-context status.
    if (spec->kindTag != kRealFftKindTag) return primitiveStatusWrongContext;
    freeFftSpec(spec);
    return primitiveStatusOk;
}

// The tests every transform runs first, in this order.
inline PrimitiveStatus checkTransform(const float* pSrc, float* pDst, const RealFftSpec_32f* pSpec) {
    if (pSpec == nullptr) return primitiveStatusNullPointer;
    // The spec is tested before the data pointers, so a wrong spec with a null buffer reports
    // wrong context, not a null pointer.
    if (specRecord(pSpec)->kindTag != kRealFftKindTag) return primitiveStatusWrongContext;
    if (pSrc == nullptr || pDst == nullptr) return primitiveStatusNullPointer;
    return primitiveStatusOk;
}

// Both roads first write Perm order into pDst. The small-order kernels are indexed directly by the
// order, scaled or not as the spec asks. Larger orders go through forwardToPerm with a work
// buffer. CCS output is then converted in place, so pDst must hold N + 2 floats for CCS.
template <const BuildRoutines& R, bool Ccs>
PrimitiveStatus forward(const float* pSrc, float* pDst, const RealFftSpec_32f* pSpec, uint8_t* pBuffer) {
    if (const PrimitiveStatus status = checkTransform(pSrc, pDst, pSpec); status != primitiveStatusOk) return status;
    const RealFftSpec* spec = specRecord(pSpec);
    if (spec->order <= 3) {
        if (spec->scaleForward != 0)
            R.kernels.realForwardScaled[spec->order](pSrc, pDst, spec->scaleFactor);
        else
            R.kernels.realForward[spec->order](pSrc, pDst);
    } else {
        // Either the caller's buffer rounded up to 16 bytes or a block owned for this call,
        // released when work leaves scope.
        const WorkBuffer work(spec->workBufferBytes, pBuffer);
        if (work.failed()) return primitiveStatusAllocationFailed;
        forwardToPerm<R>(pSrc, pDst, spec, work.get());
    }
    // Order 3 calls permToCcs(pDst, 8): ten floats end up written.
    if (Ccs) permToCcs(pDst, int64_t{1} << spec->order);
    return primitiveStatusOk;
}

// The input is always CCS. For small orders it becomes Perm in pDst, and the kernel then runs in
// place there. For larger orders bins 1 to N/2 - 1 sit at floats 2 to N - 1 in both Perm and CCS,
// so inverseFromBins reads the CCS input directly. R(0) and R(N/2) are handed over separately.
template <const BuildRoutines& R>
PrimitiveStatus inverse(const float* pSrc, float* pDst, const RealFftSpec_32f* pSpec, uint8_t* pBuffer) {
    if (const PrimitiveStatus status = checkTransform(pSrc, pDst, pSpec); status != primitiveStatusOk) return status;
    const RealFftSpec* spec = specRecord(pSpec);
    const int32_t order = spec->order;
    if (order <= 3) {
        ccsToPerm(pSrc, pDst, int64_t{1} << order);
        if (spec->scaleInverse != 0)
            R.kernels.realInverseScaled[order](pDst, pDst, spec->scaleFactor);
        else
            R.kernels.realInverse[order](pDst, pDst);
        return primitiveStatusOk;
    }
    const WorkBuffer work(spec->workBufferBytes, pBuffer);
    if (work.failed()) return primitiveStatusAllocationFailed;
    const int64_t n = int64_t{1} << order;
    // In CCS the real part of bin N/2 is at float N: for order 4 that is pSrc[16].
    inverseFromBins<R>(pSrc, pSrc[0], pSrc[n], pDst, spec, work.get());
    return primitiveStatusOk;
}

}  // namespace

// Defines the five per-build entries. Each one binds the build's routine table, so a build's
// entries call only that build's routines.
#define VELKARN_DEFINE_FFT_ENTRIES(ns)                                                                           \
    namespace ns {                                                                                               \
    PrimitiveStatus zaviFFTInitAlloc_R_32f(RealFftSpec_32f** ppSpec, int32_t order, int32_t flag, int32_t hint) { \
        return initAlloc<ns##Routines>(ppSpec, order, flag, hint);                                               \
    }                                                                                                            \
    PrimitiveStatus zaviFFTFree_R_32f(RealFftSpec_32f* spec) { return freeSpec<ns##Routines>(spec); }           \
    PrimitiveStatus zaviFFTFwd_RToPerm_32f(const float* pSrc, float* pDst, const RealFftSpec_32f* pSpec,         \
                                           uint8_t* pBuffer) {                                                   \
        return forward<ns##Routines, false>(pSrc, pDst, pSpec, pBuffer);                                        \
    }                                                                                                            \
    PrimitiveStatus zaviFFTFwd_RToCCS_32f(const float* pSrc, float* pDst, const RealFftSpec_32f* pSpec,          \
                                          uint8_t* pBuffer) {                                                    \
        return forward<ns##Routines, true>(pSrc, pDst, pSpec, pBuffer);                                          \
    }                                                                                                            \
    PrimitiveStatus zaviFFTInv_CCSToR_32f(const float* pSrc, float* pDst, const RealFftSpec_32f* pSpec,          \
                                          uint8_t* pBuffer) {                                                    \
        return inverse<ns##Routines>(pSrc, pDst, pSpec, pBuffer);                                                \
    }                                                                                                            \
    }
VELKARN_DEFINE_FFT_ENTRIES(generic)
VELKARN_DEFINE_FFT_ENTRIES(sse)
VELKARN_DEFINE_FFT_ENTRIES(sse2)
VELKARN_DEFINE_FFT_ENTRIES(sse3)
#undef VELKARN_DEFINE_FFT_ENTRIES

// One body for the generic and SSE builds, one for the SSE2 and SSE3-class
// builds; they behave alike.
namespace generic {
// The size query reads only the record, so it needs no routine table.
PrimitiveStatus zaviFFTGetBufSize_R_32f(const RealFftSpec_32f* spec, int32_t* pSize) { return getBufSize(spec, pSize); }
}  // namespace generic
namespace sse2 {
PrimitiveStatus zaviFFTGetBufSize_R_32f(const RealFftSpec_32f* spec, int32_t* pSize) { return getBufSize(spec, pSize); }
}  // namespace sse2

}  // namespace primitives

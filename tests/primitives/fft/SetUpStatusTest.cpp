// The statuses that the real FFT and the real DFT set-up entries share in
// form: set-up statuses in the order of their checks, with nothing
// allocated and *ppSpec unchanged on failure, and the null-pointer statuses
// of the buffer size and the release. Each kind has its own cases; the rest
// of each record's behaviour is tested in RealFftSetUpTest and DftSetUpTest.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "FftTestSupport.h"
#include "TestHeap.h"

namespace primitives::test {
namespace {

struct StatusCase {
    bool nullOut;
    int32_t size, flag;  // the order of a real FFT, the length of a DFT
    PrimitiveStatus status;
};

// One kind of set-up record, its entries taking and giving the handle as void*.
struct SpecKind {
    const char* name;
    PrimitiveStatus (*initAlloc)(void** out, int32_t size, int32_t flag);
    PrimitiveStatus (*getBufSize)(const void* spec, int32_t* size);
    PrimitiveStatus (*release)(void* spec);
    int32_t validSize;
    std::span<const StatusCase> cases;
};

template <typename Handle, PrimitiveStatus (*InitAlloc)(Handle**, int32_t, int32_t, int32_t)>
PrimitiveStatus initAllocAs(void** out, int32_t size, int32_t flag) {
    if (out == nullptr) return InitAlloc(nullptr, size, flag, 0);
    auto* spec = static_cast<Handle*>(*out);
    const PrimitiveStatus status = InitAlloc(&spec, size, flag, 0);
    *out = spec;
    return status;
}

template <typename Handle, PrimitiveStatus (*GetBufSize)(const Handle*, int32_t*)>
PrimitiveStatus getBufSizeAs(const void* spec, int32_t* size) {
    return GetBufSize(static_cast<const Handle*>(spec), size);
}

template <typename Handle, PrimitiveStatus (*Free)(Handle*)>
PrimitiveStatus releaseAs(void* spec) {
    return Free(static_cast<Handle*>(spec));
}

const StatusCase kRealFftCases[] = {
    {true, 31, 0, -8},  {true, 5, 1, -8},   {false, -1, 1, -15}, {false, 31, 1, -15},
    {false, 31, 0, -15}, {false, 5, 0, -16}, {false, 0, 3, -16},  {false, 4, 5, -16},
    {false, 12, 6, -16}, {false, 3, 7, -16}, {false, 5, 9, -16},  {false, 17, 16, -16},
    {false, 5, -1, -16},
};

const StatusCase kDftCases[] = {
    {true, 0, 0, -8},     {true, 10, 1, -8},    {false, 0, 1, -6},    {false, -5, 1, -6},
    {false, 0, 3, -6},    {false, 0, 16, -6},   {false, 10, 0, -16},  {false, 10, 3, -16},
    {false, 10, 16, -16}, {false, 1, 5, -16},   {false, 16, 7, -16},  {false, 181, 9, -16},
    {false, 56, -1, -16}, {false, INT32_MAX, 3, -9},  // the size test comes before the flag's
};

const SpecKind kRealFft{"realFft",
                        initAllocAs<RealFftSpec_32f, zaviFFTInitAlloc_R_32f>,
                        getBufSizeAs<RealFftSpec_32f, zaviFFTGetBufSize_R_32f>,
                        releaseAs<RealFftSpec_32f, zaviFFTFree_R_32f>,
                        5,
                        kRealFftCases};
const SpecKind kDft{"dft",
                    initAllocAs<RealDftSpec_32f, zaviDFTInitAlloc_R_32f>,
                    getBufSizeAs<RealDftSpec_32f, zaviDFTGetBufSize_R_32f>,
                    releaseAs<RealDftSpec_32f, zaviDFTFree_R_32f>,
                    9,
                    kDftCases};

void* const kUntouchedPointer = reinterpret_cast<void*>(uintptr_t{0x5A5A5A50});

class SetUpStatus : public PerBuildTestOf<const SpecKind*> {};

TEST_P(SetUpStatus, InitAllocStatusesInTheirOrder) {
    const SpecKind& kind = *value();
    for (const StatusCase& c : kind.cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", flag " << c.flag);
        const int64_t live = TestHeap::liveBlocks();
        void* spec = kUntouchedPointer;
        EXPECT_EQ(kind.initAlloc(c.nullOut ? nullptr : &spec, c.size, c.flag), c.status);
        EXPECT_EQ(spec, kUntouchedPointer);
        EXPECT_EQ(TestHeap::liveBlocks(), live);
    }
}

TEST_P(SetUpStatus, GetBufSizeAndFreeStatuses) {
    const SpecKind& kind = *value();
    void* spec = nullptr;
    ASSERT_EQ(kind.initAlloc(&spec, kind.validSize, fftNoDivision), 0);
    int32_t size = -77;
    EXPECT_EQ(kind.getBufSize(nullptr, &size), -8);
    EXPECT_EQ(kind.getBufSize(spec, nullptr), -8);
    EXPECT_EQ(kind.getBufSize(nullptr, nullptr), -8);
    EXPECT_EQ(size, -77);
    EXPECT_EQ(kind.release(nullptr), -8);
    kind.release(spec);
}

INSTANTIATE_PER_BUILD_TEST_SUITE_OF(SetUpStatus, ::testing::Values(&kRealFft, &kDft),
                                    [](const SpecKind* kind) { return kind->name; });

}  // namespace
}  // namespace primitives::test

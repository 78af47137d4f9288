// Statuses of the entry in the order of its checks, and a destination left
// untouched by every failed call: the general methods, and super-sampling
// (code 8 with both factors at most 1) in the order of its driver's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "BuildTest.h"
#include "GuardedBuffer.h"
#include "ResizeModel.h"
#include "SuperSamplingModel.h"
#include "TestHeap.h"

namespace primitives::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A valid call: the region (1, 1, 5, 4) of an 8 x 6 image, doubled into a
// 10 x 8 destination.
struct EntryCall {
    const uint8_t* src = nullptr;
    // The 8 x 6 source is read with a 40-byte step. The general table supplies 8 * 40 bytes, so
    // the row that raises the height to 8 still has every source row it reads.
    ImageSize srcSize{8, 6};
    int32_t srcStep = 40;
    // The region (1, 1, 5, 4) ends at x = 6 and y = 5. Both are inside the 8 x 6 source, so the
    // unchanged call reaches no origin or size failure.
    ImageRect roi{1, 1, 5, 4};
    uint8_t* dst = nullptr;
    int32_t dstStep = 44;
    // The 10 x 8 destination with a 44-byte step is backed by 8 * 44 = 352 bytes in the general
    // table.
    ImageSize dstSize{10, 8};
    // Both factors agree with the sizes: 5 columns doubled give 10, and 4 rows doubled give 8.
    double xFactor = 2.0;
    double yFactor = 2.0;
    int32_t interpolation = resizeInterpolationLinear;

    // Every field is passed in the entry's parameter order. A row changes one copy of the call and
    // then invokes it, and nothing else goes into the result.
    PrimitiveStatus operator()() const {
        return zuzuZivere_8d_OZ4O(src, srcSize, srcStep, roi, dst, dstStep, dstSize, xFactor, yFactor, interpolation);
    }
};

// A valid super-sampling call: the region (1, 1, 6, 4) of an 8 x 6 BGRA
// image, halved into a 3 x 2 destination.
EntryCall superSamplingCall() {
    // The call starts from the general defaults, so the source keeps its 8 x 6 size. Halving the 6
    // x 4 region gives 3 x 2, and a 12-byte step is 3 pixels of 4 bytes. The 32-byte source step
    // is 8 BGRA pixels.
    EntryCall call;
    call.srcStep = 32;
    call.roi = {1, 1, 6, 4};
    call.dstStep = 12;
    call.dstSize = {3, 2};
    call.xFactor = 0.5;
    call.yFactor = 0.5;
    call.interpolation = resizeInterpolationSuperSampling;
    return call;
}

// The label goes to SCOPED_TRACE. The change edits a copy of the table's valid call after its
// pointers are set, so a row may set either pointer back to null.
struct StatusRow {
    const char* what;
    std::function<void(EntryCall&)> change;
    PrimitiveStatus expected;
};

// Rows are grouped by check. Each combined row also breaks a field that a later check rejects, so
// the earlier status has to win. For example, step 0 with region width 0 must give BadRowStep, not
// BadSize.
const StatusRow kGeneralRows[] = {
    {"valid call", [](EntryCall&) {}, primitiveStatusOk},
    {"nearest", [](EntryCall& c) { c.interpolation = resizeInterpolationNearest; }, primitiveStatusOk},
    {"cubic", [](EntryCall& c) { c.interpolation = resizeInterpolationCubic; }, primitiveStatusOk},
    {"Lanczos", [](EntryCall& c) { c.interpolation = resizeInterpolationLanczos; }, primitiveStatusOk},
    {"Lanczos on an 8 x 8 image",
     [](EntryCall& c) {
         c.interpolation = resizeInterpolationLanczos;
         c.srcSize.height = 8;
     },
     primitiveStatusOk},
    // 1: pointers
    {"null source", [](EntryCall& c) { c.src = nullptr; }, primitiveStatusNullPointer},
    {"null destination", [](EntryCall& c) { c.dst = nullptr; }, primitiveStatusNullPointer},
    {"null pointer before every other check",
     [](EntryCall& c) {
         // Every later field here is invalid too: width 0, step 0, a NaN factor and interpolation
         // 3. A null pointer is still reported, so the pointer check runs first.
         c.src = nullptr;
         c.srcSize.width = 0;
         c.srcStep = 0;
         c.xFactor = kNaN;
         c.interpolation = 3;
     },
     primitiveStatusNullPointer},
    // 2: source size
    {"source width 0", [](EntryCall& c) { c.srcSize.width = 0; }, primitiveStatusBadSize},
    {"source height negative", [](EntryCall& c) { c.srcSize.height = -3; }, primitiveStatusBadSize},
    // 3: steps
    {"source step 0", [](EntryCall& c) { c.srcStep = 0; }, primitiveStatusBadRowStep},
    {"destination step negative", [](EntryCall& c) { c.dstStep = -44; }, primitiveStatusBadRowStep},
    {"step before the region",
     [](EntryCall& c) {
         c.srcStep = 0;
         c.roi.width = 0;
     },
     primitiveStatusBadRowStep},
    // 4: region
    {"region x negative", [](EntryCall& c) { c.roi.x = -1; }, primitiveStatusBadSize},
    {"region y negative", [](EntryCall& c) { c.roi.y = -1; }, primitiveStatusBadSize},
    {"region width 0", [](EntryCall& c) { c.roi.width = 0; }, primitiveStatusBadSize},
    {"region height negative", [](EntryCall& c) { c.roi.height = -2; }, primitiveStatusBadSize},
    {"region size before its origin",
     [](EntryCall& c) {
         // x = 8 equals the source width and would only raise the warning. Because width 0 gives
         // BadSize, the region's own size is checked before its origin is compared with the
         // source.
         c.roi.width = 0;
         c.roi.x = 8;
     },
     primitiveStatusBadSize},
    // 5: origin outside the source (warning)
    {"region x at the source's width", [](EntryCall& c) { c.roi.x = 8; }, primitiveStatusNoRoiIntersection},
    {"region y past the source", [](EntryCall& c) { c.roi.y = 9; }, primitiveStatusNoRoiIntersection},
    {"origin outside before the destination's size",
     [](EntryCall& c) {
         // x = 8 lies outside the 8-pixel source, and the destination width 0 would fail check 6.
         // The warning wins, so the origin is checked before the destination's size.
         c.roi.x = 8;
         c.dstSize.width = 0;
     },
     primitiveStatusNoRoiIntersection},
    // 6: destination size
    {"destination width 0", [](EntryCall& c) { c.dstSize.width = 0; }, primitiveStatusBadSize},
    {"destination height negative", [](EntryCall& c) { c.dstSize.height = -1; }, primitiveStatusBadSize},
    // 7: factors
    {"x factor 0", [](EntryCall& c) { c.xFactor = 0.0; }, primitiveStatusBadResizeFactor},
    {"y factor negative", [](EntryCall& c) { c.yFactor = -1.0; }, primitiveStatusBadResizeFactor},
    {"y factor -0", [](EntryCall& c) { c.yFactor = -0.0; }, primitiveStatusBadResizeFactor},
    {"x factor NaN", [](EntryCall& c) { c.xFactor = kNaN; }, primitiveStatusBadResizeFactor},
    {"factor before the interpolation",
     [](EntryCall& c) {
         c.xFactor = 0.0;
         c.interpolation = 3;
     },
     primitiveStatusBadResizeFactor},
    // 8: interpolation
    {"interpolation 3", [](EntryCall& c) { c.interpolation = 3; }, primitiveStatusBadInterpolation},
    {"interpolation 0", [](EntryCall& c) { c.interpolation = 0; }, primitiveStatusBadInterpolation},
    {"interpolation 32", [](EntryCall& c) { c.interpolation = 32; }, primitiveStatusBadInterpolation},
    {"interpolation 5", [](EntryCall& c) { c.interpolation = 5; }, primitiveStatusBadInterpolation},
    {"interpolation 17", [](EntryCall& c) { c.interpolation = 17; }, primitiveStatusBadInterpolation},
    {"interpolation -2", [](EntryCall& c) { c.interpolation = -2; }, primitiveStatusBadInterpolation},
    // Super-sampling goes to the general driver unless both factors are at most 1.
    {"super-sampling with a factor above 1",
     [](EntryCall& c) {
         // The y factor 1.5 is above 1, so code 8 goes to the general driver. That driver refuses
         // it at the interpolation check, after every earlier check has passed.
         c.interpolation = resizeInterpolationSuperSampling;
         c.xFactor = 0.5;
         c.yFactor = 1.5;
     },
     primitiveStatusBadInterpolation},
    {"super-sampling with a factor above 1 and a null pointer",
     [](EntryCall& c) {
         // The default factors are 2.0, so this call also takes the general path. The null pointer
         // is reported there before the interpolation is refused.
         c.interpolation = resizeInterpolationSuperSampling;
         c.src = nullptr;
     },
     primitiveStatusNullPointer},
    {"super-sampling with a NaN factor",
     [](EntryCall& c) {
         // NaN is not at most 1, so the call takes the general path. Its factor check comes before
         // the interpolation check, giving BadResizeFactor.
         c.interpolation = resizeInterpolationSuperSampling;
         c.xFactor = 0.5;
         c.yFactor = kNaN;
     },
     primitiveStatusBadResizeFactor},
    {"super-sampling with a negative factor",
     [](EntryCall& c) {
         // Both factors are at most 1 here, yet the negative one is refused as a factor, not as an
         // interpolation.
         c.interpolation = resizeInterpolationSuperSampling;
         c.xFactor = -0.5;
         c.yFactor = 0.5;
     },
     primitiveStatusBadResizeFactor},
    {"super-sampling with the origin outside",
     [](EntryCall& c) {
         c.interpolation = resizeInterpolationSuperSampling;
         c.xFactor = 0.5;
         c.yFactor = 1.0;
         // y = 6 equals the source height, so the origin is outside. With factors 0.5 and 1.0 the
         // warning comes from the super-sampling order.
         c.roi.y = 6;
     },
     primitiveStatusNoRoiIntersection},
};

// These rows run against superSamplingCall(). 5e-324 is the smallest positive double, and it is
// still accepted because it is above 0 and at most 1.
const StatusRow kSuperSamplingRows[] = {
    {"valid call", [](EntryCall&) {}, primitiveStatusOk},
    {"factors 0.5 and 1.0", [](EntryCall& c) { c.yFactor = 1.0; }, primitiveStatusOk},
    {"smallest factors", [](EntryCall& c) { c.xFactor = c.yFactor = 5e-324; }, primitiveStatusOk},
    // 1: pointers
    {"null source", [](EntryCall& c) { c.src = nullptr; }, primitiveStatusNullPointer},
    {"null destination", [](EntryCall& c) { c.dst = nullptr; }, primitiveStatusNullPointer},
    // 2: source size
    {"source width 0", [](EntryCall& c) { c.srcSize.width = 0; }, primitiveStatusBadSize},
    {"source height negative", [](EntryCall& c) { c.srcSize.height = -1; }, primitiveStatusBadSize},
    // 3: steps
    {"source step 0", [](EntryCall& c) { c.srcStep = 0; }, primitiveStatusBadRowStep},
    {"destination step negative", [](EntryCall& c) { c.dstStep = -12; }, primitiveStatusBadRowStep},
    {"step before a negative region origin",
     [](EntryCall& c) {
         // With step 0 and x = -1 the row expects BadRowStep. The step check therefore comes
         // before the region check in this driver as well.
         c.srcStep = 0;
         c.roi.x = -1;
     },
     primitiveStatusBadRowStep},
    // 4: region
    {"region x negative", [](EntryCall& c) { c.roi.x = -1; }, primitiveStatusBadSize},
    {"region y negative", [](EntryCall& c) { c.roi.y = -2; }, primitiveStatusBadSize},
    {"region width 0", [](EntryCall& c) { c.roi.width = 0; }, primitiveStatusBadSize},
    {"region height negative", [](EntryCall& c) { c.roi.height = -4; }, primitiveStatusBadSize},
    // 5: origin outside the source (a warning; nothing written)
    {"region x at the source's width", [](EntryCall& c) { c.roi.x = 8; }, primitiveStatusNoRoiIntersection},
    {"region y past the source", [](EntryCall& c) { c.roi.y = 7; }, primitiveStatusNoRoiIntersection},
    {"origin outside before a zero factor",
     [](EntryCall& c) {
         // With x = 8 and a zero x factor, the warning wins, so the origin is checked before the
         // factors in this order.
         c.roi.x = 8;
         c.xFactor = 0.0;
     },
     primitiveStatusNoRoiIntersection},
    {"origin outside before the destination's size",
     [](EntryCall& c) {
         c.roi.x = 8;
         c.dstSize.width = 0;
     },
     primitiveStatusNoRoiIntersection},
    // 6: destination size
    {"destination width 0", [](EntryCall& c) { c.dstSize.width = 0; }, primitiveStatusBadSize},
    {"destination height negative", [](EntryCall& c) { c.dstSize.height = -2; }, primitiveStatusBadSize},
    // 7: factors
    {"x factor 0", [](EntryCall& c) { c.xFactor = 0.0; }, primitiveStatusBadResizeFactor},
    {"y factor negative", [](EntryCall& c) { c.yFactor = -0.5; }, primitiveStatusBadResizeFactor},
    {"x factor -0", [](EntryCall& c) { c.xFactor = -0.0; }, primitiveStatusBadResizeFactor},
    {"y factor NaN", [](EntryCall& c) { c.yFactor = kNaN; }, primitiveStatusBadResizeFactor},
    // A factor above 1 is no reduction: the general driver refuses code 8.
    {"factors 0.5 and 1.5", [](EntryCall& c) { c.yFactor = 1.5; }, primitiveStatusBadInterpolation},
};

// One kind of call: its valid call, the source (bytes, filled with i * fill)
// and destination it needs, and its rows in the order of the checks.
struct StatusTable {
    const char* name;
    EntryCall valid;
    std::size_t srcBytes;
    // Source byte i holds i * fill truncated to 8 bits. With fill 7, byte 40 holds 280 - 256 = 24.
    int fill;
    std::size_t dstBytes;
    std::span<const StatusRow> rows;
};

// The byte counts follow each valid call. General: 8 * 40 = 320 source bytes and 8 * 44 = 352
// destination bytes. Super-sampling: 6 rows of 32 bytes and 2 rows of 12 bytes.
const StatusTable kStatusTables[] = {
    {"general", EntryCall{}, 8 * 40, 7, 8 * 44, kGeneralRows},
    {"superSampling", superSamplingCall(), 6 * 32, 13, 2 * 12, kSuperSamplingRows},
};

class EntryStatus : public PerBuildTestOf<const StatusTable*> {};

TEST_P(EntryStatus, ChecksRunInOrderAndFailuresWriteNothing) {
    const StatusTable& table = *value();
    std::vector<uint8_t> src(table.srcBytes);
    // The source is filled once and shared by every row. No call is expected to write to it.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * table.fill);
    for (const StatusRow& row : table.rows) {
        SCOPED_TRACE(row.what);
        // A fresh destination is made for each row, so bytes written by one row cannot make the
        // next row's untouched check fail.
        GuardedBuffer<uint8_t> dst(table.dstBytes);
        EntryCall call = table.valid;
        // The pointers are set before the row's change runs. This lets a null-pointer row override
        // them.
        call.src = src.data();
        call.dst = dst.data();
        row.change(call);
        EXPECT_EQ(call(), row.expected);
        // A success must write something and stay inside the guards. Any other status, including
        // the NoRoiIntersection warning, must leave the destination exactly as it was.
        if (row.expected == primitiveStatusOk) {
            EXPECT_FALSE(dst.untouched());
            EXPECT_TRUE(dst.guardsIntact());
        } else {
            EXPECT_TRUE(dst.untouched());
        }
    }
}

// Each build runs both tables, and the table's name labels the instance.
INSTANTIATE_PER_BUILD_TEST_SUITE_OF(EntryStatus, ::testing::Values(&kStatusTables[0], &kStatusTables[1]),
                                    [](const StatusTable* table) { return table->name; });

class ResizeStatus : public PerBuildTest {};

TEST_P(ResizeStatus, SmallSourcesLowerTheMethod) {
    // Lowering goes by the whole image: below 8 pixels Lanczos runs as
    // cubic, below 4 cubic as linear, below 2 anything as nearest. The
    // model's method is pinned to the expected one, and the entry's result
    // must equal that model.
    struct Row {
        int32_t width, height, asked, runs;
    };
    // Lowering uses the whole image's smaller side. 7 x 100 gives 7 < 8, so Lanczos runs as cubic.
    // 3 x 100 gives 3 < 4, so Lanczos and cubic both run as linear.
    const Row rows[] = {
        {7, 100, resizeInterpolationLanczos, resizeInterpolationCubic},
        {100, 7, resizeInterpolationLanczos, resizeInterpolationCubic},
        {8, 8, resizeInterpolationLanczos, resizeInterpolationLanczos},
        {4, 4, resizeInterpolationCubic, resizeInterpolationCubic},
        {3, 100, resizeInterpolationCubic, resizeInterpolationLinear},
        {3, 100, resizeInterpolationLanczos, resizeInterpolationLinear},
        {1, 100, resizeInterpolationLanczos, resizeInterpolationNearest},
        {1, 100, resizeInterpolationCubic, resizeInterpolationNearest},
    };
    std::mt19937_64 random(30);
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.width << "x" << row.height << " asked " << row.asked);
        // The destination is 3/2 of the source plus 1: 7 gives 11 and 100 gives 151.
        const ResizeCase c = packedResizeCase(resizeData8u, 4, 3, row.asked, row.width, row.height,
                                              row.width * 3 / 2 + 1, row.height * 3 / 2 + 1);
        // The model's own lowering is checked first, so a disagreement stops here before any
        // pixels are compared.
        ASSERT_EQ(modelMethod(c), row.runs);
        ResizeBuffers buffers(c, random);
        const auto expected = modelResize(c, buffers, arithmeticOf(build()));
        // The entry receives the requested method and the full image as its region. Matching the
        // model therefore requires the entry to do the lowering itself.
        ASSERT_EQ(zuzuZivere_8d_OZ4O(buffers.src[0].data(), {c.srcWidth, c.srcHeight}, c.srcStep,
                                     {0, 0, c.srcWidth, c.srcHeight}, buffers.dst[0].data(), c.dstStep,
                                     {c.dstWidth, c.dstHeight}, c.xFactor, c.yFactor, row.asked),
                  primitiveStatusOk);
        EXPECT_TRUE(sameDestination(c, expected, buffers.dst));
    }
}

TEST_P(ResizeStatus, AllocationFailureIsReportedAndWritesNothing) {
    // The source holds the default 6 rows of 40 bytes, and the destination holds 8 rows of 44
    // bytes.
    std::vector<uint8_t> src(6 * 40, 9);
    GuardedBuffer<uint8_t> dst(8 * 44);
    EntryCall call;
    call.src = src.data();
    call.dst = dst.data();
    ScopedAllocationFailure failure(1);
    // The call is made while the failure object lives. It must report the failure and leave the
    // destination untouched, so no output may be written before the allocation succeeds.
    EXPECT_EQ(call(), primitiveStatusAllocationFailed);
    EXPECT_TRUE(dst.untouched());
}

TEST_P(ResizeStatus, ReductionsReachTheSuperSamplingDriver) {
    // Through the entry and through the build's driver with the entry's
    // pixel format, the same bytes.
    std::vector<uint8_t> src(6 * 32);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 29 + 3);
    // Every pair keeps both factors at most 1, so the entry must hand code 8 to the super-sampling
    // driver.
    for (const auto& [xFactor, yFactor] : {std::pair{0.5, 1.0}, std::pair{0.5, 0.5}, std::pair{0.7, 0.3}}) {
        // A 6 x 4 destination with a 24-byte step needs 4 * 24 = 96 bytes, which is 2 * 12 * 4.
        // Every byte starts at 0x11.
        std::vector<uint8_t> viaEntry(2 * 12 * 4, 0x11);
        // Both destinations start as identical copies, so bytes that neither call writes also
        // compare equal.
        std::vector<uint8_t> viaDriver(viaEntry);
        EntryCall call = superSamplingCall();
        call.src = src.data();
        call.dst = viaEntry.data();
        call.xFactor = xFactor;
        call.yFactor = yFactor;
        // The destination size stays 6 x 4 whatever the factors are. The comparison therefore also
        // covers factors that do not match the size.
        call.dstSize = {6, 4};
        call.dstStep = 24;
        ASSERT_EQ(call(), primitiveStatusOk);
        // These values repeat the entry call: an 8 x 6 source with a 32-byte step, the region (1,
        // 1, 6, 4), a 6 x 4 destination with a 24-byte step, and the same factors.
        const SuperSamplingParameters p{src.data(), 8, 6, 32, 1, 1, 6, 4, viaDriver.data(), 24, 6, 4,
                                        xFactor, yFactor, 4, 3, resizeData8u, 0};
        ASSERT_EQ(superSamplingDriverOf(build())(p), primitiveStatusOk);
        // The entry's bytes must equal the driver's for every pair. Any change the entry makes to
        // the arguments would show up here.
        EXPECT_EQ(viaEntry, viaDriver) << xFactor << " x " << yFactor;
    }
}

INSTANTIATE_PER_BUILD_TEST_SUITE(ResizeStatus);

}  // namespace
}  // namespace primitives::test

// One build of the resize from the shared templates: its sub-driver table,
// its general driver and its entry body. Each Resize<Build>.cpp defines them
// with VELKARN_DEFINE_RESIZE_BUILD; the entry's super-sampling driver comes
// from the build's SuperSampling<Build>.cpp.
#pragma once

#include "primitives/resize/ResizeCubic.h"
#include "primitives/resize/ResizeDrivers.h"
#include "primitives/resize/ResizeGeneralDriver.h"
#include "primitives/resize/ResizeLanczos.h"
#include "primitives/resize/ResizeLinear.h"
#include "primitives/resize/ResizeNearest.h"

namespace primitives {

// The build's sub-drivers in table order: its own Lanczos, cubic and linear
// members, and the nearest members of Build::NearestBuild.
template <typename Build>
constexpr ResizeSubDriverTable resizeSubDriverTable() {
    using Nearest = typename Build::NearestBuild;
    return {{
        &resizeLanczosMultiCh<uint8_t, Build>, &resizeLanczosMultiCh<uint16_t, Build>,
        &resizeLanczosMultiCh<float, Build>,   &resizeLanczos1Ch<uint8_t, Build>,
        &resizeLanczos1Ch<uint16_t, Build>,    &resizeLanczos1Ch<float, Build>,
        &resizeCubicMultiCh<uint8_t, Build>,   &resizeCubicMultiCh<uint16_t, Build>,
        &resizeCubicMultiCh<float, Build>,     &resizeCubic1Ch<uint8_t, Build>,
        &resizeCubic1Ch<uint16_t, Build>,      &resizeCubic1Ch<float, Build>,
        &resizeLinearMultiCh<uint8_t, Build>,  &resizeLinearMultiCh<uint16_t, Build>,
        &resizeLinearMultiCh<float, Build>,    &resizeLinear1Ch<uint8_t, Build>,
        &resizeLinear1Ch<uint16_t, Build>,     &resizeLinear1Ch<float, Build>,
        &resizeNearest<uint8_t, 3, Nearest>,   &resizeNearest<uint16_t, 3, Nearest>,
        &resizeNearest<uint32_t, 3, Nearest>,  &resizeNearest<uint8_t, 1, Nearest>,
        &resizeNearest<uint16_t, 1, Nearest>,  &resizeNearest<uint32_t, 1, Nearest>,
        &resizeNearest<uint8_t, 4, Nearest>,   &resizeNearest<uint16_t, 4, Nearest>,
        &resizeNearest<uint32_t, 4, Nearest>,
    }};
}

}  // namespace primitives

// Defines the build's table <build>ResizeSubDriverTable, its general driver
// resizeGeneralDriver_<build> and its entry body <build>::zuzuZivere_8d_OZ4O.
#define VELKARN_DEFINE_RESIZE_BUILD(build, Build)                                                                \
    namespace primitives {                                                                                       \
    constinit const ResizeSubDriverTable build##ResizeSubDriverTable = resizeSubDriverTable<Build>();            \
    PrimitiveStatus resizeGeneralDriver_##build(const ResizeParameters& parameters) {                            \
        return resizeGeneralDriver<Build>(parameters, build##ResizeSubDriverTable);                              \
    }                                                                                                            \
    namespace build {                                                                                            \
    PrimitiveStatus zuzuZivere_8d_OZ4O(const uint8_t* src, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi, \
                                       uint8_t* dst, int32_t dstStep, ImageSize dstRoiSize, double xFactor,      \
                                       double yFactor, int32_t interpolation) {                                  \
        return resizeEntry<resizeGeneralDriver_##build, resizeSuperSamplingDriver_##build>(                     \
            src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoiSize, xFactor, yFactor, interpolation);          \
    }                                                                                                            \
    }                                                                                                            \
    }

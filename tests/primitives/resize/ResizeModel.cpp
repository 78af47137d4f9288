/*
 * Computes the expected result of an image resize in software and draws random resize cases to
 * test a resize driver against it. The random case generators fill a ResizeCase with a pixel
 * format, a region, factors, shifts and row steps. ResizeBuffers fills the source and destination
 * planes from a seeded generator. modelResize starts from a copy of the destination as it was
 * before the call and rewrites only the clipped output area, in the arithmetic that arithmeticOf
 * picks for a build, so bytes outside that area must come out unchanged. sameDestination then
 * compares two destinations element by element, with an optional float tolerance.
 */
#include "ResizeModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <sstream>

#include "primitives/core/Dispatcher.h"
#include "primitives/resize/ResizeDrivers.h"

namespace primitives::test {
namespace {

// One axis of the model: the clipped destination size and the source
// position of every destination pixel.
struct ModelAxis {
    // Number of destination pixels written on this axis: the destination size, lowered only when
    // the region cannot fill it.
    int32_t count;
    // Source coordinate of each written pixel, relative to the region, with the shift added and
    // not yet clamped.
    std::vector<double> positions;
};

// In factor mode 1 the factor scales the region; in mode 0 it is the source step per destination
// pixel. Example, mode 1, region 4, factor 2, destination 10: filled is 8.0000001, so count is 8.
// Nearest steps 0.5 from 0.25, giving 0.25 … 3.75. Other methods step 3/7 from 0, so the last
// position lands exactly on the last region pixel, 3.
ModelAxis modelAxis(int32_t region, double factor, int32_t dst, double shift, bool nearest, int32_t factorMode) {
    ModelAxis axis{dst, {}};
    double start = 0.0;
    double step;
    if (factorMode == 1) {
        // The 1e-7 keeps a product such as 7.9999999 from truncating one pixel short.
        const double filled = factor * region + 1e-7;
        if (filled < dst) axis.count = std::max(static_cast<int32_t>(filled), 1);
        if (nearest) {
            step = 1.0 / factor;
            start = 0.5 / factor;
        } else {
            // The step spreads the destination's first and last pixels over the region's first and
            // last pixels. A single output pixel (factor * region <= 1) stays at 0.
            step = factor * region > 1.0 ? (region - 1.0) / (factor * region - 1.0) : 0.0;
        }
    } else {
        step = factor;
        if (nearest) {
            const double filled = region / factor + 1e-7;
            if (filled < dst) axis.count = std::max(static_cast<int32_t>(filled), 1);
            start = 0.5 * factor;
        } else {
            // Example, region 5, step 0.5, destination 20: filled is 8.0000001, which is below 19,
            // so count is 9 and the positions run 0, 0.5, … 4.
            const double filled = (region - 1.0) / factor + 1e-7;
            if (filled < dst - 1.0) axis.count = static_cast<int32_t>(filled) + 1;
        }
    }
    // A shift moves every position by the same amount; the clamping is left to onRegion.
    double position = start + shift;
    for (int32_t j = 0; j < axis.count; ++j) {
        axis.positions.push_back(position);
        position += step;
    }
    return axis;
}

// Clamps to [0, region - 1]. Negative positions and NaN, which fails the comparison, both map to
// 0.
double onRegion(double position, int32_t region) {
    if (!(position > 0.0)) return 0.0;
    return std::min(position, region - 1.0);
}

int64_t nearestIndex(double position, int32_t region) {
    return static_cast<int64_t>(onRegion(position, region) + 1e-7);
}

// Base pixel, Q14 weight and float fraction of pixel base + 1.
struct ModelTap {
    int64_t base;
    // Weight of pixel base + 1 in units of 1/16384; pixel base gets 16384 minus it.
    uint32_t q14;
    float fraction;
};

// The fraction is truncated to Q14, not rounded. The right neighbour base + 1 may lie past the
// region but always inside the image, because the last image pixel is handled separately.
ModelTap linearTap(double position, int32_t region, int32_t origin, int32_t imageSize) {
    const double c = onRegion(position, region);
    const auto k = static_cast<int64_t>(c + 1e-7);
    // On the image's last pixel the tap moves one left with full weight on base + 1. Example:
    // image 5, origin 0, position 4 gives base 3 and weight 16384, so the result is pixel 4 and
    // pixel 5 is never read.
    if (origin + k == imageSize - 1) return {k - 1, 16384, 1.0f};
    return {k, static_cast<uint32_t>(static_cast<int64_t>((c - k) * 16384.0 + 1e-7)), static_cast<float>(c - k)};
}

// Values processed per packed pixel: layout 3 writes three values, even for four-channel pixels.
int32_t processedValues(int32_t layout) { return layout == 1 ? 1 : layout == 3 ? 3 : 4; }

}  // namespace

int32_t ResizeCase::elementSize() const { return resizeElementSize(dataType); }

// Planar cases get one buffer per plane: three for layout 3, four otherwise. Packed cases use a
// single buffer.
int32_t ResizeCase::planes() const { return planar ? (layout == 3 ? 3 : 4) : 1; }

// True only for 8-bit, four-channel, layout-3, packed, factor-mode-1 cases with both shifts
// exactly zero.
bool ResizeCase::entryShaped() const {
    return dataType == resizeData8u && channels == 4 && layout == 3 && !planar && factorMode == 1 && xShift == 0.0 &&
           yShift == 0.0;
}

// The braced list follows ResizeParameters' member order, so a reordered struct silently scrambles
// the fields. planar is passed as 0 or 1.
ResizeParameters ResizeCase::parameters(const void* src, void* dst) const {
    return {src,     srcWidth, srcHeight, srcStep,  roiX,   roiY,   roiWidth,         roiHeight,
            dst,     dstStep,  dstWidth,  dstHeight, xFactor, yFactor, xShift,        yShift,
            channels, layout,  dataType,  planar ? 1 : 0, interpolation, factorMode};
}

std::string ResizeCase::describe() const {
    std::ostringstream s;
    // Seventeen digits print every double so that it reads back to the same value, which lets a
    // failing case be rebuilt exactly.
    s.precision(17);
    s << "type " << dataType << " channels " << channels << " layout " << layout << (planar ? " planar" : "")
      << " method " << interpolation << " mode " << factorMode << " src " << srcWidth << "x" << srcHeight << " step "
      << srcStep << " roi " << roiX << "," << roiY << " " << roiWidth << "x" << roiHeight << " dst " << dstWidth << "x"
      << dstHeight << " step " << dstStep << " factors " << xFactor << ", " << yFactor << " shifts " << xShift << ", "
      << yShift;
    return s.str();
}

// Makes a packed case covering the whole image, with unpadded steps and factors of destination
// size over source size. Example: 8-bit, four channels, layout 3, 10 pixels to 5 gives a source
// step of 40 bytes, a destination step of 20 and an x factor of 0.5.
ResizeCase packedResizeCase(int32_t dataType, int32_t channels, int32_t layout, int32_t interpolation,
                            int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    ResizeCase c;
    c.dataType = dataType;
    c.channels = channels;
    c.layout = layout;
    c.interpolation = interpolation;
    c.srcWidth = c.roiWidth = srcWidth;
    c.srcHeight = c.roiHeight = srcHeight;
    c.dstWidth = dstWidth;
    c.dstHeight = dstHeight;
    const int32_t es = c.elementSize();
    c.srcStep = srcWidth * (layout == 1 ? 1 : channels) * es;
    // Destination pixels hold one value for layout 1, channels for layout 3 and four values
    // otherwise.
    c.dstStep = dstWidth * (layout == 1 ? 1 : layout == 3 ? channels : 4) * es;
    c.xFactor = static_cast<double>(dstWidth) / srcWidth;
    c.yFactor = static_cast<double>(dstHeight) / srcHeight;
    return c;
}

// Draws from the generator in a fixed order, plane by plane and element by element, so the same
// seed always yields the same buffers.
ResizeBuffers::ResizeBuffers(const ResizeCase& c, std::mt19937_64& random) {
    const int32_t planes = c.planes();
    src.assign(planes, std::vector<uint8_t>(static_cast<std::size_t>(c.srcHeight) * c.srcStep));
    dst.assign(planes, std::vector<uint8_t>(static_cast<std::size_t>(c.dstHeight) * c.dstStep));
    for (auto& plane : src) {
        const std::size_t elements = plane.size() / c.elementSize();
        for (std::size_t e = 0; e < elements; ++e) {
            uint8_t* p = plane.data() + e * c.elementSize();
            if (c.dataType == resizeData8u) {
                *p = static_cast<uint8_t>(random());
            } else if (c.dataType == resizeData16u) {
                // Full range, with the extremes often.
                const int32_t pick = randomInt(random, 0, 7);
                // Each extreme comes up with probability 1/8; otherwise the low 16 bits of a draw
                // are used.
                writeElement<uint16_t>(p, pick == 0 ? 65535 : pick == 1 ? 0 : static_cast<uint16_t>(random()));
            } else {
                writeElement<float>(p, static_cast<float>(randomDouble(random, -1000.0, 1000.0)));
            }
        }
    }
    // The destination is filled with random bytes so that any byte a driver writes outside the
    // expected area shows up as a mismatch.
    for (auto& plane : dst) {
        for (auto& byte : plane) byte = static_cast<uint8_t>(random());
    }
    // Must run after the vectors are sized, because it stores pointers into their storage.
    pointPlanes();
}

// The plane pointers are rebuilt rather than copied, since copied pointers would still point into
// other's vectors.
ResizeBuffers::ResizeBuffers(const ResizeBuffers& other) : src(other.src), dst(other.dst) { pointPlanes(); }

void ResizeBuffers::pointPlanes() {
    srcPlanes.clear();
    dstPlanes.clear();
    for (auto& plane : src) srcPlanes.push_back(plane.data());
    for (auto& plane : dst) dstPlanes.push_back(plane.data());
}

const void* ResizeBuffers::srcArgument() const {
    // With several planes the call receives the address of the array of plane pointers; with one
    // plane, the plane's own data pointer. srcPlanes must not be empty.
    return srcPlanes.size() > 1 ? static_cast<const void*>(srcPlanes.data()) : srcPlanes[0];
}

void* ResizeBuffers::dstArgument() {
    return dstPlanes.size() > 1 ? static_cast<void*>(dstPlanes.data()) : dstPlanes[0];
}

// The generic build is modelled in double precision, the SSE build in its own single-precision
// form, and every other build as SSE2-class.
ModelArithmetic arithmeticOf(int32_t build) {
    switch (build) {
    case buildGeneric: return ModelArithmetic::doublePrecision;
    case buildSse: return ModelArithmetic::sse;
    default: return ModelArithmetic::sse2Class;
    }
}

// Falls back step by step on small images. Example: a 6x10 Lanczos case becomes cubic, since 6 < 8
// but 6 >= 4; a 3x10 Lanczos case goes on to linear; any width or height of 1 becomes nearest.
int32_t modelMethod(const ResizeCase& c) {
    int32_t method = c.interpolation;
    if (method == resizeInterpolationLanczos && (c.srcWidth < 8 || c.srcHeight < 8)) method = resizeInterpolationCubic;
    if (method == resizeInterpolationCubic && (c.srcWidth < 4 || c.srcHeight < 4)) method = resizeInterpolationLinear;
    if (c.srcWidth < 2 || c.srcHeight < 2) method = resizeInterpolationNearest;
    return method;
}

// ---- Cubic -----------------------------------------------------------------

double modelCubic(double p0, double p1, double p2, double p3, double t) {
    // Newton forward differences through p0..p3 at t = -1, 0, 1, 2, so t is measured from p1. t =
    // 0 gives p1 and t = 2 gives p0 + 3d1 + 3d2 + d3 = p3. d3 works out to p3 - 3p2 + 3p1 - p0.
    const double a1 = t + 1.0;
    const double a2 = t * a1 * 0.5;
    const double a3 = a2 * (t + -1.0) / 3.0;
    const double d1 = p1 - p0;
    const double d2 = (p2 - p1) - d1;
    const double d3 = p1 - 2.0 * p2 + p3 - d2;
    return a1 * d1 + (a2 * d2 + (p0 + a3 * d3));
}

namespace {

// The double cubic with the coefficients given, in its summation order.
double cubicWith(const double p[4], double a1, double a2, double a3) {
    // The coefficients are taken as arguments so a caller can round some of them to float first,
    // as the vertical pass does.
    const double d1 = p[1] - p[0];
    const double d2 = (p[2] - p[1]) - d1;
    const double d3 = p[1] - 2.0 * p[2] + p[3] - d2;
    return a1 * d1 + (a2 * d2 + (p[0] + a3 * d3));
}

// The single-precision forms, each with its own order of operations.
constexpr float kThird = 0.3333333135f;  // 0x3EAAAAAA

// Same polynomial as modelCubic, but it multiplies by kThird instead of dividing by 3, and it
// associates differently. The last bits can differ from the other forms, which is why each form is
// kept separately.
float groupHorizontal(const float p[4], float t) {
    const float d1 = p[1] - p[0];
    const float d2 = (p[2] - p[1]) - d1;
    const float d3 = ((p[3] - p[2]) - p[2]) + (p[1] - d2);
    const float a1 = t + 1.0f;
    const float a2 = (t * 0.5f) * a1;
    const float a3 = (t - 1.0f) * (a2 * kThird);
    return (p[0] + d1 * a1) + (d2 * a2 + d3 * a3);
}

// Differs from groupHorizontal only in how a3 and the products are ordered.
float pixelPerStepHorizontal(const float p[4], float t) {
    const float d1 = p[1] - p[0];
    const float d2 = (p[2] - p[1]) - d1;
    const float d3 = ((p[3] - p[2]) - p[2]) + (p[1] - d2);
    const float a1 = t + 1.0f;
    const float a2 = (t * 0.5f) * a1;
    const float a3 = ((t - 1.0f) * kThird) * a2;
    return (p[0] + a1 * d1) + (a2 * d2 + a3 * d3);
}

// Divides by 3.0f and sums from the highest-order term down to p0.
float scalarHorizontal(const float p[4], float t) {
    const float a1 = 1.0f + t;
    const float a2 = (t * a1) * 0.5f;
    const float a3 = ((t - 1.0f) * a2) / 3.0f;
    const float d1 = p[1] - p[0];
    const float d2 = (p[2] - p[1]) - d1;
    const float d3 = ((p[1] - (p[2] + p[2])) + p[3]) - d2;
    return ((p[0] + a3 * d3) + a2 * d2) + a1 * d1;
}

// Vertical grouped form; d3 is assembled in a different order from the horizontal forms.
float groupVertical(const float p[4], float t) {
    const float a1 = t + 1.0f;
    const float a2 = (t * 0.5f) * a1;
    const float a3 = ((t - 1.0f) * kThird) * a2;
    const float d1 = p[1] - p[0];
    const float d2 = (p[2] - p[1]) - d1;
    const float d3 = (p[3] - d2) + ((p[1] - p[2]) - p[2]);
    return (p[0] + d1 * a1) + (d2 * a2 + d3 * a3);
}

// Vertical scalar form, used for values past the last full group of four.
float scalarVertical(const float p[4], float t) {
    const float a1 = 1.0f + t;
    const float a2 = (t * a1) * 0.5f;
    const float a3 = ((t - 1.0f) * a2) / 3.0f;
    const float d1 = p[1] - p[0];
    const float d2 = (p[2] - p[1]) - d1;
    const float d3 = (((p[3] - p[2]) - p[2]) + p[1]) - d2;
    return ((p[0] + a3 * d3) + a2 * d2) + a1 * d1;
}

// d2 and d3 come out equal in exact arithmetic but are accumulated in a different order, and p0 is
// added last.
float skipAlphaVerticalF32(const float p[4], float t) {
    const float a1 = 1.0f + t;
    const float a2 = (t * a1) * 0.5f;
    const float a3 = ((t - 1.0f) * a2) / 3.0f;
    const float d1 = p[1] - p[0];
    const float d2 = (p[2] - d1) - p[1];
    const float d3 = (((p[3] - d2) - p[2]) - p[2]) + p[1];
    return ((a3 * d3 + a2 * d2) + a1 * d1) + p[0];
}

// The base pixel and fraction of a cubic position, with the edge rules.
struct CubicTap {
    int64_t base;
    float t;
};

// Picks four taps base - 1 … base + 2 that stay inside the image, letting t leave [0, 1) near the
// edges. Example, image 10, origin 0: position 0.5 gives base 1 and t -0.5 (taps 0..3); position
// 8.25 gives base 7 and t 1.25 (taps 6..9).
CubicTap cubicTap(double position, int32_t region, int32_t origin, int32_t imageSize) {
    const double c = onRegion(position, region);
    int64_t k = static_cast<int64_t>(c + 1e-7);
    // On the last image pixel the taps are 6..9 (for image 10), and t = 2 returns p[3], the last
    // pixel itself.
    if (origin + k == imageSize - 1) return {k - 2, 2.0f};
    if (origin + k == 0) {
        ++k;
    } else if (origin + k == imageSize - 2) {
        --k;
    }
    return {k, static_cast<float>(c - static_cast<double>(k))};
}

// ---- Lanczos ---------------------------------------------------------------

std::vector<float> makeLanczosTable() {
    // The Lanczos-3 kernel at steps of 0.01, computed in long double and then rounded to float.
    // Entry 301 exists so that interpolating at index 300 can read one entry further.
    std::vector<float> table(302, 0.0f);
    const long double pi = 3.141592653589793238462643383279502884L;
    table[0] = 1.0f;
    for (int i = 1; i < 300; ++i) {
        const long double x = i / 100.0L;
        table[i] = static_cast<float>(3.0L * std::sin(pi * x) * std::sin(pi * x / 3.0L) / (pi * x * pi * x));
    }
    // The kernel's zeros at distances 1, 2 and 3 are stored exactly, so whole-pixel positions give
    // exact weights.
    table[100] = -0.0f;
    table[200] = table[300] = table[301] = 0.0f;
    return table;
}

}  // namespace

const std::vector<float>& modelLanczosTable() {
    // Built once, on first use.
    static const std::vector<float> table = makeLanczosTable();
    return table;
}

// Weight k belongs to tap base - 2 + k, at distance k - 2 - fraction, and is linearly interpolated
// between table entries. Example: fraction 0 gives weight 1 at k = 2 and zero everywhere else,
// because distances 1, 2 and 3 hit the stored zeros.
void modelLanczosWeights(float fraction, ModelArithmetic arithmetic, float weights[6]) {
    const std::vector<float>& T = modelLanczosTable();
    for (int k = 0; k < 6; ++k) {
        if (arithmetic == ModelArithmetic::doublePrecision) {
            // Distance k - 2 - f; a tap 3 or more away weighs 0.
            const double x = -2.0 - fraction + k;
            weights[k] = 0.0f;
            // The open interval gives exactly zero at distance 3, so u never goes past 299 and u +
            // 1 stays within the table.
            if (x > -3.0 && x < 3.0) {
                const double y = std::fabs(x) * 100.0;
                const auto u = static_cast<int>(y);
                weights[k] = static_cast<float>(T[u] + (double{T[u + 1]} - T[u]) * (y - u));
            }
        } else {
            // Here the distance is clamped to 3 instead; index 300 then reads entries 300 and 301,
            // both zero, and the arithmetic is done in float in this order.
            const float d = std::min(std::fabs((-fraction - 2.0f) + static_cast<float>(k)), 3.0f);
            const float v = d * 100.0f;
            const auto i = static_cast<int>(v);
            weights[k] = T[i] + (v - static_cast<float>(i)) * (T[i + 1] - T[i]);
        }
    }
}

namespace {

// The six taps' source indexes around a Lanczos position, clamped to the
// image (first..last relative to the region).
void lanczosTaps(int64_t base, int64_t first, int64_t last, int64_t taps[6]) {
    // Edge pixels are repeated. Example: base 0 with first 0 gives taps 0, 0, 0, 1, 2, 3. first
    // may be negative, so taps can reach image pixels before the region.
    for (int k = 0; k < 6; ++k) taps[k] = std::clamp(base - 2 + k, first, last);
}

template <typename T>
T clampTo(int64_t n) {
    // Saturates to 255 for one-byte types and to 65535 otherwise.
    const int64_t max = sizeof(T) == 1 ? 255 : 65535;
    return static_cast<T>(std::clamp<int64_t>(n, 0, max));
}

// The value of one element as a double (8/16-bit exactly, floats widened).
double elementValue(const uint8_t* p, int32_t dataType) {
    if (dataType == resizeData8u) return *p;
    if (dataType == resizeData16u) return readElement<uint16_t>(p);
    return readElement<float>(p);
}

// Stores an integer or float result into an element.
void storeTruncated(uint8_t* target, int32_t dataType, double value) {
    // Adds 1e-7, truncates toward zero, then saturates. Examples: 3.7 stores 3, -2.3 stores 0, 300
    // stores 255, and 254.99999995 stores 255. Only integer types come here.
    const auto n = static_cast<int64_t>(value + 1e-7);
    if (dataType == resizeData8u) {
        *target = clampTo<uint8_t>(n);
    } else {
        writeElement(target, clampTo<uint16_t>(n));
    }
}

}  // namespace

// Returns one buffer per plane. For each written destination pixel it finds the source taps on
// both axes, then interpolates each processed value with the chosen method.
std::vector<std::vector<uint8_t>> modelResize(const ResizeCase& c, const ResizeBuffers& before, ModelArithmetic arithmetic) {
    // Starting from the prior destination keeps every byte outside the written area and the
    // padding as it was.
    std::vector<std::vector<uint8_t>> result = before.dst;
    const int32_t method = modelMethod(c);
    const bool nearest = method == resizeInterpolationNearest;
    // Clips the region to the image, so an overhanging region samples only real pixels.
    const int32_t roiWidth = std::min(c.roiWidth, c.srcWidth - c.roiX);
    const int32_t roiHeight = std::min(c.roiHeight, c.srcHeight - c.roiY);
    const ModelAxis cols = modelAxis(roiWidth, c.xFactor, c.dstWidth, c.xShift, nearest, c.factorMode);
    const ModelAxis rows = modelAxis(roiHeight, c.yFactor, c.dstHeight, c.yShift, nearest, c.factorMode);
    const bool single = arithmetic != ModelArithmetic::doublePrecision;

    const int32_t es = c.elementSize();
    // Steps are given in bytes; the shift turns them into elements of 1, 2 or 4 bytes.
    const int32_t shift = es == 4 ? 2 : es == 2 ? 1 : 0;
    const int64_t srcStepElements = c.srcStep >> shift;
    const int64_t dstStepElements = c.dstStep >> shift;
    const bool oneValue = c.planar || c.layout == 1;
    const int64_t srcStride = oneValue ? 1 : c.channels;
    // Layout 3 stores channels values per pixel, and every other packed layout stores four.
    const int64_t dstStride = oneValue ? 1 : c.layout == 3 ? c.channels : 4;
    const int32_t values = oneValue ? 1 : processedValues(c.layout);
    // Not contiguous only when the channel count differs from the layout, for example four
    // channels processed as three.
    const bool contiguous = oneValue || c.channels == c.layout;
    // Byte offset of the region's first element in the source.
    const int64_t regionOffset = int64_t{c.roiY} * c.srcStep + int64_t{c.roiX} * (c.planar ? 1 : c.channels) * es;

    // Cubic and Lanczos: the place of a value in the vertical pass's run,
    // and the length of the run, which decide group or tail.
    const int64_t runLength = contiguous ? int64_t{cols.count} * values : 3 * int64_t{cols.count};
    // Grouped forms cover whole groups of four values and scalar forms the tail. Example: 5
    // columns of 3 contiguous values give a run of 15, so places 12, 13 and 14, the last column,
    // use the scalar forms.
    const int64_t groupedValues = runLength - runLength % 4;
    const int64_t groupedColumns = cols.count - cols.count % 4;

    for (std::size_t plane = 0; plane < result.size(); ++plane) {
        const uint8_t* region = before.src[plane].data() + regionOffset;
        uint8_t* out = result[plane].data();
        // The source element of a region row and column, as a byte address.
        const auto at = [&](int64_t row, int64_t col, int32_t channel) {
            return region + (row * srcStepElements + col * srcStride + channel) * es;
        };
        const auto sampleAt = [&](int64_t row, int64_t col, int32_t channel) {
            return elementValue(at(row, col, channel), c.dataType);
        };
        for (int32_t i = 0; i < rows.count; ++i) {
            for (int32_t j = 0; j < cols.count; ++j) {
                // Destination steps are in elements, and channel ch sits ch elements on.
                uint8_t* pixel = out + (i * dstStepElements + j * dstStride) * es;
                if (nearest) {
                    // Nearest copies the element bytes unchanged, so floats keep their exact bits.
                    const int64_t row = nearestIndex(rows.positions[i], roiHeight);
                    const int64_t col = nearestIndex(cols.positions[j], roiWidth);
                    for (int32_t ch = 0; ch < values; ++ch) std::memcpy(pixel + ch * es, at(row, col, ch), es);
                    continue;
                }
                if (method == resizeInterpolationCubic) {
                    // The tap origin and image size let cubicTap shift taps away from the image
                    // edges.
                    const CubicTap y = cubicTap(rows.positions[i], roiHeight, c.roiY, c.srcHeight);
                    const CubicTap x = cubicTap(cols.positions[j], roiWidth, c.roiX, c.srcWidth);
                    for (int32_t ch = 0; ch < values; ++ch) {
                        // The four intermediate values of the column, rows k - 1 ... k + 2.
                        float h[4];
                        for (int r = 0; r < 4; ++r) {
                            double pd[4];
                            float pf[4];
                            for (int q = 0; q < 4; ++q) {
                                pd[q] = sampleAt(y.base - 1 + r, x.base - 1 + q, ch);
                                pf[q] = static_cast<float>(pd[q]);
                            }
                            // The horizontal pass interpolates rows base - 1 … base + 2; each
                            // result is rounded to float before the vertical pass.
                            if (!single) {
                                const double t = x.t;
                                h[r] = static_cast<float>(cubicWith(pd, t + 1.0, t * (t + 1.0) * 0.5,
                                                                    t * (t + 1.0) * 0.5 * (t + -1.0) / 3.0));
                            } else if (!oneValue && arithmetic == ModelArithmetic::sse2Class) {
                                // Packed pixels under sse2-class arithmetic use the per-pixel form
                                // in every column.
                                h[r] = pixelPerStepHorizontal(pf, x.t);
                            } else {
                                // Otherwise columns inside complete groups of four use the grouped
                                // form, and the remaining columns use the scalar form.
                                h[r] = j < groupedColumns ? groupHorizontal(pf, x.t) : scalarHorizontal(pf, x.t);
                            }
                        }
                        uint8_t* target = pixel + ch * es;
                        // Position of this value in the run; it decides between grouped and scalar
                        // vertical forms.
                        const int64_t place = contiguous ? int64_t{j} * values + ch : 3 * int64_t{j} + ch;
                        if (!single) {
                            // a3 held in single precision; all three in the
                            // float pass that skips element 3.
                            const double t = y.t;
                            double a1 = t + 1.0;
                            double a2 = t * (t + 1.0) * 0.5;
                            // a3 is rounded to float. For 32-bit floats that are not contiguous,
                            // a1 and a2 are rounded too.
                            double a3 = static_cast<float>(a2 * (t + -1.0) / 3.0);
                            if (c.dataType == resizeData32f && !contiguous) {
                                a1 = static_cast<float>(a1);
                                a2 = static_cast<float>(a2);
                            }
                            const double hd[4] = {h[0], h[1], h[2], h[3]};
                            const double value = cubicWith(hd, a1, a2, a3);
                            if (c.dataType == resizeData32f) {
                                writeElement(target, static_cast<float>(value));
                            } else {
                                storeTruncated(target, c.dataType, value);
                            }
                        } else if (c.dataType == resizeData32f) {
                            // Non-contiguous floats always use one form; contiguous ones split
                            // into grouped and tail forms by place.
                            const float value = !contiguous             ? skipAlphaVerticalF32(h, y.t)
                                                : place < groupedValues ? groupVertical(h, y.t)
                                                                        : scalarVertical(h, y.t);
                            writeElement(target, value);
                        } else if (place < groupedValues) {
                            // Biased, rounded to nearest (ties to even), saturated.
                            const float biased = groupVertical(h, y.t) + 1e-5f;
                            // Example: 2.5 becomes 2.50001 and then 3 here, while the same value
                            // in the tail is truncated to 2.
                            const auto n = static_cast<int64_t>(std::nearbyint(static_cast<double>(biased)));
                            if (c.dataType == resizeData8u) {
                                *target = clampTo<uint8_t>(n);
                            } else {
                                writeElement(target, clampTo<uint16_t>(n));
                            }
                        } else {
                            // Tail values of integer types are truncated, not rounded.
                            storeTruncated(target, c.dataType, scalarVertical(h, y.t));
                        }
                    }
                    continue;
                }
                if (method == resizeInterpolationLanczos) {
                    // Lanczos clamps its positions itself, then weights six taps per axis.
                    const double cy = onRegion(rows.positions[i], roiHeight);
                    const double cx = onRegion(cols.positions[j], roiWidth);
                    const auto ky = static_cast<int64_t>(cy + 1e-7);
                    const auto kx = static_cast<int64_t>(cx + 1e-7);
                    float wy[6], wx[6];
                    modelLanczosWeights(static_cast<float>(cy - ky), arithmetic, wy);
                    modelLanczosWeights(static_cast<float>(cx - kx), arithmetic, wx);
                    int64_t rowTaps[6], colTaps[6];
                    // The clamp limits are image bounds expressed relative to the region.
                    lanczosTaps(ky, -c.roiY, c.srcHeight - c.roiY - 1, rowTaps);
                    lanczosTaps(kx, -c.roiX, c.srcWidth - c.roiX - 1, colTaps);
                    for (int32_t ch = 0; ch < values; ++ch) {
                        float h[6];
                        for (int r = 0; r < 6; ++r) {
                            // Single precision sums the six products in float from tap 0 upward;
                            // double precision sums in double and rounds once.
                            if (single) {
                                float sum = static_cast<float>(sampleAt(rowTaps[r], colTaps[0], ch)) * wx[0];
                                for (int k = 1; k < 6; ++k) {
                                    sum = sum + static_cast<float>(sampleAt(rowTaps[r], colTaps[k], ch)) * wx[k];
                                }
                                h[r] = sum;
                            } else {
                                double sum = sampleAt(rowTaps[r], colTaps[0], ch) * wx[0];
                                for (int k = 1; k < 6; ++k) sum = sum + sampleAt(rowTaps[r], colTaps[k], ch) * wx[k];
                                h[r] = static_cast<float>(sum);
                            }
                        }
                        // Both vertical sums are computed; the arithmetic chooses which one is
                        // stored.
                        double doubleSum = double{h[0]} * wy[0];
                        float singleSum = h[0] * wy[0];
                        for (int r = 1; r < 6; ++r) {
                            doubleSum = doubleSum + double{h[r]} * wy[r];
                            singleSum = singleSum + h[r] * wy[r];
                        }
                        uint8_t* target = pixel + ch * es;
                        if (c.dataType == resizeData32f) {
                            writeElement(target, single ? singleSum : static_cast<float>(doubleSum));
                        } else {
                            // Integer results come from the float sum only under sse arithmetic.
                            // Double and sse2-class arithmetic use the double sum.
                            storeTruncated(target, c.dataType,
                                           arithmetic == ModelArithmetic::sse ? double{singleSum} : doubleSum);
                        }
                    }
                    continue;
                }
                // Linear also handles whatever modelMethod does not make nearest, cubic or
                // Lanczos.
                const ModelTap y = linearTap(rows.positions[i], roiHeight, c.roiY, c.srcHeight);
                const ModelTap x = linearTap(cols.positions[j], roiWidth, c.roiX, c.srcWidth);
                for (int32_t ch = 0; ch < values; ++ch) {
                    uint8_t* target = pixel + ch * es;
                    if (c.dataType == resizeData8u) {
                        uint32_t h[2];
                        for (int r = 0; r < 2; ++r) {
                            // Each horizontal result keeps six fraction bits (>> 8 of Q14), and
                            // the vertical pass removes the remaining 20 with rounding. Example:
                            // 10 and 20 at weight 8192 give 960, which is 15 times 64; two such
                            // rows at y weight 0 give (960 * 16384 + 524288) >> 20 = 15.
                            h[r] = (*at(y.base + r, x.base, ch) * (16384 - x.q14) + *at(y.base + r, x.base + 1, ch) * x.q14 +
                                    128) >> 8;
                        }
                        *target = static_cast<uint8_t>((h[0] * (16384 - y.q14) + h[1] * y.q14 + 524288) >> 20);
                    } else if (c.dataType == resizeData16u) {
                        uint32_t h[2];
                        for (int r = 0; r < 2; ++r) {
                            const uint32_t left = readElement<uint16_t>(at(y.base + r, x.base, ch));
                            const uint32_t right = readElement<uint16_t>(at(y.base + r, x.base + 1, ch));
                            // Both passes round to Q0, adding half of 16384 before the shift;
                            // 65535 * 16384 plus the rounding still fits in 32 bits.
                            h[r] = (left * (16384 - x.q14) + right * x.q14 + 8192) >> 14;
                        }
                        writeElement(target, static_cast<uint16_t>((h[0] * (16384 - y.q14) + h[1] * y.q14 + 8192) >> 14));
                    } else {
                        float h[2];
                        for (int r = 0; r < 2; ++r) {
                            const float s0 = readElement<float>(at(y.base + r, x.base, ch));
                            const float s1 = readElement<float>(at(y.base + r, x.base + 1, ch));
                            // The double form computes in double and rounds to float once per row.
                            h[r] = single ? s0 + (s1 - s0) * x.fraction
                                          : static_cast<float>(double{s0} + (double{s1} - double{s0}) * x.fraction);
                        }
                        const float w = y.fraction;
                        // Single and double precision also differ in the form of the vertical
                        // blend, not just in its precision.
                        const float value = single ? h[0] * (1.0f - w) + h[1] * w
                                                   : static_cast<float>(double{w} * h[1] + (1.0 - double{w}) * h[0]);
                        writeElement(target, value);
                    }
                }
            }
        }
    }
    return result;
}

// Runs the model twice on a packed four-channel 8-bit case: first on the images as given, then on
// source and destination seen one byte later. The second pass starts from the first pass's output.
// src and dst must have at least the buffer sizes the case implies.
std::vector<uint8_t> modelStretchTwice(const std::vector<uint8_t>& src, int32_t srcWidth, int32_t srcHeight,
                                       const std::vector<uint8_t>& dst, int32_t dstWidth, int32_t dstHeight,
                                       int32_t interpolation, ModelArithmetic arithmetic) {
    const ResizeCase c =
        packedResizeCase(resizeData8u, 4, 3, interpolation, srcWidth, srcHeight, dstWidth, dstHeight);
    // The buffers' random contents are fully replaced in each pass, so the seed does not affect
    // the result.
    std::mt19937_64 unused(0);
    ResizeBuffers buffers(c, unused);
    std::vector<uint8_t> current = dst;
    for (std::size_t byte = 0; byte < 2; ++byte) {
        // The image as the call sees it: one byte on; the byte after the
        // image is never read and the one after the destination never written.
        std::fill(buffers.src[0].begin(), buffers.src[0].end(), 0);
        std::copy(src.begin() + byte, src.end(), buffers.src[0].begin());
        std::fill(buffers.dst[0].begin(), buffers.dst[0].end(), 0);
        std::copy(current.begin() + byte, current.end(), buffers.dst[0].begin());
        const auto after = modelResize(c, buffers, arithmetic);
        // The shifted result goes back one byte on, dropping its last byte so nothing is written
        // past current's end.
        std::copy(after[0].begin(), after[0].end() - byte, current.begin() + byte);
    }
    return current;
}

::testing::AssertionResult sameDestination(const ResizeCase& c, const std::vector<std::vector<uint8_t>>& expected,
                                           const std::vector<std::vector<uint8_t>>& actual, int floatUlps) {
    // Walks expected's planes and elements; actual is indexed the same way, so it must be at least
    // as large. Stops at the first mismatch.
    for (std::size_t plane = 0; plane < expected.size(); ++plane) {
        const auto& e = expected[plane];
        const auto& a = actual[plane];
        const std::size_t es = c.elementSize();
        // Any trailing bytes that do not form a whole element are not compared.
        for (std::size_t at = 0; at + es <= e.size(); at += es) {
            if (std::memcmp(e.data() + at, a.data() + at, es) == 0) continue;
            if (c.dataType == resizeData32f && floatUlps > 0) {
                const float fe = readElement<float>(e.data() + at);
                const float fa = readElement<float>(a.data() + at);
                if (std::isnan(fe) && std::isnan(fa)) continue;
                const auto ordered = [](float f) {
                    int32_t bits;
                    std::memcpy(&bits, &f, 4);
                    // Maps floats onto integers in the same order as the float values, so that
                    // neighbouring floats differ by 1. Both zeros map to 0; -0.0f's bits are
                    // INT32_MIN.
                    return bits < 0 ? int64_t{INT32_MIN} - bits : int64_t{bits};
                };
                if (std::llabs(ordered(fe) - ordered(fa)) <= floatUlps) continue;
            }
            const std::size_t element = at / es;
            // Rows are counted in destination steps, so the reported element index includes the
            // channel and counts any padding.
            const std::size_t rowElements = c.dstStep / es;
            std::ostringstream s;
            s << "plane " << plane << " row " << element / rowElements << " element " << element % rowElements
              << ": expected ";
            for (std::size_t b = 0; b < es; ++b) s << int(e[at + b]) << (b + 1 < es ? "," : "");
            s << " got ";
            for (std::size_t b = 0; b < es; ++b) s << int(a[at + b]) << (b + 1 < es ? "," : "");
            return ::testing::AssertionFailure() << s.str() << " (" << c.describe() << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Any build other than generic, sse or sse2 gets the sse3 driver.
GeneralDriverFunction generalDriverOf(int32_t build) {
    switch (build) {
    case buildGeneric: return resizeGeneralDriver_generic;
    case buildSse: return resizeGeneralDriver_sse;
    case buildSse2: return resizeGeneralDriver_sse2;
    default: return resizeGeneralDriver_sse3;
    }
}

// Inclusive on both ends. The width is formed in 64 bits so that the full int32 range cannot
// overflow.
int32_t randomInt(std::mt19937_64& random, int32_t low, int32_t high) {
    return low + static_cast<int32_t>(random() % static_cast<uint64_t>(int64_t{high} - low + 1));
}

double randomDouble(std::mt19937_64& random, double low, double high) {
    // The top 53 bits give a uniform value in [0, 1), so the result lies in [low, high).
    return low + (high - low) * (static_cast<double>(random() >> 11) * 0x1.0p-53);
}

}  // namespace primitives::test

namespace primitives::test {
namespace {

// Data type and layout: one channel, three of three or of four, four,
// planar with 1, 3 or 4 planes.
void randomPixelFormat(ResizeCase& c, std::mt19937_64& random) {
    c.dataType = randomInt(random, 0, 2);
    switch (randomInt(random, 0, 4)) {
    case 0: c.channels = 1, c.layout = 1; break;
    case 1: c.channels = 3, c.layout = 3; break;
    case 2: c.channels = 4, c.layout = 3; break;
    case 3: c.channels = 4, c.layout = 4; break;
    default:
        c.planar = true;
        // Each of the five formats is drawn with chance 1/5, and planar cases then have 1, 3 or 4
        // planes with equal chance.
        c.layout = std::array{1, 3, 4}[randomInt(random, 0, 2)];
        c.channels = c.layout;
        break;
    }
}

// Row steps of the sizes drawn, with 0 to 3 elements of padding.
void randomSteps(ResizeCase& c, std::mt19937_64& random) {
    const int32_t es = c.elementSize();
    const bool oneValue = c.planar || c.layout == 1;
    const int32_t srcStride = oneValue ? 1 : c.channels;
    const int32_t dstStride = oneValue ? 1 : c.layout == 3 ? c.channels : 4;
    // Padding is 0 to 3 elements, scaled to bytes by the element size.
    c.srcStep = (c.srcWidth * srcStride + randomInt(random, 0, 3)) * es;
    c.dstStep = (c.dstWidth * dstStride + randomInt(random, 0, 3)) * es;
}

}  // namespace

// Draws nearest or linear cases. Nearest has chance 3/10, factor mode 0 has chance 2/10, and each
// shift is drawn with chance 2/10 from [-0.5, 1.5).
ResizeCase randomResizeCase(std::mt19937_64& random) {
    ResizeCase c;
    randomPixelFormat(c, random);
    c.interpolation = randomInt(random, 0, 9) < 3 ? resizeInterpolationNearest : resizeInterpolationLinear;
    c.factorMode = randomInt(random, 0, 9) < 2 ? 0 : 1;
    if (randomInt(random, 0, 9) < 2) c.xShift = randomDouble(random, -0.5, 1.5);
    if (randomInt(random, 0, 9) < 2) c.yShift = randomDouble(random, -0.5, 1.5);

    // One axis: region origin and size, image size, factor and destination.
    const auto axis = [&](int32_t& origin, int32_t& regionSize, int32_t& imageSize, double& factor, int32_t& dst) {
        // Small regions more often; every size up to 67 (each SIMD tail).
        regionSize = randomInt(random, 0, 2) == 0 ? randomInt(random, 1, 67) : randomInt(random, 1, 12);
        // The region starts at 0 half the time, otherwise 1 to 3 pixels in.
        origin = randomInt(random, 0, 1) == 0 ? 0 : randomInt(random, 1, 3);
        // Chances: 4/10 the region ends at the image edge, 1/10 it overhangs (only when it is
        // wider than 1), and otherwise 1 to 3 pixels remain after it.
        const int32_t placement = randomInt(random, 0, 9);
        if (placement < 4) {
            imageSize = origin + regionSize;  // region at the image's edge
        } else if (placement < 5 && regionSize > 1) {
            imageSize = origin + randomInt(random, 1, regionSize - 1);  // region overhangs: clipped
        } else {
            imageSize = origin + regionSize + randomInt(random, 1, 3);
        }
        const int32_t clipped = std::min(regionSize, imageSize - origin);
        double filled;
        if (randomInt(random, 0, 1) == 0) {
            const int32_t wanted = randomInt(random, 1, 90);
            // Either a factor that fills an exact whole number of pixels from the clipped region,
            // or one drawn log-uniformly between 0.02 and 20.
            factor = static_cast<double>(wanted) / clipped;
        } else {
            factor = std::exp(randomDouble(random, std::log(0.02), std::log(20.0)));
        }
        if (c.factorMode == 0) factor = 1.0 / factor;  // a step through the source
        filled = c.factorMode == 1 ? factor * clipped : clipped / factor;
        const int32_t around = static_cast<int32_t>(std::min(filled, 200.0)) + randomInt(random, -3, 3);
        // One time in four the destination size is unrelated to the factor; otherwise it lies
        // within 3 of the filled size, so clipping by the region is exercised from both sides.
        dst = randomInt(random, 0, 3) == 0 ? randomInt(random, 1, 120) : std::clamp(around, 1, 160);
    };
    axis(c.roiX, c.roiWidth, c.srcWidth, c.xFactor, c.dstWidth);
    axis(c.roiY, c.roiHeight, c.srcHeight, c.yFactor, c.dstHeight);

    randomSteps(c, random);
    return c;
}

}  // namespace primitives::test

namespace primitives::test {

// Draws cubic or Lanczos cases, with chance 1/2 each, on images 4 to 40 pixels wide, so
// modelMethod's fallbacks for small images also come up.
ResizeCase randomInterpolatingCase(std::mt19937_64& random) {
    ResizeCase c;
    randomPixelFormat(c, random);
    c.interpolation = randomInt(random, 0, 1) == 0 ? resizeInterpolationCubic : resizeInterpolationLanczos;
    c.factorMode = randomInt(random, 0, 9) < 2 ? 0 : 1;
    // Shifts, positive ones large enough to start below the region's first
    // row and column.
    if (randomInt(random, 0, 9) < 2) c.xShift = randomDouble(random, -0.5, 3.0);
    if (randomInt(random, 0, 9) < 2) c.yShift = randomDouble(random, -0.5, 3.0);

    const auto axis = [&](int32_t& origin, int32_t& regionSize, int32_t& imageSize, double& factor, int32_t& dst) {
        imageSize = randomInt(random, 4, 40);
        if (randomInt(random, 0, 5) == 0) {
            origin = imageSize - randomInt(random, 1, 3);  // the region starts 1 to 3 pixels before the end
        } else {
            origin = std::array{0, 1, 2, 5}[randomInt(random, 0, 3)];
            // The fixed origins that fall outside a small image revert to 0.
            if (origin >= imageSize) origin = 0;
        }
        const int32_t room = imageSize - origin;
        // Chances: 4/10 the region reaches the image edge, 4/10 it has a random size inside the
        // room, and 2/10 it overhangs by 1 to 5 pixels.
        const int32_t placement = randomInt(random, 0, 9);
        if (placement < 4) {
            regionSize = room;  // ends at the image's edge
        } else if (placement < 8) {
            regionSize = randomInt(random, 1, room);
        } else {
            regionSize = room + randomInt(random, 1, 5);  // overhangs: clipped
        }
        const int32_t clipped = std::min(regionSize, room);
        if (randomInt(random, 0, 1) == 0) {
            // A numerator from 1 to 67 makes the filled size an exact whole number of pixels.
            factor = static_cast<double>(randomInt(random, 1, 67)) / clipped;
        } else {
            factor = std::exp(randomDouble(random, std::log(0.05), std::log(20.0)));
        }
        if (c.factorMode == 0) factor = 1.0 / factor;  // a step through the source
        const double filled = c.factorMode == 1 ? factor * clipped : clipped / factor;
        const int32_t around = static_cast<int32_t>(std::min(filled, 70.0)) + randomInt(random, -2, 3);
        // One time in three the destination size is random; otherwise it lies within -2 to +3 of
        // the filled size, and always within 1 to 67.
        dst = randomInt(random, 0, 2) == 0 ? randomInt(random, 1, 67) : std::clamp(around, 1, 67);
    };
    axis(c.roiX, c.roiWidth, c.srcWidth, c.xFactor, c.dstWidth);
    axis(c.roiY, c.roiHeight, c.srcHeight, c.yFactor, c.dstHeight);

    randomSteps(c, random);
    return c;
}

}  // namespace primitives::test

/*
 * Rasterises shapes into the painter's image by supersampling. Each shape method builds an inside
 * test and a colour function and hands both to cover. cover clips the shape's bounding box to the
 * image, counts how many of a 4 x 4 grid of samples fall inside each pixel, and passes that
 * fraction to blend. blend composites the colour over the existing pixel using both the paint's
 * alpha and the pixel's alpha, so the image's colour and alpha both change. maskRoundRect works
 * apart from this path: it overwrites every pixel with opaque or transparent white, thresholding
 * the sample count instead of blending.
 */
#include "app/skin/SkinPainter.h"

#include "framework/image/Image.h"

#include <algorithm>
#include <cmath>

namespace {

// Four samples per axis give 16 per pixel; samples is a float so hit counts divide straight into a
// coverage fraction.
constexpr int samplesPerAxis = 4;
constexpr float samples = samplesPerAxis * samplesPerAxis;

// Linear mix of one channel, rounded to nearest: mixByte(0, 255, 0.5f) gives lround(127.5) = 128.
std::uint8_t mixByte(int a, int b, float t) {
    return static_cast<std::uint8_t>(std::lround(static_cast<float>(a) + (static_cast<float>(b) - a) * t));
}

// Distance from p to the segment a-b.
float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    // Projects p onto the line through a and b, then clamps t to 0 .. 1 so points beyond an end
    // measure to that end; this gives line its round caps. A zero-length segment keeps t at 0 and
    // measures to a.
    const float dx = bx - ax;
    const float dy = by - ay;
    const float length = dx * dx + dy * dy;
    float t = length > 0 ? ((px - ax) * dx + (py - ay) * dy) / length : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = px - (ax + t * dx);
    const float ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// Twice the signed area of triangle a, b, p; its sign tells which side of a-b the point p lies on,
// and it is 0 when p is on the line.
float cross(float ax, float ay, float bx, float by, float px, float py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Covers the bounding box with 16 samples per pixel; inside(sx, sy) decides
// each sample, colour(px, py) gives the pixel's paint at its centre.
template <typename Inside, typename Colour>
void cover(SkinPainter& painter, float x0, float y0, float x1, float y1, const Inside& inside, const Colour& colour) {
    const Image& image = painter.image();
    // floor and ceil widen the box to whole pixels, and max/min cut it to the image. right and
    // bottom are inclusive, so a box ending on an integer also visits one more column or row,
    // whose samples all fail and draw nothing.
    const int left = std::max(0, static_cast<int>(std::floor(x0)));
    const int top = std::max(0, static_cast<int>(std::floor(y0)));
    const int right = std::min(image.width() - 1, static_cast<int>(std::ceil(x1)));
    const int bottom = std::min(image.height() - 1, static_cast<int>(std::ceil(y1)));
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            int hits = 0;
            for (int sy = 0; sy < samplesPerAxis; ++sy) {
                for (int sx = 0; sx < samplesPerAxis; ++sx) {
                    // Sample offsets 0.125, 0.375, 0.625 and 0.875 inside the pixel, so no sample
                    // lies on a pixel edge.
                    const float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / samplesPerAxis;
                    const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / samplesPerAxis;
                    if (inside(px, py)) ++hits;
                }
            }
            // Pixels with no hits are left untouched. The colour is taken once at the pixel
            // centre, not per sample.
            if (hits > 0) {
                painter.blend(x, y, colour(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f),
                              static_cast<float>(hits) / samples);
            }
        }
    }
}

}  // namespace

Color Gradient::at(float x, float y) const {
    const float position = horizontal ? x : y;
    // A zero-length gradient gives `from` everywhere instead of dividing by zero. Example: start
    // 10, end 30, position 15 gives t = 0.25; position 40 clamps to 1, giving `to`.
    float t = end != start ? (position - start) / (end - start) : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return Color(mixByte(from.red, to.red, t), mixByte(from.green, to.green, t), mixByte(from.blue, to.blue, t),
                 mixByte(from.alpha, to.alpha, t));
}

bool insideRoundRect(float px, float py, float x, float y, float width, float height, float radius) {
    // Half-open test: the right and bottom edges are excluded, so two rectangles that touch never
    // both claim the same sample.
    if (px < x || py < y || px >= x + width || py >= y + height) return false;
    // The radius is capped at half the shorter side: width 6, height 10, radius 4 becomes 3,
    // giving fully round ends. A radius of 0 or less means square corners.
    radius = std::min(radius, std::min(width, height) / 2);
    if (radius <= 0) return true;
    // The nearest point of the rectangle shrunk by the radius; only in the corner regions can the
    // distance to it exceed the radius.
    const float cx = std::clamp(px, x + radius, x + width - radius);
    const float cy = std::clamp(py, y + radius, y + height - radius);
    const float dx = px - cx;
    const float dy = py - cy;
    return dx * dx + dy * dy <= radius * radius;
}

void SkinPainter::blend(int x, int y, const Color& paint, float coverage) {
    // Points outside the image and zero coverage are ignored, so callers may pass any coordinates.
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height() || coverage <= 0) return;
    std::uint8_t* pixel = image_.pixelAt(x, y);
    // Coverage above 1 is capped; the source alpha is the paint's alpha scaled by coverage.
    const float sa = static_cast<float>(paint.alpha) / 255.0f * std::min(coverage, 1.0f);
    const float da = static_cast<float>(pixel[3]) / 255.0f;
    // Output alpha of the "over" rule. If both source and pixel are fully transparent the pixel
    // stays as it was.
    const float oa = sa + da * (1.0f - sa);
    if (oa <= 0) return;
    // Byte order blue, green, red, alpha.
    const float source[3] = {static_cast<float>(paint.blue), static_cast<float>(paint.green),
                             static_cast<float>(paint.red)};
    for (int c = 0; c < 3; ++c) {
        // Colours are stored unpremultiplied: the weighted mix divided by the output alpha.
        // Example: opaque paint at coverage 0.5 over a transparent pixel gives sa 0.5, da 0, oa
        // 0.5, so the colour is the paint's and the alpha lround(127.5) = 128.
        const float value = (source[c] * sa + static_cast<float>(pixel[c]) * da * (1.0f - sa)) / oa;
        pixel[c] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
    pixel[3] = static_cast<std::uint8_t>(std::clamp(std::lround(oa * 255.0f), 0L, 255L));
}

// A plain rectangle is a rounded rectangle with radius 0.
void SkinPainter::fillRect(float x, float y, float width, float height, const Color& paint) {
    fillRoundRect(x, y, width, height, 0, paint);
}

void SkinPainter::fillRect(float x, float y, float width, float height, const Gradient& gradient) {
    fillRoundRect(x, y, width, height, 0, gradient);
}

void SkinPainter::fillRoundRect(float x, float y, float width, float height, float radius, const Color& paint) {
    cover(
        *this, x, y, x + width, y + height,
        [&](float px, float py) { return insideRoundRect(px, py, x, y, width, height, radius); },
        [&](float, float) { return paint; });
}

void SkinPainter::fillRoundRect(float x, float y, float width, float height, float radius,
                                const Gradient& gradient) {
    cover(
        *this, x, y, x + width, y + height,
        [&](float px, float py) { return insideRoundRect(px, py, x, y, width, height, radius); },
        [&](float px, float py) { return gradient.at(px, py); });
}

void SkinPainter::strokeRoundRect(float x, float y, float width, float height, float radius, float thickness,
                                  const Color& paint) {
    // The inner radius shrinks by the thickness so the band stays even around the corners; it
    // never drops below 0.
    const float inner = std::max(0.0f, radius - thickness);
    cover(
        *this, x, y, x + width, y + height,
        [&](float px, float py) {
            // A sample belongs to the ring when it is inside the outer shape but not inside the
            // one inset by thickness on every side.
            return insideRoundRect(px, py, x, y, width, height, radius) &&
                   !insideRoundRect(px, py, x + thickness, y + thickness, width - 2 * thickness,
                                    height - 2 * thickness, inner);
        },
        [&](float, float) { return paint; });
}

void SkinPainter::fillCircle(float cx, float cy, float radius, const Color& paint) {
    cover(
        *this, cx - radius, cy - radius, cx + radius, cy + radius,
        [&](float px, float py) { return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius; },
        [&](float, float) { return paint; });
}

void SkinPainter::strokeCircle(float cx, float cy, float radius, float thickness, const Color& paint) {
    // Outer edge inclusive, inner edge exclusive; a thickness equal to or above the radius fills
    // the whole disc, except the centre when they are equal.
    const float inner = radius - thickness;
    cover(
        *this, cx - radius, cy - radius, cx + radius, cy + radius,
        [&](float px, float py) {
            const float d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
            return d <= radius * radius && d > inner * inner;
        },
        [&](float, float) { return paint; });
}

void SkinPainter::line(float x0, float y0, float x1, float y1, float thickness, const Color& paint) {
    const float half = thickness / 2;
    // The box grows by half the thickness on every side so the round caps are covered.
    cover(
        *this, std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half, std::max(y0, y1) + half,
        [&](float px, float py) { return segmentDistance(px, py, x0, y0, x1, y1) <= half; },
        [&](float, float) { return paint; });
}

void SkinPainter::fillTriangle(float x0, float y0, float x1, float y1, float x2, float y2, const Color& paint) {
    // The sign of the area gives the winding. A point is inside when all three edge tests share
    // that sign, so either vertex order works and points on an edge count as inside.
    const float area = cross(x0, y0, x1, y1, x2, y2);
    cover(
        *this, std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}), std::max({y0, y1, y2}),
        [&](float px, float py) {
            const float a = cross(x0, y0, x1, y1, px, py);
            const float b = cross(x1, y1, x2, y2, px, py);
            const float c = cross(x2, y2, x0, y0, px, py);
            return area >= 0 ? (a >= 0 && b >= 0 && c >= 0) : (a <= 0 && b <= 0 && c <= 0);
        },
        [&](float, float) { return paint; });
}

void SkinPainter::maskRoundRect(float x, float y, float width, float height, float radius) {
    // Walks the whole image, not a bounding box, because every pixel is overwritten.
    for (int py = 0; py < image_.height(); ++py) {
        for (int px = 0; px < image_.width(); ++px) {
            int hits = 0;
            for (int sy = 0; sy < samplesPerAxis; ++sy) {
                for (int sx = 0; sx < samplesPerAxis; ++sx) {
                    if (insideRoundRect(static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / samplesPerAxis,
                                        static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / samplesPerAxis,
                                        x, y, width, height, radius)) {
                        ++hits;
                    }
                }
            }
            std::uint8_t* pixel = image_.pixelAt(px, py);
            // At least 8 of the 16 samples inside makes the pixel opaque; colour is white either
            // way.
            const bool solid = hits * 2 >= static_cast<int>(samples);
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = solid ? 255 : 0;
        }
    }
}

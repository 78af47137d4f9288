/*
 * Soft-clips each channel of a block beyond a fixed threshold and measures a block's peak for the
 * meters.
 */
#include "audio/units/Limiter.h"

#include "audio/FloatVectors.h"

#include <cmath>

Limiter::Limiter(const FormatAudio& format) : format_(format) {}

void Limiter::process(float** channels, std::int32_t count) const {
    const float b = threshold_;
    const float k = knee_;
    for (std::int32_t c = 0; c < format_.channels; ++c) {
        float* samples = channels[c];
        for (std::int32_t i = 0; i < count; ++i) {
            const float x = samples[i];
            // Every step below rounds monotonically, so the bent curve stays
            // monotonic in float and meets the straight part at +-b.
            if (x > b) {
                // Example x = 2.9: excess 2, 1 - 1/3 = 0.667, so 0.9 + 0.0667 = 0.967.
                samples[i] = b + k * (1.0f - 1.0f / (x - b + 1.0f));
            } else if (x < -b) {
                // The mirror of the positive branch: x = -1.9 gives x + b = -1, divisor 2, result
                // -0.95.
                samples[i] = -(b + k * (1.0f - 1.0f / (1.0f - (x + b))));
            }
        }
    }
}

float peakLevel(const float* buffer, std::int32_t count) {
    float highest = 0.0f;
    float lowest = 0.0f;
    // A failing search counts as 0; max 0.3 and min -0.7 give 0.7.
    if (!findMaximum(buffer, count, &highest)) highest = 0.0f;
    if (!findMinimum(buffer, count, &lowest)) lowest = 0.0f;
    return std::fmax(std::fabs(highest), std::fabs(lowest));
}

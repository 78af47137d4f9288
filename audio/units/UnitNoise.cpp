/*
 * Draws uniform noise in [-amplitude_, amplitude_] through fillRandom, passing seed_ by address.
 * fill writes the values into a caller's buffer. add draws into the unit's own buffer and then
 * adds that buffer to each channel.
 */
#include "audio/units/UnitNoise.h"

#include "audio/AlignedFloats.h"
#include "audio/FloatVectors.h"
#include "framework/Log.h"

UnitNoise::UnitNoise(const FormatAudio& format, float amplitude)
    : format_(format), amplitude_(amplitude), buffer_(allocateZeroedFloats(maximumBlock)) {}

UnitNoise::~UnitNoise() { releaseAligned(buffer_); }

void UnitNoise::fill(float* buffer, std::int32_t n) {
    if (n > maximumBlock) fatalError("Block too big.", __FILE__, __LINE__);
    // An empty or negative block returns before any value is drawn.
    if (n <= 0) return;
    fillRandom(buffer, n, -amplitude_, amplitude_, &seed_);
}

void UnitNoise::add(float* const* channels, std::int32_t start, std::int32_t n) {
    if (n > maximumBlock) fatalError("Block too big.", __FILE__, __LINE__);
    if (n <= 0) return;
    // One buffer is added to every channel, so all channels receive identical noise for each
    // frame.
    fill(buffer_, n);
    for (std::int32_t c = 0; c < format_.channels; ++c) {
        addFloats(buffer_, channels[c] + start, n);
    }
}

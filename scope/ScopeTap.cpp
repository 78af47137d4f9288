/*
 * Holds a one-second mono ring shared by the output thread and the scope's paint. write sums each
 * block's channels, scales them by the gain, stores them and reports when a paint should be
 * requested. takeSamples copies everything since the last take into arrays indexed like the ring,
 * along with its absolute values. Every member holds the same critical section, so a write and a
 * take never interleave.
 */
#include "scope/ScopeTap.h"

#include "audio/FloatVectors.h"
#include "framework/CriticalSections.h"

#include <algorithm>

namespace {

constexpr int tapLock = 0;

class TapLock {
public:
    TapLock() { enterCriticalSection(tapLock); }
    ~TapLock() { leaveCriticalSection(tapLock); }
    TapLock(const TapLock&) = delete;
    TapLock& operator=(const TapLock&) = delete;
};

}  // namespace

ScopeTap::ScopeTap(int sampleRate) : ringSize_(sampleRate), ring_(new float[static_cast<std::size_t>(sampleRate)]()) {}

ScopeTap::~ScopeTap() = default;

// at + count must not pass the ring's end; write ensures this by splitting each block at the wrap.
void ScopeTap::writeStretch(const float* const* channels, int channelCount, std::int32_t from, std::int32_t at,
                            std::int32_t count, float gain) {
    float* target = ring_.get() + at;
    copyFloats(channels[0] + from, target, count);
    for (int c = 1; c < channelCount; ++c) {
        addFloats(channels[c] + from, target, count);
    }
    scaleFloats(gain, target, count);
}

bool ScopeTap::write(const float* const* channels, int channelCount, std::int32_t frames, float gainPercent,
                     float refreshIntervalMs) {
    if (channelCount <= 0 || frames <= 0) return false;
    TapLock lock;
    // Only the newest ring's worth of a longer block can be kept.
    const std::int32_t skipped = std::max<std::int32_t>(0, frames - ringSize_);
    const std::int32_t count = frames - skipped;
    // With a 44100-sample ring, a 50000-frame block skips 5900 frames and starts writing 5900 past
    // the write position. Its last frame then lands just before the new write position.
    const std::int32_t start = static_cast<std::int32_t>((writePosition_ + static_cast<std::int64_t>(skipped)) % ringSize_);
    const std::int32_t first = std::min(count, ringSize_ - start);
    const float gain = gainPercent / 100.0f;
    writeStretch(channels, channelCount, skipped, start, first, gain);
    if (count > first) writeStretch(channels, channelCount, skipped + first, 0, count - first, gain);
    writePosition_ = static_cast<std::int32_t>((writePosition_ + static_cast<std::int64_t>(frames)) % ringSize_);
    // The cap at two rings keeps the count bounded while no paint takes samples.
    collected_ = std::min<std::int64_t>(collected_ + frames, 2 * static_cast<std::int64_t>(ringSize_));
    // ringSize equals the sample rate, so the right side is the number of milliseconds collected.
    // At 44100 Hz one 2205-frame block is 50 ms, which passes a 40 ms interval.
    if (refreshIntervalMs < static_cast<float>(collected_) / static_cast<float>(ringSize_) * 1000.0f) {
        // One paint request until the paint takes the flag.
        const bool newlyPending = !repaintPending_;
        repaintPending_ = true;
        return newlyPending;
    }
    return false;
}

std::int32_t ScopeTap::takeSamples(float* signal, float* magnitude) {
    TapLock lock;
    // After a stall of a ring or more the read position would lag the
    // write position for good: take the whole ring, oldest first.
    const bool wholeRing = collected_ >= ringSize_;
    const std::int32_t start = wholeRing ? writePosition_ : readPosition_;
    const std::int32_t n = wholeRing ? ringSize_ : static_cast<std::int32_t>(collected_);
    const std::int32_t first = std::min(n, ringSize_ - start);
    // The copy is at most two pieces, up to the ring's end and then from zero. signal and
    // magnitude receive them at the ring's own indices.
    const std::int32_t parts[2][2] = {{start, first}, {0, n - first}};
    for (const auto& part : parts) {
        if (part[1] <= 0) continue;
        copyFloats(ring_.get() + part[0], signal + part[0], part[1]);
        copyAbsolute(ring_.get() + part[0], magnitude + part[0], part[1]);
    }
    readPosition_ = static_cast<std::int32_t>((start + static_cast<std::int64_t>(n)) % ringSize_);
    collected_ = 0;
    return n;
}

bool ScopeTap::takeRepaintPending() {
    TapLock lock;
    const bool pending = repaintPending_;
    repaintPending_ = false;
    return pending;
}

std::int32_t ScopeTap::readPosition() const {
    TapLock lock;
    return readPosition_;
}

std::int32_t ScopeTap::writePosition() const {
    TapLock lock;
    return writePosition_;
}

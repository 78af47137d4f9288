/*
 * Runs a damped feedback comb over one circular line. process reads the frame that is length_
 * frames old as the output, then overwrites it with the input plus the loop-gained sum of that
 * frame and the damping-weighted frame read just before it. setDelay moves the wrap point within
 * the allocated capacity and clears all state through reset.
 */
#include "audio/units/UnitCombLP.h"

#include "audio/AlignedFloats.h"
#include "audio/units/UnitAllPass.h"

#include <algorithm>
#include <cstring>

UnitCombLP::UnitCombLP(const FormatAudio& format, float delayMs, float feedback, float damping,
                       float maximumDelayMs)
    : format_(format),
      damping_(damping),
      loopGain_((1.0f - damping) * feedback),
      capacity_(delayFrames(format.sampleRate, std::max(delayMs, maximumDelayMs))),
      length_(delayFrames(format.sampleRate, delayMs)),
      line_(allocateZeroedFloats(capacity_)) {}

UnitCombLP::~UnitCombLP() { releaseAligned(line_); }

void UnitCombLP::process(const float* in, float* out, std::int32_t n) {
    const float c = damping_;
    const float k = loopGain_;
    std::int32_t index = index_;
    float previous = previous_;
    for (std::int32_t j = 0; j < n; ++j) {
        const float x = in[j];
        const float y = line_[index];
        out[j] = y;
        line_[index] = x + k * (y + c * previous);
        previous = y;
        // The index wraps at length_, not capacity_, so frames beyond the current length are left
        // unused until the delay grows.
        if (++index == length_) index = 0;
    }
    index_ = index;
    previous_ = previous;
}

void UnitCombLP::reset() {
    std::memset(line_, 0, sizeof(float) * static_cast<std::size_t>(capacity_));
    index_ = 0;
    previous_ = 0.0f;
}

void UnitCombLP::setDelay(float delayMs) {
    length_ = std::min(capacity_, delayFrames(format_.sampleRate, delayMs));
    // reset clears the whole capacity, not just the new length. Samples left from an earlier,
    // longer delay therefore cannot reappear when the line grows again.
    reset();
}

/*
 * Loads a whole sound into one zeroed, aligned float buffer per channel, reading through the
 * SampleDisk reader, which is let go when the constructor ends; the destructor releases the
 * buffers.
 */
#include "audio/readers/Sample.h"

#include "audio/AlignedFloats.h"
#include "audio/FloatVectors.h"
#include "audio/readers/SampleDisk.h"

#include <algorithm>
#include <memory>

Sample::Sample(const std::string& name, bool absolute) {
    std::unique_ptr<AudioFileReader> reader = SampleDisk::open(name, absolute, false, 1.0f);
    format_ = *reader->format();
    length_ = reader->length();
    channels_.assign(static_cast<std::size_t>(format_.channels), nullptr);
    // Running out of memory here is a fatal stop, so nothing can throw
    // between these allocations and the destructor.
    for (float*& buffer : channels_) buffer = allocateZeroedFloats(std::max(length_, 1));
    const std::int32_t block = format_.sampleRate;
    // One second per read: 100000 samples at 44100 Hz come as 44100, 44100 and 11800.
    for (std::int32_t at = 0; at < length_; at += block) {
        const std::int32_t count = std::min(block, length_ - at);
        float** samples = reader->read(at, count, true);
        for (std::size_t c = 0; c < channels_.size(); ++c) copyFloats(samples[c], channels_[c] + at, count);
    }
}

Sample::~Sample() {
    for (float* buffer : channels_) releaseAligned(buffer);
}

std::int32_t Sample::minimumIndex(std::int32_t channel) const {
    float value = 0.0f;
    std::int32_t index = 0;
    // An empty sound skips the search and answers 0; the found value itself is not used.
    if (length_ > 0) findMinimumAt(channels_[channel], length_, &value, &index);
    return index;
}

std::int32_t Sample::maximumIndex(std::int32_t channel) const {
    float value = 0.0f;
    std::int32_t index = 0;
    if (length_ > 0) findMaximumAt(channels_[channel], length_, &value, &index);
    return index;
}

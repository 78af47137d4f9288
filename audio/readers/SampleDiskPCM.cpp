/*
 * Reads 16-bit stereo PCM at 44.1 kHz from a byte range of an owned file and returns it as two
 * float channel buffers. The constructor turns the data size into a length in frames and fixes a
 * capacity, which is the largest read allowed. Each `read` fills the returned buffers in three
 * parts: silence before frame 0, the frames the file holds, and silence after the end. The frames
 * inside the file come from one seek and one read into the `pcm_` scratch, which are then split by
 * channel and scaled. The same `channels_` pointers are returned on every call, so each read
 * overwrites the previous result.
 */
#include "audio/readers/SampleDiskPCM.h"

#include "audio/AlignedFloats.h"
#include "audio/FloatVectors.h"
#include "framework/files/File.h"
#include "framework/Log.h"
#include "framework/StringException.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Maps the int16 range -32768..32767 onto -1.0 up to just under 1.0.
constexpr float kScale = 1.0f / 32768.0f;

// Does nothing for a count of zero or less, so callers can pass a gap that may be empty without
// checking it first.
void silence(float* const* channels, std::int32_t from, std::int32_t count) {
    if (count <= 0) return;
    for (int c = 0; c < 2; ++c) zeroFloats(channels[c] + from, count);
}

}  // namespace

SampleDiskPCM::SampleDiskPCM(std::unique_ptr<File> file, const FormatAudio& format, std::int64_t dataStart,
                             std::int64_t dataBytes, float cacheSeconds)
    : file_(std::move(file)), format_(format), dataStart_(dataStart) {
    if (!format_.isCdFormat()) throw StringException("PCM audio must be in CD format: stereo, 44.1 kHz, 16 bits.");
    // 4 GiB of data is 2^30 frames: the count fits the reader's length.
    const std::int64_t bytes = std::clamp<std::int64_t>(dataBytes, 0, std::int64_t{UINT32_MAX});
    // Two bytes per sample and two channels: 176400 bytes give 44100 frames, one second.
    length_ = static_cast<std::int32_t>(bytes / (format_.bitsPerSample / 8) / format_.channels);
    const double frames = std::round(static_cast<double>(format_.sampleRate) * static_cast<double>(cacheSeconds));
    // A zero, negative or NaN product gives a capacity of 0. The cap of INT_MAX / 4 keeps the byte
    // count `inside * 4` within an int.
    capacity_ = frames > 0.0 ? static_cast<std::int32_t>(std::min(frames, 2147483647.0 / 4.0)) : 0;
    // At least one frame is allocated, so the buffers exist even when the capacity is 0.
    pcm_.resize(static_cast<std::size_t>(std::max(capacity_, 1)) * 2);
    for (float*& channel : channels_) channel = allocateZeroedFloats(std::max(capacity_, 1));
}

SampleDiskPCM::~SampleDiskPCM() {
    for (float* channel : channels_) releaseAligned(channel);
}

float** SampleDiskPCM::read(std::int32_t position, std::int32_t count, bool /*readAhead*/) {
    if (count > capacity_) fatalError("Buffer too small.", __FILE__, __LINE__);
    if (count <= 0) return channels_;
    const std::int64_t start = position;
    const std::int64_t end = start + count;
    // For position -10, count 100 and length 50: lead is 10, first is 0, end is 90, inside is
    // min(90, 50) - 0 = 50, and the 40 frames after that are silenced.
    const auto lead = static_cast<std::int32_t>(std::clamp<std::int64_t>(-start, 0, count));
    const std::int64_t first = std::max<std::int64_t>(start, 0);
    const auto inside = static_cast<std::int32_t>(std::max<std::int64_t>(std::min<std::int64_t>(end, length_) - first, 0));
    silence(channels_, 0, lead);
    if (inside > 0) {
        // Each frame takes 4 bytes in the file: two channels of 2 bytes each.
        const std::int64_t at = dataStart_ + first * 4;
        if (file_->seek(at) && file_->read(pcm_.data(), inside * 4)) {
            float* left = channels_[0] + lead;
            float* right = channels_[1] + lead;
            const std::int16_t* frames = pcm_.data();
            for (std::int32_t i = 0; i < inside; ++i) {
                left[i] = static_cast<float>(frames[2 * i]) * kScale;
                right[i] = static_cast<float>(frames[2 * i + 1]) * kScale;
            }
        } else {
            // If the seek or the read fails, the frames are silenced rather than left holding an
            // earlier read.
            silence(channels_, lead, inside);
        }
    }
    silence(channels_, lead + inside, count - lead - inside);
    return channels_;
}

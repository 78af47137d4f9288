/*
 * Turns formats into wave-format records and back, and tests whether a device's capability flags
 * accept a format.
 */
#include "audio/output/FormatAudio.h"

#include <cstring>

using namespace platform::audio;

FormatAudio::FormatAudio(std::int32_t channels, std::int32_t sampleRate, std::int32_t bitsPerSample)
    : channels(channels), sampleRate(sampleRate), bitsPerSample(bitsPerSample) {}

// Only the channel count, rate and bits are taken from the record; its other fields are ignored.
FormatAudio FormatAudio::fromWaveFormat(const WaveFormat& record) {
    return FormatAudio(record.channels, static_cast<std::int32_t>(record.samplesPerSecond), record.bitsPerSample);
}

void FormatAudio::toWaveFormat(WaveFormat& record) const {
    // Zeroing first leaves every field that is not assigned below at zero.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    // Integer division: CD format gives 2 bytes, so 2 × 44,100 × 2 = 176,400 bytes per second and
    // a block alignment of 4. At 24-bit stereo the alignment is 6.
    const std::int32_t bytesPerSample = bitsPerSample / 8;
    record.formatTag = waveFormatPcm;
    record.channels = static_cast<std::uint16_t>(channels);
    record.samplesPerSecond = static_cast<std::uint32_t>(sampleRate);
    record.averageBytesPerSecond = static_cast<std::uint32_t>(bytesPerSample) * static_cast<std::uint32_t>(sampleRate) *
                                   static_cast<std::uint32_t>(channels);
    record.blockAlign = static_cast<std::uint16_t>(bytesPerSample * channels);
    record.bitsPerSample = static_cast<std::uint16_t>(bitsPerSample);
    record.extraSize = 0;
}

bool FormatAudio::isCdFormat() const { return channels == 2 && sampleRate == 44100 && bitsPerSample == 16; }

bool FormatAudio::equals(const FormatAudio& other) const {
    return channels == other.channels && sampleRate == other.sampleRate && bitsPerSample == other.bitsPerSample;
}

bool FormatAudio::supportsWaveDevice(const WaveDeviceCaps& caps) const {
    // A CD-format check comes first, so any other format is refused whatever the device offers.
    return isCdFormat() && (caps.formats & waveFormat4S16) != 0;
}

bool FormatAudio::supportsCaptureDevice(const CaptureCaps& caps) const {
    if ((caps.flags & captureEmulated) != 0) return false;
    return isCdFormat() && (caps.formats & waveFormat4S16) != 0;
}

bool FormatAudio::supportsOutputDevice(const OutputCaps& caps) const {
    if ((caps.flags & outputEmulated) != 0) return false;
    // Only 1 or 2 channels and 8 or 16 bits meet a flag test. Any other count or width passes its
    // check untested, so 24-bit stereo needs only the stereo flag on a device that is not
    // emulated.
    if (channels == 1 && (caps.flags & outputPrimaryMono) == 0) return false;
    if (channels == 2 && (caps.flags & outputPrimaryStereo) == 0) return false;
    if (bitsPerSample == 8 && (caps.flags & outputPrimary8Bit) == 0) return false;
    if (bitsPerSample == 16 && (caps.flags & outputPrimary16Bit) == 0) return false;
    return true;
}

/*
 * Checks FormatAudio's conversion to and from the wave format record, its defaults and equality,
 * and its support checks against wave, capture and output device capabilities. The record is
 * pre-filled with a non-zero byte before conversion, so any field the conversion leaves unwritten
 * shows up as a mismatch. Each conversion is also read back through fromWaveFormat, which must
 * give an equal format. The support table drives one check per device kind from the flags and
 * format masks in each row.
 */
#include "audio/output/FormatAudio.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform::audio;

namespace {

// Bytes per second is rate × channels × bits/8, for example 48000 × 6 × 4 = 1152000. Block align
// is channels × bits/8, for example 2 × 3 = 6 for 24-bit stereo.
TEST(FormatAudio, WaveFormatRecordIsClearedThenFilled) {
    struct Case {
        FormatAudio format;
        std::uint32_t bytesPerSecond;
        std::uint16_t blockAlign;
    };
    const Case cases[] = {
        {FormatAudio(2, 44100, 16), 176400, 4},
        {FormatAudio(1, 8000, 8), 8000, 1},
        {FormatAudio(2, 44100, 24), 264600, 6},
        {FormatAudio(6, 48000, 32), 1152000, 24},
    };
    for (const Case& c : cases) {
        WaveFormat record;
        // 0xAA in every byte, so a field that toWaveFormat skips keeps a value no case expects.
        std::memset(static_cast<void*>(&record), 0xAA, sizeof record);
        c.format.toWaveFormat(record);
        // Tag 1 in every case, whatever the width or channel count.
        EXPECT_EQ(record.formatTag, 1);
        EXPECT_EQ(record.channels, c.format.channels);
        EXPECT_EQ(record.samplesPerSecond, static_cast<std::uint32_t>(c.format.sampleRate));
        EXPECT_EQ(record.averageBytesPerSecond, c.bytesPerSecond);
        EXPECT_EQ(record.blockAlign, c.blockAlign);
        EXPECT_EQ(record.bitsPerSample, c.format.bitsPerSample);
        EXPECT_EQ(record.extraSize, 0);
        EXPECT_TRUE(FormatAudio::fromWaveFormat(record).equals(c.format));
    }
    // The seven fields add up to 2+2+4+4+2+2+2 = 18 bytes, so the record must carry no trailing
    // padding.
    EXPECT_EQ(sizeof(WaveFormat), 18u);
}

TEST(FormatAudio, DefaultsAndEquality) {
    const FormatAudio cd;
    EXPECT_EQ(cd.channels, 2);
    EXPECT_EQ(cd.sampleRate, 44100);
    EXPECT_EQ(cd.bitsPerSample, 16);
    EXPECT_TRUE(cd.isCdFormat());
    EXPECT_TRUE(cd.equals(FormatAudio(2, 44100, 16)));
    // Each of these differs from the default in exactly one field, and equality is checked in both
    // directions.
    const FormatAudio others[] = {{1, 44100, 16}, {2, 48000, 16}, {2, 44100, 24}};
    for (const FormatAudio& other : others) {
        EXPECT_FALSE(other.isCdFormat());
        EXPECT_FALSE(cd.equals(other));
        EXPECT_FALSE(other.equals(cd));
    }
    FormatAudio copy(others[1]);
    EXPECT_TRUE(copy.equals(others[1]));
}

TEST(FormatAudio, DeviceSupportTable) {
    enum Device { Wave, Capture, Output };
    struct Case {
        FormatAudio format;
        Device device;
        std::uint32_t flags;
        std::uint32_t formats;
        bool supported;
    };
    // Both primary flags an output needs for 16-bit stereo.
    const std::uint32_t stereo16 = outputPrimaryStereo | outputPrimary16Bit;
    const Case cases[] = {
        {{2, 44100, 16}, Wave, 0, waveFormat4S16, true},
        {{2, 44100, 16}, Wave, 0, 0x400, false},
        // Not CD format: wave and capture devices never suit, whatever they offer.
        {{2, 48000, 16}, Wave, 0, 0xFFFFFFFF, false},
        {{2, 48000, 16}, Capture, 0, 0xFFFFFFFF, false},
        // ... while an output can, since its rate is not looked at.
        {{2, 48000, 16}, Output, stereo16, 0, true},
        {{2, 44100, 16}, Capture, 0, waveFormat4S16, true},
        {{2, 44100, 16}, Capture, captureEmulated, waveFormat4S16, false},
        {{2, 44100, 16}, Capture, 0, 0x400, false},
        {{2, 44100, 16}, Output, stereo16, 0, true},
        {{2, 44100, 16}, Output, stereo16 | outputEmulated, 0, false},
        {{2, 44100, 16}, Output, outputPrimary16Bit, 0, false},
        {{2, 44100, 16}, Output, outputPrimaryStereo, 0, false},
        {{1, 44100, 16}, Output, outputPrimary16Bit, 0, false},
        {{1, 44100, 16}, Output, outputPrimaryMono | outputPrimary16Bit, 0, true},
        {{2, 44100, 8}, Output, outputPrimaryStereo, 0, false},
        {{2, 44100, 8}, Output, outputPrimaryStereo | outputPrimary8Bit, 0, true},
        // Other channel counts and widths are not tested by flag.
        {{6, 44100, 24}, Output, 0, 0, true},
    };
    for (const Case& c : cases) {
        bool supported = false;
        // Each device kind gets its own capabilities record, built from the row's flags and
        // formats. The output record takes only the flags.
        switch (c.device) {
        case Wave: supported = c.format.supportsWaveDevice(WaveDeviceCaps{"x", c.formats, 2}); break;
        case Capture: supported = c.format.supportsCaptureDevice(CaptureCaps{c.flags, c.formats, 2}); break;
        case Output: supported = c.format.supportsOutputDevice(OutputCaps{c.flags}); break;
        }
        EXPECT_EQ(supported, c.supported) << "device kind " << c.device << ", format (" << c.format.channels << ", "
                                          << c.format.sampleRate << ", " << c.format.bitsPerSample << "), flags "
                                          << std::hex << c.flags << ", formats " << c.formats;
    }
}

}  // namespace

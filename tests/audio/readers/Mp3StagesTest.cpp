// The MP3 reader's decoding steps: which failures they log, and where.
#include "audio/readers/Mp3Stages.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string trouble(int line, const char* text) {
    return "Primitives trouble in file Mp3StagesTest.cpp, line " + std::to_string(line) + ": " + text;
}

// An MPEG-1 Layer III frame header without CRC: 44.1 kHz, 128 kbit/s,
// joint stereo with mid/side.
constexpr std::uint8_t kHeaderBytes[4] = {0xFF, 0xFB, 0x90, 0x64};

// A step that fails only on its arguments, a fault of the program, logs the
// failure at the line that called it (not in the helpers' header) and
// answers false; the same step with good arguments logs nothing.
TEST(Mp3Stages, ArgumentFaultsAreLoggedAtTheCallersLine) {
    testing_support::clearLog();
    const std::uint8_t* cursor = kHeaderBytes;
    MP3FrameHeader header{};
    EXPECT_TRUE(unpackMp3Header(&cursor, &header));
    EXPECT_EQ(cursor, kHeaderBytes + 4);
    EXPECT_EQ(header.mode_extension, 2);

    std::vector<std::int32_t> spectrum(576), subbands(576), overlap(576), history(512);
    std::vector<std::int16_t> pcm(32);
    std::vector<float> out(576, 7.0f);
    std::int32_t subbandCount = 0;
    std::int32_t ring = 0;
    const MP3SideInfo longBlock{};
    EXPECT_TRUE(applyInverseMdct(spectrum.data(), subbands.data(), overlap.data(), 0, subbandCount, longBlock));
    EXPECT_TRUE(synthesiseGranule(subbands.data(), pcm.data(), history.data(), ring, out.data()));
    EXPECT_EQ(out, std::vector<float>(576, 0.0f));
    EXPECT_TRUE(testing_support::logTexts().empty());

    const int headerLine = __LINE__ + 1;
    EXPECT_FALSE(unpackMp3Header(&cursor, nullptr));
    const int mdctLine = __LINE__ + 1;
    EXPECT_FALSE(applyInverseMdct(spectrum.data(), subbands.data(), overlap.data(), 577, subbandCount, longBlock));
    ring = 16;
    out.assign(576, 7.0f);
    const int synthesisLine = __LINE__ + 1;
    EXPECT_FALSE(synthesiseGranule(subbands.data(), pcm.data(), history.data(), ring, out.data()));
    EXPECT_EQ(out, std::vector<float>(576, 7.0f));
    EXPECT_EQ(testing_support::logTexts(), (std::vector<std::string>{
                                               trouble(headerLine, "Null pointer error"),
                                               trouble(mdctLine, "Function arg/param is bad"),
                                               trouble(synthesisLine, "Function arg/param is bad"),
                                           }));
}

// The steps that read what the stream says fail on damaged streams, which
// the reader answers with silence: each answers false and logs nothing.
TEST(Mp3Stages, DamagedStreamsAreNotLogged) {
    const std::uint8_t* cursor = kHeaderBytes;
    MP3FrameHeader header{};
    ASSERT_TRUE(unpackMp3Header(&cursor, &header));
    testing_support::clearLog();

    // Side information with window switching on and block type 0.
    std::uint8_t sideBytes[40] = {};
    sideBytes[53 / 8] = static_cast<std::uint8_t>(0x80 >> (53 % 8));
    cursor = sideBytes;
    SideInformation side;
    EXPECT_FALSE(unpackSideInformation(&cursor, header, side));

    std::vector<std::uint8_t> mainData(4096, 0x55);
    std::int8_t scaleFactors[2][40] = {};
    const std::int32_t scfsi[4] = {};
    MP3SideInfo record{};
    // A scalefac_compress beyond the four bits it has.
    record.scalefac_compress = 16;
    MainDataCursor at(mainData.data(), 0);
    EXPECT_FALSE(readScaleFactors(at, scaleFactors[0], record, scfsi, header, 0, 0));

    // A part2_3_length shorter than the scale factors it holds.
    record.scalefac_compress = 15;
    record.part2_3_length = 10;
    ASSERT_TRUE(readScaleFactors(at, scaleFactors[0], record, scfsi, header, 0, 0));
    std::vector<std::int32_t> spectra(2 * 576);
    std::int32_t bounds[2] = {};
    EXPECT_FALSE(decodeHuffmanValues(at, record.part2_3_length, spectra.data(), bounds[0], record, header));

    // Mid/side over channels whose block types differ.
    MP3SideInfo records[2] = {};
    records[0].window_switching_flag = 1;
    records[0].block_type = 2;
    std::vector<std::int32_t> work(576);
    EXPECT_FALSE(requantiseAndDecodeStereo(spectra.data(), bounds, scaleFactors, records, header, work.data()));

    EXPECT_TRUE(testing_support::logTexts().empty());
}

}  // namespace

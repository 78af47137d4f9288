/*
 * Checks the CRC-32 routines against fixed check values, against zlib's crc32 and against a
 * byte-at-a-time table loop built in the test. computeCrc32 gives the finished checksum of two
 * byte runs taken as one input. updateCrc32 only advances a raw register, with no preset or final
 * inversion, and the last test ties the two together. makeCrc32Table fills the 256-entry table
 * that the reference loop indexes.
 */
#include "framework/image/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Views the string's characters as bytes without copying; with a temporary string the pointer
// stays valid only until the end of the full expression, which is all each call here needs.
const std::uint8_t* bytesOf(const std::string& text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

TEST(Crc32, KnownVectors) {
    // 0xAE426082 is the CRC carried by every PNG IEND chunk and 0xCBF43926 the standard CRC-32
    // check value of "123456789"; the third call moves the data into the second run behind an
    // empty, null first run.
    EXPECT_EQ(computeCrc32(bytesOf("IEND"), 4, nullptr, 0), 0xAE426082u);
    EXPECT_EQ(computeCrc32(bytesOf("123456789"), 9, nullptr, 0), 0xCBF43926u);
    EXPECT_EQ(computeCrc32(nullptr, 0, bytesOf("123456789"), 9), 0xCBF43926u);
}

TEST(Crc32, TheTableIsTheReflectedPolynomialRunEightTimes) {
    std::uint32_t table[256];
    makeCrc32Table(table);
    // Entry n is n shifted right eight times, xoring 0xEDB88320 whenever a 1 falls off; 128
    // reaches 1 after seven shifts and becomes the polynomial itself on the eighth, and 0 stays 0.
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[128], 0xEDB88320u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
}

TEST(Crc32, AgreesWithZlibOnRandomBuffersOfEveryLengthUpTo4097) {
    // A fixed seed gives the same buffer on every run, so a failing length reproduces.
    std::mt19937 random(10);
    std::vector<std::uint8_t> buffer(4097);
    for (auto& byte : buffer) byte = static_cast<std::uint8_t>(random());
    // Length 0 is included: zlib's crc32 seeded with 0 returns 0 for no bytes, and computeCrc32
    // must match it.
    for (int length = 0; length <= 4097; ++length) {
        const auto expected = static_cast<std::uint32_t>(crc32(0, buffer.data(), static_cast<uInt>(length)));
        ASSERT_EQ(computeCrc32(buffer.data(), length, nullptr, 0), expected) << "length " << length;
    }
}

// The register step byte by byte over the table, as the definition has it.
std::uint32_t tableStep(std::uint32_t crc, const std::uint8_t* bytes, int length) {
    // Built on the first call and reused by every later one; this loop is the reference that
    // updateCrc32 is held to.
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> entries(256);
        makeCrc32Table(entries.data());
        return entries;
    }();
    // Each byte is xored into the register's low byte to pick a table entry, which is xored with
    // the register shifted right by 8.
    for (int i = 0; i < length; ++i) crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

TEST(Crc32, UpdateRunsTheRegisterOnFromAnyValueAsTheTableStepDoes) {
    std::mt19937 random(11);
    std::vector<std::uint8_t> buffer(1031);
    for (auto& byte : buffer) byte = static_cast<std::uint8_t>(random());
    // Edge registers (zero, all ones, single low or high bits, the polynomial) plus 26 random
    // ones, since updateCrc32 must continue from any value, not only a preset one.
    std::vector<std::uint32_t> registers = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xEDB88320u};
    for (int i = 0; i < 26; ++i) registers.push_back(static_cast<std::uint32_t>(random()));
    for (const std::uint32_t crc : registers) {
        // Lengths sit on both sides of 4, 8, 16, 32, 64 and 256, so every small remainder after a
        // run of wider steps is reached.
        for (const int length : {1, 2, 3, 4, 7, 8, 15, 16, 31, 32, 33, 63, 64, 255, 256, 1031}) {
            ASSERT_EQ(updateCrc32(crc, buffer.data(), length), tableStep(crc, buffer.data(), length))
                << std::hex << "register " << crc << std::dec << ", length " << length;
        }
    }
    // Unaligned starts: the bytes may begin anywhere.
    for (int offset = 1; offset < 8; ++offset) {
        EXPECT_EQ(updateCrc32(0x2D02EF8Du, buffer.data() + offset, 1000),
                  tableStep(0x2D02EF8Du, buffer.data() + offset, 1000))
            << "offset " << offset;
    }
}

TEST(Crc32, TwoRunsSplitAtEveryOffsetGiveTheCrcOfTheWhole) {
    const std::string text = "IDAT\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01 and some more bytes";
    const auto whole = static_cast<std::uint32_t>(crc32(0, bytesOf(text), static_cast<uInt>(text.size())));
    // Every split from 0 to the full size is tried, including an empty first or an empty second
    // run, against zlib's CRC of the whole text.
    for (int split = 0; split <= static_cast<int>(text.size()); ++split) {
        EXPECT_EQ(computeCrc32(bytesOf(text), split, bytesOf(text) + split, static_cast<int>(text.size()) - split), whole)
            << "split at " << split;
    }
}

TEST(Crc32, ALengthOfZeroOrLessLeavesTheRegisterAlone) {
    // Negative lengths must behave like zero and read nothing.
    for (int length : {0, -1, -4096}) {
        EXPECT_EQ(updateCrc32(0x12345678u, bytesOf("abc"), length), 0x12345678u) << length;
        // With both runs empty the finished CRC is 0: a register preset to 0xFFFFFFFF and inverted
        // without any bytes in between.
        EXPECT_EQ(computeCrc32(bytesOf("abc"), length, bytesOf("abc"), length), 0u) << length;
    }
    // No presetting or inversion: the register runs on from what it is given.
    const std::uint32_t first = updateCrc32(0xFFFFFFFFu, bytesOf("1234"), 4);
    // Preset, two pieces run on the raw register, one inversion at the end: so computeCrc32 over
    // data d equals ~updateCrc32(0xFFFFFFFF, d).
    EXPECT_EQ(~updateCrc32(first, bytesOf("56789"), 5), 0xCBF43926u);
}

}  // namespace

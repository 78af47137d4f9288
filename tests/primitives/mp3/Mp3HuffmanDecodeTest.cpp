// Huffman decoding on every build, against an encoder built from the
// standard's code lists. Encoded data sits in buffers that end four bytes
// after the last bit, so the sanitizer run also checks the look-ahead bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "BitWriter.h"
#include "BuildTest.h"
#include "GuardedBuffer.h"
#include "HuffmanEncoder.h"
#include "tests/support/BuildTree.h"

namespace primitives::test {
namespace {

// The int32 that four 0xA5 fill bytes make, so a slot of the output or the bound that the decoder
// never wrote still compares equal to it.
constexpr int32_t kPattern = static_cast<int32_t>(0xA5A5A5A5);
// Bytes that encode adds after the last data bit; the runaway test below asks for the same 32 bits
// of look-ahead past the cursor.
constexpr std::size_t kLookAhead = 4;

// Built once, on the first call, from the standard's code lists in the source tree, then shared by
// every test of every build.
const HuffmanEncoder& encoder() {
    static const HuffmanEncoder instance(testing_support::inSourceTree(VELKARN_MP3_DATA_DIR));
    return instance;
}

// Zeroed first, so each field not set here is 0. The argument checks below show that id 0 and 1
// and sampling_frequency 0 to 2 are accepted, and that id 2, layer 3 and sampling_frequency 3 are
// refused with -171.
MP3FrameHeader header(int32_t id, int32_t samplingFrequency) {
    MP3FrameHeader h = {};
    h.id = id;
    h.layer = 1;
    h.sampling_frequency = samplingFrequency;
    return h;
}

// Long-block side information with all three regions on `table`.
MP3SideInfo longBlocks(int32_t bigValues, int32_t table, int32_t count1Table = 0) {
    // Zeroing leaves window_switching_flag and block_type at 0, which makes this a long-block
    // granule without window switching.
    MP3SideInfo si = {};
    si.part2_3_length = 1 << 20;  // only an upper bound for hufSize here
    si.big_values = bigValues;
    si.table_select[0] = si.table_select[1] = si.table_select[2] = table;
    si.region0_count = 7;
    si.region1_count = 7;
    // Count1 table 0 is table A and 1 is table B, as the traces in the tests below name them.
    si.count1table_select = count1Table;
    return si;
}

// Granule data as the stream holds it, between `startOffset` filler bits
// and `trailingBits` more.
struct Encoded {
    // The filler bits, the granule data, any trailing bits and then kLookAhead bytes of slack.
    std::vector<uint8_t> bytes;
    // Filler bits before the data in the first byte. Every test keeps this within 0 to 7, the
    // range the decoder accepts for its bit offset.
    int32_t startOffset = 0;
    // Bits that writeSpectrum wrote, without filler or trailing bits. It is the exact budget a
    // decode needs.
    int32_t bits = 0;
};

// values must hold 576 lines. The lines from count1End on are not written and must be zero for a
// round trip.
Encoded encode(const MP3SideInfo& si, const MP3FrameHeader& h, const std::vector<int32_t>& values,
               int32_t count1End, int32_t startOffset, int32_t trailingBits = 0) {
    BitWriter out;
    // The filler moves the data start to bit startOffset of the first byte, which is where decode
    // later points the decoder.
    out.put(0x55, startOffset);
    Encoded e;
    e.startOffset = startOffset;
    e.bits = encoder().writeSpectrum(out, si, h, values.data(), count1End);
    // Trailing bits follow the pattern 1, 0, 0, 1, 0, 0 and so on. Because they are not all zero,
    // a decoder that read past its budget would show it in the output.
    for (int32_t i = 0; i < trailingBits; ++i) out.put(static_cast<uint32_t>(i * 7 % 3 == 0), 1);
    e.bytes = out.bytesWithSlack(kLookAhead);
    return e;
}

// One decode, with the output between guard bytes.
struct Decoded {
    PrimitiveStatus status = 0;
    // Starts filled with 0xA5 bytes, so any line the decoder leaves alone reads as kPattern.
    GuardedBuffer<int32_t> out = GuardedBuffer<int32_t>(576, 0xA5);
    // Preset to kPattern, so a test can tell whether the decoder wrote the bound at all.
    int32_t bound = kPattern;
    int64_t endBit = 0;  // bits from the first byte to the cursor after the call
};

// Decodes from the start of e.bytes at e.startOffset. The primitive moves cursor and offset in
// place, and endBit turns them back into a bit count: a cursor 3 bytes on with offset 5 gives 29.
void decode(Decoded& d, const Encoded& e, const MP3SideInfo& si, const MP3FrameHeader& h, int32_t hufSize) {
    const uint8_t* cursor = e.bytes.data();
    int32_t offset = e.startOffset;
    d.status = zaviHuffmanDecode_MP3_1u32s(&cursor, &offset, d.out.data(), &d.bound, &si, &h, hufSize);
    d.endBit = (cursor - e.bytes.data()) * 8 + offset;
}

int32_t boundOf(const std::vector<int32_t>& values) {
    int32_t bound = static_cast<int32_t>(values.size());
    while (bound > 0 && values[static_cast<std::size_t>(bound - 1)] == 0) --bound;
    return bound;
}

// A value that `table` can code, often small, sometimes escaped.
int32_t randomValue(std::mt19937& random, int32_t table) {
    // largestValue is 0 for the tables without codes, and then only 0 can be coded.
    const int32_t largest = encoder().largestValue(table);
    if (largest == 0) return 0;
    // Uniform over 0 to min(largest, 15), so most values are small.
    int32_t magnitude = static_cast<int32_t>(random() % static_cast<uint32_t>(std::min(largest, 15) + 1));
    // On a table whose values go past 15, a 15 is widened to a random value from 15 to largest.
    // random() % (largest - 14) gives 0 to largest - 15.
    if (magnitude == 15 && largest > 15) magnitude += static_cast<int32_t>(random() % static_cast<uint32_t>(largest - 14));
    // A zero stays zero whatever sign is drawn.
    return random() % 2 != 0 ? -magnitude : magnitude;
}

void expectDecodedAs(const Decoded& d, const std::vector<int32_t>& expected) {
    // Reports only the first mismatch, since one derailed code word usually spoils every line
    // after it.
    for (std::size_t i = 0; i < 576; ++i) {
        if (d.out.data()[i] != expected[i]) {
            ADD_FAILURE() << "value " << i << " is " << d.out.data()[i] << ", expected " << expected[i];
            break;
        }
    }
    EXPECT_TRUE(d.out.guardsIntact());
}

// Encodes the values, decodes them with exactly their bits and expects them
// back, with their bound and the cursor at the end of the data.
void expectRoundTrip(const MP3SideInfo& si, const MP3FrameHeader& h, const std::vector<int32_t>& values,
                     int32_t count1End, int32_t startOffset) {
    // The budget is exactly e.bits, so the count1 area must end right at the data end and not read
    // the trailing slack.
    const Encoded e = encode(si, h, values, count1End, startOffset);
    Decoded d;
    decode(d, e, si, h, e.bits);
    ASSERT_EQ(d.status, 0);
    expectDecodedAs(d, values);
    EXPECT_EQ(d.bound, boundOf(values));
    // The cursor must stand exactly after the data, and not at a byte boundary or after the
    // look-ahead.
    EXPECT_EQ(d.endBit, e.startOffset + e.bits);
}

class Mp3HuffmanDecode : public PerBuildTest {};

TEST_P(Mp3HuffmanDecode, EveryCodeOfEveryBigValueTableRoundTrips) {
    std::mt19937 random(31);
    for (int32_t table = 1; table < 32; ++table) {
        // Tables 4 and 14 have no codes. The test below checks them separately.
        if (table == 4 || table == 14) continue;
        SCOPED_TRACE("table " + std::to_string(table));
        // The pair table codes x and y from 0 to dimension - 1, with 15 the escape where the table
        // allows larger values.
        const int32_t dimension = encoder().codes().pairTables[static_cast<std::size_t>(table)].dimension;
        const int32_t largest = encoder().largestValue(table);
        // Every code word with each of its sign patterns; escapes with a
        // random, the smallest and the largest escape value.
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (int32_t x = 0; x < dimension; ++x) {
            for (int32_t y = 0; y < dimension; ++y) {
                for (int32_t signs = 0; signs < 4; ++signs) {
                    // A zero has no sign bit, so a sign pattern that negates a zero would only
                    // repeat a pair already listed.
                    if ((x == 0 && (signs & 2)) || (y == 0 && (signs & 1))) continue;
                    const auto escaped = [&](int32_t v) {
                        // Only the escape value 15 changes, and only on tables that go past it.
                        if (v != 15 || largest == 15) return v;
                        const int32_t pick = static_cast<int32_t>(random() % 3);
                        // pick 0 keeps the smallest escape value, 15. pick 1 takes the largest,
                        // and pick 2 takes a random value from 15 to largest.
                        return pick == 0 ? 15 : pick == 1 ? largest : 15 + static_cast<int32_t>(random() % (largest - 14));
                    };
                    pairs.emplace_back((signs & 2) ? -escaped(x) : escaped(x), (signs & 1) ? -escaped(y) : escaped(y));
                }
            }
        }
        std::shuffle(pairs.begin(), pairs.end(), random);
        // Each chunk of up to 288 pairs fills up to all 576 lines as big values. count1End equals
        // 2 * count, so there is no count1 area. The start offset steps through 0 to 7 by chunk
        // index: the chunk at first = 576 starts at bit 2.
        for (std::size_t first = 0; first < pairs.size(); first += 288) {
            const auto count = static_cast<int32_t>(std::min<std::size_t>(288, pairs.size() - first));
            std::vector<int32_t> values(576, 0);
            for (int32_t p = 0; p < count; ++p) {
                values[static_cast<std::size_t>(2 * p)] = pairs[first + static_cast<std::size_t>(p)].first;
                values[static_cast<std::size_t>(2 * p + 1)] = pairs[first + static_cast<std::size_t>(p)].second;
            }
            const MP3SideInfo si = longBlocks(count, table);
            const MP3FrameHeader h = header(1, 0);
            expectRoundTrip(si, h, values, 2 * count, static_cast<int32_t>(first / 288 % 8));
        }
    }
}

TEST_P(Mp3HuffmanDecode, EveryCount1QuadrupleRoundTrips) {
    for (int32_t count1Table : {0, 1}) {
        SCOPED_TRACE(count1Table == 0 ? "table A" : "table B");
        // All 81 quadruples of -1, 0 and 1, after 10 big values.
        std::vector<int32_t> values(576, 0);
        std::mt19937 random(32);
        for (int32_t i = 0; i < 10; ++i) values[static_cast<std::size_t>(i)] = randomValue(random, 5);
        // The base-3 digits of q, each minus 1, give every one of the 3^4 = 81 patterns of -1, 0
        // and 1.
        for (int32_t q = 0; q < 81; ++q) {
            int32_t code = q;
            for (int32_t k = 0; k < 4; ++k, code /= 3) values[static_cast<std::size_t>(10 + 4 * q + k)] = code % 3 - 1;
        }
        const MP3SideInfo si = longBlocks(5, 5, count1Table);
        const MP3FrameHeader h = header(0, 1);
        expectRoundTrip(si, h, values, 10 + 4 * 81, 5);
    }
}

// Each region on its own table, with values that only that table can code:
// a region end in the wrong place derails the decoding.
TEST_P(Mp3HuffmanDecode, RegionsEndWhereTheBandTablesSay) {
    std::mt19937 random(33);
    struct Regions {
        int32_t region0;
        int32_t region1;
    };
    // Pairs of region counts. Both {15, 5} and {13, 7} add up, with the 2 extra bands, to the
    // largest accepted total of 22 bands.
    const Regions regionCounts[] = {{0, 0}, {2, 1}, {5, 3}, {10, 7}, {15, 5}, {13, 7}};
    for (int32_t id = 0; id < 2; ++id) {
        for (int32_t sf = 0; sf < 3; ++sf) {
            for (const Regions& r : regionCounts) {
                for (int32_t bigValues : {288, 150, 37}) {
                    SCOPED_TRACE("id " + std::to_string(id) + " sf " + std::to_string(sf) + " regions " +
                                 std::to_string(r.region0) + "/" + std::to_string(r.region1) + " big values " +
                                 std::to_string(bigValues));
                    MP3SideInfo si = longBlocks(bigValues, 0);
                    si.region0_count = r.region0;
                    si.region1_count = r.region1;
                    // Region 0 uses table 24, which has escapes. Region 1 uses table 1, whose
                    // values are only -1 to 1, and region 2 uses table 13. Values drawn for one
                    // region are largely ones the neighbouring table cannot code.
                    si.table_select[0] = 24;
                    si.table_select[1] = 1;
                    si.table_select[2] = 13;
                    const MP3FrameHeader h = header(id, sf);
                    // ends[0] and ends[1] are the lines where regions 0 and 1 end, as the encoder
                    // works them out from the region counts and the header. Each line below 2 *
                    // bigValues draws its value from the table of its region.
                    const auto ends = encoder().regionEnds(si, h);
                    std::vector<int32_t> values(576, 0);
                    for (int32_t i = 0; i < 2 * bigValues; ++i) {
                        const int32_t region = i < ends[0] ? 0 : i < ends[1] ? 1 : 2;
                        values[static_cast<std::size_t>(i)] = randomValue(random, si.table_select[region]);
                    }
                    expectRoundTrip(si, h, values, 2 * bigValues, 2);
                }
            }
        }
    }
}

TEST_P(Mp3HuffmanDecode, SwitchedGranulesSplitAt36Or54) {
    std::mt19937 random(34);
    for (int32_t id = 0; id < 2; ++id) {
        for (int32_t blockType = 1; blockType <= 3; ++blockType) {
            const int32_t split = id == 1 || blockType == 2 ? 36 : 54;
            // 288 reaches region 1. split / 2 + 1 goes one pair past the split, split / 2 ends
            // exactly at it, and 10 stays in region 0.
            for (int32_t bigValues : {288, split / 2 + 1, split / 2, 10}) {
                SCOPED_TRACE("id " + std::to_string(id) + " block type " + std::to_string(blockType) + " big values " +
                             std::to_string(bigValues));
                MP3SideInfo si = longBlocks(bigValues, 0);
                si.window_switching_flag = 1;
                si.block_type = blockType;
                si.table_select[0] = 1;
                si.table_select[1] = 24;
                si.table_select[2] = 99;  // not read for a switched granule
                // These are values the argument checks refuse, so a decoder that read them for a
                // switched granule would fail with -170.
                si.region0_count = si.region1_count = 99;
                const MP3FrameHeader h = header(id, 2);
                // This checks that the encoder itself puts the split where the test expects it.
                // For example, id 0 with block type 1 and 10 big values gives min(54, 20) = 20.
                ASSERT_EQ(encoder().regionEnds(si, h)[0], std::min(split, 2 * bigValues));
                std::vector<int32_t> values(576, 0);
                for (int32_t i = 0; i < 2 * bigValues; ++i) {
                    values[static_cast<std::size_t>(i)] = randomValue(random, i < split ? 1 : 24);
                }
                expectRoundTrip(si, h, values, 2 * bigValues, 7);
            }
        }
    }
}

TEST_P(Mp3HuffmanDecode, RegionCountsUpTo22DecodeAnd23IsRefused) {
    std::mt19937 random(35);
    // With hufSize 0 the first decode takes the zero-bit path and still returns 0. The band-count
    // check must come before that path, because the refusal below is expected for both budgets.
    for (int32_t hufSize : {0, 1}) {
        MP3SideInfo si = longBlocks(100, 7);
        si.region0_count = 15;
        si.region1_count = 5;  // 15 + 5 + 2 = 22
        const MP3FrameHeader h = header(1, 1);
        std::vector<int32_t> values(576, 0);
        for (int32_t i = 0; i < 200; ++i) values[static_cast<std::size_t>(i)] = randomValue(random, 7);
        const Encoded e = encode(si, h, values, 200, 0);
        Decoded d;
        decode(d, e, si, h, hufSize == 0 ? 0 : e.bits);
        EXPECT_EQ(d.status, 0);
        si.region1_count = 6;  // 23
        Decoded refused;
        decode(refused, e, si, h, hufSize == 0 ? 0 : e.bits);
        // The refusal happens before any output is written or the cursor moves. The start offset
        // is 0 here, so the unchanged position is endBit 0.
        EXPECT_EQ(refused.status, -170) << "hufSize " << hufSize;
        EXPECT_TRUE(refused.out.untouched());
        EXPECT_EQ(refused.endBit, 0);
    }
}

TEST_P(Mp3HuffmanDecode, TablesWithoutCodesGiveZerosAndTakeNoBits) {
    std::mt19937 random(36);
    // 0, 4 and 14 are the tables without codes, placed in every region across the four sets.
    // randomValue gives zeros there, and the round trip checks that those regions take no bits.
    const int32_t tableSets[][3] = {{0, 4, 14}, {14, 9, 0}, {4, 0, 24}, {11, 14, 4}};
    for (const auto& tables : tableSets) {
        MP3SideInfo si = longBlocks(200, 0, 1);
        si.region0_count = 4;
        si.region1_count = 6;
        std::copy(tables, tables + 3, si.table_select);
        const MP3FrameHeader h = header(1, 2);
        const auto ends = encoder().regionEnds(si, h);
        std::vector<int32_t> values(576, 0);
        for (int32_t i = 0; i < 400; ++i) {
            const int32_t region = i < ends[0] ? 0 : i < ends[1] ? 1 : 2;
            values[static_cast<std::size_t>(i)] = randomValue(random, tables[region]);
        }
        // Forty lines of -1 to 1 form ten quadruples on count1 table B after the 400 big-value
        // lines.
        for (int32_t i = 400; i < 440; ++i) values[static_cast<std::size_t>(i)] = static_cast<int32_t>(random() % 3) - 1;
        expectRoundTrip(si, h, values, 440, 3);
    }
}

TEST_P(Mp3HuffmanDecode, BadRegionTableStopsAfterTheEarlierRegions) {
    std::mt19937 random(37);
    const MP3FrameHeader h = header(1, 0);
    for (int32_t badTable : {32, -1}) {
        MP3SideInfo si = longBlocks(0, 5);
        si.region0_count = 3;  // region 0 ends at 16
        si.big_values = 8;     // region 1 is empty
        // 32 is one past the highest table and -1 is below the lowest. Both land on an empty
        // region 1, so the refusal comes from the table number itself and not from decoding with
        // it.
        si.table_select[1] = badTable;
        std::vector<int32_t> values(576, 0);
        for (int32_t i = 0; i < 16; ++i) values[static_cast<std::size_t>(i)] = randomValue(random, 5);
        MP3SideInfo encodable = si;
        // The encoder cannot write with a bad table, so it writes the same region 0 data with
        // table 0 for the other regions. Regions 1 and 2 are empty here in any case.
        encodable.table_select[1] = encodable.table_select[2] = 0;
        // Forty trailing bits, also added to the budget below, make sure it is the bad table that
        // stops decoding and not the budget.
        const Encoded e = encode(encodable, h, values, 16, 4, 40);
        Decoded d;
        decode(d, e, si, h, e.bits + 40);
        EXPECT_EQ(d.status, -170);
        for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(d.out.data()[i], values[static_cast<std::size_t>(i)]);
        // Lines past region 0 are left unwritten, and the bound is not set on this failure.
        for (int32_t i = 16; i < 576; ++i) EXPECT_EQ(d.out.data()[i], kPattern) << i;
        EXPECT_EQ(d.bound, kPattern);
        // The cursor stays where region 0 ended.
        EXPECT_EQ(d.endBit, e.startOffset + e.bits);
    }
}

TEST_P(Mp3HuffmanDecode, BigValuesOverTheBudgetStopWithPartialOutput) {
    std::mt19937 random(38);
    const MP3FrameHeader h = header(0, 0);
    const MP3SideInfo si = longBlocks(100, 15);
    std::vector<int32_t> values(576, 0);
    for (int32_t i = 0; i < 200; ++i) values[static_cast<std::size_t>(i)] = randomValue(random, 15);
    const Encoded e = encode(si, h, values, 200, 6);
    // Short by one bit, by seventeen bits, or with only one bit of budget left.
    for (int32_t shortBy : {1, 17, e.bits - 1}) {
        Decoded d;
        decode(d, e, si, h, e.bits - shortBy);
        EXPECT_EQ(d.status, -2);
        // All 200 big-value lines are still decoded and written, because the budget is checked
        // only once they are done. The remaining lines, the bound and the cursor behave as on a
        // refused table.
        for (int32_t i = 0; i < 200; ++i) EXPECT_EQ(d.out.data()[i], values[static_cast<std::size_t>(i)]);
        for (int32_t i = 200; i < 576; ++i) EXPECT_EQ(d.out.data()[i], kPattern) << i;
        EXPECT_EQ(d.bound, kPattern);
        EXPECT_EQ(d.endBit, e.startOffset + e.bits);  // after the big values
    }
}

// Corrupt side information can declare 288 big values for a few bits: the
// budget is checked only after them. Callers keep 2 KiB of zeros behind the
// declared main data (the frame walker does); no table reads past that.
TEST_P(Mp3HuffmanDecode, RunawayBigValuesStayWithinTheZeroSlack) {
    std::mt19937 random(40);
    // 2 KiB of zeros stand behind the two declared bytes, and the vector ends right after them.
    constexpr std::size_t kSlack = 2048;
    const MP3FrameHeader h = header(1, 0);
    int64_t furthest = 0;
    for (int32_t table = 1; table < 32; ++table) {
        if (table == 4 || table == 14) continue;
        // -1 stands for random bytes. The other three fill both declared bytes with the same
        // value.
        for (int32_t pattern : {0x00, 0xFF, 0x55, -1}) {
            SCOPED_TRACE("table " + std::to_string(table) + " pattern " + std::to_string(pattern));
            // Two declared bytes, then the zeros; the vector ends there.
            std::vector<uint8_t> bytes(2 + kSlack, 0);
            for (std::size_t i = 0; i < 2; ++i) bytes[i] = static_cast<uint8_t>(pattern >= 0 ? pattern : random());
            MP3SideInfo si = longBlocks(288, table);
            // A 16-bit declared length matches the 16-bit budget passed below, so 288 big values
            // overrun it on every table.
            si.part2_3_length = 16;
            Decoded d;
            const uint8_t* cursor = bytes.data();
            int32_t offset = 0;
            d.status = zaviHuffmanDecode_MP3_1u32s(&cursor, &offset, d.out.data(), &d.bound, &si, &h, 16);
            EXPECT_EQ(d.status, -2);
            const int64_t endBit = (cursor - bytes.data()) * 8 + offset;
            // The cursor stops after the big values; the accumulator has
            // looked at most four bytes further.
            EXPECT_LE(endBit + 32, static_cast<int64_t>(bytes.size()) * 8);
            furthest = std::max(furthest, endBit);
        }
    }
    // Records how far any table pushed the cursor, so the margin left in the zero slack can be
    // seen in the test report.
    RecordProperty("furthestBit", std::to_string(furthest));
}

TEST_P(Mp3HuffmanDecode, Count1AreaEndsAtTheBudgetAndTheLastLine) {
    std::mt19937 random(39);
    const MP3FrameHeader h = header(1, 0);
    struct Case {
        const char* what;
        int32_t bigValues;
        int32_t quads;      // written to the stream
        // The count1 area ends at the budget. A quadruple that does not fit completely is dropped,
        // and status is still 0.
        int32_t extraBits;  // budget beyond them (negative: short of them)
        int32_t quadsKept;
    };
    const Case cases[] = {
        {"exact budget", 100, 20, 0, 20},
        {"last quadruple one bit short", 100, 20, -1, 19},
        {"last quadruple several bits short", 50, 30, -3, 29},
        {"n = 572 with bits left", 286, 1, 9, 1},
        {"n = 576 with bits left", 288, 0, 13, 0},
        {"n = 574 leaves no room for a quadruple", 287, 0, 10, 0},
        {"only quadruples, all", 0, 143, 0, 143},
        {"quadruples up to line 575", 2, 143, 0, 143},
    };
    for (int32_t count1Table : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (count1Table == 0 ? ", table A" : ", table B"));
            const MP3SideInfo si = longBlocks(c.bigValues, 9, count1Table);
            std::vector<int32_t> values(576, 0);
            const int32_t n = 2 * c.bigValues;
            for (int32_t i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = randomValue(random, 9);
            for (int32_t i = n; i < n + 4 * c.quads; ++i) {
                // Nonzero last values, so that a wrong bound shows.
                values[static_cast<std::size_t>(i)] = i % 4 == 3 ? 1 : static_cast<int32_t>(random() % 3) - 1;
            }
            // At least 16 trailing bits after the data, plus the positive extra budget, so any
            // bits the decoder may use or skip are really present.
            const Encoded e = encode(si, h, values, n + 4 * c.quads, 1, std::max(c.extraBits, 0) + 16);
            const int32_t hufSize = e.bits + c.extraBits;
            Decoded d;
            decode(d, e, si, h, hufSize);
            ASSERT_EQ(d.status, 0);
            std::vector<int32_t> expected = values;
            // Lines after the quadruples that were kept must come back zero, including those of a
            // dropped last quadruple.
            std::fill(expected.begin() + n + 4 * c.quadsKept, expected.end(), 0);
            expectDecodedAs(d, expected);
            EXPECT_EQ(d.bound, boundOf(expected));
            // The cursor ends at the budget's end, even when bits were left over or a quadruple
            // was dropped.
            EXPECT_EQ(d.endBit, e.startOffset + hufSize);
        }
    }
}

TEST_P(Mp3HuffmanDecode, NonzeroBoundMarksTheLastNonzeroValue) {
    const MP3FrameHeader h = header(1, 0);
    struct Case {
        int32_t index;  // of the one nonzero value, -1 for none
        int32_t value;
        int32_t bigValues;
        int32_t count1End;
    };
    // Each case has one nonzero value, placed in the big values, at the edge of a count1 quadruple
    // or on the last line. The expected bound is its index + 1, and 0 when there is none.
    const Case cases[] = {{-1, 0, 100, 200}, {0, 1, 100, 200},  {1, -3, 100, 200}, {199, 2, 100, 200},
                          {200, 1, 100, 204}, {203, -1, 100, 204}, {575, 1, 288, 576}};
    for (const Case& c : cases) {
        SCOPED_TRACE("nonzero at " + std::to_string(c.index));
        const MP3SideInfo si = longBlocks(c.bigValues, 13);
        std::vector<int32_t> values(576, 0);
        if (c.index >= 0) values[static_cast<std::size_t>(c.index)] = c.value;
        const Encoded e = encode(si, h, values, c.count1End, 0);
        Decoded d;
        decode(d, e, si, h, e.bits);
        ASSERT_EQ(d.status, 0);
        EXPECT_EQ(d.bound, c.index + 1);
    }
}

TEST_P(Mp3HuffmanDecode, ZeroBitsGiveZerosWithoutMovingTheCursor) {
    // All-ones bytes, with the cursor one byte in, so any bit read or any move of the cursor would
    // show.
    const std::vector<uint8_t> bytes(8, 0xFF);
    for (int32_t offset = 0; offset < 8; ++offset) {
        GuardedBuffer<int32_t> out(576, 0xA5);
        int32_t bound = kPattern;
        const MP3SideInfo si = longBlocks(288, 24);
        const MP3FrameHeader h = header(1, 0);
        const uint8_t* cursor = bytes.data() + 1;
        int32_t at = offset;
        // With no bits to read, 288 declared big values on table 24 still give 576 zeros, a bound
        // of 0, and neither the cursor nor the offset moves.
        ASSERT_EQ(zaviHuffmanDecode_MP3_1u32s(&cursor, &at, out.data(), &bound, &si, &h, 0), 0);
        EXPECT_TRUE(std::all_of(out.data(), out.data() + 576, [](int32_t v) { return v == 0; }));
        EXPECT_TRUE(out.guardsIntact());
        EXPECT_EQ(bound, 0);
        EXPECT_EQ(cursor, bytes.data() + 1);
        EXPECT_EQ(at, offset);
    }
}

TEST_P(Mp3HuffmanDecode, ArgumentChecksWriteNothingAndTheFirstFailureWins) {
    const std::vector<uint8_t> bytes(64, 0x3C);
    struct Case {
        const char* what;
        PrimitiveStatus status;
        // Each case changes one thing in an otherwise valid call: the side info, the header, the
        // offset, the budget, or whether the bound pointer is null.
        void (*change)(MP3SideInfo&, MP3FrameHeader&, int32_t& offset, int32_t& hufSize, bool& nullBound);
    };
    const Case cases[] = {
        {"null bound", -8, [](MP3SideInfo&, MP3FrameHeader&, int32_t&, int32_t&, bool& n) { n = true; }},
        {"null before offset", -8, [](MP3SideInfo&, MP3FrameHeader&, int32_t& o, int32_t&, bool& n) { n = true; o = 8; }},
        {"offset 8", -5, [](MP3SideInfo&, MP3FrameHeader&, int32_t& o, int32_t&, bool&) { o = 8; }},
        {"offset -1", -5, [](MP3SideInfo&, MP3FrameHeader&, int32_t& o, int32_t&, bool&) { o = -1; }},
        {"hufSize -1", -5, [](MP3SideInfo&, MP3FrameHeader&, int32_t&, int32_t& s, bool&) { s = -1; }},
        {"hufSize over part2_3_length", -5,
         [](MP3SideInfo& si, MP3FrameHeader&, int32_t&, int32_t& s, bool&) { si.part2_3_length = s - 1; }},
        {"offset before side info", -5,
         [](MP3SideInfo& si, MP3FrameHeader&, int32_t& o, int32_t&, bool&) { o = 9; si.big_values = 300; }},
        {"big_values 289", -170, [](MP3SideInfo& si, MP3FrameHeader&, int32_t&, int32_t&, bool&) { si.big_values = 289; }},
        {"big_values -1", -170, [](MP3SideInfo& si, MP3FrameHeader&, int32_t&, int32_t&, bool&) { si.big_values = -1; }},
        {"block_type 4", -170, [](MP3SideInfo& si, MP3FrameHeader&, int32_t&, int32_t&, bool&) { si.block_type = 4; }},
        {"window switching 2", -170,
         [](MP3SideInfo& si, MP3FrameHeader&, int32_t&, int32_t&, bool&) { si.window_switching_flag = 2; }},
        {"count1 table 2", -170,
         [](MP3SideInfo& si, MP3FrameHeader&, int32_t&, int32_t&, bool&) { si.count1table_select = 2; }},
        {"side info before header", -170,
         [](MP3SideInfo& si, MP3FrameHeader& h, int32_t&, int32_t&, bool&) { si.block_type = -1; h.layer = 2; }},
        {"id 2", -171, [](MP3SideInfo&, MP3FrameHeader& h, int32_t&, int32_t&, bool&) { h.id = 2; }},
        {"layer 3", -171, [](MP3SideInfo&, MP3FrameHeader& h, int32_t&, int32_t&, bool&) { h.layer = 3; }},
        {"sampling_frequency 3", -171,
         [](MP3SideInfo&, MP3FrameHeader& h, int32_t&, int32_t&, bool&) { h.sampling_frequency = 3; }},
        {"switched block_type 0", -170, [](MP3SideInfo& si, MP3FrameHeader&, int32_t&, int32_t&, bool&) {
             si.window_switching_flag = 1;
             si.block_type = 0;
         }},
        {"region0_count -1", -170,
         [](MP3SideInfo& si, MP3FrameHeader&, int32_t&, int32_t&, bool&) { si.region0_count = -1; }},
        {"region1_count -1", -170,
         [](MP3SideInfo& si, MP3FrameHeader&, int32_t&, int32_t&, bool&) { si.region1_count = -1; }},
        {"first table 32", -170,
         [](MP3SideInfo& si, MP3FrameHeader&, int32_t&, int32_t&, bool&) { si.table_select[0] = 32; }},
    };
    for (const Case& c : cases) {
        // Both budgets must give the same refusal, so every check comes before the zero-bit path.
        for (int32_t hufSize : {0, 40}) {
            SCOPED_TRACE(std::string(c.what) + ", hufSize " + std::to_string(hufSize));
            MP3SideInfo si = longBlocks(20, 1);
            MP3FrameHeader h = header(1, 0);
            int32_t offset = 3;
            int32_t size = hufSize;
            bool nullBound = false;
            c.change(si, h, offset, size, nullBound);
            GuardedBuffer<int32_t> out(576, 0xA5);
            // A one-element guarded buffer, so any write to the bound is caught.
            GuardedBuffer<int32_t> bound(1, 0xA5);
            const uint8_t* cursor = bytes.data();
            const int32_t offsetBefore = offset;
            EXPECT_EQ(zaviHuffmanDecode_MP3_1u32s(&cursor, &offset, out.data(), nullBound ? nullptr : bound.data(), &si,
                                                  &h, size),
                      c.status);
            EXPECT_TRUE(out.untouched());
            EXPECT_TRUE(bound.untouched());
            EXPECT_EQ(cursor, bytes.data());
            // Failed argument checks leave both cursor and offset as they were.
            EXPECT_EQ(offset, offsetBefore);
        }
    }
    // The remaining null pointers.
    MP3SideInfo si = longBlocks(20, 1);
    MP3FrameHeader h = header(1, 0);
    GuardedBuffer<int32_t> out(576, 0xA5);
    int32_t bound = 0;
    int32_t offset = 0;
    const uint8_t* cursor = bytes.data();
    const uint8_t* nullCursor = nullptr;
    // Each null pointer, given on its own, is refused with -8 and nothing is written.
    EXPECT_EQ(zaviHuffmanDecode_MP3_1u32s(nullptr, &offset, out.data(), &bound, &si, &h, 8), -8);
    EXPECT_EQ(zaviHuffmanDecode_MP3_1u32s(&nullCursor, &offset, out.data(), &bound, &si, &h, 8), -8);
    EXPECT_EQ(zaviHuffmanDecode_MP3_1u32s(&cursor, nullptr, out.data(), &bound, &si, &h, 8), -8);
    EXPECT_EQ(zaviHuffmanDecode_MP3_1u32s(&cursor, &offset, nullptr, &bound, &si, &h, 8), -8);
    EXPECT_EQ(zaviHuffmanDecode_MP3_1u32s(&cursor, &offset, out.data(), &bound, nullptr, &h, 8), -8);
    EXPECT_EQ(zaviHuffmanDecode_MP3_1u32s(&cursor, &offset, out.data(), &bound, &si, nullptr, 8), -8);
    EXPECT_TRUE(out.untouched());
}

// Runs every test above once per build.
INSTANTIATE_PER_BUILD_TEST_SUITE(Mp3HuffmanDecode);

}  // namespace
}  // namespace primitives::test

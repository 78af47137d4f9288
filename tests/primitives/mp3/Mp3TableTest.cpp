// The table generator's checks on the standard's data, and the tables that
// the build compiled in against the data they were generated from.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "HuffmanLookup.h"
#include "HuffmanTableLayout.h"
#include "Mp3FrameWalker.h"
#include "Mp3StandardData.h"
#include "primitives/mp3/HuffmanTableFormat.h"
#include "primitives/mp3/Mp3HuffmanDecoding.h"
#include "primitives/mp3/Mp3Tables.h"
#include "tests/support/BuildTree.h"

namespace primitives::mp3gen {
namespace {

// Checks the MP3 table generator. The Huffman, band and header data files must form complete
// prefix codes and well-formed band rows, and the tables compiled into the build must equal what
// packing that data gives. HuffmanData and BandData are read once through function-local statics
// and shared by every test. Other tests feed faulty input to the packers and the row check, and
// prove that decodePair and decodeQuad, reading the generated lookup tables, decode each code word
// followed by any bits exactly as a walk of the packed tables does. kDataDir locates the data
// files in the source tree.
const std::string kDataDir = testing_support::inSourceTree(VELKARN_MP3_DATA_DIR);

// Parsed on the first call, then shared.
const HuffmanData& huffman() {
    static const HuffmanData data = readHuffmanData(kDataDir + "/huffman.txt");
    return data;
}

const BandData& bands() {
    static const BandData data = readBandData(kDataDir + "/sfb_bands.txt");
    return data;
}

// Extracts the code lengths for kraftSumIsOne.
std::vector<int32_t> lengthsOf(const std::vector<QuadCode>& codes) {
    std::vector<int32_t> lengths;
    for (const QuadCode& code : codes) lengths.push_back(code.length);
    return lengths;
}

// There must be 32 big-value tables. Format-none tables have no codes, 17 to 23 and 25 to 31 defer
// to 16 or 24, and each table owning its codes has dimension² codes whose Kraft sum is exactly
// one; for example, dimension 4 needs 16 codes.
TEST(Mp3Tables, EveryBigValueTableIsACompletePrefixCodeOfNSquaredEntries) {
    ASSERT_EQ(huffman().pairTables.size(), 32u);
    const std::set<int32_t> dimensions = {2, 3, 4, 6, 8, 16};
    for (const PairTable& table : huffman().pairTables) {
        SCOPED_TRACE("table " + std::to_string(table.number));
        if (pairTableFormat(table.number) == PairTableFormat::none) {
            EXPECT_EQ(table.dimension, 0);
            EXPECT_TRUE(table.codes.empty());
            continue;
        }
        EXPECT_EQ(dimensions.count(table.dimension), 1u);
        if (table.codesOf != table.number) {
            // 17-23 borrow the codes of 16, 25-31 those of 24.
            EXPECT_EQ(table.codesOf, table.number < 24 ? 16 : 24);
            continue;
        }
        EXPECT_EQ(table.codes.size(), static_cast<std::size_t>(table.dimension * table.dimension));
        std::vector<int32_t> lengths;
        for (const PairCode& code : table.codes) lengths.push_back(code.length);
        EXPECT_TRUE(kraftSumIsOne(lengths));
    }
}

// Table A must hold 16 codes forming a complete code, and checkCount1TableB must accept table B
// without throwing.
TEST(Mp3Tables, Count1TablesAreCompleteCodesOf16Entries) {
    ASSERT_EQ(huffman().count1A.size(), 16u);
    EXPECT_TRUE(kraftSumIsOne(lengthsOf(huffman().count1A)));
    EXPECT_NO_THROW(checkCount1TableB(huffman().count1B));
}

// Worked cases: 1/2+1/4+1/8+1/8 = 1; dropping one 3 leaves 7/8; a 32-bit code pushes the sum over
// 1 by only 2^-32, which must still be caught; a zero length is rejected.
TEST(Mp3Tables, KraftCheckIsExact) {
    EXPECT_TRUE(kraftSumIsOne({1, 2, 3, 3}));
    EXPECT_FALSE(kraftSumIsOne({1, 2, 3}));        // incomplete
    EXPECT_FALSE(kraftSumIsOne({1, 2, 3, 3, 32}));  // over by 2^-32
    EXPECT_FALSE(kraftSumIsOne({0}));
}

// Byte-format tables must keep their largest named node within kLargestBytePointer and inside the
// table past the first-level entries. Each first-level pointer must land on an entry that
// isLeafOrDecodingEntry rejects. Word-format tables must share their owner's array and meet the
// same bounds against kLargestWordPointer, and format none has no array at all.
TEST(Mp3Tables, PointersStayWithinTheFormatsAndWalksStartAtInternalNodes) {
    for (int32_t t = 1; t < 32; ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        const auto count = static_cast<std::size_t>(mp3::kHuffmanTableEntryCounts[t]);
        const auto format = pairTableFormat(t);
        if (format == PairTableFormat::byteFormat) {
            const uint8_t* table = mp3::kHuffmanByteTables[t];
            ASSERT_NE(table, nullptr);
            EXPECT_LE(largestNamedNode(table, count), mp3::kLargestBytePointer);
            EXPECT_LT(largestNamedNode(table, count) + mp3::kFirstLevelEntries, static_cast<int32_t>(count));
            for (int32_t i = 0; i < mp3::kFirstLevelEntries; ++i) {
                if (!mp3::isLeafOrDecodingEntry(table[i])) {
                    EXPECT_FALSE(mp3::isLeafOrDecodingEntry(table[mp3::kFirstLevelEntries + mp3::namedNode(table[i])]));
                }
            }
        } else if (format == PairTableFormat::wordFormat) {
            const uint16_t* table = mp3::kHuffmanWordTables[t];
            ASSERT_NE(table, nullptr);
            // The owner is t itself below 16, then 16 for 16 to 23, and 24 from 24 on.
            const int32_t own = t < 16 ? t : t < 24 ? 16 : 24;
            EXPECT_EQ(table, mp3::kHuffmanWordTables[own]);
            const auto ownCount = static_cast<std::size_t>(mp3::kHuffmanTableEntryCounts[own]);
            EXPECT_LE(largestNamedNode(table, ownCount), mp3::kLargestWordPointer);
            EXPECT_LT(largestNamedNode(table, ownCount) + mp3::kFirstLevelEntries, static_cast<int32_t>(ownCount));
        } else {
            EXPECT_EQ(mp3::kHuffmanByteTables[t], nullptr);
            EXPECT_EQ(mp3::kHuffmanWordTables[t], nullptr);
        }
    }
}

// Repacks each code-owning table with the generator's packers and compares it, length included,
// with the compiled array. Count1 table A is compared the same way.
TEST(Mp3Tables, CompiledTablesAreTheOnesTheDataGives) {
    for (const PairTable& table : huffman().pairTables) {
        if (table.codesOf != table.number) continue;
        SCOPED_TRACE("table " + std::to_string(table.number));
        const int32_t count = mp3::kHuffmanTableEntryCounts[table.number];
        switch (pairTableFormat(table.number)) {
        case PairTableFormat::byteFormat: {
            const auto packed = packByteTable(table);
            ASSERT_EQ(static_cast<int32_t>(packed.size()), count);
            EXPECT_TRUE(std::equal(packed.begin(), packed.end(), mp3::kHuffmanByteTables[table.number]));
            break;
        }
        case PairTableFormat::wordFormat: {
            const auto packed = packWordTable(table);
            ASSERT_EQ(static_cast<int32_t>(packed.size()), count);
            EXPECT_TRUE(std::equal(packed.begin(), packed.end(), mp3::kHuffmanWordTables[table.number]));
            break;
        }
        case PairTableFormat::none: EXPECT_EQ(count, 0); break;
        }
    }
    const auto count1A = packCount1TableA(huffman().count1A);
    EXPECT_TRUE(std::equal(count1A.begin(), count1A.end(), mp3::kCount1TableA));
}

// kLinbits must match the data for every table.
TEST(Mp3Tables, TypedLinbitsAgreeWithTheData) {
    for (const PairTable& table : huffman().pairTables) {
        EXPECT_EQ(mp3::kLinbits[table.number], table.linbits) << "table " << table.number;
    }
}

// Each kind has six rows. Long rows have 23 bounds ending at 576, and short rows have 14 ending at
// 192. An empty string from bandRowProblem means the row is good, and the compiled bounds are read
// flat at row × count + i.
TEST(Mp3Tables, BandRowsStartAtZeroRiseAndEndAtTheGranuleOrWindowLength) {
    struct Kind {
        const std::vector<BandRow>& rows;
        std::size_t count;
        int32_t end;
        const int16_t* compiled;
    };
    const Kind kinds[] = {
        {bands().longRows, 23, 576, &mp3::kLongBandBounds[0][0][0]},
        {bands().shortRows, 14, 192, &mp3::kShortBandBounds[0][0][0]},
    };
    for (const Kind& kind : kinds) {
        ASSERT_EQ(kind.rows.size(), 6u);
        for (std::size_t r = 0; r < kind.rows.size(); ++r) {
            const BandRow& row = kind.rows[r];
            EXPECT_EQ(bandRowProblem(row, kind.count, kind.end), "");
            // Compiled as [id][sampling_frequency], id 0 first, like the file.
            EXPECT_EQ(row.id * 3 + row.samplingFrequency, static_cast<int32_t>(r));
            EXPECT_EQ(row.rate, test::Mp3FrameWalker::sampleRate(row.id, row.samplingFrequency));
            for (std::size_t i = 0; i < kind.count; ++i) {
                EXPECT_EQ(kind.compiled[r * kind.count + i], row.bounds[i]) << "row " << r << " bound " << i;
            }
        }
    }
    // Region boundaries are pair boundaries.
    for (const BandRow& row : bands().longRows) {
        for (int32_t bound : row.bounds) EXPECT_EQ(bound % 2, 0);
    }
}

// The good row starts at 0, rises and ends at 192 with four bounds. The bad rows start at 2,
// repeat 8, end at 190, or hold only three bounds.
TEST(Mp3Tables, BandRowCheckFindsEachFault) {
    const BandRow good{1, 0, 44100, {0, 4, 8, 192}};
    EXPECT_EQ(bandRowProblem(good, 4, 192), "");
    const std::vector<std::vector<int32_t>> bad = {{2, 4, 8, 192}, {0, 8, 8, 192}, {0, 4, 8, 190}, {0, 4, 192}};
    for (const auto& bounds : bad) EXPECT_NE(bandRowProblem({1, 0, 44100, bounds}, 4, 192), "");
}

// For both ids, the walker's three sample rates and fifteen bitrates must equal header.txt, and
// index 15 must give 0.
TEST(Mp3Tables, WalkerHeaderTablesAgreeWithTheData) {
    const HeaderData header = readHeaderData(kDataDir + "/header.txt");
    for (int32_t id = 0; id < 2; ++id) {
        for (int32_t sf = 0; sf < 3; ++sf) EXPECT_EQ(test::Mp3FrameWalker::sampleRate(id, sf), header.sampleRate[id][sf]);
        for (int32_t index = 0; index < 15; ++index) {
            EXPECT_EQ(test::Mp3FrameWalker::bitrateKbps(id, index), header.bitrateKbps[id][index]);
        }
        EXPECT_EQ(test::Mp3FrameWalker::bitrateKbps(id, 15), 0);
    }
}

// The packers refuse codes that the formats cannot hold.
TEST(Mp3Tables, PackersRefuseCodesOutsideTheirFormats) {
    // The four codes are 1, 001, 01 and 001, so the packer sees a duplicate code and a gap.
    PairTable incomplete{1, 2, 0, 1, {{0, 0, 1, 0b1}, {0, 1, 3, 0b001}, {1, 0, 2, 0b01}, {1, 1, 3, 0b001}}};
    EXPECT_THROW(packByteTable(incomplete), std::runtime_error);  // two codes 001, none 000
    // A 2-bit code for 0,0 has no word-format kind.
    PairTable wordTable = huffman().pairTables[13];
    wordTable.codes[0].length = 2;
    EXPECT_THROW(packWordTable(wordTable), std::runtime_error);
    // Table 13's real codes must also be refused by the byte packer.
    EXPECT_THROW(packByteTable(huffman().pairTables[13]), std::runtime_error);
    std::vector<QuadCode> count1 = huffman().count1A;
    // The same 16 entries with the first and last exchanged must be refused.
    std::swap(count1[0], count1[15]);
    EXPECT_THROW(packCount1TableA(count1), std::runtime_error);
    std::vector<QuadCode> tableB = huffman().count1B;
    // Flipping one code bit in table B must fail the check.
    tableB[3].bits ^= 1;
    EXPECT_THROW(checkCount1TableB(tableB), std::runtime_error);
}

// A code word at the front of 64 stream bits, followed by `rest` (which
// stands for its sign bits, linbits and whatever comes after).
uint64_t codeThen(uint32_t bits, int32_t length, uint64_t rest) {
    // Puts the code in the top bits and the rest below it; for example, code 01 of length 2 with
    // all-one rest gives 0111…1.
    return static_cast<uint64_t>(bits) << (64 - length) | rest >> length;
}

// The first `count` bits of `bits` from bit `position` (0 first).
int32_t bitsAt(uint64_t bits, int32_t position, int32_t count) {
    // Position 2 with count 3 returns bits 2 to 4, with bit 2 as the highest. Count 0 returns 0
    // directly, since a shift by 64 is undefined.
    return count == 0 ? 0 : static_cast<int32_t>(bits << position >> (64 - count));
}

// Decodes from the front of `bits` with the decoder's own step; returns the
// bits it took.
template <typename Step>
int64_t decodeFront(uint64_t bits, Step step) {
    uint8_t bytes[16] = {};
    // Lays the 64 bits out big-endian in the first 8 bytes, leaving 8 zero bytes after them.
    for (int32_t k = 0; k < 8; ++k) bytes[k] = static_cast<uint8_t>(bits >> (56 - 8 * k));
    mp3::BitAccumulator in(bytes, 0, bytes + sizeof bytes);
    step(in);
    return in.consumed();
}

// The decoder reads lookup tables that the generator derived from the packed
// ones. For every code word of every table, whatever bits follow it, the
// walk of the packed table gives the code's values and length, and the
// decoder's pair step through the lookup gives the values with the signs
// (and linbits) that follow and takes exactly their bits.
TEST(Mp3Tables, LookupTablesDecodeEveryCodeWordAsThePackedTablesDo) {
    // A fixed seed keeps the random followers reproducible.
    std::mt19937_64 random(46);
    for (const PairTable& table : huffman().pairTables) {
        if (pairTableFormat(table.number) == PairTableFormat::none) continue;
        SCOPED_TRACE("table " + std::to_string(table.number));
        const mp3::PairLookup& lookup = mp3::kPairLookups[table.number];
        ASSERT_NE(lookup.entries, nullptr);
        EXPECT_EQ(lookup.entries, mp3::kPairLookups[table.codesOf].entries) << "shares the lookup of its codes";
        const std::vector<PairCode>& codes = huffman().pairTables[static_cast<std::size_t>(table.codesOf)].codes;
        for (const PairCode& code : codes) {
            // All-zero and all-one followers, plus random ones, make the sign and linbit reads see
            // both bit values.
            for (const uint64_t rest : {uint64_t{0}, ~uint64_t{0}, random(), random(), random()}) {
                SCOPED_TRACE("code " + std::to_string(code.bits) + " of length " + std::to_string(code.length));
                const uint64_t bits = codeThen(code.bits, code.length, rest);
                const WalkedCode walked = pairTableFormat(table.number) == PairTableFormat::byteFormat
                                              ? walkByteTable(mp3::kHuffmanByteTables[table.number], bits)
                                              : walkWordTable(mp3::kHuffmanWordTables[table.number], bits);
                ASSERT_EQ(walked.x, code.x);
                ASSERT_EQ(walked.y, code.y);
                ASSERT_EQ(walked.length, code.length);
                // The values as the stream continues after the code.
                int32_t position = code.length;
                int32_t expected[2] = {code.x, code.y};
                for (int32_t& value : expected) {
                    // A value of 15 in a table with linbits gets those bits added before its sign
                    // bit is read, and a nonzero value then takes one sign bit, where 1 means
                    // negative. For example, with linbits 4, x = 15 followed by 0011 and then 1
                    // gives -18.
                    if (table.linbits > 0 && value == 15) {
                        value += bitsAt(bits, position, table.linbits);
                        position += table.linbits;
                    }
                    if (value != 0 && bitsAt(bits, position++, 1) != 0) value = -value;
                }
                int32_t decoded[2] = {};
                const int64_t taken = decodeFront(bits, [&](mp3::BitAccumulator& in) {
                    mp3::decodePair(in, lookup, mp3::kLinbits[table.number], decoded);
                });
                ASSERT_EQ(decoded[0], expected[0]);
                ASSERT_EQ(decoded[1], expected[1]);
                ASSERT_EQ(taken, position);
            }
        }
    }
    // Table A is also walked in its packed form. For both tables, decodeQuad must give the four
    // signed values and return a bit count equal to what the accumulator consumed.
    for (const bool tableB : {false, true}) {
        for (const QuadCode& code : tableB ? huffman().count1B : huffman().count1A) {
            for (const uint64_t rest : {uint64_t{0}, ~uint64_t{0}, random(), random()}) {
                const uint64_t bits = codeThen(code.bits, code.length, rest);
                if (!tableB) {
                    const WalkedQuad walked = walkCount1TableA(mp3::kCount1TableA, bits);
                    const int32_t values[4] = {code.v, code.w, code.x, code.y};
                    for (int32_t k = 0; k < 4; ++k) ASSERT_EQ(walked.values[k], values[k]) << "count1 code " << code.bits;
                    ASSERT_EQ(walked.length, code.length);
                }
                int32_t position = code.length;
                int32_t expected[4] = {code.v, code.w, code.x, code.y};
                for (int32_t& value : expected) {
                    if (value != 0 && bitsAt(bits, position++, 1) != 0) value = -value;
                }
                int32_t decoded[4] = {};
                int32_t counted = 0;
                const int64_t taken = decodeFront(
                    bits, [&](mp3::BitAccumulator& in) { counted = mp3::decodeQuad(in, tableB, decoded); });
                for (int32_t k = 0; k < 4; ++k) ASSERT_EQ(decoded[k], expected[k]) << "table B " << tableB;
                ASSERT_EQ(taken, position);
                ASSERT_EQ(counted, position);
            }
        }
    }
}

TEST(Mp3Tables, ReaderNamesTheLineOfAMalformedRecord) {
    // Writes a one-line bands file that readBandData must reject, and expects the error text to
    // contain the path followed by :1:.
    const std::string path = ::testing::TempDir() + "mp3_bad_bands.txt";
    {
        std::ofstream file(path);
        file << "long 0 0 22050 0 6 12\n";
    }
    try {
        readBandData(path);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(path + ":1:"), std::string::npos) << error.what();
    }
    // Removed whether or not the read threw.
    std::remove(path.c_str());
}

}  // namespace
}  // namespace primitives::mp3gen

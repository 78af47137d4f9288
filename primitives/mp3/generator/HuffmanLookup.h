// The decoder's lookup tables (primitives/mp3/HuffmanTableFormat.h), derived
// from the packed code tables by walking them as the packed format says, and
// that walk itself, which the tests use to hold the lookup tables to the
// packed ones code by code.
#pragma once

#include <cstdint>
#include <vector>

namespace primitives::mp3gen {

// One code word as the walk of a packed table reads it from the front of
// `bits` (first stream bit in bit 63): the magnitudes and the bits of the
// code itself, without the sign bits that some first-level kinds take with
// it.
struct WalkedCode {
    int32_t x = 0;
    int32_t y = 0;
    int32_t length = 0;
};
WalkedCode walkByteTable(const uint8_t* table, uint64_t bits);
WalkedCode walkWordTable(const uint16_t* table, uint64_t bits);

// Count1 table A: v, w, x, y (0 or 1) and the code's length.
struct WalkedQuad {
    int32_t values[4] = {};
    int32_t length = 0;
};
WalkedQuad walkCount1TableA(const uint8_t* table, uint64_t bits);

// A pair lookup table for a packed table: the first level, indexed by
// `firstBits` stream bits, then the second levels of the longer codes. A
// table whose codes take linbits leaves the signs of a 15 to the decoder.
struct PairLookupTable {
    int32_t firstBits = 0;
    std::vector<uint16_t> entries;
};
PairLookupTable buildPairLookupFromBytes(const uint8_t* table, int32_t tableNumber);
PairLookupTable buildPairLookupFromWords(const uint16_t* table, int32_t tableNumber, bool linbits);

// The count1 lookups: table A by its next 10 stream bits (from the packed
// table), table B by its next 8.
std::vector<uint16_t> buildCount1LookupA(const uint8_t* table);
std::vector<uint16_t> buildCount1LookupB();

}  // namespace primitives::mp3gen

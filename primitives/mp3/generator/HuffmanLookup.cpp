/*
 * Walks the packed Huffman code tables bit by bit and builds, from those walks, the flat lookup
 * tables that the decoder indexes. walkByteTable and walkWordTable read one code from the top of a
 * 64-bit window: the leading kFirstLevelBits pick a first-level entry, which either decodes by its
 * kind or names a tree node that is walked one bit at a time. buildPairLookup checks every index
 * of a lookup level against that walk. It stores whole entries with their signs where they fit,
 * bare codes where they don't, and links to appended second levels for longer codes. The count1
 * lookups enumerate their 10- or 8-bit indices the same way.
 */
#include "HuffmanLookup.h"

#include <stdexcept>
#include <string>

#include "primitives/mp3/HuffmanTableFormat.h"

namespace primitives::mp3gen {

using namespace primitives::mp3;

namespace {

int32_t magnitude(int32_t value) { return value < 0 ? -value : value; }

// The tree walk from the node that a first-level pointer names; the first
// four bits are already read.
template <typename Node>
int32_t walkTree(const Node* tree, uint32_t pointer, uint64_t bits, uint32_t& leaf) {
    // The first-level lookup has already used kFirstLevelBits bits, so each tree step reads the
    // next bit, counting down from bit 63.
    int32_t length = kFirstLevelBits;
    int32_t node = namedNode(pointer);
    uint32_t value = tree[node];
    while (!isLeafOrDecodingEntry(value)) {
        // A walk that runs past 64 bits has no bits left to read, so it throws rather than reading
        // undefined shifts.
        if (length >= 64) throw std::runtime_error("tree walk does not end");
        const bool one = (bits >> (63 - length) & 1) != 0;
        ++length;
        // A zero bit moves to the next node in the array, and a one bit follows the pointer that
        // the node holds.
        node = one ? namedNode(value) : node + 1;
        value = tree[node];
    }
    leaf = value;
    return length;
}

// Tables whose first level is a whole 4 bits of code words (kinds that read
// sign bits inside those bits count them out of the code's length).
WalkedCode codeOfKind(int32_t x, int32_t y, int32_t bitsWithSigns) {
    // Worked example: signed x -1, y 0 and 4 bits give {1, 0, 3}, because one sign bit came inside
    // the four.
    return {magnitude(x), magnitude(y), bitsWithSigns - (x != 0) - (y != 0)};
}

}  // namespace

WalkedCode walkByteTable(const uint8_t* table, uint64_t bits) {
    // The top kFirstLevelBits of the window index the first level.
    const uint32_t entry = table[bits >> (64 - kFirstLevelBits)];
    if (!isLeafOrDecodingEntry(entry)) {
        uint32_t leaf = 0;
        const int32_t length = walkTree(table + kFirstLevelEntries, entry, bits, leaf);
        return {byteLeafX(leaf), byteLeafY(leaf), length};
    }
    const int32_t signedX = fromSignedField2(entry >> 6);
    const int32_t signedY = fromSignedField2(entry >> 4 & 3);
    switch (entryKind(entry)) {
    case 0: return codeOfKind(signedX, signedY, 4);
    case 1: return codeOfKind(signedX, signedY, 3);
    case 2: return {0, 0, 2};
    case 3: return {0, 0, 1};
    case 4: return {2, 0, 4};                              // x's sign is the fifth bit
    case 6: return {magnitude(signedX), 1, 4 - (signedX != 0)};  // y's sign is the fifth bit
    // In kinds 5 and 7 the fields hold magnitudes with no sign, and the whole first level is the
    // code.
    default: return {static_cast<int32_t>(entry >> 6), static_cast<int32_t>(entry >> 4 & 3), 4};  // 5, 7
    }
}

WalkedCode walkWordTable(const uint16_t* table, uint64_t bits) {
    const uint32_t entry = table[bits >> (64 - kFirstLevelBits)];
    if (!isLeafOrDecodingEntry(entry)) {
        uint32_t leaf = 0;
        const int32_t length = walkTree(table + kFirstLevelEntries, entry, bits, leaf);
        return {wordLeafX(leaf), wordLeafY(leaf), length};
    }
    const int32_t signedX = fromSignedField4(entry >> 8);
    switch (entryKind(entry)) {
    case 0: return codeOfKind(signedX, 0, 4);
    case 1: return {0, 0, 3};
    case 3: return {0, 0, 1};
    case 4: return {1, 0, 4};
    case 5: return {0, 1, 4};
    case 6: return {magnitude(signedX), 1, 4 - (signedX != 0)};
    default: return {static_cast<int32_t>(entry >> 8 & 15), static_cast<int32_t>(entry >> 4 & 15), 4};  // 2, 7
    }
}

WalkedQuad walkCount1TableA(const uint8_t* table, uint64_t bits) {
    WalkedQuad quad;
    // The top six bits are taken, 0..63. An index of 32 or more means a leading 1, which is a
    // one-bit code whose four values stay zero.
    const uint32_t index = static_cast<uint32_t>(bits >> 58);
    const auto fromFields = [&](uint32_t fields, int32_t bitsWithSigns) {
        const int32_t signedValues[4] = {fromSignedField2(fields >> 6), fromSignedField2(fields >> 4 & 3),
                                         fromSignedField2(fields >> 2 & 3), fromSignedField2(fields & 3)};
        quad.length = bitsWithSigns;
        for (int32_t k = 0; k < 4; ++k) {
            quad.values[k] = magnitude(signedValues[k]);
            // Each nonzero value took one sign bit out of bitsWithSigns. For example, two ones
            // within 5 bits leave a code of 3 bits.
            quad.length -= quad.values[k];
        }
    };
    if (index >= 32) {
        quad.length = 1;
    } else if (index >= 16) {
        fromFields(table[index], 5);
    } else if (index >= 6) {
        // Here table[index] is an offset, and the seventh stream bit picks one of the two entries
        // found there.
        fromFields(table[table[index] + (bits >> 57 & 1)], 7);
    } else {
        // The remaining codes are 6 bits long, and the low three bits of the entry choose which
        // pattern of ones they decode to.
        const uint32_t shape = table[index];
        const int32_t ones[4] = {1, 1, 1, 1};
        const int32_t twoOnes[4] = {0, 1, 0, 1};
        const int32_t threeOnes[4] = {static_cast<int32_t>(shape >> 6 & 1), static_cast<int32_t>(shape >> 5 & 1),
                                      static_cast<int32_t>(shape >> 4 & 1), static_cast<int32_t>(shape >> 3 & 1)};
        const int32_t* values = (shape & 7) == kQuadShapeTwoOnes     ? twoOnes
                                : (shape & 7) == kQuadShapeThreeOnes ? threeOnes
                                                                     : ones;
        for (int32_t k = 0; k < 4; ++k) quad.values[k] = values[k];
        quad.length = 6;
    }
    return quad;
}

namespace {

// Bit `position` (0 first) of a `width`-bit index.
int32_t indexBit(uint64_t index, int32_t width, int32_t position) {
    return static_cast<int32_t>(index >> (width - 1 - position) & 1);
}

template <typename Walk>
PairLookupTable buildPairLookup(Walk walk, int32_t tableNumber, bool linbits) {
    const auto fail = [&](const std::string& what) -> void {
        throw std::runtime_error("lookup of table " + std::to_string(tableNumber) + ": " + what);
    };
    int32_t longest = 0;
    // Every 20-bit prefix is tried at the top of the window, so a code longer than 20 bits is
    // caught here.
    for (uint64_t prefix = 0; prefix < (uint64_t{1} << 20); ++prefix) {
        const int32_t length = walk(prefix << 44).length;
        if (length > 20) fail("a code is longer than 20 bits");
        if (length > longest) longest = length;
    }
    // Room for the longest code and its signs, up to 9 bits.
    PairLookupTable lookup;
    // Worked example: a longest code of 3 gives 5 first bits, room for the code and both sign
    // bits. Longer codes are capped at kLargestLookupFirstBits.
    lookup.firstBits = longest + 2 < kLargestLookupFirstBits ? longest + 2 : kLargestLookupFirstBits;
    const int32_t first = lookup.firstBits;
    lookup.entries.resize(std::size_t{1} << first);
    const auto codeAlone = [&](const WalkedCode& c) {
        if (c.x > 15 || c.y > 15 || c.length < 1) fail("a code does not fit an entry");
        return pairLookupCode(c.x, c.y, c.length);
    };
    for (uint64_t index = 0; index < (uint64_t{1} << first); ++index) {
        const WalkedCode c = walk(index << (64 - first));
        if (c.length <= first) {
            const int32_t signs = (c.x != 0) + (c.y != 0);
            // On a linbits table a 15 is followed by its extra bits before its sign, so its sign
            // is left to the decoder and the entry stays bare.
            const bool escape = linbits && (c.x == 15 || c.y == 15);
            if (escape || c.length + signs > first) {
                lookup.entries[index] = codeAlone(c);
                continue;
            }
            // The sign bits follow the code in the index, x's first.
            const bool negativeX = c.x != 0 && indexBit(index, first, c.length) != 0;
            // The sign bit of y follows that of x only when x is nonzero.
            const bool negativeY = c.y != 0 && indexBit(index, first, c.length + (c.x != 0)) != 0;
            lookup.entries[index] = pairLookupWhole(negativeX ? -c.x : c.x, negativeY ? -c.y : c.y, c.length + signs);
            continue;
        }
        // The longest code under this prefix sizes its second level.
        int32_t deepest = 0;
        // No code is longer than 20 bits, so trying every remainder of 20 - first bits finds the
        // deepest code under this prefix.
        for (uint64_t rest = 0; rest < (uint64_t{1} << (20 - first)); ++rest) {
            const int32_t length = walk(index << (64 - first) | rest << 44).length;
            if (length > deepest) deepest = length;
        }
        const int32_t secondBits = deepest - first;
        // The second level is appended after everything built so far, and its offset goes into the
        // link.
        const std::size_t start = lookup.entries.size();  // even: every level has a power of two entries
        if (start > kLargestSecondLevelStart || start % 2 != 0 || secondBits > kLargestSecondLevelBits) {
            fail("a second level does not fit a link");
        }
        lookup.entries[index] = pairLookupLink(static_cast<int32_t>(start), secondBits);
        for (uint64_t rest = 0; rest < (uint64_t{1} << secondBits); ++rest) {
            // A code shorter than first + secondBits fills every second-level entry whose trailing
            // bits differ only past its end.
            lookup.entries.push_back(codeAlone(walk(index << (64 - first) | rest << (64 - first - secondBits))));
        }
    }
    return lookup;
}

// A quadruple's entry from the `width`-bit index that starts with its code
// (values v, w, x, y of `length` bits), the sign bits following it.
uint16_t quadEntry(const int32_t* values, int32_t length, uint64_t index, int32_t width) {
    int32_t signedValues[4];
    // The sign bits start right after the code, so position ends at the code length plus the
    // number of nonzero values, the length stored in the entry.
    int32_t position = length;
    for (int32_t k = 0; k < 4; ++k) {
        signedValues[k] = values[k];
        if (values[k] != 0 && indexBit(index, width, position++) != 0) signedValues[k] = -values[k];
    }
    return count1LookupEntry(signedValues[0], signedValues[1], signedValues[2], signedValues[3], position);
}

}  // namespace

PairLookupTable buildPairLookupFromBytes(const uint8_t* table, int32_t tableNumber) {
    return buildPairLookup([table](uint64_t bits) { return walkByteTable(table, bits); }, tableNumber, false);
}

PairLookupTable buildPairLookupFromWords(const uint16_t* table, int32_t tableNumber, bool linbits) {
    return buildPairLookup([table](uint64_t bits) { return walkWordTable(table, bits); }, tableNumber, linbits);
}

std::vector<uint16_t> buildCount1LookupA(const uint8_t* table) {
    std::vector<uint16_t> lookup;
    // Each index is shifted to the top of the window so that the walk reads it as stream bits.
    for (uint64_t index = 0; index < (uint64_t{1} << kCount1LookupABits); ++index) {
        const WalkedQuad q = walkCount1TableA(table, index << (64 - kCount1LookupABits));
        lookup.push_back(quadEntry(q.values, q.length, index, kCount1LookupABits));
    }
    return lookup;
}

std::vector<uint16_t> buildCount1LookupB() {
    std::vector<uint16_t> lookup;
    for (uint64_t index = 0; index < (uint64_t{1} << kCount1LookupBBits); ++index) {
        // Four bits, each 0 for a value 1.
        int32_t values[4];
        // A set bit gives the value 0, and a clear bit gives 1. The code is always 4 bits long,
        // and the signs of the ones follow it.
        for (int32_t k = 0; k < 4; ++k) values[k] = 1 - indexBit(index, kCount1LookupBBits, k);
        lookup.push_back(quadEntry(values, 4, index, kCount1LookupBBits));
    }
    return lookup;
}

}  // namespace primitives::mp3gen

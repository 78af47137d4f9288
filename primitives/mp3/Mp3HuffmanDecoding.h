// Huffman decoding of one granule and channel: one algorithm, compiled into
// each build by Mp3Builds.cpp. `Build` supplies the build's byte zero kernel
// as Build::zeroBytes(dst, byte count >= 1).
#pragma once

#include <cstdint>

#include "primitives.h"
#include "primitives/mp3/HuffmanTableFormat.h"
#include "primitives/mp3/Mp3BitCursor.h"
#include "primitives/mp3/Mp3Tables.h"

namespace primitives::mp3 {

inline constexpr int32_t kGranuleLines = 576;

// The stream seen through a 64-bit accumulator. Refills take a whole
// 64-bit word while it lies within `wordLimit` (four bytes past the end of
// the granule's data), and bytes one at a time after that, only as many as
// the next step needs. So the decoder never reads more than four bytes past
// the last bit it consumes (the caller's buffer allows that), and, with no
// more than 28 bits held ahead once words stop, never further past the
// data's end than that either.
class BitAccumulator {
public:
    BitAccumulator(const uint8_t* bytes, int32_t offset, const uint8_t* wordLimit)
        : start_(bytes), startOffset_(offset), next_(bytes), wordLimit_(wordLimit) {
        ensure(8);
        skip(offset);
    }

    // Bits consumed since the start.
    int64_t consumed() const { return (next_ - start_) * 8 - startOffset_ - held_; }

    // At least n (1..25) bits held.
    [[gnu::always_inline]] void ensure(int32_t n) {
        if (held_ >= n) return;
        if (wordLimit_ - next_ >= 8) {
            // The word's bits past the whole bytes taken are the stream's
            // own next bits, so later refills write the same bits there.
            uint64_t word;
            __builtin_memcpy(&word, next_, 8);
            bits_ |= __builtin_bswap64(word) >> held_;
            const int32_t bytes = (63 - held_) >> 3;
            next_ += bytes;
            held_ += 8 * bytes;
            return;
        }
        while (held_ < n) {
            bits_ |= uint64_t{*next_++} << (56 - held_);
            held_ += 8;
        }
    }

    // The next n bits (1..32) without consuming them.
    [[gnu::always_inline]] uint64_t peek(int32_t n) const { return bits_ >> (64 - n); }
    // The held bits, the next one in bit 63.
    [[gnu::always_inline]] uint64_t bits() const { return bits_; }

    [[gnu::always_inline]] void skip(int32_t n) {
        bits_ <<= n;
        held_ -= n;
    }

    [[gnu::always_inline]] uint32_t take(int32_t n) {
        const auto value = static_cast<uint32_t>(peek(n));
        skip(n);
        return value;
    }

private:
    const uint8_t* start_;
    int32_t startOffset_;
    const uint8_t* next_;
    const uint8_t* wordLimit_;
    uint64_t bits_ = 0;  // held bits, the next one in bit 63
    int32_t held_ = 0;
};

// Longest code word (19 bits) and its two sign bits.
inline constexpr int32_t kLongestPairBits = 21;

// A magnitude signed by the first bit of `signs` (1 negative), which it then
// takes off; zero takes no bit. Without branches: magnitudes are zero about
// half the time.
[[gnu::always_inline]] inline int32_t takeSign(uint64_t& signs, int32_t magnitude) {
    const int32_t present = magnitude != 0;
    const int32_t negative = -(static_cast<int32_t>(signs >> 63) & present);
    signs <<= present;
    return (magnitude ^ negative) - negative;
}

// One code word's lookup entry: one lookup, or two for the long codes.
[[gnu::always_inline]] inline uint32_t lookUpPair(uint64_t bits, const PairLookup& table) {
    const uint32_t entry = table.entries[bits >> (64 - table.firstBits)];
    if (isLookupCode(entry)) return entry;
    const int32_t secondBits = linkBits(entry);
    return table.entries[linkStart(entry) + static_cast<int32_t>((bits << table.firstBits) >> (64 - secondBits))];
}

// The number of magnitudes that are not 0 among x and y.
[[gnu::always_inline]] inline int32_t signCount(uint32_t entry) {
    return (lookupX(entry) != 0) + (lookupY(entry) != 0);
}

// Decodes `pairs` pairs of a table without linbits into out[0..2*pairs). The
// next pair's lookup waits only for the entry's length; the signs are read
// beside it.
[[gnu::always_inline]] inline void decodePairs(BitAccumulator& in, const PairLookup& table, int32_t* out,
                                               int32_t pairs) {
    for (int32_t p = 0; p < pairs; ++p) {
        in.ensure(kLongestPairBits);
        const uint64_t bits = in.bits();
        const uint32_t entry = lookUpPair(bits, table);
        in.skip(lookupLength(entry));
        uint64_t signs = bits << (lookupLength(entry) - signCount(entry));
        out[2 * p] = takeSign(signs, lookupX(entry));
        out[2 * p + 1] = takeSign(signs, lookupY(entry));
    }
}

// The same for a table with linbits: a magnitude of 15 takes them, before
// its sign.
[[gnu::always_inline]] inline int32_t takeEscapedValue(BitAccumulator& in, int32_t linbits, int32_t magnitude) {
    if (magnitude == 15) {
        in.ensure(linbits);
        magnitude += static_cast<int32_t>(in.take(linbits));
    }
    in.ensure(1);
    uint64_t signs = in.bits();
    const int32_t value = takeSign(signs, magnitude);
    in.skip(magnitude != 0);
    return value;
}

[[gnu::always_inline]] inline void decodeEscapedPairs(BitAccumulator& in, const PairLookup& table,
                                                      int32_t linbits, int32_t* out, int32_t pairs) {
    for (int32_t p = 0; p < pairs; ++p) {
        in.ensure(kLongestPairBits);
        const uint32_t entry = lookUpPair(in.bits(), table);
        in.skip(lookupLength(entry) - signCount(entry));
        out[2 * p] = takeEscapedValue(in, linbits, lookupX(entry));
        out[2 * p + 1] = takeEscapedValue(in, linbits, lookupY(entry));
    }
}

// How many of the four bits of v are set (no popcount instruction in the
// older builds): one hexadecimal digit of the constant per value.
[[gnu::always_inline]] inline int32_t onesOf4Bits(uint32_t v) {
    return static_cast<int32_t>(0x4332322132212110ull >> (4 * v) & 15);
}

// One quadruple of the count1 area into out[0..4); returns its bit count.
[[gnu::always_inline]] inline int32_t decodeQuad(BitAccumulator& in, bool tableB, int32_t* out) {
    in.ensure(10);  // table A's longest code (6 bits) and four signs
    const uint64_t bits = in.bits();
    uint32_t entry;
    if (tableB) {
        const uint32_t values = ~static_cast<uint32_t>(bits >> 60) & 15;
        entry = static_cast<uint32_t>(4 + onesOf4Bits(values)) << 4 | values;
    } else {
        entry = kCount1LookupA[bits >> (64 - kCount1LookupBits)];
    }
    const int32_t length = static_cast<int32_t>(entry >> 4);
    in.skip(length);
    uint64_t signs = bits << (length - onesOf4Bits(entry & 15));
    out[0] = takeSign(signs, static_cast<int32_t>(entry >> 3 & 1));
    out[1] = takeSign(signs, static_cast<int32_t>(entry >> 2 & 1));
    out[2] = takeSign(signs, static_cast<int32_t>(entry >> 1 & 1));
    out[3] = takeSign(signs, static_cast<int32_t>(entry & 1));
    return length;
}

// The side-information tests that decoding makes before the regions (also
// made when there is nothing to decode).
[[gnu::always_inline]] inline bool regionFieldsValid(const MP3SideInfo& si) {
    const auto tableValid = [](int32_t table) { return table >= 0 && table <= 31; };
    if (si.window_switching_flag == 1) {
        return si.block_type != 0 && tableValid(si.table_select[0]) && tableValid(si.table_select[1]);
    }
    return si.region0_count >= 0 && si.region1_count >= 0 && si.region0_count + si.region1_count + 2 <= 22 &&
           tableValid(si.table_select[0]) && tableValid(si.table_select[1]) && tableValid(si.table_select[2]);
}

[[gnu::always_inline]] inline void storeZeros(int32_t* out, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) out[i] = 0;
}

template <typename Build>
[[gnu::always_inline]] inline PrimitiveStatus huffmanDecode(const uint8_t** bitstream, int32_t* bitOffset,
                                                            int32_t* out, int32_t* nonzeroBound,
                                                            const MP3SideInfo* sideInfo,
                                                            const MP3FrameHeader* header, int32_t hufSize) {
    if (bitstream == nullptr || bitOffset == nullptr || out == nullptr || nonzeroBound == nullptr ||
        sideInfo == nullptr || header == nullptr || *bitstream == nullptr) {
        return primitiveStatusNullPointer;
    }
    const MP3SideInfo& si = *sideInfo;
    if (*bitOffset < 0 || *bitOffset > 7 || hufSize < 0 || hufSize > si.part2_3_length) {
        return primitiveStatusBadArgument;
    }
    // Twice big_values in 32-bit arithmetic, as the stream field is 9 bits.
    const auto n = static_cast<int32_t>(static_cast<uint32_t>(si.big_values) * 2u);
    if (n < 0 || n > kGranuleLines || si.block_type < 0 || si.block_type > 3 ||
        (si.window_switching_flag != 0 && si.window_switching_flag != 1) ||
        (si.count1table_select != 0 && si.count1table_select != 1)) {
        return primitiveStatusBadMp3SideInfo;
    }
    if ((header->id != 0 && header->id != 1) || header->layer != 1 || header->sampling_frequency < 0 ||
        header->sampling_frequency > 2) {
        return primitiveStatusBadMp3FrameHeader;
    }

    if (hufSize == 0) {
        if (!regionFieldsValid(si)) return primitiveStatusBadMp3SideInfo;
        storeZeros(out, 0, kGranuleLines);
        *nonzeroBound = 0;
        return primitiveStatusOk;
    }

    // Region ends of the big values.
    int32_t regionEnd[3];
    int32_t regionCount;
    if (si.window_switching_flag == 1) {
        if (si.block_type == 0) return primitiveStatusBadMp3SideInfo;
        const int32_t firstEnd = header->id == 1 || si.block_type == 2 ? 36 : 54;
        regionEnd[0] = firstEnd < n ? firstEnd : n;
        regionEnd[1] = n;
        regionCount = 2;
    } else {
        if (si.region0_count < 0 || si.region1_count < 0 || si.region0_count + si.region1_count + 2 > 22) {
            return primitiveStatusBadMp3SideInfo;
        }
        const int16_t* bounds = kLongBandBounds[header->id][header->sampling_frequency];
        const int32_t end0 = bounds[si.region0_count + 1];
        const int32_t end1 = bounds[si.region0_count + si.region1_count + 2];
        regionEnd[0] = end0 < n ? end0 : n;
        regionEnd[1] = end1 < n ? end1 : n;
        regionEnd[2] = n;
        regionCount = 3;
    }

    const uint8_t* const start = *bitstream;
    const int32_t startOffset = *bitOffset;
    // Whole words are read while they end within four bytes past the data.
    BitAccumulator in(start, startOffset, start + (startOffset + hufSize + 7) / 8 + 4);
    const auto storePosition = [&](int64_t bits) {
        const uint8_t* bytes = start;
        int32_t offset = startOffset;
        advanceBits(bytes, offset, bits);
        *bitstream = bytes;
        *bitOffset = offset;
    };

    int32_t i = 0;
    for (int32_t region = 0; region < regionCount; ++region) {
        const int32_t table = si.table_select[region];
        if (table < 0 || table > 31) {
            storePosition(in.consumed());
            return primitiveStatusBadMp3SideInfo;
        }
        const int32_t end = regionEnd[region];
        if (end <= i) continue;
        if (table == 0 || table == 4 || table == 14) {
            // No code words: the region is zero and takes no bits.
            Build::zeroBytes(out + i, (end - i) * static_cast<int32_t>(sizeof(int32_t)));
        } else if (kLinbits[table] == 0) {
            decodePairs(in, kPairLookups[table], out + i, (end - i) / 2);
        } else {
            decodeEscapedPairs(in, kPairLookups[table], kLinbits[table], out + i, (end - i) / 2);
        }
        i = end;
    }

    int64_t remaining = hufSize - in.consumed();
    if (remaining < 0) {
        storePosition(in.consumed());
        return primitiveStatusUnspecifiedError;
    }

    // The count1 area: quadruples while the budget lasts. A last quadruple
    // that needed more bits than were left is dropped.
    const bool tableB = si.count1table_select == 1;
    while (i < kGranuleLines - 2 && remaining > 0) {
        remaining -= decodeQuad(in, tableB, out + i);
        i += 4;
    }
    if (remaining < 0) i -= 4;
    storePosition(hufSize);

    storeZeros(out, i, kGranuleLines);
    int32_t bound = i;
    while (bound > 0 && out[bound - 1] == 0) --bound;
    *nonzeroBound = bound;
    return primitiveStatusOk;
}

}  // namespace primitives::mp3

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

// A magnitude signed by the next bit (1 negative), which it takes; zero
// takes no bit.
[[gnu::always_inline]] inline int32_t takeSign(BitAccumulator& in, int32_t magnitude) {
    const int32_t present = magnitude != 0;
    const int32_t negative = -(static_cast<int32_t>(in.bits() >> 63) & present);
    in.skip(present);
    return (magnitude ^ negative) - negative;
}

// A magnitude of a table with linbits: 15 takes them first.
[[gnu::always_inline]] inline int32_t takeEscape(BitAccumulator& in, int32_t linbits, int32_t magnitude) {
    if (linbits != 0 && magnitude == 15) {
        in.ensure(linbits);
        magnitude += static_cast<int32_t>(in.take(linbits));
    }
    in.ensure(1);
    return takeSign(in, magnitude);
}

// One pair into out[0..2). Most pairs are whole in the first level's entry;
// the others (long codes, codes whose signs lie past the index, escapes)
// read their code word and then their linbits and signs.
[[gnu::always_inline]] inline void decodePair(BitAccumulator& in, const PairLookup& table, int32_t linbits,
                                              int32_t* out) {
    in.ensure(kLongestPairBits);
    const uint64_t bits = in.bits();
    uint32_t entry = table.entries[bits >> (64 - table.firstBits)];
    if (isWholePair(entry)) {
        in.skip(wholeBits(entry));
        out[0] = wholeX(entry);
        out[1] = wholeY(entry);
        return;
    }
    if (!isLookupCode(entry)) {
        const int32_t secondBits = linkBits(entry);
        entry = table.entries[linkStart(entry) + static_cast<int32_t>((bits << table.firstBits) >> (64 - secondBits))];
    }
    in.skip(lookupLength(entry));
    out[0] = takeEscape(in, linbits, lookupX(entry));
    out[1] = takeEscape(in, linbits, lookupY(entry));
}

// One quadruple of the count1 area into out[0..4); returns its bit count.
[[gnu::always_inline]] inline int32_t decodeQuad(BitAccumulator& in, bool tableB, int32_t* out) {
    in.ensure(kCount1LookupABits);  // table A's longest code (6 bits) and four signs
    const uint32_t entry = tableB ? kCount1LookupB[in.peek(kCount1LookupBBits)]
                                  : kCount1LookupA[in.peek(kCount1LookupABits)];
    const int32_t bits = count1Bits(entry);
    in.skip(bits);
    for (int32_t k = 0; k < 4; ++k) out[k] = count1Value(entry, k);
    return bits;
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
        } else {
            const PairLookup& lookup = kPairLookups[table];
            const int32_t linbits = kLinbits[table];
            for (int32_t p = 0; p < (end - i) / 2; ++p) decodePair(in, lookup, linbits, out + i + 2 * p);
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

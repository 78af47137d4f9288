// The Layer III decoding steps as the MP3 song reader takes them, one inline
// helper per step over the primitives' MP3 entries (primitives.h), so that
// a frame's decoding reads as the format's outline: header, side
// information, then per granule the scale factors and Huffman values of
// each channel, requantisation with the stereo decoding, and per channel
// the inverse MDCT and the polyphase synthesis. Each helper answers true
// for status 0.
//
// The steps whose entries fail only on their arguments (the header, the
// inverse MDCT, the synthesis), a fault of the program, log a failure as
// FloatVectors.h does ("Primitives trouble in file <caller>, line <caller's
// line>: ..."). The others fail on damaged streams too, which are expected
// input: the reader answers with silence, and a log line per damaged
// granule would only flood the log, so they log nothing.
//
// A helper compiles to its entry's call and the status test, the reporter
// called on a failure only; the reader's per-granule path uses them.
#ifndef VELKARN_AUDIO_MP3STAGES_H
#define VELKARN_AUDIO_MP3STAGES_H

#include "audio/FloatVectors.h"
#include "primitives.h"

#include <cstdint>

// What the side information of an MPEG-1 stereo frame holds: one record
// per granule and channel (granule 0 first, channel 0 first), the main
// data's back-pointer (main_data_begin, in bytes), the private bits and the
// scfsi flags (four per channel).
struct SideInformation {
    MP3SideInfo records[4] = {};
    std::int32_t backPointer = 0;
    std::int32_t privateBits = 0;
    std::int32_t scfsi[8] = {};

    // The bytes of main data that the four records declare.
    std::int32_t mainDataBytes() const {
        std::int32_t bits = 0;
        for (const MP3SideInfo& record : records) bits += record.part2_3_length;
        return (bits + 7) / 8;
    }
};

// A read position in a frame's assembled main data: the byte and the bit
// within it (0 the byte's top bit). The scale factors and the Huffman
// values move it on as they read.
struct MainDataCursor {
    const std::uint8_t* start;  // the main data's first byte
    const std::uint8_t* byte;
    std::int32_t bit;

    MainDataCursor(const std::uint8_t* mainData, std::int32_t position)
        : start(mainData), byte(mainData + position / 8), bit(position % 8) {}
    // Bits from the main data's first byte.
    std::int32_t position() const { return static_cast<std::int32_t>((byte - start) * 8 + bit); }
};

// checkPrimitive, with the reporter called on a failure only.
inline bool checkMp3Step(PrimitiveStatus status, CallSite at) { return status == 0 || checkPrimitive(status, at); }

// The four header bytes (and the CRC word that may follow) into `header`;
// *cursor moves past them.
inline bool unpackMp3Header(const std::uint8_t** cursor, MP3FrameHeader* header, CallSite at = CallSite::current()) {
    return checkMp3Step(zaviUnpackFrameHeader_MP3(cursor, header), at);
}

// The side information that follows the header; *cursor moves past it.
inline bool unpackSideInformation(const std::uint8_t** cursor, const MP3FrameHeader& header, SideInformation& side) {
    return zaviUnpackSideInfo_MP3(cursor, side.records, &side.backPointer, &side.privateBits, side.scfsi, &header) == 0;
}

// The scale factors of one granule and channel into the channel's 40
// values (granule 1 keeps granule 0's where scfsi says so).
inline bool readScaleFactors(MainDataCursor& cursor, std::int8_t* scaleFactors, MP3SideInfo& record,
                             const std::int32_t* channelScfsi, const MP3FrameHeader& header, std::int32_t granule,
                             std::int32_t channel) {
    return zaviUnpackScaleFactors_MP3_1u8s(&cursor.byte, &cursor.bit, scaleFactors, &record, channelScfsi, &header,
                                           granule, channel) == 0;
}

// The Huffman-coded values of one granule and channel, from the cursor to
// `end` (the bit where the channel's part2_3_length ends), into 576 values
// and their nonzero bound.
inline bool decodeHuffmanValues(MainDataCursor& cursor, std::int32_t end, std::int32_t* spectrum,
                                std::int32_t& nonzeroBound, const MP3SideInfo& record, const MP3FrameHeader& header) {
    return zaviHuffmanDecode_MP3_1u32s(&cursor.byte, &cursor.bit, spectrum, &nonzeroBound, &record, &header,
                                       end - cursor.position()) == 0;
}

// Both channels of a granule (576 values each, channel 0 first) requantised
// in place, with the joint stereo (mid/side, intensity) decoded and short
// blocks reordered for the inverse MDCT; `work` is 576 values of scratch.
inline bool requantiseAndDecodeStereo(std::int32_t* spectra, std::int32_t* nonzeroBounds,
                                      const std::int8_t (*scaleFactors)[40], const MP3SideInfo* records,
                                      const MP3FrameHeader& header, std::int32_t* work) {
    return zaviReQuantize_MP3_32s_I(spectra, nonzeroBounds, &scaleFactors[0][0], records, &header, work) == 0;
}

// The inverse MDCT of one granule and channel with the channel's overlap
// (576 values) and sub-band count: 18 slots of 32 sub-band samples.
inline bool applyInverseMdct(std::int32_t* spectrum, std::int32_t* subbandSamples, std::int32_t* overlap,
                             std::int32_t nonzeroBound, std::int32_t& subbandCount, const MP3SideInfo& record,
                             CallSite at = CallSite::current()) {
    return checkMp3Step(zaviMDCTInv_MP3_32s(spectrum, subbandSamples, overlap, nonzeroBound, &subbandCount,
                                            record.block_type, record.mixed_block_flag),
                        at);
}

// The polyphase synthesis of one granule and channel, slot after slot with
// the channel's history (512 values) and ring position: 576 samples stored
// as floats (x 1/32768) from `to`, through `pcm` (32 values). A slot that
// fails stops it, its place and the rest left as they were.
inline bool synthesiseGranule(const std::int32_t* subbandSamples, std::int16_t* pcm, std::int32_t* history,
                              std::int32_t& ringPosition, float* to, CallSite at = CallSite::current()) {
    for (std::int32_t slot = 0; slot < 18; ++slot) {
        if (!checkMp3Step(zaviSynthPQMF_MP3_32s16s(subbandSamples + 32 * slot, pcm, history, &ringPosition, 1), at)) {
            return false;
        }
        for (std::int32_t k = 0; k < 32; ++k) to[32 * slot + k] = static_cast<float>(pcm[k]) * (1.0f / 32768.0f);
    }
    return true;
}

#endif

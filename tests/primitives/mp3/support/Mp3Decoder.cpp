/*
 * Walks the stream frame by frame, appends zeroed interleaved PCM for each frame and fills it
 * granule by granule through requantisation, inverse MDCT and eighteen synthesis calls per
 * channel. The first frame fixes the record's channel count and sample rate. spectrum_, work_ and
 * samples_ are scratch shared by every channel, while state_ carries each channel's overlap,
 * sub-band count, history and ring position from granule to granule. A non-zero status ends the
 * granule early and counts it as silenced.
 */
#include "Mp3Decoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace primitives::test {

Mp3Decoder::Mp3Decoder(std::vector<uint8_t> stream) : walker_(std::move(stream)) {}

bool Mp3Decoder::decodeFrame(DecodedStream& out) {
    if (!walker_.next(frame_)) return false;
    const int32_t channels = frame_.header.mode == 3 ? 1 : 2;
    const int32_t granules = frame_.header.id == 1 ? 2 : 1;
    // Only the first frame sets the format; later frames are checked against it through `usable`.
    if (out.frames == 0) {
        out.channels = channels;
        out.sampleRate = Mp3FrameWalker::sampleRate(frame_.header.id, frame_.header.sampling_frequency);
    }
    const std::size_t start = out.pcm.size();
    // The new samples are zero, so a granule that is skipped or cut short stays silent. For
    // example, a stereo frame with id 1 adds 576 * 2 * 2 = 2304 samples.
    out.pcm.resize(start + static_cast<std::size_t>(576 * granules * out.channels), 0);
    ++out.frames;
    // A frame whose header or side information failed, or whose channel count
    // differs from the stream's, stays silent.
    const bool usable = frame_.headerStatus == 0 && frame_.sideInfoStatus == 0 && channels == out.channels;
    for (int32_t gr = 0; gr < granules; ++gr) {
        // Samples are interleaved, so granule gr begins 576 * gr * channels samples into the
        // frame.
        int16_t* pcm = out.pcm.data() + start + static_cast<std::size_t>(576 * gr * out.channels);
        if (usable) {
            decodeGranule(frame_, gr, pcm, out);
        } else {
            ++out.silencedGranules;
        }
    }
    return true;
}

void Mp3Decoder::decodeGranule(const WalkedFrame& frame, int32_t gr, int16_t* pcm, DecodedStream& out) {
    const int32_t channels = out.channels;
    int32_t bounds[2] = {};
    int8_t scaleFactors[2][40] = {};
    for (int32_t ch = 0; ch < channels; ++ch) {
        const WalkedChannel& walked = frame.granule[gr][ch];
        if (!walked.decoded) {
            ++out.silencedGranules;
            return;
        }
        std::memcpy(spectrum_ + 576 * ch, walked.spectrum, sizeof walked.spectrum);
        std::memcpy(scaleFactors[ch], walked.scaleFactors, sizeof scaleFactors[ch]);
        bounds[ch] = walked.nonzeroBound;
    }
    // Side information is stored granule by granule, so this granule's channels start at gr *
    // channels.
    const MP3SideInfo* side = frame.sideInfo + gr * channels;
    const PrimitiveStatus requantized =
        zaviReQuantize_MP3_32s_I(spectrum_, bounds, &scaleFactors[0][0], side, &frame.header, work_);
    out.requantizationStatuses.insert(requantized);
    if (requantized != 0) {
        ++out.silencedGranules;
        return;
    }
    for (int32_t ch = 0; ch < channels; ++ch) {
        ChannelState& state = state_[ch];
        const PrimitiveStatus transformed =
            zaviMDCTInv_MP3_32s(spectrum_ + 576 * ch, samples_, state.overlap, bounds[ch], &state.subbandCount,
                                side[ch].block_type, side[ch].mixed_block_flag);
        out.transformStatuses.insert(transformed);
        if (transformed != 0) {
            ++out.silencedGranules;
            return;
        }
        for (int32_t slot = 0; slot < 18; ++slot) {
            // Passing the channel count as the mode makes synthesis write every channels-th place.
            // Offsetting by ch interleaves the channels, and each slot advances 32 output frames.
            const PrimitiveStatus synthesized = zaviSynthPQMF_MP3_32s16s(
                samples_ + 32 * slot, pcm + 32 * slot * channels + ch, state.history, &state.ringPosition, channels);
            out.synthesisStatuses.insert(synthesized);
            if (synthesized != 0) {
                ++out.silencedGranules;
                return;
            }
        }
    }
}

DecodedStream Mp3Decoder::decodeAll() {
    DecodedStream out;
    decodeAll(out);
    return out;
}

void Mp3Decoder::decodeAll(DecodedStream& out) {
    // Moving the vector out and back keeps its capacity through the reset of the record.
    std::vector<int16_t> pcm = std::move(out.pcm);
    pcm.clear();
    out = DecodedStream{};
    out.pcm = std::move(pcm);
    while (decodeFrame(out)) {
    }
}

}  // namespace primitives::test

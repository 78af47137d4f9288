// The WMA decoder over libavformat and libavcodec.
#include "platform/WmaDecoder.h"

#include "platform/AsfFileProperties.h"
#include "platform/FileSystem.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace platform {

void interleaveFloatTo16(const float* const* planes, int channels, int frames,
                         std::int16_t* out) {
    interleaveTo16(DecodedSamples::FloatPlanar, reinterpret_cast<const std::uint8_t* const*>(planes),
                   channels, frames, out);
}

void interleaveTo16(DecodedSamples layout, const std::uint8_t* const* data, int channels,
                    int frames, std::int16_t* out) {
    const bool planar = layout == DecodedSamples::FloatPlanar ||
                        layout == DecodedSamples::S16Planar || layout == DecodedSamples::S32Planar;
    // Sample f of channel c: its buffer and index within it.
    const auto at = [&](auto type, int f, int c) {
        using T = decltype(type);
        return planar ? reinterpret_cast<const T*>(data[c])[f]
                      : reinterpret_cast<const T*>(data[0])[f * channels + c];
    };
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            std::int16_t& target = out[f * channels + c];
            switch (layout) {
                case DecodedSamples::Float:
                case DecodedSamples::FloatPlanar: {
                    const float scaled = std::nearbyint(at(float{}, f, c) * 32768.0f);
                    target = static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
                    break;
                }
                case DecodedSamples::S16:
                case DecodedSamples::S16Planar:
                    target = at(std::int16_t{}, f, c);
                    break;
                case DecodedSamples::S32:
                case DecodedSamples::S32Planar: {
                    // The top 16 bits, as FFmpeg's own conversion takes them.
                    target = static_cast<std::int16_t>(at(std::int32_t{}, f, c) >> 16);
                    break;
                }
            }
        }
    }
}

bool wmaDecodingAvailable() {
    return av_find_input_format("asf") != nullptr &&
           avcodec_find_decoder(AV_CODEC_ID_WMAV1) != nullptr &&
           avcodec_find_decoder(AV_CODEC_ID_WMAV2) != nullptr;
}

namespace {

// Below this distance a forward seek decodes on instead of seeking.
constexpr double kDecodeOnSeconds = 1.0;
// A seek lands this far before its target, so that the blocks decoded
// without their predecessor's overlap and bit reservoir are discarded.
constexpr std::int64_t kSeekLeadMs = 500;
// Decoded blocks discarded after a demuxer seek.
constexpr int kBlocksDroppedAfterSeek = 2;
// After a seek, blocks decoded in search of one that carries a timestamp
// (WMA Lossless stamps only the first block of each packet) before the
// seek gives up and decodes from the start.
constexpr int kBlocksWithoutTimestamp = 256;
// WMA 1 and 2 fill their noise-coded bands from a table of this many values
// that the decoder reads on, one value per coefficient of every coded
// channel, and that neither a flush nor a seek rewinds. A decode from the
// start reads it from its first value: where every block codes every
// channel (FFmpeg's encoder writes no other), frame n of the stream is
// decoded at value channels x n of it, modulo its length.
constexpr std::int64_t kNoiseTableValues = 8192;
// The data's end is found by decoding from this far before the end the
// header states, or before the last timestamp when it states none.
constexpr std::int64_t kEndSearchMs = 2000;
// ASF timestamps are 32-bit milliseconds: no data lies later.
constexpr std::int64_t kLastAsfMs = 0xFFFFFFFF;

class FFmpegWmaDecoder : public WmaDecoder {
public:
    FFmpegWmaDecoder() { av_log_set_level(AV_LOG_FATAL); }
    ~FFmpegWmaDecoder() override { close(); }

    bool open(const std::string& utf8Path) override {
        close();
        // The demuxer opens the path blocking: a FIFO would hold it for ever.
        if (!isRegularFile(utf8Path)) return false;
        if (avformat_open_input(&format_, utf8Path.c_str(), av_find_input_format("asf"),
                                nullptr) < 0) {
            format_ = nullptr;
            return false;
        }
        if (avformat_find_stream_info(format_, nullptr) < 0 || format_->nb_streams == 0) {
            close();
            return false;
        }
        AVStream* stream = format_->streams[0];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            type_ = WmaMediaType::Audio;
        } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            type_ = WmaMediaType::Video;
        } else {
            type_ = WmaMediaType::Other;
        }
        outputs_ = static_cast<int>(format_->nb_streams);
        // The play duration as the header states it: none when 0, or when
        // the broadcast flag marks the header's values as those of a file
        // still being written. FFmpeg's own value is a guess from the bit
        // rate whenever the stated file size is off (as after an edit of
        // the attributes), so it serves only when the header gives none.
        const std::optional<AsfFileProperties> properties = readAsfFileProperties(utf8Path);
        if (properties && properties->playDuration100ns > 0 && !properties->broadcast()) {
            duration100ns_ = properties->duration100ns();
        } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0 &&
                   format_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
            duration100ns_ = format_->duration * 10;  // microseconds to 100 ns
        }
        if (type_ != WmaMediaType::Audio) {
            return true;  // the caller refuses it by its type
        }
        if (!openCodec()) {
            close();
            return false;
        }
        channels_ = codecContext_->ch_layout.nb_channels;
        rate_ = codecContext_->sample_rate;
        timeBase_ = stream->time_base;
        codecId_ = par->codec_id;
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (packet_ == nullptr || frame_ == nullptr || channels_ <= 0 || rate_ <= 0) {
            close();
            return false;
        }
        nextFrame_ = 0;
        // The first block's timestamp is the origin of the numbering (the
        // demuxer's timestamps start a few WMA frames in: the decoder keeps
        // its first frames to itself); it stays pending.
        firstPacketSeen_ = false;
        streamStartFrame_ = 0;
        int first = decodeBlock();
        if (first < 0) {
            close();
            return false;
        }
        originFrame_ = first > 0 && blockStart_ >= 0 ? timestampToFrame(blockStart_) : 0;
        heldFrames_ = first > 0 ? findDataEnd() : 0;
        return true;
    }

    void close() override {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codecContext_);
        if (format_ != nullptr) {
            avformat_close_input(&format_);
        }
        dropPending();
        codecId_ = AV_CODEC_ID_NONE;
        outputs_ = 0;
        channels_ = 0;
        rate_ = 0;
        duration100ns_ = 0;
        heldFrames_ = 0;
    }

    int outputCount() const override { return outputs_; }
    WmaMediaType outputType() const override { return type_; }
    int channels() const override { return channels_; }
    int sampleRate() const override { return rate_; }
    std::int64_t duration100ns() const override { return duration100ns_; }
    std::int64_t heldFrames() const override { return heldFrames_ - startOffset_; }

    int nextBlock(std::int16_t* out) override {
        if (codecContext_ == nullptr) {
            return -1;
        }
        if (pendingFrames() == 0) {
            int decoded = decodeBlock();
            if (decoded <= 0) {
                return decoded;
            }
        }
        int frames = std::min<std::int64_t>(pendingFrames(), kMaxBlockFrames);
        std::copy_n(pending_.data() + pendingStart_ * channels_,
                    static_cast<std::size_t>(frames) * channels_, out);
        pendingStart_ += frames;
        nextFrame_ += frames;
        return frames;
    }

    bool seek(std::int64_t frame) override {
        if (codecContext_ == nullptr) {
            return false;
        }
        std::int64_t target = frame + startOffset_;
        if (target < 0) {
            return false;
        }
        bool nearAhead = target >= nextFrame_ &&
                         target - nextFrame_ <= static_cast<std::int64_t>(kDecodeOnSeconds * rate_);
        if (!nearAhead) {
            std::int64_t leadMs = target * 1000 / rate_ - kSeekLeadMs;
            if (!seekDemuxer(leadMs)) {
                return false;
            }
            // Landed past the target (packets longer than the lead): from
            // the start.
            if (nextFrame_ > target && !restart()) {
                return false;
            }
        }
        return discardUntil(target);
    }

private:
    static std::optional<DecodedSamples> layoutOf(AVSampleFormat format) {
        switch (format) {
            case AV_SAMPLE_FMT_FLT: return DecodedSamples::Float;
            case AV_SAMPLE_FMT_FLTP: return DecodedSamples::FloatPlanar;
            case AV_SAMPLE_FMT_S16: return DecodedSamples::S16;
            case AV_SAMPLE_FMT_S16P: return DecodedSamples::S16Planar;
            case AV_SAMPLE_FMT_S32: return DecodedSamples::S32;
            case AV_SAMPLE_FMT_S32P: return DecodedSamples::S32Planar;
            default: return std::nullopt;
        }
    }

    std::int64_t pendingFrames() const {
        return channels_ == 0
                   ? 0
                   : static_cast<std::int64_t>(pending_.size()) / channels_ - pendingStart_;
    }

    // Samples per WMA frame at this rate: every decoded block is a multiple.
    // WMA Lossless frames are 512 to 4096 samples long up to 48 kHz (its
    // header picks), so its blocks start on multiples of 512.
    int codecFrameLength() const {
        if (codecId_ == AV_CODEC_ID_WMALOSSLESS) {
            return rate_ <= 48000 ? 512 : 1024;
        }
        int bits = 11;
        if (rate_ <= 16000) {
            bits = 9;
        } else if (rate_ <= 22050 ||
                   (rate_ <= 32000 && codecId_ == AV_CODEC_ID_WMAV1)) {
            bits = 10;
        } else if (rate_ > 48000) {
            bits = 12;
        }
        return 1 << bits;
    }

    // Decodes the next block into pending_; its first frame number is left in
    // blockStart_ (from the timestamp) when the stream provides one. Returns
    // its frame count, 0 at the end, -1 on failure.
    int decodeBlock() {
        pending_.clear();
        pendingStart_ = 0;
        for (;;) {
            int received = avcodec_receive_frame(codecContext_, frame_);
            if (received == 0) {
                int frames = frame_->nb_samples;
                const std::optional<DecodedSamples> layout =
                    layoutOf(static_cast<AVSampleFormat>(frame_->format));
                if (!layout || frame_->ch_layout.nb_channels != channels_) {
                    av_frame_unref(frame_);
                    return -1;
                }
                pending_.resize(static_cast<std::size_t>(frames) * channels_);
                interleaveTo16(*layout, frame_->extended_data, channels_, frames, pending_.data());
                blockStart_ = -1;
                std::int64_t pts = frame_->best_effort_timestamp;
                if (pts != AV_NOPTS_VALUE) {
                    blockStart_ = pts;
                }
                av_frame_unref(frame_);
                if (frames == 0) {
                    continue;
                }
                return frames;
            }
            if (received == AVERROR_EOF) {
                endReached_ = true;
                return 0;
            }
            if (received != AVERROR(EAGAIN)) {
                return -1;
            }
            int read = av_read_frame(format_, packet_);
            if (read == AVERROR_EOF) {
                if (avcodec_send_packet(codecContext_, nullptr) < 0) {
                    endReached_ = true;
                    return 0;
                }
                continue;
            }
            if (read < 0) {
                return -1;
            }
            if (packet_->stream_index == 0 && !firstPacketSeen_) {
                // Where the stream's first frame lies in the timestamps'
                // numbering: a decode from the start reads the noise table
                // from there.
                firstPacketSeen_ = true;
                if (packet_->pts != AV_NOPTS_VALUE) {
                    streamStartFrame_ = timestampToFrame(packet_->pts);
                }
            }
            if (packet_->stream_index == 0 && passOver()) {
                // not decoded
            } else if (packet_->stream_index == 0) {
                int sent = avcodec_send_packet(codecContext_, packet_);
                // A damaged packet is skipped, as a player would.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet_);
                    return -1;
                }
            }
            av_packet_unref(packet_);
        }
    }

    // Where decoding ends, numbered as seeks number the frames: decoded from
    // a little before the end the header states (or, for the coders whose
    // timestamps name frames exactly, before the last timestamp when it
    // states none), or (a file cut short) from the last packets the demuxer
    // finds, which a seek past the data reaches. Otherwise, and without
    // timestamps, the whole song is decoded. The decoder is at frame 0
    // again afterwards, its first block pending as after open.
    std::int64_t findDataEnd() {
        std::int64_t end = -1;
        std::int64_t endMs = duration100ns_ / 10'000;
        if (duration100ns_ <= 0) {
            endMs = blocksOnFrames() ? lastTimestampMs() : 0;
        }
        const std::int64_t fromMs = endMs - kEndSearchMs;
        avcodec_flush_buffers(codecContext_);
        if (fromMs > 0 &&
            av_seek_frame(format_, 0, av_rescale_q(fromMs, AVRational{1, 1000}, timeBase_), AVSEEK_FLAG_BACKWARD) >= 0) {
            avcodec_flush_buffers(codecContext_);
            std::int64_t frames = 0;
            for (int decoded; (decoded = decodeBlock()) > 0;) {
                if (blockStart_ >= 0) {
                    end = timestampToFrame(blockStart_) - originFrame_;
                    frames = 0;
                }
                frames += decoded;
            }
            if (end >= 0) end += frames;
        }
        if (!seekDemuxer(0)) return 0;
        if (end < 0) {
            end = 0;
            for (int decoded; (decoded = decodeBlock()) > 0;) end += decoded;
            if (!seekDemuxer(0)) return 0;
        }
        return decodeBlock() > 0 ? end : 0;
    }

    // The last timestamp of stream 0 in milliseconds, from the packets that
    // a seek past any time reaches (the last few); -1 when none has one.
    std::int64_t lastTimestampMs() {
        if (av_seek_frame(format_, 0, av_rescale_q(kLastAsfMs, AVRational{1, 1000}, timeBase_), AVSEEK_FLAG_BACKWARD) < 0) {
            return -1;
        }
        std::int64_t last = -1;
        while (av_read_frame(format_, packet_) >= 0) {
            if (packet_->stream_index == 0 && packet_->pts != AV_NOPTS_VALUE) {
                last = std::max(last, packet_->pts);
            }
            av_packet_unref(packet_);
        }
        return last < 0 ? -1 : av_rescale_q(last, timeBase_, AVRational{1, 1000});
    }

    // A new decoder for stream 0 in place of the current one: its state is
    // that of a decode from the start (a flush keeps some of it, as the
    // noise table's place). False when it cannot be made.
    bool openCodec() {
        avcodec_free_context(&codecContext_);
        const AVCodecParameters* par = format_->streams[0]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (codec == nullptr) {
            return false;
        }
        codecContext_ = avcodec_alloc_context3(codec);
        if (codecContext_ == nullptr || avcodec_parameters_to_context(codecContext_, par) < 0 ||
            avcodec_open2(codecContext_, codec, nullptr) < 0 || !layoutOf(codecContext_->sample_fmt) ||
            (channels_ != 0 && codecContext_->ch_layout.nb_channels != channels_)) {
            avcodec_free_context(&codecContext_);
            return false;
        }
        return true;
    }

    void dropPending() {
        pending_.clear();
        pendingStart_ = 0;
        endReached_ = false;
        toNoiseTurn_ = false;
    }

    // Back to frame 0 with a new decoder, as a decode of the whole file
    // starts: there the numbering is exact without timestamps.
    bool restart() {
        dropPending();
        if (av_seek_frame(format_, 0, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0 &&
            av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0) {
            return false;
        }
        if (!openCodec()) {
            return false;
        }
        nextFrame_ = 0;
        return true;
    }

    // WMA 1 and 2 fill bands from the noise table.
    bool noiseFilled() const { return codecId_ == AV_CODEC_ID_WMAV1 || codecId_ == AV_CODEC_ID_WMAV2; }

    // Whether every block starts on a whole frame of codecFrameLength(), so
    // that its timestamp names its first frame exactly: the WMA coders
    // FFmpeg's encoder and the tests' lossless song show it for (PCM and
    // ADPCM in ASF, say, start anywhere).
    bool blocksOnFrames() const { return noiseFilled() || codecId_ == AV_CODEC_ID_WMALOSSLESS; }

    // Frames in which a decode from the start reads the noise table once.
    std::int64_t noiseTurnFrames() const {
        return kNoiseTableValues / std::gcd<std::int64_t>(kNoiseTableValues, channels_);
    }

    // Whether the packet just read is passed over undecoded after a landing
    // (toNoiseTurn_): with WMA 1 and 2 the new decoder starts at the first
    // packet whose frame (its timestamp's: FFmpeg's encoder writes one frame
    // a packet) starts a turn of the noise table in a decode from the
    // start, so that it reads the table where that decode reads it. Packets
    // without a timestamp and packets beyond a turn's worth are decoded.
    bool passOver() {
        if (!toNoiseTurn_) {
            return false;
        }
        const std::int64_t turn = noiseTurnFrames();
        if (packet_->pts == AV_NOPTS_VALUE || ++packetsPassedOver_ >= turn / codecFrameLength() ||
            (timestampToFrame(packet_->pts) - streamStartFrame_) % turn == 0) {
            toNoiseTurn_ = false;
            return false;
        }
        return true;
    }

    // Moves to a little before ms: the demuxer at the packet at or before
    // it, a new decoder started there (or at a turn of the noise table just
    // after), so that what it decodes is what a decode from the start gives,
    // the first blocks dropped, the numbering taken from the timestamps.
    bool seekDemuxer(std::int64_t ms) {
        if (ms <= 0) {
            return restart();
        }
        dropPending();
        if (av_seek_frame(format_, 0, av_rescale_q(ms, AVRational{1, 1000}, timeBase_), AVSEEK_FLAG_BACKWARD) < 0) {
            return restart();
        }
        if (!openCodec()) {
            return false;
        }
        toNoiseTurn_ = noiseFilled();
        packetsPassedOver_ = 0;
        // The number of the block just decoded, once a timestamp gave it.
        std::int64_t start = -1;
        int decoded = 0;
        for (int blocks = 0; blocks <= kBlocksDroppedAfterSeek || start < 0; ++blocks) {
            if (blocks > kBlocksWithoutTimestamp) {
                return restart();
            }
            const int previous = decoded;
            decoded = decodeBlock();
            toNoiseTurn_ = false;
            if (decoded < 0) {
                return false;
            }
            if (decoded == 0) {
                return restart();  // past the end: start over exactly
            }
            start = blockStart_ >= 0 ? timestampToFrame(blockStart_) : start >= 0 ? start + previous : -1;
        }
        nextFrame_ = start - originFrame_;
        return true;
    }

    // Timestamps are in milliseconds; blocks start on whole WMA frames, so
    // the nearest frame boundary is exact.
    std::int64_t timestampToFrame(std::int64_t timestamp) const {
        double seconds = static_cast<double>(timestamp) * timeBase_.num / timeBase_.den;
        int frameLength = codecFrameLength();
        return std::llround(seconds * rate_ / frameLength) * frameLength;
    }

    // Decodes on, dropping what lies before target.
    bool discardUntil(std::int64_t target) {
        if (target < nextFrame_) {
            return false;
        }
        while (nextFrame_ < target) {
            if (pendingFrames() == 0) {
                int decoded = decodeBlock();
                if (decoded < 0) {
                    return false;
                }
                if (decoded == 0) {
                    nextFrame_ = target;  // past the end: reads give nothing
                    return true;
                }
            }
            std::int64_t skip = std::min(pendingFrames(), target - nextFrame_);
            pendingStart_ += skip;
            nextFrame_ += skip;
        }
        return true;
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codecContext_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVRational timeBase_{1, 1000};
    int outputs_ = 0;
    WmaMediaType type_ = WmaMediaType::Other;
    int channels_ = 0;
    int rate_ = 0;
    std::int64_t duration100ns_ = 0;
    std::int64_t heldFrames_ = 0;
    std::vector<std::int16_t> pending_;  // the current decoded block
    std::int64_t pendingStart_ = 0;      // frames of it already handed out
    std::int64_t nextFrame_ = 0;         // number of the next frame handed out
    std::int64_t blockStart_ = -1;       // timestamp of the last decoded block
    std::int64_t originFrame_ = 0;       // frame the first block's timestamp names
    std::int64_t streamStartFrame_ = 0;  // frame the first packet's timestamp names
    bool firstPacketSeen_ = false;
    AVCodecID codecId_ = AV_CODEC_ID_NONE;
    bool toNoiseTurn_ = false;           // packets before a turn of the noise table passed over
    int packetsPassedOver_ = 0;
    bool endReached_ = false;
};

}  // namespace

std::unique_ptr<WmaDecoder> createWmaDecoder() {
    return std::make_unique<FFmpegWmaDecoder>();
}

}  // namespace platform

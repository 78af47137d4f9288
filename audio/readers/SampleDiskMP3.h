// The song reader for MPEG-1 Layer III audio at 44.1 kHz in stereo, filling
// an ".mp3" file or the data chunk of a ".wav" file. Construction indexes
// every frame once (or takes the index kept in the song's beat meta-data
// after checking it); `read` then serves any span by decoding the frames
// that cover it, plus one frame in front to fill the bit reservoir and the
// transform overlap, into a cache of float samples. Frame k starts at
// sample 1152 k; nothing compensates the decoder's delay, because stored
// beat positions depend on this alignment.
//
// The stream starts at the first header whose successor follows where its
// length says (or would begin where the audio data ends); junk, ID3v2 tags
// and false syncs before it (a few frames of another layer, rate or channel
// mode among them), and stretches that are no frames of this stream later
// on (a damaged header, a tag and a second stream's start), are left out of
// the index, each damaged stretch logged once. APE and Lyrics3 tags at the
// end of the data end the audio data, as an ID3v1 tag does. Main data is
// drawn across such a gap only where the frames on either side meet in it
// (bytes were put between two frames, none lost; lame's ancillary fill may
// lie between their data) and the frames whose main data lies before the
// gap all decode as an encoder's data would, never from an Info frame: a
// frame whose bit reservoir would need bytes that are missing, or bytes
// put inside a frame in place of its own, is silent, and the frame after
// it starts afresh whichever way it is reached. The frame before a gap
// sounds only when its own data passes the same checks.
//
// One thread at a time; no lock. Decoding goes through the primitives'
// dispatch stubs, so the build chosen at start-up (or forced) runs.
#ifndef VELKARN_AUDIO_SAMPLEDISKMP3_H
#define VELKARN_AUDIO_SAMPLEDISKMP3_H

#include "audio/readers/AudioFileReader.h"
#include "audio/output/FormatAudio.h"
#include "primitives.h"

#include <cstdint>
#include <memory>
#include <vector>

class File;
struct SideInformation;

class SampleDiskMP3 : public AudioFileReader {
public:
    static constexpr std::int32_t kSamplesPerFrame = 1152;
    static constexpr std::int32_t kMaxFrames = 50000;
    // Frames a read with readAhead decodes at least (just over a second).
    static constexpr std::int32_t kReadAheadFrames = 40;
    static constexpr std::int32_t kMainDataBytes = 20000;

    // The MP3 data is the dataLength bytes from dataStart in `file`, which
    // the reader owns from the call on (also when the constructor throws).
    // storedOffsets, when not null, holds storedCount + 1 frame offsets kept
    // from an earlier scan (the last being the end offset); they are used
    // only when they still match the file, else the file is scanned.
    // Throws StringException with the user's message for a format other
    // than CD format, a stream that is not MPEG-1 Layer III 44.1 kHz stereo
    // of a fixed bit-rate index, and a file without frames.
    SampleDiskMP3(std::unique_ptr<File> file, const FormatAudio& format, std::int32_t dataStart,
                  std::int32_t dataLength, float cacheSeconds, const std::int32_t* storedOffsets,
                  std::int32_t storedCount);
    ~SampleDiskMP3() override;
    SampleDiskMP3(const SampleDiskMP3&) = delete;
    SampleDiskMP3& operator=(const SampleDiskMP3&) = delete;

    FormatAudio* format() override { return &format_; }
    // Frames (samples per channel): frame count x 1152.
    int length() const override { return frameCount_ * kSamplesPerFrame; }
    // Two pointers, one per channel, to `count` samples from frame
    // `position`, valid until the next read. Samples before 0 and past the
    // end are silent; a frame that cannot be decoded is silent. A count
    // above round(44100 x cacheSeconds) is a fatal stop ("Buffer too
    // small."). With readAhead at least 40 frames are decoded, as many as
    // the cache holds.
    float** read(std::int32_t position, std::int32_t count, bool readAhead) override;
    bool isFrameBased() const override { return true; }

    // The frame index: frameCount() + 1 offsets from the data start, the
    // last one where the last indexed frame ends. What the beat meta-data
    // keeps so that the next open needs no scan.
    const std::vector<std::int32_t>& frameIndex() const { return index_; }
    std::int32_t frameCount() const { return frameCount_; }
    // Frames decoded since construction (each frame of every span decoded).
    std::int64_t decodedFrames() const { return decodedFrames_; }

    // Whether a frame header is one this reader decodes; the merge tool's
    // MP3-in-WAV wrap checks the first frame with it too.
    struct HeaderCheck {
        const char* failure = nullptr;  // the user's message, or null
        std::int32_t frameBytes = 0;
        std::int32_t bitrate = 0;  // bits per second
    };
    static HeaderCheck checkHeader(const MP3FrameHeader& header);

private:

    bool readAt(std::int64_t offset, void* buffer, std::int32_t count);
    // The check of the header at a file offset; a failure of "" where no
    // frame header can be read at all.
    HeaderCheck checkHeaderAt(std::int64_t offset);
    // Where a stream starts at or after `from`: a header this reader takes
    // whose successor, where its length puts it, passes too (or lies at the
    // end of the data). "ID3" tags on the way are skipped by their size
    // (their bytes go to `tagBytes`); -1 when none is found within `limit`
    // bytes besides the tags. The message of the first unreadable candidate
    // goes to `failure`, the message of the first stream this reader
    // cannot take (four frames in a row) to `streamFailure`, which ends the
    // search; two or three such frames are passed over, and their message
    // goes to `streamFailure` only when no stream is found.
    std::int64_t findStream(std::int64_t from, std::int64_t limit, const char** failure, const char** streamFailure,
                            std::int64_t* tagBytes);
    // How many frames in a row, up to four, start with a header this reader
    // cannot take.
    std::int32_t foreignRun(std::int64_t at, const std::uint8_t* header);
    // The bytes of a tag that other taggers append (APE, Lyrics3) ending at
    // `end`, or 0.
    std::int64_t trailingTagBytes(std::int64_t end);
    std::int64_t findFirstFrame();
    void scan();
    bool adoptStoredIndex(const std::int32_t* stored, std::int32_t storedCount);
    bool frameHeaderPasses(std::int64_t offset);
    // Whether the main-data area of `frame + 1` continues the bit reservoir
    // of `frame`: the two adjoin (framesAdjoin), or bytes were put between
    // them (meetsAcross) and the frames whose main data lies before those
    // bytes decode from it (stretchDataChecks). Main data never crosses
    // such a break.
    bool reservoirRunsOn(std::int32_t frame);
    bool isInfoFrame(std::int32_t frame);
    // A frame's header byte 1 (version, layer, CRC), the length of its
    // main-data area, its back-pointer and the bytes of main data its side
    // information declares.
    struct MainDataSpan {
        std::uint8_t headerByte = 0;
        std::int32_t area = 0;
        std::int32_t backPointer = 0;
        std::int32_t bytes = 0;
        std::int32_t bits = 0;  // the part2_3 lengths' sum
    };
    bool mainDataSpan(std::int32_t frame, MainDataSpan& span);
    // Whether the main data of `frame` + 1 begins where that of `frame` ends
    // (or after lame's fill) when the bytes between the two frames are
    // taken out.
    bool meetsAcross(std::int32_t frame);
    // Whether the bytes between the main data of `frame` and of the next,
    // with the stretch taken out, are lame's ancillary fill.
    bool holdsLameFill(std::int32_t frame, const MainDataSpan& before, const MainDataSpan& after);
    // The offset (from the data start) where a frame's own bytes end.
    std::int64_t frameEnd(std::int32_t frame);

    void decodeSpan(std::int32_t first, std::int32_t frames);
    // Clears the transform overlap and the synthesis history of both channels.
    void resetDecodingState();
    bool decodeFrame(std::int32_t frame, float* left, float* right);
    std::int32_t headerBytesOf(std::int32_t frame);
    // `to` holds kMainDataBytes. With `across` at 0 or above, the reservoir
    // runs on across the stretch after that frame and between frames that
    // adjoin, nowhere else.
    bool assembleMainData(std::int32_t frame, std::int32_t backPointer, std::int32_t bytes, std::uint8_t* to,
                          std::int32_t across);
    bool readSideInformation(std::int32_t frame, MP3FrameHeader& header, SideInformation& side);
    bool decodeChannelValues(const std::uint8_t* data, std::int32_t start, std::int32_t end,
                             const MP3FrameHeader& header, SideInformation& side, std::int32_t granule,
                             std::int32_t channel, std::int32_t& nonzeroBound, bool exact);
    // Whether `frame` and the next are neighbours of one stream by the
    // first one's length, neither an Info frame.
    bool framesAdjoin(std::int32_t frame);
    // Whether the frames whose main data lies in the area of `frame`, before
    // the stretch after it, decode from it as it lies.
    bool stretchDataChecks(std::int32_t frame);
    bool frameDataChecks(std::int32_t frame, std::int32_t across);

    std::unique_ptr<File> file_;
    FormatAudio format_;
    std::int32_t dataStart_;
    std::int32_t dataLength_;
    std::int64_t fileSize_ = 0;
    std::int32_t cacheFrames_ = 0;  // the most a read may ask for
    std::int32_t capacity_ = 0;     // cache samples per channel
    float* cache_[2] = {};
    float* result_[2] = {};
    std::vector<std::int32_t> index_;
    std::int32_t frameCount_ = 0;
    std::vector<std::uint8_t> mainData_;
    // The main data of a frame checked while another frame's is gathered.
    std::vector<std::uint8_t> checkData_;
    std::int32_t firstCached_ = -1;
    std::int32_t lastCached_ = -1;
    // By frame of the cached span, 1 where it decoded whole (every granule
    // and channel).
    std::vector<std::uint8_t> wholeFrames_;
    std::int64_t decodedFrames_ = 0;

    // Header plus side-information bytes of each frame (36, or 38 with a
    // CRC word), 0 until read; the walk back through the bit reservoir
    // needs them for frames it does not decode.
    std::vector<std::uint8_t> headerBytes_;
    // Per frame what reservoirRunsOn and isInfoFrame found, once known.
    std::vector<std::uint8_t> frameFacts_;
    // Per frame what frameEnd found, 0 until known.
    std::vector<std::int32_t> frameEnds_;

    // Decoding state: per channel the transform overlap, its sub-band
    // count, the synthesis history and ring position; then scratch, which
    // the checks of the frames before a gap use too (while a frame's main
    // data is gathered, before its own decoding begins).
    std::int32_t overlap_[2][576] = {};
    std::int32_t subbandCount_[2] = {};
    std::int32_t history_[2][512] = {};
    std::int32_t ring_[2] = {};
    std::int8_t scaleFactors_[2][40] = {};
    std::int32_t spectrum_[1152] = {};
    std::int32_t work_[576] = {};
    std::int32_t subbandSamples_[576] = {};
    std::int16_t pcm_[576] = {};
};

#endif

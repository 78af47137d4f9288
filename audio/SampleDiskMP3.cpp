#include "audio/SampleDiskMP3.h"

#include "audio/AlignedFloats.h"
#include "audio/FloatVectors.h"
#include "framework/File.h"
#include "framework/Log.h"
#include "framework/StringException.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr std::int32_t kGranuleSamples = 576;
// Frame header and MPEG-1 stereo side information, without and with CRC.
constexpr std::int32_t kHeaderAndSide = 36;
constexpr std::int32_t kHeaderAndSideWithCrc = 38;
// Zeros behind the assembled main data: the entries' 32-bit look-ahead and
// Huffman decoding that runs past its budget on corrupt side information.
constexpr std::int32_t kMainDataSlack = 2048;
// A frame's main data lies in at most this many frames' areas.
constexpr std::int32_t kMaxPieces = 10;
constexpr std::int32_t kScanChunk = 4096;

// Kilobits per second by MPEG-1 or not, layer code (1 Layer III, 2 Layer
// II, 3 Layer I) less one, and bitrate index; 0 for free format and the
// forbidden index.
constexpr std::int16_t kKilobits[2][3][16] = {
    {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
    {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}},
};

bool isSync(std::uint8_t first, std::uint8_t second) { return first == 0xFF && (second & 0xE0) == 0xE0; }

// Bytes a search looks at in one place: an ID3v2 tag header.
constexpr std::int32_t kProbeBytes = 10;
// A resync that finds no stream within this many bytes ends the scan.
constexpr std::int64_t kLongestResync = std::int64_t{1} << 20;
// Longer than any free-format frame a decoder takes (640 kbit/s at the
// lowest MPEG-1 rate is 2880 bytes).
constexpr std::int32_t kLongestFreeFrame = 4096;
// Damaged stretches logged per scan.
constexpr std::int32_t kLoggedStretches = 20;

// The bytes of the ID3v2 tag (footer included) whose header starts here, or
// 0: "ID3", a version and revision below 0xFF, a syncsafe size.
std::int64_t id3v2TagBytes(const std::uint8_t* bytes) {
    if (std::memcmp(bytes, "ID3", 3) != 0 || bytes[3] == 0xFF || bytes[4] == 0xFF) return 0;
    if (((bytes[6] | bytes[7] | bytes[8] | bytes[9]) & 0x80) != 0) return 0;
    const std::int64_t size = std::int64_t{bytes[6]} << 21 | std::int64_t{bytes[7]} << 14 | std::int64_t{bytes[8]} << 7 | bytes[9];
    return 10 + size + ((bytes[5] & 0x10) != 0 ? 10 : 0);
}

// The length of any MPEG audio frame (Layer I, II or III; MPEG-1, 2 or 2.5;
// any rate and mode) from its four header bytes, or 0 (free format or a
// reserved field): only to tell a stream this reader refuses from stray
// bytes, so that the refusal gives the stream's reason.
std::int32_t mpegFrameBytes(const std::uint8_t* header) {
    const int layer = (header[1] >> 1) & 3;      // 3 Layer I, 2 Layer II, 1 Layer III
    const int version = (header[1] >> 3) & 3;    // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int rateIndex = (header[2] >> 2) & 3;
    if (!isSync(header[0], header[1]) || layer == 0 || version == 1 || rateIndex == 3) return 0;
    const bool mpeg1 = version == 3;
    const std::int32_t bitrate = 1000 * kKilobits[mpeg1 ? 1 : 0][layer - 1][header[2] >> 4];
    if (bitrate == 0) return 0;
    constexpr std::int32_t kRates[3] = {44100, 48000, 32000};
    const std::int32_t rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const std::int32_t padding = (header[2] >> 1) & 1;
    if (layer == 3) return (12 * bitrate / rate + padding) * 4;
    return (layer == 1 && !mpeg1 ? 72 : 144) * bitrate / rate + padding;
}

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return value % divisor < 0 ? quotient - 1 : quotient;
}

}  // namespace

SampleDiskMP3::HeaderCheck SampleDiskMP3::checkHeader(const MP3FrameHeader& header) {
    HeaderCheck check;
    if (header.layer != 1) {
        check.failure = "This is not a Layer 3 MPEG Version 1/2 audio file.";
        return check;
    }
    const std::int32_t bitrate = 1000 * kKilobits[header.id == 1 ? 1 : 0][0][header.bitrate_index & 15];
    if (bitrate == 0) {
        check.failure = "Free (or illegal) bitrate not supported.";
    } else if (header.id != 1 || header.sampling_frequency != 0) {
        check.failure = "For now, the only sample rate supported is 44.1 kHz.";
    } else if (header.mode == 3) {
        check.failure = "For now, mono files are not supported.";
    } else {
        check.frameBytes = 144 * bitrate / 44100 + header.padding_bit;
        check.bitrate = bitrate;
    }
    return check;
}

SampleDiskMP3::SampleDiskMP3(std::unique_ptr<File> file, const FormatAudio& format, std::int32_t dataStart,
                             std::int32_t dataLength, float cacheSeconds, const std::int32_t* storedOffsets,
                             std::int32_t storedCount)
    : file_(std::move(file)), format_(format), dataStart_(dataStart), dataLength_(std::max(dataLength, 0)) {
    if (!format.isCdFormat()) throw StringException("PCM audio must be in CD format: stereo, 44.1 kHz, 16 bits.");
    fileSize_ = file_->size();

    if (storedOffsets == nullptr || !adoptStoredIndex(storedOffsets, storedCount)) scan();
    headerBytes_.assign(static_cast<std::size_t>(frameCount_), 0);
    frameFacts_.assign(static_cast<std::size_t>(frameCount_), 0);

    const double wanted = std::round(static_cast<double>(format_.sampleRate) * static_cast<double>(cacheSeconds));
    const double limit = std::numeric_limits<std::int32_t>::max() - 3 * kSamplesPerFrame;
    cacheFrames_ = static_cast<std::int32_t>(std::clamp(wanted, 0.0, limit));
    capacity_ = cacheFrames_ + 3 * kSamplesPerFrame;
    for (float*& buffer : cache_) {
        buffer = allocateFloats(capacity_);
        zeroFloats(buffer, capacity_);
    }
    mainData_.assign(kMainDataBytes, 0);
    wholeFrames_.assign(static_cast<std::size_t>(capacity_ / kSamplesPerFrame) + 1, 0);
}

SampleDiskMP3::~SampleDiskMP3() {
    for (float* buffer : cache_) releaseAligned(buffer);
}

bool SampleDiskMP3::readAt(std::int64_t offset, void* buffer, std::int32_t count) {
    if (offset < 0 || offset + count > fileSize_) return false;
    return file_->seek(static_cast<int>(offset)) && file_->read(buffer, count);
}

SampleDiskMP3::HeaderCheck SampleDiskMP3::checkHeaderAt(std::int64_t offset) {
    std::uint8_t bytes[8] = {};
    if (!readAt(offset, bytes, 4) || !isSync(bytes[0], bytes[1])) return HeaderCheck{""};
    readAt(offset + 4, bytes + 4, 2);  // the CRC word, when there is one and the file holds it
    MP3FrameHeader header{};
    const std::uint8_t* cursor = bytes;
    if (!checkPrimitive(zaviUnpackFrameHeader_MP3(&cursor, &header))) return HeaderCheck{""};
    return checkHeader(header);
}

std::int64_t SampleDiskMP3::findStream(std::int64_t from, std::int64_t limit, const char** failure,
                                       const char** streamFailure, std::int64_t* tagBytes) {
    const std::int64_t end = std::min<std::int64_t>(fileSize_, std::int64_t{dataStart_} + dataLength_);
    std::uint8_t chunk[kScanChunk + kProbeBytes];
    std::int64_t chunkAt = -1;
    std::int32_t chunkBytes = 0;
    // Tags do not count against the limit: a big cover picture is no damage.
    std::int64_t tagsSkipped = 0;
    for (std::int64_t at = from; at + 1 < end && at - tagsSkipped < from + limit; ++at) {
        if (at + kProbeBytes > chunkAt + chunkBytes) {
            chunkAt = at;
            chunkBytes = static_cast<std::int32_t>(std::min<std::int64_t>(kScanChunk + kProbeBytes, end - at));
            if (!readAt(chunkAt, chunk, chunkBytes)) return -1;
        }
        const std::uint8_t* here = chunk + (at - chunkAt);
        const std::int32_t available = static_cast<std::int32_t>(chunkAt + chunkBytes - at);
        const std::int64_t tag = available >= kProbeBytes ? id3v2TagBytes(here) : 0;
        if (tag > 0) {
            tagsSkipped += std::min(tag, end - at);
            at += tag - 1;
            continue;
        }
        if (!isSync(here[0], here[1])) continue;
        const HeaderCheck check = checkHeaderAt(at);
        if (check.failure == nullptr) {
            const std::int64_t next = at + check.frameBytes;
            if (next >= end || checkHeaderAt(next).failure == nullptr) {
                if (tagBytes != nullptr) *tagBytes = tagsSkipped;
                return at;
            }
            continue;
        }
        if (*check.failure == '\0') continue;
        if (failure != nullptr && *failure == nullptr) *failure = check.failure;
        if (streamFailure != nullptr && *streamFailure == nullptr && available >= 4 && startsStream(at, here)) {
            // A stream of another kind starts here: the file is that stream,
            // whatever false pairs its frames' data may hold.
            *streamFailure = check.failure;
            break;
        }
    }
    if (tagBytes != nullptr) *tagBytes = tagsSkipped;
    return -1;
}

// Whether the header at `at` (one this reader cannot take) starts a stream:
// a header of the same kind follows where its length puts it or, for Layer
// III in free format, whose length no header states, two more follow a frame
// length apart (give or take the padding byte) within the longest frames;
// one chance header of the same kind within 4 KiB is common in audio data.
bool SampleDiskMP3::startsStream(std::int64_t at, const std::uint8_t* header) {
    const auto sameKind = [header](const std::uint8_t* next) {
        return isSync(next[0], next[1]) && (next[1] & 0xFE) == (header[1] & 0xFE) &&
               (next[2] & 0x0C) == (header[2] & 0x0C);
    };
    const std::int32_t length = mpegFrameBytes(header);
    if (length > 0) {
        std::uint8_t successor[4];
        return readAt(at + length, successor, 4) && mpegFrameBytes(successor) > 0 && sameKind(successor);
    }
    const bool freeFormat = isSync(header[0], header[1]) && ((header[1] >> 1) & 3) == 1 &&
                            ((header[1] >> 3) & 3) != 1 && ((header[2] >> 2) & 3) != 3 && (header[2] >> 4) == 0;
    if (!freeFormat) return false;
    std::uint8_t ahead[2 * kLongestFreeFrame + 8];
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(sizeof ahead, fileSize_ - at));
    if (count < 8 || !readAt(at, ahead, count)) return false;
    const auto freeOfItsKind = [&](std::int32_t offset) {
        return offset + 4 <= count && sameKind(ahead + offset) && (ahead[offset + 2] >> 4) == 0;
    };
    for (std::int32_t next = 4; next <= kLongestFreeFrame && next + 4 <= count; ++next) {
        if (!freeOfItsKind(next)) continue;
        for (const std::int32_t third : {2 * next - 1, 2 * next, 2 * next + 1}) {
            if (freeOfItsKind(third)) return true;
        }
    }
    return false;
}

// The first frame's file offset: after an ID3v2 tag at the data start (and
// its footer when flagged), the first header that starts a stream. Junk,
// further tags and false syncs before it (a cover picture holds many) are
// passed over. A stream of another kind (layer, version, rate or mode) met
// first refuses the file with its reason; without any stream the refusal names the first
// header met.
std::int64_t SampleDiskMP3::findFirstFrame() {
    std::int64_t from = dataStart_;
    std::uint8_t tag[10];
    if (readAt(dataStart_, tag, 10) && std::memcmp(tag, "ID3", 3) == 0) {
        const std::int64_t size = std::int64_t{tag[6] & 0x7F} << 21 | std::int64_t{tag[7] & 0x7F} << 14 |
                                  std::int64_t{tag[8] & 0x7F} << 7 | (tag[9] & 0x7F);
        from = dataStart_ + 10 + size + ((tag[5] & 0x10) != 0 ? 10 : 0);
    }
    const char* failure = nullptr;
    const char* streamFailure = nullptr;
    const std::int64_t first =
        findStream(from, std::numeric_limits<std::int64_t>::max() / 2, &failure, &streamFailure, nullptr);
    if (first >= 0) return first;
    if (streamFailure != nullptr) throw StringException(streamFailure);
    if (failure != nullptr) throw StringException(failure);
    throw StringException("No sync found.");
}

// Frame after frame by their lengths. Where a header does not pass (a
// damaged frame, junk, a tag, a second stream's start) the scan resyncs at
// the next stream start and goes on; the index simply leaves the stretch
// out, and decoding never draws main data across it.
void SampleDiskMP3::scan() {
    index_.clear();
    frameCount_ = 0;
    const std::int64_t dataEnd = std::min<std::int64_t>(fileSize_, std::int64_t{dataStart_} + dataLength_);
    std::int64_t at = findFirstFrame();
    std::int32_t stretches = 0;
    while (frameCount_ < kMaxFrames && at - dataStart_ < dataLength_) {
        const HeaderCheck check = checkHeaderAt(at);
        if (check.failure == nullptr) {
            index_.push_back(static_cast<std::int32_t>(at - dataStart_));
            ++frameCount_;
            at += check.frameBytes;
            continue;
        }
        if (at >= dataEnd) break;
        std::int64_t tagBytes = 0;
        const std::int64_t next = findStream(at, kLongestResync, nullptr, nullptr, &tagBytes);
        const std::int64_t skipped = (next >= 0 ? next : dataEnd) - at - tagBytes;
        if (skipped > 0 && ++stretches <= kLoggedStretches) {
            logMessage("Damaged MP3 data: " + std::to_string(skipped) + " bytes skipped at offset " +
                           std::to_string(at) + (next < 0 ? " (the rest of the file)." : "."),
                       __FILE__, __LINE__);
        }
        if (next < 0) break;
        at = next;
    }
    if (frameCount_ == 0) throw StringException("No frames found in MP3 file.");
    // Where the last frame ends, by its length.
    const std::int64_t last = std::int64_t{dataStart_} + index_.back();
    index_.push_back(static_cast<std::int32_t>(last - dataStart_ + checkHeaderAt(last).frameBytes));
}

bool SampleDiskMP3::frameHeaderPasses(std::int64_t offset) {
    std::uint8_t bytes[8] = {};
    if (!readAt(offset, bytes, 4) || !isSync(bytes[0], bytes[1])) return false;
    readAt(offset + 4, bytes + 4, 2);
    MP3FrameHeader header{};
    const std::uint8_t* cursor = bytes;
    return checkPrimitive(zaviUnpackFrameHeader_MP3(&cursor, &header)) && checkHeader(header).failure == nullptr;
}

// The stored index is shifted by how far the first frame moved (a tag added
// or changed in front) and used only when it is plausible throughout and
// its first and last five frames still start with valid headers.
bool SampleDiskMP3::adoptStoredIndex(const std::int32_t* stored, std::int32_t storedCount) {
    if (storedCount < 1 || storedCount > kMaxFrames) return false;
    const std::int64_t shift = findFirstFrame() - dataStart_ - stored[0];
    std::vector<std::int32_t> shifted(static_cast<std::size_t>(storedCount) + 1);
    for (std::int32_t k = 0; k <= storedCount; ++k) {
        const std::int64_t offset = std::int64_t{stored[k]} + shift;
        if (offset < 0 || offset > std::numeric_limits<std::int32_t>::max()) return false;
        if (k > 0 && offset <= shifted[k - 1]) return false;
        if (k < storedCount && offset >= dataLength_) return false;
        shifted[k] = static_cast<std::int32_t>(offset);
    }
    const auto passes = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t k = std::max(from, 0); k <= std::min(to, storedCount - 1); ++k) {
            if (!frameHeaderPasses(std::int64_t{dataStart_} + shifted[k])) return false;
        }
        return true;
    };
    if (!passes(0, 4) || !passes(storedCount - 5, storedCount - 1)) return false;
    index_ = std::move(shifted);
    frameCount_ = storedCount;
    return true;
}

float** SampleDiskMP3::read(std::int32_t position, std::int32_t count, bool readAhead) {
    if (count > cacheFrames_) fatalError("Buffer too small.", __FILE__, __LINE__);
    count = std::max(count, 0);
    std::int64_t first = floorDivide(position, kSamplesPerFrame);
    std::int64_t offset = position - first * kSamplesPerFrame;
    const std::int64_t last = floorDivide(std::int64_t{position} + count, kSamplesPerFrame);
    std::int64_t frames = last - first + 1;
    if (first > 0) {
        // The frame in front refills the bit reservoir and the overlap.
        --first;
        offset += kSamplesPerFrame;
        ++frames;
    }
    if (firstCached_ < 0 || first < firstCached_ || first + frames - 1 > lastCached_) {
        if (readAhead) frames = std::max<std::int64_t>(frames, std::min(kReadAheadFrames, capacity_ / kSamplesPerFrame));
        decodeSpan(static_cast<std::int32_t>(first), static_cast<std::int32_t>(frames));
    }
    const std::int64_t start = (first - firstCached_) * kSamplesPerFrame + offset;
    for (int ch = 0; ch < 2; ++ch) result_[ch] = cache_[ch] + start;
    return result_;
}

// A span that starts inside the cached one, at a frame that decoded whole,
// and ends after it goes on from the decoding state that the cached span
// left (its last frame's): after a frame
// decoded whole the state (the transform overlap of its second granule, the
// synthesis history of its last 16 slots) is the same whatever state it
// began with, so the cached frames from there on are what decoding afresh
// from that frame gives; they move to the front of the cache and decoding
// goes on after them. (The frame in front of a span is never returned
// itself, except frame 0, which always begins from the stream's start.)
void SampleDiskMP3::decodeSpan(std::int32_t first, std::int32_t frames) {
    std::int32_t kept = 0;
    if (first >= firstCached_ && first <= lastCached_ && first + frames - 1 > lastCached_ &&
        lastCached_ < frameCount_ && wholeFrames_[static_cast<std::size_t>(first - firstCached_)] != 0) {
        kept = lastCached_ - first + 1;
        const std::int64_t from = static_cast<std::int64_t>(first - firstCached_) * kSamplesPerFrame;
        for (float* channel : cache_) {
            std::memmove(channel, channel + from, static_cast<std::size_t>(kept) * kSamplesPerFrame * sizeof(float));
        }
        std::memmove(wholeFrames_.data(), wholeFrames_.data() + (first - firstCached_), static_cast<std::size_t>(kept));
    } else {
        std::memset(overlap_, 0, sizeof overlap_);
        std::memset(subbandCount_, 0, sizeof subbandCount_);
        std::memset(history_, 0, sizeof history_);
        std::memset(ring_, 0, sizeof ring_);
    }
    firstCached_ = first;
    lastCached_ = first + frames - 1;
    for (std::int32_t k = kept; k < frames; ++k) {
        const std::int32_t frame = first + k;
        float* left = cache_[0] + static_cast<std::int64_t>(k) * kSamplesPerFrame;
        float* right = cache_[1] + static_cast<std::int64_t>(k) * kSamplesPerFrame;
        zeroFloats(left, kSamplesPerFrame);
        zeroFloats(right, kSamplesPerFrame);
        wholeFrames_[static_cast<std::size_t>(k)] = 0;
        if (frame < 0 || frame >= frameCount_) continue;
        ++decodedFrames_;
        wholeFrames_[static_cast<std::size_t>(k)] = decodeFrame(frame, left, right) ? 1 : 0;
    }
}

std::int32_t SampleDiskMP3::headerBytesOf(std::int32_t frame) {
    std::uint8_t& known = headerBytes_[static_cast<std::size_t>(frame)];
    if (known == 0) {
        std::uint8_t bytes[2];
        if (!readAt(std::int64_t{dataStart_} + index_[static_cast<std::size_t>(frame)], bytes, 2)) return -1;
        known = (bytes[1] & 1) != 0 ? kHeaderAndSide : kHeaderAndSideWithCrc;
    }
    return known;
}

namespace {
// frameFacts_ bits.
constexpr std::uint8_t kInfoKnown = 1, kInfo = 2, kRunsOnKnown = 4, kRunsOn = 8;
}  // namespace

// lame's Info (or Xing) tag, or a VBRI tag, in place of the audio of a
// frame: the stream's table of contents, not main data.
bool SampleDiskMP3::isInfoFrame(std::int32_t frame) {
    std::uint8_t& facts = frameFacts_[static_cast<std::size_t>(frame)];
    if ((facts & kInfoKnown) == 0) {
        std::uint8_t bytes[kHeaderAndSideWithCrc + 4] = {};
        const std::int64_t at = std::int64_t{dataStart_} + index_[static_cast<std::size_t>(frame)];
        bool info = false;
        if (readAt(at, bytes, sizeof bytes)) {
            const std::uint8_t* tag = bytes + ((bytes[1] & 1) != 0 ? kHeaderAndSide : kHeaderAndSideWithCrc);
            info = std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0 ||
                   std::memcmp(bytes + kHeaderAndSide, "VBRI", 4) == 0;
        }
        facts = static_cast<std::uint8_t>(facts | kInfoKnown | (info ? kInfo : 0));
    }
    return (facts & kInfo) != 0;
}

bool SampleDiskMP3::reservoirRunsOn(std::int32_t frame) {
    if (frame < 0 || frame + 1 >= frameCount_) return false;
    std::uint8_t& facts = frameFacts_[static_cast<std::size_t>(frame)];
    if ((facts & kRunsOnKnown) == 0) {
        const std::int64_t at = std::int64_t{dataStart_} + index_[static_cast<std::size_t>(frame)];
        const HeaderCheck check = checkHeaderAt(at);
        const bool runsOn = check.failure == nullptr &&
                            at + check.frameBytes == std::int64_t{dataStart_} + index_[static_cast<std::size_t>(frame) + 1] &&
                            !isInfoFrame(frame) && !isInfoFrame(frame + 1);
        facts = static_cast<std::uint8_t>(facts | kRunsOnKnown | (runsOn ? kRunsOn : 0));
    }
    return (facts & kRunsOn) != 0;
}

// Gathers `bytes` bytes of main data for `frame` into the main-data buffer,
// followed by zeros: they begin backPointer bytes before the frame's own
// main-data area, counted through the areas of the frames before it (each
// running from its header and side information to the next frame), and run
// on through the areas that follow. False, and the frame silent, when they
// would begin before the first frame's area, run past the last indexed
// frame or the MP3 data, lie in more than ten areas, or cross a break of
// the reservoir: a gap the scan left out, or an Info frame, whose bytes
// other decoders never take for audio either.
bool SampleDiskMP3::assembleMainData(std::int32_t frame, std::int32_t backPointer, std::int32_t bytes) {
    std::int32_t piece = frame;
    std::int64_t start = std::int64_t{index_[static_cast<std::size_t>(frame)]} + headerBytesOf(frame);
    std::int64_t remaining = backPointer;
    while (remaining > 0) {
        if (piece == 0 || frame - piece + 1 >= kMaxPieces || !reservoirRunsOn(piece - 1)) return false;
        --piece;
        const std::int32_t header = headerBytesOf(piece);
        if (header < 0) return false;
        const std::int64_t areaEnd = index_[static_cast<std::size_t>(piece) + 1];
        const std::int64_t area = std::max<std::int64_t>(areaEnd - index_[static_cast<std::size_t>(piece)] - header, 0);
        if (area >= remaining) {
            start = areaEnd - remaining;
            remaining = 0;
        } else {
            remaining -= area;
        }
    }
    std::int32_t gathered = 0;
    std::int32_t pieces = 0;
    while (gathered < bytes) {
        if (piece >= frameCount_ || ++pieces > kMaxPieces) return false;
        const std::int64_t areaEnd = index_[static_cast<std::size_t>(piece) + 1];
        const auto take = static_cast<std::int32_t>(std::clamp<std::int64_t>(areaEnd - start, 0, bytes - gathered));
        if (take > 0) {
            if (start + take > dataLength_) return false;
            if (!readAt(std::int64_t{dataStart_} + start, mainData_.data() + gathered, take)) return false;
            gathered += take;
        }
        if (gathered < bytes && !reservoirRunsOn(piece)) return false;
        if (++piece < frameCount_) {
            const std::int32_t header = headerBytesOf(piece);
            if (header < 0) return false;
            start = std::int64_t{index_[static_cast<std::size_t>(piece)]} + header;
        }
    }
    std::memset(mainData_.data() + bytes, 0, kMainDataSlack);
    return true;
}

// Decodes one frame into its slot of 1152 samples per channel, which the
// caller cleared: whatever fails stays silent from there to the end of its
// granule, and later granules keep their places. True when every granule
// and channel came through.
bool SampleDiskMP3::decodeFrame(std::int32_t frame, float* left, float* right) {
    std::uint8_t bytes[kHeaderAndSideWithCrc + 4] = {};
    if (!readAt(std::int64_t{dataStart_} + index_[static_cast<std::size_t>(frame)], bytes, kHeaderAndSideWithCrc) ||
        !isSync(bytes[0], bytes[1])) {
        return false;
    }
    MP3FrameHeader header{};
    const std::uint8_t* cursor = bytes;
    // A stored index is checked on ten frames only; any other frame may be
    // of a kind this reader does not decode.
    if (zaviUnpackFrameHeader_MP3(&cursor, &header) != 0 || checkHeader(header).failure != nullptr) return false;
    headerBytes_[static_cast<std::size_t>(frame)] =
        static_cast<std::uint8_t>(header.protection_bit != 0 ? kHeaderAndSide : kHeaderAndSideWithCrc);

    MP3SideInfo side[4] = {};
    std::int32_t backPointer = 0;
    std::int32_t privateBits = 0;
    std::int32_t scfsi[8] = {};
    if (zaviUnpackSideInfo_MP3(&cursor, side, &backPointer, &privateBits, scfsi, &header) != 0) return false;
    std::int32_t declaredBits = 0;
    for (const MP3SideInfo& record : side) declaredBits += record.part2_3_length;
    const std::int32_t mainBytes = (declaredBits + 7) / 8;
    if (!assembleMainData(frame, backPointer, mainBytes)) return false;

    float* out[2] = {left, right};
    std::int32_t bitStart = 0;
    std::int32_t wholeChannels = 0;
    for (std::int32_t granule = 0; granule < 2; ++granule) {
        MP3SideInfo* records = side + 2 * granule;
        // Each channel's data starts where the declared lengths put it, so a
        // failure in one granule cannot shift the next.
        const std::int32_t granuleStart = bitStart;
        bitStart += records[0].part2_3_length + records[1].part2_3_length;
        std::int32_t bounds[2] = {};
        bool decoded = true;
        std::int32_t channelStart = granuleStart;
        for (std::int32_t ch = 0; ch < 2 && decoded; ++ch) {
            const std::uint8_t* at = mainData_.data() + channelStart / 8;
            std::int32_t bitOffset = channelStart % 8;
            decoded = zaviUnpackScaleFactors_MP3_1u8s(&at, &bitOffset, scaleFactors_[ch], &records[ch], scfsi + 4 * ch,
                                                      &header, granule, ch) == 0;
            if (!decoded) break;
            const auto scaleFactorBits =
                static_cast<std::int32_t>((at - mainData_.data()) * 8 + bitOffset - channelStart);
            decoded = zaviHuffmanDecode_MP3_1u32s(&at, &bitOffset, spectrum_ + kGranuleSamples * ch, &bounds[ch],
                                                  &records[ch], &header,
                                                  records[ch].part2_3_length - scaleFactorBits) == 0;
            channelStart += records[ch].part2_3_length;
        }
        if (!decoded) continue;
        if (zaviReQuantize_MP3_32s_I(spectrum_, bounds, &scaleFactors_[0][0], records, &header, work_) != 0) continue;
        for (std::int32_t ch = 0; ch < 2; ++ch) {
            if (zaviMDCTInv_MP3_32s(spectrum_ + kGranuleSamples * ch, subbandSamples_, overlap_[ch], bounds[ch],
                                    &subbandCount_[ch], records[ch].block_type, records[ch].mixed_block_flag) != 0) {
                break;
            }
            float* slot = out[ch] + granule * kGranuleSamples;
            bool synthesized = true;
            for (std::int32_t t = 0; t < 18 && synthesized; ++t) {
                synthesized = zaviSynthPQMF_MP3_32s16s(subbandSamples_ + 32 * t, pcm_, history_[ch], &ring_[ch], 1) == 0;
                if (synthesized) {
                    for (std::int32_t k = 0; k < 32; ++k) slot[32 * t + k] = static_cast<float>(pcm_[k]) * (1.0f / 32768.0f);
                }
            }
            if (!synthesized) break;
            ++wholeChannels;
        }
    }
    return wholeChannels == 4;
}

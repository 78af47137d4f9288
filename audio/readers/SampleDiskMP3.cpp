#include "audio/readers/SampleDiskMP3.h"

#include "audio/AlignedFloats.h"
#include "audio/FloatVectors.h"
#include "audio/readers/Mp3Stages.h"
#include "framework/files/File.h"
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
// Frames of another kind in a row that make a stream: two or three are
// common in junk (long runs of 0xFF), so that a stream of this reader's
// kind after them is still taken.
constexpr std::int32_t kForeignStreamFrames = 4;
// APE tags: a 32-byte footer (and header) "APETAGEX", then version, size
// (items and footer), item count and flags, little-endian; flag bit 31 says
// that a header precedes the items.
constexpr std::int32_t kApeFooterBytes = 32;
// Lyrics3 tags: "LYRICSBEGIN" ... "LYRICSEND" (version 1, at most 5100
// bytes of lyrics), or "LYRICSBEGIN" ... six size digits and "LYRICS200"
// (version 2, the size counting from "LYRICSBEGIN" to the digits).
constexpr std::int32_t kLyrics3v1Longest = 11 + 5100 + 9;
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

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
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
    // Tags other taggers append end the audio data, as an ID3v1 tag does.
    std::int64_t dataEnd = std::min<std::int64_t>(fileSize_, std::int64_t{dataStart_} + dataLength_);
    for (std::int64_t tag; dataEnd > dataStart_ && (tag = trailingTagBytes(dataEnd)) > 0;) dataEnd -= tag;
    dataLength_ = static_cast<std::int32_t>(std::max<std::int64_t>(dataEnd - dataStart_, 0));

    if (storedOffsets == nullptr || !adoptStoredIndex(storedOffsets, storedCount)) scan();
    headerBytes_.assign(static_cast<std::size_t>(frameCount_), 0);
    frameFacts_.assign(static_cast<std::size_t>(frameCount_), 0);
    frameEnds_.assign(static_cast<std::size_t>(frameCount_), 0);

    const double wanted = std::round(static_cast<double>(format_.sampleRate) * static_cast<double>(cacheSeconds));
    const double limit = std::numeric_limits<std::int32_t>::max() - 3 * kSamplesPerFrame;
    cacheFrames_ = static_cast<std::int32_t>(std::clamp(wanted, 0.0, limit));
    capacity_ = cacheFrames_ + 3 * kSamplesPerFrame;
    for (float*& buffer : cache_) {
        buffer = allocateFloats(capacity_);
        zeroFloats(buffer, capacity_);
    }
    mainData_.assign(kMainDataBytes, 0);
    checkData_.assign(kMainDataBytes, 0);
    wholeFrames_.assign(static_cast<std::size_t>(capacity_ / kSamplesPerFrame) + 1, 0);
}

SampleDiskMP3::~SampleDiskMP3() {
    for (float* buffer : cache_) releaseAligned(buffer);
}

bool SampleDiskMP3::readAt(std::int64_t offset, void* buffer, std::int32_t count) {
    if (offset < 0 || offset + count > fileSize_) return false;
    return file_->seek(static_cast<int>(offset)) && file_->read(buffer, count);
}

// The bytes of an APE tag (version 1 or 2) or a Lyrics3 tag (version 1 or
// 2) that ends at `end` and lies inside the data, or 0.
std::int64_t SampleDiskMP3::trailingTagBytes(std::int64_t end) {
    const std::int64_t room = end - dataStart_;
    std::uint8_t footer[kApeFooterBytes];
    if (room >= kApeFooterBytes && readAt(end - kApeFooterBytes, footer, kApeFooterBytes) &&
        std::memcmp(footer, "APETAGEX", 8) == 0) {
        const std::uint32_t version = littleEndian32(footer + 8);
        const std::int64_t size = littleEndian32(footer + 12);
        const bool header = version == 2000 && (littleEndian32(footer + 20) & 0x80000000u) != 0;
        const std::int64_t bytes = size + (header ? kApeFooterBytes : 0);
        std::uint8_t head[8];
        if ((version == 1000 || version == 2000) && size >= kApeFooterBytes && bytes <= room &&
            (!header || (readAt(end - bytes, head, 8) && std::memcmp(head, "APETAGEX", 8) == 0))) {
            return bytes;
        }
    }
    std::uint8_t tail[15];
    if (room < 20 || !readAt(end - 15, tail, 15)) return 0;
    if (std::memcmp(tail + 6, "LYRICS200", 9) == 0) {
        std::int64_t size = 0;
        for (int k = 0; k < 6; ++k) {
            if (tail[k] < '0' || tail[k] > '9') return 0;
            size = size * 10 + (tail[k] - '0');
        }
        const std::int64_t bytes = size + 15;
        std::uint8_t begin[11];
        return bytes <= room && readAt(end - bytes, begin, 11) && std::memcmp(begin, "LYRICSBEGIN", 11) == 0 ? bytes : 0;
    }
    if (std::memcmp(tail + 6, "LYRICSEND", 9) != 0) return 0;
    // Version 1 states no size: its start is the last "LYRICSBEGIN" in reach.
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(room, kLyrics3v1Longest));
    std::vector<std::uint8_t> reach(static_cast<std::size_t>(count));
    if (!readAt(end - count, reach.data(), count)) return 0;
    for (std::int32_t at = count - 20; at >= 0; --at) {
        if (std::memcmp(reach.data() + at, "LYRICSBEGIN", 11) == 0) return count - at;
    }
    return 0;
}

SampleDiskMP3::HeaderCheck SampleDiskMP3::checkHeaderAt(std::int64_t offset) {
    std::uint8_t bytes[8] = {};
    if (!readAt(offset, bytes, 4) || !isSync(bytes[0], bytes[1])) return HeaderCheck{""};
    readAt(offset + 4, bytes + 4, 2);  // the CRC word, when there is one and the file holds it
    MP3FrameHeader header{};
    const std::uint8_t* cursor = bytes;
    if (!unpackMp3Header(&cursor, &header)) return HeaderCheck{""};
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
    const char* shortRunFailure = nullptr;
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
        if (streamFailure != nullptr && *streamFailure == nullptr && available >= 4) {
            const std::int32_t run = foreignRun(at, here);
            if (run >= kForeignStreamFrames) {
                // A stream of another kind starts here: the file is that
                // stream, whatever false pairs its frames' data may hold.
                *streamFailure = check.failure;
                break;
            }
            // A short run is junk when a stream of this reader's kind
            // follows; the file is refused for it when none does.
            if (run > 1 && shortRunFailure == nullptr) shortRunFailure = check.failure;
        }
    }
    if (streamFailure != nullptr && *streamFailure == nullptr) *streamFailure = shortRunFailure;
    if (tagBytes != nullptr) *tagBytes = tagsSkipped;
    return -1;
}

// How many frames of the kind of the header at `at` (one this reader cannot
// take) follow one another from there, up to kForeignStreamFrames: each
// where the one before puts it by its length or, for Layer III in free
// format, whose length no header states, each a frame length after the one
// before (give or take the padding byte) within the longest frames. One
// chance header of the same kind within 4 KiB is common in audio data.
std::int32_t SampleDiskMP3::foreignRun(std::int64_t at, const std::uint8_t* header) {
    // Mono or not counts as well: mono frames in front of a stereo stream
    // of the same layer and rate are not the stream's start.
    const auto mono = [](const std::uint8_t* bytes) { return (bytes[3] >> 6) == 3; };
    const auto sameKind = [header, &mono](const std::uint8_t* next) {
        return isSync(next[0], next[1]) && (next[1] & 0xFE) == (header[1] & 0xFE) &&
               (next[2] & 0x0C) == (header[2] & 0x0C) && mono(next) == mono(header);
    };
    std::int32_t run = 1;
    if (mpegFrameBytes(header) > 0) {
        std::uint8_t current[4];
        std::memcpy(current, header, 4);
        for (std::int64_t position = at; run < kForeignStreamFrames; ++run) {
            position += mpegFrameBytes(current);
            if (!readAt(position, current, 4) || mpegFrameBytes(current) == 0 || !sameKind(current)) break;
        }
        return run;
    }
    const bool freeFormat = isSync(header[0], header[1]) && ((header[1] >> 1) & 3) == 1 &&
                            ((header[1] >> 3) & 3) != 1 && ((header[2] >> 2) & 3) != 3 && (header[2] >> 4) == 0;
    if (!freeFormat) return run;
    std::uint8_t ahead[(kForeignStreamFrames - 1) * (kLongestFreeFrame + 1) + 8];
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(sizeof ahead, fileSize_ - at));
    if (count < 8 || !readAt(at, ahead, count)) return run;
    const auto freeOfItsKind = [&](std::int32_t offset) {
        return offset + 4 <= count && sameKind(ahead + offset) && (ahead[offset + 2] >> 4) == 0;
    };
    for (std::int32_t next = 4; next <= kLongestFreeFrame && next + 4 <= count && run < kForeignStreamFrames; ++next) {
        if (!freeOfItsKind(next)) continue;
        std::int32_t chained = 2;
        for (std::int32_t position = next; chained < kForeignStreamFrames; ++chained) {
            std::int32_t found = -1;
            for (const std::int32_t candidate : {position + next - 1, position + next, position + next + 1}) {
                if (found < 0 && freeOfItsKind(candidate)) found = candidate;
            }
            if (found < 0) break;
            position = found;
        }
        run = std::max(run, chained);
    }
    return run;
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
    return unpackMp3Header(&cursor, &header) && checkHeader(header).failure == nullptr;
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
        resetDecodingState();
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
        const bool whole = decodeFrame(frame, left, right);
        wholeFrames_[static_cast<std::size_t>(k)] = whole ? 1 : 0;
        // After a frame that did not decode whole the next one starts afresh,
        // as it does when a read starts there: it sounds the same whichever
        // way it is reached.
        if (!whole) resetDecodingState();
    }
}

void SampleDiskMP3::resetDecodingState() {
    std::memset(overlap_, 0, sizeof overlap_);
    std::memset(subbandCount_, 0, sizeof subbandCount_);
    std::memset(history_, 0, sizeof history_);
    std::memset(ring_, 0, sizeof ring_);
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
        bool runsOn = framesAdjoin(frame);
        if (!runsOn && frameEnd(frame) < index_[static_cast<std::size_t>(frame) + 1]) {
            runsOn = !isInfoFrame(frame) && !isInfoFrame(frame + 1) && meetsAcross(frame) && stretchDataChecks(frame);
        }
        facts = static_cast<std::uint8_t>(facts | kRunsOnKnown | (runsOn ? kRunsOn : 0));
    }
    return (facts & kRunsOn) != 0;
}

bool SampleDiskMP3::framesAdjoin(std::int32_t frame) {
    if (frame < 0 || frame + 1 >= frameCount_) return false;
    const std::int64_t at = index_[static_cast<std::size_t>(frame)];
    const HeaderCheck check = checkHeaderAt(dataStart_ + at);
    return check.failure == nullptr && at + check.frameBytes == index_[static_cast<std::size_t>(frame) + 1] &&
           !isInfoFrame(frame) && !isInfoFrame(frame + 1);
}

// Where the scan left a stretch out between two frames, the reservoir runs
// on across it only when the two are neighbours of one stream with bytes
// put between them: the second's main data begins just where the first's
// ends once the stretch is taken out, or after the fill lame writes into
// reservoir bytes that no frame takes. A frame lost in the stretch would
// have taken bytes there or left some, so that its neighbours' data do not
// meet, unless it took just its own area's worth; a stretch as long as one
// frame (at any bit rate) is therefore taken for a damaged frame.
bool SampleDiskMP3::meetsAcross(std::int32_t frame) {
    const std::int64_t stretch = index_[static_cast<std::size_t>(frame) + 1] - frameEnd(frame);
    for (const std::int16_t kilobits : kKilobits[1][0]) {
        const std::int64_t length = 144 * 1000 * std::int64_t{kilobits} / 44100;
        if (kilobits > 0 && (stretch == length || stretch == length + 1)) return false;
    }
    MainDataSpan before, after;
    if (!mainDataSpan(frame, before) || !mainDataSpan(frame + 1, after) || before.headerByte != after.headerByte) {
        return false;
    }
    const std::int32_t left = before.area + before.backPointer - before.bytes;  // reservoir bytes after `frame`
    return after.backPointer == left || (after.backPointer < left && holdsLameFill(frame, before, after));
}

namespace {

// lame's ancillary fill, written after a frame's main data (to its byte's
// end and beyond, the reservoir bytes that no later frame will take) and
// before the next frame's: each run is "LAME" (as many whole bytes as fit),
// its version ("3.100"), then bits alternating 0 and 1. Whether the `count`
// bits from bit `start` of `bytes` are one such run, or two, the second
// beginning on a byte.
bool isLameFill(const std::uint8_t* bytes, std::int32_t start, std::int32_t count) {
    const auto bit = [bytes](std::int32_t at) { return (bytes[at >> 3] >> (7 - (at & 7))) & 1; };
    const auto byteAt = [&bit](std::int32_t at) {
        std::int32_t value = 0;
        for (std::int32_t k = 0; k < 8; ++k) value = value << 1 | bit(at + k);
        return value;
    };
    const auto versionCharacter = [](std::int32_t c) {
        return (c >= '0' && c <= '9') || c == '.' || (c >= 'a' && c <= 'z') || c == ' ' || c == '(' || c == ')';
    };
    constexpr std::int32_t kLongestVersion = 16;
    const std::int32_t end = start + count;
    std::int32_t at = start;
    for (std::int32_t run = 0; run < 2; ++run) {
        std::int32_t named = 0;
        while (named < 4 && end - at >= 8 && byteAt(at) == "LAME"[named]) {
            at += 8;
            ++named;
        }
        for (std::int32_t k = 0; named == 4 && k < kLongestVersion && end - at >= 8 && versionCharacter(byteAt(at)); ++k) {
            at += 8;
        }
        const std::int32_t alternating = at;
        while (at < end && (at == alternating || bit(at) != bit(at - 1))) ++at;
        if (at == end) return true;
        // The next run's "L" (01001100) may carry the alternation on for
        // up to three bits: it starts on the byte where the alternation
        // broke.
        at &= ~7;
        if (run == 1 || at < alternating || at == start) return false;
    }
    return false;
}

}  // namespace

bool SampleDiskMP3::holdsLameFill(std::int32_t frame, const MainDataSpan& before, const MainDataSpan& after) {
    const std::int32_t left = before.area + before.backPointer - before.bytes;
    // Fill bits in the last byte of the first frame's main data.
    const std::int32_t partial = (8 - before.bits % 8) % 8;
    const std::int32_t bytes = left - after.backPointer + (partial > 0 ? 1 : 0);
    return bytes <= kMainDataBytes - kMainDataSlack &&
           assembleMainData(frame + 1, after.backPointer + bytes, bytes, checkData_.data(), frame) &&
           isLameFill(checkData_.data(), (8 - partial) % 8, 8 * bytes - (8 - partial) % 8);
}

// Byte counts alone cannot tell bytes put between two frames from bytes put
// inside the first one, whose area then holds them in place of its own
// bytes. So the frames whose main data lies in the area before the stretch
// (the first frame and those after it that reach back into it) must all
// pass frameDataChecks with the data as it lies once the stretch is taken
// out.
bool SampleDiskMP3::stretchDataChecks(std::int32_t frame) {
    std::int64_t reach = 0;  // bytes from the stretch back to the checked frame's area
    for (std::int32_t checked = frame; checked < frameCount_ && checked - frame < kMaxPieces; ++checked) {
        if (checked > frame) {
            MainDataSpan span;
            if (!mainDataSpan(checked, span)) return false;
            if (span.backPointer <= reach) break;
        }
        if (!frameDataChecks(checked, frame)) return false;
        if (checked > frame) {
            reach += frameEnd(checked) - index_[static_cast<std::size_t>(checked)] - headerBytesOf(checked);
        }
    }
    return true;
}

bool SampleDiskMP3::mainDataSpan(std::int32_t frame, MainDataSpan& span) {
    std::uint8_t bytes[kHeaderAndSideWithCrc + 4] = {};
    if (!readAt(std::int64_t{dataStart_} + index_[static_cast<std::size_t>(frame)], bytes, kHeaderAndSideWithCrc)) {
        return false;
    }
    MP3FrameHeader header{};
    SideInformation side;
    const std::uint8_t* cursor = bytes;
    if (!isSync(bytes[0], bytes[1]) || !unpackMp3Header(&cursor, &header)) return false;
    const HeaderCheck check = checkHeader(header);
    if (check.failure != nullptr || !unpackSideInformation(&cursor, header, side)) return false;
    span.headerByte = bytes[1];
    span.area = check.frameBytes - (header.protection_bit != 0 ? kHeaderAndSide : kHeaderAndSideWithCrc);
    span.backPointer = side.backPointer;
    span.bytes = side.mainDataBytes();
    span.bits = 0;
    for (const MP3SideInfo& record : side.records) span.bits += record.part2_3_length;
    return true;
}

// Where a frame's own bytes end, by its header's length: where the next
// indexed frame begins, unless a stretch was left out after it.
std::int64_t SampleDiskMP3::frameEnd(std::int32_t frame) {
    std::int32_t& known = frameEnds_[static_cast<std::size_t>(frame)];
    if (known == 0) {
        const std::int32_t next = index_[static_cast<std::size_t>(frame) + 1];
        const std::int64_t at = index_[static_cast<std::size_t>(frame)];
        const HeaderCheck check = checkHeaderAt(dataStart_ + at);
        known = check.failure == nullptr ? static_cast<std::int32_t>(std::min<std::int64_t>(at + check.frameBytes, next))
                                         : next;
    }
    return known;
}

// Gathers `bytes` bytes of main data for `frame` into `to`, followed by
// zeros: they begin backPointer bytes before the frame's own main-data area,
// counted through the areas of the frames before it (each running from its
// header and side information to the next frame), and run on through the
// areas that follow. False, and the frame silent, when they would begin
// before the first frame's area, run past the last indexed frame or the MP3
// data, lie in more than ten areas, or cross a break of the reservoir: a gap
// the scan left out, or an Info frame, whose bytes other decoders never take
// for audio either. With `across` at 0 or above, the reservoir runs on
// across the stretch after frame `across` and no other.
bool SampleDiskMP3::assembleMainData(std::int32_t frame, std::int32_t backPointer, std::int32_t bytes,
                                     std::uint8_t* to, std::int32_t across) {
    const auto runsOn = [&](std::int32_t piece) {
        return across < 0 ? reservoirRunsOn(piece) : piece == across || framesAdjoin(piece);
    };
    std::int32_t piece = frame;
    std::int64_t start = std::int64_t{index_[static_cast<std::size_t>(frame)]} + headerBytesOf(frame);
    std::int64_t remaining = backPointer;
    while (remaining > 0) {
        if (piece == 0 || frame - piece + 1 >= kMaxPieces || !runsOn(piece - 1)) return false;
        --piece;
        const std::int32_t header = headerBytesOf(piece);
        if (header < 0) return false;
        const std::int64_t areaEnd = frameEnd(piece);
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
        const std::int64_t areaEnd = frameEnd(piece);
        const auto take = static_cast<std::int32_t>(std::clamp<std::int64_t>(areaEnd - start, 0, bytes - gathered));
        if (take > 0) {
            if (start + take > dataLength_) return false;
            if (!readAt(std::int64_t{dataStart_} + start, to + gathered, take)) return false;
            gathered += take;
        }
        if (gathered < bytes && !runsOn(piece)) return false;
        if (++piece < frameCount_) {
            const std::int32_t header = headerBytesOf(piece);
            if (header < 0) return false;
            start = std::int64_t{index_[static_cast<std::size_t>(piece)]} + header;
        }
    }
    std::memset(to + bytes, 0, kMainDataSlack);
    return true;
}

// The header and side information of a frame this reader decodes.
bool SampleDiskMP3::readSideInformation(std::int32_t frame, MP3FrameHeader& header, SideInformation& side) {
    std::uint8_t bytes[kHeaderAndSideWithCrc + 4] = {};
    if (!readAt(std::int64_t{dataStart_} + index_[static_cast<std::size_t>(frame)], bytes, kHeaderAndSideWithCrc) ||
        !isSync(bytes[0], bytes[1])) {
        return false;
    }
    const std::uint8_t* cursor = bytes;
    // A stored index is checked on ten frames only; any other frame may be
    // of a kind this reader does not decode.
    if (!unpackMp3Header(&cursor, &header) || checkHeader(header).failure != nullptr) return false;
    headerBytes_[static_cast<std::size_t>(frame)] =
        static_cast<std::uint8_t>(header.protection_bit != 0 ? kHeaderAndSide : kHeaderAndSideWithCrc);
    return unpackSideInformation(&cursor, header, side);
}

namespace {
// Zero bytes in a row that no granule's data holds: scale factors of 0 are
// written in as few bits as hold them, and a zero bit in Huffman data is the
// start of a longer code. Zero-filled damage is common.
constexpr std::int32_t kZeroRunOfFiller = 16;
}  // namespace

// The scale factors and Huffman values of one granule and channel, from bit
// `start` to bit `end` of `data`, into scaleFactors_[channel] and the
// channel's half of spectrum_. With `exact` the data must also look like
// what an encoder writes: no run of kZeroRunOfFiller zero bytes; big values
// whose last four hold one above 1 (the quadruples of 0 and ±1 after the
// last larger value go to the cheaper count1 tables); and Huffman data
// that runs to `end`, or at least into the run of one bits that ends there
// (decoded with the bits before that run only, the big values would
// overrun or the last quadruple, which holds a nonzero value where an
// encoder ends the quadruples, would be lost). Encoders that spend every
// bit of a frame without a bit reservoir pad a granule's data with ones,
// which decode as quadruples of zeros and, past the spectrum's end, are
// passed over. Other bits left over or a last quadruple cut short say that
// the data is not what the side information describes.
bool SampleDiskMP3::decodeChannelValues(const std::uint8_t* data, std::int32_t start, std::int32_t end,
                                        const MP3FrameHeader& header, SideInformation& side, std::int32_t granule,
                                        std::int32_t channel, std::int32_t& nonzeroBound, bool exact) {
    MP3SideInfo& record = side.records[2 * granule + channel];
    std::int32_t* spectrum = spectrum_ + kGranuleSamples * channel;
    MainDataCursor at(data, start);
    if (!readScaleFactors(at, scaleFactors_[channel], record, side.scfsi + 4 * channel, header, granule, channel)) {
        return false;
    }
    const MainDataCursor huffmanStart = at;
    if (!decodeHuffmanValues(at, end, spectrum, nonzeroBound, record, header)) return false;
    if (!exact) return true;
    std::int32_t zeros = 0;
    for (std::int32_t byte = start / 8; byte < end / 8; ++byte) {
        zeros = data[byte] == 0 ? zeros + 1 : 0;
        if (zeros == kZeroRunOfFiller) return false;
    }
    const std::int32_t values = 2 * record.big_values;
    if (values >= 4 && std::max({std::abs(spectrum[values - 4]), std::abs(spectrum[values - 3]),
                                 std::abs(spectrum[values - 2]), std::abs(spectrum[values - 1])}) <= 1) {
        return false;
    }
    // Where the run of one bits that ends the data begins.
    std::int32_t dataEnd = end;
    while (dataEnd > huffmanStart.position() && ((data[(dataEnd - 1) / 8] >> (7 - (dataEnd - 1) % 8)) & 1) != 0) {
        --dataEnd;
    }
    if (dataEnd == huffmanStart.position()) return true;
    MainDataCursor again = huffmanStart;
    std::int32_t bound = 0;
    // Only the budget differs from the decode that passed: a failure is the
    // big values overrunning it.
    if (!decodeHuffmanValues(again, dataEnd - 1, work_, bound, record, header)) return true;
    return std::memcmp(work_, spectrum, sizeof work_) != 0;
}

// Whether every granule and channel of a frame decodes from its main data,
// gathered with the reservoir running on across the stretch after frame
// `across` (and between frames that adjoin), and passes the checks of
// decodeChannelValues.
bool SampleDiskMP3::frameDataChecks(std::int32_t frame, std::int32_t across) {
    MP3FrameHeader header{};
    SideInformation side;
    if (!readSideInformation(frame, header, side) ||
        !assembleMainData(frame, side.backPointer, side.mainDataBytes(), checkData_.data(), across)) {
        return false;
    }
    std::int32_t channelStart = 0;
    for (std::int32_t granule = 0; granule < 2; ++granule) {
        for (std::int32_t ch = 0; ch < 2; ++ch) {
            const std::int32_t channelEnd = channelStart + side.records[2 * granule + ch].part2_3_length;
            std::int32_t bound = 0;
            if (!decodeChannelValues(checkData_.data(), channelStart, channelEnd, header, side, granule, ch, bound, true)) {
                return false;
            }
            channelStart = channelEnd;
        }
    }
    return true;
}

// Decodes one frame into its slot of 1152 samples per channel, which the
// caller cleared: whatever fails stays silent from there to the end of its
// granule, and later granules keep their places. True when every granule
// and channel came through.
bool SampleDiskMP3::decodeFrame(std::int32_t frame, float* left, float* right) {
    MP3FrameHeader header{};
    SideInformation side;
    if (!readSideInformation(frame, header, side) ||
        !assembleMainData(frame, side.backPointer, side.mainDataBytes(), mainData_.data(), -1)) {
        return false;
    }
    // Before a stretch the scan left out, the frame's own side information
    // and area may hold bytes put inside it, whose decoding would be noise
    // at any level: such a frame sounds only when every granule and channel
    // passes the checks of decodeChannelValues, and is silent otherwise. (A
    // frame that draws main data across the stretch passed them when the
    // reservoir was found to run on there.)
    const bool verify = frameEnd(frame) < index_[static_cast<std::size_t>(frame) + 1];

    float* out[2] = {left, right};
    std::int32_t granuleStart = 0;
    std::int32_t wholeChannels = 0;
    for (std::int32_t granule = 0; granule < 2; ++granule) {
        const MP3SideInfo* records = side.records + 2 * granule;
        // Each channel's data starts where the declared lengths put it, so a
        // failure in one granule cannot shift the next.
        std::int32_t channelStart = granuleStart;
        granuleStart += records[0].part2_3_length + records[1].part2_3_length;
        std::int32_t bounds[2] = {};
        bool decoded = true;
        for (std::int32_t ch = 0; ch < 2 && decoded; ++ch) {
            const std::int32_t channelEnd = channelStart + records[ch].part2_3_length;
            decoded = decodeChannelValues(mainData_.data(), channelStart, channelEnd, header, side, granule, ch,
                                          bounds[ch], verify);
            channelStart = channelEnd;
        }
        if (!decoded || !requantiseAndDecodeStereo(spectrum_, bounds, scaleFactors_, records, header, work_)) {
            if (!verify) continue;
            zeroFloats(left, kSamplesPerFrame);
            zeroFloats(right, kSamplesPerFrame);
            return false;
        }
        for (std::int32_t ch = 0; ch < 2; ++ch) {
            if (!applyInverseMdct(spectrum_ + kGranuleSamples * ch, subbandSamples_, overlap_[ch], bounds[ch],
                                  subbandCount_[ch], records[ch]) ||
                !synthesiseGranule(subbandSamples_, pcm_, history_[ch], ring_[ch], out[ch] + granule * kGranuleSamples)) {
                break;
            }
            ++wholeChannels;
        }
    }
    return wholeChannels == 4;
}

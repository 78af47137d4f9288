#include "audio/readers/SampleDisk.h"

#include "audio/readers/ID3v2Tag.h"
#include "audio/readers/MetaDataFile.h"
#include "audio/readers/Mp3EndBlock.h"
#include "audio/readers/SampleDiskMP3.h"
#include "audio/readers/SampleDiskPCM.h"
#include "audio/readers/SampleDiskWMA.h"
#include "framework/AudioEngineServices.h"
#include "framework/files/File.h"
#include "framework/files/FileMemory.h"
#include "framework/files/FileUtilities.h"
#include "framework/image/Image.h"
#include "framework/Log.h"
#include "framework/files/ResourceArchive.h"
#include "framework/StringException.h"
#include "framework/Support.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kId3v1Bytes = 128;

// Where meta-data inside the song lies: a stretch of the song file (a WAV
// chunk, or an MP3 block with its stuffing), or bytes a WMA reader handed
// over.
struct Embedded {
    bool present = false;
    std::int64_t offset = 0;
    std::int32_t bytes = 0;  // stuffed bytes of an MP3 block; unused for WAV chunks
    bool stuffed = false;
    std::unique_ptr<FileMemory> held;  // WMA: the attribute's bytes, positioned at 0
};

// What one format's open finds in the song, for the steps every format
// shares: the meta-data, the image, the reader and the hand-over.
struct OpenedSong {
    std::unique_ptr<File> file;          // WAV and MP3 songs
    std::unique_ptr<SampleDiskWMA> wma;  // WMA songs: the reader, which also holds format, meta-data and texts
    FormatAudio format;
    bool mp3Data = false;  // MPEG Layer III frames: an MP3 song, or a WAV one of format tag 85
    std::int64_t dataStart = 0;
    std::int64_t dataBytes = 0;
    Embedded qrt;
    Embedded png;
    // MP3 songs: the ID3v1 tag's 128 bytes and the ID3v2 tag.
    std::uint8_t id3v1[kId3v1Bytes] = {};
    bool hasId3v1 = false;
    std::unique_ptr<ID3v2Tag> id3v2;
    // WMA songs: their texts.
    bool hasWmaText = false;
    ID3Text wmaText;
};

bool readAt(File& file, std::int64_t offset, void* buffer, int count) {
    return offset >= 0 && file.seek(offset) && file.read(buffer, count);
}

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// A File positioned at the embedded data: the WMA reader's bytes, the
// song itself for a WAV chunk (read in place), else a memory file with the
// stuffing undone.
File* positionEmbedded(File* song, const Embedded& where, std::unique_ptr<FileMemory>& memory) {
    if (where.held != nullptr) return where.held.get();
    if (!where.stuffed) {
        if (!song->seek(where.offset)) throw StringException("Unexpected end of file.");
        return song;
    }
    memory = std::make_unique<FileMemory>(where.bytes);
    if (!song->seek(where.offset)) throw StringException("Unexpected end of file.");
    memory->readFrom(*song, where.bytes, true);
    memory->seek(0);
    return memory.get();
}

// A WMA attribute copied into a memory file positioned at 0; null when the
// song does not carry it.
std::unique_ptr<FileMemory> wmaAttribute(SampleDiskWMA& song, bool qrt) {
    std::int32_t size = 0;
    if (!(qrt ? song.qrtSize(size) : song.pngSize(size))) return nullptr;
    auto memory = std::make_unique<FileMemory>(size);
    song.readAttributes(qrt ? memory.get() : nullptr, qrt ? nullptr : memory.get());
    memory->seek(0);
    return memory;
}

OpenedSong openWav(const std::string& path, bool absolute) {
    OpenedSong song;
    song.file.reset(openFile(path, absolute, false));
    std::uint8_t head[12];
    if (!song.file->seek(0) || !song.file->read(head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        throw StringException("Not a valid .wav file.");
    }
    const WavLayout layout = SampleDisk::parseWav(*song.file);
    song.format = layout.format;
    if (layout.isMp3) song.format.bitsPerSample = 16;
    song.mp3Data = layout.isMp3;
    song.dataStart = layout.dataStart;
    song.dataBytes = layout.dataBytes;
    if (layout.hasQrt) song.qrt = {true, layout.qrtOffset, 0, false, nullptr};
    if (layout.hasPng) song.png = {true, layout.pngOffset, 0, false, nullptr};
    return song;
}

OpenedSong openMp3(const std::string& path, bool absolute) {
    OpenedSong song;
    song.file.reset(openFile(path, absolute, false));
    File& file = *song.file;
    const Mp3EndBlock block = Mp3EndBlock::find(
        file.size(),
        [&file](std::int64_t at, void* buffer, std::size_t count) {
            return readAt(file, at, buffer, static_cast<int>(count));
        },
        true);
    if (block.hasBlock) {
        const std::int64_t qrtAt = block.blockStart + Mp3EndBlock::kMarkBytes;
        const auto qrtBytes = static_cast<std::int32_t>(block.qrtSize);
        const auto pngBytes = static_cast<std::int32_t>(block.pngSize);
        if (qrtBytes > 0) song.qrt = {true, qrtAt, qrtBytes, true, nullptr};
        if (pngBytes > 0) song.png = {true, qrtAt + qrtBytes, pngBytes, true, nullptr};
    }
    song.hasId3v1 = block.hasId3v1 && readAt(file, file.size() - kId3v1Bytes, song.id3v1, kId3v1Bytes);
    try {
        if (file.seek(0)) song.id3v2 = std::make_unique<ID3v2Tag>(file);
    } catch (const StringException&) {
        // A song without a tag, or with one this reader does not take,
        // still plays.
        song.id3v2.reset();
    }
    song.mp3Data = true;
    song.dataBytes = block.dataEnd;
    return song;
}

// A WMA song must be named absolutely (else a fatal stop).
OpenedSong openWma(const std::string& path, bool absolute, bool metaOnly, float cacheSeconds) {
    if (!isWmaAvailable()) {
        throw StringException("For WMA support, please install the latest version of Windows Media Player. ");
    }
    if (!absolute) fatalError("Trying to open a WMA file that is not alien.", __FILE__, __LINE__);
    OpenedSong song;
    song.wma = std::make_unique<SampleDiskWMA>(path, FormatAudio(), cacheSeconds, !metaOnly);
    song.qrt.held = wmaAttribute(*song.wma, true);
    song.qrt.present = song.qrt.held != nullptr;
    song.png.held = wmaAttribute(*song.wma, false);
    song.png.present = song.png.held != nullptr;
    song.wmaText = *song.wma->tags();
    song.hasWmaText = true;
    song.format = *song.wma->format();
    return song;
}

OpenedSong openByExtension(const std::string& name, const std::string& path, bool absolute, bool metaOnly,
                           float cacheSeconds) {
    if (hasWavExtension(name)) return openWav(path, absolute);
    if (hasMp3Extension(name)) return openMp3(path, absolute);
    if (hasWmaExtension(name)) return openWma(path, absolute, metaOnly, cacheSeconds);
    throw StringException("The extension of the audio file must be .wav, .mp3 or .wma");
}

std::unique_ptr<AudioFileReader> makeReader(OpenedSong& song, const SongRecords& records, float cacheSeconds) {
    if (song.wma != nullptr) return std::move(song.wma);
    if (song.mp3Data) {
        // MP3 data inside a WAV file starts within its first 2 GiB in any
        // song of twenty minutes.
        if (song.dataStart > INT32_MAX) throw StringException("Corrupt MP3 file.");
        const auto start = static_cast<std::int32_t>(song.dataStart);
        const auto bytes = static_cast<std::int32_t>(std::min<std::int64_t>(song.dataBytes, INT32_MAX));
        const std::int32_t* stored = records.frameCount > 0 ? records.frames.data() : nullptr;
        return std::make_unique<SampleDiskMP3>(std::move(song.file), song.format, start, bytes, cacheSeconds, stored,
                                               records.frameCount);
    }
    return std::make_unique<SampleDiskPCM>(std::move(song.file), song.format, song.dataStart, song.dataBytes,
                                           cacheSeconds);
}

}  // namespace

WavLayout SampleDisk::parseWav(File& file) {
    WavLayout layout;
    std::uint8_t head[12];
    if (!file.seek(0) || !file.read(head, 12) || std::memcmp(head, "RIFF", 4) != 0) {
        throw StringException("The .WAV file is not a RIFF file.");
    }
    if (std::memcmp(head + 8, "WAVE", 4) != 0) throw StringException("The .WAV file is not a WAVE file.");

    const std::int64_t fileSize = file.size();
    std::int64_t position = 12;
    char id[5] = {};
    std::uint32_t size = 0;
    // The next chunk header at `position`; false at the end of the file.
    auto nextHeader = [&]() {
        std::uint8_t header[8];
        if (!readAt(file, position, header, 8)) return false;
        std::memcpy(id, header, 4);
        size = littleEndian32(header + 4);
        const std::int64_t body = position + 8;
        if (std::strcmp(id, "qrt ") == 0 && !layout.hasQrt) {
            layout.hasQrt = true;
            layout.qrtOffset = body;
        } else if (std::strcmp(id, "png ") == 0 && !layout.hasPng) {
            layout.hasPng = true;
            layout.pngOffset = body;
        }
        return true;
    };
    // Past the body and its pad byte; false when the body passes the end. A
    // missing pad at the very end is no fault.
    auto skipBody = [&]() {
        const std::int64_t bodyEnd = position + 8 + size;
        if (bodyEnd > fileSize) return false;
        position = std::min<std::int64_t>(bodyEnd + (size & 1u), fileSize);
        return true;
    };

    for (;;) {
        if (!nextHeader()) throw StringException("The .WAV file does not contain a FMT chunk");
        if (std::strcmp(id, "fmt ") == 0 && size >= 16) break;
        if (!skipBody()) throw StringException("The .WAV file does not contain a FMT chunk");
    }
    std::uint8_t fields[16];
    if (!readAt(file, position + 8, fields, 16)) throw StringException("The .WAV file does not contain a FMT chunk");
    const int tag = fields[0] | fields[1] << 8;
    if (tag != 1 && tag != 85) throw StringException("The .WAV audio format is neither PCM, nor MP3.");
    layout.isMp3 = tag == 85;
    layout.format.channels = fields[2] | fields[3] << 8;
    layout.format.sampleRate = static_cast<std::int32_t>(littleEndian32(fields + 4));
    layout.format.bitsPerSample = fields[14] | fields[15] << 8;
    if (!skipBody()) throw StringException("The .WAV file does not contain a DATA chunk");

    for (;;) {
        if (!nextHeader()) throw StringException("The .WAV file does not contain a DATA chunk");
        if (std::strcmp(id, "data") == 0) break;
        if (!skipBody()) throw StringException("The .WAV file does not contain a DATA chunk");
    }
    layout.dataStart = position + 8;
    layout.dataBytes = std::min<std::int64_t>(size, fileSize - layout.dataStart);
    // The chunks after the data only for the meta-data.
    while (!(layout.hasQrt && layout.hasPng) && skipBody() && nextHeader()) {
    }
    return layout;
}

std::unique_ptr<AudioFileReader> SampleDisk::open(const std::string& name, bool absolute, bool metaOnly,
                                                  float cacheSeconds, const SongFileOutputs& outputs) {
    const std::string path = absolute ? name : "samples/" + name;
    OpenedSong song = openByExtension(name, path, absolute, metaOnly, cacheSeconds);

    // Side files win over what the song carries. The records stay apart
    // from the caller's until the open has succeeded; fields without a
    // chunk keep the caller's settings.
    SongRecords records;
    if (outputs.records.settings != nullptr) records.settings = *outputs.records.settings;
    std::unique_ptr<Beats> beats;
    std::unique_ptr<Image> image;
    const std::string qrtSide = withExtension(path, "qrt");
    const std::string pngSide = withExtension(path, "png");
    if (fileExists(qrtSide, absolute)) {
        std::unique_ptr<File> side(openFile(qrtSide, absolute, false));
        beats = std::make_unique<Beats>(readBeats(*side, 44100, records.targets()));
    } else if (song.qrt.present) {
        std::unique_ptr<FileMemory> memory;
        beats = std::make_unique<Beats>(
            readBeats(*positionEmbedded(song.file.get(), song.qrt, memory), 44100, records.targets()));
    }
    std::string imageFailure;
    if (outputs.image != nullptr) {
        // A picture that does not decode refuses the song unless the caller
        // can do without it; the text names the picture, which the user may
        // not know the song has.
        const bool side = fileExists(pngSide, absolute);
        std::unique_ptr<File> file(side ? openFile(pngSide, absolute, false) : nullptr);
        try {
            if (side) {
                image = std::make_unique<Image>(*file);
            } else if (song.png.present) {
                std::unique_ptr<FileMemory> memory;
                image = std::make_unique<Image>(*positionEmbedded(song.file.get(), song.png, memory));
            }
        } catch (const StringException& error) {
            imageFailure = side ? "Cannot read the overview picture " + pngSide + ": " + error.message()
                                : "Cannot read the overview picture inside " + path + ": " + error.message();
            if (outputs.imageFailure == nullptr) throw StringException(imageFailure);
        }
    }

    std::unique_ptr<AudioFileReader> reader;
    if (!metaOnly) {
        reader = makeReader(song, records, cacheSeconds);
        if (reader->length() > kMaxFrames) throw StringException("The length of the audio file exceeds 20 minutes.");
    }

    // Everything succeeded: hand the results over.
    if (outputs.beats != nullptr) *outputs.beats = std::move(beats);
    records.handOver(outputs.records);
    if (outputs.image != nullptr) *outputs.image = std::move(image);
    if (outputs.imageFailure != nullptr) *outputs.imageFailure = std::move(imageFailure);
    if (outputs.hasId3v1 != nullptr) *outputs.hasId3v1 = song.hasId3v1;
    if (outputs.id3v1 != nullptr && song.hasId3v1) std::memcpy(outputs.id3v1, song.id3v1, kId3v1Bytes);
    if (outputs.hasId3v2 != nullptr) *outputs.hasId3v2 = song.id3v2 != nullptr;
    if (outputs.id3v2 != nullptr) *outputs.id3v2 = std::move(song.id3v2);
    if (outputs.hasWmaTags != nullptr) *outputs.hasWmaTags = song.hasWmaText;
    if (outputs.wmaTags != nullptr && song.hasWmaText) *outputs.wmaTags = song.wmaText;
    return reader;
}

void SampleDisk::installSongPreview() {
    setSongPreviewReader([](const std::string& absolutePath) {
        std::unique_ptr<Beats> beats;
        SongTags tags;
        SongFileOutputs outputs;
        outputs.beats = &beats;
        outputs.records.tags = &tags;
        open(absolutePath, true, true, 0.0f, outputs);
        SongPreview preview;
        if (beats != nullptr) {
            preview.hasBeats = true;
            preview.tagBpm = tags.bpm;
            preview.medianBpm = beats->medianBpm();
        }
        return preview;
    });
}

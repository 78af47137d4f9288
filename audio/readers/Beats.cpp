/*
 * Reads and writes a song's beat metadata as a chunked binary file, and edits the beat list held
 * in memory. A file is an 8-byte signature followed by chunks of length, 32-byte name, data and
 * CRC, closed by an "End" chunk. readBeats walks them with nextChunk, which checks each known
 * chunk's CRC and size. readChunk then decodes the chunk into a QrtContents, and only after "End"
 * are the results handed to the caller's targets. metaDataBytes builds the same layout, and
 * writeMetaData puts it on disk through a temporary file. SongRecords bundles the side records and
 * turns them into read targets and write sources.
 */
#include "audio/readers/Beats.h"

#include "audio/AlignedFloats.h"
#include "audio/readers/ID3v2Tag.h"
#include "framework/image/Crc32.h"
#include "framework/files/File.h"
#include "framework/gui/GUIMarkerMap.h"
#include "framework/Log.h"
#include "framework/StringException.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The first 8 bytes of every file: readBeats refuses a file whose head differs, and metaDataBytes
// writes these bytes first.
constexpr std::uint8_t signature[8] = {0x89, 'Q', 'R', 'T', 0x0D, 0x0A, 0x1A, 0x0A};
// Width of each chunk's name field. Names are NUL-padded, and the whole field, not just the text,
// goes into the CRC.
constexpr int nameSize = 32;

const char* const corruptText = "The QRT meta-data is corrupt.";

// Every structural problem (short read, bad length, CRC mismatch, missing fields) ends here, so
// callers see one message; only the sample rate and the beat count have texts of their own.
[[noreturn]] void corrupt() { throw StringException(corruptText); }

// Little-endian, lowest byte first, so bytes 01 02 00 00 give 513. The value is built as uint32 so
// no shift touches a signed sign bit; a value with the top bit set comes back negative.
std::int32_t loadInt32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                     static_cast<std::uint32_t>(bytes[2]) << 16 |
                                     static_cast<std::uint32_t>(bytes[3]) << 24);
}

float loadFloat(const std::uint8_t* bytes) {
    // Takes the same bit pattern that appendFloat stored; memcpy moves the bits without treating a
    // uint32 object as a float.
    std::uint32_t bits = static_cast<std::uint32_t>(loadInt32(bytes));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void appendInt32(std::string& out, std::int32_t value) {
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    // Writes the lowest byte first, matching loadInt32.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFFu));
}

void appendFloat(std::string& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendInt32(out, static_cast<std::int32_t>(bits));
}

// A text field of 128 bytes: the text up to its NUL, zero-filled.
void appendText(std::string& out, const char* text) {
    char field[songTextSize] = {};
    // At most 127 characters are kept, so every written field holds a terminating NUL; longer
    // texts are cut without notice.
    std::size_t length = strnlen(text, songTextSize - 1);
    std::memcpy(field, text, length);
    out.append(field, songTextSize);
}

// Copies a stored 128-byte text; one without a NUL is cut at 127.
void copyText(char* target, const std::uint8_t* field) {
    // strnlen keeps the scan inside the 128-byte field even when it holds no NUL; the target must
    // hold 128 bytes.
    std::size_t length = strnlen(reinterpret_cast<const char*>(field), songTextSize - 1);
    std::memcpy(target, field, length);
    target[length] = '\0';
}

// Appends one whole chunk: length, 32-byte name, data, CRC.
void appendChunk(std::string& out, const char* name, const std::string& data) {
    std::uint8_t nameField[nameSize] = {};
    // Callers pass the short literal names listed in knownNames; the zeroed remainder of the field
    // gives classify its NUL.
    std::memcpy(nameField, name, std::strlen(name));
    // The length counts only the data, not the name field or the CRC.
    appendInt32(out, static_cast<std::int32_t>(data.size()));
    out.append(reinterpret_cast<const char*>(nameField), nameSize);
    out += data;
    // The CRC covers the full 32-byte name field and then the data, the same span nextChunk
    // recomputes.
    appendInt32(out, static_cast<std::int32_t>(computeCrc32(nameField, nameSize,
                                                            reinterpret_cast<const std::uint8_t*>(data.data()),
                                                            static_cast<int>(data.size()))));
}

// Unknown stands for any name not in knownNames; readers skip such chunks.
enum class ChunkKind {
    Unknown, MarkersBeat, TempoFixed, TempoFixed2, Strip, Strip2, Strip3, Id, Id2, Key, Points, Mp3Frames, End
};

struct KnownName {
    const char* name;
    ChunkKind kind;
};

// Matched exactly with strcmp, so "ID" and "ID 2", or "BT Strip" and "BT Strip 2", never match
// each other.
constexpr KnownName knownNames[] = {
    {"Markers Beat", ChunkKind::MarkersBeat}, {"BT Tempo Fixed", ChunkKind::TempoFixed},
    {"BT Tempo Fixed 2", ChunkKind::TempoFixed2}, {"BT Strip", ChunkKind::Strip},
    {"BT Strip 2", ChunkKind::Strip2}, {"BT Strip 3", ChunkKind::Strip3},
    {"ID", ChunkKind::Id}, {"ID 2", ChunkKind::Id2},
    {"Key", ChunkKind::Key}, {"Points", ChunkKind::Points},
    {"MP3 Frames", ChunkKind::Mp3Frames}, {"End", ChunkKind::End},
};

// A name matches up to and including its NUL; what follows is ignored.
ChunkKind classify(const std::uint8_t* name) {
    const char* text = reinterpret_cast<const char*>(name);
    // A field with no NUL in its 32 bytes cannot be handed to strcmp, so it counts as unknown and
    // is skipped.
    if (strnlen(text, nameSize) == nameSize) return ChunkKind::Unknown;
    for (const KnownName& known : knownNames)
        if (std::strcmp(text, known.name) == 0) return known.kind;
    return ChunkKind::Unknown;
}

// The smallest data length that holds a known chunk's fixed fields.
std::int64_t fieldBytes(ChunkKind kind) {
    // Each size is the number of bytes the matching reader loads before any part whose size
    // varies; e.g. Id is five 128-byte texts plus a 4-byte float, 644 bytes. Readers of Markers
    // Beat, Points and MP3 Frames check their varying parts again.
    switch (kind) {
        case ChunkKind::MarkersBeat: return 8;
        case ChunkKind::TempoFixed:
        case ChunkKind::TempoFixed2:
        case ChunkKind::Strip3: return 4;
        case ChunkKind::Strip: return 16;
        case ChunkKind::Strip2: return 8;
        case ChunkKind::Id: return 5 * songTextSize + 4;
        case ChunkKind::Id2: return songTextSize;
        case ChunkKind::Key: return 8;
        case ChunkKind::Points: return 12;
        case ChunkKind::Mp3Frames: return 8;
        default: return 0;
    }
}

}  // namespace

// ---- Side records -----------------------------------------------------------

void trimBlanks(char* text) {
    // Only the space character is trimmed, at both ends and in place: "  ab " becomes "ab", and a
    // text of only spaces becomes empty.
    std::size_t length = std::strlen(text);
    std::size_t first = 0;
    while (first < length && text[first] == ' ') ++first;
    std::size_t last = length;
    while (last > first && text[last - 1] == ' ') --last;
    // memmove, because source and target overlap when leading spaces are removed.
    std::memmove(text, text + first, last - first);
    text[last - first] = '\0';
}

void SongTags::fromId3v1(const std::uint8_t* block) {
    // Each target needs length + 1 bytes; the copy is cut at its first NUL and then trimmed.
    auto take = [block](char* target, int offset, int length) {
        std::memcpy(target, block + offset, static_cast<std::size_t>(length));
        target[length] = '\0';
        target[strnlen(target, static_cast<std::size_t>(length))] = '\0';
        trimBlanks(target);
    };
    // Offsets follow the ID3v1 block after its three-byte header: 30-byte title, artist and album,
    // a 4-byte year, then a 30-byte comment.
    take(title, 3, 30);
    take(artist, 33, 30);
    take(album, 63, 30);
    take(year, 93, 4);
    take(comment, 97, 30);
}

void SongTags::fromId3v2(const ID3v2Tag& tag) {
    auto take = [](char* target, const char* text) {
        // A missing frame yields an empty field, so no earlier text is left behind.
        if (text == nullptr) text = "";
        std::size_t length = strnlen(text, songTextSize - 1);
        std::memcpy(target, text, length);
        target[length] = '\0';
        trimBlanks(target);
    };
    take(title, tag.title());
    take(artist, tag.artist());
    take(album, tag.album());
    take(comment, tag.comment());
    take(year, tag.year());
}

void SongTags::fillEmptyFromId3v1(const std::uint8_t* block) {
    // Decodes the whole block into a scratch record, then copies only into fields that are still
    // empty, so values already present win.
    SongTags v1;
    v1.fromId3v1(block);
    for (auto [target, source] : {std::pair{title, v1.title}, {artist, v1.artist}, {album, v1.album},
                                  {comment, v1.comment}, {year, v1.year}}) {
        if (target[0] == '\0') std::memcpy(target, source, songTextSize);
    }
}

void PointsRecord::release() {
    releaseAligned(levels);
    releaseAligned(values);
    levels = nullptr;
    values = nullptr;
}

void PointsRecord::fromValues(std::int32_t newSamplesPerLevel, std::int32_t newLevelCount, const float* newLevels,
                              std::int32_t newValueCount, const std::int32_t* newValues) {
    // Both copies are allocated before the record is touched, so a failed allocation throws
    // bad_alloc and leaves the old arrays in place.
    float* levelCopy = newLevelCount > 0 ? tryAllocateFloats(newLevelCount) : nullptr;
    std::int32_t* valueCopy = newValueCount > 0 ? tryAllocateInts(newValueCount) : nullptr;
    if ((newLevelCount > 0 && levelCopy == nullptr) || (newValueCount > 0 && valueCopy == nullptr)) {
        releaseAligned(levelCopy);
        releaseAligned(valueCopy);
        throw std::bad_alloc();
    }
    if (newLevelCount > 0) std::memcpy(levelCopy, newLevels, sizeof(float) * static_cast<std::size_t>(newLevelCount));
    if (newValueCount > 0)
        std::memcpy(valueCopy, newValues, sizeof(std::int32_t) * static_cast<std::size_t>(newValueCount));
    // The old arrays are freed only after the copies are made, so the new data may even come from
    // this record's own arrays.
    release();
    samplesPerLevel = newSamplesPerLevel;
    // A negative count is stored as 0, matching the null array kept for it.
    levelCount = std::max(newLevelCount, 0);
    levels = levelCopy;
    valueCount = std::max(newValueCount, 0);
    values = valueCopy;
}

BeatsReadTargets SongRecords::targets() {
    // Points every target at this record's own members, so readBeats fills a SongRecords directly.
    BeatsReadTargets t;
    t.settings = &settings;
    t.tags = &tags;
    t.hasTags = &hasTags;
    t.label = label;
    t.hasLabel = &hasLabel;
    t.key = &key;
    t.hasKey = &hasKey;
    t.points = &points;
    t.hasPoints = &hasPoints;
    t.frames = &frames;
    t.frameCount = &frameCount;
    return t;
}

void SongRecords::handOver(const BeatsReadTargets& caller) {
    // Settings are always copied; each other record is copied only when present, while its flag is
    // copied either way.
    if (caller.settings != nullptr) *caller.settings = settings;
    if (caller.tags != nullptr && hasTags) *caller.tags = tags;
    if (caller.hasTags != nullptr) *caller.hasTags = hasTags;
    if (caller.label != nullptr && hasLabel) std::memcpy(caller.label, label, songTextSize);
    if (caller.hasLabel != nullptr) *caller.hasLabel = hasLabel;
    if (caller.key != nullptr && hasKey) *caller.key = key;
    if (caller.hasKey != nullptr) *caller.hasKey = hasKey;
    if (caller.points != nullptr && hasPoints) {
        // The caller's old arrays are freed and this record's arrays change owner; resetting ours
        // to empty keeps them from being freed twice.
        caller.points->release();
        *caller.points = points;
        points = PointsRecord{};
    }
    if (caller.hasPoints != nullptr) *caller.hasPoints = hasPoints;
    // frames and frameCount are copied whether or not a frame table was found.
    if (caller.frames != nullptr) *caller.frames = frames;
    if (caller.frameCount != nullptr) *caller.frameCount = frameCount;
}

BeatsWriteSources SongRecords::sources() const {
    BeatsWriteSources s;
    s.settings = &settings;
    // An absent record gives null, so metaDataBytes writes no chunk for it.
    s.tags = hasTags ? &tags : nullptr;
    s.label = hasLabel ? label : nullptr;
    s.key = hasKey ? &key : nullptr;
    s.points = hasPoints ? &points : nullptr;
    return s;
}

// ---- Reading ------------------------------------------------------------------

Beats::Beats(std::int32_t sampleRate) : sampleRate_(sampleRate), beats_(capacity) {}

namespace {

// One known chunk's data, its CRC checked and its fixed fields present.
struct Chunk {
    ChunkKind kind;
    const std::uint8_t* data;
    std::int32_t length;
};

// Everything one read finds. It reaches the caller's targets only after
// "End", so a refused file changes no record and leaks nothing.
struct QrtContents {
    // Settings start from the caller's values, so fields without a chunk in the file stay as they
    // were.
    QrtContents(std::int32_t sampleRate, const BeatsReadTargets& targets)
        : beats(sampleRate),
          settings(targets.settings != nullptr ? *targets.settings : BTSettings()),
          keepFrames(targets.frames != nullptr) {}

    Beats beats;
    BTSettings settings;  // fields without a chunk keep the caller's values
    SongTags tags;
    SongTag2 label;
    MusicalKey key;
    OwnedPoints points;  // freed unless handed over
    // Filled only when keepFrames is true; otherwise it stays empty.
    std::vector<std::int32_t> frames;
    std::int32_t frameCount = 0;
    bool keepFrames;  // the caller takes the frame table; else only its count is checked
    // Set by readChunk; handOver passes each optional record on only when its flag is true.
    bool foundTags = false, foundLabel = false, foundKey = false, foundPoints = false, foundFrames = false;
};

// The next known chunk, skipping unknown ones; false at "End". `data`
// holds the chunk's bytes until the next call.
bool nextChunk(File& file, std::vector<std::uint8_t>& data, Chunk& chunk) {
    // Loops only to pass over unknown chunks; each known chunk returns.
    for (;;) {
        std::uint8_t header[4 + nameSize];
        if (!file.read(header, sizeof header)) corrupt();
        const std::int32_t length = loadInt32(header);
        const std::uint8_t* name = header + 4;
        const ChunkKind kind = classify(name);
        // "End" is accepted from its header alone; its length and CRC are never read.
        if (kind == ChunkKind::End) return false;

        // Bytes left after the header; a chunk needs its data length plus 4 bytes of CRC.
        // Computing in 64 bits keeps a length near the int32 limit from overflowing.
        const std::int64_t left = static_cast<std::int64_t>(file.size()) - file.position();
        if (length < 0 || static_cast<std::int64_t>(length) + 4 > left) corrupt();
        if (kind == ChunkKind::Unknown) {
            // Unknown chunks are skipped with their CRC unchecked.
            if (!file.skip(length + 4)) corrupt();
            continue;
        }
        data.resize(static_cast<std::size_t>(length));
        std::uint8_t stored[4];
        // A zero-length chunk reads no data, only its CRC.
        if ((length > 0 && !file.read(data.data(), length)) || !file.read(stored, 4)) corrupt();
        if (computeCrc32(name, nameSize, data.data(), length) != static_cast<std::uint32_t>(loadInt32(stored)))
            corrupt();
        // After this check each reader may load its fixed fields without testing the length again.
        if (length < fieldBytes(kind)) corrupt();
        chunk = Chunk{kind, data.data(), length};
        return true;
    }
}

// "Markers Beat": the sample rate, the count, then (position, generated)
// pairs in rising order. A repeated chunk replaces the earlier one.
void readMarkersBeat(const Chunk& chunk, Beats& beats) {
    const std::uint8_t* d = chunk.data;
    // Beat positions are frames at the stored rate, so a file written for another rate is refused
    // rather than rescaled.
    if (loadInt32(d) != beats.sampleRate())
        throw StringException("The QRT meta-data refers to an unsupported sample rate.");
    const std::int32_t n = loadInt32(d + 4);
    // Tested before the length check, so an oversized count gets its own message.
    if (n > Beats::capacity) throw StringException("The QRT meta-data counts too many beats.");
    // Needs 8 header bytes plus 8 per beat; 64-bit arithmetic keeps a huge n from wrapping.
    if (n < 0 || 8 + 8 * static_cast<std::int64_t>(n) > chunk.length) corrupt();
    // Clearing here makes a later Markers Beat chunk replace the list rather than extend it.
    beats.clear();
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t position = loadInt32(d + 8 + 8 * i);
        // Positions must rise strictly; an equal or earlier one refuses the whole file.
        if (i > 0 && position <= beats[i - 1].position) corrupt();
        // Only a stored 1 means generated; any other value gives a set beat.
        beats.appendBeat(position, loadInt32(d + 12 + 8 * i) == 1);
    }
}

// The five "BT" chunks, each one field of the beat mapper's settings.
void readBtSettings(const Chunk& chunk, BTSettings& settings) {
    const std::uint8_t* d = chunk.data;
    switch (chunk.kind) {
        case ChunkKind::TempoFixed: settings.bpm = loadFloat(d); break;
        case ChunkKind::TempoFixed2: settings.tempoFixed2 = loadInt32(d); break;
        case ChunkKind::Strip:
            for (int i = 0; i < 4; ++i) settings.strip[i] = loadInt32(d + 4 * i);
            break;
        case ChunkKind::Strip2:
            for (int i = 0; i < 2; ++i) settings.strip2[i] = loadInt32(d + 4 * i);
            break;
        case ChunkKind::Strip3: settings.strip3 = loadInt32(d); break;
        default: break;
    }
}

// "ID": five 128-byte texts and the tag's tempo.
void readId(const Chunk& chunk, SongTags& tags) {
    char* texts[5] = {tags.title, tags.artist, tags.album, tags.comment, tags.year};
    // copyText cuts each text at 127 characters when its field holds no NUL.
    for (int i = 0; i < 5; ++i) copyText(texts[i], chunk.data + songTextSize * i);
    tags.bpm = loadFloat(chunk.data + 5 * songTextSize);
}

// "ID 2": the label text.
void readId2(const Chunk& chunk, SongTag2& label) { copyText(label.label, chunk.data); }

// "Key": tonic 0..11 and mode 0 or 1; anything else is no key.
void readKey(const Chunk& chunk, MusicalKey& key) {
    const std::int32_t tonic = loadInt32(chunk.data);
    const std::int32_t mode = loadInt32(chunk.data + 4);
    // A valid pair maps to index mode * 12 + tonic, e.g. tonic 9 with mode 1 gives 21; any other
    // pair is stored as undefinedKey().
    key = (tonic >= 0 && tonic < 12 && (mode == 0 || mode == 1)) ? MusicalKey::fromIndex(mode * 12 + tonic)
                                                                  : undefinedKey();
}

// "Points": samples per level, m levels of one byte each (padded to a
// multiple of 4), then v int32 values. A repeated chunk replaces the
// earlier one.
void readPoints(const Chunk& chunk, PointsRecord& points) {
    const std::uint8_t* d = chunk.data;
    const std::int32_t samplesPerLevel = loadInt32(d);
    const std::int32_t m = loadInt32(d + 4);
    if (m < 0) corrupt();
    // Levels are padded to whole 4-byte words: m = 5 gives valuesAt = 8 + 4 * 2 = 16.
    const std::int64_t valuesAt = 8 + 4 * ((static_cast<std::int64_t>(m) + 3) / 4);
    // The level bytes end before valuesAt, so this test also covers them.
    if (valuesAt + 4 > chunk.length) corrupt();
    const std::int32_t v = loadInt32(d + valuesAt);
    if (v < 0 || valuesAt + 4 + 4 * static_cast<std::int64_t>(v) > chunk.length) corrupt();
    // Frees the arrays of an earlier Points chunk, so this one replaces it.
    points.release();
    points.samplesPerLevel = samplesPerLevel;
    points.levelCount = m;
    points.valueCount = v;
    if (m > 0) {
        points.levels = tryAllocateFloats(m);
        if (points.levels == nullptr) throw std::bad_alloc();
        // Scales each byte to 0..1, the inverse of the rounding by 255 in metaDataBytes: 255 reads
        // back as about 1.0, and 128 as about 0.502.
        for (std::int32_t i = 0; i < m; ++i) points.levels[i] = d[8 + i] * 0.003921569f;
    }
    if (v > 0) {
        points.values = tryAllocateInts(v);
        if (points.values == nullptr) throw std::bad_alloc();
        for (std::int32_t i = 0; i < v; ++i) points.values[i] = loadInt32(d + valuesAt + 4 + 4 * i);
    }
}

// "MP3 Frames": k, then the k + 1 entries of the frame table (taken only
// when the caller keeps them).
void readMp3Frames(const Chunk& chunk, bool keepFrames, std::vector<std::int32_t>& frames, std::int32_t& frameCount) {
    const std::int32_t k = loadInt32(chunk.data);
    // The table has k + 1 entries after the 4-byte count, so even k = 0 needs 8 bytes.
    if (k < 0 || 4 + 4 * (static_cast<std::int64_t>(k) + 1) > chunk.length) corrupt();
    if (keepFrames) {
        frames.resize(static_cast<std::size_t>(k) + 1);
        for (std::int32_t i = 0; i <= k; ++i) frames[i] = loadInt32(chunk.data + 4 + 4 * i);
    }
    // The count is kept even when the table is not, so a caller can learn k without taking the
    // entries.
    frameCount = k;
}

// Routes each chunk kind to its reader; the found flags mark which optional records handOver may
// pass on.
void readChunk(const Chunk& chunk, QrtContents& read) {
    switch (chunk.kind) {
        case ChunkKind::MarkersBeat: readMarkersBeat(chunk, read.beats); break;
        case ChunkKind::TempoFixed:
        case ChunkKind::TempoFixed2:
        case ChunkKind::Strip:
        case ChunkKind::Strip2:
        case ChunkKind::Strip3: readBtSettings(chunk, read.settings); break;
        case ChunkKind::Id:
            readId(chunk, read.tags);
            read.foundTags = true;
            break;
        case ChunkKind::Id2:
            readId2(chunk, read.label);
            read.foundLabel = true;
            break;
        case ChunkKind::Key:
            readKey(chunk, read.key);
            read.foundKey = true;
            break;
        case ChunkKind::Points:
            readPoints(chunk, read.points.record);
            read.foundPoints = true;
            break;
        case ChunkKind::Mp3Frames:
            readMp3Frames(chunk, read.keepFrames, read.frames, read.frameCount);
            read.foundFrames = true;
            break;
        default: break;
    }
}

// A list without a single set beat was generated whole: take it as set.
void takeWhollyGeneratedAsSet(Beats& beats) {
    bool anySet = false;
    // A single set beat is enough to keep every generated flag as read.
    for (std::int32_t i = 0; i < beats.count(); ++i) anySet = anySet || !beats[i].generated;
    if (!anySet)
        for (std::int32_t i = 0; i < beats.count(); ++i) beats[i].generated = false;
}

void handOver(QrtContents& read, const BeatsReadTargets& targets) {
    // Reached only after "End"; anything earlier may throw, leaving the targets untouched apart
    // from the flags readBeats cleared.
    if (targets.settings != nullptr) *targets.settings = read.settings;
    if (read.foundTags && targets.tags != nullptr) *targets.tags = read.tags;
    if (targets.hasTags != nullptr) *targets.hasTags = read.foundTags;
    if (read.foundLabel && targets.label != nullptr) std::memcpy(targets.label, read.label.label, songTextSize);
    if (targets.hasLabel != nullptr) *targets.hasLabel = read.foundLabel;
    if (read.foundKey && targets.key != nullptr) *targets.key = read.key;
    if (targets.hasKey != nullptr) *targets.hasKey = read.foundKey;
    // The caller's previous arrays are freed and ownership moves over; emptying the local record
    // leaves OwnedPoints nothing to free.
    if (read.foundPoints && targets.points != nullptr) {
        targets.points->release();
        *targets.points = read.points.record;
        read.points.record = PointsRecord();
    }
    if (targets.hasPoints != nullptr) *targets.hasPoints = read.foundPoints;
    // Frames and their count pass on only when the chunk was found; unlike the has-flags, the
    // caller's values otherwise stay unchanged.
    if (read.foundFrames && targets.frames != nullptr) *targets.frames = std::move(read.frames);
    if (read.foundFrames && targets.frameCount != nullptr) *targets.frameCount = read.frameCount;
}

}  // namespace

Beats readBeats(File& file, std::int32_t sampleRate, const BeatsReadTargets& targets) {
    // The has-flags are cleared before anything is read, so a file refused partway leaves them all
    // false.
    for (bool* flag : {targets.hasTags, targets.hasLabel, targets.hasKey, targets.hasPoints})
        if (flag != nullptr) *flag = false;
    QrtContents read(sampleRate, targets);

    std::uint8_t head[8];
    // A short read and a wrong signature give the same corrupt error.
    if (!file.read(head, 8) || std::memcmp(head, signature, 8) != 0) corrupt();
    std::vector<std::uint8_t> data;
    Chunk chunk{};
    while (nextChunk(file, data, chunk)) readChunk(chunk, read);

    // Applied to the final list, after any repeated Markers Beat chunk has replaced earlier ones.
    takeWhollyGeneratedAsSet(read.beats);
    handOver(read, targets);
    // Moved out, since the beats belong to the local record that is about to go away.
    return std::move(read.beats);
}

// ---- Writing ------------------------------------------------------------------

std::string Beats::metaDataBytes(const BeatsWriteSources& sources) const {
    // Chunk order is fixed here: Markers Beat first, then the optional chunks, End last; readBeats
    // accepts the chunks in any order.
    std::string out(reinterpret_cast<const char*>(signature), sizeof signature);
    std::string data;
    appendInt32(data, sampleRate_);
    // The data is rate, count and one (position, 1 or 0) pair per beat, the layout readMarkersBeat
    // checks.
    appendInt32(data, count_);
    for (std::int32_t i = 0; i < count_; ++i) {
        appendInt32(data, beats_[i].position);
        appendInt32(data, beats_[i].generated ? 1 : 0);
    }
    appendChunk(out, "Markers Beat", data);

    // All five BT chunks are written together whenever settings are given.
    if (const BTSettings* settings = sources.settings) {
        data.clear();
        appendFloat(data, settings->bpm);
        appendChunk(out, "BT Tempo Fixed", data);
        data.clear();
        appendInt32(data, settings->tempoFixed2);
        appendChunk(out, "BT Tempo Fixed 2", data);
        data.clear();
        for (std::int32_t value : settings->strip) appendInt32(data, value);
        appendChunk(out, "BT Strip", data);
        data.clear();
        for (std::int32_t value : settings->strip2) appendInt32(data, value);
        appendChunk(out, "BT Strip 2", data);
        data.clear();
        appendInt32(data, settings->strip3);
        appendChunk(out, "BT Strip 3", data);
    }
    if (const SongTags* tags = sources.tags) {
        data.clear();
        for (const char* text : {tags->title, tags->artist, tags->album, tags->comment, tags->year})
            appendText(data, text);
        appendFloat(data, tags->bpm);
        appendChunk(out, "ID", data);
    }
    if (sources.label != nullptr) {
        data.clear();
        appendText(data, sources.label);
        appendChunk(out, "ID 2", data);
    }
    // An undefined key writes no chunk, so reading the file back yields no key at all.
    if (sources.key != nullptr && sources.key->isDefined()) {
        data.clear();
        appendInt32(data, sources.key->tonic());
        appendInt32(data, sources.key->mode());
        appendChunk(out, "Key", data);
    }
    if (const PointsRecord* points = sources.points) {
        data.clear();
        appendInt32(data, points->samplesPerLevel);
        appendInt32(data, points->levelCount);
        // Each level is rounded to the nearest byte and clamped: 0.5 gives trunc(127.5 + 0.5) =
        // 128, while 1.2 gives 255 and -0.3 gives 0.
        for (std::int32_t i = 0; i < points->levelCount; ++i)
            data.push_back(static_cast<char>(
                static_cast<std::uint8_t>(std::clamp(std::trunc(points->levels[i] * 255.0f + 0.5f), 0.0f, 255.0f))));
        // Pads to a 4-byte boundary: 5 levels add 3 zero bytes and 8 add none, matching valuesAt
        // in readPoints.
        data.append(static_cast<std::size_t>((4 - points->levelCount % 4) % 4), '\0');
        appendInt32(data, points->valueCount);
        for (std::int32_t i = 0; i < points->valueCount; ++i) appendInt32(data, points->values[i]);
        appendChunk(out, "Points", data);
    }
    if (sources.frames != nullptr) {
        data.clear();
        appendInt32(data, sources.frameCount);
        // Writes frameCount + 1 entries, the number readMp3Frames expects, so frames must hold
        // that many.
        for (std::int32_t i = 0; i <= sources.frameCount; ++i) appendInt32(data, sources.frames[i]);
        appendChunk(out, "MP3 Frames", data);
    }
    // End carries no data; its CRC covers only the name field.
    appendChunk(out, "End", std::string());
    return out;
}

void Beats::writeMetaData(const std::string& path, const BeatsWriteSources& sources) const {
    std::string bytes = metaDataBytes(sources);
    // A unique name beside the target, renamed over it once complete.
    std::string temporary = platform::temporaryBeside(path);
    // Each failure is told with the system's reason.
    const auto cannot = [&path](const char* what, int error) {
        return StringException(what + path + ": " + platform::writeFailureReason(error) + ".");
    };
    // The target is touched only by the final replace, after the whole file has been written,
    // synced and closed.
    std::unique_ptr<platform::DiskFile> file(platform::DiskFile::open(temporary, platform::DiskFile::Mode::Write));
    // errno is read right after the failed open, before any other call can change it.
    if (!file) throw cannot("Cannot open ", errno);
    bool written = file->write(bytes.data(), bytes.size()) && file->sync();
    // close is evaluated first, so the file is closed even when writing has already failed.
    written = file->close() && written;
    // The error is taken before the file object is destroyed.
    int error = file->lastError();
    file.reset();
    // The replace is attempted only after a complete write; if it fails, the reason comes from
    // errno.
    if (written && !platform::replaceWithTemporary(temporary, path)) {
        written = false;
        error = errno;
    }
    if (!written) {
        // The temporary file is removed on every failure, a failed replace included.
        platform::removeFile(temporary);
        throw cannot("Cannot write ", error);
    }
}

// ---- The beat list ---------------------------------------------------------------

bool Beats::appendBeat(std::int32_t position, bool generated) {
    // Returns false when the list is full and leaves the list unchanged; each caller decides
    // whether to stop.
    if (count_ >= capacity) return false;
    beats_[count_++] = Beat{position, generated};
    return true;
}

std::vector<Beats::BeatLength> Beats::beatLengths() const {
    std::vector<BeatLength> lengths;
    // n beats give n - 1 lengths, each from one beat to the next; fewer than two beats give none.
    for (std::int32_t i = 0; i + 1 < count_; ++i)
        lengths.push_back(BeatLength{beats_[i].position, beats_[i + 1].position - beats_[i].position});
    return lengths;
}

std::int32_t Beats::findBeat(std::int32_t position) const {
    // Returns -1 for an empty list or a position before the first beat; otherwise the index of the
    // last beat at or before position.
    if (count_ == 0 || position < beats_[0].position) return -1;
    std::int32_t lo = 0;
    std::int32_t hi = count_ - 1;
    // Keeps beats_[lo] at or before position. For beats at 100, 200, 300 and position 250, mid 1
    // moves lo to 1, the loop stops, and 250 < 300 gives 1.
    while (hi - lo > 1) {
        std::int32_t mid = (lo + hi) / 2;
        if (position >= beats_[mid].position)
            lo = mid;
        else
            hi = mid;
    }
    // hi may itself be at or before position, e.g. position 300 or any later one, so it is tested
    // first; with a single beat both indices are 0.
    return position >= beats_[hi].position ? hi : lo;
}

float Beats::minimumBpm() const {
    // Fewer than two beats have no gap, so 0 stands for no tempo.
    if (count_ < 2) return 0.0f;
    std::int32_t largest = beats_[1].position - beats_[0].position;
    for (std::int32_t i = 1; i + 1 < count_; ++i) largest = std::max(largest, beats_[i + 1].position - beats_[i].position);
    // The longest gap gives the slowest tempo: at 44100 frames per second, a gap of 22050 gives
    // 120 BPM.
    return static_cast<float>(sampleRate_) * 60.0f / static_cast<float>(largest);
}

float Beats::maximumBpm() const {
    if (count_ < 2) return 0.0f;
    std::int32_t smallest = beats_[1].position - beats_[0].position;
    for (std::int32_t i = 1; i + 1 < count_; ++i) smallest = std::min(smallest, beats_[i + 1].position - beats_[i].position);
    // The shortest gap gives the fastest tempo, by the same frames-per-minute formula.
    return static_cast<float>(sampleRate_) * 60.0f / static_cast<float>(smallest);
}

float Beats::medianBpm() const {
    if (count_ < 2) return 0.0f;
    std::vector<std::int32_t> distances;
    for (std::int32_t i = 0; i + 1 < count_; ++i) distances.push_back(beats_[i + 1].position - beats_[i].position);
    std::sort(distances.begin(), distances.end());
    // With the count_ - 1 gaps sorted, index (count_ - 2) / 2 is the middle one, or the lower
    // middle for an even number: 4 beats give 3 gaps and index 1, and 5 beats give 4 gaps and
    // index 1.
    return static_cast<float>(sampleRate_) * 60.0f / static_cast<float>(distances[(count_ - 2) / 2]);
}

std::int32_t Beats::firstSetBeat() const {
    for (std::int32_t i = 0; i < count_; ++i)
        if (!beats_[i].generated) return i;
    // Returns 0 both for an empty list and for one made only of generated beats.
    return 0;
}

void Beats::prependBeat(std::int32_t position, bool generated) {
    // A beat at or after the current first would break the order; that is a fatal stop, not a
    // skipped beat.
    if (count_ > 0 && position >= beats_[0].position)
        fatalError("Cannot prepend a beat that does not precede in time.", __FILE__, __LINE__);
    if (count_ >= capacity) {
        // A full list only logs the problem and drops the beat.
        logMessage("Too many beats in this song.", __FILE__, __LINE__);
        return;
    }
    // Copies from the end backwards, so the overlapping ranges shift correctly.
    std::copy_backward(beats_.begin(), beats_.begin() + count_, beats_.begin() + count_ + 1);
    beats_[0] = Beat{position, generated};
    ++count_;
}

std::int32_t Beats::dropNegativeBeats() {
    std::int32_t negative = 0;
    while (negative < count_ && beats_[negative].position < 0) ++negative;
    std::copy(beats_.begin() + negative, beats_.begin() + count_, beats_.begin());
    count_ -= negative;
    return count_;
}

std::int32_t Beats::regrid(std::int32_t songLength, float bpm) {
    if (count_ == 0) return 0;
    // Frames per beat: 44100 at 120 BPM gives 22050.
    float beatLength = static_cast<float>(sampleRate_) / bpm * 60.0f;
    std::vector<Beat> grid;
    auto emit = [&grid](std::int32_t position, bool generated) {
        // emit returns false once the grid already holds more than capacity beats, and every loop
        // stops on false.
        if (grid.size() > static_cast<std::size_t>(capacity)) return false;
        grid.push_back(Beat{position, generated});
        return true;
    };
    bool fits = true;
    // Before the first beat, generated beats fill back towards 0 at whole beat lengths: a first
    // beat at 50000 with a length of 22050 gives before = 2, placing beats at 5900 and 27950.
    std::int32_t first = beats_[0].position;
    std::int64_t before = static_cast<std::int64_t>(std::trunc(static_cast<float>(first) / beatLength));
    for (std::int64_t i = 0; fits && i < before; ++i)
        fits = emit(static_cast<std::int32_t>(std::trunc(static_cast<float>(first) -
                                                         static_cast<float>(before - i) * beatLength)),
                    true);
    for (std::int32_t c = 1; fits && c < count_; ++c) {
        std::int32_t a = beats_[c - 1].position;
        std::int32_t b = beats_[c].position;
        // Each gap is split into its nearest whole number of beats, with a fraction above .5
        // rounding up. A gap of 66000 at 22050 is 2.993, so 3 steps: a itself plus generated beats
        // at a + 22050 and a + 44100.
        float e = static_cast<float>(b - a) / beatLength;
        std::int64_t steps = static_cast<std::int64_t>(std::trunc(e));
        if (e - std::floor(e) > 0.5f) ++steps;
        // Original beats are emitted as set, whatever their generated flag was.
        fits = emit(a, false);
        for (std::int64_t j = 1; fits && j < steps; ++j)
            fits = emit(a + static_cast<std::int32_t>(std::trunc(static_cast<float>(j) * beatLength)), true);
    }
    std::int32_t last = beats_[count_ - 1].position;
    if (fits) fits = emit(last, false);
    // After the last beat, generated beats continue at whole beat lengths up to songLength.
    std::int64_t after = static_cast<std::int64_t>(std::trunc(static_cast<float>(songLength - last) / beatLength));
    for (std::int64_t j = 1; fits && j <= after; ++j)
        fits = emit(static_cast<std::int32_t>(std::trunc(static_cast<float>(j) * beatLength)) + last, true);
    // When the grid overflows, the old list stays and 0 is returned; otherwise the grid replaces
    // it.
    if (!fits || grid.size() > static_cast<std::size_t>(capacity)) return 0;
    std::copy(grid.begin(), grid.end(), beats_.begin());
    count_ = static_cast<std::int32_t>(grid.size());
    return count_;
}

void Beats::interpolateGenerated() {
    // s finds the first set beat; generated beats before it are left as they are.
    std::int32_t s = 0;
    while (s < count_ && beats_[s].generated) ++s;
    for (std::int32_t t = s + 1; t < count_; ++t) {
        if (beats_[t].generated) continue;
        // Generated beats between two set beats are spread evenly: set beats at 0 and 3000 with
        // two beats between give a step of 1000, placing them at 1000 and 2000.
        float step = static_cast<float>(beats_[t].position - beats_[s].position) / static_cast<float>(t - s);
        for (std::int32_t c = 1; c < t - s; ++c)
            beats_[s + c].position = beats_[s].position + static_cast<std::int32_t>(std::trunc(static_cast<float>(c) * step));
        // Generated beats after the last set beat are never moved.
        s = t;
    }
}

void Beats::sortAndMerge() {
    if (count_ == 0) return;
    // Sorts by position only; which of two equal positions comes first is unspecified.
    std::sort(beats_.begin(), beats_.begin() + count_,
              [](const Beat& a, const Beat& b) { return a.position < b.position; });
    std::int32_t kept = 1;
    for (std::int32_t i = 1; i < count_; ++i)
        if (static_cast<std::int64_t>(beats_[i].position) - beats_[kept - 1].position > 1000) beats_[kept++] = beats_[i];
    count_ = kept;
}

void Beats::fillMarkerMap(GUIMarkerMap& map) const {
    map.clear();
    // Set beats become markers that are on, and generated beats markers that are off.
    for (std::int32_t i = 0; i < count_; ++i) map.addMarker(!beats_[i].generated, beats_[i].position);
}

void Beats::fromMarkerMap(const GUIMarkerMap& map) {
    std::vector<std::int32_t> set;
    // Only markers that are on are taken, and all of them become set beats; markers that are off
    // are dropped.
    for (int i = 0; i < map.count(); ++i)
        if (map.marker(i).on) set.push_back(map.marker(i).position);
    // Sorted first, so that a list too short for them all keeps the earliest.
    std::sort(set.begin(), set.end());
    clear();
    for (const std::int32_t position : set)
        if (!appendBeat(position, false)) break;
    // Merges markers that lie within 1000 frames of the last kept one into that beat.
    sortAndMerge();
}

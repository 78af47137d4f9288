// Seeded loops of damaged inputs for the meta-data readers: every outcome
// is a well-formed result or one of the reader's own texts, never a read
// past the input, a crash or a leak (the sanitizer build checks the last).
#include "FrameworkTest.h"
#include "MetaDataFixtures.h"
#include "TestEnvironment.h"

#include "audio/readers/Beats.h"
#include "audio/readers/ID3v2Tag.h"
#include "audio/readers/SampleDisk.h"
#include "framework/StringException.h"

#include <cstring>
#include <random>
#include <set>

using fixtures::QrtChunk;
using fixtures::int32le;

namespace {

// Draws all damage from a seeded std::mt19937, so every run repeats the same rounds and a round
// number logged on failure can be replayed.
class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : random_(seed) {}
    // Uniform in [0, n - 1]; n must be at least 1, since n - 1 wraps to the largest unsigned value
    // when n is 0.
    std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_); }
    bool chance(int percent) { return below(100) < static_cast<std::uint32_t>(percent); }
    // Picks one of six edge values around a field's proper value: -1, 0, one below, one above, the
    // largest int32 and the smallest int32.
    std::int32_t hostileValue(std::int32_t proper) {
        const std::int32_t values[] = {-1, 0, proper - 1, proper + 1, 2147483647, static_cast<std::int32_t>(0x80000000u)};
        return values[below(6)];
    }
    // Flips one to three random bits at index from or later and does nothing when no byte lies
    // past from; a bit picked twice flips back.
    void flipBits(std::string& bytes, std::size_t from = 0) {
        if (bytes.size() <= from) return;
        for (std::uint32_t i = 0, n = 1 + below(3); i < n; ++i)
            bytes[from + below(static_cast<std::uint32_t>(bytes.size() - from))] ^= static_cast<char>(1u << below(8));
    }
    // Writes only when four bytes fit, so a chunk cut short is never grown back.
    void setInt32(std::string& bytes, std::size_t at, std::int32_t value) {
        if (at + 4 <= bytes.size()) bytes.replace(at, 4, int32le(value));
    }

private:
    std::mt19937 random_;
};

// The only texts readBeats may throw here; any other text fails the round.
const std::set<std::string> qrtTexts = {"The QRT meta-data is corrupt.",
                                        "The QRT meta-data refers to an unsupported sample rate.",
                                        "The QRT meta-data counts too many beats."};

// Reads the bytes and checks the outcome; returns whether they were read.
bool readsSoundly(const std::string& bytes) {
    auto file = fixtures::memoryFile(bytes);
    BTSettings settings;
    SongTags tags;
    char label[songTextSize];
    MusicalKey key;
    PointsRecord points;
    std::vector<std::int32_t> frames;
    // The flags start uninitialized and are read after a successful read, so the reader must have
    // set each one.
    bool hasTags, hasLabel, hasKey, hasPoints;
    std::int32_t frameCount = -1;
    BeatsReadTargets targets{&settings, &tags, &hasTags, label, &hasLabel, &key, &hasKey, &points, &hasPoints, &frames, &frameCount};
    try {
        Beats beats = readBeats(*file, 44100, targets);
        // Holds for any read that succeeds: the count stays within Beats::capacity and positions
        // strictly increase.
        EXPECT_LE(beats.count(), Beats::capacity);
        for (std::int32_t i = 1; i < beats.count(); ++i) EXPECT_LT(beats[i - 1].position, beats[i].position);
        if (hasTags) {
            // Each text must end before songTextSize, so the two lengths together stay below twice
            // that.
            EXPECT_LT(std::strlen(tags.title) + std::strlen(tags.year), 2u * songTextSize);
        }
        if (hasLabel) {
            EXPECT_LT(std::strlen(label), static_cast<std::size_t>(songTextSize));
        }
        if (hasKey && key.isDefined()) {
            EXPECT_LT(key.index(), 24);
        }
        if (hasPoints) {
            // Touch every element: the sanitizer checks the array bounds.
            float levelSum = 0.0f;
            for (std::int32_t i = 0; i < points.levelCount; ++i) levelSum += points.levels[i];
            // Each level is at most 1, so their sum cannot exceed levelCount.
            EXPECT_LE(levelSum, static_cast<float>(points.levelCount));
            std::int64_t valueSum = 0;
            for (std::int32_t i = 0; i < points.valueCount; ++i) valueSum += points.values[i];
            (void)valueSum;
        }
        if (frameCount >= 0) {
            // frames holds one more entry than frameCount.
            EXPECT_EQ(frames.size(), static_cast<std::size_t>(frameCount) + 1);
        }
        // Releases the arrays on success; on the exception path the reader must already have left
        // them null.
        points.release();
        return true;
    } catch (const StringException& error) {
        EXPECT_TRUE(qrtTexts.count(error.what()) == 1) << error.what();
        EXPECT_EQ(points.levels, nullptr);
        EXPECT_EQ(points.values, nullptr);
        return false;
    }
}

class QrtHostile : public FrameworkTest {};

TEST_F(QrtHostile, TruncationAtEveryChunkBoundaryAndEveryByte) {
    const std::string golden = testing_support::readFile(testing_support::sourceDirectory() + "/tests/audio/data/every-chunk.qrt");
    // Cutting at each chunk boundary gives files that end cleanly between chunks; only the full
    // length may read.
    for (std::size_t boundary : fixtures::qrtChunkBoundaries(golden)) {
        SCOPED_TRACE(boundary);
        // Only the whole file reads; the End chunk's CRC is not needed.
        EXPECT_EQ(readsSoundly(golden.substr(0, boundary)), boundary == golden.size());
    }
    // Every cut more than four bytes short must fail; the last four cuts are left out, in line
    // with the End chunk's CRC not being needed.
    for (std::size_t size = 0; size < golden.size() - 4; ++size) ASSERT_FALSE(readsSoundly(golden.substr(0, size))) << size;
}

TEST_F(QrtHostile, SeededMutationsOfTheGoldenFile) {
    const std::string golden = testing_support::readFile(testing_support::sourceDirectory() + "/tests/audio/data/every-chunk.qrt");
    const std::vector<QrtChunk> chunks = fixtures::parseQrt(golden);
    Mutator mutate(20261210);
    int read = 0;
    const int rounds = 10000;
    for (int round = 0; round < rounds; ++round) {
        std::vector<QrtChunk> damaged = chunks;
        QrtChunk& chunk = damaged[mutate.below(static_cast<std::uint32_t>(damaged.size()))];
        // c_str stops at the first NUL, so noise after it in the name cannot change which case
        // applies.
        const std::string name = chunk.name.c_str();
        switch (mutate.below(7)) {
            case 0:  // bits anywhere in the name or data
                if (mutate.chance(50)) mutate.flipBits(chunk.data); else mutate.flipBits(chunk.name);
                break;
            case 1:  // the chunk length
                chunk.length = mutate.hostileValue(chunk.length);
                break;
            case 2:  // a count inside the chunk
                // Count offsets: Markers Beat at 4 after the rate (proper 5); Points level count
                // at 4 (5) or value count at 16, which is 8 header bytes plus five levels padded
                // to 8 (proper 3); MP3 Frames at 0 (proper 3). Any other chunk is cut to a random
                // length instead.
                if (name == "Markers Beat") mutate.setInt32(chunk.data, 4, mutate.hostileValue(5));
                else if (name == "Points") mutate.setInt32(chunk.data, mutate.chance(50) ? 4 : 16, mutate.hostileValue(mutate.chance(50) ? 5 : 3));
                else if (name == "MP3 Frames") mutate.setInt32(chunk.data, 0, mutate.hostileValue(3));
                else chunk.data.resize(mutate.below(static_cast<std::uint32_t>(chunk.data.size()) + 1));
                break;
            case 3:  // beat positions out of order, or a sample rate off by one
                if (name == "Markers Beat") {
                    // Offsets 8, 16, ... 40 are the five beat positions, each pair 8 bytes after
                    // the 8-byte header; swapping two usually breaks the ascending order, while
                    // equal a and b change nothing.
                    std::size_t a = 8 + 8 * mutate.below(5), b = 8 + 8 * mutate.below(5);
                    std::string first = chunk.data.substr(a, 4);
                    chunk.data.replace(a, 4, chunk.data.substr(b, 4));
                    chunk.data.replace(b, 4, first);
                    // 44101 differs from the 44100 that readBeats is called with.
                    if (mutate.chance(20)) mutate.setInt32(chunk.data, 0, 44101);
                } else {
                    mutate.flipBits(chunk.data);
                }
                break;
            case 4:  // a key outside its table
                // Puts an edge value near 11 at offset 0 or near 1 at offset 4 of the Key data.
                if (name == "Key") mutate.setInt32(chunk.data, mutate.chance(50) ? 0 : 4, mutate.hostileValue(mutate.chance(50) ? 11 : 1));
                else mutate.flipBits(chunk.data);
                break;
            case 5:  // a chunk longer or shorter than its fields
                if (mutate.chance(50)) chunk.data += std::string(mutate.below(9), '\x7f');
                else chunk.data.resize(mutate.below(static_cast<std::uint32_t>(chunk.data.size()) + 1));
                // The length follows the new data, so the damage lands in the fields rather than
                // in the framing.
                chunk.length = static_cast<std::int32_t>(chunk.data.size());
                break;
            default:  // a chunk repeated or dropped
                // Inserting repeats a chunk, which the reader takes as replacing the earlier one;
                // erasing may drop End.
                if (mutate.chance(50)) damaged.insert(damaged.begin() + mutate.below(static_cast<std::uint32_t>(damaged.size())), chunk);
                else damaged.erase(damaged.begin() + mutate.below(static_cast<std::uint32_t>(damaged.size())));
                break;
        }
        // Mostly with fresh CRCs, so that the damage reaches the chunk parsing.
        if (mutate.chance(85))
            for (QrtChunk& each : damaged) fixtures::refreshCrc(each);
        std::string bytes = fixtures::writeQrt(damaged);
        // Three rounds in ten also damage the written file as a whole: cut strictly shorter, up to
        // 63 equal bytes added, or bits flipped.
        switch (mutate.below(10)) {
            case 0: bytes.resize(mutate.below(static_cast<std::uint32_t>(bytes.size()))); break;
            case 1: bytes += std::string(mutate.below(64), static_cast<char>(mutate.below(256))); break;
            case 2: mutate.flipBits(bytes); break;
            default: break;
        }
        if (readsSoundly(bytes)) ++read;
        // Stops at the first failing round and names it, rather than logging the same failure
        // thousands of times.
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            break;
        }
    }
    // The loop reaches both outcomes often.
    EXPECT_GT(read, rounds / 10);
    EXPECT_LT(read, rounds * 9 / 10);
}

TEST_F(QrtHostile, SeededMutationsOfId3v2Tags) {
    using fixtures::Id3Frame;
    using fixtures::Id3Tag;
    const std::set<std::string> texts = {"No ID3v2 identifier at beginning of file.", "ID3v2 tag is not version 3.0 or 4.0.",
                                         "ID3v2 tag corrupt."};
    Mutator mutate(77);
    int read = 0;
    for (int round = 0; round < 4000; ++round) {
        // The version is 3 or 4 at random; the frames give title, comment, artist and year.
        Id3Tag tag{3 + static_cast<int>(mutate.below(2)), 0, 0, "",
                   {{"TIT2", fixtures::textBody("Title")}, {"COMM", fixtures::commentBody("d", "Comment")},
                    {"TPE1", fixtures::textBody("Artist")}, {"TYER", fixtures::textBody("1999")}}};
        tag.padding = static_cast<int>(mutate.below(3) * 10);
        if (mutate.chance(30)) {
            tag.flags |= 0x40;
            // The extended header's size is big-endian for version 3 and syncsafe for version 4.
            tag.extendedHeader = tag.major == 3 ? fixtures::uint32be(6) + std::string(6, '\0') : fixtures::syncsafe(6) + std::string("\x01\x00", 2);
        }
        Id3Frame& frame = tag.frames[mutate.below(4)];
        // Damages one frame's size field, its first flag byte or the tag's size field, or leaves
        // the tag intact.
        switch (mutate.below(4)) {
            case 0: frame.sizeField = static_cast<std::uint32_t>(mutate.hostileValue(static_cast<std::int32_t>(frame.body.size()))); break;
            case 1: frame.flags1 = static_cast<std::uint8_t>(mutate.below(256)); break;
            case 2: tag.sizeField = mutate.below(200); break;
            default: break;
        }
        std::string bytes = fixtures::writeId3(tag) + "\xff\xfb audio";
        if (mutate.chance(50)) mutate.flipBits(bytes);
        if (mutate.chance(20)) bytes.resize(mutate.below(static_cast<std::uint32_t>(bytes.size())));
        auto file = fixtures::memoryFile(bytes);
        try {
            ID3v2Tag read3(*file);
            // Any text the tag reports, when not null, can be no longer than the whole input.
            for (const char* text : {read3.title(), read3.artist(), read3.album(), read3.comment(), read3.year()})
                if (text != nullptr) {
                    EXPECT_LE(std::strlen(text), bytes.size());
                }
            ++read;
        } catch (const StringException& error) {
            // A refused tag must use one of the reader's three texts.
            EXPECT_EQ(texts.count(error.what()), 1u) << error.what();
        }
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            break;
        }
    }
    // More than a quarter of the 4000 rounds must read.
    EXPECT_GT(read, 1000);
}

TEST_F(QrtHostile, SeededMutationsOfRiffHeaders) {
    using fixtures::RiffChunk;
    const std::string golden = testing_support::readFile(testing_support::sourceDirectory() + "/tests/audio/data/every-chunk.qrt");
    const std::set<std::string> texts = {"The .WAV file is not a RIFF file.", "The .WAV file is not a WAVE file.",
                                         "The .WAV file does not contain a FMT chunk",
                                         "The .WAV audio format is neither PCM, nor MP3.",
                                         "The .WAV file does not contain a DATA chunk"};
    // The golden QRT sits in its own chunk among fmt, data and two others, so parseWav must walk
    // several chunks in one file.
    const std::vector<RiffChunk> chunks = {{"junk", "abc"}, {"fmt ", fixtures::fmtBody(1, 2, 44100, 16)},
                                           {"data", std::string(401, '\x11')}, {"qrt ", golden}, {"png ", "p"}};
    Mutator mutate(1810);
    int parsed = 0;
    int withQrt = 0;
    const int rounds = 10000;
    for (int round = 0; round < rounds; ++round) {
        std::vector<RiffChunk> damaged = chunks;
        // In 30 percent of rounds two chunks trade places; both picks may hit the same one.
        if (mutate.chance(30)) std::swap(damaged[mutate.below(5)], damaged[mutate.below(5)]);
        RiffChunk& chunk = damaged[mutate.below(static_cast<std::uint32_t>(damaged.size()))];
        switch (mutate.below(4)) {
            case 0: {
                const std::int64_t values[] = {0xFFFFFFFFll, 0, static_cast<std::int64_t>(chunk.body.size()) - 1,
                                               static_cast<std::int64_t>(chunk.body.size()) + 1, 0x7FFFFFFF, 0xFFFFFFF0ll, 15};
                // Candidates span the largest 32-bit value, zero, one either side of the body
                // size, the largest int32, a value just under the 32-bit maximum and 15; clamping
                // at 0 keeps every candidate non-negative.
                chunk.sizeField = std::max<std::int64_t>(values[mutate.below(7)], 0);
                break;
            }
            case 1: chunk.pad = !chunk.pad; break;
            // Takes the id of one of the original chunks, which may duplicate an id already
            // present.
            case 2: chunk.id = chunks[mutate.below(5)].id; break;  // a repeated chunk
            default: break;
        }
        std::string bytes = fixtures::writeRiff(damaged, mutate.chance(10) ? mutate.hostileValue(100) : -1);
        if (mutate.chance(40)) {
            // Bits in the headers rather than deep in the QRT bytes.
            std::string head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 80));
            mutate.flipBits(head);
            bytes.replace(0, head.size(), head);
        }
        if (mutate.chance(20)) bytes.resize(mutate.below(static_cast<std::uint32_t>(bytes.size()) + 1));
        if (mutate.chance(10)) bytes += std::string(mutate.below(20), '\0');
        auto file = fixtures::memoryFile(bytes);
        try {
            const WavLayout layout = SampleDisk::parseWav(*file);
            ++parsed;
            const auto size = static_cast<std::int64_t>(bytes.size());
            EXPECT_GE(layout.dataStart, 20);
            EXPECT_GE(layout.dataBytes, 0);
            // The data area must start at 20 or later and end within the file.
            EXPECT_LE(std::int64_t{layout.dataStart} + layout.dataBytes, size);
            if (layout.hasQrt) {
                EXPECT_LE(layout.qrtOffset, size);
                ++withQrt;
                // The QRT bytes from qrtOffset on must also behave soundly; either outcome counts.
                readsSoundly(bytes.substr(static_cast<std::size_t>(layout.qrtOffset)));
            }
            if (layout.hasPng) {
                EXPECT_LE(layout.pngOffset, size);
            }
        } catch (const StringException& error) {
            EXPECT_EQ(texts.count(error.what()), 1u) << error.what();
        }
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            break;
        }
    }
    // parseWav must succeed on between 10 and 90 percent of rounds, and find a QRT chunk in more
    // than 5 percent.
    EXPECT_GT(parsed, rounds / 10);
    EXPECT_GT(withQrt, rounds / 20);
    EXPECT_LT(parsed, rounds * 9 / 10);
}

TEST_F(QrtHostile, SeededMutationsOfMp3EndBlocks) {
    const std::string golden = testing_support::readFile(testing_support::sourceDirectory() + "/tests/audio/data/every-chunk.qrt");
    testing_support::TemporaryDirectory directory;
    const std::string path = directory.file("song.mp3");
    const std::string audio(300, 'x');  // never decoded: meta-data only
    const std::string id3v1 = "TAG" + std::string(125, 'v');
    Mutator mutate(3004);
    int withBeats = 0;
    const int rounds = 3000;
    for (int round = 0; round < rounds; ++round) {
        std::string block = fixtures::mp3MetaDataBlock(golden, "\xff\x00png", audio.size());
        // The last 25 bytes of the block are its trailer.
        const std::size_t trailer = block.size() - 25;
        switch (mutate.below(5)) {
            case 0: {  // a size in the trailer, the header or both
                const std::uint32_t values[] = {0, 1, 0x0FFFFFFF, static_cast<std::uint32_t>(golden.size()),
                                                static_cast<std::uint32_t>(block.size()) - 50 - 5};
                const std::string size = fixtures::syncsafe(values[mutate.below(5)]);
                // A size at offset 17 or 21, written as a syncsafe integer into the trailer, the
                // header or both, each with 70 percent chance.
                const std::size_t at = 17 + 4 * mutate.below(2);
                if (mutate.chance(70)) block.replace(trailer + at, 4, size);
                if (mutate.chance(70)) block.replace(at, 4, size);
                break;
            }
            // Sets the top bit in one of the eight bytes from trailer + 17, a bit a syncsafe
            // integer keeps clear.
            case 1: block[trailer + 17 + mutate.below(8)] |= static_cast<char>(0x80); break;
            case 2: mutate.flipBits(block); break;  // the stuffing, the data, the marks
            // Erases one to four bytes anywhere, shifting everything after them.
            case 3: block.erase(mutate.below(static_cast<std::uint32_t>(block.size())), 1 + mutate.below(4)); break;
            default: break;
        }
        std::string bytes = audio + block;
        if (mutate.chance(50)) bytes += id3v1;
        if (mutate.chance(10)) bytes.resize(mutate.below(static_cast<std::uint32_t>(bytes.size()) + 1));
        testing_support::writeFile(path, bytes);
        std::unique_ptr<Beats> beats;
        std::vector<std::int32_t> frames;
        std::int32_t frameCount = -1;
        // open hands beats, frames and frameCount back through outputs, which the checks below
        // inspect.
        SongFileOutputs outputs;
        outputs.beats = &beats;
        outputs.records.frames = &frames;
        outputs.records.frameCount = &frameCount;
        try {
            EXPECT_EQ(SampleDisk::open(path, true, true, 1.0f, outputs), nullptr);
            if (beats) {
                ++withBeats;
                EXPECT_LE(beats->count(), Beats::capacity);
                for (std::int32_t i = 1; i < beats->count(); ++i) EXPECT_LT((*beats)[i - 1].position, (*beats)[i].position);
                if (!frames.empty()) {
                    EXPECT_EQ(frames.size(), static_cast<std::size_t>(frameCount) + 1);
                }
            }
        } catch (const StringException& error) {
            // A refusal must use one of the QRT reader's texts.
            EXPECT_EQ(qrtTexts.count(error.what()), 1u) << error.what();
        }
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            break;
        }
    }
    // Beats must come back in more than 5 percent and fewer than 90 percent of rounds.
    EXPECT_GT(withBeats, rounds / 20);
    EXPECT_LT(withBeats, rounds * 9 / 10);
}

}  // namespace

/*
 * Pins down the QRT meta-data format that readBeats reads and that Beats::metaDataBytes and
 * writeMetaData write. Golden files under tests/audio/data are read into a ReadAll, whose
 * targets() points the reader at every optional record, and are then written back byte for byte.
 * Fixture helpers build chunks from a name and data, and qrtOf closes each list with an End chunk,
 * so lengths, counts and CRCs can be damaged one at a time. The refusal tests check exact
 * exception texts and that a failed read leaves no arrays behind. The writer tests inject system
 * errors through a platform hook and check that the old file survives every failing step.
 */
#include "FrameworkTest.h"
#include "MetaDataFixtures.h"
#include "TestEnvironment.h"

#include "audio/readers/Beats.h"
#include "framework/files/FileDisk.h"
#include "framework/StringException.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

using fixtures::int32le;
using fixtures::memoryFile;
using fixtures::qrtChunk;

namespace {

// Loads a sample file by name from the test data directory under the source tree, as raw bytes.
std::string dataFile(const std::string& name) {
    return testing_support::readFile(testing_support::sourceDirectory() + "/tests/audio/data/" + name);
}

// Everything a read can fill.
struct ReadAll {
    BTSettings settings;
    SongTags tags;
    // The has flags start true and frameCount at -1, so a test can tell whether the reader cleared
    // or set them; after reading the minimal file every flag is expected false and frameCount
    // still -1.
    bool hasTags = true;
    char label[songTextSize] = {};
    bool hasLabel = true;
    MusicalKey key;
    bool hasKey = true;
    PointsRecord points;
    bool hasPoints = true;
    std::vector<std::int32_t> frames;
    // After a read with an MP3 Frames chunk this holds the count, while frames holds one more
    // entry than that: 3 and four offsets in the golden file.
    std::int32_t frameCount = -1;

    // The reader allocates the level and value arrays of points; releasing them here keeps each
    // test, including those that end in an exception, from holding them past its scope.
    ~ReadAll() { points.release(); }
    // Hands out pointers to every member, so the ReadAll must outlive any read that uses them.
    BeatsReadTargets targets() {
        return BeatsReadTargets{&settings, &tags, &hasTags, label, &hasLabel, &key, &hasKey,
                                &points, &hasPoints, &frames, &frameCount};
    }
};

// Reads from an in-memory file at 44100 Hz; without a ReadAll it takes the overload with no
// targets, which still validates the chunks.
Beats readQrt(const std::string& bytes, ReadAll* all = nullptr) {
    auto file = memoryFile(bytes);
    return all != nullptr ? readBeats(*file, 44100, all->targets()) : readBeats(*file, 44100);
}

// Builds a Markers Beat body: rate, beat count, then one position and flag pair per beat, all
// 32-bit little-endian; two beats give 8 + 2 * 8 = 24 bytes.
std::string markersData(const std::vector<std::pair<std::int32_t, std::int32_t>>& beats, std::int32_t rate = 44100) {
    std::string data = int32le(rate) + int32le(static_cast<std::int32_t>(beats.size()));
    for (auto [position, flag] : beats) data += int32le(position) + int32le(flag);
    return data;
}

// The caller's list is const, so End is appended to a copy to make a complete file.
std::string qrtOf(const std::vector<fixtures::QrtChunk>& chunks) {
    std::vector<fixtures::QrtChunk> all = chunks;
    all.push_back(qrtChunk("End", ""));
    return fixtures::writeQrt(all);
}

class QrtFormat : public FrameworkTest {};

TEST_F(QrtFormat, TheMinimalFileIsExactlyNinetySixBytesAndReadsAsAnEmptyList) {
    const std::string minimal = dataFile("empty.qrt");
    // 96 bytes is what a Beats with no beats and no sources writes; the next line requires the
    // writer to produce exactly these bytes.
    ASSERT_EQ(minimal.size(), 96u);
    EXPECT_EQ(Beats(44100).metaDataBytes(), minimal);

    ReadAll all;
    Beats beats = readQrt(minimal, &all);
    EXPECT_EQ(beats.count(), 0);
    // A file with none of the optional chunks clears every has flag that ReadAll preset to true.
    EXPECT_FALSE(all.hasTags || all.hasLabel || all.hasKey || all.hasPoints);
    EXPECT_EQ(all.frameCount, -1);
}

// The golden file is made and checked by tests/audio/qrt_golden.py.
TEST_F(QrtFormat, TheGoldenFileWithEveryChunkIsWrittenByteForByteAndReadBack) {
    const std::string golden = dataFile("every-chunk.qrt");
    ReadAll all;
    Beats beats = readQrt(golden, &all);

    // Positions may be negative and generated alternates, so both flag values must survive the
    // round trip.
    const std::pair<std::int32_t, bool> expected[] = {{-3000, true}, {1000, false}, {23050, true}, {45100, false}, {67150, true}};
    ASSERT_EQ(beats.count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(beats[i].position, expected[i].first) << i;
        EXPECT_EQ(beats[i].generated, expected[i].second) << i;
    }
    EXPECT_EQ(all.settings.bpm, 123.5f);
    EXPECT_EQ(all.settings.tempoFixed2, 0);
    EXPECT_EQ(std::vector<int>(all.settings.strip, all.settings.strip + 4), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(std::vector<int>(all.settings.strip2, all.settings.strip2 + 2), (std::vector<int>{6, 7}));
    EXPECT_EQ(all.settings.strip3, 1);
    ASSERT_TRUE(all.hasTags);
    EXPECT_EQ(std::string(all.tags.title), std::string(126, 'T') + "z");
    EXPECT_STREQ(all.tags.artist, "Artist");
    EXPECT_STREQ(all.tags.album, "Album");
    EXPECT_STREQ(all.tags.comment, "Comment");
    EXPECT_STREQ(all.tags.year, "2024");
    EXPECT_EQ(all.tags.bpm, 128.25f);
    ASSERT_TRUE(all.hasLabel);
    EXPECT_EQ(std::string(all.label), std::string(127, 'L'));
    ASSERT_TRUE(all.hasKey);
    EXPECT_STREQ(all.key.name(), "A Min");
    ASSERT_TRUE(all.hasPoints);
    EXPECT_EQ(all.points.samplesPerLevel, 153);
    ASSERT_EQ(all.points.levelCount, 5);
    const int levelBytes[] = {0, 128, 255, 64, 1};
    // Levels are stored as one byte each and read back as byte times 0.003921569, about 1/255; 255
    // reads as 1 and 128 as about 0.502.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(all.points.levels[i], levelBytes[i] * 0.003921569f) << i;
    ASSERT_EQ(all.points.valueCount, 3);
    EXPECT_EQ(std::vector<int>(all.points.values, all.points.values + 3), (std::vector<int>{7, -1, 100000}));
    EXPECT_EQ(all.frameCount, 3);
    EXPECT_EQ(all.frames, (std::vector<std::int32_t>{0, 417, 835, 1253}));

    // The sources point at what was just read, so writing them must reproduce the golden file
    // exactly; frames.data() with frameCount 3 covers all four entries.
    BeatsWriteSources sources{&all.settings, &all.tags, all.label, &all.key, &all.points, all.frames.data(), all.frameCount};
    EXPECT_EQ(beats.metaDataBytes(sources), golden);

    // The same bytes written to disk satisfy the independent checker.
    testing_support::TemporaryDirectory directory;
    beats.writeMetaData(directory.file("song.qrt"), sources);
    EXPECT_EQ(testing_support::readFile(directory.file("song.qrt")), golden);
    EXPECT_NE(testing_support::runPython("audio/qrt_golden.py", {"check", directory.file("song.qrt")}).find("golden ok"),
              std::string::npos);
}

TEST_F(QrtFormat, TheReaderWorksInPlaceOnADiskFileAndAtAnOffset) {
    testing_support::TemporaryDirectory directory;
    const std::string golden = dataFile("every-chunk.qrt");
    testing_support::writeFile(directory.file("wrapped"), "prefix" + golden + "trailing bytes");
    FileDisk file(directory.file("wrapped"), true, false);
    // "prefix" is six bytes, so seeking to 6 puts the reader on the first golden byte; the
    // trailing bytes after End must not disturb the read.
    ASSERT_TRUE(file.seek(6));
    ReadAll all;
    Beats beats = readBeats(file, 44100, all.targets());
    EXPECT_EQ(beats.count(), 5);
    EXPECT_EQ(all.frameCount, 3);
}

struct PointsCase {
    std::vector<float> levels;
    std::vector<std::uint8_t> stored;
    std::vector<std::int32_t> values;
    // Offset inside the chunk data of the value count: 8 bytes of samplesPerLevel and level count,
    // then the level bytes padded to a multiple of four; 5 levels give 8 + 8 = 16, 0 levels give
    // 8.
    std::size_t valueCountOffset;
};

TEST_F(QrtFormat, PointsRoundTripWithLevelBytesFillersAndValueOffsets) {
    const PointsCase cases[] = {
        {{}, {}, {}, 8},
        {{1.0f}, {255}, {42}, 12},
        {{0.0f, 0.5f, 1.0f, 0.25f}, {0, 128, 255, 64}, {1, 2}, 12},
        {{0.0f, 0.5f, 1.0f, 0.25f, 0.75f}, {0, 128, 255, 64, 191}, {-5, 0, 5, 2147483647}, 16},
    };
    for (const PointsCase& c : cases) {
        SCOPED_TRACE(c.levels.size());
        PointsRecord points;
        points.fromValues(250, static_cast<int>(c.levels.size()), c.levels.data(), static_cast<int>(c.values.size()),
                          c.values.data());
        Beats beats(44100);
        beats.appendBeat(10, false);
        BeatsWriteSources sources;
        sources.points = &points;
        std::string bytes = beats.metaDataBytes(sources);
        // The record's arrays are no longer needed once the bytes exist.
        points.release();

        // Index 1 is expected to be the Points chunk, checked by its first seven name bytes
        // including the NUL that ends the name.
        fixtures::QrtChunk chunk = fixtures::parseQrt(bytes)[1];
        ASSERT_EQ(chunk.name.substr(0, 7), std::string("Points\0", 7));
        // 12 bytes of header and counts, the level bytes rounded up to four, and four bytes per
        // value; the last case gives 12 + 8 + 16 = 36.
        EXPECT_EQ(static_cast<std::size_t>(chunk.length), 12 + (c.levels.size() + 3) / 4 * 4 + 4 * c.values.size());
        for (std::size_t i = 0; i < c.stored.size(); ++i) EXPECT_EQ(static_cast<std::uint8_t>(chunk.data[8 + i]), c.stored[i]);
        EXPECT_EQ(fixtures::loadInt32le(chunk.data, c.valueCountOffset), static_cast<std::int32_t>(c.values.size()));

        ReadAll all;
        readQrt(bytes, &all);
        ASSERT_TRUE(all.hasPoints);
        EXPECT_EQ(all.points.samplesPerLevel, 250);
        ASSERT_EQ(all.points.levelCount, static_cast<int>(c.levels.size()));
        for (std::size_t i = 0; i < c.stored.size(); ++i) EXPECT_EQ(all.points.levels[i], c.stored[i] * 0.003921569f);
        // For 255 the stored factor must land exactly on 1.0f, not just near it.
        if (!c.stored.empty() && c.stored[0] == 255) {
            EXPECT_EQ(all.points.levels[0], 1.0f);
        }
        ASSERT_EQ(all.points.valueCount, static_cast<int>(c.values.size()));
        for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(all.points.values[i], c.values[i]);
    }
}

TEST_F(QrtFormat, TheKeyChunkIsWrittenOnlyForADefinedKey) {
    Beats beats(44100);
    for (const char* name : {"", "C Maj", "B Min"}) {
        MusicalKey key(name);
        BeatsWriteSources sources;
        sources.key = &key;
        ReadAll all;
        readQrt(beats.metaDataBytes(sources), &all);
        // An empty name gives an undefined key, so no Key chunk is written and hasKey ends false
        // while the name read back is still empty.
        EXPECT_EQ(all.hasKey, key.isDefined()) << name;
        EXPECT_STREQ(all.key.name(), name);
    }
}

TEST_F(QrtFormat, TheReadersTextsForARefusedFile) {
    fixtures::QrtChunk badCrc = qrtChunk("Markers Beat", markersData({{5, 0}}));
    // Flipping one CRC bit leaves the chunk otherwise valid, so only the checksum can cause the
    // refusal.
    badCrc.crc ^= 1;
    std::vector<std::pair<std::int32_t, std::int32_t>> tooMany(5001);
    // Positions 0, 10, ... 50000 strictly increase, so only the count of 5001 is at fault.
    for (int i = 0; i < 5001; ++i) tooMany[static_cast<std::size_t>(i)] = {i * 10, 0};
    std::string wrongSignature = dataFile("empty.qrt");
    // Changes the second byte of the otherwise valid minimal file.
    wrongSignature[1] = 'q';

    const std::string corrupt = "The QRT meta-data is corrupt.";
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"CRC mismatch", qrtOf({badCrc}), corrupt},
        {"signature", wrongSignature, corrupt},
        {"foreign rate", qrtOf({qrtChunk("Markers Beat", markersData({{5, 0}}, 48000))}),
         "The QRT meta-data refers to an unsupported sample rate."},
        {"5001 beats", qrtOf({qrtChunk("Markers Beat", markersData(tooMany))}), "The QRT meta-data counts too many beats."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STRING_EXCEPTION(readQrt(c.bytes), c.text);
    }
}

TEST_F(QrtFormat, LengthsCountsAndOrderThatCannotHoldAreCorrupt) {
    // Overrides only the length field, keeping the data and CRC as built.
    auto withLength = [](fixtures::QrtChunk chunk, std::int32_t length) {
        chunk.length = length;
        return chunk;
    };
    // Points with samplesPerLevel 100, five levels in eight padded bytes, value count 2 and values
    // 1 and 2; dropping its last four bytes leaves room for only one value.
    const std::string points5 = int32le(100) + int32le(5) + std::string(8, '\x10') + int32le(2) + int32le(1) + int32le(2);
    // 300 bytes of the golden file stop inside its chunks.
    const std::string cut = dataFile("every-chunk.qrt").substr(0, 300);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"negative length", qrtOf({withLength(qrtChunk("Markers Beat", markersData({})), -1)})},
        {"length past the file", qrtOf({withLength(qrtChunk("BT Strip 3", int32le(1)), 1000)})},
        {"unknown chunk past the file", qrtOf({withLength(qrtChunk("Other", "abcd"), 2147483647)})},
        {"ends before End", cut},
        {"ends inside the signature", std::string("\x89QR", 3)},
        {"no End", fixtures::writeQrt({qrtChunk("Markers Beat", markersData({}))})},
        {"negative beat count", qrtOf({qrtChunk("Markers Beat", int32le(44100) + int32le(-1))})},
        {"more beats than the chunk holds", qrtOf({qrtChunk("Markers Beat", int32le(44100) + int32le(2) + int32le(1) + int32le(0))})},
        {"equal positions", qrtOf({qrtChunk("Markers Beat", markersData({{5, 0}, {5, 0}}))})},
        {"descending positions", qrtOf({qrtChunk("Markers Beat", markersData({{9, 0}, {5, 0}}))})},
        {"short BT Strip", qrtOf({qrtChunk("BT Strip", int32le(1) + int32le(2))})},
        {"short ID", qrtOf({qrtChunk("ID", std::string(643, 'a'))})},
        {"short Key", qrtOf({qrtChunk("Key", int32le(1))})},
        {"negative level count", qrtOf({qrtChunk("Points", int32le(100) + int32le(-4) + int32le(0))})},
        {"levels past the chunk", qrtOf({qrtChunk("Points", int32le(100) + int32le(9) + int32le(0))})},
        {"negative value count", qrtOf({qrtChunk("Points", int32le(100) + int32le(0) + int32le(-1))})},
        {"values past the chunk", qrtOf({qrtChunk("Points", points5.substr(0, points5.size() - 4))})},
        {"negative frame count", qrtOf({qrtChunk("MP3 Frames", int32le(-1) + int32le(0))})},
        {"frames past the chunk", qrtOf({qrtChunk("MP3 Frames", int32le(2) + int32le(0) + int32le(1))})},
    };
    // Even an unknown chunk, which is skipped, must have a length that fits in the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReadAll all;
        all.hasTags = all.hasKey = true;
        EXPECT_STRING_EXCEPTION(readQrt(c.bytes, &all), "The QRT meta-data is corrupt.");
        // A failed read must leave no level or value arrays in the caller's record and no frames.
        EXPECT_EQ(all.points.levels, nullptr);
        EXPECT_EQ(all.points.values, nullptr);
        EXPECT_TRUE(all.frames.empty());
    }
    // The well-formed "Points" of the cases reads.
    ReadAll all;
    readQrt(qrtOf({qrtChunk("Points", points5)}), &all);
    EXPECT_EQ(all.points.valueCount, 2);
}

TEST_F(QrtFormat, ChunkContentsTheReaderToleratesAndHowItTakesThem) {
    // Unknown chunks are skipped without looking at their CRC.
    fixtures::QrtChunk unknown = qrtChunk("Waveform", "whatever");
    unknown.crc = 0;
    // A name's bytes after its NUL mean nothing but are covered by the CRC.
    fixtures::QrtChunk noisyName = qrtChunk("Markers Beat", markersData({{100, 1}, {200, 1}}));
    std::memcpy(noisyName.name.data() + 13, "noise after the NUL", 19);
    fixtures::refreshCrc(noisyName);
    // A longer known chunk is read for its fields.
    fixtures::QrtChunk longStrip = qrtChunk("BT Strip 3", int32le(77) + "extra");
    // Texts without a NUL are cut at 127; an out-of-range key is undefined.
    fixtures::QrtChunk id = qrtChunk("ID", std::string(5 * 128, 'x') + int32le(0));
    // Key data is two 32-bit fields, here 12 and 0.
    fixtures::QrtChunk key = qrtChunk("Key", int32le(12) + int32le(0));

    ReadAll all;
    // Preset so the test can see that a missing BT Strip chunk leaves it unchanged.
    all.settings.strip[1] = 3;
    Beats beats = readQrt(qrtOf({unknown, noisyName, longStrip, id, key}), &all);
    // Both beats were generated: a list without a set beat is taken as set.
    ASSERT_EQ(beats.count(), 2);
    EXPECT_FALSE(beats[0].generated);
    EXPECT_FALSE(beats[1].generated);
    EXPECT_EQ(all.settings.strip3, 77);
    EXPECT_EQ(all.settings.strip[1], 3);  // no "BT Strip": the caller's value stays
    // No chunk here carries the tempo, so bpm is expected to read 120.
    EXPECT_EQ(all.settings.bpm, 120.0f);
    // title is the first 128-byte text and year the fifth; with no NUL in 640 'x' bytes both are
    // cut to 127.
    EXPECT_EQ(std::string(all.tags.title), std::string(127, 'x'));
    EXPECT_EQ(std::string(all.tags.year), std::string(127, 'x'));
    EXPECT_TRUE(all.hasKey);
    EXPECT_FALSE(all.key.isDefined());

    // The noise after the NUL is part of the CRC.
    fixtures::QrtChunk stale = noisyName;
    // Byte 20 of the name lies inside the noise copied from 13 onwards, so only the stale CRC can
    // make the read fail.
    stale.name[20] ^= 0x01;
    EXPECT_STRING_EXCEPTION(readQrt(qrtOf({stale})), "The QRT meta-data is corrupt.");

    // Records read without a target are still checked.
    fixtures::QrtChunk badId = id;
    badId.crc ^= 0x80000000u;
    EXPECT_STRING_EXCEPTION(readQrt(qrtOf({badId})), "The QRT meta-data is corrupt.");
}

TEST_F(QrtFormat, ARepeatedChunkReplacesTheEarlierOne) {
    // Builds a Points chunk with one level byte, three padding bytes and one value equal to level,
    // so each copy can be told apart by its value.
    auto points = [](std::int32_t level) {
        return qrtChunk("Points", int32le(100) + int32le(1) + std::string(1, static_cast<char>(level)) + std::string(3, '\0') +
                                      int32le(1) + int32le(level));
    };
    ReadAll all;
    // Arrays the caller's record held before the read are released too.
    const float old = 0.5f;
    all.points.fromValues(1, 1, &old, 0, nullptr);
    // Markers Beat and Points each appear twice; the later ones, one beat at 7 and value 20, must
    // win.
    Beats beats = readQrt(qrtOf({qrtChunk("Markers Beat", markersData({{1, 0}, {2, 0}, {3, 0}})), points(10),
                                 qrtChunk("Markers Beat", markersData({{7, 0}})), points(20)}),
                          &all);
    ASSERT_EQ(beats.count(), 1);
    EXPECT_EQ(beats[0].position, 7);
    EXPECT_EQ(all.points.valueCount, 1);
    EXPECT_EQ(all.points.values[0], 20);
}

TEST_F(QrtFormat, TheWriterReplacesTheFileWholeOrNotAtAll) {
    testing_support::TemporaryDirectory directory;
    const std::string path = directory.file("song.qrt");
    testing_support::writeFile(path, "old contents");
    Beats beats(44100);
    beats.appendBeat(1234, false);

    // A missing directory fails at opening, with the system's text for ENOENT in quotes.
    EXPECT_STRING_EXCEPTION(beats.writeMetaData(directory.file("missing/song.qrt")),
                            "Cannot open " + directory.file("missing/song.qrt") +
                                ": the system reported \"No such file or directory\".");

    // Each failure with the system's reason.
    const struct {
        platform::FileOperation failing;
        int error;
        const char* reason;
    } failures[] = {{platform::FileOperation::Write, ENOSPC, "the disk is full"},
                    {platform::FileOperation::Sync, EIO, "the disk reported an error"},
                    {platform::FileOperation::Close, EDQUOT, "the disk quota is used up"},
                    {platform::FileOperation::Rename, EACCES, "access is denied"}};
    for (const auto& [failing, error, reason] : failures) {
        // A C++17 lambda cannot capture structured bindings directly, so they are copied into
        // init-captures; the hook returns the chosen errno for one operation and 0 for every
        // other.
        platform::setFileErrorHook([failing = failing, error = error](platform::FileOperation operation, const std::string&) {
            return operation == failing ? error : 0;
        });
        // Each injected errno maps to its own readable reason in the message.
        EXPECT_STRING_EXCEPTION(beats.writeMetaData(path), "Cannot write " + path + ": " + reason + ".");
        platform::setFileFaultHook({});
        // After any failed step the original contents remain.
        EXPECT_EQ(testing_support::readFile(path), "old contents");
        // Exactly one directory entry remains, so no extra file is left beside song.qrt.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1);
    }

    // With no hook failing, the write replaces the file and still leaves a single entry.
    beats.writeMetaData(path);
    EXPECT_EQ(readQrt(testing_support::readFile(path)).count(), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1);
}

}  // namespace

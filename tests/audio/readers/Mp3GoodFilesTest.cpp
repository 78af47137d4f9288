// The MP3 files the reader has always read without damage keep their frame
// numbering, length and every sample: beat meta-data stores frame
// positions, so a change in how damage, junk and tags are handled must not
// move anything in these files. The files are made here with lame and
// python3-mutagen from a signal computed in integers; their bytes, frame
// index and samples (per build of the primitives) are pinned.
//
// VELKARN_PRINT_PINS=1 prints the values measured, in the table's form.
#include "BuildTest.h"
#include "MetaDataFixtures.h"
#include "Mp3ReaderFixtures.h"
#include "TestEnvironment.h"

#include "audio/readers/SampleDisk.h"
#include "audio/readers/SampleDiskMP3.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace mp3fixtures;

// The 64-bit FNV-1a offset basis. Every hash here starts from it, so a pinned value depends only
// on the bytes fed in and the order they come in.
constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;

// Takes the running hash as input, so calls can be chained. Feeding the left and then the right
// float of each sample gives the same hash as one pass over an interleaved buffer.
std::uint64_t fnv1a(std::uint64_t hash, const void* data, std::size_t bytes) {
    const auto* at = static_cast<const std::uint8_t*>(data);
    for (std::size_t k = 0; k < bytes; ++k) {
        hash ^= at[k];
        hash *= 1099511628211ull;
    }
    return hash;
}

// An APEv2 tag (header, two items, footer) as taggers append it.
std::string apeTag() {
    std::string items;
    // Each item is written as its value's length, a zero flags word, the key, a NUL and then the
    // value. Neither value has a terminator.
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"Title", "An APE title"}, {"Artist", "Someone"}}) {
        items += fixtures::int32le(static_cast<std::int32_t>(value.size())) + fixtures::int32le(0) + key + '\0' + value;
    }
    // Header and footer share this 32-byte layout: 8 + 4 + 4 + 4 + 4 + 8 reserved bytes. The size
    // field counts the items plus one 32-byte block, so the header is excluded.
    const auto block = [&](std::uint32_t flags) {
        return "APETAGEX" + fixtures::int32le(2000) + fixtures::int32le(static_cast<std::int32_t>(items.size() + 32)) +
               fixtures::int32le(2) + fixtures::int32le(static_cast<std::int32_t>(flags)) + std::string(8, '\0');
    };
    // The two flag words differ only in bit 29, which APEv2 uses to mark the header. Bit 31, set
    // in both, says the tag has a header.
    return block(0xA0000000u) + items + block(0x80000000u);
}

struct Pinned {
    const char* name;
    std::uint64_t fileHash;
    // The Info frame is counted as a frame. Files made with `-t` (and ape-end, built from one of
    // them) have 78 frames, and the rest have 79.
    std::int32_t frames;
    // Rows whose audio bytes are the same share this hash however their tags differ. For example,
    // id3v1-end and ape-id3v1-end equal cbr-info. picture-front differs from vbr-info because its
    // front tag moves every offset, but its sample hashes stay the same.
    std::uint64_t indexHash;
    std::uint64_t sampleHash[4];  // builds 1 to 4
};

// Measured before the reader learnt to resync (the sample hashes again when
// sample 0 of the synthesis took its paired products); they must never
// change.
const Pinned kPinned[] = {
    {"cbr-info", 0xde7278bcba233bb7ull, 79, 0xc2b692b8a99baad3ull,
     {0xfead285bce5cada2ull, 0xfead285bce5cada2ull, 0x040a71525af0508bull, 0x040a71525af0508bull}},
    {"vbr-info", 0xe1889283b9d497d0ull, 79, 0x9806886b30c05cf0ull,
     {0xa0b899b67217bfb4ull, 0xa0b899b67217bfb4ull, 0xbbbe4aaf3221700bull, 0xbbbe4aaf3221700bull}},
    {"cbr-no-info", 0x18b784beffda4c36ull, 78, 0x19d1d9682dedbfbaull,
     {0x6d756e2b7f72def3ull, 0x6d756e2b7f72def3ull, 0x7f387b5b6a0a862eull, 0x7f387b5b6a0a862eull}},
    {"crc", 0x3711beab2f016339ull, 79, 0xaca15d3d6a0a0c3bull,
     {0xe85b634050eb2e0dull, 0xe85b634050eb2e0dull, 0x82af459b785b7709ull, 0x82af459b785b7709ull}},
    {"joint-no-info-crc", 0x1fddd5ef8f4d5efdull, 78, 0x1a5fe771fe287c68ull,
     {0x04b2133c13407458ull, 0x04b2133c13407458ull, 0x8d373260bc3535d7ull, 0x8d373260bc3535d7ull}},
    {"stereo", 0x8c94640c516319efull, 79, 0x587c764a946edd6bull,
     {0x6ea25aa3210b94d2ull, 0x6ea25aa3210b94d2ull, 0x57f513e9c71c7a9full, 0x57f513e9c71c7a9full}},
    {"dual", 0x39cc742519107da3ull, 78, 0x52e67ce316bbb367ull,
     {0x1130291e51bc4cdfull, 0x1130291e51bc4cdfull, 0xed8fa86707b79825ull, 0xed8fa86707b79825ull}},
    {"id3v1-end", 0x5fa77d7b00c889edull, 79, 0xc2b692b8a99baad3ull,
     {0xfead285bce5cada2ull, 0xfead285bce5cada2ull, 0x040a71525af0508bull, 0x040a71525af0508bull}},
    {"id3v2-lame", 0x3c47629a607ffd3cull, 79, 0x34d4dfb90dcc58f7ull,
     {0xa61132589457999bull, 0xa61132589457999bull, 0x250e8d4c4fa95bd7ull, 0x250e8d4c4fa95bd7ull}},
    {"ape-end", 0x56c3092d15e10ea1ull, 78, 0x19d1d9682dedbfbaull,
     {0x6d756e2b7f72def3ull, 0x6d756e2b7f72def3ull, 0x7f387b5b6a0a862eull, 0x7f387b5b6a0a862eull}},
    {"ape-id3v1-end", 0x43a37f103501e8aeull, 79, 0xc2b692b8a99baad3ull,
     {0xfead285bce5cada2ull, 0xfead285bce5cada2ull, 0x040a71525af0508bull, 0x040a71525af0508bull}},
    {"picture-front", 0x4ba60bf63f1e0343ull, 79, 0x089274f7546c3af5ull,
     {0xa0b899b67217bfb4ull, 0xa0b899b67217bfb4ull, 0xbbbe4aaf3221700bull, 0xbbbe4aaf3221700bull}},
};

// Every fixture file is made once for the whole suite and shared by the test. The test only reads
// them.
class Mp3GoodFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A raw pointer because the member is static and outlives any test object.
        // TearDownTestSuite frees it.
        directory_ = new testing_support::TemporaryDirectory();
        const std::string wav = directory_->file("signal.wav");
        testing_support::writeFile(wav, fixtures::integerSignalWav(2 * 44100));
        const auto lame = [&](const std::string& name, std::vector<std::string> options) {
            // Forces 44.1 kHz output, the only rate the reader opens.
            std::vector<std::string> argv{"lame", "--quiet", "--resample", "44.1"};
            argv.insert(argv.end(), options.begin(), options.end());
            argv.push_back(wav);
            argv.push_back(directory_->file(name + ".mp3"));
            fixtures::runTool(argv);
        };
        lame("cbr-info", {"-b", "128"});
        lame("vbr-info", {"-V", "4"});
        // `-t` leaves out lame's Info frame, which is why this file has one frame fewer than
        // cbr-info.
        lame("cbr-no-info", {"-t", "-b", "192"});
        lame("crc", {"-p", "-b", "160"});
        lame("joint-no-info-crc", {"-t", "-p", "-m", "j", "-b", "96"});
        lame("stereo", {"-m", "s", "-b", "256"});
        lame("dual", {"-t", "-m", "d", "-b", "224"});
        lame("id3v1-end", {"-b", "128", "--id3v1-only", "--tt", "Title at the end"});
        lame("id3v2-lame", {"-b", "112", "--tt", "Plain Title", "--ta", "Plain Artist"});
        const std::string plain = testing_support::readFile(directory_->file("cbr-no-info.mp3"));
        // The APE tag goes after the last frame, with no ID3v1 tag behind it.
        testing_support::writeFile(directory_->file("ape-end.mp3"), plain + apeTag());
        const std::string v1 = testing_support::readFile(directory_->file("id3v1-end.mp3"));
        // An ID3v1 tag is the file's last 128 bytes. The APE tag is slipped in front of it, so the
        // file ends APE then ID3v1.
        testing_support::writeFile(directory_->file("ape-id3v1-end.mp3"),
                                   v1.substr(0, v1.size() - 128) + apeTag() + v1.substr(v1.size() - 128));
        // A cover picture in the tag in front: JPEG bytes are full of 0xFF 0xE0.
        fixtures::Id3Tag tag;
        // 11 opening bytes plus 300 × 8 gives 2411 bytes of picture data. Each repeat holds
        // 0xFF-led pairs that the reader must pass over by the tag's declared size.
        std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
        for (int k = 0; k < 300; ++k) jpeg += std::string("\xFF\xE2\x12\x34\xFF\xFB\x90\x44", 8);
        tag.frames.push_back({"TIT2", fixtures::textBody("Pictured")});
        // The length is given explicitly because the literal holds NULs. The 14 bytes are the text
        // encoding, the NUL-terminated MIME type, picture type 3 and an empty NUL-terminated
        // description.
        tag.frames.push_back({"APIC", std::string("\0image/jpeg\0\x03\0", 14) + jpeg});
        tag.padding = 100;
        // The tag is prepended to vbr-info, so the audio bytes and samples stay those of vbr-info.
        testing_support::writeFile(directory_->file("picture-front.mp3"),
                                   fixtures::writeId3(tag) + testing_support::readFile(directory_->file("vbr-info.mp3")));
    }
    static void TearDownTestSuite() {
        delete directory_;
        directory_ = nullptr;
    }

    static testing_support::TemporaryDirectory* directory_;
};

testing_support::TemporaryDirectory* Mp3GoodFiles::directory_ = nullptr;

TEST_F(Mp3GoodFiles, KeepTheirFramesLengthAndEverySample) {
    // In print mode, every file is measured and printed but nothing is compared, so the test
    // cannot fail on a changed value.
    const bool print = std::getenv("VELKARN_PRINT_PINS") != nullptr;
    const char* names[] = {"cbr-info", "vbr-info", "cbr-no-info", "crc", "joint-no-info-crc", "stereo", "dual",
                           "id3v1-end", "id3v2-lame", "ape-end", "ape-id3v1-end", "picture-front"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = directory_->file(std::string(name) + ".mp3");
        const std::string bytes = testing_support::readFile(path);
        // frames and indexHash are rewritten by each build, so the last build's values are the
        // ones compared. Sample hashes for builds the host skips stay zero from the empty braces.
        Pinned measured{name, fnv1a(kFnvOffset, bytes.data(), bytes.size()), 0, 0, {}};
        for (std::int32_t build = primitives::kFirstBuild; build <= primitives::kLastBuild; ++build) {
            if (!primitives::test::hostRunsBuild(build)) continue;
            primitives::test::ScopedBuildIndex forced(build);
            const std::unique_ptr<AudioFileReader> reader = SampleDisk::open(path, true, false, 1.0f);
            // A reference dynamic_cast throws std::bad_cast if the opened reader is not the MP3
            // one.
            const auto& mp3 = dynamic_cast<SampleDiskMP3&>(*reader);
            measured.frames = mp3.frameCount();
            // The song length is always a whole number of frames of kFrame samples each.
            ASSERT_EQ(reader->length(), mp3.frameCount() * kFrame);
            // Hashes the raw int32 offsets, so a shift of even one byte in any frame's position
            // changes the value.
            measured.indexHash = fnv1a(kFnvOffset, mp3.frameIndex().data(), mp3.frameIndex().size() * sizeof(std::int32_t));
            const Channels read = readWhole(*reader, 44100);
            std::uint64_t hash = kFnvOffset;
            // Left and right are interleaved sample by sample, so swapped channels also change the
            // hash.
            for (std::size_t k = 0; k < read.left.size(); ++k) {
                hash = fnv1a(hash, &read.left[k], sizeof(float));
                hash = fnv1a(hash, &read.right[k], sizeof(float));
            }
            measured.sampleHash[build - 1] = hash;
        }
        if (print) {
            std::printf("    {\"%s\", 0x%016" PRIx64 "ull, %d, 0x%016" PRIx64 "ull,\n     {0x%016" PRIx64 "ull, 0x%016" PRIx64
                        "ull, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull}},\n",
                        name, measured.fileHash, measured.frames, measured.indexHash, measured.sampleHash[0],
                        measured.sampleHash[1], measured.sampleHash[2], measured.sampleHash[3]);
            // Goes to the next file before the table lookup, so names not yet in kPinned can still
            // be printed.
            continue;
        }
        const Pinned* pinned = nullptr;
        for (const Pinned& p : kPinned) {
            // A linear search where a later duplicate name would win. The names in kPinned are all
            // distinct.
            if (std::string(p.name) == name) pinned = &p;
        }
        // Stops the whole test, not only this file, when a name in `names` lacks a row.
        ASSERT_NE(pinned, nullptr) << "not pinned";
        // Another encoder version makes other files: then nothing here says
        // anything about the reader.
        ASSERT_EQ(measured.fileHash, pinned->fileHash) << "the tools made another file than the pinned one";
        EXPECT_EQ(measured.frames, pinned->frames);
        EXPECT_EQ(measured.indexHash, pinned->indexHash);
        for (std::int32_t build = primitives::kFirstBuild; build <= primitives::kLastBuild; ++build) {
            if (!primitives::test::hostRunsBuild(build)) continue;
            // Names the failing build, since the hashes alone do not show which build differs.
            EXPECT_EQ(measured.sampleHash[build - 1], pinned->sampleHash[build - 1]) << primitives::test::buildName(build);
        }
    }
}

}  // namespace

// The WMA song reader over the platform layer's decoder and attribute
// store: random reads against one sequential decode, the refusal texts
// (from real files where a file can raise them, through the layer's fakes
// otherwise), the attributes cross-checked with python3-mutagen, and the
// WMA meta-data tools.
#include "FrameworkTest.h"
#include "MetaDataFixtures.h"
#include "TestEnvironment.h"

#include "audio/readers/Beats.h"
#include "audio/readers/ID3v2Tag.h"
#include "audio/readers/Mp3MetaDataTools.h"
#include "audio/readers/SampleDisk.h"
#include "audio/readers/SampleDiskWMA.h"
#include "audio/readers/WmaMetaDataTools.h"
#include "framework/AudioEngineServices.h"
#include "framework/files/FileMemory.h"
#include "framework/files/FileUtilities.h"
#include "framework/image/Image.h"
#include "framework/StringException.h"
#include "framework/Support.h"
#include "platform/AsfAttributes.h"
#include "platform/AsfFileProperties.h"
#include "platform/FileSystem.h"
#include "platform/UiScript.h"
#include "platform/WmaDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

namespace {

using Boxes = std::vector<std::pair<std::string, std::string>>;

std::string material(const std::string& name) { return testing_support::inBuildTree(VELKARN_WMA_DIR) + "/" + name; }

std::string asfTool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/python3", testing_support::inSourceTree("tests/platform/asf_tool.py")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return fixtures::runTool(argv);
}

// The whole song decoded by the layer in one pass, as floats per channel.
struct Decoded {
    std::vector<float> left, right;
};

Decoded decodeWhole(const std::string& path) {
    auto decoder = platform::createWmaDecoder();
    EXPECT_TRUE(decoder->open(path));
    Decoded out;
    std::vector<std::int16_t> block(platform::WmaDecoder::kMaxBlockFrames * 2);
    for (int frames; (frames = decoder->nextBlock(block.data())) > 0;) {
        for (int i = 0; i < frames; ++i) {
            out.left.push_back(static_cast<float>(block[2 * i]) / 32768.0f);
            out.right.push_back(static_cast<float>(block[2 * i + 1]) / 32768.0f);
        }
    }
    return out;
}

// The reference frame: the decode inside the song's length, else silence.
float expected(const std::vector<float>& channel, std::int64_t frame, std::int32_t length) {
    return frame >= 0 && frame < length && frame < static_cast<std::int64_t>(channel.size()) ? channel[frame] : 0.0f;
}

// The song read front to back against 16-bit interleaved stereo: the
// frames that differ.
std::int64_t framesDifferingFrom(SampleDiskWMA& song, const std::string& pcm) {
    std::int64_t differences = 0;
    for (std::int32_t at = 0; at < song.length(); at += 44100) {
        const std::int32_t count = std::min(44100, song.length() - at);
        float** out = song.read(at, count, true);
        for (std::int32_t k = 0; k < count; ++k) {
            std::int16_t left, right;
            std::memcpy(&left, pcm.data() + 4 * static_cast<std::size_t>(at + k), 2);
            std::memcpy(&right, pcm.data() + 4 * static_cast<std::size_t>(at + k) + 2, 2);
            differences += out[0][k] != left / 32768.0f || out[1][k] != right / 32768.0f;
        }
    }
    return differences;
}

// Fields of the File Properties object of an ASF header, by their offset
// in it.
constexpr int kPlayDuration = 64;  // 8 bytes, 100-ns units
constexpr int kFlags = 88;         // 4 bytes; bit 0: broadcast

// Writes value, little-endian in `bytes` bytes, at `offset` of the song's
// File Properties object.
void setFileProperty(const std::string& path, int offset, std::uint64_t value, int bytes) {
    const std::optional<platform::AsfFileProperties> properties = platform::readAsfFileProperties(path);
    ASSERT_TRUE(properties.has_value());
    std::string field;
    for (int k = 0; k < bytes; ++k) field += static_cast<char>(value >> (8 * k));
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(properties->objectOffset + offset);
    ASSERT_TRUE(file.write(field.data(), bytes));
}

// ffmpeg's encode of the tests' source with the given coder options to a
// pipe, as a recording is written: the header is never rewritten, so it
// keeps the broadcast flag and states no play duration (the preroll alone);
// no index follows.
void encodeToPipe(const std::string& path, const std::vector<std::string>& coder) {
    std::vector<std::string> command{"ffmpeg", "-v", "error", "-y", "-bitexact", "-i", material("source.wav")};
    command.insert(command.end(), coder.begin(), coder.end());
    command.insert(command.end(), {"-f", "asf", "-"});
    testing_support::writeFile(path, fixtures::runTool(command));
}

template <class Change>
platform::FakeWmaDecoder::Script decoderWith(Change change) {
    platform::FakeWmaDecoder::Script script;
    change(script);
    return script;
}

std::unique_ptr<platform::AsfAttributes> fakeAttributes(bool openFails = false, bool saveFails = false) {
    platform::FakeAsfAttributes::Script script;
    script.openFails = openFails;
    script.saveFails = saveFails;
    return std::make_unique<platform::FakeAsfAttributes>(std::move(script));
}

std::unique_ptr<platform::WmaDecoder> fakeDecoder(platform::FakeWmaDecoder::Script script) {
    return std::make_unique<platform::FakeWmaDecoder>(std::move(script));
}

platform::FakeWmaDecoder::Script rampScript(int frames, int blockFrames) {
    platform::FakeWmaDecoder::Script script;
    script.blockFrames = blockFrames;
    script.duration100ns = static_cast<std::int64_t>(frames) * 10'000'000 / 44100 + 1;
    for (int i = 0; i < frames; ++i) {
        script.samples.push_back(static_cast<std::int16_t>(i % 30000));
        script.samples.push_back(static_cast<std::int16_t>(-(i % 20000)));
    }
    return script;
}

class WmaReader : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        platform::uiScript::enable();
    }
    void TearDown() override {
        SampleDiskWMA::setLayerFactories({}, {});
        platform::setFileFaultHook({});
        platform::uiScript::disable();
        FrameworkTest::TearDown();
    }
    std::string copyOf(const std::string& name, const std::string& as = "song.wma") {
        const std::string path = directory_.file(as);
        std::filesystem::copy_file(material(name), path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    Boxes boxes() {
        Boxes shown;
        for (const platform::UiRequest& request : platform::uiScript::requests()) shown.emplace_back(request.caption, request.text);
        return shown;
    }
    std::set<std::string> files() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory_.path())) names.insert(entry.path().filename().string());
        return names;
    }

    testing_support::TemporaryDirectory directory_;
};

// ---- Decoding ---------------------------------------------------------------

// The start-up check offers ".wma" through the reader's loader.
TEST_F(WmaReader, TheStartUpCheckOffersWmaThroughTheLoader) {
    setWmaLibraryLoader({}, {});
    checkWmaLibrary();
    EXPECT_FALSE(isAudioFileName("song.wma"));
    SampleDiskWMA::installLoader();
    checkWmaLibrary();
    EXPECT_TRUE(isWmaAvailable());
    EXPECT_TRUE(isAudioFileName("song.WMA"));
    setWmaLibraryLoader({}, {});
    checkWmaLibrary();
}

TEST_F(WmaReader, LengthAndFormatOfARealSong) {
    const std::string path = material("stereo-v2.wma");
    SampleDiskWMA song(path, FormatAudio(), 1.0f, true);
    EXPECT_TRUE(song.format()->isCdFormat());
    EXPECT_FALSE(song.isFrameBased());
    const Decoded decoded = decodeWhole(path);
    // Within one block of what the decoder gives, and of ffprobe's duration.
    EXPECT_LE(std::abs(song.length() - static_cast<std::int64_t>(decoded.left.size())), platform::WmaDecoder::kMaxBlockFrames);
    std::ifstream probe(material("stereo-v2.duration"));
    double seconds = 0;
    probe >> seconds;
    EXPECT_LE(std::abs(song.length() - seconds * 44100), platform::WmaDecoder::kMaxBlockFrames);
    EXPECT_GT(song.length(), 11 * 44100);
}

// The song is as long as its data holds when that is less than the play
// duration its header states (a file cut short, and the last block the
// encoder leaves short of the stated end) and when the header states none
// (a play duration of 0, or the broadcast flag of a file still being
// written, whose stated values are not valid); every frame of it equals
// ffmpeg's decode. A header without audio packets is no song.
TEST_F(WmaReader, TheLengthIsWhatTheDataHolds) {
    const std::string whole = testing_support::readFile(material("stereo-v2.wma"));
    // The size of the header object, in the eight bytes after its GUID.
    std::uint64_t headerBytes = 0;
    for (int k = 7; k >= 0; --k) headerBytes = headerBytes << 8 | static_cast<std::uint8_t>(whole[16 + static_cast<std::size_t>(k)]);
    ASSERT_GT(headerBytes, 0u);
    const auto cutTo = [&whole](std::size_t bytes) {
        return [&whole, bytes](const std::string& path) { testing_support::writeFile(path, whole.substr(0, bytes)); };
    };
    const auto unstated = [](std::function<void(const std::string&)> make) {
        return [make](const std::string& path) {
            make(path);
            setFileProperty(path, kPlayDuration, 0, 8);
        };
    };
    // The broadcast flag set, 5 s of play stated.
    const auto broadcast = [&](const std::string& path) {
        cutTo(whole.size())(path);
        setFileProperty(path, kFlags, 3, 4);
        setFileProperty(path, kPlayDuration, (platform::readAsfFileProperties(path)->prerollMs + 5000) * 10'000, 8);
    };
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"the whole file", cutTo(whole.size())},
        {"cut to 32,000 bytes", cutTo(32000)},
        {"cut in half", cutTo(whole.size() / 2)},
        {"a play duration of 0", unstated(cutTo(whole.size()))},
        {"a play duration of 0, cut in half", unstated(cutTo(whole.size() / 2))},
        {"the broadcast flag with 5 s stated", broadcast},
        {"written to a pipe", [](const std::string& path) { encodeToPipe(path, {"-c:a", "wmav2", "-b:a", "128k"}); }},
        // Coders whose blocks start anywhere: their timestamps do not name
        // frames.
        {"PCM written to a pipe", [](const std::string& path) { encodeToPipe(path, {"-c:a", "pcm_s16le"}); }},
        {"ADPCM written to a pipe", [](const std::string& path) { encodeToPipe(path, {"-c:a", "adpcm_ima_wav"}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = directory_.file("cut.wma");
        c.make(path);
        const std::string raw = directory_.file("cut.s16");
        fixtures::runTool({"ffmpeg", "-v", "quiet", "-y", "-i", path, "-f", "s16le", "-c:a", "pcm_s16le", raw});
        const std::string pcm = testing_support::readFile(raw);
        SampleDiskWMA song(path, FormatAudio(), 1.0f, true);
        EXPECT_EQ(static_cast<std::size_t>(song.length()) * 4, pcm.size());
        if (static_cast<std::size_t>(song.length()) * 4 <= pcm.size()) {
            EXPECT_EQ(framesDifferingFrom(song, pcm), 0);
        }
    }
    // A header stating the longest play duration (2^64 - 1 units): the song
    // is what its data holds.
    {
        const std::string path = directory_.file("forever.wma");
        testing_support::writeFile(path, whole);
        setFileProperty(path, kPlayDuration, ~std::uint64_t{0}, 8);
        ASSERT_EQ(platform::readAsfFileProperties(path)->playDuration100ns, ~std::uint64_t{0});
        EXPECT_EQ(SampleDiskWMA(path, FormatAudio(), 1.0f, true).length(),
                  static_cast<std::int32_t>(decodeWhole(material("stereo-v2.wma")).left.size()));
    }
    // The header and the data object's own header, no packet.
    const std::string headerOnly = directory_.file("header-only.wma");
    testing_support::writeFile(headerOnly, whole.substr(0, static_cast<std::size_t>(headerBytes) + 50));
    EXPECT_STRING_EXCEPTION(SampleDiskWMA(headerOnly, FormatAudio(), 1.0f, true), "Could not open WMA file.");
    // The same through the layer's fake: 6000 frames where 10000 are stated.
    platform::FakeWmaDecoder::Script shorter = rampScript(10000, 700);
    shorter.samples.resize(2 * 6000);
    SampleDiskWMA::setLayerFactories([&] { return fakeDecoder(shorter); }, [] { return fakeAttributes(); });
    EXPECT_EQ(SampleDiskWMA("scripted.wma", FormatAudio(), 1.0f, false).length(), 6000);
    // And 6000 frames where none are stated.
    shorter.duration100ns = 0;
    EXPECT_EQ(SampleDiskWMA("scripted.wma", FormatAudio(), 1.0f, false).length(), 6000);
}

// Seeded random reads (negative positions, the start, the end, spans past
// it, backward jumps, counts up to the capacity, with and without
// readAhead) equal the one sequential decode exactly.
TEST_F(WmaReader, RandomReadsEqualTheSequentialDecode) {
    for (const char* name : {"stereo-v2.wma", "stereo-v1.wma"}) {
        SCOPED_TRACE(name);
        const std::string path = material(name);
        const Decoded decoded = decodeWhole(path);
        SampleDiskWMA song(path, FormatAudio(), 0.5f, true);
        const std::int32_t length = song.length();
        const std::int32_t capacity = 22051;
        std::mt19937 random(1234);
        struct Read {
            std::int32_t position, count;
            bool readAhead;
        };
        std::vector<Read> reads = {{-500, 1000, false}, {0, capacity, true},     {length - 300, 1000, false},
                                   {length + 10, 50, false}, {100, 1, false},   {length / 2, capacity, true},
                                   {1000, 4096, false},  {-capacity, capacity, true}};
        for (int i = 0; i < 150; ++i) {
            std::uniform_int_distribution<std::int32_t> position(-3000, length + 3000), count(1, capacity);
            reads.push_back({position(random), count(random), (random() & 1) != 0});
        }
        // A forward walk that makes the ring refill and wrap.
        for (std::int32_t at = 0; at < length; at += 20000) reads.push_back({at, 20000, false});
        for (const Read& read : reads) {
            float** out = song.read(read.position, read.count, read.readAhead);
            std::int32_t wrong = -1;
            for (std::int32_t k = 0; k < read.count && wrong < 0; ++k) {
                const std::int64_t frame = std::int64_t{read.position} + k;
                if (out[0][k] != expected(decoded.left, frame, length) || out[1][k] != expected(decoded.right, frame, length))
                    wrong = k;
            }
            ASSERT_EQ(wrong, -1) << "read at " << read.position << " of " << read.count;
        }
    }
}

// ffmpeg's own decode of a song, 16-bit interleaved stereo.
std::vector<std::int16_t> ffmpegDecode(const std::string& path) {
    const std::string raw = path + ".s16";
    fixtures::runTool({"ffmpeg", "-v", "quiet", "-y", "-i", path, "-f", "s16le", "-c:a", "pcm_s16le", raw});
    const std::string bytes = testing_support::readFile(raw);
    std::filesystem::remove(raw);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The largest difference in LSB of 16 bits between count frames read at
// position and the reference there.
int worstLsb(float** out, const std::vector<std::int16_t>& reference, std::int32_t position, std::int32_t count) {
    float worst = 0.0f;
    for (std::int32_t k = 0; k < count; ++k)
        for (int c = 0; c < 2; ++c)
            worst = std::max(worst, std::abs(out[c][k] * 32768.0f - reference[2 * static_cast<std::size_t>(position + k) + c]));
    return static_cast<int>(std::ceil(worst));
}

// Songs whose reads after a seek once differed from what they hold: WMA
// Lossless, whose decoder stamps only the first block of a packet (a seek
// found no timestamp and read silence), and WMA 1 and 2 at bit rates where
// the decoder fills bands with noise (a seek, and the search for the end at
// open, left it reading its noise table elsewhere), whole, cut short,
// saved with the program's attributes and stating no play duration (with
// the index, and without it as written to a pipe). Read front to back each
// equals ffmpeg's decode of the file; 2000 frames at several places, read
// by a fresh reader and by one reader in turn (jumping back), equal it
// within 1 LSB.
TEST_F(WmaReader, ReadsAfterASeekPlayWhatTheSongHolds) {
    const std::string lowRate = directory_.file("low.wma");
    fixtures::runTool({"ffmpeg", "-v", "error", "-y", "-bitexact", "-i", material("source.wav"), "-c:a", "wmav2", "-b:a",
                       "32k", lowRate});
    const std::string lowRateBytes = testing_support::readFile(lowRate);
    const auto cut = [&](int percent) {
        return [&lowRateBytes, percent](const std::string& path) {
            testing_support::writeFile(path, lowRateBytes.substr(0, lowRateBytes.size() * percent / 100));
        };
    };
    const auto copy = [](const std::string& from) {
        return [from](const std::string& path) {
            std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
        };
    };
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"WMA Lossless", copy(testing_support::inSourceTree("tests/platform/data/lossless.wma"))},
        {"wmav2 at 32 kb/s", copy(lowRate)},
        {"wmav1 at 32 kb/s",
         [&](const std::string& path) {
             fixtures::runTool({"ffmpeg", "-v", "error", "-y", "-bitexact", "-i", material("source.wav"), "-c:a", "wmav1",
                                "-b:a", "32k", path});
         }},
        {"wmav2 at 32 kb/s cut at 10 %", cut(10)},
        {"wmav2 at 32 kb/s cut at 75 %", cut(75)},
        {"wmav2 at 32 kb/s cut at 90 %", cut(90)},
        {"wmav2 at 32 kb/s with a play duration of 0",
         [&](const std::string& path) {
             copy(lowRate)(path);
             setFileProperty(path, kPlayDuration, 0, 8);
         }},
        {"wmav2 at 32 kb/s written to a pipe", [](const std::string& path) { encodeToPipe(path, {"-c:a", "wmav2", "-b:a", "32k"}); }},
        {"wmav2 at 32 kb/s with the program's attributes",
         [&](const std::string& path) {
             copy(lowRate)(path);
             SampleDiskWMA song(path, FormatAudio(), 1.0f, false);
             Beats beats(44100);
             for (std::int32_t i = 0; i < 8; ++i) beats.appendBeat(1000 + i * 22050, false);
             std::string png(100 * 1024, '\0');
             std::mt19937 random(3);
             for (char& b : png) b = static_cast<char>(random());
             auto qrt = fixtures::memoryFile(beats.metaDataBytes());
             auto pngFile = fixtures::memoryFile(png);
             ASSERT_TRUE(song.writeAttributes(qrt.get(), pngFile.get()));
         }},
    };
    constexpr std::int32_t kSpan = 2000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = directory_.file("case.wma");
        c.make(path);
        const std::vector<std::int16_t> reference = ffmpegDecode(path);
        SampleDiskWMA song(path, FormatAudio(), 1.0f, true);
        const std::int32_t length = song.length();
        // The play duration the header states, or what the data holds.
        ASSERT_LE(static_cast<std::size_t>(length) * 2, reference.size());
        ASSERT_GT(static_cast<std::size_t>(length + platform::WmaDecoder::kMaxBlockFrames) * 2, reference.size());
        int worstInOrder = 0;
        for (std::int32_t at = 0; at < length; at += 44100) {
            const std::int32_t count = std::min(44100, length - at);
            worstInOrder = std::max(worstInOrder, worstLsb(song.read(at, count, true), reference, at, count));
        }
        EXPECT_LE(worstInOrder, 1) << "read in order";

        std::vector<std::int32_t> places;
        for (std::int32_t at : {48000, 50000, 60000, 88200, 120000, 150000, length / 3, 2 * (length / 3), length - kSpan})
            if (at >= 0 && at <= length - kSpan) places.push_back(at);
        int wrong = 0, silent = 0, worst = 0;
        const auto check = [&](float** out, std::int32_t at) {
            const int lsb = worstLsb(out, reference, at, kSpan);
            wrong += lsb > 1;
            silent += std::all_of(out[0], out[0] + kSpan, [](float v) { return v == 0.0f; }) &&
                      std::all_of(out[1], out[1] + kSpan, [](float v) { return v == 0.0f; });
            worst = std::max(worst, lsb);
        };
        for (std::int32_t at : places) check(SampleDiskWMA(path, FormatAudio(), 1.0f, true).read(at, kSpan, false), at);
        for (auto at = places.rbegin(); at != places.rend(); ++at) check(song.read(*at, kSpan, false), *at);
        EXPECT_EQ(wrong, 0) << "of " << 2 * places.size() << " spans; worst " << worst << " LSB, " << silent << " silent";
    }
}

TEST_F(WmaReader, ReadsBeyondTheBuffersAreFatal) {
    SampleDiskWMA without(material("stereo-v2.wma"), FormatAudio(), 1.0f, false);
    EXPECT_FATAL(without.read(0, 10, false), "No buffers created.");
    SampleDiskWMA song(material("stereo-v2.wma"), FormatAudio(), 1.0f, true);
    // trunc(44100 x 1 + 1) frames fit, one more does not.
    EXPECT_NO_THROW(song.read(100, 44101, false));
    EXPECT_FATAL(song.read(100, 44102, false), "Output buffer too small.");
}

// The source face on its own, over a scripted decoder: wrapping, exact
// seeks, a decoder that fails part way.
TEST_F(WmaReader, TheSourceFaceWrapsSeeksAndStopsAtFailures) {
    const int frames = 10000;
    SampleDiskWMA::setLayerFactories([&] { return fakeDecoder(rampScript(frames, 700)); },
                                     [] { return fakeAttributes(); });
    SampleDiskWMA song("scripted.wma", FormatAudio(), 1.0f, false);
    EXPECT_EQ(song.length(), frames);
    EXPECT_EQ(song.maxBlockFrames(), platform::WmaDecoder::kMaxBlockFrames);
    std::vector<float> left(1000, 9.0f), right(1000, 9.0f);
    float* destination[2] = {left.data(), right.data()};
    const struct {
        std::int32_t position;  // -1: readNext
        std::int32_t offset, wrapAt, count;
        std::int32_t produced;  // whole blocks of 700
        std::int32_t firstFrame;
    } cases[] = {
        {-1, 0, 1000, 500, 700, 0},
        {-1, 900, 1000, 200, 700, 700},    // wraps after 100 frames
        {4321, 300, 1000, 1, 700, 4321},   // an exact frame
        {9800, 0, 1000, 900, 200, 9800},   // the stream ends
        {0, 999, 1000, 1, 700, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        std::int32_t produced = -7;
        if (c.position < 0) {
            song.readNext(destination, c.offset, c.wrapAt, c.count, produced);
        } else {
            song.readAt(destination, c.offset, c.wrapAt, c.count, produced, c.position);
        }
        ASSERT_EQ(produced, c.produced);
        for (std::int32_t k = 0; k < produced; ++k) {
            const std::int32_t at = (c.offset + k) % c.wrapAt;
            const int frame = c.firstFrame + k;
            ASSERT_EQ(left[at], static_cast<float>(frame % 30000) / 32768.0f) << k;
            ASSERT_EQ(right[at], static_cast<float>(-(frame % 20000)) / 32768.0f) << k;
        }
    }

    // A decoder failing at frame 1500: reads give what came before, then silence.
    platform::FakeWmaDecoder::Script failing = rampScript(frames, 700);
    failing.failAtFrame = 1500;
    SampleDiskWMA::setLayerFactories([&] { return fakeDecoder(failing); },
                                     [] { return fakeAttributes(); });
    SampleDiskWMA broken("scripted.wma", FormatAudio(), 1.0f, true);
    float** out = broken.read(1000, 1000, false);
    EXPECT_EQ(out[0][499], static_cast<float>(1499) / 32768.0f);
    EXPECT_EQ(out[0][500], 0.0f);
    EXPECT_EQ(out[1][999], 0.0f);
}

// ---- Refusals ---------------------------------------------------------------

TEST_F(WmaReader, RealFilesAreRefusedWithTheirTexts) {
    const char* cd = "The WMA file must be in CD format: stereo, 44.1 kHz, 16 bits.";
    const struct {
        const char* file;
        FormatAudio wanted;
        const char* text;
    } cases[] = {
        {"rate48k.wma", FormatAudio(), cd},
        {"mono.wma", FormatAudio(), cd},
        {"with-video.wma", FormatAudio(), "The WMA file has not exactly one output."},
        {"video-only.wma", FormatAudio(), "The WMA file is not of the correct media type."},
        {"not-asf.wma", FormatAudio(), "Could not open WMA file."},
        {"stereo-v2.wma", FormatAudio(2, 48000, 16), "Audio must be in CD format: stereo, 44.1 kHz, 16 bits."},
        {"stereo-v2.wma", FormatAudio(1, 44100, 16), "Audio must be in CD format: stereo, 44.1 kHz, 16 bits."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_STRING_EXCEPTION(SampleDiskWMA(material(c.file), c.wanted, 1.0f, true), c.text);
    }
}

// Texts that no real file raises, through the layer's fakes.
TEST_F(WmaReader, LayerFailuresMapOntoTheirTexts) {
    using Script = platform::FakeWmaDecoder::Script;
    const struct {
        const char* what;
        bool noDecoder;
        Script decoder;
        bool attributesFail;
        const char* text;
    } cases[] = {
        {"no decoder", true, Script{}, false, "Could not create WMA reader."},
        {"open fails", false, decoderWith([](Script& s) { s.openFails = true; }), false, "Could not open WMA file."},
        {"no attribute store", false, Script{}, true, "Could not get WMA HeaderInfo3 interface."},
        {"outputs unknown", false, decoderWith([](Script& s) { s.outputs = -1; }), false, "Could not determine number of WMA outputs."},
        {"two outputs", false, decoderWith([](Script& s) { s.outputs = 2; }), false, "The WMA file has not exactly one output."},
        {"other type", false, decoderWith([](Script& s) { s.type = platform::WmaMediaType::Other; }), false, "The WMA file is not of the correct media type."},
        {"22.05 kHz", false, decoderWith([](Script& s) { s.rate = 22050; }), false, "The WMA file must be in CD format: stereo, 44.1 kHz, 16 bits."},
        {"no duration", false, decoderWith([](Script& s) { s.duration100ns = -1; }), false, "Could not get WMA duration attribute."},
        {"no audio packet", false, decoderWith([](Script& s) { s.duration100ns = 10'000'000; }), false, "Could not open WMA file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SampleDiskWMA::setLayerFactories(
            [&c]() -> std::unique_ptr<platform::WmaDecoder> { return c.noDecoder ? nullptr : fakeDecoder(c.decoder); },
            [&c] { return fakeAttributes(c.attributesFail); });
        EXPECT_STRING_EXCEPTION(SampleDiskWMA("scripted.wma", FormatAudio(), 1.0f, true), c.text);
    }
}

// ---- Attributes and texts ---------------------------------------------------

TEST_F(WmaReader, AttributesRoundTripWithMutagenAndKeepTheAudio) {
    const std::string path = copyOf("stereo-v2.wma");
    const Decoded before = decodeWhole(path);
    std::mt19937 random(99);
    const struct {
        const char* what;
        std::size_t qrtBytes, pngBytes;
    } cases[] = {{"small", 300, 2048}, {"image above 64 KiB", 1000, 100 * 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string qrt(c.qrtBytes, '\0'), png(c.pngBytes, '\0');
        for (char& b : qrt) b = static_cast<char>(random());
        for (char& b : png) b = static_cast<char>(random());
        {
            SampleDiskWMA song(path, FormatAudio(), 1.0f, true);
            song.read(0, 1000, false);
            ASSERT_TRUE(song.removeAttributes());
            auto qrtFile = fixtures::memoryFile(qrt);
            auto pngFile = fixtures::memoryFile(png);
            ASSERT_TRUE(song.writeAttributes(qrtFile.get(), pngFile.get()));
            std::int32_t qrtSize = 0, pngSize = 0;
            ASSERT_TRUE(song.qrtSize(qrtSize));
            ASSERT_TRUE(song.pngSize(pngSize));
            EXPECT_EQ(qrtSize, static_cast<std::int32_t>(qrt.size()));
            EXPECT_EQ(pngSize, static_cast<std::int32_t>(png.size()));
            FileMemory qrtBack(qrtSize), pngBack(pngSize);
            song.readAttributes(&qrtBack, &pngBack);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(qrtBack.data()), qrt.size()), qrt);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(pngBack.data()), png.size()), png);
            // Reads go on after the edit, from the rewritten file: inside
            // and just past what was cached before it.
            for (std::int32_t at : {500, 3000, 5000, 9000}) {
                float** out = song.read(at, 2000, false);
                EXPECT_TRUE(std::equal(out[0], out[0] + 2000, before.left.begin() + at)) << at;
                EXPECT_TRUE(std::equal(out[1], out[1] + 2000, before.right.begin() + at)) << at;
            }
        }
        asfTool({"get-bytes", path, SampleDiskWMA::kQrtAttribute, directory_.file("qrt.out")});
        asfTool({"get-bytes", path, SampleDiskWMA::kPngAttribute, directory_.file("png.out")});
        EXPECT_EQ(testing_support::readFile(directory_.file("qrt.out")), qrt);
        EXPECT_EQ(testing_support::readFile(directory_.file("png.out")), png);
    }
    // The other way: values mutagen wrote are read back byte for byte.
    testing_support::writeFile(directory_.file("mutagen.bin"), std::string("\x89PNG\xFF\x00\x01", 7));
    asfTool({"set-bytes", path, SampleDiskWMA::kPngAttribute, directory_.file("mutagen.bin")});
    {
        SampleDiskWMA song(path, FormatAudio(), 1.0f, false);
        std::int32_t size = 0;
        ASSERT_TRUE(song.pngSize(size));
        FileMemory back(size);
        song.readAttributes(nullptr, &back);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data()), 7), std::string("\x89PNG\xFF\x00\x01", 7));
        ASSERT_TRUE(song.removeAttributes());
        EXPECT_FALSE(song.qrtSize(size));
        EXPECT_FALSE(song.pngSize(size));
    }
    const std::string names = asfTool({"names", path});
    EXPECT_EQ(names.find("Pelgrave"), std::string::npos) << names;
    const Decoded after = decodeWhole(path);
    EXPECT_TRUE(after.left == before.left && after.right == before.right);
}

TEST_F(WmaReader, FailedSavesAreReportedAndLogged) {
    SampleDiskWMA::setLayerFactories([] { return fakeDecoder(rampScript(5000, 1000)); },
                                     [] { return fakeAttributes(false, true); });
    SampleDiskWMA song("scripted.wma", FormatAudio(), 1.0f, true);
    auto qrt = fixtures::memoryFile("qrt");
    EXPECT_FALSE(song.writeAttributes(qrt.get(), nullptr));
    EXPECT_FALSE(song.removeAttributes());
    std::vector<std::string> logged;
    for (const std::string& text : testing_support::logTexts())
        for (const char* wanted : {"Could not write QRT metadata in .wma file.", "Could not write PNG metadata in .wma file.",
                                   "Could not remove QRT metadata from .wma file.", "Could not remove PNG metadata from .wma file."})
            if (text.find(wanted) != std::string::npos) logged.push_back(wanted);
    EXPECT_EQ(logged, (std::vector<std::string>{"Could not write QRT metadata in .wma file.", "Could not remove QRT metadata from .wma file.",
                                                "Could not remove PNG metadata from .wma file."}));
    // The reader still reads from frame 0 of the reopened decoder.
    EXPECT_EQ(song.read(10, 1, false)[0][0], 10.0f / 32768.0f);
}

// Absent texts are null; texts outside Windows-1252 read as the ID3v2
// reader reads them: the same song tagged alike (by mutagen here, by
// ffmpeg's UTF-16 ID3v2.3 tag there) gives the same text in either format.
TEST_F(WmaReader, TheFiveTextsReadAsTheMp3sTexts) {
    const std::string title = "\u0422\u0435\u0441\u0442 Caf\u00e9 \u20ac \U0001D11E";  // "Тест Café € 𝄞"
    const std::string path = copyOf("stereo-v2.wma");
    asfTool({"set", path, "Title", title});
    asfTool({"set", path, "WM/Year", "2004"});
    asfTool({"set", path, "WM/AlbumTitle", "Album"});
    const std::string plain = directory_.file("plain.mp3");
    fixtures::makeLameMp3(plain, 0.3);
    const std::string mp3 = directory_.file("same.mp3");
    fixtures::runTool({"ffmpeg", "-v", "error", "-y", "-i", plain, "-c", "copy", "-id3v2_version", "3", "-metadata",
                       "title=" + title, "-metadata", "album=Album", mp3});
    std::unique_ptr<ID3v2Tag> tag;
    bool hasTag = false;
    SongFileOutputs mp3Outputs;
    mp3Outputs.id3v2 = &tag;
    mp3Outputs.hasId3v2 = &hasTag;
    SampleDisk::open(mp3, true, true, 1.0f, mp3Outputs);
    ASSERT_TRUE(hasTag);

    SampleDiskWMA song(path, FormatAudio(), 1.0f, false);
    ID3Text* tags = song.tags();
    // One '?' for each character Windows-1252 lacks (the pair of UTF-16
    // units of U+1D11E too); U+00E9 and U+20AC are 0xE9 and 0x80.
    EXPECT_STREQ(ID3Text::text(tags->title), "???? Caf\xE9 \x80 ?");
    EXPECT_STREQ(ID3Text::text(tags->title), tag->title());
    EXPECT_STREQ(ID3Text::text(tags->album), "Album");
    EXPECT_STREQ(ID3Text::text(tags->album), tag->album());
    EXPECT_STREQ(ID3Text::text(tags->year), "2004");
    EXPECT_EQ(ID3Text::text(tags->artist), nullptr);
    EXPECT_EQ(ID3Text::text(tags->comment), nullptr);
}

// Beat data embedded into a song grows its header: the song keeps its
// length (the play duration, not a guess from the bit rate against a file
// size the header no longer states rightly), and the header states the new
// size.
TEST_F(WmaReader, AnEmbeddingSaveKeepsTheLength) {
    const std::string path = directory_.file("six.wma");
    fixtures::runTool({"ffmpeg", "-v", "error", "-y", "-bitexact", "-i", material("source.wav"), "-t", "6", "-c:a",
                       "wmav2", "-b:a", "128k", path});
    const std::uintmax_t sizeBefore = std::filesystem::file_size(path);
    std::int32_t before = 0;
    std::vector<float> head;
    {
        SampleDiskWMA song(path, FormatAudio(), 1.0f, true);
        before = song.length();
        float** out = song.read(before - 3000, 3000, false);
        head.assign(out[0], out[0] + 3000);
        std::string png(100 * 1024, '\0');
        std::mt19937 random(5);
        for (char& b : png) b = static_cast<char>(random());
        Beats beats(44100);
        for (std::int32_t i = 0; i < 8; ++i) beats.appendBeat(1000 + i * 22050, false);
        auto qrt = fixtures::memoryFile(beats.metaDataBytes());
        auto pngFile = fixtures::memoryFile(png);
        ASSERT_TRUE(song.writeAttributes(qrt.get(), pngFile.get()));
    }
    EXPECT_NEAR(before, 6 * 44100, 2048);
    SampleDiskWMA after(path, FormatAudio(), 1.0f, true);
    EXPECT_EQ(after.length(), before);
    float** out = after.read(before - 3000, 3000, false);
    EXPECT_EQ(std::vector<float>(out[0], out[0] + 3000), head);
    SampleDiskWMA::installLoader();
    checkWmaLibrary();
    EXPECT_EQ(SampleDisk::open(path, true, false, 1.0f)->length(), before);
    setWmaLibraryLoader({}, {});
    checkWmaLibrary();
    const std::optional<platform::AsfFileProperties> properties = platform::readAsfFileProperties(path);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->fileSize, std::filesystem::file_size(path));

    // A song whose header still states its size from before such a save (as
    // earlier saves and other editors leave it) keeps its length too.
    const std::string stale = directory_.file("stale.wma");
    std::filesystem::copy_file(path, stale);
    {
        std::fstream file(stale, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(properties->fileSizeOffset());
        file.write(fixtures::int32le(static_cast<std::int32_t>(sizeBefore)).data(), 4);
        file.write(std::string(4, '\0').data(), 4);
        ASSERT_TRUE(file.good());
    }
    ASSERT_EQ(platform::readAsfFileProperties(stale)->fileSize, sizeBefore);
    EXPECT_EQ(SampleDiskWMA(stale, FormatAudio(), 1.0f, true).length(), before);
}

// ASF files whose audio FFmpeg decodes to 16-bit or 32-bit samples, planar
// or interleaved, as WMA Lossless does (16-bit planar for CD format), read
// sample for sample as FFmpeg's own decode of them.
TEST_F(WmaReader, IntegerDecodedCodecsReadAsFfmpegDecodesThem) {
    const struct {
        const char* what;
        const char* codec;
    } cases[] = {{"16-bit interleaved (PCM)", "pcm_s16le"}, {"16-bit planar (IMA ADPCM)", "adpcm_ima_wav"},
                 {"32-bit interleaved (24-bit PCM)", "pcm_s24le"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = directory_.file(std::string(c.codec) + ".wma");
        const std::string raw = directory_.file(std::string(c.codec) + ".s16");
        fixtures::runTool({"ffmpeg", "-v", "error", "-y", "-bitexact", "-i", material("source.wav"), "-t", "3", "-c:a",
                           c.codec, "-f", "asf", path});
        fixtures::runTool({"ffmpeg", "-v", "error", "-y", "-i", path, "-f", "s16le", "-c:a", "pcm_s16le", raw});
        const std::string pcm = testing_support::readFile(raw);
        SampleDiskWMA song(path, FormatAudio(), 1.0f, true);
        ASSERT_GE(song.length(), 3 * 44100 - 2048);
        ASSERT_LE(static_cast<std::size_t>(song.length()) * 4, pcm.size());
        EXPECT_EQ(framesDifferingFrom(song, pcm), 0);
    }
}

// FFmpeg writes the comment and the year as extended attributes of its own
// names; they count when the standard fields are empty.
TEST_F(WmaReader, FfmpegsCommentAndYearAreRead) {
    const std::string path = directory_.file("tagged.wma");
    fixtures::runTool({"ffmpeg", "-v", "error", "-y", "-i", material("source.wav"), "-t", "1", "-c:a", "wmav2",
                       "-metadata", "title=A Title", "-metadata", "artist=An Artist", "-metadata", "album=An Album",
                       "-metadata", "comment=A comment", "-metadata", "date=2019", path});
    SampleDiskWMA song(path, FormatAudio(), 1.0f, false);
    const ID3Text* tags = song.tags();
    EXPECT_STREQ(ID3Text::text(tags->title), "A Title");
    EXPECT_STREQ(ID3Text::text(tags->artist), "An Artist");
    EXPECT_STREQ(ID3Text::text(tags->album), "An Album");
    EXPECT_STREQ(ID3Text::text(tags->comment), "A comment");
    EXPECT_STREQ(ID3Text::text(tags->year), "2019");
    // The standard fields win where they are set.
    asfTool({"set", path, "WM/Year", "2001"});
    EXPECT_STREQ(ID3Text::text(SampleDiskWMA(path, FormatAudio(), 1.0f, false).tags()->year), "2001");
}

// ---- Through the song-file factory -----------------------------------------

// The factory opens WMA songs with this reader: embedded meta-data and
// texts come out, a side file wins, and the reader reads as the plain one.
TEST_F(WmaReader, TheFactoryOpensWmaSongs) {
    SampleDiskWMA::installLoader();
    checkWmaLibrary();
    const std::string path = copyOf("stereo-v2.wma");
    asfTool({"set", path, "Author", "Someone"});
    Beats embedded(44100);
    for (std::int32_t i = 0; i < 5; ++i) embedded.appendBeat(1000 + i * 22050, false);
    Image(40, 60, 10, 20, 30, 255).writePng(directory_.file("picture.png"));
    {
        SampleDiskWMA song(path, FormatAudio(), 1.0f, false);
        auto qrt = fixtures::memoryFile(embedded.metaDataBytes());
        auto png = fixtures::memoryFile(testing_support::readFile(directory_.file("picture.png")));
        ASSERT_TRUE(song.writeAttributes(qrt.get(), png.get()));
    }
    std::filesystem::remove(directory_.file("picture.png"));

    for (bool sideFile : {false, true}) {
        SCOPED_TRACE(sideFile ? "side file" : "embedded");
        if (sideFile) {
            Beats side(44100);
            side.appendBeat(77, true);
            testing_support::writeFile(directory_.file("song.qrt"), side.metaDataBytes());
        }
        std::unique_ptr<Beats> beats;
        std::unique_ptr<Image> image;
        ID3Text texts;
        bool hasTexts = false;
        SongFileOutputs outputs;
        outputs.beats = &beats;
        outputs.image = &image;
        outputs.wmaTags = &texts;
        outputs.hasWmaTags = &hasTexts;
        std::unique_ptr<AudioFileReader> reader = SampleDisk::open(path, true, false, 1.0f, outputs);
        ASSERT_NE(reader, nullptr);
        ASSERT_NE(beats, nullptr);
        EXPECT_EQ(beats->count(), sideFile ? 1 : 5);
        EXPECT_EQ((*beats)[0].position, sideFile ? 77 : 1000);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), 40);
        EXPECT_TRUE(hasTexts);
        EXPECT_STREQ(ID3Text::text(texts.artist), "Someone");
        EXPECT_FALSE(reader->isFrameBased());
        SampleDiskWMA plain(path, FormatAudio(), 1.0f, true);
        EXPECT_EQ(reader->length(), plain.length());
        float** a = reader->read(30000, 5000, false);
        const std::vector<float> left(a[0], a[0] + 5000);
        EXPECT_EQ(left, std::vector<float>(plain.read(30000, 5000, false)[0], plain.read(30000, 5000, false)[0] + 5000));
    }
    EXPECT_EQ(SampleDisk::open(path, true, true, 1.0f), nullptr);
    setWmaLibraryLoader({}, {});
    checkWmaLibrary();
}

// What the MP3 merge writes, the factory reads back.
TEST_F(WmaReader, TheFactoryReadsWhatTheMp3MergeWrote) {
    const std::string song = directory_.file("song.mp3");
    fixtures::makeLameMp3(song, 1.0);
    Beats written(44100);
    for (std::int32_t i = 0; i < 4; ++i) written.appendBeat(300 + i * 11025, i == 2);
    testing_support::writeFile(directory_.file("song.qrt"), written.metaDataBytes());
    Image(25, 60, 255, 0, 0, 255).writePng(directory_.file("song.png"));
    ASSERT_TRUE(mergeMp3MetaData(song));
    ASSERT_EQ(files(), std::set<std::string>{"song.mp3"});
    std::unique_ptr<Beats> beats;
    std::unique_ptr<Image> image;
    SongFileOutputs outputs;
    outputs.beats = &beats;
    outputs.image = &image;
    std::unique_ptr<AudioFileReader> reader = SampleDisk::open(song, true, false, 1.0f, outputs);
    ASSERT_NE(beats, nullptr);
    ASSERT_EQ(beats->count(), 4);
    EXPECT_EQ((*beats)[3].position, 300 + 3 * 11025);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 25);
    EXPECT_GT(reader->length(), 40000);
}

// ---- The WMA meta-data tools ------------------------------------------------

class WmaTools : public WmaReader {
protected:
    void writeSides() {
        testing_support::writeFile(directory_.file("song.qrt"), qrt_);
        testing_support::writeFile(directory_.file("song.png"), png_);
    }
    std::string qrt_ = std::string("\x89QRT\r\n\x1a\n", 8) + std::string(500, '\xFF');
    std::string png_ = fixtures::pictureBytes();
};

TEST_F(WmaTools, MergeThenSplitGiveTheSideFilesBack) {
    const std::string song = copyOf("stereo-v2.wma");
    // An old value of each attribute is replaced, not kept beside.
    testing_support::writeFile(directory_.file("old.bin"), "old");
    asfTool({"set-bytes", song, SampleDiskWMA::kQrtAttribute, directory_.file("old.bin")});
    std::filesystem::remove(directory_.file("old.bin"));
    writeSides();
    ASSERT_TRUE(mergeWmaMetaData(song));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(files(), std::set<std::string>{"song.wma"});
    asfTool({"get-bytes", song, SampleDiskWMA::kQrtAttribute, directory_.file("qrt.out")});
    EXPECT_EQ(testing_support::readFile(directory_.file("qrt.out")), qrt_);
    std::filesystem::remove(directory_.file("qrt.out"));

    ASSERT_TRUE(splitWmaMetaData(song, false));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(files(), (std::set<std::string>{"song.wma", "song.qrt", "song.png"}));
    EXPECT_EQ(testing_support::readFile(directory_.file("song.qrt")), qrt_);
    EXPECT_EQ(testing_support::readFile(directory_.file("song.png")), png_);
    EXPECT_EQ(asfTool({"names", song}).find("Pelgrave"), std::string::npos);

    // Strip: merged again, then taken out with no side files left.
    ASSERT_TRUE(mergeWmaMetaData(song));
    ASSERT_TRUE(stripWmaMetaData(song));
    EXPECT_EQ(files(), std::set<std::string>{"song.wma"});
    EXPECT_EQ(asfTool({"names", song}).find("Pelgrave"), std::string::npos);
    EXPECT_TRUE(boxes().empty());
    // Nothing to do, and names of other types.
    EXPECT_TRUE(splitWmaMetaData(song, false));
    EXPECT_EQ(files(), std::set<std::string>{"song.wma"});
    EXPECT_FALSE(mergeWmaMetaData(directory_.file("song.mp3")));
    EXPECT_FALSE(splitWmaMetaData(directory_.file("song.wav"), false));
}

// A merge replaces only the parts that have a side file: a part the song
// carries without one (the records after a save of the picture alone, or
// what a merge killed between its two removals left) stays, as the WAV
// and MP3 merges keep it.
TEST_F(WmaTools, AMergeKeepsAPartThatHasNoSideFile) {
    const std::string newQrt = std::string("\x89QRT\r\n\x1a\n", 8) + std::string(300, '\x02');
    const std::string newPng = fixtures::pictureBytes(2);
    const struct {
        const char* what;
        bool qrtBeside, pngBeside;
        std::string qrt, png;  // the attributes after the merge
    } cases[] = {
        {"the picture beside", false, true, qrt_, newPng},
        {"the records beside", true, false, newQrt, png_},
        {"both beside", true, true, newQrt, newPng},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string song = copyOf("stereo-v2.wma");
        writeSides();
        ASSERT_TRUE(mergeWmaMetaData(song));
        if (c.qrtBeside) testing_support::writeFile(directory_.file("song.qrt"), newQrt);
        if (c.pngBeside) testing_support::writeFile(directory_.file("song.png"), newPng);
        ASSERT_TRUE(mergeWmaMetaData(song));
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(files(), std::set<std::string>{"song.wma"});
        for (const auto& [name, bytes] : {std::pair{SampleDiskWMA::kQrtAttribute, c.qrt},
                                          std::pair{SampleDiskWMA::kPngAttribute, c.png}}) {
            asfTool({"get-bytes", song, name, directory_.file("value.out")});
            EXPECT_EQ(testing_support::readFile(directory_.file("value.out")), bytes) << name;
            std::filesystem::remove(directory_.file("value.out"));
        }
        std::filesystem::remove(song);
    }
}

// A save that fails keeps the side files (merge) or the attributes
// (split), and shows the logged text.
TEST_F(WmaTools, FailuresKeepTheOnlyCopy) {
    const std::string song = copyOf("stereo-v2.wma");
    writeSides();
    ASSERT_TRUE(mergeWmaMetaData(song));
    const std::string merged = testing_support::readFile(song);
    writeSides();

    // The attribute store cannot save: the merge keeps the side files.
    SampleDiskWMA::setLayerFactories({}, [] { return fakeAttributes(false, true); });
    EXPECT_TRUE(mergeWmaMetaData(song));
    EXPECT_EQ(boxes(), (Boxes{{"Cannot Merge", "Could not write QRT metadata in .wma file."}}));
    EXPECT_EQ(files(), (std::set<std::string>{"song.wma", "song.qrt", "song.png"}));
    SampleDiskWMA::setLayerFactories({}, {});

    // A side file that cannot be written: the split keeps the attributes.
    std::filesystem::remove(directory_.file("song.qrt"));
    std::filesystem::remove(directory_.file("song.png"));
    platform::uiScript::clearRequests();
    // The records' temporary, then the picture's.
    platform::setFileErrorHook(testing_support::failOnTemporary(1, platform::FileOperation::Write));
    EXPECT_TRUE(splitWmaMetaData(song, false));
    platform::setFileFaultHook({});
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].first, "Cannot Strip / Split");
    // No side file takes its name unless all were written; the song keeps both values.
    EXPECT_EQ(testing_support::readFile(song), merged);
    EXPECT_EQ(files(), std::set<std::string>{"song.wma"});

    // A song that cannot be opened is reported under each tool's title.
    platform::uiScript::clearRequests();
    const std::string broken = directory_.file("broken.wma");
    testing_support::writeFile(broken, "not ASF");
    testing_support::writeFile(directory_.file("broken.qrt"), "q");
    EXPECT_TRUE(mergeWmaMetaData(broken));
    EXPECT_TRUE(splitWmaMetaData(broken, false));
    EXPECT_EQ(boxes(), (Boxes{{"Cannot Merge", "Could not open WMA file."}, {"Cannot Strip / Split", "Could not open WMA file."}}));
}

}  // namespace

/*
 * Test helpers for the beat-map tests. They produce tempo songs once per program with a Python
 * script and cache each song's analysed envelope. They also move float data through temporary
 * files and hex text, write minimal stereo PCM WAV files, and run a body once per primitives build
 * on a new map. All temporary files live in one directory shared by every helper and kept until
 * the program exits.
 */
#include "BeatMapTestSupport.h"

#include "BuildTest.h"
#include "TestEnvironment.h"
#include "audio/AlignedFloats.h"
#include "audio/readers/SampleDisk.h"
#include "tools/GUIBeatMap.h"

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

namespace beatmap_test {
namespace {

// The function-local static is created on first use and destroyed only at program exit, so paths
// handed out earlier stay valid for every test.
testing_support::TemporaryDirectory& programDirectory() {
    static testing_support::TemporaryDirectory directory;
    return directory;
}

// Splits on newlines; a trailing newline adds no empty last line, and empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) result.push_back(line);
    return result;
}

// Appends the value as four little-endian bytes, lowest byte first, as RIFF headers require.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

const std::vector<TempoSong>& tempoSongs() {
    // The lambda runs once, so the script writes its WAV files a single time no matter how many
    // tests ask. Each output line reads as whitespace-separated name, bpm, meter and kind, and the
    // file path is the shared directory plus name and ".wav".
    static const std::vector<TempoSong> songs = [] {
        std::vector<TempoSong> list;
        const std::string directory = programDirectory().path();
        for (const std::string& line :
             lines(testing_support::runPython("tools/data/make_tempo_signals.py", {directory}))) {
            std::istringstream in(line);
            TempoSong song;
            in >> song.name >> song.bpm >> song.meter >> song.kind;
            song.path = directory + "/" + song.name + ".wav";
            list.push_back(song);
        }
        return list;
    }();
    return songs;
}

const TempoSong& tempoSong(const std::string& name) {
    for (const TempoSong& song : tempoSongs())
        if (song.name == name) return song;
    // Reports the failure but still returns a song, so the calling test keeps running.
    ADD_FAILURE() << "no song " << name;
    return tempoSongs().front();
}

const std::vector<float>& songEnvelope(const TempoSong& song) {
    // Keyed by song name. Returned references stay valid because std::map never moves its elements
    // on insert.
    static std::map<std::string, std::vector<float>> cache;
    auto found = cache.find(song.name);
    if (found != cache.end()) return found->second;
    GUIBeatMap map(0, 0, 10, 10, samplesPerValue, nullptr);
    std::unique_ptr<AudioFileReader> reader = openWav(song.path);
    // A failed analysis is reported, and whatever envelope the map then holds is still cached.
    EXPECT_TRUE(map.analyse(reader.get(), nullptr));
    std::int32_t count = 0;
    const float* values = map.envelope(&count);
    return cache[song.name] = std::vector<float>(values, values + count);
}

std::vector<std::string> model(const std::vector<std::string>& arguments) {
    return lines(testing_support::runPython("tools/tempo_model.py", arguments));
}

std::string temporaryFile(const std::string& name) { return programDirectory().file(name); }

std::string writeFloats(const std::string& name, const std::vector<float>& values) {
    std::string bytes(values.size() * sizeof(float), '\0');
    // Skipped for empty input, where data() need not point anywhere usable; the file is then
    // empty.
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    const std::string path = temporaryFile(name);
    testing_support::writeFile(path, bytes);
    return path;
}

float floatFromHex(const std::string& hex) {
    std::uint32_t bits = 0;
    // Uses only the first eight hex digits; pair i becomes byte i, so "0000803f" gives bits
    // 0x3f800000, which is 1.0f.
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16)) << (8 * i);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::vector<float> floatsFromHex(const std::vector<std::string>& text, std::size_t first, std::size_t count) {
    std::vector<float> values;
    // Stops at the end of the text, so fewer than count values come back when the lines run out.
    for (std::size_t i = first; i < first + count && i < text.size(); ++i) values.push_back(floatFromHex(text[i]));
    return values;
}

void writeWav(const std::string& path, const std::vector<std::int16_t>& interleaved) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(interleaved.size() * 2);
    std::string out = "RIFF";
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    // Format chunk as the WAV standard lays it out: PCM tag 1 and 2 channels in one word, then the
    // 44100 Hz rate and 4-byte frames (2 channels of 16 bits). The next word packs block align 4
    // with 16 bits per sample.
    put32(out, 1 | (2u << 16));
    put32(out, 44100);
    put32(out, 44100 * 4);
    put32(out, 4 | (16u << 16));
    out += "data";
    put32(out, dataBytes);
    for (std::int16_t s : interleaved) {
        out.push_back(static_cast<char>(s & 0xff));
        out.push_back(static_cast<char>((s >> 8) & 0xff));
    }
    testing_support::writeFile(path, out);
}

std::unique_ptr<AudioFileReader> openWav(const std::string& path) { return SampleDisk::open(path, true, false, 3.0f); }

void setEnvelope(GUIBeatMap& map, const std::vector<float>& values) {
    // An empty vector hands the map a null pointer with a count of 0 rather than a zero-size
    // allocation.
    float* copy = values.empty() ? nullptr : allocateFloats(static_cast<std::int64_t>(values.size()));
    if (copy != nullptr) std::memcpy(copy, values.data(), values.size() * sizeof(float));
    map.setEnvelope(static_cast<std::int32_t>(values.size()), copy);
}

void forEachBuild(const std::vector<float>& envelope, const std::function<void(GUIBeatMap& map)>& body) {
    for (int build = 1; build <= 4; ++build) {
        if (!primitives::test::hostRunsBuild(build)) continue;
        SCOPED_TRACE(primitives::test::buildName(build));
        primitives::test::ScopedBuildIndex selected(build);
        // A new map per build keeps state from one build out of the next.
        GUIBeatMap map(0, 0, 10, 10, samplesPerValue, nullptr);
        setEnvelope(map, envelope);
        body(map);
    }
}

std::vector<float> longAccentedEnvelope() {
    // 22050 / 153, about 144.12 envelope values between clicks.
    const double valuesPerBeat = 60.0 * 44100.0 / 120.0 / samplesPerValue;
    // Integer division: 26460000 / 153 gives 172941 values.
    std::vector<float> envelope(600 * 44100 / samplesPerValue);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> floor(0.0f, 0.002f);
    for (float& v : envelope) v = floor(random);
    for (int beat = 0;; ++beat) {
        // Rounding keeps the clicks from drifting. Beat 1200 would land at 172941, past the end,
        // so beats 0 to 1199 are set.
        const std::size_t at = static_cast<std::size_t>(std::lround(beat * valuesPerBeat));
        if (at >= envelope.size()) break;
        envelope[at] = beat % 4 == 0 ? 1.0f : 0.5f;
    }
    return envelope;
}

MemoryReader::MemoryReader(FormatAudio format, std::int32_t frames) : format_(format), frames_(frames) {}

float** MemoryReader::read(std::int32_t position, std::int32_t count, bool /*readAhead*/) {
    // Checked before the read is recorded, so abortRead_ counts reads from 0. The atomic_ref store
    // lets another thread see the flag without a data race.
    if (abortFlag_ != nullptr && static_cast<int>(reads_.size()) == abortRead_)
        std::atomic_ref<bool>(*abortFlag_).store(true);
    reads_.emplace_back(position, count);
    // Reassigned on every call, so pointers from the previous read no longer point at live data.
    buffers_.assign(static_cast<std::size_t>(format_.channels), std::vector<float>(static_cast<std::size_t>(count)));
    pointers_.clear();
    for (std::size_t c = 0; c < buffers_.size(); ++c) {
        // A ramp per channel, negative on the right, so that blocks differ.
        for (std::int32_t i = 0; i < count; ++i)
            buffers_[c][static_cast<std::size_t>(i)] =
                static_cast<float>((position + i) % 65536) / 65536.0f * (c == 0 ? 1.0f : -0.5f);
        // For example, position 70000 gives the left channel 4464 / 65536, about 0.068, on its
        // first sample.
        pointers_.push_back(buffers_[c].data());
    }
    return pointers_.data();
}

}  // namespace beatmap_test

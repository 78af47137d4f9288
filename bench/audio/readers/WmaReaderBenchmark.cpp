// The WMA song reader on 3-minute songs that ffmpeg encodes at start-up
// (wmav2, 44.1 kHz stereo, at 32 kb/s, where the decoder fills bands with
// noise, and at 128 kb/s), single thread:
//   - a drop: a new reader on the song and one 1-second read at a seeded
//     place, as the Drop tool opens a song at a beat; also on the song
//     written to a pipe, as a recording is, whose header states no play
//     duration (its length is found from the data's last timestamp);
//   - 200 seeded seeks, each with a 1-second read, on one reader;
//   - 1-second reads in order, as a deck plays, beside the layer's bare
//     decode of the whole song (the floor: the reader adds the ring and the
//     conversion to float).
// The songs lie under $TMPDIR and are removed at exit. x_realtime is
// seconds of audio per second; the seek cases report the time of one seek
// and read.
#include "audio/readers/SampleDiskWMA.h"
#include "platform/WmaDecoder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int32_t kSecond = 44100;
constexpr int kSeeks = 200;
constexpr int kDrops = 20;
const int kBitRates[] = {32, 128};

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The song at the given kb/s, made once: 3 minutes of two tones and pink
// noise, different per side; written to a file, or to a pipe.
const std::string& songPath(int kbps, bool piped = false) {
    static std::vector<std::pair<int, std::string>> made;
    const int key = piped ? -kbps : kbps;
    for (const auto& [rate, path] : made)
        if (rate == key) return path;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("velkarn-wma-bench-" + std::to_string(::getpid()) + "-" + std::to_string(key) + ".wma"))
                                 .string();
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -bitexact "
        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=180 "
        "-f lavfi -i sine=frequency=1250:sample_rate=44100:duration=180 "
        "-f lavfi -i anoisesrc=color=pink:sample_rate=44100:duration=180:seed=7:amplitude=0.2 "
        "-filter_complex '[0][2]amix=inputs=2:normalize=0[l];[1][2]amix=inputs=2:normalize=0[r];"
        "[l][r]join=inputs=2:channel_layout=stereo[a]' -map '[a]' -c:a wmav2 -b:a " +
        std::to_string(kbps) + "k " + (piped ? "-f asf - > " : "") + quoted(path);
    made.emplace_back(key, std::system(command.c_str()) == 0 ? path : std::string());
    if (made.size() == 1) std::atexit([] {
            for (const auto& entry : made)
                if (!entry.second.empty()) std::remove(entry.second.c_str());
        });
    return made.back().second;
}

bool haveSong(benchmark::State& state, int kbps, bool piped = false) {
    if (!songPath(kbps, piped).empty()) return true;
    state.SkipWithError("ffmpeg could not make the song");
    return false;
}

std::unique_ptr<SampleDiskWMA> openReader(int kbps, bool piped = false) {
    return std::make_unique<SampleDiskWMA>(songPath(kbps, piped), FormatAudio(), 1.0f, true);
}

// Seeded places anywhere in the song, the same for every case.
std::vector<std::int32_t> seekPositions(std::int32_t length, int count) {
    std::mt19937 random(1211);
    std::uniform_int_distribution<std::int32_t> pick(0, length - kSecond);
    std::vector<std::int32_t> positions(static_cast<std::size_t>(count));
    for (std::int32_t& p : positions) p = pick(random);
    return positions;
}

void perSeek(benchmark::State& state, int count) {
    state.counters["per_seek_ms"] =
        benchmark::Counter(count * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void drops(benchmark::State& state, bool piped) {
    const auto kbps = static_cast<int>(state.range(0));
    if (!haveSong(state, kbps, piped)) return;
    const std::vector<std::int32_t> positions = seekPositions(openReader(kbps, piped)->length(), kDrops);
    for (auto _ : state) {
        for (const std::int32_t at : positions) {
            float** channels = openReader(kbps, piped)->read(at, kSecond, false);
            benchmark::DoNotOptimize(channels);
        }
    }
    perSeek(state, kDrops);
}

// Argument: the bit rate in kb/s.
void readerDrops(benchmark::State& state) { drops(state, false); }
void readerDropsWrittenToAPipe(benchmark::State& state) { drops(state, true); }

void readerSeeks(benchmark::State& state) {
    const auto kbps = static_cast<int>(state.range(0));
    if (!haveSong(state, kbps)) return;
    const auto reader = openReader(kbps);
    const std::vector<std::int32_t> positions = seekPositions(reader->length(), kSeeks);
    for (auto _ : state) {
        for (const std::int32_t at : positions) {
            float** channels = reader->read(at, kSecond, false);
            benchmark::DoNotOptimize(channels[0][0]);
        }
    }
    perSeek(state, kSeeks);
}

void readerSequential(benchmark::State& state) {
    const auto kbps = static_cast<int>(state.range(0));
    if (!haveSong(state, kbps)) return;
    const auto reader = openReader(kbps);
    for (auto _ : state) {
        for (std::int32_t at = 0; at < reader->length(); at += kSecond) {
            float** channels = reader->read(at, kSecond, true);
            benchmark::DoNotOptimize(channels[0][0]);
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(reader->length()) / kSecond,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

void bareOpenAndDecode(benchmark::State& state) {
    const auto kbps = static_cast<int>(state.range(0));
    if (!haveSong(state, kbps)) return;
    std::vector<std::int16_t> block(platform::WmaDecoder::kMaxBlockFrames * 2);
    std::int64_t frames = 0;
    for (auto _ : state) {
        auto decoder = platform::createWmaDecoder();
        decoder->open(songPath(kbps));
        frames = 0;
        for (int decoded; (decoded = decoder->nextBlock(block.data())) > 0;) frames += decoded;
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frames) / kSecond, benchmark::Counter::kIsIterationInvariantRate);
}

void bitRates(benchmark::internal::Benchmark* b) {
    for (int kbps : kBitRates) b->Arg(kbps);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(readerDrops)->Apply(bitRates);
BENCHMARK(readerDropsWrittenToAPipe)->Apply(bitRates);
BENCHMARK(readerSeeks)->Apply(bitRates);
BENCHMARK(readerSequential)->Apply(bitRates);
BENCHMARK(bareOpenAndDecode)->Apply(bitRates);

}  // namespace

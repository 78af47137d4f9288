// Scale factors plus Huffman decoding, per build, over every granule of the
// benchmark file (3 minutes, 44.1 kHz stereo, 192 kb/s), with the main data
// already assembled in memory by the frame walker. Reported per granule of
// both channels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Mp3FrameWalker.h"
#include "primitives/core/DispatchRecords.h"
#include "tests/support/BuildTree.h"

namespace {

using primitives::test::Mp3FrameWalker;
using primitives::test::WalkedFrame;

// The benchmark file, which the build makes in its build tree.
const std::string kBenchmarkFile = testing_support::inBuildTree(VELKARN_MP3_BENCHMARK_FILE);

// Reads and walks the file once, on the first call, and keeps the frames for the process; a
// missing or unreadable file gives an empty list, which decodeAll turns into a skipped case.
const std::vector<WalkedFrame>& benchmarkFrames() {
    static const std::vector<WalkedFrame> frames = [] {
        std::ifstream in(kBenchmarkFile, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Mp3FrameWalker walker(std::move(bytes));
        std::vector<WalkedFrame> list;
        WalkedFrame frame;
        while (walker.next(frame)) list.push_back(frame);
        return list;
    }();
    return frames;
}

// Times the scale-factor unpack and the Huffman decode for every granule and channel. Each
// channel's scale-factor row outlives the calls, so an unpack can keep values from the previous
// granule.
template <typename Unpack, typename Decode>
void decodeAll(benchmark::State& state, Unpack* unpack, Decode* decode) {
    const auto& frames = benchmarkFrames();
    if (frames.empty()) {
        static const std::string message = "no frames in " + kBenchmarkFile;
        state.SkipWithError(message.c_str());
        return;
    }
    int8_t scaleFactors[2][40] = {};
    alignas(32) int32_t spectrum[576];
    int64_t granules = 0;
    for (auto _ : state) {
        for (const WalkedFrame& f : frames) {
            for (int32_t gr = 0; gr < f.granules; ++gr) {
                for (int32_t ch = 0; ch < f.channels; ++ch) {
                    // A copy, because the entries take a non-const pointer while the frames are
                    // const and reused by every iteration.
                    MP3SideInfo si = f.sideInfo[gr * f.channels + ch];
                    // The bit position splits into a byte cursor and a bit offset, e.g. start 83
                    // gives byte 10, bit 3.
                    const int32_t start = f.mainDataStartBit[gr][ch];
                    const uint8_t* cursor = f.mainData.data() + start / 8;
                    int32_t offset = start % 8;
                    unpack(&cursor, &offset, scaleFactors[ch], &si, f.scfsi + 4 * ch, &f.header, gr, ch);
                    // Bits the scale factors took: a cursor 12 bytes in at bit 5, from start 83,
                    // gives 96 + 5 - 83 = 18.
                    const auto used = static_cast<int32_t>((cursor - f.mainData.data()) * 8 + offset - start);
                    int32_t bound = 0;
                    // The Huffman decode gets the rest of part2_3_length, the bits left after the
                    // scale factors.
                    decode(&cursor, &offset, spectrum, &bound, &si, &f.header, si.part2_3_length - used);
                    benchmark::DoNotOptimize(bound);
                }
                // Counts each granule of both channels once per pass, summed over every iteration.
                ++granules;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(granules);
    // Rate divides granules × 1e-9 by the elapsed seconds, and invert turns that into seconds per
    // 1e-9 granules, which is nanoseconds per granule.
    state.counters["ns_per_granule"] =
        benchmark::Counter(static_cast<double>(granules) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScaleFactorsAndHuffman(benchmark::State& state) {
    const auto build = static_cast<int32_t>(state.range(0));
    state.SetLabel(build == 0 ? "stub" : build == 1 ? "generic" : build == 2 ? "sse" : build == 3 ? "sse2" : "sse3");
    if (build == 0) {
        // Build 0 goes through the exported stubs; 1 to 4 call the dispatch table's bodies
        // directly.
        decodeAll(state, zaviUnpackScaleFactors_MP3_1u8s, zaviHuffmanDecode_MP3_1u32s);
    } else {
        decodeAll(state, zaviUnpackScaleFactors_MP3_1u8s_dispatch.table[build],
                  zaviHuffmanDecode_MP3_1u32s_dispatch.table[build]);
    }
}
// 0: through the stub at the build the library chose at start-up.
BENCHMARK(BM_ScaleFactorsAndHuffman)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

// A hash of float output bits for the benchmarks' --checksum runs: equal
// hashes before and after a change mean the output kept every bit.
#ifndef VELKARN_BENCH_AUDIO_OUTPUTHASH_H
#define VELKARN_BENCH_AUDIO_OUTPUTHASH_H

#include <cstdint>
#include <cstring>

// 64-bit FNV-1a over the bytes of the floats.
class OutputHash {
public:
    void add(const float* values, std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, values + i, sizeof bits);
            for (int byte = 0; byte < 4; ++byte) {
                value_ ^= (bits >> (8 * byte)) & 0xFFu;
                value_ *= 0x100000001B3ull;
            }
        }
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325ull;
};

// The processor classes that select builds 1 to 4 (InitCpuDispatchFor).
inline constexpr int buildClasses[] = {0, 5, 6, 8};
inline constexpr const char* buildClassNames[] = {"generic", "SSE", "SSE2", "SSE3-class"};

#endif

// Benchmarks time the primitives' build that the program runs: the program
// calls initCpuDispatch() at start-up, so every benchmark program does too,
// and names the build in the benchmark context ("primitives_build") that the
// console and JSON reports print first.
#pragma once

#include <cstdint>

namespace benchsupport {

// "generic", "sse", "sse2" or "sse3" for build indices 1 to 4 (index 0 runs
// the generic build); "unknown" for anything else.
const char* buildName(std::int32_t build);

// Detects the processor and selects its build as start-up does, records the
// build in the benchmark context and returns its index. Call before the
// first benchmark runs.
std::int32_t dispatchAsTheProgramDoes();

}  // namespace benchsupport

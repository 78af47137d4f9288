/*
 * Reports which primitives' build start-up selects, by name, in the benchmark context.
 */
#include "BenchmarkDispatch.h"

#include <benchmark/benchmark.h>

#include "primitives.h"
#include "primitives/core/Dispatcher.h"

namespace benchsupport {

const char* buildName(std::int32_t build) {
    static const char* const kNames[] = {"generic", "generic", "sse", "sse2", "sse3"};
    // Indices from 0 to kLastBuild index kNames, so the table needs kLastBuild + 1 entries; any
    // other index gives "unknown".
    return build >= 0 && build <= primitives::kLastBuild ? kNames[build] : "unknown";
}

std::int32_t dispatchAsTheProgramDoes() {
    initCpuDispatch();  // as at start-up: an unrecognised processor keeps the generic build
    // The relaxed load is enough because the index was stored by this same thread just above.
    const std::int32_t build = CpuDispatchIndex.load(std::memory_order_relaxed);
    benchmark::AddCustomContext("primitives_build", buildName(build));
    return build;
}

}  // namespace benchsupport

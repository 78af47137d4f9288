// The main of the benchmark programs without one of their own: the build
// dispatch of start-up, then Google Benchmark's usual run.
#include <benchmark/benchmark.h>

#include "BenchmarkDispatch.h"

int main(int argc, char** argv) {
    benchsupport::dispatchAsTheProgramDoes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The browser's first read of a folder of 8000 mapped songs (SongTree.h) as
// the user meets it: a click on the root's text builds the track database
// behind the progress dialog (the build on the dialog's job thread, its
// nested loop on this one), then the first rows are drawn and presented.
// On Qt's offscreen screen with the program's own skin, no info.zlt; the
// bare build of the same folder is tools_browser_data_bench's
// firstReadOfMappedSongs.
#include "BenchmarkDispatch.h"
#include "BrowserTestSupport.h"
#include "SongTree.h"
#include "framework/files/ResourceArchive.h"
#include "platform/EventLoop.h"
#include "platform/Platform.h"
#include "tools/Browser.h"
#include "tools/BrowserData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

void clickOnTheRoot(benchmark::State& state) {
    const bench_songs::SongTree& songs = bench_songs::mappedTree();
    browser_test::FakeApplication application;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(songs.info());
        BrowserData data("", BrowserData::Roots{songs.root(), "", "", ""});
        auto browser = std::make_unique<Browser>(nullptr, 1, &data, &application);
        platform::dispatchPostedMessages();
        state.ResumeTiming();
        browser->clicked(browser->rootText(0), false);
        platform::dispatchPostedMessages();
        state.PauseTiming();
        if (data.allCount() != songs.songs()) state.SkipWithError("wrong song count");
        browser.reset();
        platform::dispatchPostedMessages();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * songs.songs());
}

}  // namespace

int main(int argc, char** argv) {
    benchsupport::dispatchAsTheProgramDoes();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The log and the settings of the run go to a directory of its own.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("velkarn-browser-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("VELKARN_HOME", home.c_str(), 1);
    platform::setUiThread();
    if (!platform::initializePlatform(argc, argv)) {
        std::fprintf(stderr, "no user interface\n");
        return 1;
    }
    initializeFileSystem();
    benchmark::RegisterBenchmark("clickOnTheRootOf8000MappedSongs", clickOnTheRoot)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cleanUpFileSystem();
    std::filesystem::remove_all(home);
    return 0;
}

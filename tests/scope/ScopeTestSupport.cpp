/*
 * Provides the shared fixture for the scope tests and the helpers they use. SetUp gives each test
 * its own home directory, archive-mode resources, a throwing fatal-error hook, an empty log, the
 * UI script and the virtual clock; TearDown undoes these in reverse order. A test calls open to
 * get a scope without a device, then feed to push generated samples through it in blocks. model
 * writes the scope's ring to a file and has the NumPy model compute the expected trace columns.
 * noteText renders the note read-out's cells as text.
 */
#include "ScopeTestSupport.h"

#include "framework/Log.h"
#include "framework/files/ResourceArchive.h"
#include "platform/Clock.h"
#include "platform/UiScript.h"
#include "scope/GUINote.h"
#include "scope/ScopeTap.h"

#include <cstdio>
#include <sstream>

namespace scope_test {

void ScopeTest::SetUp() {
    home.emplace();
    homeVariable.emplace("VELKARN_HOME", home->path());
    resourceSettings().archiveMode = true;
    initializeFileSystem();
    setFatalErrorHook(throwFatalStop);
    testing_support::clearLog();
    platform::uiScript::enable();
    platform::VirtualClock::enable();
}

void ScopeTest::TearDown() {
    // The scope is destroyed while the virtual clock, the UI script and the file system still
    // exist.
    scope.reset();
    platform::VirtualClock::disable();
    platform::uiScript::disable();
    setFatalErrorHook(nullptr);
    cleanUpFileSystem();
    resourceSettings().archiveMode = false;
    homeVariable.reset();
    home.reset();
}

Scope& ScopeTest::open() {
    scope = std::make_unique<Scope>(nullptr, 1, FormatAudio(2, sampleRate, 16), nullptr);
    // Restarts the frame count so the generators see frame 0 again with the new scope.
    fed = 0;
    return *scope;
}

// Calls process once per block, with a shorter last block when needed; for example 1000 frames in
// blocks of 441 go as 441, 441 and 118. The generators get continuous frame numbers across calls
// through fed.
void ScopeTest::feed(int frames, int block, const std::function<float(long)>& left,
                     const std::function<float(long)>& right) {
    std::vector<float> l(static_cast<std::size_t>(block));
    std::vector<float> r(static_cast<std::size_t>(block));
    for (int done = 0; done < frames; done += block) {
        const int count = std::min(block, frames - done);
        for (int i = 0; i < count; ++i) {
            l[static_cast<std::size_t>(i)] = left(fed + i);
            r[static_cast<std::size_t>(i)] = right(fed + i);
        }
        const float* channels[2] = {l.data(), r.data()};
        scope->process(nullptr, channels, count);
        fed += count;
    }
}

// The model gets the raw ring, the read position, the column count, the samples per column as
// "%.9g" so the float survives exactly, the kept count, and the trigger level if there is one. Its
// output holds the window start and a found flag, then one minimum and maximum per column.
ModelColumns ScopeTest::model(float samplesPerColumn, int kept, std::optional<float> triggerLevel) const {
    testing_support::TemporaryDirectory directory;
    const std::string ring = directory.file("ring.f32");
    const int size = scope->tap()->ringSize();
    testing_support::writeFile(ring, std::string(reinterpret_cast<const char*>(scope->signal()),
                                                 static_cast<std::size_t>(size) * sizeof(float)));
    char s[32];
    std::snprintf(s, sizeof s, "%.9g", static_cast<double>(samplesPerColumn));
    std::vector<std::string> arguments{"trace", ring, std::to_string(scope->tap()->readPosition()),
                                       std::to_string(scope->columns()), s, std::to_string(kept)};
    if (triggerLevel) {
        char level[32];
        std::snprintf(level, sizeof level, "%.9g", static_cast<double>(*triggerLevel));
        arguments.push_back(level);
    }
    std::istringstream lines(testing_support::runPython("scope/scope_model.py", arguments));
    ModelColumns columns;
    int found = 0;
    lines >> columns.start >> found;
    columns.found = found != 0;
    double minimum = 0.0;
    double maximum = 0.0;
    while (lines >> minimum >> maximum) {
        columns.minima.push_back(static_cast<float>(minimum));
        columns.maxima.push_back(static_cast<float>(maximum));
    }
    return columns;
}

std::string ScopeTest::noteText() const {
    // One character per image index, plus the terminating zero in the array size.
    static const char characters[GUINote::imageCount + 1] = "0123456789.+-e ?ABCDEFG#b";
    std::string text;
    for (int i = 0; i < GUINote::cellCount; ++i) text += characters[scope->noteReadOut()->cell(i)];
    return text;
}

}  // namespace scope_test

// velkarn-demo: the program's entry steps around one demo window, which the
// platform tests start.
#include "app/demo/DemoWindow.h"
#include "framework/CrashReport.h"
#include "framework/Log.h"
#include "framework/StringException.h"
#include "framework/Support.h"
#include "platform/EventLoop.h"
#include "platform/Platform.h"

#include <cstdio>
#include <memory>
#include <strings.h>

namespace {

// Sets up support, keeps one demo window alive while pumping messages, then cleans up and returns
// the exit code the loop was quit with.
int standAloneMain() {
    logVerbose("initialize support", __FILE__, __LINE__);
    initializeSupport(nullptr);

    logVerbose("construct the application(s)", __FILE__, __LINE__);
    auto window = std::make_unique<DemoWindow>();

    logVerbose("pump messages in the message loop", __FILE__, __LINE__);
    platform::Message message;
    while (platform::getMessage(message)) {
        // A close request is the loop's own business; it is never dispatched.
        if (message.id == platform::closeRequestMessage) {
            // The window is destroyed before the quit is posted, so it is already gone when
            // cleanUpSupport runs after the loop.
            window.reset();
            platform::postQuitMessage(0);
            continue;
        }
        platform::dispatchMessage(message);
    }

    logVerbose("clean up", __FILE__, __LINE__);
    cleanUpSupport();
    logVerbose("return result of the message loop", __FILE__, __LINE__);
    return platform::quitExitCode();
}

}  // namespace

int main(int argc, char** argv) {
    // Without a platform the program returns 1 before the crash handler or logging is set up.
    if (!platform::initializePlatform(argc, argv)) {
        std::fprintf(stderr, "velkarn-demo: no display to show the window on.\n");
        return 1;
    }
    installCrashHandler();
    // Verbose logging is on only for exactly one argument equal to "lognormal", compared ignoring
    // case; any other argument list leaves it off.
    setVerboseLogging(argc == 2 && ::strcasecmp(argv[1], "lognormal") == 0);
    int result = 0;
    try {
        result = standAloneMain();
    } catch (const StringException& error) {
        // Only a StringException escaping the demo is caught here; its message goes to fatalError.
        fatalError(error.what(), __FILE__, __LINE__);
    }
    platform::shutdownPlatform();
    return result;
}

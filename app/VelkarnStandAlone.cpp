/*
 * Runs the program's whole life on one thread: support start-up, a data-folder check whose failure
 * only warns, the single Velkarn built with a non-throwing new, a message loop, and clean-up. The
 * loop takes close requests out before dispatch and hands them to routeCloseRequest. That routine
 * closes a tool window through the application, or deletes the application and posts quit for any
 * other window. The exit code is whatever the posted quit carried. startedHook, when set, sees the
 * application between construction and the first pumped message.
 */
#include "app/VelkarnStandAlone.h"

#include "app/Velkarn.h"
#include "framework/Log.h"
#include "framework/Reporters.h"
#include "framework/SettingsStore.h"
#include "framework/StringException.h"
#include "framework/Support.h"
#include "framework/gui/Window.h"
#include "platform/EventLoop.h"
#include "platform/Paths.h"

#include <cstdio>
#include <new>
#include <strings.h>

namespace {

// The log names the stand-alone main and the entry by these sources and
// lines, wherever the code stands.
constexpr const char* standAloneSource = "VelkarnStandAlone";
constexpr const char* entrySource = "WindowsEntryPoint";

// File-wide, set by setStartedHook and read once by standAloneMain right after construction; a
// hook set later has no effect on that run.
VelkarnStandAlone::StartedHook startedHook = nullptr;

}  // namespace

// The four tool-window tests run in order and the first match wins. A null application or a handle
// with no Window skips them all and goes straight to the delete-and-quit path.
bool VelkarnStandAlone::routeCloseRequest(Velkarn*& application, unsigned windowHandle) {
    Window* window = Window::fromHandle(windowHandle);
    if (application != nullptr && window != nullptr) {
        if (application->isScopeWindow(window)) {
            application->closeScope();
            return false;
        }
        if (application->isBeatMapperWindow(window)) {
            application->closeBeatMapper();
            return false;
        }
        if (application->isBrowserWindow(window)) {
            application->closeBrowser();
            return false;
        }
        if (application->isPreviewerWindow(window)) {
            application->closePreviewer();
            return false;
        }
    }
    // Nulling through the reference means any close request still queued after this finds no
    // application and only posts quit again; deleting null is harmless.
    delete application;
    application = nullptr;
    platform::postQuitMessage(0);
    return true;
}

void VelkarnStandAlone::setStartedHook(StartedHook hook) { startedHook = hook; }

std::string VelkarnStandAlone::dataDirectoryText(const std::string& directory, const std::string& problem) {
    return "Cannot write to the data folder " + directory + ": " + problem +
           ". Settings and the log will not be kept in this run.";
}

bool VelkarnStandAlone::checkDataDirectory() {
    std::string problem;
    if (platform::dataDirectoryWritable(problem)) return true;
    // The log lives in the same folder, so the message cannot go there.
    const std::string text = dataDirectoryText(platform::dataDirectory(), problem);
    std::fprintf(stderr, "Velkarn: %s\n", text.c_str());
    showMessage("Settings Not Kept", text);
    SettingsStore::noteFailureTold();
    return false;
}

int VelkarnStandAlone::standAloneMain(void* instance, void* /*previousInstance*/, const std::string& /*commandLine*/,
                                      int showCommand) {
    logVerbose("initialize support", standAloneSource, 10);
    initializeSupport(instance);
    // The result is ignored: an unwritable folder has already been reported and the program runs
    // on.
    checkDataDirectory();

    logVerbose("construct the application(s)", standAloneSource, 18);
    // On allocation failure application stays null, the hook is skipped, and the loop still runs
    // until a close request posts quit.
    Velkarn* application = new (std::nothrow) Velkarn(instance, showCommand);
    if (application != nullptr && startedHook != nullptr) startedHook(*application);

    logVerbose("pump messages in the message loop", standAloneSource, 20);
    platform::Message message;
    // getMessage turns false once the posted quit arrives, which ends the loop.
    while (platform::getMessage(message)) {
        // A close request is the loop's own business; it is never dispatched.
        if (message.id == platform::closeRequestMessage) {
            // The return value is not needed: quitting happens through the posted quit message
            // ending getMessage.
            routeCloseRequest(application, message.window);
            continue;
        }
        platform::dispatchMessage(message);
    }

    logVerbose("clean up", standAloneSource, 51);
    cleanUpSupport();
    logVerbose("return result of the message loop", standAloneSource, 53);
    return platform::quitExitCode();
}

int VelkarnStandAlone::entry(const std::string& commandLine) {
    // Verbose logging is turned on only when the whole command line equals "lognormal" in any
    // case; "lognormal x" does not count.
    setVerboseLogging(::strcasecmp(commandLine.c_str(), "lognormal") == 0);
    try {
        // Passes a null previous instance and show command 1; the command line is passed on but
        // standAloneMain does not use it.
        return standAloneMain(programInstance(), nullptr, commandLine, 1);
    } catch (const StringException& error) {
        fatalError(error.what(), entrySource, 98);
    }
}

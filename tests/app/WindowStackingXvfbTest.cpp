// The velkarn program under a window manager (openbox, on an X server of
// the test's own): a window that disables the one that opened it stays
// above it, whatever the user clicks. The browser's play button opens the
// previewer (the browser is disabled meanwhile): a click in the previewer
// activates it, a click on the browser leaves the previewer on top, and the
// close button in its title bar closes it. The main window's beat-mapper
// button opens the beat mapper (the main window and the browser disabled):
// clicks on either leave the beat mapper on top. The stacking order is the
// window manager's own (_NET_CLIENT_LIST_STACKING).
#include "AppTestSupport.h"
#include "BrowserTestSupport.h"
#include "TestEnvironment.h"
#include "XvfbSession.h"

#include "platform/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>

namespace {

using testing_support::TemporaryDirectory;
using xvfb_test::Placement;
using xvfb_test::runForOutput;

// The main window's buttons.
constexpr int browserButtonX = 830 + 36;
constexpr int browserButtonY = 486 + 16;
constexpr int beatMapperButtonX = 830 + 36;
constexpr int beatMapperButtonY = 558 + 16;
// The browser's first root text and the first row's play button.
constexpr int rootTextX = 60 + 100;
constexpr int rootTextY = 17 + 10;
constexpr int playButtonX = 462 + 10;
constexpr int firstRowY = 154 + 10;

long windowId(const std::string& text) { return std::strtol(text.c_str(), nullptr, 0); }

class WindowStackingXvfb : public xvfb_test::XvfbTest {
protected:
    void SetUp() override {
        xvfb_test::XvfbTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* tool : {"openbox", "xprop", "xwininfo"}) {
            ASSERT_FALSE(platform::findOnPath(tool).empty()) << tool << " is not installed";
        }
        // Its own configuration directory: nothing of the user's.
        windowManager_.emplace(std::vector<std::string>{"openbox", "--sm-disable"},
                               std::vector<std::string>{"DISPLAY=" + server.displayName(), "HOME=" + scratch.path(),
                                                        "XDG_CONFIG_HOME=" + scratch.file("config")});
        ASSERT_TRUE(windowManager_->started());
        // Managing once it names itself on the root window.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (rootProperty("_NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "openbox did not start: " << windowManager_->transcript;
    }

    std::string rootProperty(const std::string& name) {
        return runForOutput({"xprop", "-root", name}, scratch.file("xprop.log"));
    }

    // The managed client windows, bottom first, as the window manager stacks them.
    std::vector<long> stacking() {
        const std::string line = rootProperty("_NET_CLIENT_LIST_STACKING");
        std::vector<long> ids;
        const std::size_t hash = line.find('#');
        if (hash == std::string::npos) return ids;
        std::string list = line.substr(hash + 1);
        std::replace(list.begin(), list.end(), ',', ' ');
        std::istringstream words(list);
        std::string word;
        while (words >> word) ids.push_back(windowId(word));
        return ids;
    }

    long activeWindow() {
        const std::string line = rootProperty("_NET_ACTIVE_WINDOW");
        const std::size_t hash = line.find('#');
        return hash == std::string::npos ? 0 : windowId(line.substr(hash + 1));
    }

    // Whether `upper` is stacked above `lower`, once the window manager has
    // settled (a click's raise reaches the list a little later).
    bool isAbove(const std::string& upper, const std::string& lower) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::vector<long> order = stacking();
        const auto top = std::find(order.begin(), order.end(), windowId(upper));
        const auto bottom = std::find(order.begin(), order.end(), windowId(lower));
        EXPECT_TRUE(top != order.end() && bottom != order.end()) << rootProperty("_NET_CLIENT_LIST_STACKING");
        return top != order.end() && bottom != order.end() && top > bottom;
    }

    // Where the client area lies on the screen. (xdotool counts a framed
    // window's offset in its frame twice.)
    Placement clientPlacement(const std::string& window) {
        const std::string info = runForOutput({"xwininfo", "-id", window}, scratch.file("xwininfo.log"));
        const auto number = [&info](const std::string& label) {
            const std::size_t at = info.find(label);
            return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size());
        };
        Placement at;
        at.x = number("Absolute upper-left X:");
        at.y = number("Absolute upper-left Y:");
        at.width = number("Width:");
        at.height = number("Height:");
        return at;
    }

    // The first window whose name matches, once the window manager has
    // framed it (its place is final then), and where it is.
    std::string findWindow(const std::string& pattern, Placement& at) {
        // Only mapped windows: the toolkit's group leader carries the
        // program's name too.
        const std::string window = xvfb_test::findMappedWindow(pattern, scratch.file("search.log"));
        if (window.empty()) return {};
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string extents =
                runForOutput({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}, scratch.file("xprop.log"));
            if (extents.find(" = ") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        at = clientPlacement(window);
        return window;
    }

    // A point of `target` (relative to it) that the other windows and
    // their frames (a title bar above, thin borders) leave free.
    static bool freePoint(const Placement& target, const std::vector<Placement>& others, int& x, int& y) {
        for (y = 5; y < target.height - 5; y += 5) {
            for (x = 5; x < target.width - 5; x += 5) {
                const int screenX = target.x + x;
                const int screenY = target.y + y;
                const bool free = std::none_of(others.begin(), others.end(), [&](const Placement& other) {
                    return screenX >= other.x - 3 && screenX < other.x + other.width + 3 && screenY >= other.y - 25 &&
                           screenY < other.y + other.height + 3;
                });
                if (free && screenX < xvfb_test::screenWidth && screenY < xvfb_test::screenHeight) return true;
            }
        }
        return false;
    }

    TemporaryDirectory home;
    std::optional<xvfb_test::Child> windowManager_;
};

TEST_F(WindowStackingXvfb, AWindowThatDisablesItsOpenerStaysAboveItWhateverIsClicked) {
    const std::string root = home.path() + "/songs";
    browser_test::SongSpec spec;
    spec.seconds = 30.0;
    spec.title = "Alpha";
    spec.artist = "Band";
    browser_test::writeSong(root + "/Alpha.wav", spec);
    {
        testing_support::ScopedEnvironment programHome("VELKARN_HOME", home.path());
        app_test::storeOutputsOnTwoNullDevices();
        app_test::storeBrowserRoot(root);
    }
    // Yes to launching the beat mapper, Yes to quitting.
    xvfb_test::Child program({VELKARN_PROGRAM},
                             {"DISPLAY=" + server.displayName(), "QT_QPA_PLATFORM=xcb", "VELKARN_HOME=" + home.path(),
                              "VELKARN_AUDIO=null", "VELKARN_UI_SCRIPT=yes\nyes\n"});
    ASSERT_TRUE(program.started());
    Placement main;
    const std::string mainWindow = findWindow("^Velkarn$", main);
    ASSERT_FALSE(mainWindow.empty()) << program.transcript;

    // The browser, its root built, the first row played: the previewer.
    click(main, browserButtonX, browserButtonY);
    Placement browser;
    const std::string browserWindow = findWindow("^Browser$", browser);
    ASSERT_FALSE(browserWindow.empty()) << program.transcript;
    click(browser, rootTextX, rootTextY);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    click(browser, playButtonX, firstRowY);
    Placement previewer;
    const std::string previewerWindow = findWindow("Alpha", previewer);
    ASSERT_FALSE(previewerWindow.empty()) << program.transcript;
    EXPECT_TRUE(isAbove(previewerWindow, browserWindow)) << "the previewer opened below the browser";

    // A click on the previewer's beat map makes it the active window, and a
    // click on the disabled browser beside it leaves it on top.
    click(previewer, 400, 100);
    EXPECT_TRUE(isAbove(previewerWindow, browserWindow)) << "after a click on the previewer's map";
    EXPECT_EQ(activeWindow(), windowId(previewerWindow)) << "the click activated another window";
    int x = 0;
    int y = 0;
    ASSERT_TRUE(freePoint(browser, {previewer}, x, y));
    click(browser, x, y);
    EXPECT_TRUE(isAbove(previewerWindow, browserWindow)) << "after a click on the browser";

    // The close button at the right end of the previewer's title bar closes it.
    click(previewer, previewer.width - 10, -10);
    bool closed = false;
    for (int attempt = 0; attempt < 50 && !closed; ++attempt) {
        closed = runForOutput({"xdotool", "search", "--onlyvisible", "--name", "Alpha"}, scratch.file("search.log"))
                     .empty();
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(closed) << "the previewer's close button did not close it";

    // The beat mapper over the disabled main window and browser, which are
    // moved apart first: clicks on parts of them that no window covers.
    ASSERT_EQ(xdotool({"windowmove", "--sync", mainWindow, "0", "60"}), 0);
    ASSERT_EQ(xdotool({"windowmove", "--sync", browserWindow, "250", "330"}), 0);
    ASSERT_EQ(xdotool({"windowactivate", "--sync", mainWindow}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    main = clientPlacement(mainWindow);
    browser = clientPlacement(browserWindow);
    click(main, beatMapperButtonX, beatMapperButtonY);
    Placement mapper;
    const std::string mapperWindow = findWindow("^BeatMapper", mapper);
    ASSERT_FALSE(mapperWindow.empty()) << program.transcript;
    for (const auto& [window, at, other, name] : {std::tuple{mainWindow, main, browser, "main window"},
                                                   std::tuple{browserWindow, browser, main, "browser"}}) {
        EXPECT_TRUE(isAbove(mapperWindow, window)) << "the beat mapper opened below the " << name;
        ASSERT_TRUE(freePoint(at, {mapper, other}, x, y)) << name;
        click(at, x, y);
        EXPECT_TRUE(isAbove(mapperWindow, window)) << "after a click on the " << name;
    }
    click(mapper, 500, 100);
    EXPECT_TRUE(isAbove(mapperWindow, mainWindow)) << "after a click on the beat mapper";

    ASSERT_EQ(testing_support::runProgram({VELKARN_CLOSE_REQUEST, mapperWindow}, scratch.file("closeMapper.log")), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(testing_support::runProgram({VELKARN_CLOSE_REQUEST, browserWindow}, scratch.file("closeBrowser.log")), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(testing_support::runProgram({VELKARN_CLOSE_REQUEST, mainWindow}, scratch.file("close.log")), 0);
    EXPECT_EQ(program.waitForExit(30000), 0) << program.transcript;
}

}  // namespace

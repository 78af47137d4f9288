// The velkarn program under a window manager (openbox, on an X server of
// the test's own): a window that disables the one that opened it stays
// above it, whatever the user clicks. The browser's play button opens the
// previewer (the browser is disabled meanwhile): a click in the previewer
// activates it, a click on the browser leaves the previewer on top, and the
// close button in its title bar closes it. The main window's beat-mapper
// button opens the beat mapper (the main window and the browser disabled):
// clicks on either leave the beat mapper on top. The stacking order is the
// window manager's own (_NET_CLIENT_LIST_STACKING).
//
// Under openbox and with no window manager at all: every window that can
// ask something raises a box, a dialog or a chooser, which must stand above
// the window that asked (and above a window that stays on top), and take
// the answer a user types into it; the program records that answer
// (VELKARN_UI_RECORD). Without a window manager the stacking order is the
// X server's own.
#include "AppTestSupport.h"
#include "BrowserTestSupport.h"
#include "TestEnvironment.h"
#include "XvfbSession.h"

#include "app/panels/PanelRecorderLayout.h"
#include "platform/Process.h"
#include "platform/UiScript.h"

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
// The browser's first root text, the first row's play button and its
// file name column.
constexpr int rootTextX = 60 + 100;
constexpr int rootTextY = 17 + 10;
constexpr int playButtonX = 462 + 10;
constexpr int firstRowY = 154 + 10;
constexpr int fileNameX = 726;

long windowId(const std::string& text) { return std::strtol(text.c_str(), nullptr, 0); }

class StackingXvfb : public xvfb_test::XvfbTest {
protected:
    void SetUp() override {
        xvfb_test::XvfbTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* tool : {"openbox", "xprop", "xwininfo"}) {
            ASSERT_FALSE(platform::findOnPath(tool).empty()) << tool << " is not installed";
        }
    }

    void startWindowManager() {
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

    // The client windows, bottom first, as the window manager stacks them;
    // without one, the top-level windows as the X server stacks them
    // (xwininfo lists the root's children top first).
    std::vector<long> stacking() {
        std::vector<long> ids;
        if (!windowManager_) {
            std::istringstream lines(runForOutput({"xwininfo", "-root", "-children"}, scratch.file("xwininfo.log")));
            for (std::string line; std::getline(lines, line);) {
                const std::size_t at = line.find("0x");
                if (at != std::string::npos && line.find_first_not_of(' ') == at) ids.push_back(windowId(line.substr(at)));
            }
            std::reverse(ids.begin(), ids.end());
            return ids;
        }
        const std::string line = rootProperty("_NET_CLIENT_LIST_STACKING");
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
        EXPECT_TRUE(top != order.end() && bottom != order.end()) << upper << " over " << lower << "?";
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
        for (int attempt = 0; windowManager_ && attempt < 100; ++attempt) {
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

    // Whether a click at (x, y) of a window would reach it: the pointer,
    // moved there, is over it and no other window. The pointer then leaves
    // as after a click (a move with --sync waits for the pointer to move).
    bool reaches(const std::string& window, const Placement& at, int x, int y) {
        if (xdotool({"mousemove", "--sync", std::to_string(at.x + x), std::to_string(at.y + y)}) != 0) return false;
        const std::string shell =
            runForOutput({"xdotool", "getmouselocation", "--shell"}, scratch.file("pointer.log"));
        xdotool({"mousemove", "--sync", std::to_string(xvfb_test::screenWidth - 5),
                 std::to_string(xvfb_test::screenHeight - 5)});
        const std::size_t found = shell.find("WINDOW=");
        if (found == std::string::npos) return false;
        const long under = windowId(shell.substr(found + 7));
        return under == windowId(window) || under == topLevel(window);
    }

    // The window's ancestor among the root's children: its window
    // manager's frame, or the window itself without one (xdotool names the
    // frame under the pointer where it finds no client window below it).
    long topLevel(const std::string& window) {
        std::string id = window;
        for (int depth = 0; depth < 10; ++depth) {
            const std::string tree = runForOutput({"xwininfo", "-tree", "-id", id}, scratch.file("xwininfo.log"));
            const std::size_t parent = tree.find("Parent window id: ");
            if (parent == std::string::npos) return 0;
            const std::string line = tree.substr(parent, tree.find('\n', parent) - parent);
            if (line.find("(the root window)") != std::string::npos) return windowId(id);
            id = line.substr(std::string("Parent window id: ").size());
            id = id.substr(0, id.find(' '));
        }
        return 0;
    }

    // Once the browser's list shows its first row: the root's build is
    // done and its progress dialog, which takes every click meanwhile, gone.
    bool waitForFirstRow(const Placement& browser) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            const std::string screen = server.screenshot(scratch.path());
            const bool whole =
                screen.size() == static_cast<std::size_t>(xvfb_test::screenWidth) * xvfb_test::screenHeight * 3;
            // Text pixels (dark on the light stripes) in the file name column.
            for (int y = firstRowY - 10; whole && y < firstRowY + 10; ++y) {
                for (int x = fileNameX; x < fileNameX + 230; ++x) {
                    const xvfb_test::Pixel c = xvfb_test::screenPixel(screen, browser.x + x, browser.y + y);
                    if (std::max({c.red, c.green, c.blue}) < 190) return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // Once the window is closed (destroyed or no longer shown).
    bool waitUntilGone(const std::string& window) {
        for (int attempt = 0; attempt < 300; ++attempt) {
            if (runForOutput({"xwininfo", "-id", window}, scratch.file("xwininfo.log")).find("IsViewable") ==
                std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The program's settings: both outputs on null devices, and the
    // browser's root holding one mapped song, "Alpha" by "Band".
    void prepareHome() {
        const std::string root = home.path() + "/songs";
        browser_test::SongSpec spec;
        spec.seconds = 30.0;
        spec.title = "Alpha";
        spec.artist = "Band";
        browser_test::writeSong(root + "/Alpha.wav", spec);
        testing_support::ScopedEnvironment programHome("VELKARN_HOME", home.path());
        app_test::storeOutputsOnTwoNullDevices();
        app_test::storeBrowserRoot(root);
    }

    TemporaryDirectory home;
    std::optional<xvfb_test::Child> windowManager_;
};

class WindowStackingXvfb : public StackingXvfb {
protected:
    void SetUp() override {
        StackingXvfb::SetUp();
        if (!HasFatalFailure()) startWindowManager();
    }
};

TEST_F(WindowStackingXvfb, AWindowThatDisablesItsOpenerStaysAboveItWhateverIsClicked) {
    prepareHome();
    // Yes to launching the beat mapper, Yes to quitting.
    xvfb_test::Child program({testing_support::inBuildTree(VELKARN_PROGRAM)},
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
    ASSERT_TRUE(waitForFirstRow(browser)) << "the root's build showed no row";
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

    // Each closed before the next is asked: the beat mapper disables the
    // other two while it shows.
    ASSERT_EQ(testing_support::runProgram({testing_support::inBuildTree(VELKARN_CLOSE_REQUEST), mapperWindow}, scratch.file("closeMapper.log")), 0);
    ASSERT_TRUE(waitUntilGone(mapperWindow)) << "the beat mapper did not close";
    ASSERT_EQ(testing_support::runProgram({testing_support::inBuildTree(VELKARN_CLOSE_REQUEST), browserWindow}, scratch.file("closeBrowser.log")), 0);
    ASSERT_TRUE(waitUntilGone(browserWindow)) << "the browser did not close";
    ASSERT_EQ(testing_support::runProgram({testing_support::inBuildTree(VELKARN_CLOSE_REQUEST), mainWindow}, scratch.file("close.log")), 0);
    EXPECT_EQ(program.waitForExit(30000), 0) << program.transcript;
}

// A window of the program that a box must stand above.
struct Owner {
    std::string id;
    std::string name;
};

// An extended regular expression (xdotool's) matching exactly the text.
std::string exactly(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::string("\\.?*+()[]{}^$|").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

class BoxStackingXvfb : public StackingXvfb, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        StackingXvfb::SetUp();
        if (!HasFatalFailure() && GetParam()) startWindowManager();
    }

    // How often the program recorded a request of that kind and caption
    // answered so.
    int recorded(platform::UiRequestKind kind, const std::string& caption, const std::string& answer) {
        int count = 0;
        for (const std::string& line : xvfb_test::fileLines(record)) {
            platform::UiRequest request;
            if (platform::uiScript::decodeRecord(line, request) && request.kind == kind && request.caption == caption &&
                request.answer == answer) {
                ++count;
            }
        }
        return count;
    }

    // The box, dialog or chooser titled `caption` that the program shows
    // now stands above every owner, and takes what a user types into it
    // (after a click on it): `typed`, then the key. The program records the
    // answer; a dialog, whose answer it does not record, closes.
    void answerAbove(const std::string& caption, const std::vector<Owner>& owners, const std::string& typed,
                     const std::string& key, platform::UiRequestKind kind, const std::string& answer) {
        Placement at;
        const std::string box = findWindow(exactly(caption), at);
        ASSERT_FALSE(box.empty()) << "no \"" << caption << "\" showed";
        for (const Owner& owner : owners) {
            EXPECT_TRUE(isAbove(box, owner.id)) << "\"" << caption << "\" stands below the " << owner.name;
        }
        const int before = recorded(kind, caption, answer);
        click(at, 3, 3);
        if (!typed.empty()) {
            ASSERT_EQ(xdotool({"type", "--delay", "10", typed}), 0);
        }
        ASSERT_EQ(xdotool({"key", key}), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool reached = false;
        while (!reached && std::chrono::steady_clock::now() < deadline) {
            reached = kind == platform::UiRequestKind::Dialog
                          ? runForOutput({"xdotool", "search", "--onlyvisible", "--name", exactly(caption)},
                                         scratch.file("search.log"))
                                .empty()
                          : recorded(kind, caption, answer) > before;
            if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(reached) << "\"" << caption << "\" did not take the answer " << key << ": "
                             << testing_support::readFile(record);
    }

    // A click on a window brought to the front first, as a user would
    // (without a window manager a click does not raise a window), once
    // the window stands above every other at that point.
    void clickRaised(const Owner& window, int x, int y) {
        ASSERT_EQ(xdotool({"windowraise", window.id}), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Placement at = clientPlacement(window.id);
        while (!reaches(window.id, at, x, y)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the " << window.name << " stays covered";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            at = clientPlacement(window.id);
        }
        click(at, x, y);
    }
    // The main window's tabs and buttons, in its client coordinates.
    void clickMain(int x, int y) { clickRaised(main_, x, y); }
    void chooseFunctionPanel(int index) { clickMain(10 + (800 * index + 400) / 6, 445 + 15); }

    std::string record = scratch.file("requests.txt");
    Owner main_;
};

TEST_P(BoxStackingXvfb, EveryBoxStandsAboveTheWindowThatAskedAndTakesItsAnswer) {
    using Kind = platform::UiRequestKind;
    prepareHome();
    browser_test::SongSpec plain;
    plain.seconds = 20.0;
    plain.withMetaData = false;
    plain.withTags = false;
    const std::string backbeat = home.path() + "/Backbeat 97.5.wav";
    browser_test::writeSong(backbeat, plain);
    const std::string wrongRate = home.path() + "/rate48k.wav";
    ASSERT_EQ(testing_support::runProgram({"python3", "-c",
                                           "import sys, wave\n"
                                           "w = wave.open(sys.argv[1], 'wb')\n"
                                           "w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)\n"
                                           "w.writeframes(bytes(48000 * 4)); w.close()\n",
                                           wrongRate},
                                          scratch.file("python.log")),
              0)
        << testing_support::readFile(scratch.file("python.log"));
    const std::string recording = home.path() + "/existing.wav";
    testing_support::writeFile(recording, "an older recording");
    const int port = testing_support::unusedServerPort();
    // No script: every box waits for its answer. Writes past 2 MB fail as
    // on a full disk (the signal ignored), so a recording stops with the
    // writer thread's box, which the companion program shows.
    xvfb_test::Child program({"sh", "-c", "trap '' XFSZ; ulimit -f 4096; exec \"$0\"",
                              testing_support::inBuildTree(VELKARN_PROGRAM)},
                             {"DISPLAY=" + server.displayName(), "QT_QPA_PLATFORM=xcb", "VELKARN_HOME=" + home.path(),
                              "VELKARN_AUDIO=null", "VELKARN_UI_RECORD=" + record,
                              "VELKARN_NET_PORT=" + std::to_string(port)});
    ASSERT_TRUE(program.started());
    Placement at;
    main_ = {findWindow("^Velkarn$", at), "main window"};
    ASSERT_FALSE(main_.id.empty()) << program.transcript;

    // The main window: the recorder's file chooser, then the question
    // whether to overwrite the file chosen.
    using recorder_layout::buttons;
    chooseFunctionPanel(2);
    clickMain(buttons[2].x + buttons[2].width / 2, buttons[2].y + buttons[2].height / 2);
    answerAbove("Save As", {main_}, recording, "Return", Kind::SaveChooser, "path " + recording);
    answerAbove("File Exists", {main_}, "", "Return", Kind::MessageBox, "yes");
    // The settings panel's "WMA Support" dialog.
    chooseFunctionPanel(5);
    clickMain(159 + 620 / 12, 490 + 12);
    clickMain(708 + 32, 549 + 14);
    answerAbove("WMA Support", {main_}, "", "Escape", Kind::Dialog, "");
    // The network panel: talking alone, a server that is not there, and
    // the Talk dialog while serving.
    chooseFunctionPanel(4);
    clickMain(714 + 20, 513 + 12);
    answerAbove("Cannot Talk", {main_}, "", "Return", Kind::MessageBox, "ok");
    clickMain(258 + 20, 570 + 12);
    answerAbove("Cannot Be a Client", {main_}, "", "Return", Kind::MessageBox, "ok");
    clickMain(158 + 20, 570 + 12);
    clickMain(714 + 20, 513 + 12);
    answerAbove("Talk Dialog", {main_}, "", "Escape", Kind::Dialog, "");
    clickMain(58 + 20, 570 + 12);

    // The browser: the root's folder chooser and the delete question.
    clickMain(browserButtonX, browserButtonY);
    Placement browserAt;
    const Owner browser{findWindow("^Browser$", browserAt), "browser"};
    ASSERT_FALSE(browser.id.empty()) << program.transcript;
    click(browserAt, rootTextX, rootTextY);
    ASSERT_TRUE(waitForFirstRow(browserAt)) << "the root's build showed no row";
    click(browserAt, 16 + 10, 17 + 8);
    answerAbove("Browse For Folder", {browser}, "", "Escape", Kind::FolderChooser, "cancel");
    click(browserAt, 150, firstRowY);
    click(browserAt, 865 + 20, 13 + 12);
    answerAbove("Are You Sure?", {browser}, "", "Escape", Kind::MessageBox, "no");

    // The previewer asks nothing itself, but while it is the active window
    // a box of the recorder's writer thread (the disk full) stands above it.
    click(browserAt, playButtonX, firstRowY);
    Placement previewerAt;
    const Owner previewer{findWindow("^Previewer", previewerAt), "previewer"};
    ASSERT_FALSE(previewer.id.empty()) << program.transcript;
    chooseFunctionPanel(2);
    clickMain(buttons[0].x + buttons[0].width / 2, buttons[0].y + buttons[0].height / 2);
    clickRaised(previewer, 400, 100);
    const std::string stopped = xvfb_test::findMappedWindow(exactly("Recorder Stopped"), scratch.file("search.log"), 120000);
    ASSERT_FALSE(stopped.empty()) << "the recording never stopped: " << testing_support::readFile(record);
    // Another process's window: it names the window it belongs to, so that
    // no window manager puts it below.
    const std::string transientFor =
        runForOutput({"xprop", "-id", stopped, "WM_TRANSIENT_FOR"}, scratch.file("xprop.log"));
    const std::size_t hash = transientFor.find('#');
    EXPECT_EQ(hash == std::string::npos ? 0 : windowId(transientFor.substr(hash + 1)), windowId(previewer.id))
        << transientFor;
    answerAbove("Recorder Stopped", {previewer}, "", "Return", Kind::MessageBox, "ok");
    ASSERT_EQ(testing_support::runProgram({testing_support::inBuildTree(VELKARN_CLOSE_REQUEST), previewer.id}, scratch.file("closePreviewer.log")), 0);
    ASSERT_EQ(testing_support::runProgram({testing_support::inBuildTree(VELKARN_CLOSE_REQUEST), browser.id}, scratch.file("closeBrowser.log")), 0);

    // The beat mapper, asked for in a box of the main window: a song it
    // refuses, the save refused without beats, "Edit ID", and the question
    // whether to drop its changes, asked both when the main window and when
    // the beat mapper itself is closed.
    clickMain(beatMapperButtonX, beatMapperButtonY);
    answerAbove("Launching BeatMapper", {main_}, "", "Return", Kind::MessageBox, "yes");
    Placement mapperAt;
    const Owner mapper{findWindow("^BeatMapper", mapperAt), "beat mapper"};
    ASSERT_FALSE(mapper.id.empty()) << program.transcript;
    click(mapperAt, 40 + 20, 569 + 11);
    answerAbove("Open", {mapper}, wrongRate, "Return", Kind::OpenChooser, "path " + wrongRate);
    answerAbove("Could not load song.", {mapper}, "", "Return", Kind::MessageBox, "ok");
    click(mapperAt, 40 + 20, 569 + 11);
    answerAbove("Open", {mapper}, backbeat, "Return", Kind::OpenChooser, "path " + backbeat);
    // Named after the song, cut at the last dot only.
    EXPECT_FALSE(findWindow(exactly("BeatMapper :: Backbeat 97.5"), at).empty());
    click(mapperAt, 126 + 20, 569 + 11);
    answerAbove("Cannot Save", {mapper}, "", "Return", Kind::MessageBox, "ok");
    click(mapperAt, 911 + 20, 498 + 11);
    answerAbove("Edit ID", {mapper}, "", "Escape", Kind::Dialog, "");
    click(mapperAt, 851 + 20, 294 + 11);
    ASSERT_FALSE(findWindow(exactly("BeatMapper :: Backbeat 97.5 [changed]"), at).empty());
    ASSERT_EQ(testing_support::runProgram({testing_support::inBuildTree(VELKARN_CLOSE_REQUEST), main_.id}, scratch.file("closeMain.log")), 0);
    answerAbove("File Has Been Modified", {main_, mapper}, "", "Escape", Kind::MessageBox, "no");
    ASSERT_EQ(testing_support::runProgram({testing_support::inBuildTree(VELKARN_CLOSE_REQUEST), mapper.id}, scratch.file("closeMapper.log")), 0);
    answerAbove("File Has Been Modified", {mapper}, "", "Return", Kind::MessageBox, "yes");

    // The scope stays on top; the quit question stands above it too.
    clickMain(866, 522 + 16);
    Placement scopeAt;
    const Owner scope{findWindow("^Scope - Graph$", scopeAt), "scope"};
    ASSERT_FALSE(scope.id.empty()) << program.transcript;
    ASSERT_EQ(testing_support::runProgram({testing_support::inBuildTree(VELKARN_CLOSE_REQUEST), main_.id}, scratch.file("close.log")), 0);
    answerAbove("Closing Velkarn", {main_, scope}, "", "Return", Kind::MessageBox, "yes");
    EXPECT_EQ(program.waitForExit(30000), 0) << program.transcript;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, BoxStackingXvfb, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Openbox" : "NoWindowManager");
                         });

}  // namespace

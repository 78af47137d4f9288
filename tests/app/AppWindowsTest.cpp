// The application with real (offscreen) windows: posted work, the tool
// windows that take the main window's input away, the quit question, the
// routing of close requests and the message loop of the stand-alone main.
#include "AppTestSupport.h"
#include "BrowserTestSupport.h"

#include "app/DeckLock.h"
#include "app/panels/PanelDecks.h"
#include "app/panels/PanelDrop.h"
#include "app/panels/PanelRecorder.h"
#include "app/settings/VelkarnStartUpValues7.h"
#include "audio/output/Motor.h"
#include "app/VelkarnStandAlone.h"
#include "audio/deck/Song.h"
#include "audio/deck/Songs.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIPanelGroupHorizontal.h"
#include "framework/gui/GUITextHorizontal.h"
#include "framework/Log.h"
#include "framework/Support.h"
#include "framework/gui/Window.h"
#include "network/PanelNetwork.h"
#include "framework/gui/GUIRectangle.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/Messages.h"
#include "platform/NativeWindow.h"
#include "platform/TestInput.h"
#include "platform/UiScript.h"
#include "scope/Scope.h"
#include "tools/BeatMapper.h"
#include "tools/Browser.h"
#include "tools/BrowserData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

using app_test::AppTest;
using app_test::boxes;

namespace {

// Used to see a tool window take input away from the windows it waits on.
bool inputEnabled(Window* window) { return window->nativeWindow()->inputEnabled(); }

// The worker is joined before any dispatch, so the check in between proves the posted work has not
// run yet.
TEST_F(AppTest, WorkPostedFromAnotherThreadRunsOnTheLoop) {
    Velkarn& app = start();
    PanelNetwork& panel = *app.panelNetwork();
    // A client's chat line arrives on a network thread, which fills the
    // line and posts kind 0.
    std::thread worker([&] {
        std::string reply;
        panel.received(*panel.networkServer(), AddressIPv4(platform::Ipv4Bytes{10, 0, 0, 7}), "TALKhello", reply);
        // More notifications are posted from the same thread. The test only checks that they too
        // wait for the loop and leave the chat line as the network message set it.
        for (int kind : {1, 2, 7}) app.notifyMainWindow(kind, 3);
    });
    worker.join();
    EXPECT_EQ(panel.chatText(), "");  // nothing runs on the worker
    platform::dispatchPostedMessages();
    EXPECT_EQ(panel.chatText(), "10.0.0.7 [client]: hello");
}

// A chooser of a kind of file not chosen yet starts in the browser's root:
// the first root stored at start, the root the browser selects later.
TEST_F(AppTest, ChoosersStartInTheBrowsersRoot) {
    // Both roots hold a song, written before start().
    const std::string first = home->path() + "/music";
    const std::string second = home->path() + "/more music";
    for (const std::string& root : {first, second}) browser_test::writeSong(root + "/song.wav");
    {
        VelkarnStartUpValues7 startUp7;
        std::strncpy(startUp7.rootDirectories[0], first.c_str(), sizeof startUp7.rootDirectories[0] - 1);
        std::strncpy(startUp7.rootDirectories[1], second.c_str(), sizeof startUp7.rootDirectories[1] - 1);
        startUp7.save();
    }
    Velkarn& app = start();
    // Queues a Cancel whose callback records the folder the chooser opens in. The chooser
    // therefore closes without changing anything, and the click's posted work runs before the
    // result is returned.
    const auto startOf = [&](GUIButton* button) {
        std::string startedIn;
        platform::uiScript::push(
            {platform::ScriptedAnswer::Kind::Cancel, {}, [&](platform::OpenUi& ui) { startedIn = ui.currentPath(); }});
        const platform::Point centre{(button->x0 + button->x1) / 2, (button->y0 + button->y1) / 2};
        EXPECT_TRUE(platform::test_input::click(app.mainWindow()->handle(), centre));
        platform::dispatchPostedMessages();
        return startedIn;
    };
    // The browser has not chosen a root yet, so the load chooser opens in stored root 0.
    EXPECT_EQ(startOf(app.panelDrop()->loadButton()), first);

    Browser* browser = app.openBrowser();
    // Clicking the second root's entry makes it the browser's current root. The assertion checks
    // the selection took place.
    const GUITextHorizontal* rootText = browser->rootText(1);
    ASSERT_TRUE(platform::test_input::click(browser->window()->handle(),
                                            {(rootText->x0 + rootText->x1) / 2, (rootText->y0 + rootText->y1) / 2}));
    platform::dispatchPostedMessages();
    ASSERT_EQ(app.browserData()->currentRoot(), 1);
    app.closeBrowser();
    // The recorder panel's tab, the third of six in the band.
    ASSERT_TRUE(platform::test_input::click(app.mainWindow()->handle(), {10 + 800 * 5 / 12, 460}));
    ASSERT_EQ(app.functionGroup()->selectedIndex(), 2);
    EXPECT_EQ(startOf(app.panelRecorder()->setFileButton()), second);
}

// Output 2 on output 1's wave-out device plays nothing (one device does
// not play twice). When pre-listening starts on such a set-up (CUE, the
// browser's play button, LISTEN) the user is told once which setting makes
// it work; on two devices, or once told, nothing is said. A new set-up of
// the same kind is told again.
TEST_F(AppTest, PreListeningOnOutputOnesDeviceIsExplainedOnce) {
    // Two waveOut devices, so a different device is available for the last step. Output 2 is
    // stored on "Fake Wave", which is the same device as output 1.
    useDevices(2, 1);
    app_test::storeSecondOutput(0, "Fake Wave");
    const std::string root = home->path() + "/songs";
    browser_test::writeSong(root + "/a.wav");
    app_test::storeBrowserRoot(root);
    Velkarn& app = start();
    ASSERT_TRUE(app.output(0)->isWaveOut());
    ASSERT_EQ(app.output(1)->deviceId(), app.output(0)->deviceId());
    const std::vector<std::string> told = {
        "Pre-Listening Is Silent|Audio device 2 is the same wave-out device as audio device 1, which cannot play "
        "twice, so pre-listening stays silent. Choose another device on the OUTPUT 2 settings page, or DIRECTSOUND "
        "on the OUTPUT 1 page."};
    // The ASSERT inside the lambda returns only from the lambda. The test then goes on to the
    // boxes check.
    const auto press = [&](Window* window, const GUIComponent* component) {
        const platform::Point centre{(component->x0 + component->x1) / 2, (component->y0 + component->y1) / 2};
        ASSERT_TRUE(platform::test_input::click(window->handle(), centre));
        platform::dispatchPostedMessages();
    };

    // CUE: the notice, then nothing for the other deck's CUE.
    press(app.mainWindow(), app.panelDecks()->cueButton(0));
    EXPECT_EQ(boxes(), told);
    // The second deck's CUE asks nothing new: the list still holds the one box.
    press(app.mainWindow(), app.panelDecks()->cueButton(1));
    EXPECT_EQ(boxes(), told);

    // A new second output on the same device: the browser's play button.
    platform::uiScript::clearRequests();
    // Reopening output 2 on the same device counts as a new set-up, so the next pre-listen tells
    // the user again.
    app.openOutputDevice(1, false, "Fake Wave", 50.0f);
    Browser* browser = app.openBrowser();
    // Selects root 0 so the browser lists a.wav, then presses that row's play button.
    press(browser->window(), browser->rootText(0));
    press(browser->window(), browser->playButton(0));
    EXPECT_EQ(boxes(), told);
    app.closeBrowser();

    // On another device nothing is said.
    platform::uiScript::clearRequests();
    // "Fake Wave 2" is a different device, so pre-listening there is not explained. On failure,
    // the stream prints the unexpected box.
    app.openOutputDevice(1, false, "Fake Wave 2", 50.0f);
    press(app.mainWindow(), app.panelDecks()->cueButton(0));
    EXPECT_TRUE(boxes().empty()) << boxes().front();
}

TEST_F(AppTest, OneBeatMapperAtATimeAndTheOtherWindowsWaitForIt) {
    Velkarn& app = start();
    // Serving first, so the test can see that opening the mapper ends serving and selects
    // stand-alone mode.
    app_test::chooseNetworkMode(app, PanelNetwork::modeServer);
    ASSERT_TRUE(app.panelNetwork()->isServing());
    Browser* browser = app.openBrowser();
    // The mapper loads the song it opens on; a second request only brings
    // it to the front.
    const std::string song = home->path() + "/song.wav";
    browser_test::writeSong(song);
    browser_test::writeSong(home->path() + "/other.wav");
    BeatMapper* first = app.openBeatMapper(song);
    // A request naming another file returns the open mapper. The mapper still holds the first
    // song, as the path check shows.
    EXPECT_EQ(app.openBeatMapper(home->path() + "/other.wav"), first);
    EXPECT_EQ(app.beatMapper(), first);
    EXPECT_EQ(first->path(), song);
    // While the mapper is open, neither the main window nor the browser takes input. Closing the
    // mapper gives it back to both.
    EXPECT_FALSE(inputEnabled(app.mainWindow()));
    EXPECT_FALSE(inputEnabled(browser->window()));
    EXPECT_FALSE(app.panelNetwork()->isServing());
    EXPECT_EQ(app.panelNetwork()->selectedMode(), PanelNetwork::modeStandAlone);

    EXPECT_TRUE(app.isBeatMapperWindow(first->window()));
    EXPECT_FALSE(app.isBeatMapperWindow(app.mainWindow()));
    app.closeBeatMapper();
    EXPECT_EQ(app.beatMapper(), nullptr);
    EXPECT_TRUE(inputEnabled(app.mainWindow()));
    EXPECT_TRUE(inputEnabled(browser->window()));
}

TEST_F(AppTest, TheQuitQuestionDecidesAndAnEditedBeatMapperAsksFirst) {
    struct Case {
        bool edited;
        std::vector<bool> answers;
        bool closes;
        std::vector<std::string> asked;
    };
    const std::string quit = "Closing Velkarn|Do you want to quit Velkarn?";
    const std::string discard =
        "File Has Been Modified|The current file has been modified, but not saved. Are you sure you want to proceed "
        "and to discard the changes?";
    Velkarn& app = start();
    // Answers are used in order. For example, with an edited mapper, "yes" to discarding and then
    // "no" to quitting asks both questions and keeps the program open.
    for (const Case& c : {Case{false, {false}, false, {quit}}, Case{false, {true}, true, {quit}},
                          Case{true, {false}, false, {discard}}, Case{true, {true, false}, false, {discard, quit}},
                          Case{true, {true, true}, true, {discard, quit}}}) {
        BeatMapper* mapper = app.openBeatMapper("");
        mapper->setEdited(c.edited);
        platform::uiScript::clearRequests();
        for (bool yes : c.answers) yes ? platform::uiScript::pushYes() : platform::uiScript::pushNo();
        // canClose only asks. The application stays open, so each round closes its own mapper and
        // the next round opens a fresh one.
        EXPECT_EQ(app.canClose(app.mainWindow()), c.closes);
        EXPECT_EQ(boxes(), c.asked);
        app.closeBeatMapper();
    }
}

TEST_F(AppTest, ACloseRequestClosesTheWindowItCameFromOrEndsTheProgram) {
    enum class Which { ScopeGraph, ScopeControl, BeatMapper, Browser, Previewer, Main };
    const std::string song = home->path() + "/previewed.wav";
    browser_test::writeSong(song);
    for (Which which : {Which::ScopeGraph, Which::ScopeControl, Which::BeatMapper, Which::Browser, Which::Previewer,
                        Which::Main}) {
        // Made with new rather than through start(). In the Main case routeCloseRequest is
        // expected to set the pointer to null, so the fixture must not own the application.
        Velkarn* app = new Velkarn(nullptr, 1);
        Scope* scope = app->openScope();
        Browser* browser = app->openBrowser();
        ASSERT_TRUE(browser->openPreviewer(song));
        BeatMapper* mapper = app->openBeatMapper("");
        Window* window = nullptr;
        switch (which) {
        case Which::ScopeGraph: window = scope->graphWindow(); break;
        case Which::ScopeControl: window = scope->controlWindow(); break;
        case Which::BeatMapper: window = mapper->window(); break;
        case Which::Browser: window = browser->window(); break;
        case Which::Previewer: window = browser->previewerWindow(); break;
        case Which::Main: window = app->mainWindow(); break;
        }
        // Every round opens all four tool windows, so each close request has to reach only the
        // window it names.
        const bool quits = VelkarnStandAlone::routeCloseRequest(app, window->handle());
        EXPECT_EQ(quits, which == Which::Main);
        if (which == Which::Main) {
            EXPECT_EQ(app, nullptr);
            platform::Message message;
            // After the main window's request, getMessage reports the quit, with exit code 0.
            EXPECT_FALSE(platform::getMessage(message));
            EXPECT_EQ(platform::quitExitCode(), 0);
            continue;
        }
        ASSERT_NE(app, nullptr);
        // Closing either of the scope's two windows closes the whole scope.
        EXPECT_EQ(app->scope() == nullptr, which == Which::ScopeGraph || which == Which::ScopeControl);
        EXPECT_EQ(app->beatMapper() == nullptr, which == Which::BeatMapper);
        // The browser goes with its previewer; the previewer alone leaves it.
        EXPECT_EQ(app->browser() == nullptr, which == Which::Browser);
        if (which == Which::Previewer) {
            EXPECT_EQ(browser->previewerWindow(), nullptr);
        }
        // Input comes back to the main window only when the mapper was the window closed. In every
        // other case the mapper stays open and keeps it disabled.
        EXPECT_EQ(inputEnabled(app->mainWindow()), which == Which::BeatMapper);
        delete app;
    }
}

// Runs the stand-alone main; `started` sees the application before the loop
// pumps (it may post messages).
std::function<void(Velkarn&)> started;
// The started hook takes a plain function, so this forwards to the capturing std::function above.
void onStarted(Velkarn& app) { started(app); }

TEST_F(AppTest, TheLoopRunsUntilTheMainWindowClosesAndLogsItsSteps) {
    struct Case {
        bool verbose;
        std::vector<std::string> steps;
    };
    const std::vector<std::string> all = {
        "File VelkarnStandAlone, Line 10: initialize support",
        "File VelkarnStandAlone, Line 18: construct the application(s)",
        "File VelkarnStandAlone, Line 20: pump messages in the message loop",
        "File VelkarnStandAlone, Line 51: clean up",
        "File VelkarnStandAlone, Line 53: return result of the message loop"};
    for (const Case& c : {Case{true, all}, Case{false, {}}}) {
        setVerboseLogging(c.verbose);
        testing_support::clearLog();
        // The scope's close request is posted before the main window's. The loop must close the
        // scope and keep running, then end on the main window's request.
        started = [&](Velkarn& app) {
            // A tool window's request first, then the main window's.
            Scope* scope = app.openScope();
            platform::postMessage(scope->graphWindow()->handle(), platform::closeRequestMessage, 0, 0);
            platform::postMessage(app.mainWindow()->handle(), platform::closeRequestMessage, 0, 0);
        };
        VelkarnStandAlone::setStartedHook(onStarted);
        EXPECT_EQ(VelkarnStandAlone::standAloneMain(nullptr, nullptr, "", 1), 0);
        VelkarnStandAlone::setStartedHook(nullptr);
        std::vector<std::string> steps;
        // rfind at position 0 is a prefix test: only the stand-alone main's step lines are kept.
        for (const std::string& text : testing_support::logTexts()) {
            if (text.rfind("File VelkarnStandAlone", 0) == 0) steps.push_back(text);
        }
        EXPECT_EQ(steps, c.steps);
    }
}

// Posted from the started hook, so the entry's loop ends on its first pass.
void closeMainWindow(Velkarn& app) {
    platform::postMessage(app.mainWindow()->handle(), platform::closeRequestMessage, 0, 0);
}

TEST_F(AppTest, OnlyTheWordLognormalInAnyCaseTurnsVerboseLoggingOn) {
    struct Case {
        const char* commandLine;
        bool verbose;
    };
    for (const Case& c : {Case{"lognormal", true}, Case{"LOGNORMAL", true}, Case{"LogNormal", true},
                          Case{"", false}, Case{"lognormal x", false}, Case{"lognormalx", false},
                          Case{" lognormal", false}}) {
        // Starts from the opposite setting, so the check after the run shows that entry set the
        // flag itself.
        setVerboseLogging(!c.verbose);
        VelkarnStandAlone::setStartedHook(closeMainWindow);
        EXPECT_EQ(VelkarnStandAlone::entry(c.commandLine), 0) << c.commandLine;
        VelkarnStandAlone::setStartedHook(nullptr);
        EXPECT_EQ(verboseLogging(), c.verbose) << c.commandLine;
    }
}

TEST_F(AppTest, AnEscapedStringExceptionIsAFatalStopOfTheEntry) {
    // Without its background the main window cannot be made: the loader's
    // message escapes the construction.
    std::remove(skins->path("velkarn/background/main").c_str());
    testing_support::clearLog();
    try {
        VelkarnStandAlone::entry("");
        ADD_FAILURE() << "no fatal stop";
    } catch (const FatalStop& stop) {
        EXPECT_EQ(stop.source, "WindowsEntryPoint");
        EXPECT_EQ(stop.line, 98);
        const std::vector<std::string> log = testing_support::logTexts();
        ASSERT_FALSE(log.empty());
        // The log's last line is the stop's own message, with its source and line in front.
        EXPECT_EQ(log.back(), "File WindowsEntryPoint, Line 98: " + std::string(stop.what()));
        EXPECT_NE(std::string(stop.what()).find("velkarn/background/main"), std::string::npos) << stop.what();
    }
    // The entry was left by the thrown stop, so support is cleaned up here.
    cleanUpSupport();
}

TEST_F(AppTest, TheMainWindowIsPresentedOncePerRefreshInterval) {
    Velkarn& app = start();
    Window& window = *app.mainWindow();
    struct Case {
        float intervalMs;  // 0: the start-up's, 1000 / 20 per second
        unsigned periodMs;
    };
    const platform::Rect area{100, 100, 10, 10};
    // 0 keeps the start-up interval of 50 ms. 10 ms gives 10. 1000/3 ms gives 333, because 333.3
    // is truncated.
    for (const Case& c : {Case{0.0f, 50}, Case{10.0f, 10}, Case{1000.0f / 3.0f, 333}}) {
        if (c.intervalMs > 0.0f) app.setRefreshInterval(c.intervalMs);
        EXPECT_EQ(app.refreshPeriodMs(), c.periodMs);
        // Drains the presentations made before this case, so only this case's ticks are counted.
        window.nativeWindow()->takePresentedRects();
        for (int tick = 0; tick < 3; ++tick) {
            // The rectangle's corners are inclusive: the 10 by 10 area at (100, 100) ends at (109,
            // 109).
            window.redraw(GUIRectangle(area.x, area.y, area.x + area.width - 1, area.y + area.height - 1));
            // One millisecond short of the period, nothing is presented. The final millisecond
            // presents the redrawn area.
            platform::VirtualClock::advance(c.periodMs - 1);
            platform::dispatchPostedMessages();
            EXPECT_TRUE(window.nativeWindow()->takePresentedRects().empty()) << c.periodMs << " tick " << tick;
            platform::VirtualClock::advance(1);
            platform::dispatchPostedMessages();
            const std::vector<platform::Rect> shown = window.nativeWindow()->takePresentedRects();
            EXPECT_NE(std::find(shown.begin(), shown.end(), area), shown.end()) << c.periodMs << " tick " << tick;
        }
    }
}

// The refresh sets the main window's title only when the songs under the
// play position change it, not on every tick.
TEST_F(AppTest, TheRefreshSetsTheTitleOnlyWhenItChanges) {
    Velkarn& app = start();
    const platform::WindowHandle main = app.mainWindow()->handle();
    // Two refresh periods, each followed by a dispatch. The first call, before the steps, lets the
    // title settle at start.
    const auto refreshTwice = [&] {
        for (int tick = 0; tick < 2; ++tick) {
            platform::VirtualClock::advance(app.refreshPeriodMs());
            platform::dispatchPostedMessages();
        }
    };
    refreshTwice();
    struct Step {
        const char* name;
        int deck;  // the deck a song is placed on from beat 0; -1 none
        const char* title;
        int sets;
    };
    const Step steps[] = {
        {"Nothing", -1, "", 0},
        {"Deck0", 0, "[Zero | Artist 0]", 1},
        {"Unchanged", -1, "[Zero | Artist 0]", 0},
        {"Deck1", 1, "[Zero | Artist 0] :: [One | Artist 1]", 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.deck >= 0) {
            // Twenty identical spans. The deck lock is held while the song is added.
            const std::vector<SongSpan> spans(20, SongSpan{0, 22050});
            DeckLock hold;
            ASSERT_TRUE(app.songs(step.deck)->add(std::make_unique<Song>(
                spans, 0, false, 0,
                SongTexts{step.deck == 0 ? "Zero" : "One", "Artist " + std::to_string(step.deck), ""})));
        }
        // Counts only the title sets made during this step's two refreshes. "Unchanged" expects
        // none, even though the title is not empty.
        const int before = platform::test_input::titleSets(main);
        refreshTwice();
        EXPECT_EQ(app.mainWindow()->fileName(), step.title);
        EXPECT_EQ(platform::test_input::titleSets(main) - before, step.sets);
    }
}

// A second press on the scope or the browser button opens nothing new: it
// brings the open windows back from being minimised and raises them.
TEST_F(AppTest, TheScopeAndBrowserButtonsBringTheirOpenWindowsToTheFront) {
    Velkarn& app = start();
    struct Case {
        const char* name;
        platform::Point button;
        std::function<void*()> opened;
        std::function<std::vector<Window*>()> windows;
    };
    const Case cases[] = {
        {"Scope", {830 + 36, 522 + 16}, [&]() -> void* { return app.scope(); },
         [&] { return std::vector<Window*>{app.scope()->graphWindow(), app.scope()->controlWindow()}; }},
        {"Browser", {830 + 36, 486 + 16}, [&]() -> void* { return app.browser(); },
         [&] { return std::vector<Window*>{app.browser()->window()}; }},
    };
    const platform::WindowHandle main = app.mainWindow()->handle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::test_input::click(main, c.button));
        // Opened once. The pointer is compared after the second press to show no new object was
        // made.
        void* const open = c.opened();
        ASSERT_NE(open, nullptr);
        std::vector<int> raised;
        for (Window* window : c.windows()) {
            // Each window is minimised first, and its raise count is read, so the second press has
            // something to undo.
            window->nativeWindow()->minimise();
            ASSERT_TRUE(window->nativeWindow()->isMinimised());
            raised.push_back(platform::test_input::raises(window->handle()));
        }
        ASSERT_TRUE(platform::test_input::click(main, c.button));
        EXPECT_EQ(c.opened(), open);
        const std::vector<Window*> windows = c.windows();
        for (std::size_t i = 0; i < windows.size(); ++i) {
            EXPECT_FALSE(windows[i]->nativeWindow()->isMinimised()) << i;
            // The second press raises each window exactly once.
            EXPECT_EQ(platform::test_input::raises(windows[i]->handle()) - raised[i], 1) << i;
        }
    }
}

}  // namespace

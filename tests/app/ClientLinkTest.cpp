// The application as the client of a scripted server (the network tests'
// command server over a fake grid of beats of 20000 frames), reached
// through a relay that can hold each direction: two tone songs play on the
// decks while the server's updates and a slow network come.
#include "AppTestSupport.h"
#include "NetworkTestSupport.h"
#include "ToneSongs.h"

#include "app/DeckLock.h"
#include "app/GUIStrip.h"
#include "audio/TrackAudio.h"
#include "audio/TrackInfo.h"
#include "framework/Window.h"
#include "network/PanelNetwork.h"
#include "network/Socket.h"
#include "network/TrackInfoClient.h"
#include "platform/EventLoop.h"
#include "platform/audio/NullAudio.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using network_testing::CommandServer;
using network_testing::DelayingRelay;
using network_testing::FakeHost;

constexpr std::int32_t serverBeat = 20000;

class ClientLinkTest : public app_test::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(server.start());
        relay.emplace(server.boundPort());
        portVariable.emplace("VELKARN_NET_PORT", std::to_string(relay->port()));
    }
    void TearDown() override {
        application.reset();
        relay.reset();
        server.stop();
        AppTest::TearDown();
    }
    // Two tone songs from beat 2, one on each deck, played a second on.
    void playTwoSongs(Velkarn& app) {
        const ToneSong a = writeToneSong(home->path(), "a", {120.0, 90.0, 110.0, 0.15, 1000.0, 0.3});
        const ToneSong b = writeToneSong(home->path(), "b", {110.0, 90.0, 165.0, 0.15, 2500.0, 0.15});
        ASSERT_TRUE(app.dropSong(0, a.path, 2));
        ASSERT_TRUE(app.dropSong(1, b.path, 2));
        for (int i = 0; i < 20; ++i) stepMainOutput();
    }
    void becomeClient(Velkarn& app) {
        app_test::chooseNetworkMode(app, PanelNetwork::modeClient);
        ASSERT_TRUE(app.trackInfoClient()->isSynchronized()) << testing::PrintToString(app_test::boxes());
    }
    // The server's beat of a local index, on the local clock.
    TrackBeat serverBeatOf(Velkarn& app, int index) {
        TrackBeat beat = serverHost.gridBeat(index - app.trackInfoClient()->beatOffset());
        beat.index = index;
        beat.position += app.trackInfoClient()->timeOffset();
        return beat;
    }
    std::int64_t underruns(Velkarn& app) {
        return app.playback(0)->underrunFrames() + app.playback(1)->underrunFrames();
    }

    FakeHost serverHost{0, std::chrono::steady_clock::now(), 0, 100000, 0, serverBeat};
    CommandServer serverCommands{serverHost};
    NetworkServer server{serverCommands, 0};
    std::optional<DelayingRelay> relay;
};

// The server's update for a beat the client still holds but long played,
// before where its decks began to render (time 0): the decks re-render from
// the first beat they still can, the client plays on and says so once.
TEST_F(ClientLinkTest, AnUpdateForABeatLongPlayedReRendersFromTheFirstBeatStillToRender) {
    Velkarn& app = start();
    playTwoSongs(app);
    becomeClient(app);
    for (int i = 0; i < 20; ++i) stepMainOutput();
    const std::int64_t before = underruns(app);
    const int offset = app.trackInfoClient()->beatOffset();
    for (int local : {-20, -300}) server.broadcast("UPD" + std::to_string(local - offset));
    const auto told = [] {
        const std::vector<std::string> texts = testing_support::logTexts();
        return std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
            return text.find("lies before the first beat still to render") != std::string::npos;
        });
    };
    for (int i = 0; i < 400 && told() == 0; ++i) stepMainOutput();
    for (int i = 0; i < 20; ++i) stepMainOutput();
    EXPECT_EQ(told(), 1);
    EXPECT_TRUE(app.trackInfoClient()->isSynchronized());
    EXPECT_EQ(underruns(app), before);
    EXPECT_GE(app.playback(0)->framesAhead(), 44100);
    EXPECT_GE(app.playback(1)->framesAhead(), 44100);
}

// A client's own edit rebuilds the grid from the decks: the server's beats
// the store holds stay in it, so the decks re-render at the server's lengths
// and not at their own.
TEST_F(ClientLinkTest, TheClientsOwnEditKeepsTheServersBeats) {
    Velkarn& app = start();
    playTwoSongs(app);
    becomeClient(app);
    TrackInfoClient& tic = *app.trackInfoClient();
    const int from = app.firstRenderableBeat(app.currentSampleTime());
    const auto held = [&](int index) {
        bool answered = false;
        tic.remoteBeat(index, answered);
        return answered;
    };
    ASSERT_TRUE(network_testing::eventually([&] { return held(from + 8); }));
    app.rebuildBeatInfo(app.currentSampleTime(), from);
    DeckLock hold;
    for (int i = from; i <= from + 8; ++i) {
        bool answered = false;
        const TrackBeat server = tic.remoteBeat(i, answered);
        ASSERT_TRUE(answered) << i;
        const TrackBeat beat = app.trackInfo()->record(i);
        EXPECT_EQ(beat.length, server.length) << i;
        EXPECT_EQ(beat.position, server.position) << i;
    }
    EXPECT_EQ(app.trackInfo()->record(from + 8).length, serverBeat);
}

// Which threads asked the server something while watched: the display's
// (this one) and the renderers' must not. The display's request is stopped
// there, before it waits (a display that waits would take minutes here).
std::atomic<Velkarn*> watched{nullptr};
std::thread::id displayThread;
std::atomic<int> forbiddenRequests{0};
void countForbiddenRequest() {
    Velkarn* app = watched.load();
    if (app == nullptr) return;
    bool forbidden = false;
    for (int d = 0; d < Velkarn::decks; ++d) {
        forbidden = forbidden || app->playback(d)->onRenderThread() || app->second(d)->onRenderThread();
    }
    if (forbidden) forbiddenRequests.fetch_add(1);
    if (std::this_thread::get_id() == displayThread) {
        forbiddenRequests.fetch_add(1);
        throw std::runtime_error("the display waits for the network");
    }
}

// A server answering 600 ms after each question (300 ms each way): for ten
// seconds the display refreshes every 50 ms and the output plays, while
// neither the display nor a renderer sends the server anything; once the
// store holds the beats the rows show, the beats drawn and rendered are the
// server's.
TEST_F(ClientLinkTest, ASlowServerHoldsUpNeitherTheDisplayNorTheRenderers) {
    Velkarn& app = start();
    app.setRenderFlag(true);
    playTwoSongs(app);
    becomeClient(app);
    relay->setDelay(std::chrono::milliseconds(300));
    const auto refresh = [&] {
        platform::audio::NullAudio::advanceToDeadline(streamOf(0), 1);
        platform::dispatchPostedMessages();
        app.windowTimer(app.mainWindow());
    };

    displayThread = std::this_thread::get_id();
    forbiddenRequests = 0;
    watched = &app;
    Socket::setRequestHook(countForbiddenRequest);
    const auto start = std::chrono::steady_clock::now();
    int refreshes = 0;
    for (auto due = start; due < start + std::chrono::seconds(10); due += std::chrono::milliseconds(50)) {
        refresh();
        ++refreshes;
        std::this_thread::sleep_until(due + std::chrono::milliseconds(50));
    }
    Socket::setRequestHook(nullptr);
    watched = nullptr;
    EXPECT_EQ(forbiddenRequests.load(), 0);
    // Near 20 a second: one that waited for the server takes 600 ms.
    EXPECT_GE(refreshes, 150);

    TrackInfoClient& tic = *app.trackInfoClient();
    const int last = app.strip(0, Velkarn::stripRows - 1)->lastBeat();
    const auto held = [&] {
        bool answered = false;
        tic.remoteBeat(last, answered);
        return answered;
    };
    for (int i = 0; i < 600 && !held(); ++i) {
        refresh();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(held());
    refresh();
    const int first = tic.firstBeat().index;
    for (int i = first + 1; i <= last; ++i) {
        DeckLock hold;
        const TrackBeat drawn = app.trackInfo()->beatAt(i);
        const TrackBeat expected = serverBeatOf(app, i);
        ASSERT_EQ(drawn.position, expected.position) << i;
        ASSERT_EQ(drawn.length, expected.length) << i;
    }
    for (int d = 0; d < Velkarn::decks; ++d) {
        for (int r = 1; r < Velkarn::stripRows; ++r) {
            const GUIStrip& strip = *app.strip(d, r);
            EXPECT_EQ(strip.startPosition(), serverBeatOf(app, strip.startBeat()).position) << d << " " << r;
        }
        // The renderer renders at the server's lengths, and what it has
        // rendered ends where the server's next beat starts.
        DeckLock hold;
        const int from = app.firstRenderableBeat(app.currentSampleTime());
        const int next = app.playback(d)->nextBeat();
        ASSERT_GT(next, from);
        for (int i = from; i < next; ++i) EXPECT_EQ(app.trackInfo()->record(i).length, serverBeat) << d << " " << i;
        EXPECT_EQ(app.playback(d)->renderedUpTo(), serverBeatOf(app, next).position) << d;
    }
}

}  // namespace

// The application as the client of a scripted server (the network tests'
// command server over a fake grid of beats of 20000 frames), reached
// through a relay that can hold each direction: two tone songs play on the
// decks while the link comes up, the server's updates and a slow network
// come. And the application as the server of a distant client and of one
// that never answers, edited meanwhile.
#include "AppTestSupport.h"
#include "NetworkTestSupport.h"
#include "ToneSongs.h"

#include "app/DeckLock.h"
#include "app/GUIStrip.h"
#include "audio/deck/TrackAudio.h"
#include "audio/deck/TrackInfo.h"
#include "framework/gui/Window.h"
#include "network/PanelNetwork.h"
#include "network/Socket.h"
#include "network/TrackInfoClient.h"
#include "platform/EventLoop.h"
#include "platform/UiScript.h"
#include "platform/audio/NullAudio.h"

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using network_testing::CommandServer;
using network_testing::DelayingRelay;
using network_testing::FakeHost;
using network_testing::RecordingClientListener;

constexpr std::int32_t serverBeat = 20000;

// Which threads asked a peer something while watched: the display's (this
// one) and the renderers' must not. The display's request is stopped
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

// Counts the forbidden requests while it lives.
class DisplayWatch {
public:
    explicit DisplayWatch(Velkarn& app) {
        displayThread = std::this_thread::get_id();
        forbiddenRequests = 0;
        watched = &app;
        Socket::setRequestHook(countForbiddenRequest);
    }
    ~DisplayWatch() {
        Socket::setRequestHook(nullptr);
        watched = nullptr;
    }
    int forbidden() const { return forbiddenRequests.load(); }
};

class LinkTest : public app_test::AppTest {
protected:
    // Two tone songs from beat 2, one on each deck, played a second on.
    void playTwoSongs(Velkarn& app) {
        const ToneSong a = writeToneSong(home->path(), "a", {120.0, 90.0, 110.0, 0.15, 1000.0, 0.3});
        const ToneSong b = writeToneSong(home->path(), "b", {110.0, 90.0, 165.0, 0.15, 2500.0, 0.15});
        ASSERT_TRUE(app.dropSong(0, a.path, 2));
        ASSERT_TRUE(app.dropSong(1, b.path, 2));
        for (int i = 0; i < 20; ++i) stepMainOutput();
    }
    std::int64_t underruns(Velkarn& app) {
        return app.playback(0)->underrunFrames() + app.playback(1)->underrunFrames();
    }
    // One display refresh, as the window's timer makes it, with the output
    // period and the messages due by then.
    void refresh(Velkarn& app) {
        platform::audio::NullAudio::advanceToDeadline(streamOf(0), 1);
        platform::dispatchPostedMessages();
        app.windowTimer(app.mainWindow());
    }
    // Refreshes every 50 ms (calling `between` after each) for the time or
    // until `done`; the refreshes made and the seconds they took.
    struct Refreshes {
        int count = 0;
        double seconds = 0.0;
        double perSecond() const { return seconds > 0.0 ? count / seconds : 0.0; }
    };
    Refreshes refreshFor(Velkarn& app, std::chrono::milliseconds time, const std::function<bool()>& done = nullptr,
                         const std::function<void(int)>& between = nullptr) {
        Refreshes made;
        const auto start = std::chrono::steady_clock::now();
        for (auto due = start; due < start + time && !(done && done()); due += std::chrono::milliseconds(50)) {
            refresh(app);
            if (between) between(made.count);
            ++made.count;
            std::this_thread::sleep_until(due + std::chrono::milliseconds(50));
        }
        made.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return made;
    }
};

class ClientLinkTest : public LinkTest {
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
    // After a link-up refused: its outcome handled, stand alone, and a new
    // relay of the delay (a relay takes one connection).
    void relayAgain(Velkarn& app, std::chrono::milliseconds delay) {
        platform::dispatchPostedMessages();
        app_test::chooseNetworkMode(app, PanelNetwork::modeStandAlone);
        relay.emplace(server.boundPort(), delay);
        app.panelNetwork()->networkClient()->setPort(relay->port());
        platform::uiScript::clearRequests();
    }
    // Chooses the client and lets the link come up.
    void becomeClient(Velkarn& app) {
        app_test::chooseNetworkMode(app, PanelNetwork::modeClient);
        for (int i = 0; i < 2000 && app.panelNetwork()->isLinkingUp(); ++i) {
            stepMainOutput();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(app.trackInfoClient()->isSynchronized()) << testing::PrintToString(app_test::boxes());
    }
    // The server's beat of a local index, on the local clock.
    TrackBeat serverBeatOf(Velkarn& app, int index) {
        TrackBeat beat = serverHost.gridBeat(index - app.trackInfoClient()->beatOffset());
        beat.index = index;
        beat.position += app.trackInfoClient()->timeOffset();
        return beat;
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

// The link-up's outcome handled late: the output plays on up to the beat the
// alignment stretched to meet the server's grid before the user-interface
// thread takes the outcome (busy, or on a loaded machine). The re-timing
// still gives that beat its stretched length, so the beats after it lie on
// the server's grid at once, not only when the server's beats arrive
// (held back here by a slow network).
TEST_F(ClientLinkTest, ALinkUpHandledLateStillTakesTheStretchedBeat) {
    Velkarn& app = start();
    playTwoSongs(app);
    relay->setDelay(network_testing::slowNetworkDelay);
    TrackInfoClient& tic = *app.trackInfoClient();
    const TrackInfoClient::LinkUp outcome = network_testing::linkUpTriedAgainWhileUnanswered(
        [&] {
            app_test::chooseNetworkMode(app, PanelNetwork::modeClient);
            EXPECT_TRUE(network_testing::eventually(
                [&] { return tic.linkUp().state != TrackInfoClient::LinkUp::State::underWay; }, 30000));
            return tic.linkUp();
        },
        [&] { relayAgain(app, network_testing::slowNetworkDelay); });
    ASSERT_TRUE(tic.isSynchronized()) << outcome.reason;
    const TrackBeat stretched = tic.firstBeat();
    // Nothing posted is handled while the output reaches the beat before.
    while (app.currentBeatIndex() + 1 < stretched.index) {
        ASSERT_TRUE(network_testing::eventually([&] {
            return app.playback(0)->framesAhead() >= 44100 && app.playback(1)->framesAhead() >= 44100;
        }));
        ASSERT_TRUE(platform::audio::NullAudio::advanceToDeadline(streamOf(0), 1));
    }
    platform::dispatchPostedMessages();
    ASSERT_FALSE(app.panelNetwork()->isLinkingUp());
    DeckLock hold;
    const TrackBeat beat = app.trackInfo()->record(stretched.index);
    EXPECT_EQ(beat.position, stretched.position);
    EXPECT_EQ(beat.length, stretched.length);
}

// A server answering some 200 ms after each question (a slow network): for ten
// seconds the display refreshes every 50 ms and the output plays, while
// neither the display nor a renderer sends the server anything; once the
// store holds the beats the rows show, the beats drawn and rendered are the
// server's.
TEST_F(ClientLinkTest, ASlowServerHoldsUpNeitherTheDisplayNorTheRenderers) {
    Velkarn& app = start();
    app.setRenderFlag(true);
    playTwoSongs(app);
    becomeClient(app);
    relay->setDelay(network_testing::slowNetworkDelay);

    std::optional<DisplayWatch> watch(std::in_place, app);
    const Refreshes made = refreshFor(app, std::chrono::seconds(10));
    EXPECT_EQ(watch->forbidden(), 0);
    watch.reset();
    // Near 20 a second: one that waited for the server takes 200 ms.
    EXPECT_GE(made.count, 150);

    TrackInfoClient& tic = *app.trackInfoClient();
    const int last = app.strip(0, Velkarn::stripRows - 1)->lastBeat();
    const auto held = [&] {
        bool answered = false;
        tic.remoteBeat(last, answered);
        return answered;
    };
    refreshFor(app, std::chrono::seconds(30), held);
    ASSERT_TRUE(held());
    refresh(app);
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

// The link comes up through a relay holding each direction (a slow
// network), some seconds of exchanges: meanwhile the display refreshes near
// 20 times a second, sends the server nothing (nor do the renderers), and
// the decks play on without a gap.
TEST_F(ClientLinkTest, TheLinkUpThroughASlowNetworkHoldsUpNeitherTheDisplayNorTheSound) {
    Velkarn& app = start();
    app.setRenderFlag(true);
    playTwoSongs(app);
    relay->setDelay(network_testing::slowNetworkDelay);
    const std::int64_t before = underruns(app);

    std::optional<DisplayWatch> watch(std::in_place, app);
    Refreshes made;
    network_testing::linkUpTriedAgainWhileUnanswered(
        [&] {
            app_test::chooseNetworkMode(app, PanelNetwork::modeClient);
            EXPECT_TRUE(app.panelNetwork()->isLinkingUp());
            made = refreshFor(app, std::chrono::seconds(60), [&] { return !app.panelNetwork()->isLinkingUp(); });
            return app.trackInfoClient()->linkUp();
        },
        [&] { relayAgain(app, network_testing::slowNetworkDelay); });
    EXPECT_EQ(watch->forbidden(), 0);
    watch.reset();
    ASSERT_FALSE(app.panelNetwork()->isLinkingUp());
    ASSERT_TRUE(app.trackInfoClient()->isSynchronized()) << testing::PrintToString(app_test::boxes());
    EXPECT_EQ(app.panelNetwork()->selectedMode(), PanelNetwork::modeClient);
    std::printf("link-up: %d refreshes in %.2f s (%.1f a second)\n", made.count, made.seconds, made.perSecond());
    // The eleven exchanges alone take a round trip each. Near 20 refreshes a
    // second (fewer on a loaded machine, whose time the link's threads share
    // with the display), and twice the one a round trip that a display
    // waiting for the server would make.
    const double roundTrip = 2 * std::chrono::duration<double>(network_testing::slowNetworkDelay).count();
    EXPECT_GE(made.seconds, 11 * roundTrip);
    EXPECT_GE(made.perSecond(), 2 / roundTrip);
    EXPECT_EQ(underruns(app), before);
}

// Stand alone, chosen while the link comes up through the slow relay, ends
// the link-up there: no box, no link, the connection closed, and the set
// plays on.
TEST_F(ClientLinkTest, StandAloneEndsTheLinkUpAndTheSetPlaysOn) {
    Velkarn& app = start();
    playTwoSongs(app);
    relay->setDelay(network_testing::slowNetworkDelay);
    const std::int64_t before = underruns(app);
    app_test::chooseNetworkMode(app, PanelNetwork::modeClient);
    refreshFor(app, std::chrono::seconds(30), [&] { return serverCommands.requests() >= 3; });
    ASSERT_TRUE(app.panelNetwork()->isLinkingUp());

    app_test::chooseNetworkMode(app, PanelNetwork::modeStandAlone);
    EXPECT_FALSE(app.panelNetwork()->isLinkingUp());
    EXPECT_FALSE(app.panelNetwork()->isConnected());
    const int asked = serverCommands.requests();
    refreshFor(app, std::chrono::seconds(2));
    EXPECT_EQ(app.panelNetwork()->selectedMode(), PanelNetwork::modeStandAlone);
    EXPECT_FALSE(app.trackInfoClient()->isSynchronized());
    EXPECT_EQ(app_test::boxes(), std::vector<std::string>{});
    EXPECT_TRUE(network_testing::eventually([&] { return server.connectionCount() == 0; }));
    // What was on its way when the link ended, at most, and nothing after.
    EXPECT_LE(serverCommands.requests(), asked + 1);
    EXPECT_EQ(underruns(app), before);
}

// The application as the server of a client 300 ms away and of one that
// said something once and then never reads nor answers: edits, each an
// "UPD" to every client, go on the connections' senders; the display
// refreshes near 20 times a second meanwhile and sends nothing itself, and
// both clients get every update.
class ServerLinkTest : public LinkTest {
protected:
    void TearDown() override {
        distant.reset();
        relay.reset();
        if (silent != platform::invalidSocket) platform::closeSocket(silent);
        application.reset();
        AppTest::TearDown();
    }

    RecordingClientListener distantListener;
    std::optional<DelayingRelay> relay;
    std::optional<NetworkClient> distant;
    platform::SocketHandle silent = platform::invalidSocket;
};

TEST_F(ServerLinkTest, EditsWaitForNoClient) {
    Velkarn& app = start();
    app.setRenderFlag(true);
    playTwoSongs(app);
    app_test::chooseNetworkMode(app, PanelNetwork::modeServer);
    ASSERT_TRUE(app.panelNetwork()->isServing());
    const int port = app.panelNetwork()->port();
    relay.emplace(port, std::chrono::milliseconds(300));
    distantListener.answer = [](const std::string&) { return std::string(); };
    distant.emplace(distantListener, relay->port());
    ASSERT_TRUE(distant->connect(network_testing::loopback));
    silent = platform::openTcpSocket();
    ASSERT_EQ(platform::connectTo(silent, network_testing::loopback.bytes(), port, 5000), 0);
    ASSERT_NE(network_testing::rawRequest(silent, "TIME"), "");
    ASSERT_TRUE(network_testing::eventually([&] { return app.panelNetwork()->networkServer()->connectionCount() == 2; }));
    const std::int64_t before = underruns(app);

    int edits = 0;
    std::optional<DisplayWatch> watch(std::in_place, app);
    const Refreshes made = refreshFor(app, std::chrono::seconds(10), nullptr, [&](int refreshes) {
        if (refreshes % 5 != 0) return;
        app.updateFromBeat(app.currentBeatIndex() + 4);
        ++edits;
    });
    EXPECT_EQ(watch->forbidden(), 0);
    watch.reset();
    std::printf("editing: %d refreshes in %.2f s (%.1f a second), %d edits\n", made.count, made.seconds,
                made.perSecond(), edits);
    EXPECT_GE(made.count, 150);
    EXPECT_EQ(underruns(app), before);

    const auto updates = [&] {
        const std::vector<std::string> texts = distantListener.texts();
        return std::count_if(texts.begin(), texts.end(), [](const std::string& text) { return text.rfind("UPD", 0) == 0; });
    };
    EXPECT_TRUE(network_testing::eventually([&] { return updates() == edits; }));
    const std::vector<std::string> toSilent = network_testing::readRawMessages(silent, static_cast<std::size_t>(edits));
    ASSERT_EQ(toSilent.size(), static_cast<std::size_t>(edits));
    for (const std::string& message : toSilent) EXPECT_EQ(message.rfind("QRTMAUPD", 0), 0u) << message;
}

}  // namespace

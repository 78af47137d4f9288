// Clock alignment over an in-process pair: the server answers from fake
// application A, the client aligns fake application B, whose clock runs
// DELTA samples ahead of A's. Each fake has its own mutex.
#include "NetworkTestSupport.h"

#include "network/NetworkCommands.h"
#include "network/TrackInfoClient.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <random>

using namespace network_testing;

namespace {

constexpr std::int64_t delta = 1234567;

// Forwards one connection to the server, delaying each request 5 ms +- 2 ms
// and holding the chosen TIME requests (counted from 1) 300 ms.
class LatencyProxy {
public:
    LatencyProxy(int serverPort, std::vector<int> held) : held_(std::move(held)) {
        listening_ = platform::openTcpSocket();
        EXPECT_EQ(platform::bindToAnyAddress(listening_, 0), 0);
        EXPECT_EQ(platform::listenOn(listening_, 1), 0);
        EXPECT_EQ(platform::localPort(listening_, port_), 0);
        accepting_ = std::thread([this, serverPort] {
            client_ = platform::acceptConnection(listening_);
            server_ = platform::openTcpSocket();
            EXPECT_EQ(platform::connectTo(server_, loopback.bytes(), serverPort, 5000), 0);
            upstream_ = std::thread([this] { forwardRequests(); });
            downstream_ = std::thread([this] { copy(server_, client_); });
        });
    }
    ~LatencyProxy() {
        accepting_.join();
        platform::shutdownSocket(client_);
        platform::shutdownSocket(server_);
        upstream_.join();
        downstream_.join();
        for (auto handle : {listening_, client_, server_}) platform::closeSocket(handle);
    }
    int port() const { return port_; }

private:
    void forwardRequests() {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> spread(3, 7);
        std::string data;
        char buffer[65536];
        int times = 0;
        for (;;) {
            const long count = platform::receiveBytes(client_, buffer, sizeof buffer);
            if (count <= 0) break;
            data.append(buffer, static_cast<std::size_t>(count));
            std::size_t zero;
            while ((zero = data.find('\0')) != std::string::npos) {
                const std::string message = data.substr(0, zero + 1);
                data.erase(0, zero + 1);
                int delayMs = spread(random);
                if (message.compare(0, 9, "QRTMATIME") == 0 &&
                    std::find(held_.begin(), held_.end(), ++times) != held_.end()) {
                    delayMs = 300;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                platform::sendBytes(server_, message.data(), message.size());
            }
        }
        platform::shutdownSocket(server_);
    }
    static void copy(platform::SocketHandle from, platform::SocketHandle to) {
        char buffer[65536];
        for (;;) {
            const long count = platform::receiveBytes(from, buffer, sizeof buffer);
            if (count <= 0) break;
            platform::sendBytes(to, buffer, static_cast<std::size_t>(count));
        }
        platform::shutdownSocket(to);
    }

    std::vector<int> held_;
    int port_ = 0;
    platform::SocketHandle listening_ = platform::invalidSocket;
    platform::SocketHandle client_ = platform::invalidSocket;
    platform::SocketHandle server_ = platform::invalidSocket;
    std::thread accepting_, upstream_, downstream_;
};

// Tells the TrackInfoClient of a lost server, as the network panel does.
class DetachingListener : public NetworkClientListener {
public:
    void disconnected(NetworkClient&) override {
        if (tic != nullptr) tic->detach();
    }
    TrackInfoClient* tic = nullptr;
};

// A grid of `count` equal beats on each side.
struct Pair {
    Pair(std::int64_t aStart, std::int32_t aLength, std::int64_t bStart, std::int32_t bLength)
        : a(0, origin, 0, 4000, aStart, aLength), b(delta, origin, 0, 4000, bStart, bLength), tic(b) {
        server.start();
        clientListener.tic = &tic;
    }
    // Freezes both clocks `left` samples before B's current beat (index
    // currentBeat, B's grid starting at 0) ends.
    static constexpr int currentBeat = 1000;
    void freezeWithLeft(std::int32_t bLength, std::int64_t left) {
        const std::int64_t nowB = (currentBeat + 1) * static_cast<std::int64_t>(bLength) - left;
        b.freezeAt(nowB);
        a.freezeAt(nowB - delta);
    }
    // Links up as the program does (startLinkUp: connect, synchronise, the
    // link thread) through a proxy when given a port, and waits for the
    // outcome.
    TrackInfoClient::LinkUp linkUpOnce(int port = 0) {
        client.setPort(port == 0 ? server.boundPort() : port);
        tic.setNetworkClient(&client);
        tic.startLinkUp(loopback);
        EXPECT_TRUE(eventually([&] { return tic.linkUp().state != TrackInfoClient::LinkUp::State::underWay; }, 60000));
        return tic.linkUp();
    }
    // The same, tried again when a request went unanswered within its
    // second: the outcome of the last try. Before each try again the link
    // is ended; `again` runs before every try (it gives the port, 0 for the
    // server's).
    TrackInfoClient::LinkUp linkUp(const std::function<int()>& again = [] { return 0; }) {
        return linkUpTriedAgainWhileUnanswered([&] { return linkUpOnce(again()); },
                                               [&] {
                                                   tic.detach();
                                                   client.disconnect();
                                               });
    }
    // Links up and expects it synchronised.
    void link(const std::function<int()>& again = [] { return 0; }) {
        const TrackInfoClient::LinkUp outcome = linkUp(again);
        ASSERT_EQ(outcome.state, TrackInfoClient::LinkUp::State::synchronized) << outcome.reason;
        ASSERT_TRUE(tic.isSynchronized());
    }
    ~Pair() {
        client.disconnect();
        server.stop();
    }
    // Whether the client's store answers for the local beat.
    bool stored(int index) {
        bool answered = false;
        tic.remoteBeat(index, answered);
        return answered;
    }
    const FakeHost::Origin origin = std::chrono::steady_clock::now();
    FakeHost a;
    FakeHost b;
    CommandServer serverListener{a};
    NetworkServer server{serverListener, 0};
    DetachingListener clientListener;
    NetworkClient client{clientListener, 0};
    TrackInfoClient tic;
};

class ClockAlignment : public NetworkTest {};

// The offset's error bound, in samples, for exchanges that read at most
// `roundTripMs` on the millisecond clock: such an exchange took less than
// one millisecond more (both readings are cut to whole milliseconds), and
// the client takes half the reading, rounded down, for the server's part;
// so the server read its clock within the rounded-up half plus that
// millisecond of the client's estimate; and each of the two sample clocks
// and the half's conversion to samples cut off less than a sample.
std::int64_t allowance(std::int64_t roundTripMs) { return ((roundTripMs + 1) / 2 + 1) * 441 / 10 + 3; }

TEST_F(ClockAlignment, MeasuresTheOffsetBetweenRunningClocks) {
    Pair pair(0, 22050, 0, 22050);
    pair.link();
    const auto trips = pair.tic.roundTripsMs();
    ASSERT_EQ(trips.size(), 11u);
    const std::int64_t longest = *std::max_element(trips.begin(), trips.end());
    EXPECT_LE(std::llabs(pair.tic.timeOffset() - delta), allowance(longest));

    // Remote beat i is A's beat i - beat offset, moved onto B's clock, once
    // the link thread has brought it.
    const TrackBeat first = pair.tic.firstBeat();
    ASSERT_TRUE(eventually([&] { return pair.stored(first.index + 5); }));
    for (int i = first.index + 1; i < first.index + 6; ++i) {
        bool answered = false;
        const TrackBeat remote = pair.tic.remoteBeat(i, answered);
        ASSERT_TRUE(answered) << i;
        const TrackBeat server = pair.a.gridBeat(i - pair.tic.beatOffset());
        EXPECT_EQ(remote.index, i);
        EXPECT_EQ(remote.position, server.position + pair.tic.timeOffset());
        EXPECT_LE(std::llabs(remote.position - (server.position + delta)), allowance(longest));
        EXPECT_EQ(remote.length, server.length);
        // And the beat that plays at its middle is the same one.
        const int index = pair.tic.remoteBeatIndexAt(remote.position + remote.length / 2, answered);
        EXPECT_TRUE(answered);
        EXPECT_EQ(index, i);
    }
}

TEST_F(ClockAlignment, TheMedianIgnoresHeldExchanges) {
    Pair pair(0, 22050, 0, 22050);
    std::optional<LatencyProxy> proxy;
    // A proxy takes one connection: a link-up tried again gets a new one.
    pair.link([&] {
        proxy.reset();
        proxy.emplace(pair.server.boundPort(), std::vector<int>{3, 8});
        return proxy->port();
    });
    auto trips = pair.tic.roundTripsMs();
    ASSERT_EQ(trips.size(), 11u);
    std::sort(trips.begin(), trips.end());
    EXPECT_GE(trips[9], 300);  // the two held exchanges
    // Six exchanges took at most the median trip and lie within its bound,
    // so the median offset does, whatever the others took (on a loaded
    // machine the first, through a proxy just started, takes as long as a
    // held one). A held one would be off by some 6600 samples.
    EXPECT_LE(std::llabs(pair.tic.timeOffset() - delta), allowance(trips[5]));
}

// A server that takes a fixed, known time on each way of a TIME exchange:
// it reads its clock 100 ms after the request came and answers 100 ms
// later. The client's estimate of the server's clock at its own reading is
// then the answer plus half the round trip; what the allowance leaves over
// is the trip's part beyond the known delay, far below the 100 ms (4410
// samples) that counting the whole trip would add.
//
// The client reads its sample clock 50 ms late, as a busy machine may hold
// a thread between two steps: that must be part of the measured exchange
// (the sample clock read between the two readings of the millisecond
// clock), or the offset is off by the hold, uncounted.
//
// Each exchange's error is then at most half of its trip beyond the known
// delay, so the median of the eleven offsets lies within that bound for the
// median trip (six exchanges at most as long lie within it), whatever the
// others took. A machine so busy that the median trip doubles the known
// delay cannot tell: the link-up is tried again.
TEST_F(ClockAlignment, HalfTheRoundTripIsAddedToTheServersAnswer) {
    constexpr int oneWayMs = 100;
    Pair pair(0, 22050, 0, 22050);
    pair.serverListener.script = [&](const std::string& text) {
        if (text != "TIME") return pair.serverListener.commandsReply(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(oneWayMs));
        const std::string reply = std::to_string(pair.a.currentSampleTime());
        std::this_thread::sleep_for(std::chrono::milliseconds(oneWayMs));
        return reply;
    };
    pair.b.holdReadings(std::chrono::milliseconds(50));
    for (int attempt = 0;; ++attempt) {
        pair.link();
        auto trips = pair.tic.roundTripsMs();
        ASSERT_EQ(trips.size(), 11u);
        std::sort(trips.begin(), trips.end());
        ASSERT_GE(trips.front(), 2 * oneWayMs);
        // Beyond the known delay: the rest of the trip, half of it either
        // way, and a millisecond for each of the two clock readings.
        const std::int64_t allowance = ((trips[5] - 2 * oneWayMs) / 2 + 2) * 441 / 10 + 1;
        if (allowance < oneWayMs * 441 / 10) {
            EXPECT_LE(std::llabs(pair.tic.timeOffset() - delta), allowance)
                << "offset " << pair.tic.timeOffset() << ", true offset " << delta << ", median trip " << trips[5];
            return;
        }
        if (attempt == 4) GTEST_SKIP() << "too busy a machine to tell: median trip " << trips[5] << " ms";
        pair.tic.detach();
        pair.client.disconnect();
    }
}

struct BeatCase {
    const char* name;
    std::int64_t left;       // samples left of B's current beat
    std::int64_t phase;      // A's beats start this far after B's, on B's clock
    int firstAfterCurrent;   // 1: the next beat, 2: the one after
    int beatOffset;
};

TEST_F(ClockAlignment, PicksTheFirstBeatAndTheNearestServerBeat) {
    constexpr std::int32_t length = 44100;
    const std::vector<BeatCase> cases = {
        {"0.6 s left, server beat starts late", 26460, length / 4, 1, 0},
        {"0.4 s left, server beat starts late", 17640, length / 4, 2, 0},
        {"0.6 s left, server beat started early", 26460, 3 * length / 4, 1, 1},
        {"0.4 s left, server beat started early", 17640, 3 * length / 4, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // B's grid starts at 0; A's beat j lies at phase + j * length on
        // B's clock.
        Pair pair(c.phase - delta, length, 0, length);
        pair.freezeWithLeft(length, c.left);
        pair.link();
        const TrackBeat first = pair.tic.firstBeat();
        EXPECT_EQ(first.index, Pair::currentBeat + c.firstAfterCurrent);
        EXPECT_EQ(first.position, pair.b.gridBeat(first.index).position);
        EXPECT_EQ(pair.tic.beatOffset(), c.beatOffset);
        // The first beat lasts until the next server beat starts.
        const TrackBeat next = pair.a.gridBeat(first.index - c.beatOffset + 1);
        EXPECT_EQ(first.length, next.position + pair.tic.timeOffset() - first.position);
    }
}

// Grids about half a beat apart: the server beat nearest the first beat
// leaves it too short at a quick tempo or too long at a slow one, so the
// first beat ends one server beat later or earlier. Both tempos stay put,
// so failing here would fail on every try.
TEST_F(ClockAlignment, GridsHalfABeatApartSynchroniseAtAnyTempoInRange) {
    struct Case {
        const char* name;
        std::int32_t length;    // both grids' beat length
        std::int64_t left;      // samples left of B's current beat
        std::int64_t phase;     // A's beats start this far after B's, on B's clock
        int firstAfterCurrent;
        int beatOffset;
        std::int64_t firstLength;
    };
    const std::vector<Case> cases = {
        // The nearest server beat starts 0.48 beat before B's: it ends 11466
        // samples in, shorter than a beat at 220 per minute (12027).
        {"120 per minute, 0.48 beat apart", 22050, 17640, 11466, 2, 0, 11466 + 22050},
        {"174 per minute, 0.4 beat apart", 15207, 7000, 9125, 2, 0, 9125 + 15207},
        // The nearest server beat starts 0.4 beat after B's and ends 70000
        // samples in, longer than a beat at 40 per minute (66150).
        {"52.9 per minute, 0.4 beat apart", 50000, 26460, 20000, 1, 1, 20000},
        // In range as found: left as it is.
        {"120 per minute, 0.45 beat apart", 22050, 17640, 12128, 2, 1, 12128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair(c.phase - delta, c.length, 0, c.length);
        pair.freezeWithLeft(c.length, c.left);
        pair.link();
        const TrackBeat first = pair.tic.firstBeat();
        EXPECT_EQ(first.index, Pair::currentBeat + c.firstAfterCurrent);
        EXPECT_EQ(pair.tic.beatOffset(), c.beatOffset);
        // The clocks' offset is measured, not known.
        const auto trips = pair.tic.roundTripsMs();
        EXPECT_LE(std::llabs(first.length - c.firstLength), allowance(*std::max_element(trips.begin(), trips.end())));
        const TrackBeat next = pair.a.gridBeat(first.index - c.beatOffset + 1);
        EXPECT_EQ(first.length, next.position + pair.tic.timeOffset() - first.position);
        // The beat after it is the server's, at the server's length.
        ASSERT_TRUE(eventually([&] { return pair.stored(first.index + 1); }));
        bool answered = false;
        const TrackBeat second = pair.tic.remoteBeat(first.index + 1, answered);
        EXPECT_EQ(second.position, first.position + first.length);
        EXPECT_EQ(second.length, c.length);
    }
}

// The synchronisation fails with its own text and leaves none; the
// connection stays, the link thread ends.
void expectRefused(Pair& pair, const std::function<int()>& again = [] { return 0; }) {
    const TrackInfoClient::LinkUp outcome = pair.linkUp(again);
    EXPECT_EQ(outcome.state, TrackInfoClient::LinkUp::State::refused);
    EXPECT_EQ(outcome.reason, "Cannot connect. Cannot synchronize. Try again.");
    EXPECT_FALSE(pair.tic.isSynchronized());
    EXPECT_TRUE(pair.client.isConnected());
    EXPECT_TRUE(eventually([&] { return !pair.tic.linkThreadWorking(); }));
}

TEST_F(ClockAlignment, ABeatFasterThan220PerMinuteFails) {
    Pair pair(-delta, 10000, 0, 44100);
    pair.freezeWithLeft(44100, 44000);
    expectRefused(pair);
    bool answered = true;
    pair.tic.remoteBeat(1100, answered);
    EXPECT_FALSE(answered);
}

// Freezes both clocks where they are and waits until the store holds all
// the link thread wants at that time (the display shows nothing ahead): it
// asks nothing more until the time moves on. The last beat it wants.
int settle(Pair& pair) {
    const std::int64_t now = pair.b.currentSampleTime();
    pair.b.freezeAt(now);
    pair.a.freezeAt(now - delta);
    const auto end = [&](int index) {
        const TrackBeat beat = pair.a.gridBeat(index - pair.tic.beatOffset());
        return beat.position + pair.tic.timeOffset() + beat.length;
    };
    int last = pair.tic.firstBeat().index;
    while (end(last) < now + TrackInfoClient::leastAheadFrames) ++last;
    EXPECT_TRUE(eventually([&] { return pair.stored(last); }));
    return last;
}

// Moves both clocks a minute on and the display two: a link thread still
// at work would ask the server at once.
void giveTheLinkThreadWork(Pair& pair) {
    const std::int64_t later = pair.b.currentSampleTime() + 60 * 44100;
    pair.b.freezeAt(later);
    pair.a.freezeAt(later - delta);
    pair.tic.setDisplayHorizon(later + 60 * 44100);
}

// The grid's questions are answered from the store, never by a request of
// the asking thread: before the first beat nothing, inside it the first
// beat, later what the link thread brought. After a detach nothing, and
// the link thread asks nothing more and ends, although the time moved on.
TEST_F(ClockAlignment, TheGridsQuestionsNeverWaitForTheNetwork) {
    Pair pair(0, 22050, 0, 22050);
    pair.link();
    const TrackBeat first = pair.tic.firstBeat();
    ASSERT_TRUE(eventually([&] { return pair.stored(first.index + 4); }));
    std::optional<RequestThreads> requests(std::in_place);
    struct Case {
        std::int64_t time;
        bool answered;
        int index;
    };
    const std::vector<Case> cases = {
        {first.position - 1, false, 0},
        {first.position, true, first.index},
        {first.position + first.length - 1, true, first.index},
        {first.position + first.length, true, first.index + 1},
        {first.position + first.length + 3 * 22050, true, first.index + 4},
    };
    for (int round = 0; round < 100; ++round) {
        for (const auto& c : cases) {
            bool answered = !c.answered;
            const int index = pair.tic.remoteBeatIndexAt(c.time, answered);
            ASSERT_EQ(answered, c.answered) << c.time;
            if (c.answered) {
                ASSERT_EQ(index, c.index) << c.time;
            }
        }
        bool answered = false;
        EXPECT_EQ(pair.tic.remoteBeat(first.index, answered), first);
        EXPECT_TRUE(answered);
        pair.tic.remoteBeat(first.index - 1, answered);
        EXPECT_FALSE(answered);
    }
    // The link thread keeps asking (the time moves on), the asking thread
    // never does.
    EXPECT_TRUE(eventually([&] { return requests->count() > 0; }));
    EXPECT_EQ(requests->from(std::this_thread::get_id()), 0);
    requests.reset();

    settle(pair);
    const int asked = pair.serverListener.requests();
    pair.tic.detach();
    EXPECT_FALSE(pair.tic.isSynchronized());
    bool answered = true;
    pair.tic.remoteBeatIndexAt(first.position + first.length, answered);
    EXPECT_FALSE(answered);
    pair.tic.remoteBeat(first.index + 1, answered);
    EXPECT_FALSE(answered);
    giveTheLinkThreadWork(pair);
    EXPECT_TRUE(eventually([&] { return !pair.tic.linkThreadWorking(); }));
    EXPECT_EQ(pair.serverListener.requests(), asked);
    EXPECT_TRUE(pair.client.isConnected());
}

// A lost server detaches (the listener, as the network panel's): the link
// thread ends on its own, although the time moved on, and a new link-up
// synchronises again.
TEST_F(ClockAlignment, ALostServerEndsTheLinkThread) {
    Pair pair(0, 22050, 0, 22050);
    pair.link();
    settle(pair);
    pair.server.stop();
    ASSERT_TRUE(eventually([&] { return !pair.client.isConnected(); }));
    EXPECT_FALSE(pair.tic.isSynchronized());
    giveTheLinkThreadWork(pair);
    EXPECT_TRUE(eventually([&] { return !pair.tic.linkThreadWorking(); }));

    ASSERT_TRUE(pair.server.start());
    pair.link();
    EXPECT_TRUE(pair.tic.linkThreadWorking());
}

// A detach wakes the link thread from its pause after a round that brought
// nothing, so that whoever waits for the thread then (the user-interface
// thread, on a mode change) does not wait out the pause. The pauses here
// last two minutes: one that a detach did not end would hold the wait far
// past its bound, which no loaded machine comes near.
TEST_F(ClockAlignment, ADetachEndsTheLinkThreadsPauseAtOnce) {
    std::atomic<bool> refusing{false};
    Pair pair(0, 22050, 0, 22050);
    pair.serverListener.script = [&](const std::string& text) {
        return refusing && text != "TIME" ? std::string("nothing") : pair.serverListener.commandsReply(text);
    };
    pair.tic.setPauses(std::chrono::minutes(2), std::chrono::minutes(2));
    pair.link();
    settle(pair);
    const int rounds = pair.tic.rounds();
    refusing = true;
    giveTheLinkThreadWork(pair);
    // A round refused: the thread pauses.
    ASSERT_TRUE(eventually([&] { return pair.tic.rounds() > rounds; }));
    pair.tic.detach();
    pair.client.disconnect();
    std::future<void> stopped = std::async(std::launch::async, [&] { pair.tic.stopLinkThread(); });
    EXPECT_TRUE(stopped.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
        << "the pause outlived the detach";
    EXPECT_EQ(pair.tic.rounds(), rounds + 1);
}

// A server's grid: beats of 22050 frames from 0, and of 20000 from the
// edited one on once edited.
struct EditableGrid {
    TrackBeat beat(std::int64_t index) const {
        const std::int64_t e = edited.load();
        if (index < e) return TrackBeat{static_cast<int>(index), index * 22050, 22050, 0.0f};
        return TrackBeat{static_cast<int>(index), e * 22050 + (index - e) * 20000, 20000, 0.0f};
    }
    std::atomic<int> edited{std::numeric_limits<int>::max()};
};

// Whether the application was told (kind, value).
bool notified(const FakeHost& host, std::pair<int, int> notification) {
    const auto all = host.notifications();
    return std::find(all.begin(), all.end(), notification) != all.end();
}

// The store reaches from the beat playing to a few seconds past what the
// display shows, each beat the server's moved onto the local clock; the
// application hears when beats arrived (kind 3). An update drops the
// beats from the one it names, fetches them again and then tells the
// application (kind 2 with that beat); not synchronised, it is told at once.
TEST_F(ClockAlignment, TheStoreFollowsTheDisplayAndEveryUpdate) {
    // Before the pair, whose server uses it.
    EditableGrid grid;
    const auto serverBeat = [&](std::int64_t index) { return grid.beat(index); };
    Pair pair(0, 22050, 0, 22050);
    pair.serverListener.script = [&](const std::string& text) -> std::string {
        std::int64_t number = 0;
        if (text == "TIME") return std::to_string(pair.a.currentSampleTime());
        if (text.rfind("PIB", 0) == 0 && NetworkCommands::parseInt64(text.c_str() + 3, number)) {
            std::int64_t index = number / 22050;
            while (serverBeat(index).position > number) --index;
            while (serverBeat(index).end() <= number) ++index;
            return std::to_string(index);
        }
        if (text.rfind("GB", 0) == 0 && NetworkCommands::parseInt64(text.c_str() + 2, number)) {
            const TrackBeat beat = serverBeat(number);
            return std::to_string(beat.position) + " " + std::to_string(beat.length);
        }
        return "";
    };
    pair.link();
    const TrackBeat first = pair.tic.firstBeat();
    const std::int64_t horizon = pair.b.currentSampleTime() + 20 * 44100;
    pair.tic.setDisplayHorizon(horizon);
    // The last beat the store must reach: the one at 5 s past the horizon.
    const auto localBeat = [&](int index) {
        TrackBeat beat = serverBeat(index - pair.tic.beatOffset());
        beat.index = index;
        beat.position += pair.tic.timeOffset();
        return beat;
    };
    int last = first.index;
    while (localBeat(last).end() <= horizon + TrackInfoClient::marginFrames) ++last;
    ASSERT_TRUE(eventually([&] { return pair.stored(last); }));
    for (int i = first.index + 1; i <= last; ++i) {
        bool answered = false;
        EXPECT_EQ(pair.tic.remoteBeat(i, answered), localBeat(i)) << i;
    }
    EXPECT_TRUE(notified(pair.b, {3, first.index + 1}));

    // The server's beats from ten beats after the first on are edited.
    const int changed = first.index + 10;
    grid.edited = changed - pair.tic.beatOffset();
    pair.tic.beatsChangedFrom(changed);
    ASSERT_TRUE(eventually([&] { return notified(pair.b, {2, changed}); }));
    ASSERT_TRUE(eventually([&] { return pair.stored(last); }));
    for (int i = first.index + 1; i <= last; ++i) {
        bool answered = false;
        EXPECT_EQ(pair.tic.remoteBeat(i, answered), localBeat(i)) << i;
    }
    EXPECT_EQ(localBeat(changed).length, 20000);

    pair.tic.detach();
    pair.tic.beatsChangedFrom(5);
    EXPECT_TRUE(notified(pair.b, {2, 5}));
}

// An answer that left the server before an update may tell the grid from
// before the edit: it is dropped and the beat asked again, so that the
// client never keeps (nor plays) the server's old beat. The server holds
// its answer to the one beat a round asks until the update has come.
TEST_F(ClockAlignment, AnAnswerOlderThanAnUpdateIsAskedAgain) {
    // Before the pair, whose server's threads use them.
    EditableGrid grid;
    std::atomic<std::int64_t> held{-1};  // the server beat whose answer waits
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    Pair pair(0, 22050, 0, 22050);
    pair.serverListener.script = [&](const std::string& text) {
        std::int64_t number = 0;
        if (text.rfind("GB", 0) != 0 || !NetworkCommands::parseInt64(text.c_str() + 2, number)) {
            return pair.serverListener.commandsReply(text);
        }
        const TrackBeat beat = grid.beat(number);
        const std::string reply = std::to_string(beat.position) + " " + std::to_string(beat.length);
        if (number == held.load()) {
            std::unique_lock lock(mutex);
            holding = true;
            changed.notify_all();
            // Bounded, so that a failed test still ends.
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
        }
        return reply;
    };
    pair.link();
    settle(pair);
    int next = pair.tic.firstBeat().index;
    while (pair.stored(next)) ++next;
    bool answered = false;
    const TrackBeat last = pair.tic.remoteBeat(next - 1, answered);
    ASSERT_TRUE(answered);

    // The display wants one beat more: the round asks for it alone, and the
    // server holds the answer, written from its grid as it stands.
    held = next - pair.tic.beatOffset();
    pair.tic.setDisplayHorizon(last.end() + 1 - TrackInfoClient::marginFrames);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return holding; }));
    }
    // Meanwhile the server's beats from that one on are edited, and the
    // client hears of it ("UPD").
    grid.edited = static_cast<int>(held.load());
    pair.tic.beatsChangedFrom(next);
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    ASSERT_TRUE(eventually([&] { return notified(pair.b, {2, next}); }));
    const TrackBeat beat = pair.tic.remoteBeat(next, answered);
    EXPECT_TRUE(answered);
    EXPECT_EQ(beat.position, last.end());
    EXPECT_EQ(beat.length, 20000) << "the answer from before the edit was kept";
}

// A server whose answers to the link thread's questions are refused (not
// numbers, negative, far off) is asked again only after growing pauses, up
// to a second, one question a round: where asking again at once made some
// 15,000 questions a second, ten seconds bring at most two rounds a pause
// (a believed "PIB" answer goes on to its beats at once), some thirty
// questions. Each cause is logged once. Once the answers are good, the
// beats come as fast as ever.
TEST_F(ClockAlignment, AServerWhoseAnswersAreRefusedIsNotFlooded) {
    std::atomic<bool> refusing{false};
    std::atomic<int> questions{0};  // while refusing
    std::atomic<int> indexAnswers{0};
    std::atomic<int> beatAnswers{0};
    Pair pair(0, 22050, 0, 22050);
    pair.serverListener.script = [&](const std::string& text) -> std::string {
        const std::string reply = pair.serverListener.commandsReply(text);
        if (text == "TIME" || !refusing) return reply;
        questions.fetch_add(1);
        if (text.rfind("PIB", 0) == 0) {
            // Every other one believable, so that its beats are asked.
            const int n = indexAnswers.fetch_add(1);
            const char* const refused[] = {"many", "-7", "2000000000"};
            return n % 2 == 1 ? reply : refused[n / 2 % 3];
        }
        const char* const refused[] = {"x y", "-88200 22050", "9000000000000000 22050", "0 1000"};
        return refused[beatAnswers.fetch_add(1) % 4];
    };
    pair.link();
    settle(pair);
    const std::int64_t later = pair.b.currentSampleTime() + 60 * 44100;
    refusing = true;
    // A minute on, the store holds nothing: "PIB", then its beats.
    pair.b.freezeAt(later);
    pair.a.freezeAt(later - delta);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const int asked = questions.load();
    RecordProperty("questions_in_ten_seconds", asked);
    EXPECT_LE(asked, 40);
    EXPECT_GE(asked, 1);
    EXPECT_TRUE(pair.tic.isSynchronized());
    for (const char* cause : {"Beat index refused, not a number: ", "Beat index refused, out of the grid's reach: ",
                              "Beat refused, not a position and a length: ",
                              "Beat refused, length out of the tempo range: ",
                              "Beat refused, position out of the grid's reach: "}) {
        const std::vector<std::string> texts = testing_support::logTexts();
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [&](const std::string& text) { return text.find(cause) != std::string::npos; }),
                  1)
            << cause;
    }

    // The first good answer ends the pauses and the single questions: the
    // beat playing ("PIB"), one beat, then all the rest in one round (a
    // round refused may still be under way).
    const int rounds = pair.tic.rounds();
    refusing = false;
    const std::int64_t wanted = later + TrackInfoClient::leastAheadFrames - 1;
    EXPECT_TRUE(eventually([&] {
        bool answered = false;
        pair.tic.remoteBeatIndexAt(wanted, answered);
        return answered;
    }));
    EXPECT_LE(pair.tic.rounds() - rounds, 4);
}

// While the server refuses some beats for good, the rounds in between ask
// one beat each, but not always the same: a beat wanted later, which the
// server answers, still comes.
TEST_F(ClockAlignment, ABeatRefusedForGoodHoldsUpNoOther) {
    std::atomic<std::int64_t> refusedFrom{0};
    std::atomic<std::int64_t> refusedUntil{0};  // server beats answered ""
    Pair pair(0, 22050, 0, 22050);
    pair.serverListener.script = [&](const std::string& text) -> std::string {
        std::int64_t number = 0;
        if (text.rfind("GB", 0) == 0 && NetworkCommands::parseInt64(text.c_str() + 2, number) &&
            number >= refusedFrom.load() && number < refusedUntil.load()) {
            return "";
        }
        return pair.serverListener.commandsReply(text);
    };
    pair.link();
    const int last = settle(pair);
    const int first = pair.tic.firstBeat().index;
    refusedFrom = first + 1 - pair.tic.beatOffset();
    refusedUntil = first + 4 - pair.tic.beatOffset();
    // An update drops the beats; asked again, three of them are refused,
    // and a second round asks only those: both end before the display
    // wants one beat more.
    const int rounds = pair.tic.rounds();
    pair.tic.beatsChangedFrom(first + 1);
    ASSERT_TRUE(eventually([&] { return pair.tic.rounds() >= rounds + 2; }));
    EXPECT_FALSE(pair.stored(first + 1));
    EXPECT_TRUE(pair.stored(first + 4));
    bool answered = false;
    const TrackBeat lastBeat = pair.tic.remoteBeat(last, answered);
    ASSERT_TRUE(answered);
    pair.tic.setDisplayHorizon(lastBeat.end() + 1 - TrackInfoClient::marginFrames);
    EXPECT_TRUE(eventually([&] { return pair.stored(last + 1); }));
    EXPECT_FALSE(pair.stored(first + 1));
}

TEST_F(ClockAlignment, MisuseStopsThroughTheFatalPath) {
    FakeHost host(0, std::chrono::steady_clock::now(), 0, 100, 0, 22050);
    TrackInfoClient tic(host);
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"link-up without a client", [&] { tic.startLinkUp(loopback); }, "NetworkClient not yet set."},
        {"detach without a client", [&] { tic.detach(); }, "NetworkClient not yet set."},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name;
        } catch (const FatalStop& stop) {
            EXPECT_STREQ(stop.what(), c.message) << c.name;
        }
    }
    Pair pair(0, 22050, 0, 22050);
    pair.link();
    try {
        pair.tic.startLinkUp(loopback);
        ADD_FAILURE() << "synchronised twice";
    } catch (const FatalStop& stop) {
        EXPECT_STREQ(stop.what(), "Already connected.");
    }
    EXPECT_TRUE(pair.tic.isSynchronized());
}

// A scripted server: TIME, PIB and GB answered so that the client aligns
// with beat offset 0 and time offset DELTA; afterwards the answers to the
// link thread's questions come from the case. A believed "PIB" answer is
// the beat the link thread asks for next ("GB" of it); a believed "GB"
// answer is a beat of the store.
TEST_F(ClockAlignment, UnbelievableAnswersCountAsNotAnswered) {
    constexpr std::int32_t length = 44100;
    constexpr int current = 1000;
    const std::int64_t nowB = current * static_cast<std::int64_t>(length) + 100;
    struct Case {
        const char* name;
        std::string question;  // "PIB" or "GB"
        std::string answer;
        bool answered;
        std::int64_t value;  // expected index or position
    };
    const int first = current + 1;
    const std::int64_t firstPosition = first * static_cast<std::int64_t>(length);
    const std::int64_t later = firstPosition + 10 * static_cast<std::int64_t>(length);  // 10 beats on
    // A server position that is the given local position on the clock as
    // measured: the answer is written once the offset is known, so that the
    // limits hold to the sample whatever the measurement's latency.
    auto server = [](std::int64_t localPosition) { return "@" + std::to_string(localPosition); };
    const std::vector<Case> cases = {
        {"index", "PIB", std::to_string(first + 10), true, first + 10},
        {"index with trailing text", "PIB", std::to_string(first + 10) + " beats", true, first + 10},
        {"not a number", "PIB", "many", false, 0},
        {"empty", "PIB", "", false, 0},
        {"below the first beat", "PIB", std::to_string(first - 1), false, 0},
        // Ten beats of 44100 frames hold at most 36 beats of 12027.
        {"at the limit", "PIB", std::to_string(first + 10 * length / 12027 + 1), true, first + 10 * length / 12027 + 1},
        {"beyond the limit", "PIB", std::to_string(first + 10 * length / 12027 + 2), false, 0},
        {"overflowing", "PIB", "2147483648", false, 0},
        {"beat", "GB", server(later) + " 44100", true, later},
        {"shortest beat", "GB", server(later) + " 12027", true, later},
        {"longest beat", "GB", server(later) + " 66150", true, later},
        {"too short", "GB", server(later) + " 12026", false, 0},
        {"too long", "GB", server(later) + " 66151", false, 0},
        {"one number", "GB", server(later), false, 0},
        {"not numbers", "GB", "x y", false, 0},
        {"position too early", "GB", server(firstPosition + 10 * 12027 - 1) + " 44100", false, 0},
        {"earliest position", "GB", server(firstPosition + 10 * 12027) + " 44100", true, firstPosition + 10 * 12027},
        {"latest position", "GB", server(firstPosition + 10 * 66150) + " 44100", true, firstPosition + 10 * 66150},
        {"position too late", "GB", server(firstPosition + 10 * 66150 + 1) + " 44100", false, 0},
        {"huge position", "GB", "9223372036854775807 44100", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the pair: the server's threads use them until it stops.
        std::mutex mutex;
        std::condition_variable measuredChanged;
        bool aligned = false;  // the alignment's last question was answered
        std::optional<std::int64_t> measured;
        std::vector<std::string> asked;  // once aligned
        Pair pair(0, length, 0, length);
        pair.b.freezeAt(nowB);
        // Waits for the offset the link-up measured (bounded, so that a
        // failed test still ends).
        auto written = [&](const std::string& answer) {
            if (answer.empty() || answer[0] != '@') return answer;
            std::unique_lock lock(mutex);
            measuredChanged.wait_for(lock, std::chrono::seconds(10), [&] { return measured.has_value(); });
            const std::size_t end = answer.find(' ');
            const std::int64_t local = std::stoll(answer.substr(1, end - 1));
            return std::to_string(local - measured.value_or(0)) + (end == std::string::npos ? "" : answer.substr(end));
        };
        pair.serverListener.script = [&](const std::string& text) -> std::string {
            if (text == "TIME") return std::to_string(nowB - delta);
            {
                std::lock_guard lock(mutex);
                if (!aligned) {
                    if (text.rfind("PIB", 0) == 0) return std::to_string(first);
                    if (text == "GB" + std::to_string(first)) return std::to_string(firstPosition - delta) + " 44100";
                    if (text == "GB" + std::to_string(first + 1)) {
                        aligned = true;
                        return std::to_string(firstPosition + length - delta) + " 44100";
                    }
                    return "";
                }
                asked.push_back(text);
            }
            if (c.question == "PIB") return text.rfind("PIB", 0) == 0 ? c.answer : "";
            return text == "GB" + std::to_string(first + 10) ? written(c.answer) : "";
        };
        // The store reaches ten beats on from the first round on.
        if (c.question == "GB") pair.tic.setDisplayHorizon(later + length);
        pair.link();
        ASSERT_EQ(pair.tic.beatOffset(), 0);
        {
            std::lock_guard lock(mutex);
            measured = pair.tic.timeOffset();
            measuredChanged.notify_all();
        }
        const auto askedFor = [&](const std::string& question) {
            std::lock_guard lock(mutex);
            return std::find(asked.begin(), asked.end(), question) != asked.end();
        };
        if (c.question == "PIB") {
            // The store holds no beat ten beats on: the server is asked
            // which beat plays there.
            pair.b.freezeAt(later);
            const std::string where = "PIB" + std::to_string(later - pair.tic.timeOffset());
            ASSERT_TRUE(eventually([&] { return askedFor(where); }, 30000));
            const int rounds = pair.tic.rounds();
            ASSERT_TRUE(eventually([&] { return pair.tic.rounds() >= rounds + 3; }, 30000));
            std::lock_guard lock(mutex);
            const auto firstBeatAsked = std::find_if(std::find(asked.begin(), asked.end(), where), asked.end(),
                                                     [](const std::string& text) { return text.rfind("GB", 0) == 0; });
            if (c.answered) {
                ASSERT_NE(firstBeatAsked, asked.end());
                EXPECT_EQ(*firstBeatAsked, "GB" + std::to_string(c.value));
            } else {
                EXPECT_EQ(firstBeatAsked, asked.end());
            }
        } else {
            ASSERT_TRUE(eventually([&] { return askedFor("GB" + std::to_string(first + 10)); }, 30000));
            const int rounds = pair.tic.rounds();
            ASSERT_TRUE(eventually([&] { return pair.tic.rounds() > rounds; }, 30000));
            bool answered = !c.answered;
            const TrackBeat beat = pair.tic.remoteBeat(first + 10, answered);
            EXPECT_EQ(answered, c.answered);
            EXPECT_EQ(beat.index, first + 10);
            if (c.answered) {
                EXPECT_EQ(beat.position, c.value);
            }
        }
    }
}

// A scripted server whose answers lie far outside what any clock or grid
// holds: the client refuses them with the synchronisation's own text before
// doing any sum with them, so it asks nothing more (a sum would overflow;
// the sanitizer build stops on it). Sample times may lie within 2^53 frames
// either way and beat indices within 2^30; at those bounds the client goes
// on to its next question.
TEST_F(ClockAlignment, ImplausibleAnswersAreRefusedBeforeAnySum) {
    constexpr std::int32_t length = 44100;
    constexpr int current = 1000;
    const std::int64_t nowB = current * static_cast<std::int64_t>(length) + 100;
    const int first = current + 1;
    const std::int64_t firstPosition = first * static_cast<std::int64_t>(length);
    const std::string sane = "sane";
    struct Case {
        const char* name;
        std::string time = "sane";   // every TIME
        std::string index = "sane";  // PIB
        std::string beat = "sane";   // GB of the first server beat
        std::size_t fewest;          // questions asked: 11 TIME, a PIB, then GB
        std::size_t most;
    };
    constexpr std::size_t any = 100;
    const std::string lowestTime = "-9223372036854775808";
    const std::string highestTime = "9223372036854775807";
    const std::string bound = std::to_string(std::int64_t{1} << 53);
    const std::string beyond = std::to_string((std::int64_t{1} << 53) + 1);
    const std::vector<Case> cases = {
        {"TIME of 2^63 - 1", highestTime, sane, sane, 1, 1},
        {"TIME of -2^63", lowestTime, sane, sane, 1, 1},
        {"TIME of 2^53 + 1", beyond, sane, sane, 1, 1},
        {"TIME of -(2^53 + 1)", "-" + beyond, sane, sane, 1, 1},
        {"TIME of 2^53 goes on", bound, sane, sane, 13, any},
        {"TIME of -2^53 goes on", "-" + bound, sane, sane, 13, any},
        {"PIB of 2^31 - 3", sane, "2147483645", sane, 12, 12},
        {"PIB of -(2^31 - 1)", sane, "-2147483647", sane, 12, 12},
        {"PIB of 2^30 + 1", sane, "1073741825", sane, 12, 12},
        {"PIB of 2^30 goes on", sane, "1073741824", sane, 13, any},
        {"GB at 2^63 - 1", sane, sane, highestTime + " 44100", 13, 13},
        {"GB at -2^63", sane, sane, lowestTime + " 44100", 13, 13},
        {"GB at 2^53 + 1", sane, sane, beyond + " 44100", 13, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::vector<std::string> asked;
        Pair pair(0, length, 0, length);
        pair.b.freezeAt(nowB);
        pair.serverListener.script = [&](const std::string& text) -> std::string {
            {
                std::lock_guard lock(mutex);
                asked.push_back(text);
            }
            if (text == "TIME") return c.time == sane ? std::to_string(nowB - delta) : c.time;
            if (text.rfind("PIB", 0) == 0) return c.index == sane ? std::to_string(first) : c.index;
            if (text == "GB" + std::to_string(first)) {
                return c.beat == sane ? std::to_string(firstPosition - delta) + " 44100" : c.beat;
            }
            if (text == "GB" + std::to_string(first + 1)) return std::to_string(firstPosition + length - delta) + " 44100";
            return "";
        };
        expectRefused(pair, [&] {
            std::lock_guard lock(mutex);
            asked.clear();
            return 0;
        });
        std::lock_guard lock(mutex);
        EXPECT_GE(asked.size(), c.fewest);
        EXPECT_LE(asked.size(), c.most) << "asked on after the refused answer: " << asked.back();
    }
}

}  // namespace

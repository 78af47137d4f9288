// Server and client: starting and stopping, the connection limits and idle
// connections, lost servers and reconnection, connects ended on the way,
// broadcasts to peers that never answer.
#include "NetworkTestSupport.h"

#include "network/SocketList.h"
#include "network/TrackInfoClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

using namespace network_testing;

namespace {

class ServerClient : public NetworkTest {};


TEST_F(ServerClient, ASecondStartOpensNoSecondSocket) {
    RecordingServerListener listener;
    int port = 0;
    {
        NetworkServer server(listener, 0);
        ASSERT_TRUE(server.start());
        port = server.boundPort();
        EXPECT_TRUE(server.start());
        EXPECT_EQ(server.boundPort(), port);
        server.stop();
        EXPECT_FALSE(server.isRunning());
        // Nothing of the first server holds the port any more.
        NetworkServer again(listener, port);
        EXPECT_TRUE(again.start());
    }
    EXPECT_EQ(listener.stoppedCount(), 0);
}

// 128 plain connections from 16 addresses (8 each, the most one address
// holds) fill the list. One of them never sends a valid request; the others
// each sent one, in order. A new client always gets in: first the one that
// never spoke makes room, then the one whose last request is the oldest;
// the listener hears of each, and the rest are still served.
TEST_F(ServerClient, AFullListClosesTheConnectionIdleTheLongestForANewClient) {
    RecordingServerListener listener;
    NetworkServer server(listener, 0);
    server.setFirstMessageLimit(std::chrono::minutes(10));
    ASSERT_TRUE(server.start());
    constexpr int silent = 77;
    std::vector<platform::SocketHandle> raw;
    for (int i = 0; i < SocketList::slotCount; ++i) {
        const auto address = static_cast<std::uint8_t>(1 + i / NetworkServer::connectionsPerAddress);
        raw.push_back(connectFrom({127, 0, 1, address}, server.boundPort()));
        ASSERT_NE(raw.back(), platform::invalidSocket);
        ASSERT_TRUE(eventually([&] { return server.connectionCount() == i + 1; }));
    }
    for (int i = 0; i < SocketList::slotCount; ++i) {
        if (i != silent) {
            ASSERT_EQ(rawRequest(raw[static_cast<std::size_t>(i)], "hi"), "QRTRAre:hi") << i;
        }
    }

    struct Step {
        const char* name;
        int closed;  // the connection that makes room
    };
    const Step steps[] = {{"never spoke", silent}, {"oldest request", 0}};
    std::vector<std::unique_ptr<RecordingClientListener>> listeners;
    std::vector<std::unique_ptr<NetworkClient>> clients;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        listeners.push_back(std::make_unique<RecordingClientListener>());
        clients.push_back(std::make_unique<NetworkClient>(*listeners.back(), server.boundPort()));
        ASSERT_TRUE(clients.back()->connect(loopback));
        EXPECT_TRUE(closedWithin(raw[static_cast<std::size_t>(step.closed)], 5000));
        std::string reply;
        EXPECT_TRUE(clients.back()->request("in", reply));
        EXPECT_EQ(reply, "re:in");
        EXPECT_EQ(server.connectionCount(), SocketList::slotCount);
    }
    const auto peers = listener.peers();
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_EQ(peers[0].toString(), "127.0.1.10");  // 77 / 8 + 1
    EXPECT_EQ(peers[1].toString(), "127.0.1.1");
    EXPECT_EQ(rawRequest(raw[1], "still"), "QRTRAre:still");
    EXPECT_EQ(rawRequest(raw[127], "still"), "QRTRAre:still");
    for (auto handle : raw) platform::closeSocket(handle);
    EXPECT_TRUE(eventually([&] { return listener.disconnectedCount() == SocketList::slotCount; }));
    clients.clear();
    EXPECT_TRUE(eventually([&] { return server.connectionCount() == 0; }));
}

// One address holds at most eight connections: a ninth closes that
// address's idlest, while other addresses are left alone.
TEST_F(ServerClient, OneAddressHoldsAtMostEightConnections) {
    RecordingServerListener listener;
    NetworkServer server(listener, 0);
    server.setFirstMessageLimit(std::chrono::minutes(10));
    ASSERT_TRUE(server.start());
    const platform::SocketHandle other = connectFrom({127, 0, 0, 2}, server.boundPort());
    std::vector<platform::SocketHandle> raw;
    for (int i = 0; i < NetworkServer::connectionsPerAddress; ++i) {
        raw.push_back(connectFrom({127, 0, 0, 1}, server.boundPort()));
        ASSERT_TRUE(eventually([&] { return server.connectionCount() == i + 2; }));
    }
    RecordingClientListener clientListener;
    NetworkClient client(clientListener, server.boundPort());
    ASSERT_TRUE(client.connect(loopback));
    EXPECT_TRUE(closedWithin(raw[0], 5000));
    std::string reply;
    EXPECT_TRUE(client.request("ninth", reply));
    EXPECT_EQ(reply, "re:ninth");
    EXPECT_EQ(server.connectionCount(), NetworkServer::connectionsPerAddress + 1);
    EXPECT_EQ(rawRequest(other, "other"), "QRTRAre:other");
    EXPECT_EQ(rawRequest(raw[1], "second"), "QRTRAre:second");
    for (auto handle : raw) platform::closeSocket(handle);
    platform::closeSocket(other);
}

// A connection has a few seconds to send a valid request; what is not one
// (nothing, half a message, a binary request) does not count.
TEST_F(ServerClient, AConnectionWithoutAValidRequestIsClosedAtItsLimit) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string sent;
        std::vector<std::string> replies;
        bool closed;
    };
    const std::vector<Case> cases = {
        {"nothing", "", {}, true},
        {"half a request", "QRTMAhi", {}, true},
        {"a binary request", "QRTMBhi\0"s, {"QRTRA"}, true},
        {"a request", "QRTMAhi\0"s, {"QRTRAre:hi"}, false},
    };
    RecordingServerListener listener;
    NetworkServer server(listener, 0);
    server.setFirstMessageLimit(std::chrono::milliseconds(300));
    ASSERT_TRUE(server.start());
    int closes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::SocketHandle raw = connectFrom({127, 0, 0, 1}, server.boundPort());
        if (!c.sent.empty()) platform::sendBytes(raw, c.sent.data(), c.sent.size());
        EXPECT_EQ(readRawMessages(raw, c.replies.size()), c.replies);
        // Closed soon after 300 ms; kept well past them.
        EXPECT_EQ(closedWithin(raw, c.closed ? 5000 : 1000), c.closed);
        closes += c.closed ? 1 : 0;
        EXPECT_TRUE(eventually([&] { return listener.disconnectedCount() == closes; }));
        if (!c.closed) {
            EXPECT_EQ(rawRequest(raw, "later"), "QRTRAre:later");
        }
        platform::closeSocket(raw);
        EXPECT_TRUE(eventually([&] { return server.connectionCount() == 0; }));
    }
}

// At the limit the program ships with, a connection that never says
// anything holds its slot for five seconds: it is closed no sooner, and
// before a silent connection accepted after it and given eight seconds.
// The server itself tells the order (its listener hears of each close), so
// that a busy machine would have to hold one connection's thread seconds
// longer than the other's to change it; a limit of eight seconds or more
// closes the reference first.
TEST_F(ServerClient, ASilentConnectionIsClosedAfterFiveSeconds) {
    RecordingServerListener listener;
    NetworkServer server(listener, 0);
    ASSERT_TRUE(server.start());
    const auto connecting = std::chrono::steady_clock::now();
    const platform::SocketHandle raw = connectFrom({127, 0, 0, 1}, server.boundPort());
    ASSERT_NE(raw, platform::invalidSocket);
    ASSERT_TRUE(eventually([&] { return server.connectionCount() == 1; }));
    server.setFirstMessageLimit(std::chrono::seconds(8));
    const platform::SocketHandle reference = connectFrom({127, 0, 0, 2}, server.boundPort());
    ASSERT_NE(reference, platform::invalidSocket);
    const bool closed = closedWithin(raw, 20000);
    const auto closedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(closedWithin(reference, 20000));
    platform::closeSocket(raw);
    platform::closeSocket(reference);
    ASSERT_TRUE(closed);
    EXPECT_GE(closedAt - connecting, std::chrono::milliseconds(5000));
    ASSERT_TRUE(eventually([&] { return listener.disconnectedCount() == 2; }));
    const std::vector<AddressIPv4> peers = listener.peers();
    EXPECT_EQ(peers[0].toString(), "127.0.0.1") << "the reference, allowed eight seconds, was closed first";
    EXPECT_EQ(peers[1].toString(), "127.0.0.2");
}

// After a valid request a connection could still hold its slot for ever
// with half a message: at the limit the program ships with, a message must
// end within five seconds of its first byte. Two connections at once: on
// one, messages sent in pieces over a second and a half each are answered,
// the fourth although the connection is older than the limit by then; the
// other holds half a message and is closed no sooner than five seconds
// after its first byte, and within ten.
TEST_F(ServerClient, AMessageMustEndWithinFiveSecondsOfItsFirstByte) {
    using namespace std::string_literals;
    using std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;
    RecordingServerListener listener;
    NetworkServer server(listener, 0);
    ASSERT_TRUE(server.start());
    const platform::SocketHandle pieces = connectFrom({127, 0, 0, 1}, server.boundPort());
    const platform::SocketHandle half = connectFrom({127, 0, 0, 2}, server.boundPort());
    ASSERT_EQ(rawRequest(pieces, "hello"), "QRTRAre:hello");
    ASSERT_EQ(rawRequest(half, "hi"), "QRTRAre:hi");
    const auto send = [](platform::SocketHandle handle, const std::string& piece) {
        ASSERT_EQ(platform::sendBytes(handle, piece.data(), piece.size()), static_cast<long>(piece.size()));
    };

    const Clock::time_point halfSent = Clock::now();
    send(half, "QRTMAhal");
    Clock::time_point halfClosed;
    bool closed = false;
    std::thread watching([&] {
        closed = closedWithin(half, 20000);
        halfClosed = Clock::now();
    });
    for (const char* text : {"first", "second", "third", "fourth"}) {
        const Clock::time_point begun = Clock::now();
        send(pieces, "QRTMA");
        std::this_thread::sleep_for(milliseconds(750));
        send(pieces, std::string(text, 2));
        std::this_thread::sleep_for(milliseconds(750));
        // A peer held past the limit itself (a busy machine) proves nothing.
        if (Clock::now() - begun > milliseconds(4500)) {
            watching.join();
            platform::closeSocket(pieces);
            platform::closeSocket(half);
            GTEST_SKIP() << "the peer was held";
        }
        send(pieces, std::string(text + 2) + "\0"s);
        EXPECT_EQ(readRawMessages(pieces, 1), std::vector<std::string>{"QRTRAre:" + std::string(text)});
    }
    watching.join();
    EXPECT_TRUE(closed);
    EXPECT_GE(halfClosed - halfSent, milliseconds(5000));
    EXPECT_LE(halfClosed - halfSent, milliseconds(10000));
    platform::closeSocket(half);
    EXPECT_TRUE(eventually([&] { return server.connectionCount() == 1; }));
    EXPECT_EQ(rawRequest(pieces, "later"), "QRTRAre:later");
    platform::closeSocket(pieces);
    EXPECT_TRUE(eventually([&] { return server.connectionCount() == 0; }));
    const std::vector<std::string> texts = listener.texts();
    EXPECT_EQ(std::multiset<std::string>(texts.begin(), texts.end()),
              (std::multiset<std::string>{"hello", "hi", "first", "second", "third", "fourth", "later"}));
}

// A peer that sends understood requests whose log lines differ each time
// (beats outside the held ones, each a new number) cannot wash the log
// away: its lines count by place, so the log keeps what came before, stays
// small, and tells how many were held back.
TEST_F(ServerClient, OneConnectionsFloodOfDifferentLinesKeepsTheLog) {
    constexpr int requests = 3000;
    FakeHost host(0, std::chrono::steady_clock::now(), 0, 100, 0, 22050);
    CommandServer commands(host);
    NetworkServer server(commands, 0);
    ASSERT_TRUE(server.start());
    logMessage("before the flood", "Unit.cpp", 1);
    const platform::SocketHandle raw = connectFrom({127, 0, 0, 1}, server.boundPort());
    for (int i = 0; i < requests; ++i) {
        ASSERT_EQ(rawRequest(raw, (i % 2 == 0 ? "PIB" : "GB") + std::to_string(1000000000 + i)), "QRTRA") << i;
    }
    platform::closeSocket(raw);
    ASSERT_TRUE(eventually([&] { return server.connectionCount() == 0; }));
    server.stop();

    const std::vector<std::string> texts = testing_support::logTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "File Unit.cpp, Line 1: before the flood");
    long written = 0;
    long counted = 0;
    for (const std::string& text : texts) {
        if (text.find("outside the held beats received: ") != std::string::npos) {
            ++written;
        } else if (const std::size_t at = text.find(" (repeated "); at != std::string::npos) {
            EXPECT_EQ(text.rfind("File NetworkCommands.cpp, Line ", 0), 0u) << text;
            counted += std::stol(text.substr(at + 11));
        }
    }
    EXPECT_EQ(written + counted, requests);
    EXPECT_LE(written, 100);
    EXPECT_LT(testing_support::readFile(logFilePath()).size(), 20000u);
}

// 128 idle connections must not lock the real client out ("Cannot connect.
// Cannot send message." for as long as they stayed). Loopback only; the idle
// peers fill the whole list from sixteen addresses, or come from one (which
// keeps the most it may hold).
TEST_F(ServerClient, IdleConnectionsLockNoClientOut) {
    struct Case {
        const char* name;
        int addresses;
    };
    for (const Case c : {Case{"128 from sixteen addresses", 16}, Case{"128 from one address", 1}}) {
        SCOPED_TRACE(c.name);
        FakeHost a(0, std::chrono::steady_clock::now(), 0, 4000, 0, 22050);
        FakeHost b(1234567, std::chrono::steady_clock::now(), 0, 4000, 0, 22050);
        CommandServer serverListener(a);
        NetworkServer server(serverListener, 0);
        // Idle peers that stay: as if they came again as fast as they are closed.
        server.setFirstMessageLimit(std::chrono::minutes(10));
        ASSERT_TRUE(server.start());
        const int kept = std::min(SocketList::slotCount, c.addresses * NetworkServer::connectionsPerAddress);
        std::vector<platform::SocketHandle> idle;
        for (int i = 0; i < SocketList::slotCount; ++i) {
            const auto address = static_cast<std::uint8_t>(2 + i % c.addresses);
            idle.push_back(connectFrom({127, 0, 2, address}, server.boundPort()));
            // One at a time (the backlog holds five): taken, or making room.
            if (i < kept) {
                ASSERT_TRUE(eventually([&] { return server.connectionCount() == i + 1; }));
            } else {
                ASSERT_TRUE(closedWithin(idle[static_cast<std::size_t>(i - kept)], 5000));
            }
        }
        ASSERT_TRUE(eventually([&] { return server.connectionCount() == kept; }));
        QuietClientListener clientListener;
        NetworkClient client(clientListener, server.boundPort());
        TrackInfoClient tic(b);
        tic.setNetworkClient(&client);
        const auto start = std::chrono::steady_clock::now();
        tic.startLinkUp(loopback);
        ASSERT_TRUE(eventually([&] { return tic.linkUp().state != TrackInfoClient::LinkUp::State::underWay; }, 60000));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(tic.linkUp().state, TrackInfoClient::LinkUp::State::synchronized) << tic.linkUp().reason;
        EXPECT_TRUE(tic.isSynchronized());
        EXPECT_LT(took, std::chrono::seconds(5));
        RecordProperty(c.addresses == 1 ? "synchronise_ms_one_address" : "synchronise_ms_sixteen_addresses",
                       static_cast<int>(took.count()));
        tic.detach();
        client.disconnect();
        tic.stopLinkThread();
        for (auto handle : idle) platform::closeSocket(handle);
    }
}

TEST_F(ServerClient, StopTellsEveryClientButNotItsListener) {
    RecordingServerListener serverListener;
    NetworkServer server(serverListener, 0);
    ASSERT_TRUE(server.start());
    std::vector<std::unique_ptr<RecordingClientListener>> listeners;
    std::vector<std::unique_ptr<NetworkClient>> clients;
    for (int i = 0; i < 3; ++i) {
        listeners.push_back(std::make_unique<RecordingClientListener>());
        clients.push_back(std::make_unique<NetworkClient>(*listeners.back(), server.boundPort()));
        ASSERT_TRUE(clients.back()->connect(loopback));
    }
    ASSERT_TRUE(eventually([&] { return server.connectionCount() == 3; }));
    server.stop();
    EXPECT_FALSE(server.isRunning());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(eventually([&] { return listeners[i]->disconnectedCount() == 1; })) << i;
        EXPECT_FALSE(clients[i]->isConnected());
    }
    EXPECT_EQ(serverListener.stoppedCount(), 0);
    EXPECT_EQ(serverListener.disconnectedCount(), 0);
}

TEST_F(ServerClient, AClientOutlivesItsServerAndReconnects) {
    RecordingServerListener serverListener;
    auto server = std::make_unique<NetworkServer>(serverListener, 0);
    ASSERT_TRUE(server->start());
    const int port = server->boundPort();
    RecordingClientListener listener;
    NetworkClient client(listener, port);
    ASSERT_TRUE(client.connect(loopback));
    EXPECT_TRUE(client.connect(loopback));  // already connected
    server.reset();
    EXPECT_TRUE(eventually([&] { return listener.disconnectedCount() == 1; }));
    EXPECT_FALSE(client.isConnected());
    std::string reply = "untouched";
    EXPECT_FALSE(client.request("nobody", reply));
    EXPECT_EQ(reply, "");
    EXPECT_FALSE(client.connect(loopback));  // nobody listens

    server = std::make_unique<NetworkServer>(serverListener, port);
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(client.connect(loopback));
    EXPECT_TRUE(client.request("back", reply));
    EXPECT_EQ(reply, "re:back");
    EXPECT_EQ(listener.disconnectedCount(), 1);
}

// A broadcast returns at once: each connection's own sender sends it and
// waits for the reply, so peers that never answer hold up neither the
// caller nor the peer that answers, and a stop does not wait for them.
// Replies may take two minutes here: whatever waited for a silent peer
// would wait far past the bounds, which no loaded machine comes near.
TEST_F(ServerClient, ABroadcastWaitsForNoPeer) {
    RecordingServerListener serverListener;
    NetworkServer server(serverListener, 0);
    server.setReplyLimit(std::chrono::minutes(2));
    ASSERT_TRUE(server.start());
    // Five peers that never read nor answer, and one that answers.
    std::vector<platform::SocketHandle> silent;
    for (int i = 0; i < 5; ++i) {
        silent.push_back(platform::openTcpSocket());
        ASSERT_EQ(platform::connectTo(silent.back(), loopback.bytes(), server.boundPort(), 5000), 0);
    }
    RecordingClientListener listener;
    NetworkClient client(listener, server.boundPort());
    ASSERT_TRUE(client.connect(loopback));
    ASSERT_TRUE(eventually([&] { return server.connectionCount() == 6; }));

    // Each broadcast once the answering peer has the one before: a sender
    // shared with the silent peers would hold the second back until their
    // replies' time is up.
    RequestThreads requests;
    std::vector<std::string> texts;
    for (int i = 0; i < 3; ++i) {
        texts.push_back("TALKline " + std::to_string(i));
        server.broadcast(texts.back());
        ASSERT_TRUE(eventually([&] { return listener.texts() == texts; }, 30000)) << i;
    }
    EXPECT_EQ(requests.from(std::this_thread::get_id()), 0);
    // Every silent peer got the first; its sender waits for the reply, the
    // others queued behind it. A stop ends the waits.
    for (auto handle : silent) EXPECT_EQ(readRawMessages(handle, 1), std::vector<std::string>{"QRTMA" + texts[0]});
    const auto stopping = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(30));
    for (auto handle : silent) platform::closeSocket(handle);
}

// A disconnect on another thread ends a connect that waits for its server,
// or one about to begin; neither logs a failure.
TEST_F(ServerClient, ADisconnectEndsAConnectUnderWay) {
    FullListener full;
    RecordingServerListener serverListener;
    NetworkServer server(serverListener, 0);
    ASSERT_TRUE(server.start());
    struct Case {
        const char* name;
        int port;
        bool disconnectFirst;
    };
    for (const Case& c : {Case{"waiting for the server", full.port(), false},
                          Case{"about to begin", server.boundPort(), true}}) {
        RecordingClientListener listener;
        NetworkClient client(listener, c.port);
        const std::uint64_t disconnects = client.disconnects();
        if (c.disconnectFirst) client.disconnect();
        const auto before = std::chrono::steady_clock::now();
        std::atomic<bool> done{false};
        bool connected = true;
        std::thread connecting([&] {
            connected = client.connect(loopback, disconnects);
            done = true;
        });
        if (c.disconnectFirst) {
            // It gives up before it begins, without waiting for the server.
            ASSERT_TRUE(eventually([&] { return done.load(); }));
            EXPECT_FALSE(client.isConnecting()) << c.name;
        } else {
            ASSERT_TRUE(eventually([&] { return client.isConnecting(); }));
        }
        client.disconnect();
        connecting.join();
        EXPECT_FALSE(connected) << c.name;
        EXPECT_FALSE(client.isConnected()) << c.name;
        // Before the connect's five seconds, and no time-out logged.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(NetworkClient::connectTimeoutMs))
            << c.name;
        EXPECT_EQ(testing_support::logTexts(), std::vector<std::string>{}) << c.name;
    }
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_EQ(serverListener.texts(), std::vector<std::string>{});
}

TEST_F(ServerClient, StopWhileARequestIsInFlight) {
    RecordingServerListener serverListener;
    std::atomic<bool> answering{false};
    serverListener.answer = [&](const std::string& text) {
        answering = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return "re:" + text;
    };
    NetworkServer server(serverListener, 0);
    ASSERT_TRUE(server.start());
    RecordingClientListener listener;
    NetworkClient client(listener, server.boundPort());
    ASSERT_TRUE(client.connect(loopback));
    bool answered = true;
    std::string reply = "untouched";
    std::thread asking([&] { answered = client.request("slow", reply); });
    ASSERT_TRUE(eventually([&] { return answering.load(); }));
    server.stop();
    asking.join();
    EXPECT_FALSE(answered);
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(eventually([&] { return listener.disconnectedCount() == 1; }));
    EXPECT_EQ(serverListener.stoppedCount(), 0);
}

}  // namespace

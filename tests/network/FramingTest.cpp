// Framing and the socket connection: message boundaries over a TCP stream,
// sizes, alien input, request and reply pairing, lifetime and sending.
#include "NetworkTestSupport.h"

#include "network/SocketList.h"
#include "platform/Thread.h"

#include <memory>
#include <optional>
#include <sstream>

using namespace network_testing;

namespace {

class Framing : public NetworkTest {};

struct RawPeerCase {
    const char* scenario;
    const char* output;            // what the raw peer printed: each reply whole, zero left off
    std::vector<std::string> seen;  // requests the listener saw
    int aliens;                     // "received alien message." lines
    int binaries;                   // "Binary messages not yet supported." lines
    int disconnects;                // once the peer is gone
};

TEST_F(Framing, ServerReadsTheRawPeersStream) {
    const std::vector<RawPeerCase> cases = {
        {"split", "reply:QRTRAre:one\nreply:QRTRAre:two\nreply:QRTRAre:three\n", {"one", "two", "three"}, 0, 0, 1},
        {"merged", "reply:QRTRAre:one\nreply:QRTRAre:two\nreply:QRTRAre:three\n", {"one", "two", "three"}, 0, 0, 1},
        // Alien input is logged once and ends the connection: the request
        // after it is never read.
        {"alien", "eof\n", {}, 1, 0, 1},
        {"unsolicited", "eof\n", {}, 1, 0, 1},
        {"otherkind", "eof\n", {}, 1, 0, 1},
        {"nozero", "eof\n", {}, 1, 0, 1},
        // A binary request is answered empty, and the connection stays.
        {"binary", "reply:QRTRA\nreply:QRTRAre:ping\n", {"ping"}, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        testing_support::clearLog();
        RecordingServerListener listener;
        NetworkServer server(listener, 0);
        ASSERT_TRUE(server.start());
        PythonPeer peer({c.scenario, std::to_string(server.boundPort())});
        EXPECT_EQ(peer.output(), c.output);
        EXPECT_TRUE(eventually([&] { return listener.disconnectedCount() == c.disconnects; }));
        EXPECT_EQ(listener.texts(), c.seen);
        EXPECT_EQ(logCount("received alien message."), c.aliens);
        EXPECT_EQ(logCount("Binary messages not yet supported."), c.binaries);
        EXPECT_TRUE(server.isRunning());
        EXPECT_TRUE(eventually([&] { return server.connectionCount() == 0; }));
    }
}

struct PiecesCase {
    const char* name;
    std::vector<std::string> pieces;  // sent one after the other
    std::vector<std::string> seen;
    int aliens;  // an alien message ends the connection
};

TEST_F(Framing, MessagesAreTheBytesUpToEachZero) {
    using namespace std::string_literals;
    const std::vector<PiecesCase> cases = {
        {"four header bytes wait for the rest", {"QRTM", "Aping\0"s}, {"ping"}, 0},
        {"empty text", {"QRTMA\0"s}, {""}, 0},
        {"too short, then whole", {"QRT\0QRTMAx\0"s}, {}, 1},
        {"foreign start", {"XYZMAabc\0"s, "QRTMAy\0"s}, {}, 1},
        {"whole, then too short", {"QRTMAx\0QRT\0QRTMAy\0"s}, {"x"}, 1},
        {"split inside the text", {"QRTMAab", "cd\0QRTMAe"s, "f\0"s}, {"abcd", "ef"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::clearLog();
        LoopbackPair pair;
        RecordingPeer peer;
        auto socket = std::make_unique<Socket>(pair.takeFirst(), peer);
        ASSERT_TRUE(socket->start());
        for (const auto& piece : c.pieces) {
            // After an alien message the connection may be gone.
            platform::sendBytes(pair.second, piece.data(), piece.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One more than expected: a closed connection ends the read early.
        const auto replies = readRawMessages(pair.second, c.seen.size() + (c.aliens > 0 ? 1 : 0));
        ASSERT_EQ(replies.size(), c.seen.size());
        for (std::size_t i = 0; i < c.seen.size(); ++i) EXPECT_EQ(replies[i], "QRTRAre:" + c.seen[i]);
        EXPECT_EQ(peer.texts(), c.seen);
        EXPECT_EQ(logCount("received alien message."), c.aliens);
        EXPECT_TRUE(eventually([&] { return peer.closedCount() == (c.aliens > 0 ? 1 : 0); }));
    }
}

TEST_F(Framing, LargestMessageGoesAndOneMoreByteIsRefused) {
    PythonServer python;
    RecordingClientListener listener;
    NetworkClient client(listener, python.port());
    ASSERT_TRUE(client.connect(AddressIPv4(platform::Ipv4Bytes{127, 0, 0, 1})));
    std::string reply;
    // 5 header bytes + 65530 characters + the zero = 65536.
    const std::string largest = "len?" + std::string(65530 - 4, 'x');
    EXPECT_TRUE(client.request(largest, reply));
    EXPECT_EQ(reply, "len:65536");
    EXPECT_FALSE(client.request(largest + "x", reply));
    EXPECT_EQ(reply, "");
    EXPECT_EQ(logCount("Message too big to send."), 1);
    EXPECT_TRUE(client.request("after", reply));
    EXPECT_EQ(reply, "re:after");
    client.disconnect();
    EXPECT_EQ(python.output(), "requests:2\n");
    EXPECT_EQ(listener.disconnectedCount(), 0);
}

struct StaleCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> exchanges;  // request, reply ("" for a time-out)
};

TEST_F(Framing, LateRepliesNeverAnswerLaterRequests) {
    const std::vector<StaleCase> cases = {
        {"one late reply", {{"sleep:1500:first", ""}, {"second", "re:second"}, {"third", "re:third"}}},
        {"two time-outs", {{"sleep:1200:a", ""}, {"sleep:1200:b", ""}, {"c", "re:c"}, {"d", "re:d"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::clearLog();
        PythonServer python;
        RecordingClientListener listener;
        auto client = std::make_unique<NetworkClient>(listener, python.port());
        ASSERT_TRUE(client->connect(AddressIPv4(platform::Ipv4Bytes{127, 0, 0, 1})));
        for (const auto& [request, expected] : c.exchanges) {
            std::string reply = "untouched";
            EXPECT_EQ(client->request(request, reply), !expected.empty()) << request;
            EXPECT_EQ(reply, expected) << request;
        }
        // The late replies were dropped, not taken as unsolicited.
        EXPECT_EQ(logCount("received alien message."), 0);
        client.reset();  // returns: nothing waits without end
        EXPECT_EQ(python.output(), "requests:" + std::to_string(c.exchanges.size()) + "\n");
    }
}

// Requests sent together and their replies taken in order: through a relay
// that holds each direction (a slow network), twenty requests cost one
// round trip (one at a time they would pass the second's deadline). A peer
// that stops answering leaves the rest empty, and their late replies answer
// nothing that comes after.
TEST_F(Framing, RequestsSentTogetherShareOneRoundTrip) {
    struct Case {
        const char* name;
        std::chrono::milliseconds relayDelay;
        int slowFrom;  // the first request the server answers only after the deadline, -1 for none
    };
    for (const Case c : {Case{"through a slow network", slowNetworkDelay, -1},
                         Case{"the third answered late", std::chrono::milliseconds(0), 2}}) {
        SCOPED_TRACE(c.name);
        testing_support::clearLog();
        // The late answer waits until the client has given up on it.
        std::mutex mutex;
        std::condition_variable changed;
        bool givenUp = false;
        RecordingServerListener listener;
        std::vector<std::string> texts;
        for (int i = 0; i < 20; ++i) texts.push_back("q" + std::to_string(i));
        listener.answer = [&](const std::string& text) {
            if (c.slowFrom >= 0 && text == texts[static_cast<std::size_t>(c.slowFrom)]) {
                std::unique_lock lock(mutex);
                // Bounded, so that a failed test still ends.
                changed.wait_for(lock, std::chrono::seconds(30), [&] { return givenUp; });
            }
            return "re:" + text;
        };
        NetworkServer server(listener, 0);
        ASSERT_TRUE(server.start());
        DelayingRelay relay(server.boundPort(), c.relayDelay);
        RecordingClientListener clientListener;
        NetworkClient client(clientListener, relay.port());
        ASSERT_TRUE(client.connect(loopback));

        std::vector<std::optional<std::string>> replies;
        client.requestAll(texts, replies);
        {
            std::lock_guard lock(mutex);
            givenUp = true;
            changed.notify_all();
        }
        ASSERT_EQ(replies.size(), texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const bool answered = c.slowFrom < 0 || static_cast<int>(i) < c.slowFrom;
            EXPECT_EQ(replies[i], answered ? std::optional<std::string>("re:" + texts[i]) : std::nullopt) << i;
        }
        std::string reply;
        EXPECT_TRUE(client.request("after", reply));
        EXPECT_EQ(reply, "re:after");
        EXPECT_EQ(logCount("received alien message."), 0);
        client.disconnect();
    }
}

// A message begun and left unfinished closes the connection at the limit
// (the connection's own side here, so either end of the link).
TEST_F(Framing, AMessageLeftUnfinishedClosesTheConnection) {
    LoopbackPair pair;
    RecordingPeer peer;
    Socket socket(pair.takeFirst(), peer);
    socket.setPartialMessageLimit(std::chrono::milliseconds(300));
    ASSERT_TRUE(socket.start());
    const std::string half = "QRTMAhal";
    ASSERT_EQ(platform::sendBytes(pair.second, half.data(), half.size()), static_cast<long>(half.size()));
    EXPECT_TRUE(eventually([&] { return peer.closedCount() == 1; }, 5000));
    EXPECT_TRUE(peer.texts().empty());
}

// A peer that keeps sending valid messages, each split across reads so
// that one is always unfinished, is never closed: the unfinished message's
// clock starts again whenever one ends. The limit is a second here; the
// pieces go a quarter of it apart, each the end of one message and the
// start of the next, for four seconds.
TEST_F(Framing, MessagesThatEndInTimeKeepTheConnectionThoughOneIsAlwaysUnfinished) {
    using namespace std::string_literals;
    constexpr std::chrono::milliseconds limit(1000);
    constexpr int count = 16;
    LoopbackPair pair;
    RecordingPeer peer;
    Socket socket(pair.takeFirst(), peer);
    socket.setPartialMessageLimit(limit);
    ASSERT_TRUE(socket.start());
    const auto text = [](int i) { return "message " + std::to_string(i); };
    // Sent on time whatever the replies do; a closed connection fails the
    // sends that follow.
    const auto send = [&](const std::string& piece) {
        return platform::sendBytes(pair.second, piece.data(), piece.size()) == static_cast<long>(piece.size());
    };
    ASSERT_TRUE(send("QRTMA" + text(0).substr(0, 3)));
    auto sent = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(limit / 4);
        // A peer held past the limit itself (a busy machine) proves nothing.
        const auto now = std::chrono::steady_clock::now();
        if (now - sent > limit * 9 / 10) GTEST_SKIP() << "the peer was held " << (now - sent).count() << " ns";
        sent = now;
        const std::string next = i + 1 < count ? "QRTMA" + text(i + 1).substr(0, 3) : "";
        if (!send(text(i).substr(3) + "\0"s + next)) break;
    }
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) expected.push_back("QRTRAre:" + text(i));
    EXPECT_EQ(readRawMessages(pair.second, count), expected);
    EXPECT_EQ(peer.closedCount(), 0);
}

// Holds the connection's sender thread in its next request once armed,
// until released.
std::mutex senderHoldMutex;
std::condition_variable senderHoldChanged;
bool senderHoldArmed = false;
bool senderHeld = false;
bool senderReleased = false;
void holdTheSender() {
    std::unique_lock lock(senderHoldMutex);
    if (!senderHoldArmed) return;
    senderHoldArmed = false;
    senderHeld = true;
    senderHoldChanged.notify_all();
    // Bounded, so that a failed test still ends.
    senderHoldChanged.wait_for(lock, std::chrono::seconds(10), [] { return senderReleased; });
}

// A connection deleted while its sender thread is about to send keeps its
// socket open until that thread has ended, so that it never sends on a
// handle closed (and perhaps another connection's) meanwhile.
TEST_F(Framing, TheSenderThreadEndsBeforeItsSocketCloses) {
    LoopbackPair pair;
    RecordingPeer peer;
    const platform::SocketHandle handle = pair.first;
    int port = 0;
    ASSERT_EQ(platform::localPort(handle, port), 0);
    auto socket = std::make_unique<Socket>(pair.takeFirst(), peer);
    ASSERT_TRUE(socket->start());
    {
        std::lock_guard lock(senderHoldMutex);
        senderHoldArmed = true;
        senderHeld = false;
        senderReleased = false;
    }
    Socket::setRequestHook(holdTheSender);
    ASSERT_TRUE(socket->post("TALKhello"));
    {
        std::unique_lock lock(senderHoldMutex);
        ASSERT_TRUE(senderHoldChanged.wait_for(lock, std::chrono::seconds(10), [] { return senderHeld; }));
    }
    std::thread deleting([&] { socket.reset(); });
    // The delete has begun: the peer sees the connection end.
    EXPECT_TRUE(closedWithin(pair.second, 10000));
    const auto stillOpen = [&] {
        int now = 0;
        return platform::localPort(handle, now) == 0 && now == port;
    };
    EXPECT_FALSE(eventually([&] { return !stillOpen(); }, 500)) << "the socket closed under the sender";
    {
        std::lock_guard lock(senderHoldMutex);
        senderReleased = true;
        senderHoldChanged.notify_all();
    }
    deleting.join();
    Socket::setRequestHook(nullptr);
    EXPECT_EQ(peer.closedCount(), 0);
}

TEST_F(Framing, OnlyThePeersCloseIsReported) {
    struct Case {
        const char* name;
        bool serverCloses;
    };
    for (const Case c : {Case{"client disconnects", false}, Case{"server stops", true}}) {
        SCOPED_TRACE(c.name);
        RecordingServerListener serverListener;
        RecordingClientListener clientListener;
        NetworkServer server(serverListener, 0);
        ASSERT_TRUE(server.start());
        NetworkClient client(clientListener, server.boundPort());
        ASSERT_TRUE(client.connect(AddressIPv4(platform::Ipv4Bytes{127, 0, 0, 1})));
        ASSERT_TRUE(eventually([&] { return server.connectionCount() == 1; }));
        if (c.serverCloses) {
            server.stop();
            EXPECT_TRUE(eventually([&] { return clientListener.disconnectedCount() == 1; }));
            EXPECT_FALSE(client.isConnected());
            EXPECT_EQ(serverListener.disconnectedCount(), 0);
        } else {
            client.disconnect();
            EXPECT_TRUE(eventually([&] { return serverListener.disconnectedCount() == 1; }));
            EXPECT_EQ(clientListener.disconnectedCount(), 0);
            ASSERT_EQ(serverListener.peers().size(), 1u);
            EXPECT_EQ(serverListener.peers()[0].toString(), "127.0.0.1");
        }
        EXPECT_TRUE(eventually([&] { return server.connectionCount() == 0; }));
        EXPECT_EQ(clientListener.disconnectedCount() + serverListener.disconnectedCount(), 1);
    }
}

bool refuseThreads() { return true; }

TEST_F(Framing, AThreadThatCannotStartFailsTheConnection) {
    RecordingServerListener listener;
    NetworkServer server(listener, 0);
    ASSERT_TRUE(server.start());
    platform::Thread::setStartFault(refuseThreads);

    // The client's own connection.
    RecordingClientListener clientListener;
    NetworkClient client(clientListener, server.boundPort());
    EXPECT_FALSE(client.connect(AddressIPv4(platform::Ipv4Bytes{127, 0, 0, 1})));
    EXPECT_FALSE(client.isConnected());
    // The server's side of a raw connection: closed at once.
    const platform::SocketHandle raw = platform::openTcpSocket();
    ASSERT_EQ(platform::connectTo(raw, {127, 0, 0, 1}, server.boundPort(), 5000), 0);
    char byte;
    EXPECT_EQ(platform::receiveBytes(raw, &byte, 1), 0);
    platform::closeSocket(raw);
    // A second server cannot start its accept thread.
    NetworkServer second(listener, 0);
    EXPECT_FALSE(second.start());
    EXPECT_FALSE(second.isRunning());
    platform::Thread::setStartFault(nullptr);

    EXPECT_GE(logCount("Thread creation failed."), 2);
    EXPECT_EQ(logCount("Could not create network server thread."), 1);
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_EQ(listener.disconnectedCount(), 0);
    EXPECT_EQ(clientListener.disconnectedCount(), 0);
    // With threads back, the server takes connections again.
    EXPECT_TRUE(client.connect(AddressIPv4(platform::Ipv4Bytes{127, 0, 0, 1})));
    std::string reply;
    EXPECT_TRUE(client.request("again", reply));
    EXPECT_EQ(reply, "re:again");
}

TEST_F(Framing, TheListHas128Slots) {
    RecordingPeer peer;
    SocketList list;
    std::vector<Socket*> listed;
    for (int i = 0; i < SocketList::slotCount; ++i) {
        auto socket = std::make_unique<Socket>(platform::openTcpSocket(), peer);
        listed.push_back(socket.get());
        ASSERT_TRUE(list.add(socket));
        EXPECT_EQ(socket, nullptr);
    }
    auto extra = std::make_unique<Socket>(platform::openTcpSocket(), peer);
    EXPECT_FALSE(list.add(extra));
    EXPECT_NE(extra, nullptr);  // still the caller's
    EXPECT_FALSE(list.remove(extra.get()));
    EXPECT_FALSE(list.remove(nullptr));
    EXPECT_TRUE(list.remove(listed[40]));
    EXPECT_FALSE(list.remove(listed[40]));
    EXPECT_EQ(list.count(), 127);
    EXPECT_TRUE(list.add(extra));
    EXPECT_EQ(list.count(), 128);
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

TEST_F(Framing, ConcurrentSendsArriveWhole) {
    LoopbackPair pair;
    RecordingPeer peer;
    Socket socket(pair.takeFirst(), peer);
    constexpr int perThread = 150;
    constexpr std::size_t size = 60000;
    std::vector<std::string> received;
    // The reader starts late, so that the buffers fill and sends block
    // part-way: there two unguarded senders would interleave.
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        received = readRawMessages(pair.second, 2 * perThread);
    });
    auto sendMany = [&](char letter) {
        for (int i = 0; i < perThread; ++i) EXPECT_TRUE(socket.send(std::string(size, letter), "QRTMA"));
    };
    std::thread a(sendMany, 'a');
    std::thread b(sendMany, 'b');
    a.join();
    b.join();
    reader.join();
    ASSERT_EQ(received.size(), 2u * perThread);
    int counts[2] = {0, 0};
    for (const auto& message : received) {
        ASSERT_EQ(message.size(), 5 + size);
        ASSERT_EQ(message.substr(0, 5), "QRTMA");
        const char letter = message[5];
        ASSERT_TRUE(letter == 'a' || letter == 'b');
        EXPECT_EQ(message.find_first_not_of(letter, 5), std::string::npos);
        ++counts[letter - 'a'];
    }
    EXPECT_EQ(counts[0], perThread);
    EXPECT_EQ(counts[1], perThread);
}

TEST_F(Framing, AFailedSendClosesTheConnection) {
    LoopbackPair pair;
    RecordingPeer peer;
    auto socket = std::make_unique<Socket>(pair.takeFirst(), peer);
    ASSERT_TRUE(socket->start());
    // The peer never reads: the buffers fill, a send times out part-way.
    const std::string big(60000, 'z');
    bool failed = false;
    for (int i = 0; i < 1000 && !failed; ++i) failed = !socket->send(big, "QRTMA");
    EXPECT_TRUE(failed);
    EXPECT_EQ(logCount("Could not sent all bytes."), 1);
    // The handler hears of the closed connection.
    EXPECT_TRUE(eventually([&] { return peer.closedCount() == 1; }));
    std::string reply;
    EXPECT_FALSE(socket->request("late", reply));
}

// A peer that floods requests and never reads: once a reply cannot be sent
// the connection is over, and the requests already received are neither
// answered nor each logged as another failed send.
TEST_F(Framing, AFailedSendEndsTheRequestsAlreadyReceived) {
    LoopbackPair pair;
    RecordingPeer peer;
    peer.answer = [](const std::string&) { return std::string(60000, 'r'); };
    const platform::SocketHandle flooder = pair.takeSecond();
    const int requests = 2000;
    std::string flood;
    for (int i = 0; i < requests; ++i) flood += std::string("QRTMATIME", 10);
    auto socket = std::make_unique<Socket>(pair.takeFirst(), peer);
    ASSERT_TRUE(socket->start());
    ASSERT_EQ(platform::sendBytes(flooder, flood.data(), flood.size()), static_cast<long>(flood.size()));
    EXPECT_TRUE(eventually([&] { return peer.closedCount() == 1; }));
    EXPECT_EQ(logCount("Could not sent all bytes."), 1);
    EXPECT_EQ(logCount("Cannot send after socket shutdown."), 0);
    EXPECT_LT(peer.texts().size(), static_cast<std::size_t>(requests / 2));
    socket.reset();
    platform::closeSocket(flooder);
}

// Sends the bytes until they are all gone or the other side refuses more
// (it closed); the count sent.
std::size_t sendUntilRefused(platform::SocketHandle handle, const std::string& bytes) {
    platform::setSendTimeout(handle, 2000);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const long count = platform::sendBytes(handle, bytes.data() + sent, std::min<std::size_t>(bytes.size() - sent, 4096));
        if (count <= 0) break;
        sent += static_cast<std::size_t>(count);
    }
    return sent;
}

// The client's side of a connection, answering with the commands.
class CommandClient : public NetworkClientListener {
public:
    explicit CommandClient(NetworkHost& host) : commands_(host, chat_) {}
    bool received(NetworkClient&, const std::string& text, std::string& reply) override {
        return commands_.answerAsClient(0, text, reply);
    }
    void disconnected(NetworkClient&) override { disconnected_.fetch_add(1); }
    int disconnectedCount() const { return disconnected_.load(); }

private:
    ChatLine chat_;
    NetworkCommands commands_;
    std::atomic<int> disconnected_{0};
};

// A listening socket on a free loopback port that takes one connection.
struct RawServer {
    RawServer() {
        EXPECT_EQ(platform::bindToAnyAddress(listening, 0), 0);
        EXPECT_EQ(platform::listenOn(listening, 1), 0);
        EXPECT_EQ(platform::localPort(listening, port), 0);
    }
    ~RawServer() {
        if (accepted != platform::invalidSocket) platform::closeSocket(accepted);
        platform::closeSocket(listening);
    }
    platform::SocketHandle accept() { return accepted = platform::acceptConnection(listening); }
    platform::SocketHandle listening = platform::openTcpSocket();
    platform::SocketHandle accepted = platform::invalidSocket;
    int port = 0;
};

// A megabyte of zero bytes, each one an alien message, from a client to the
// server and from a server to the client: the first is logged, the
// connection closed, and the log holds a line or two, not a million.
TEST_F(Framing, AFloodOfZeroBytesIsClosedAfterTheFirstAndLogsAFewLines) {
    const std::string zeros(1 << 20, '\0');
    {
        SCOPED_TRACE("a client floods the server");
        testing_support::clearLog();
        RecordingServerListener listener;
        NetworkServer server(listener, 0);
        ASSERT_TRUE(server.start());
        const platform::SocketHandle raw = connectFrom({127, 0, 0, 1}, server.boundPort());
        sendUntilRefused(raw, zeros);
        EXPECT_TRUE(closedWithin(raw, 5000));
        EXPECT_TRUE(eventually([&] { return listener.disconnectedCount() == 1; }));
        platform::closeSocket(raw);
        EXPECT_EQ(logCount("received alien message."), 1);
        EXPECT_LE(testing_support::logTexts().size(), 3u);
        RecordProperty("log_bytes_after_server_flood", static_cast<int>(testing_support::readFile(logFilePath()).size()));
        RecordProperty("log_entries_after_server_flood", static_cast<int>(testing_support::logTexts().size()));
    }
    {
        SCOPED_TRACE("a server floods the client");
        testing_support::clearLog();
        RawServer raw;
        FakeHost host(0, std::chrono::steady_clock::now(), 0, 100, 0, 22050);
        CommandClient listener(host);
        NetworkClient client(listener, raw.port);
        ASSERT_TRUE(client.connect(AddressIPv4(platform::Ipv4Bytes{127, 0, 0, 1})));
        const platform::SocketHandle accepted = raw.accept();
        sendUntilRefused(accepted, zeros);
        EXPECT_TRUE(closedWithin(accepted, 5000));
        EXPECT_TRUE(eventually([&] { return listener.disconnectedCount() == 1; }));
        EXPECT_FALSE(client.isConnected());
        EXPECT_EQ(logCount("received alien message."), 1);
        EXPECT_LE(testing_support::logTexts().size(), 3u);
        RecordProperty("log_bytes_after_client_flood", static_cast<int>(testing_support::readFile(logFilePath()).size()));
        RecordProperty("log_entries_after_client_flood", static_cast<int>(testing_support::logTexts().size()));
    }
}

// A request that is none of the protocol (an unknown command, a bad number)
// gets its empty reply and then the connection is closed, on either side;
// a request the program cannot answer (a beat it does not hold) keeps it.
TEST_F(Framing, ARequestOutsideTheProtocolIsAnsweredThenTheConnectionClosed) {
    struct Case {
        const char* request;
        bool closes;
    };
    const std::vector<Case> serverCases = {
        {"XYZ", true}, {"UPD5", true}, {"GB-", true}, {"PIB", true}, {"PIB9223372036854775808", true},
        {"GB99999999", false}, {"PIB-1", false}, {"TALKhi", false},
    };
    FakeHost host(0, std::chrono::steady_clock::now(), 0, 100, 0, 22050);
    CommandServer serverListener(host);
    NetworkServer server(serverListener, 0);
    ASSERT_TRUE(server.start());
    for (const Case& c : serverCases) {
        SCOPED_TRACE(std::string("server asked ") + c.request);
        const platform::SocketHandle raw = connectFrom({127, 0, 0, 1}, server.boundPort());
        EXPECT_EQ(rawRequest(raw, c.request), "QRTRA");
        EXPECT_EQ(closedWithin(raw, c.closes ? 5000 : 300), c.closes);
        platform::closeSocket(raw);
    }

    const std::vector<Case> clientCases = {
        {"TIME", true}, {"UPDx", true}, {"UPD2147483648", true}, {"UPD99999", false}, {"TALKhi", false},
    };
    for (const Case& c : clientCases) {
        SCOPED_TRACE(std::string("client asked ") + c.request);
        RawServer raw;
        CommandClient listener(host);
        NetworkClient client(listener, raw.port);
        ASSERT_TRUE(client.connect(AddressIPv4(platform::Ipv4Bytes{127, 0, 0, 1})));
        const platform::SocketHandle accepted = raw.accept();
        EXPECT_EQ(rawRequest(accepted, c.request), "QRTRA");
        EXPECT_EQ(closedWithin(accepted, c.closes ? 5000 : 300), c.closes);
        EXPECT_TRUE(eventually([&] { return listener.disconnectedCount() == (c.closes ? 1 : 0); }));
        EXPECT_EQ(client.isConnected(), !c.closes);
    }
}

}  // namespace

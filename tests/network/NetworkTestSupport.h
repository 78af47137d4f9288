// Shared by the network tests: the fixture, a connected loopback pair,
// recording peers and listeners, a fake application and the raw Python
// peer.
#ifndef VELKARN_TESTS_NETWORK_NETWORKTESTSUPPORT_H
#define VELKARN_TESTS_NETWORK_NETWORKTESTSUPPORT_H

#include "TestEnvironment.h"
#include "framework/Log.h"
#include "network/ChatLine.h"
#include "network/NetworkClient.h"
#include "network/NetworkCommands.h"
#include "network/NetworkHost.h"
#include "network/NetworkPeer.h"
#include "network/NetworkServer.h"
#include "network/Socket.h"
#include "network/TrackInfoClient.h"
#include "platform/Sockets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace network_testing {

// 127.0.0.1, where the tests' servers listen.
inline const AddressIPv4 loopback(platform::Ipv4Bytes{127, 0, 0, 1});

// Fatal stops throw FatalStop; the log starts empty.
class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        setFatalErrorHook(throwFatalStop);
        testing_support::clearLog();
    }
    void TearDown() override { setFatalErrorHook(nullptr); }
};

// The log entries whose text ends with this message.
int logCount(const std::string& message);

// Polls until the condition holds; false after the bound (a generous one:
// it only keeps a broken test from hanging).
bool eventually(const std::function<bool()>& condition, int boundMs = 10000);

// What a relay holds each way to make a slow network: the round trip is a
// fifth of a request's limit, the rest left to a loaded machine.
inline constexpr std::chrono::milliseconds slowNetworkDelay{Socket::replyTimeoutMs / 10};

// A link-up refused because a request went unanswered within its second
// ("Cannot connect. Cannot send message."), which a busy enough machine
// brings about however short the exchanges: runs `attempt` (a link-up to
// its outcome) and, while it comes to that refusal, `again` (which ends the
// link and readies the next) and the attempt once more, five attempts at
// most. The outcome of the last.
TrackInfoClient::LinkUp linkUpTriedAgainWhileUnanswered(const std::function<TrackInfoClient::LinkUp()>& attempt,
                                                        const std::function<void()>& again);

// While it lives, records the threads that send requests (Socket's request
// hook), so that a test tells which threads would wait for a peer.
class RequestThreads {
public:
    RequestThreads();
    ~RequestThreads();
    RequestThreads(const RequestThreads&) = delete;
    RequestThreads& operator=(const RequestThreads&) = delete;
    // Requests sent from the thread, and from any thread.
    int from(std::thread::id thread) const;
    int count() const;
};

// A listener whose queue of connections is full: a connect to its port
// waits (the system drops its first packets) until it gives up or is shut
// down.
class FullListener {
public:
    FullListener();
    ~FullListener();
    int port() const { return port_; }

private:
    platform::SocketHandle listening_ = platform::invalidSocket;
    std::vector<platform::SocketHandle> queued_;
    int port_ = 0;
};

// Two ends of one loopback TCP connection.
struct LoopbackPair {
    LoopbackPair();
    ~LoopbackPair();
    platform::SocketHandle takeFirst() { return std::exchange(first, platform::invalidSocket); }
    platform::SocketHandle takeSecond() { return std::exchange(second, platform::invalidSocket); }
    platform::SocketHandle first = platform::invalidSocket;
    platform::SocketHandle second = platform::invalidSocket;
};

// Reads raw bytes from a handle until `count` zero-terminated messages came
// or the peer closed.
std::vector<std::string> readRawMessages(platform::SocketHandle handle, std::size_t count);

// A plain TCP connection to 127.0.0.1 at the port from the given loopback
// source address (127.x.y.z all reach this machine); invalidSocket and a
// test failure when it cannot be made.
platform::SocketHandle connectFrom(const platform::Ipv4Bytes& source, int port);
// Whether the other side closed the connection within the time (bytes
// that come meanwhile are read and dropped).
bool closedWithin(platform::SocketHandle handle, int boundMs);
// Sends a request and reads one message back: the reply, or "" when none
// came (the connection was closed).
std::string rawRequest(platform::SocketHandle handle, const std::string& text);

// A socket handler that answers with a function and records what came.
class RecordingPeer : public NetworkPeer {
public:
    std::function<std::string(const std::string&)> answer = [](const std::string& text) { return "re:" + text; };
    bool received(Socket& socket, const std::string& text, std::string& reply) override;
    void closed(Socket& socket) override;
    std::vector<std::string> texts() const;
    int closedCount() const { return closed_.load(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    std::atomic<int> closed_{0};
};

class RecordingServerListener : public NetworkServerListener {
public:
    std::function<std::string(const std::string&)> answer = [](const std::string& text) { return "re:" + text; };
    bool received(NetworkServer&, const AddressIPv4& peer, const std::string& text, std::string& reply) override;
    void disconnected(NetworkServer&, const AddressIPv4& peer) override;
    void stopped(NetworkServer&) override { stopped_.fetch_add(1); }
    int disconnectedCount() const { return disconnected_.load(); }
    int stoppedCount() const { return stopped_.load(); }
    std::vector<std::string> texts() const;
    std::vector<AddressIPv4> peers() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    std::vector<AddressIPv4> peers_;
    std::atomic<int> disconnected_{0};
    std::atomic<int> stopped_{0};
};

class RecordingClientListener : public NetworkClientListener {
public:
    std::function<std::string(const std::string&)> answer = [](const std::string& text) { return "re:" + text; };
    bool received(NetworkClient&, const std::string& text, std::string& reply) override;
    void disconnected(NetworkClient&) override { disconnected_.fetch_add(1); }
    int disconnectedCount() const { return disconnected_.load(); }
    std::vector<std::string> texts() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    std::atomic<int> disconnected_{0};
};

// An application whose sample clock runs at 44.1 samples per ms of the
// monotonic clock from `base`, with a grid of equal beats (beat i starts at
// gridStart + (i - firstIndex) * beatLength). Its own mutex guards it.
class FakeHost : public NetworkHost {
public:
    using Origin = std::chrono::steady_clock::time_point;
    FakeHost(std::int64_t base, Origin origin, int firstIndex, int beatCount, std::int64_t gridStart,
             std::int32_t beatLength);

    float minimumTempo() override { return 40.0f; }
    float maximumTempo() override { return 220.0f; }
    std::int64_t currentSampleTime() override;
    int currentBeatIndex() override;
    TrackBeat beatAt(int index) override;
    bool tryBeatIndexAt(std::int64_t sampleTime, int& index) override;
    bool tryBeatAt(int index, TrackBeat& beat) override;
    void notifyMainWindow(int kind, int value) override;

    // Freezes the clock at a sample time (nullopt-like: -1 lets it run).
    void freezeAt(std::int64_t sampleTime);
    // Each reading of the clock returns this long after it read the time,
    // as when the reading thread is held up right after it.
    void holdReadings(std::chrono::milliseconds hold) { hold_.store(hold); }
    // The grid's beat of an index, without bounds (for expectations).
    TrackBeat gridBeat(int index) const;
    std::vector<std::pair<int, int>> notifications() const;
    int lastIndex() const { return firstIndex_ + beatCount_ - 1; }

private:
    mutable std::mutex mutex_;
    std::int64_t base_;
    Origin origin_;
    std::int64_t frozen_ = -1;
    std::atomic<std::chrono::milliseconds> hold_{std::chrono::milliseconds(0)};
    int firstIndex_;
    int beatCount_;
    std::int64_t gridStart_;
    std::int32_t beatLength_;
    std::vector<std::pair<int, int>> notifications_;
};

// A server's listener that answers with the commands over a fake
// application, or with a script, and counts the requests.
class CommandServer : public NetworkServerListener {
public:
    explicit CommandServer(NetworkHost& host) : commands_(host, chat_) {}
    bool received(NetworkServer&, const AddressIPv4& peer, const std::string& text, std::string& reply) override {
        requests_.fetch_add(1);
        if (script) {
            reply = script(text);
            return true;
        }
        return commands_.answerAsServer(peer, text, reply);
    }
    void disconnected(NetworkServer&, const AddressIPv4&) override {}
    void stopped(NetworkServer&) override {}
    int requests() const { return requests_.load(); }
    // What the commands answer, for a script that changes only some answers.
    std::string commandsReply(const std::string& text) {
        std::string reply;
        commands_.answerAsServer(loopback, text, reply);
        return reply;
    }
    // Replaces the commands' answers when set (set before requests come).
    std::function<std::string(const std::string&)> script;

private:
    ChatLine chat_;
    NetworkCommands commands_;
    std::atomic<int> requests_{0};
};

class QuietClientListener : public NetworkClientListener {
public:
    void disconnected(NetworkClient&) override {}
};

// A relay on loopback between one client and a server's port that holds
// every chunk of bytes for the same time in each direction, as a distant
// network does (chunks in flight share the delay, in order). The delay may
// change while it runs.
class DelayingRelay {
public:
    explicit DelayingRelay(int serverPort, std::chrono::milliseconds delay = {});
    ~DelayingRelay();
    int port() const { return port_; }
    void setDelay(std::chrono::milliseconds delay) { delay_.store(delay); }

private:
    struct Direction {
        platform::SocketHandle from = platform::invalidSocket;
        platform::SocketHandle to = platform::invalidSocket;
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> queue;
        bool ended = false;
        std::thread reader, sender;
    };
    void start(Direction& direction, platform::SocketHandle from, platform::SocketHandle to);
    void read(Direction& direction);
    static void send(Direction& direction);

    std::atomic<std::chrono::milliseconds> delay_;
    platform::SocketHandle listening_ = platform::invalidSocket;
    platform::SocketHandle client_ = platform::invalidSocket;
    platform::SocketHandle server_ = platform::invalidSocket;
    int port_ = 0;
    int serverPort_;
    Direction up_, down_;
    std::thread accepting_;
};

// Runs tests/network/raw_peer.py with the arguments on its own thread.
class PythonPeer {
public:
    explicit PythonPeer(std::vector<std::string> arguments);
    ~PythonPeer();
    // Waits for the script to end and returns what it printed.
    std::string output();

private:
    std::string output_;
    bool joined_ = false;
    std::thread thread_;  // last: it starts once the others exist
};

// Starts raw_peer.py as a server and waits for its port.
class PythonServer {
public:
    PythonServer();
    int port() const { return port_; }
    std::string output() { return peer_->output(); }

private:
    testing_support::TemporaryDirectory directory_;
    std::unique_ptr<PythonPeer> peer_;
    int port_ = 0;
};

}  // namespace network_testing

#endif

// Listens on a TCP port, keeps up to 128 connections and sends requests to
// all of them.
//
// Whoever can reach the port can connect, so a connection has to earn its
// place: one that sends no valid message within firstMessageLimit of its
// accept is closed, as is one that leaves a message unfinished (see
// Socket::partialMessageLimit); one peer address holds at most
// connectionsPerAddress connections; and a new connection always gets in,
// closing the one idle the longest when its address is at the limit or the
// list is full (see SocketList::takeIdlestFor). The listener hears of those
// closes as disconnected, as of any other.
#ifndef VELKARN_NETWORK_NETWORKSERVER_H
#define VELKARN_NETWORK_NETWORKSERVER_H

#include "network/NetworkPeer.h"
#include "network/NetworkServerListener.h"
#include "network/Socket.h"
#include "network/SocketList.h"
#include "platform/Sockets.h"
#include "platform/Thread.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string_view>

class NetworkServer : public NetworkPeer {
public:
    static constexpr int connectionsPerAddress = 8;
    static constexpr std::chrono::milliseconds firstMessageLimit{5000};

    // Port 0 takes a free port of the system (see boundPort).
    NetworkServer(NetworkServerListener& listener, int port);
    ~NetworkServer() override;  // stops

    // True at once when running. Listens (SO_REUSEADDR, backlog 5) and
    // starts the accept thread; failures are logged and give false.
    bool start();
    // Ends the accept loop without telling the listener and closes every
    // connection; the peers see their connections close.
    void stop();
    bool isRunning() const { return running_.load(); }
    // The port listened on while running.
    int boundPort() const { return boundPort_.load(); }

    // Posts the text as a request to every connection (Socket::post) and
    // returns at once: each connection's sender thread sends it and waits
    // up to a second for the reply, which is dropped.
    void broadcast(std::string_view text);
    int connectionCount() const { return list_.count(); }
    // Tests: the first-message limit of connections accepted from now on.
    void setFirstMessageLimit(std::chrono::milliseconds limit) { firstMessageLimit_.store(limit); }
    // Tests: the reply limit of connections accepted from now on (their
    // senders wait this long for each broadcast's reply).
    void setReplyLimit(std::chrono::milliseconds limit) { replyLimit_.store(limit); }

    bool received(Socket& socket, const std::string& text, std::string& reply) override;
    void closed(Socket& socket) override;

private:
    void acceptLoop();
    void closeListeningSocket();

    NetworkServerListener& listener_;
    const int port_;
    SocketList list_;
    std::mutex lifecycle_;  // start and stop
    platform::SocketHandle listening_ = platform::invalidSocket;
    std::atomic<bool> running_{false};
    std::atomic<bool> closing_{false};
    std::atomic<int> boundPort_{0};
    std::atomic<std::chrono::milliseconds> firstMessageLimit_{firstMessageLimit};
    std::atomic<std::chrono::milliseconds> replyLimit_{std::chrono::milliseconds(Socket::replyTimeoutMs)};
    platform::Thread acceptThread_;
};

#endif

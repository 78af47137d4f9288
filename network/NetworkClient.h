// Connects to one server and sends requests to it.
#ifndef VELKARN_NETWORK_NETWORKCLIENT_H
#define VELKARN_NETWORK_NETWORKCLIENT_H

#include "network/AddressIPv4.h"
#include "network/NetworkClientListener.h"
#include "network/NetworkPeer.h"
#include "network/Socket.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class NetworkClient : public NetworkPeer {
public:
    static constexpr int connectTimeoutMs = 5000;

    NetworkClient(NetworkClientListener& listener, int port);
    ~NetworkClient() override;  // disconnects

    // True at once when connected. Waits at most five seconds; a refused
    // or failed connection, or a receive thread that cannot start, gives
    // false.
    bool connect(const AddressIPv4& address) { return connect(address, disconnects()); }
    // The same on a thread of its own (the link's): gives up at once, false
    // and nothing logged, when a disconnect came after `disconnects` was
    // read, also one that comes while it waits for the server.
    bool connect(const AddressIPv4& address, std::uint64_t disconnects);
    // Closes the connection without telling the listener, and ends a
    // connect under way.
    void disconnect();
    // How many disconnects there were so far.
    std::uint64_t disconnects() const;
    bool isConnected() const;
    // A connect waits for the server (a disconnect would end it).
    bool isConnecting() const;
    // The connection's request (false with an empty reply when there is
    // none). Any thread; a connection lost meanwhile stays alive until the
    // request returns.
    bool request(std::string_view text, std::string& reply);
    // The connection's requestAll (every reply empty when there is none).
    void requestAll(const std::vector<std::string>& texts, std::vector<std::optional<std::string>>& replies);
    // The connection's post: returns at once (false when not connected).
    bool post(std::string text);
    void setPort(int port) { port_ = port; }

    bool received(Socket& socket, const std::string& text, std::string& reply) override;
    void closed(Socket& socket) override;

private:
    std::shared_ptr<Socket> currentSocket() const;

    NetworkClientListener& listener_;
    int port_;
    mutable std::mutex mutex_;
    std::shared_ptr<Socket> socket_;
    std::shared_ptr<Socket> retired_;
    std::uint64_t disconnects_ = 0;
    // The socket of a connect under way, which a disconnect shuts down.
    platform::SocketHandle connecting_ = platform::invalidSocket;
};

#endif

/*
 * Exercises the platform socket layer over loopback TCP. A Listener opens a socket, binds it to
 * port 0, listens and reads back the port the system chose, and connectTo reaches that port from a
 * fresh socket. The tests check that bytes and the peer address come through, that failures show
 * up as the codes lastSocketError reports rather than as signals, and that shutdownSocket wakes
 * threads blocked in receive, accept and connect. A last test checks that a Thread's body may
 * delete the object that owns it.
 */
#include "platform/SocketErrors.h"
#include "platform/Sockets.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using platform::SocketHandle;

// A listening socket on a free loopback port.
struct Listener {
    // Binding to port 0 lets the system pick a free port, and localPort reads it back, so tests
    // never depend on a fixed port number.
    Listener() {
        handle = platform::openTcpSocket();
        EXPECT_EQ(platform::setReuseAddress(handle), 0);
        EXPECT_EQ(platform::bindToAnyAddress(handle, 0), 0);
        EXPECT_EQ(platform::listenOn(handle, 5), 0);
        EXPECT_EQ(platform::localPort(handle, port), 0);
    }
    ~Listener() { platform::closeSocket(handle); }
    SocketHandle handle;
    int port = 0;
};

// The 5000 ms limit only matters if the listener is missing; a loopback connect to a live listener
// completes at once.
SocketHandle connectTo(int port) {
    const SocketHandle handle = platform::openTcpSocket();
    EXPECT_EQ(platform::connectTo(handle, {127, 0, 0, 1}, port, 5000), 0);
    return handle;
}

TEST(Sockets, BytesCrossAndAddressesAreRead) {
    Listener listener;
    const SocketHandle client = connectTo(listener.port);
    // The connect has already completed, so this accept returns the queued connection without
    // blocking.
    const SocketHandle server = platform::acceptConnection(listener.handle);
    ASSERT_NE(server, platform::invalidSocket);
    EXPECT_EQ(platform::sendBytes(client, "abc", 3), 3);
    // Zero-filled, so after three bytes arrive the buffer is still a terminated string for
    // EXPECT_STREQ.
    char buffer[8] = {};
    EXPECT_EQ(platform::receiveBytes(server, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "abc");
    platform::Ipv4Bytes peer{};
    EXPECT_EQ(platform::peerAddress(server, peer), 0);
    EXPECT_EQ(peer, (platform::Ipv4Bytes{127, 0, 0, 1}));
    int sendSize = 0;
    int receiveSize = 0;
    EXPECT_EQ(platform::socketBufferSizes(server, sendSize, receiveSize), 0);
    EXPECT_GT(sendSize, 0);
    EXPECT_GT(receiveSize, 0);
    platform::closeSocket(client);
    EXPECT_EQ(platform::receiveBytes(server, buffer, sizeof buffer), 0);  // the peer closed
    platform::closeSocket(server);
}

TEST(Sockets, FailuresLeaveWinsockCodes) {
    int freePort = 0;
    {
        // The listener closes when this block ends, so its port is free and nothing answers the
        // connect below.
        Listener gone;
        freePort = gone.port;
    }
    const SocketHandle refused = platform::openTcpSocket();
    EXPECT_EQ(platform::connectTo(refused, {127, 0, 0, 1}, freePort, 5000), -1);
    // The refusal must come back as the Winsock-style code the layer maps it to, not as a raw
    // errno value.
    EXPECT_EQ(platform::lastSocketError(), 10061);
    platform::closeSocket(refused);

    // Writing to a peer that has gone gives an error, never SIGPIPE.
    Listener listener;
    const SocketHandle client = connectTo(listener.port);
    // The server side is accepted and closed at once, so the client ends up writing to a peer that
    // has gone.
    platform::closeSocket(platform::acceptConnection(listener.handle));
    long sent = 0;
    // The first sends can still succeed while the local stack buffers them before the reset
    // arrives, so the loop retries up to 100 times, 1 ms apart, until a send returns -1.
    for (int i = 0; i < 100 && sent >= 0; ++i) {
        sent = platform::sendBytes(client, "x", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(sent, -1);
    const int code = platform::lastSocketError();
    EXPECT_TRUE(code == 10058 || code == 10054) << code;  // broken pipe or reset
    platform::closeSocket(client);
}

TEST(Sockets, ShutdownWakesWaitingThreads) {
    Listener listener;
    SocketHandle accepted = 0;
    std::thread accepting([&] { accepted = platform::acceptConnection(listener.handle); });
    const SocketHandle client = connectTo(listener.port);
    accepting.join();
    ASSERT_NE(accepted, platform::invalidSocket);

    long received = 1;
    // Blocks on a byte the client never sends; only the shutdown of the accepted socket can end
    // it.
    std::thread receiving([&] {
        char byte;
        received = platform::receiveBytes(accepted, &byte, 1);
    });
    // A second accept with nothing queued blocks until the listener is shut down, and must then
    // fail.
    std::thread waiting([&] { EXPECT_EQ(platform::acceptConnection(listener.handle), platform::invalidSocket); });

    // A connect to a listener whose queue is full waits for it (the system
    // drops the first packets) until the shutdown.
    const SocketHandle full = platform::openTcpSocket();
    int fullPort = 0;
    ASSERT_EQ(platform::bindToAnyAddress(full, 0), 0);
    // A backlog of 0 makes the queue fill after very few connections.
    ASSERT_EQ(platform::listenOn(full, 0), 0);
    ASSERT_EQ(platform::localPort(full, fullPort), 0);
    std::vector<SocketHandle> queued;
    // Connects until one fails within 200 ms or 16 sockets are queued. The assertion requires the
    // code that a failed connect leaves, so the loop must have stopped on a failure and not on the
    // cap.
    do {
        queued.push_back(platform::openTcpSocket());
    } while (queued.size() < 16 && platform::connectTo(queued.back(), {127, 0, 0, 1}, fullPort, 200) == 0);
    ASSERT_EQ(platform::lastSocketError(), 10060);
    const SocketHandle connecting = platform::openTcpSocket();
    std::atomic<bool> connectEnded{false};
    int connected = 0;
    std::thread connectWaiting([&] {
        connected = platform::connectTo(connecting, {127, 0, 0, 1}, fullPort, 60000);
        connectEnded = true;
    });
    // The 100 ms pause gives the thread time to block; it must still be waiting on the full queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(connectEnded.load());

    // The 5 s bound below is far less than the 60000 ms connect limit, so the connect can only end
    // that soon because of the shutdown.
    const auto shut = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::shutdownSocket(accepted), 0);
    EXPECT_EQ(platform::shutdownSocket(listener.handle), 0);
    EXPECT_EQ(platform::shutdownSocket(connecting), 0);
    while (!connectEnded && std::chrono::steady_clock::now() - shut < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(connectEnded.load());  // not at its minute
    receiving.join();
    waiting.join();
    connectWaiting.join();
    // The receive ends as at end of stream with 0, while the interrupted connect fails with -1.
    EXPECT_EQ(received, 0);
    EXPECT_EQ(connected, -1);
    platform::closeSocket(accepted);
    platform::closeSocket(client);
    platform::closeSocket(connecting);
    for (SocketHandle handle : queued) platform::closeSocket(handle);
    platform::closeSocket(full);
}

TEST(Sockets, AThreadMayEndItsOwnOwner) {
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    // Allocated on the heap because the thread's own body deletes it.
    auto* owner = new platform::Thread;
    ASSERT_TRUE(owner->start([&] {
        while (!started) std::this_thread::yield();
        EXPECT_TRUE(owner->isCurrent());
        delete owner;  // detaches instead of joining itself
        done = true;
    }));
    EXPECT_FALSE(owner->isCurrent());
    started = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// One connected TCP socket with its receive thread.
//
// A message on the wire is "QRT", a direction ('M' request, 'R' reply), a
// kind ('A' text, 'B' binary), the text and a zero; at most 65536 bytes in
// all. TCP may split or join sends, so the receive thread puts the messages
// back together (MessageReassembler): every run of bytes up to a zero.
//
// Requests and replies pair up in order: each request waits up to a second
// for its reply; a request that timed out leaves one stale reply to come,
// which is discarded, so later requests still get their own answers. A
// caller may send several requests before it reads their replies (the peer
// answers them in order), so that a slow link costs one round trip for all.
//
// A peer that speaks something else is not listened to: after an alien
// message (wrong header, kind or direction, a reply nobody asked for) is
// logged, or once the handler has answered a request that is none of the
// protocol, the connection is closed, as it is when the peer ends it. So is
// a connection whose peer begins a message and does not finish it within
// partialMessageLimit: it would hold its slot and its thread for ever.
#ifndef VELKARN_NETWORK_SOCKET_H
#define VELKARN_NETWORK_SOCKET_H

#include "network/AddressIPv4.h"
#include "network/NetworkPeer.h"
#include "platform/Sockets.h"
#include "platform/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Socket {
public:
    static constexpr std::size_t maximumMessage = 65536;
    static constexpr int replyTimeoutMs = 1000;
    static constexpr int sendTimeoutMs = 1000;
    static constexpr std::chrono::milliseconds partialMessageLimit{5000};
    using Deadline = std::chrono::steady_clock::time_point;

    // Takes the connected socket; reads its peer address and buffer sizes.
    // The receive thread starts with start().
    Socket(platform::SocketHandle handle, NetworkPeer& handler);
    // Closes without telling the handler. From another thread: shuts the
    // socket down and waits for the receive thread; on the receive thread
    // itself (from the handler's closed): lets the thread end on its own.
    // Then waits for the sender thread, whose waits the close has ended.
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Starts the receive thread; false (logged) when it cannot start, and
    // the connection then counts as failed.
    bool start();

    // Frames and sends one message; false when it is too big, or when the
    // send failed, which closes the connection. Any thread; sends never
    // interleave.
    bool send(std::string_view text, const char* header);
    // Sends a request and waits up to a second for its reply (empty on
    // failure). One request at a time per connection.
    bool request(std::string_view text, std::string& reply);
    // Sends the requests one after the other, then takes their replies
    // against one deadline a second after the last was sent: each answered
    // one is set, the others stay empty (their replies, should they come,
    // are discarded).
    void requestAll(const std::vector<std::string>& texts, std::vector<std::optional<std::string>>& replies);

    // Queues a request whose reply nobody reads and returns at once: the
    // connection's sender thread (started by the first post) sends what is
    // queued as one requestAll and drops the replies. False when the
    // connection is over, or when the thread cannot start (logged).
    bool post(std::string text);

    // The two halves of request, for a caller that waits on several
    // connections against one deadline: hold lockRequests() around both,
    // and await one reply for every request sent, in order.
    std::unique_lock<std::mutex> lockRequests() { return std::unique_lock<std::mutex>(requestMutex_); }
    bool sendRequest(std::string_view text);
    bool awaitReply(Deadline deadline, std::string& reply);

    // Tests: called on the requesting thread by every request sent (null
    // removes it), to tell which threads wait on a peer.
    using RequestHook = void (*)();
    static void setRequestHook(RequestHook hook);

    // The owner closes the connection: the receive thread ends without
    // calling the handler's closed, and waiting requests give up. False when
    // the thread had ended on its own before, and so tells the handler.
    bool close();

    // Before start: a connection that has sent no valid message (a request
    // the handler understood, or the reply to a request of ours) within
    // this time of its construction is closed, as if the peer had ended it.
    void closeUnlessValidWithin(std::chrono::milliseconds limit);
    // Tests: before start, another limit for finishing a message begun.
    void setPartialMessageLimit(std::chrono::milliseconds limit) { partialMessageLimit_ = limit; }
    // Tests: before start, another limit for a request's reply.
    void setReplyLimit(std::chrono::milliseconds limit) { replyLimit_ = limit; }
    // Whether a valid message came, and when the last one did (the
    // construction while none has).
    bool hasSentValidMessage() const { return validMessage_.load(); }
    std::chrono::steady_clock::time_point lastValidMessage() const;

    AddressIPv4 peerAddress() const { return peer_; }
    // True on this socket's own receive thread.
    bool onReceiveThread() const { return thread_.isCurrent(); }
    // Replies still to be discarded for requests that timed out.
    int staleReplies() const;

private:
    void receiveLoop();
    void sendLoop();
    // Waits for bytes until the first valid message's limit (while none has
    // come) or the partial message's; false when a limit passed.
    bool waitForBytes(std::chrono::steady_clock::time_point partialSince);
    void noteValidMessage();
    void takeMessage(const char* message, std::size_t length);
    void takeReply(char kind, std::string text);
    void finishReceiving();

    platform::SocketHandle handle_;
    NetworkPeer& handler_;
    AddressIPv4 peer_;
    int sendBufferSize_ = 0;
    int receiveBufferSize_ = 0;

    std::mutex sendMutex_;
    // A send failed: the stream is broken, nothing more is sent and the
    // requests still buffered are dropped.
    std::atomic<bool> broken_{false};
    // The peer sent what the protocol has not: the rest is not read. Receive
    // thread only.
    bool rejected_ = false;
    std::atomic<bool> validMessage_{false};
    std::atomic<std::chrono::steady_clock::rep> lastValidMessage_;
    std::chrono::steady_clock::duration firstValidMessageLimit_{0};  // 0: none
    std::chrono::steady_clock::duration partialMessageLimit_{partialMessageLimit};
    std::chrono::steady_clock::duration replyLimit_{std::chrono::milliseconds(replyTimeoutMs)};
    std::mutex requestMutex_;

    // The hand-over between the receive thread and a waiting request.
    mutable std::mutex stateMutex_;
    std::condition_variable replyArrived_;
    std::condition_variable launchedChanged_;
    bool launched_ = false;
    bool closing_ = false;
    bool ended_ = true;  // no receive thread runs (yet, or any more)
    int expected_ = 0;   // replies due to requests that still wait for them
    int stale_ = 0;
    std::deque<std::string> replies_;  // arrived, not yet taken, in order
    // Posted requests the sender thread has not taken yet.
    std::vector<std::string> posted_;
    std::condition_variable postedChanged_;

    platform::Thread thread_;
    platform::Thread sender_;
};

#endif

#include "network/Socket.h"

#include "network/MessageReassembler.h"

#include "framework/Log.h"
#include "framework/Reporters.h"
#include "platform/SocketErrors.h"


static_assert(Socket::maximumMessage == MessageReassembler::capacity, "what is sent must fit what is received");

namespace {
constexpr std::size_t headerLength = MessageReassembler::headerLength;
constexpr int timedOutError = 10060;
std::atomic<Socket::RequestHook> requestHook{nullptr};
}  // namespace

void Socket::setRequestHook(RequestHook hook) { requestHook.store(hook); }

Socket::Socket(platform::SocketHandle handle, NetworkPeer& handler)
    : handle_(handle), handler_(handler), lastValidMessage_(std::chrono::steady_clock::now().time_since_epoch().count()) {
    platform::Ipv4Bytes peer{0, 0, 0, 0};
    if (reportSocketError(platform::peerAddress(handle_, peer), __FILE__, __LINE__)) peer_ = AddressIPv4(peer);
    reportSocketError(platform::socketBufferSizes(handle_, sendBufferSize_, receiveBufferSize_), __FILE__, __LINE__);
    reportSocketError(platform::setSendTimeout(handle_, sendTimeoutMs), __FILE__, __LINE__);
}

Socket::~Socket() {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        closing_ = true;
        postedChanged_.notify_all();
    }
    if (thread_.running()) {
        if (thread_.isCurrent()) {
            thread_.detach();
        } else {
            platform::shutdownSocket(handle_);
            thread_.join();
        }
    }
    // Its sends fail and its waits end once the receive thread has (which
    // the shut-down socket brings about, also when the destructor runs on
    // that thread: it has ended its loop by then).
    sender_.join();
    reportSocketError(platform::closeSocket(handle_), __FILE__, __LINE__);
}

bool Socket::start() {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        ended_ = false;
    }
    if (!thread_.start([this] { receiveLoop(); })) {
        logMessage("Thread creation failed.", __FILE__, __LINE__);
        std::lock_guard<std::mutex> lock(stateMutex_);
        ended_ = true;
        return false;
    }
    // The thread may end its own socket: it starts reading only once the
    // thread object is complete.
    std::lock_guard<std::mutex> lock(stateMutex_);
    launched_ = true;
    launchedChanged_.notify_all();
    return true;
}

bool Socket::send(std::string_view text, const char* header) {
    const std::size_t length = headerLength + text.size() + 1;
    if (length > maximumMessage) {
        logMessage("Message too big to send.", __FILE__, __LINE__);
        return false;
    }
    std::string message;
    message.reserve(length);
    message.append(header, headerLength);
    message.append(text);
    message.push_back('\0');

    std::lock_guard<std::mutex> lock(sendMutex_);
    if (broken_.load()) return false;
    std::size_t sent = 0;
    while (sent < length) {
        const long count = platform::sendBytes(handle_, message.data() + sent, length - sent);
        if (count <= 0) {
            const bool timedOut = platform::lastSocketError() == timedOutError;
            reportSocketError(-1, __FILE__, __LINE__);
            if (sent > 0 || timedOut) logMessage("Could not sent all bytes.", __FILE__, __LINE__);
            // The stream is broken (or the peer does not read): the peer
            // loses the connection, and the handler hears of it.
            broken_.store(true);
            platform::shutdownSocket(handle_);
            return false;
        }
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

bool Socket::request(std::string_view text, std::string& reply) {
    auto lock = lockRequests();
    if (!sendRequest(text)) {
        reply.clear();
        return false;
    }
    return awaitReply(std::chrono::steady_clock::now() + replyLimit_, reply);
}

void Socket::requestAll(const std::vector<std::string>& texts, std::vector<std::optional<std::string>>& replies) {
    replies.assign(texts.size(), std::nullopt);
    auto lock = lockRequests();
    std::vector<std::size_t> sent;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!sendRequest(texts[i])) break;
        sent.push_back(i);
    }
    const Deadline deadline = std::chrono::steady_clock::now() + replyLimit_;
    std::string reply;
    for (std::size_t i : sent) {
        if (awaitReply(deadline, reply)) replies[i] = std::move(reply);
    }
}

bool Socket::post(std::string text) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (ended_ || closing_) return false;
    if (!sender_.running() && !sender_.start([this] { sendLoop(); })) {
        logMessage("Thread creation failed.", __FILE__, __LINE__);
        return false;
    }
    posted_.push_back(std::move(text));
    postedChanged_.notify_all();
    return true;
}

void Socket::sendLoop() {
    std::vector<std::string> texts;
    std::vector<std::optional<std::string>> dropped;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(stateMutex_);
            postedChanged_.wait(lock, [this] { return !posted_.empty() || closing_ || ended_; });
            if (closing_ || ended_) return;
            texts.clear();
            texts.swap(posted_);
        }
        // All that came meanwhile share one round trip and one deadline.
        requestAll(texts, dropped);
    }
}

bool Socket::sendRequest(std::string_view text) {
    if (RequestHook hook = requestHook.load()) hook();
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (ended_) return false;
        ++expected_;
    }
    if (send(text, "QRTMA")) return true;
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Nothing went (or the stream broke, which ends the receive thread and
    // every wait): no reply is due.
    if (expected_ > 0) --expected_;
    return false;
}

bool Socket::awaitReply(Deadline deadline, std::string& reply) {
    std::unique_lock<std::mutex> lock(stateMutex_);
    replyArrived_.wait_until(lock, deadline, [this] { return !replies_.empty() || ended_; });
    if (!replies_.empty()) {
        reply = std::move(replies_.front());
        replies_.pop_front();
        return true;
    }
    reply.clear();
    // Its reply may still come; it answers this request, not the next.
    if (expected_ > 0) {
        --expected_;
        if (!ended_) ++stale_;
    }
    return false;
}

bool Socket::close() {
    bool told;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // The receive thread tells the handler when it ended before any close.
        told = ended_ && !closing_;
        closing_ = true;
        postedChanged_.notify_all();
    }
    platform::shutdownSocket(handle_);
    return !told;
}

void Socket::closeUnlessValidWithin(std::chrono::milliseconds limit) { firstValidMessageLimit_ = limit; }

std::chrono::steady_clock::time_point Socket::lastValidMessage() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastValidMessage_.load()));
}

void Socket::noteValidMessage() {
    lastValidMessage_.store(std::chrono::steady_clock::now().time_since_epoch().count());
    validMessage_.store(true);
}

bool Socket::waitForBytes(std::chrono::steady_clock::time_point partialSince) {
    using Clock = std::chrono::steady_clock;
    const bool firstDue = firstValidMessageLimit_.count() != 0 && !validMessage_.load();
    const bool partial = partialSince != Clock::time_point();
    if (!firstDue && !partial) return true;
    Clock::time_point deadline = Clock::time_point::max();
    if (firstDue) deadline = lastValidMessage() + firstValidMessageLimit_;
    if (partial) deadline = std::min(deadline, partialSince + partialMessageLimit_);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        // Bytes, a close or a failure: the read tells.
        if (platform::waitReadable(handle_, static_cast<int>(left.count()) + 1) != 0) return true;
    }
}

int Socket::staleReplies() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return stale_;
}

void Socket::receiveLoop() {
    {
        std::unique_lock<std::mutex> lock(stateMutex_);
        launchedChanged_.wait(lock, [this] { return launched_; });
    }
    // What this connection logs is limited by place, whatever the texts.
    const PeerLogLimit limit;
    MessageReassembler messages;
    // When the bytes of an unfinished message began to wait for the rest.
    std::chrono::steady_clock::time_point partialSince;
    for (;;) {
        // A connection that never says anything valid, or that leaves a
        // message unfinished, holds a slot of the server's list (and this
        // thread) for nothing: it ends at its limit.
        if (!waitForBytes(partialSince)) break;
        const long count = platform::receiveBytes(handle_, messages.space(), messages.room());
        if (count <= 0) break;
        std::size_t completed = 0;
        const bool more = messages.received(static_cast<std::size_t>(count), [this, &completed](const char* message,
                                                                                               std::size_t length) {
            ++completed;
            takeMessage(message, length);
        });
        if (!more) {
            logMessage("received alien message.", __FILE__, __LINE__);
            break;
        }
        if (broken_.load() || rejected_) break;
        if (messages.waiting() == 0) {
            partialSince = {};
        } else if (completed > 0 || partialSince == std::chrono::steady_clock::time_point()) {
            partialSince = std::chrono::steady_clock::now();
        }
    }
    finishReceiving();
}

void Socket::takeMessage(const char* message, std::size_t length) {
    if (broken_.load() || rejected_) return;
    std::string_view text;
    switch (MessageReassembler::kindOf(message, length, text)) {
    case MessageReassembler::Kind::reply:
        takeReply('A', std::string(text));
        break;
    case MessageReassembler::Kind::binaryReply:
        takeReply('B', std::string(text));
        break;
    case MessageReassembler::Kind::request: {
        std::string reply;
        const bool understood = handler_.received(*this, std::string(text), reply);
        // Counted before the reply goes: a peer that has its answer is no
        // longer a connection that never spoke.
        if (understood) noteValidMessage();
        send(reply, "QRTRA");
        rejected_ = !understood;
        break;
    }
    case MessageReassembler::Kind::binaryRequest:
        // Answered all the same, so that requests and replies stay paired.
        logMessage("Binary messages not yet supported.", __FILE__, __LINE__);
        send("", "QRTRA");
        break;
    case MessageReassembler::Kind::alien:
        logMessage("received alien message.", __FILE__, __LINE__);
        rejected_ = true;
        break;
    }
}

void Socket::takeReply(char kind, std::string text) {
    if (kind == 'B') {
        // No request of ours asks for one: it answers nothing.
        logMessage("Binary messages not yet supported.", __FILE__, __LINE__);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (stale_ > 0) {
            --stale_;
            noteValidMessage();
            return;
        }
        if (expected_ > 0) {
            --expected_;
            replies_.push_back(std::move(text));
            replyArrived_.notify_all();
            noteValidMessage();
            return;
        }
    }
    logMessage("received alien message.", __FILE__, __LINE__);
    rejected_ = true;
}

void Socket::finishReceiving() {
    // The connection is over whatever ended it: the peer sees the close
    // now, even while the socket waits to be deleted.
    platform::shutdownSocket(handle_);
    bool closing;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        closing = closing_;
        ended_ = true;
        replyArrived_.notify_all();
        postedChanged_.notify_all();
    }
    // The handler may delete this socket; nothing of it is touched after.
    if (!closing) handler_.closed(*this);
}

#include "NetworkTestSupport.h"

#include "network/Socket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace network_testing {

int logCount(const std::string& message) {
    int count = 0;
    for (const auto& text : testing_support::logTexts()) {
        if (text.size() >= message.size() && text.compare(text.size() - message.size(), message.size(), message) == 0) {
            ++count;
        }
    }
    return count;
}

bool eventually(const std::function<bool()>& condition, int boundMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TrackInfoClient::LinkUp linkUpTriedAgainWhileUnanswered(const std::function<TrackInfoClient::LinkUp()>& attempt,
                                                        const std::function<void()>& again) {
    TrackInfoClient::LinkUp outcome = attempt();
    for (int tried = 1; tried < 5 && outcome.reason == "Cannot connect. Cannot send message."; ++tried) {
        std::printf("a request went unanswered within its second: the link-up is tried again\n");
        again();
        outcome = attempt();
    }
    return outcome;
}

namespace {
std::mutex requestersMutex;
std::vector<std::thread::id> requesters;
void recordRequester() {
    std::lock_guard lock(requestersMutex);
    requesters.push_back(std::this_thread::get_id());
}
}  // namespace

RequestThreads::RequestThreads() {
    {
        std::lock_guard lock(requestersMutex);
        requesters.clear();
    }
    Socket::setRequestHook(recordRequester);
}

RequestThreads::~RequestThreads() { Socket::setRequestHook(nullptr); }

int RequestThreads::from(std::thread::id thread) const {
    std::lock_guard lock(requestersMutex);
    return static_cast<int>(std::count(requesters.begin(), requesters.end(), thread));
}

int RequestThreads::count() const {
    std::lock_guard lock(requestersMutex);
    return static_cast<int>(requesters.size());
}

FullListener::FullListener() {
    listening_ = platform::openTcpSocket();
    EXPECT_EQ(platform::bindToAnyAddress(listening_, 0), 0);
    EXPECT_EQ(platform::listenOn(listening_, 0), 0);
    EXPECT_EQ(platform::localPort(listening_, port_), 0);
    // Connections nobody accepts fill the queue; the first that cannot
    // finish within a short while shows it is full.
    for (int i = 0; i < 16; ++i) {
        const platform::SocketHandle handle = platform::openTcpSocket();
        queued_.push_back(handle);
        if (platform::connectTo(handle, loopback.bytes(), port_, 200) != 0) return;
    }
    ADD_FAILURE() << "the listener's queue never filled";
}

FullListener::~FullListener() {
    for (platform::SocketHandle handle : queued_) platform::closeSocket(handle);
    platform::closeSocket(listening_);
}

LoopbackPair::LoopbackPair() {
    const platform::SocketHandle listening = platform::openTcpSocket();
    int port = 0;
    EXPECT_EQ(platform::bindToAnyAddress(listening, 0), 0);
    EXPECT_EQ(platform::listenOn(listening, 1), 0);
    EXPECT_EQ(platform::localPort(listening, port), 0);
    first = platform::openTcpSocket();
    EXPECT_EQ(platform::connectTo(first, {127, 0, 0, 1}, port, 5000), 0);
    second = platform::acceptConnection(listening);
    EXPECT_NE(second, platform::invalidSocket);
    platform::closeSocket(listening);
}

LoopbackPair::~LoopbackPair() {
    if (first != platform::invalidSocket) platform::closeSocket(first);
    if (second != platform::invalidSocket) platform::closeSocket(second);
}

std::vector<std::string> readRawMessages(platform::SocketHandle handle, std::size_t count) {
    std::vector<std::string> messages;
    std::string data;
    char buffer[65536];
    while (messages.size() < count) {
        const long received = platform::receiveBytes(handle, buffer, sizeof buffer);
        if (received <= 0) break;
        data.append(buffer, static_cast<std::size_t>(received));
        std::size_t zero;
        while (messages.size() < count && (zero = data.find('\0')) != std::string::npos) {
            messages.push_back(data.substr(0, zero));
            data.erase(0, zero + 1);
        }
    }
    return messages;
}

platform::SocketHandle connectFrom(const platform::Ipv4Bytes& source, int port) {
    const platform::SocketHandle handle = platform::openTcpSocket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    std::memcpy(&address.sin_addr.s_addr, source.data(), 4);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        platform::connectTo(handle, {127, 0, 0, 1}, port, 5000) != 0) {
        ADD_FAILURE() << "cannot connect from " << AddressIPv4(source).toString();
        platform::closeSocket(handle);
        return platform::invalidSocket;
    }
    return handle;
}

bool closedWithin(platform::SocketHandle handle, int boundMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || platform::waitReadable(handle, static_cast<int>(left.count())) != 1) return false;
        if (platform::receiveBytes(handle, buffer, sizeof buffer) <= 0) return true;
    }
}

std::string rawRequest(platform::SocketHandle handle, const std::string& text) {
    const std::string message = "QRTMA" + text + std::string(1, '\0');
    if (platform::sendBytes(handle, message.data(), message.size()) != static_cast<long>(message.size())) return "";
    const auto replies = readRawMessages(handle, 1);
    return replies.empty() ? "" : replies[0];
}

DelayingRelay::DelayingRelay(int serverPort, std::chrono::milliseconds delay) : delay_(delay), serverPort_(serverPort) {
    listening_ = platform::openTcpSocket();
    EXPECT_EQ(platform::bindToAnyAddress(listening_, 0), 0);
    EXPECT_EQ(platform::listenOn(listening_, 1), 0);
    EXPECT_EQ(platform::localPort(listening_, port_), 0);
    accepting_ = std::thread([this] {
        client_ = platform::acceptConnection(listening_);
        if (client_ == platform::invalidSocket) return;
        server_ = platform::openTcpSocket();
        EXPECT_EQ(platform::connectTo(server_, loopback.bytes(), serverPort_, 5000), 0);
        start(up_, client_, server_);
        start(down_, server_, client_);
    });
}

DelayingRelay::~DelayingRelay() {
    platform::shutdownSocket(listening_);
    accepting_.join();
    for (Direction* direction : {&up_, &down_}) {
        if (direction->from != platform::invalidSocket) platform::shutdownSocket(direction->from);
        if (direction->reader.joinable()) direction->reader.join();
        if (direction->sender.joinable()) direction->sender.join();
    }
    for (auto handle : {listening_, client_, server_}) {
        if (handle != platform::invalidSocket) platform::closeSocket(handle);
    }
}

void DelayingRelay::start(Direction& direction, platform::SocketHandle from, platform::SocketHandle to) {
    direction.from = from;
    direction.to = to;
    direction.reader = std::thread([this, &direction] { read(direction); });
    direction.sender = std::thread([&direction] { send(direction); });
}

void DelayingRelay::read(Direction& direction) {
    char buffer[65536];
    for (;;) {
        const long count = platform::receiveBytes(direction.from, buffer, sizeof buffer);
        std::lock_guard<std::mutex> lock(direction.mutex);
        if (count <= 0) {
            direction.ended = true;
            direction.ready.notify_all();
            return;
        }
        direction.queue.emplace_back(std::chrono::steady_clock::now() + delay_.load(),
                                     std::string(buffer, static_cast<std::size_t>(count)));
        direction.ready.notify_all();
    }
}

void DelayingRelay::send(Direction& direction) {
    std::unique_lock<std::mutex> lock(direction.mutex);
    for (;;) {
        direction.ready.wait(lock, [&] { return direction.ended || !direction.queue.empty(); });
        if (direction.queue.empty()) break;
        const auto due = direction.queue.front().first;
        if (std::chrono::steady_clock::now() < due) {
            direction.ready.wait_until(lock, due);
            continue;
        }
        const std::string chunk = std::move(direction.queue.front().second);
        direction.queue.pop_front();
        lock.unlock();
        for (std::size_t sent = 0; sent < chunk.size();) {
            const long count = platform::sendBytes(direction.to, chunk.data() + sent, chunk.size() - sent);
            if (count <= 0) break;
            sent += static_cast<std::size_t>(count);
        }
        lock.lock();
    }
    platform::shutdownSocket(direction.to);
}

bool RecordingPeer::received(Socket&, const std::string& text, std::string& reply) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
    }
    reply = answer(text);
    return true;
}

void RecordingPeer::closed(Socket&) { closed_.fetch_add(1); }

std::vector<std::string> RecordingPeer::texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

bool RecordingServerListener::received(NetworkServer&, const AddressIPv4&, const std::string& text,
                                       std::string& reply) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
    }
    reply = answer(text);
    return true;
}

void RecordingServerListener::disconnected(NetworkServer&, const AddressIPv4& peer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        peers_.push_back(peer);
    }
    disconnected_.fetch_add(1);
}

std::vector<std::string> RecordingServerListener::texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

std::vector<AddressIPv4> RecordingServerListener::peers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peers_;
}

bool RecordingClientListener::received(NetworkClient&, const std::string& text, std::string& reply) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
    }
    reply = answer(text);
    return true;
}

std::vector<std::string> RecordingClientListener::texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

FakeHost::FakeHost(std::int64_t base, Origin origin, int firstIndex, int beatCount, std::int64_t gridStart,
                   std::int32_t beatLength)
    : base_(base),
      origin_(origin),
      firstIndex_(firstIndex),
      beatCount_(beatCount),
      gridStart_(gridStart),
      beatLength_(beatLength) {}

std::int64_t FakeHost::currentSampleTime() {
    std::int64_t time = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (frozen_ >= 0) {
            time = frozen_;
        } else {
            const auto elapsed = std::chrono::steady_clock::now() - origin_;
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
            time = base_ + us * 441 / 10000;
        }
    }
    if (const auto hold = hold_.load(); hold.count() > 0) std::this_thread::sleep_for(hold);
    return time;
}

void FakeHost::freezeAt(std::int64_t sampleTime) {
    std::lock_guard<std::mutex> lock(mutex_);
    frozen_ = sampleTime;
}

TrackBeat FakeHost::gridBeat(int index) const {
    TrackBeat beat;
    beat.index = index;
    beat.position = gridStart_ + static_cast<std::int64_t>(index - firstIndex_) * beatLength_;
    beat.length = beatLength_;
    return beat;
}

int FakeHost::currentBeatIndex() {
    int index = 0;
    tryBeatIndexAt(currentSampleTime(), index);
    return index;
}

TrackBeat FakeHost::beatAt(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    return gridBeat(index);
}

bool FakeHost::tryBeatIndexAt(std::int64_t sampleTime, int& index) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t end = gridStart_ + static_cast<std::int64_t>(beatCount_) * beatLength_;
    if (sampleTime < gridStart_ || sampleTime >= end) return false;
    index = firstIndex_ + static_cast<int>((sampleTime - gridStart_) / beatLength_);
    return true;
}

bool FakeHost::tryBeatAt(int index, TrackBeat& beat) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < firstIndex_ || index > firstIndex_ + beatCount_ - 1) return false;
    beat = gridBeat(index);
    return true;
}

void FakeHost::notifyMainWindow(int kind, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    notifications_.emplace_back(kind, value);
}

std::vector<std::pair<int, int>> FakeHost::notifications() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notifications_;
}

PythonPeer::PythonPeer(std::vector<std::string> arguments)
    : thread_([this, arguments] { output_ = testing_support::runPython("network/raw_peer.py", arguments); }) {}

PythonPeer::~PythonPeer() { output(); }

std::string PythonPeer::output() {
    if (!joined_) {
        thread_.join();
        joined_ = true;
    }
    return output_;
}

PythonServer::PythonServer() {
    const std::string portFile = directory_.file("port");
    peer_ = std::make_unique<PythonPeer>(std::vector<std::string>{"serve", portFile});
    struct stat status {};
    EXPECT_TRUE(eventually([&] { return ::stat(portFile.c_str(), &status) == 0; }));
    port_ = std::atoi(testing_support::readFile(portFile).c_str());
}

}  // namespace network_testing

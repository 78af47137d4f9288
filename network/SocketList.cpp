#include "network/SocketList.h"

SocketList::~SocketList() { clear(); }

bool SocketList::add(std::unique_ptr<Socket>& socket) {
    std::vector<std::unique_ptr<Socket>> retired;
    std::lock_guard<std::mutex> lock(mutex_);
    retired.swap(retired_);  // deleted after the lock is released
    for (auto& slot : slots_) {
        if (!slot) {
            slot = std::move(socket);
            return true;
        }
    }
    return false;
}

bool SocketList::remove(Socket* socket) {
    std::unique_ptr<Socket> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& slot : slots_) {
            if (slot.get() == socket && socket != nullptr) {
                taken = std::move(slot);
                if (taken->onReceiveThread()) retired_.push_back(std::move(taken));
                return true;
            }
        }
    }
    // Deleted here, outside the lock: a socket deleted from another thread
    // waits for its receive thread, which may be waiting for this lock.
    return taken != nullptr;
}

std::unique_ptr<Socket> SocketList::takeIdlestFor(const AddressIPv4& peer, int perAddress) {
    std::lock_guard<std::mutex> lock(mutex_);
    int listed = 0;
    int sameAddress = 0;
    for (const auto& slot : slots_) {
        if (!slot) continue;
        ++listed;
        if (slot->peerAddress() == peer) ++sameAddress;
    }
    // A peer at its limit gives up one of its own, so that it cannot push
    // others out; otherwise a full list gives up its idlest.
    const bool ofPeer = sameAddress >= perAddress;
    if (!ofPeer && listed < slotCount) return nullptr;
    const auto idler = [](const Socket& a, const Socket& b) {
        if (a.hasSentValidMessage() != b.hasSentValidMessage()) return !a.hasSentValidMessage();
        return a.lastValidMessage() < b.lastValidMessage();
    };
    std::unique_ptr<Socket>* chosen = nullptr;
    for (auto& slot : slots_) {
        if (!slot || (ofPeer && !(slot->peerAddress() == peer))) continue;
        if (chosen == nullptr || idler(*slot, **chosen)) chosen = &slot;
    }
    if (chosen == nullptr) return nullptr;
    return std::move(*chosen);
}

void SocketList::clear() {
    std::array<std::unique_ptr<Socket>, slotCount> taken;
    std::vector<std::unique_ptr<Socket>> retired;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken.swap(slots_);
        retired.swap(retired_);
    }
}

int SocketList::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const auto& slot : slots_) count += slot ? 1 : 0;
    return count;
}

void SocketList::walk(const std::function<void(const std::vector<Socket*>&)>& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Socket*> sockets;
    for (const auto& slot : slots_) {
        if (slot) sockets.push_back(slot.get());
    }
    body(sockets);
}

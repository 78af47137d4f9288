/*
 * Implements wave output over a backend stream. Writers queue prepared headers in pending_, and
 * the stream's thread plays them through pull and moves finished ones to done_. A completion
 * thread marks those headers done and calls the client callback with them. The first write after
 * open or reset starts the stream, with a period equal to that header's frame count. queued_
 * counts headers from write until their done callback and is capped at queueCapacity, so neither
 * ring can overflow. reset stops the stream and hands back every queued header, waiting for all of
 * their callbacks; close resets, ends the completion thread and deletes the handle.
 */
#include "platform/audio/WaveOutHandle.h"

#include <chrono>
#include <cstring>
#include <system_error>

namespace platform::audio {

WaveOutHandle::WaveOutHandle(const WaveFormat& format, WaveOutCallback callback, void* instance)
    : format_(format),
      frameBytes_(bytesPerFrame(format)),
      silence_(silenceByte(format)),
      callback_(callback),
      instance_(instance) {}

WaveOutHandle::~WaveOutHandle() = default;

AudioResult WaveOutHandle::open(const StreamOpener& opener, const WaveFormat& format, WaveOutCallback callback,
                                void* instance, WaveOutHandle*& handle) {
    // handle stays null on every failure; on an early return the unique_ptr deletes the half-built
    // object.
    handle = nullptr;
    if (bytesPerFrame(format) <= 0) return resultBadFormat;
    std::unique_ptr<WaveOutHandle> made(new WaveOutHandle(format, callback, instance));
    // The new handle is the stream's pull source; the stream is only started by the first write.
    if (AudioResult result = opener(*made, made->stream_); result != resultOk) return result;
    try {
        made->completion_ = std::thread([raw = made.get()] { raw->completionLoop(); });
    } catch (const std::system_error& error) {
        setBackendFailure(std::string("Cannot start the completion thread: ") + error.what());
        return resultBackendError;
    }
    handle = made.release();
    return resultOk;
}

AudioResult WaveOutHandle::prepare(WaveHeader* header) {
    // A header with null data is accepted only when its length is zero.
    if (header == nullptr || (header->data == nullptr && header->bufferLength > 0)) return resultInvalidCall;
    if ((header->flags & headerInQueue) != 0) return resultInvalidCall;
    header->flags |= headerPrepared;
    return resultOk;
}

AudioResult WaveOutHandle::unprepare(WaveHeader* header) {
    if (header == nullptr || (header->flags & headerInQueue) != 0) return resultInvalidCall;
    header->flags &= ~headerPrepared;
    return resultOk;
}

AudioResult WaveOutHandle::write(WaveHeader* header) {
    if (header == nullptr) return resultInvalidCall;
    std::lock_guard lock(writers_);
    // Lengths must be whole frames: at 4 bytes per frame, 4098 is refused.
    if ((header->flags & headerPrepared) == 0 || (header->flags & headerInQueue) != 0 ||
        header->bufferLength % static_cast<std::uint32_t>(frameBytes_) != 0) {
        return resultInvalidCall;
    }
    // At 64 queued headers write returns resultOutOfMemory until a done callback frees a slot.
    if (queued_.load() >= static_cast<int>(queueCapacity)) return resultOutOfMemory;
    header->flags = (header->flags & ~headerDone) | headerInQueue;
    queued_.fetch_add(1);
    if (resetting_) {
        // Written while a reset runs: that reset returns it too. Until the
        // stream has stopped, pull may still be handing headers back, and
        // the hand-back queue takes one producer at a time: the header joins
        // the pending ones, which the reset hands back once pull is over.
        if (pullRunning_) {
            pending_.push(header);  // never full: queued_ bounds it
        } else {
            handBack(header);
            doneSignal_.set();
        }
        return resultOk;
    }
    pending_.push(header);  // never full: queued_ bounds it
    // started_ is false at first and again after each reset, so the next write restarts the stream
    // with its own frame count.
    if (!started_) {
        const int periodFrames = static_cast<int>(header->bufferLength) / frameBytes_;
        if (AudioResult result = stream_->start(periodFrames); result != resultOk) {
            // Nothing pulls yet, so this thread may take it back.
            WaveHeader* taken = nullptr;
            while (pending_.pop(taken)) {
                taken->flags &= ~headerInQueue;
                queued_.fetch_sub(1);
            }
            return result;
        }
        started_ = true;
    }
    return resultOk;
}

void WaveOutHandle::handBack(WaveHeader* header) {
    // Counted before the push, so a waiter cannot see zero while the header still sits in done_.
    inDelivery_.fetch_add(1);
    done_.push(header);  // never full: queued_ bounds it
}

void WaveOutHandle::pull(std::uint8_t* out, int frames) {
    // Copies across header boundaries: if 1000 bytes are wanted and 300 are left in current_, it
    // copies 300, then 700 from the next header.
    const std::size_t bytes = static_cast<std::size_t>(frames) * static_cast<std::size_t>(frameBytes_);
    std::size_t position = 0;
    bool handedBack = false;
    while (position < bytes) {
        if (current_ == nullptr) {
            if (!pending_.pop(current_)) {
                // The rest of the buffer is silence, and one underrun is counted per call that
                // runs dry.
                std::memset(out + position, silence_, bytes - position);
                stream_->countUnderrun();
                break;
            }
            offset_ = 0;
        }
        const std::size_t left = current_->bufferLength - offset_;
        const std::size_t count = left < bytes - position ? left : bytes - position;
        std::memcpy(out + position, current_->data + offset_, count);
        position += count;
        offset_ += static_cast<std::uint32_t>(count);
        if (offset_ >= current_->bufferLength) {
            handBack(current_);
            current_ = nullptr;
            handedBack = true;
        }
    }
    // Signals at most once per call, and only when some header finished.
    if (handedBack) doneSignal_.set();
}

bool WaveOutHandle::settle(std::int64_t guardMs) {
    // Usually the completion thread is done within microseconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(30);
    while (inDelivery_.load() != 0 && std::chrono::steady_clock::now() < until) __builtin_ia32_pause();
    std::unique_lock lock(deliveredMutex_);
    // Returns true once every handed-back header has passed its callback, or false after guardMs.
    return delivered_.wait_for(lock, std::chrono::milliseconds(guardMs), [this] { return inDelivery_.load() == 0; });
}

void WaveOutHandle::completionLoop() {
    // Stored first, so reset or close called from inside a callback is refused instead of waiting
    // on this thread.
    completionId_.store(std::this_thread::get_id());
    callback_(this, waveOutOpened, instance_, nullptr);
    while (true) {
        WaveHeader* header = nullptr;
        while (done_.pop(header)) {
            // The flags and queued_ are updated before the callback, so the callback may write the
            // header again at once.
            header->flags = (header->flags & ~headerInQueue) | headerDone;
            queued_.fetch_sub(1);
            callback_(this, waveOutDone, instance_, header);
            {
                std::lock_guard lock(deliveredMutex_);
                // The decrement happens under the mutex, so a waiter that has just tested the
                // predicate cannot miss the notify.
                inDelivery_.fetch_sub(1);
            }
            delivered_.notify_all();
        }
        // The loop ends only when closing and done_ is empty, so headers returned by close's reset
        // get their done callbacks before the closed message.
        if (closing_.load() && done_.empty()) break;
        // Headers come back one period apart; a short look first spares
        // the wake-up when the next is about due.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (done_.empty() && !closing_.load() && std::chrono::steady_clock::now() < until) __builtin_ia32_pause();
        if (!done_.empty()) continue;
        doneSignal_.wait();
    }
    callback_(this, waveOutClosed, instance_, nullptr);
}

AudioResult WaveOutHandle::reset() {
    // Waiting for delivery on the completion thread would wait on itself.
    if (onCompletionThread()) return resultInvalidCall;
    {
        std::lock_guard lock(writers_);
        // Set before stopping, so a write during the stop queues its header instead of starting
        // the stream.
        resetting_ = true;
    }
    stream_->stop();
    // From here nothing pulls, so this thread takes pull's side.
    {
        std::lock_guard lock(writers_);
        pullRunning_ = false;
        started_ = false;
        if (current_ != nullptr) {
            // A partly played header goes back whole; the next header taken by pull resets
            // offset_.
            handBack(current_);
            current_ = nullptr;
        }
        WaveHeader* header = nullptr;
        while (pending_.pop(header)) handBack(header);
    }
    doneSignal_.set();
    // This includes headers written while the reset ran.
    waitUntilDelivered();
    std::lock_guard lock(writers_);
    resetting_ = false;
    pullRunning_ = true;
    return resultOk;
}

void WaveOutHandle::waitUntilDelivered() {
    std::unique_lock lock(deliveredMutex_);
    delivered_.wait(lock, [this] { return inDelivery_.load() == 0; });
}

AudioResult WaveOutHandle::close() {
    // reset's result is not checked. The completion thread is joined before the stream and the
    // object are destroyed, because it still uses callback_ and this.
    if (onCompletionThread()) return resultInvalidCall;
    reset();
    closing_.store(true);
    doneSignal_.set();
    completion_.join();
    stream_.reset();
    delete this;
    return resultOk;
}

}  // namespace platform::audio

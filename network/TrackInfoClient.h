// Makes the server's beats usable on the local sample clock while this
// instance is a client: measures the offset between the two sample clocks
// once, finds the server beat that matches the local beat about to start,
// and then answers the beat grid's questions with the server's beats,
// translated. Sample times are frames at 44100 Hz.
//
// The answers come from a store of the server's beats (BeatStore), never
// from the network: the grid is asked from render threads and from the
// drawing under the application's deck lock, and neither may wait for a
// peer. A thread of the link's own fills the store with the "PIB" and "GB"
// questions, from the current beat to a few seconds past what the display
// shows, and fetches again every beat a "UPD" names; a question the store
// cannot answer is not answered, and the grid falls back to its own beats.
// Once beats reached the store the application hears of it (notification
// kind 3, or kind 2 for the beats a "UPD" named) and re-times from there.
//
// The link thread also links up: it connects and synchronises, so that the
// user-interface thread, which starts the link-up and detaches, never waits
// for the server; the application hears of the outcome (notification kind
// 0). The client's own lock guards the offsets and the store and is never
// held while waiting.
#ifndef VELKARN_NETWORK_TRACKINFOCLIENT_H
#define VELKARN_NETWORK_TRACKINFOCLIENT_H

#include "audio/deck/TrackBeat.h"
#include "audio/deck/TrackInfoApplication.h"
#include "network/AddressIPv4.h"
#include "network/BeatStore.h"
#include "network/NetworkClient.h"
#include "network/NetworkHost.h"
#include "platform/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TrackInfoClient : public TrackInfoRemote {
public:
    // The shortest and longest beats a tempo of 220 and 40 allow.
    static constexpr std::int32_t shortestBeat = 2646000 / 220;
    static constexpr std::int32_t longestBeat = 2646000 / 40;
    // The store reaches this far past the display's horizon, and at least
    // this far ahead of the current time (the renderers work three seconds
    // ahead).
    static constexpr std::int64_t marginFrames = 5 * 44100;
    static constexpr std::int64_t leastAheadFrames = 8 * 44100;
    // Beats asked in one round trip, the store's size and the time it keeps
    // behind the current one (the grid's own four minutes).
    static constexpr std::size_t beatsPerRound = 64;
    static constexpr std::size_t mostBeats = 5000;
    static constexpr std::int64_t historyFrames = 10584000;
    // The link thread looks at the time again this often when the store
    // holds all it needs.
    static constexpr int idleMs = 50;
    // After a round that brought the store nothing (every answer refused or
    // missing) the link thread waits before it asks again: first this
    // long, then twice as long each time up to the longest, until a beat
    // reaches the store; meanwhile each round asks one question. A server
    // whose answers are refused is asked a question or two a second, not
    // as fast as it answers; each cause of refusal is logged once a link.
    static constexpr int firstPauseMs = 50;
    static constexpr int longestPauseMs = 1000;
    // Tests: other pauses, for the link threads started from now on.
    void setPauses(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
        firstPause_.store(first);
        longestPause_.store(longest);
    }

    // What a link-up came to: still under way, no connection (the server
    // does not run), refused while synchronising (the reason is its text),
    // or synchronised.
    struct LinkUp {
        enum class State { underWay, notConnected, refused, synchronized };
        State state = State::underWay;
        std::string reason;
    };

    explicit TrackInfoClient(NetworkHost& host) : host_(host) {}
    // Stops the link thread.
    ~TrackInfoClient() override;

    // Waits for the link thread of the client before.
    void setNetworkClient(NetworkClient* client);
    // The user-interface thread, once the client was chosen: the link
    // thread connects the client to the server at the address, waiting as
    // connect does, synchronises (measures the clock offset and aligns the
    // beats) and goes on to fill the store; the application hears of the
    // outcome (notification kind 0), which linkUp tells: refused with
    // "Cannot connect. " + the reason. Without a client it is a fatal stop
    // "NetworkClient not yet set.", while synchronised "Already connected.".
    // A detach, with the client's disconnect, ends it: a connect or a
    // request under way gives up.
    void startLinkUp(const AddressIPv4& address);
    LinkUp linkUp() const;
    // Any thread (also the connection's own when it was lost): no longer
    // synchronised, the store emptied, the link thread told to stop; it
    // asks and tells nothing more (it is waited for by stopLinkThread, the
    // next synchronize or link-up, setNetworkClient or the destructor). A
    // link-up under way then ends refused.
    void detach();
    // Waits for the link thread to end. After a detach and the client's
    // disconnect, nothing it waits for is left.
    void stopLinkThread();
    bool isSynchronized() const;
    // Tests: whether the link thread is still at work (it ends of itself
    // after a detach, before anyone waits for it).
    bool linkThreadWorking() const { return linkThreadWorking_.load(); }

    // The local index of the server's beat at a local time; answered false
    // when not synchronised, before the first beat, or when the store holds
    // no beat there.
    std::int32_t remoteBeatIndexAt(std::int64_t sampleTime, bool& answered) override;
    // The server's beat of a local index, in local time.
    TrackBeat remoteBeat(std::int32_t index, bool& answered) override;

    // The server's beats from a local index on changed ("UPD"): they leave
    // the store and are fetched again; the application hears of it (kind
    // 2, with this index) once they were asked. Not synchronised: kind 2
    // at once.
    void beatsChangedFrom(int index);
    // The local time up to which the display shows beats.
    void setDisplayHorizon(std::int64_t sampleTime) { displayHorizon_.store(sampleTime); }

    // The eleven exchanges of the last offset measurement, in ms.
    std::vector<std::int64_t> roundTripsMs() const;
    std::int64_t timeOffset() const;
    int beatOffset() const;
    TrackBeat firstBeat() const;
    // Tests: the beats the store holds, and the link thread's rounds that
    // asked the server something.
    std::size_t storedBeats() const;
    int rounds() const;

private:
    // What one round asks: the beat index at a time, or beats.
    struct Round {
        std::optional<std::int64_t> indexAt;  // a local time
        std::vector<std::int32_t> beats;      // local indices
        std::size_t named = 0;                // the first of them, named by "UPD"s
        std::optional<std::int32_t> update;   // the lowest index "UPD"s named since the round before
    };

    // Why an answer of the server was not taken into the store.
    enum class Refusal {
        none,
        indexNotANumber,
        indexOutOfReach,
        beatNotNumbers,
        lengthOutOfRange,
        positionOutOfReach,
        beatMeetsNoFirstBeat,
        count
    };

    static std::int64_t requestNumber(NetworkClient& client, const std::string& text);
    std::int64_t measureOffset(NetworkClient& client, std::vector<std::int64_t>& roundTrips);
    static void requestBeat(NetworkClient& client, int index, std::int64_t& position, std::int32_t& length);

    // The client, with the fatal checks of startLinkUp.
    NetworkClient& clientToLink() const;
    // The offset measurement and the beat alignment; throws StringException
    // "Cannot connect. " + the reason.
    void align(NetworkClient& client);
    void linkUpLoop(NetworkClient& client, const AddressIPv4& address, std::uint64_t disconnects);
    void finishLinkUp(LinkUp outcome);
    void linkLoop(NetworkClient* client);
    // Under the lock.
    Round planRound(std::int64_t now);
    // While refused, a round asks one question: "PIB" when it has one, else
    // one beat it wants, the next above the one asked before (after the
    // highest, the lowest again), so that successive rounds walk through
    // what is wanted and a beat refused for good holds up no other. The
    // beats an update named and left unasked wait for a later round.
    void keepOneQuestion(Round& round, std::optional<std::int32_t>& probed);
    std::optional<std::int32_t> takeIndexAnswer(std::int64_t time, const std::string& reply, Refusal& why) const;
    std::optional<TrackBeat> takeBeatAnswer(std::int32_t index, const std::string& reply, Refusal& why) const;

    NetworkHost& host_;
    mutable std::mutex mutex_;
    NetworkClient* client_ = nullptr;
    bool synchronized_ = false;
    std::int64_t timeOffset_ = 0;
    int beatOffset_ = 0;
    TrackBeat firstBeat_;
    std::vector<std::int64_t> roundTrips_;

    BeatStore store_;
    std::atomic<std::int64_t> displayHorizon_{0};
    // The link thread's state (under the lock).
    bool stopping_ = true;
    LinkUp linkUp_;
    std::condition_variable wake_;
    // The beat index at the current time, as the server last told it.
    std::optional<std::int32_t> anchor_;
    // Beats a "UPD" named, to ask first; the lowest such index not yet told
    // to the application; and the lowest dropped since the round in flight
    // asked (its answers from there on may be older than the update).
    std::vector<std::int32_t> named_;
    std::optional<std::int32_t> pendingUpdate_;
    std::optional<std::int32_t> droppedSinceAsked_;
    int rounds_ = 0;
    std::atomic<std::chrono::milliseconds> firstPause_{std::chrono::milliseconds(firstPauseMs)};
    std::atomic<std::chrono::milliseconds> longestPause_{std::chrono::milliseconds(longestPauseMs)};
    std::atomic<bool> linkThreadWorking_{false};
    platform::Thread linkThread_;
};

#endif

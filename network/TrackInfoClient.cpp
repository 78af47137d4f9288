#include "network/TrackInfoClient.h"

#include "framework/Log.h"
#include "framework/StringException.h"
#include "framework/Support.h"
#include "network/NetworkCommands.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <thread>

namespace {
constexpr int exchanges = 11;
const std::string cannotSend = "Cannot send message.";
const std::string cannotSynchronize = "Cannot synchronize. Try again.";

// What a server may answer, checked before any arithmetic on it: a sample
// time within 2^53 frames either way (some 6,000 years at 44100 Hz) and a
// beat index within 2^30 either way (nine years of beats at 220 per minute).
// Sums of such values and the program's own cannot overflow 64 or 32 bits.
constexpr std::int64_t farthestSampleTime = std::int64_t{1} << 53;
constexpr std::int64_t farthestBeatIndex = std::int64_t{1} << 30;

bool plausibleSampleTime(std::int64_t time) { return time >= -farthestSampleTime && time <= farthestSampleTime; }
bool plausibleBeatIndex(std::int64_t index) { return index >= -farthestBeatIndex && index <= farthestBeatIndex; }
}  // namespace

TrackInfoClient::~TrackInfoClient() { stopLinkThread(); }

void TrackInfoClient::setNetworkClient(NetworkClient* client) {
    stopLinkThread();
    std::lock_guard<std::mutex> lock(mutex_);
    client_ = client;
}

void TrackInfoClient::stopLinkThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }
    linkThread_.join();
}

bool TrackInfoClient::isSynchronized() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return synchronized_;
}

std::int64_t TrackInfoClient::timeOffset() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeOffset_;
}

int TrackInfoClient::beatOffset() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return beatOffset_;
}

std::vector<std::int64_t> TrackInfoClient::roundTripsMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return roundTrips_;
}

TrackBeat TrackInfoClient::firstBeat() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return firstBeat_;
}

std::size_t TrackInfoClient::storedBeats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return synchronized_ ? store_.size() : 0;
}

int TrackInfoClient::rounds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rounds_;
}

void TrackInfoClient::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_ == nullptr) fatalError("NetworkClient not yet set.", __FILE__, __LINE__);
    synchronized_ = false;
    stopping_ = true;
    store_.clear();
    anchor_.reset();
    named_.clear();
    pendingUpdate_.reset();
    wake_.notify_all();
}

std::int64_t TrackInfoClient::requestNumber(NetworkClient& client, const std::string& text) {
    std::string reply;
    if (!client.request(text, reply)) throw StringException(cannotSend);
    std::int64_t value = 0;
    if (!NetworkCommands::parseInt64(reply.c_str(), value)) throw StringException(cannotSynchronize);
    return value;
}

void TrackInfoClient::requestBeat(NetworkClient& client, int index, std::int64_t& position, std::int32_t& length) {
    std::string reply;
    if (!client.request(NetworkCommands::beatRequest(index), reply)) throw StringException(cannotSend);
    if (!NetworkCommands::parseBeatReply(reply, position, length) || !plausibleSampleTime(position)) {
        throw StringException(cannotSynchronize);
    }
}

std::int64_t TrackInfoClient::measureOffset(NetworkClient& client, std::vector<std::int64_t>& roundTrips) {
    std::array<std::int64_t, exchanges> offsets{};
    for (int i = 0; i < exchanges; ++i) {
        // The millisecond clock before the sample clock: the server reads
        // its clock between the two readings of the millisecond clock, and
        // so does this side, so that half the exchange bounds the error,
        // however long this thread waits between any two steps.
        const std::int64_t before = static_cast<std::int64_t>(currentTimeMs());
        const std::int64_t local = host_.currentSampleTime();
        const std::int64_t remote = requestNumber(client, NetworkCommands::timeRequest());
        if (!plausibleSampleTime(remote)) throw StringException(cannotSynchronize);
        const std::int64_t after = static_cast<std::int64_t>(currentTimeMs());
        roundTrips.push_back(after - before);
        const std::int64_t half = ((after - before) / 2) * 44100 / 1000;
        offsets[i] = local + half - remote;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The median: slow exchanges at either end do not count.
    std::sort(offsets.begin(), offsets.end());
    return offsets[exchanges / 2];
}

NetworkClient& TrackInfoClient::clientToLink() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_ == nullptr) fatalError("NetworkClient not yet set.", __FILE__, __LINE__);
    if (synchronized_) fatalError("Already connected.", __FILE__, __LINE__);
    return *client_;
}

void TrackInfoClient::startLinkUp(const AddressIPv4& address) {
    NetworkClient& client = clientToLink();
    // The link thread of a link before (its connection is closed by now).
    stopLinkThread();
    // Read here, so that a disconnect from now on ends the connect.
    const std::uint64_t disconnects = client.disconnects();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
        linkUp_ = LinkUp{};
    }
    linkThreadWorking_.store(true);
    if (!linkThread_.start([this, &client, address, disconnects] {
            linkUpLoop(client, address, disconnects);
            linkThreadWorking_.store(false);
        })) {
        linkThreadWorking_.store(false);
        logMessage("Thread creation failed.", __FILE__, __LINE__);
        finishLinkUp(LinkUp{LinkUp::State::notConnected, {}});
    }
}

TrackInfoClient::LinkUp TrackInfoClient::linkUp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return linkUp_;
}

void TrackInfoClient::linkUpLoop(NetworkClient& client, const AddressIPv4& address, std::uint64_t disconnects) {
    LinkUp outcome{LinkUp::State::notConnected, {}};
    if (client.connect(address, disconnects)) {
        try {
            align(client);
            outcome.state = LinkUp::State::synchronized;
        } catch (const StringException& reason) {
            outcome = LinkUp{LinkUp::State::refused, reason.message()};
        }
    }
    finishLinkUp(outcome);
    if (outcome.state == LinkUp::State::synchronized) linkLoop(&client);
}

void TrackInfoClient::finishLinkUp(LinkUp outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    linkUp_ = std::move(outcome);
    host_.notifyMainWindow(0, 0);
}

void TrackInfoClient::align(NetworkClient& client) {
    // The lock is not held while the application is asked: its beat
    // queries take the deck lock, under which render threads wait for this
    // one.
    try {
        std::vector<std::int64_t> roundTrips;
        const std::int64_t offset = measureOffset(client, roundTrips);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            roundTrips_ = roundTrips;
        }

        const int current = host_.currentBeatIndex();
        const TrackBeat currentBeat = host_.beatAt(current);
        const std::int64_t now = host_.currentSampleTime();
        // Half a second of margin, so that the beat about to start is not
        // re-timed while it plays.
        const std::int64_t left = currentBeat.position + currentBeat.length - now;
        const int firstIndex = left < 22050 ? current + 2 : current + 1;
        TrackBeat first = host_.beatAt(firstIndex);

        const std::int64_t remoteIndex = requestNumber(client, NetworkCommands::beatIndexAtRequest(first.position - offset));
        if (!plausibleBeatIndex(remoteIndex)) throw StringException(cannotSynchronize);
        int k = static_cast<int>(remoteIndex);
        std::int64_t position = 0;
        std::int32_t length = 0;
        requestBeat(client, k, position, length);
        if (position + offset + length / 2 < first.position) ++k;
        requestBeat(client, k + 1, position, length);
        std::int64_t span = position + offset - first.position;
        const double shortest = 2646000.0 / host_.maximumTempo();
        const double longest = 2646000.0 / host_.minimumTempo();
        const auto outside = [&](double samples) { return samples < shortest || samples > longest; };
        // Grids about half a beat apart give a first beat too short (server
        // at 110 per minute or more) or too long (below 60) though both
        // tempos are fine, and at one tempo their phase stays put, so trying
        // again would fail again. The first beat then ends one server beat
        // later or earlier. A server beat of a tempo out of range still fails.
        if (static_cast<double>(span) < shortest && !outside(length)) {
            ++k;
            requestBeat(client, k + 1, position, length);
            span = position + offset - first.position;
        } else if (static_cast<double>(span) > longest) {
            requestBeat(client, k, position, length);
            if (!outside(length)) {
                --k;
                span = position + offset - first.position;
            }
        }
        if (outside(static_cast<double>(span))) throw StringException(cannotSynchronize);
        const std::int64_t beatOffset = static_cast<std::int64_t>(firstIndex) - k;
        if (beatOffset < std::numeric_limits<int>::min() || beatOffset > std::numeric_limits<int>::max()) {
            throw StringException(cannotSynchronize);
        }
        first.length = static_cast<std::int32_t>(span);

        std::lock_guard<std::mutex> lock(mutex_);
        // Detached meanwhile: the connection was lost or the link ended.
        if (stopping_) throw StringException(cannotSend);
        timeOffset_ = offset;
        beatOffset_ = static_cast<int>(beatOffset);
        firstBeat_ = first;
        synchronized_ = true;
        store_.reset(first);
        anchor_.reset();
        named_.clear();
        pendingUpdate_.reset();
        droppedSinceAsked_.reset();
    } catch (const StringException& reason) {
        throw StringException("Cannot connect. " + reason.message());
    }
}

std::int32_t TrackInfoClient::remoteBeatIndexAt(std::int64_t sampleTime, bool& answered) {
    std::lock_guard<std::mutex> lock(mutex_);
    answered = false;
    if (!synchronized_ || sampleTime < firstBeat_.position) return 0;
    const TrackBeat* beat = store_.covering(sampleTime);
    if (beat == nullptr) return 0;
    answered = true;
    return beat->index;
}

TrackBeat TrackInfoClient::remoteBeat(std::int32_t index, bool& answered) {
    std::lock_guard<std::mutex> lock(mutex_);
    answered = false;
    TrackBeat beat;
    beat.index = index;
    if (!synchronized_ || index < firstBeat_.index) return beat;
    const TrackBeat* held = store_.find(index);
    if (held == nullptr) return beat;
    answered = true;
    return *held;
}

void TrackInfoClient::beatsChangedFrom(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!synchronized_) {
        host_.notifyMainWindow(2, index);
        return;
    }
    const std::int32_t from = std::max(index, firstBeat_.index + 1);
    store_.dropFrom(from);
    droppedSinceAsked_ = std::min(droppedSinceAsked_.value_or(from), from);
    if (std::find(named_.begin(), named_.end(), from) == named_.end()) {
        named_.push_back(from);
        // A flood of updates names no more than a round asks: the lowest.
        if (named_.size() > beatsPerRound) {
            std::sort(named_.begin(), named_.end());
            named_.resize(beatsPerRound);
        }
    }
    pendingUpdate_ = std::min(pendingUpdate_.value_or(index), index);
    wake_.notify_all();
}

TrackInfoClient::Round TrackInfoClient::planRound(std::int64_t now) {
    Round round;
    droppedSinceAsked_.reset();
    round.update = pendingUpdate_;
    pendingUpdate_.reset();
    for (std::int32_t index : named_) {
        if (store_.find(index) == nullptr) round.beats.push_back(index);
    }
    round.named = round.beats.size();
    named_.clear();

    // From the beat playing now to a few seconds past what the display
    // shows. Where the store holds no beat at the time, the server says
    // which beat it is ("PIB"), and the next round goes on from there.
    const std::int64_t until = std::max(now + leastAheadFrames, displayHorizon_.load() + marginFrames);
    std::int32_t from = firstBeat_.index + 1;
    if (now >= firstBeat_.position) {
        if (const TrackBeat* playing = store_.covering(now)) {
            from = playing->index;
        } else if (anchor_) {
            from = *anchor_;
            anchor_.reset();
        } else {
            round.indexAt = now;
            return round;
        }
    }
    for (std::int32_t index : store_.missing(from, until, beatsPerRound - std::min(beatsPerRound, round.beats.size()))) {
        if (std::find(round.beats.begin(), round.beats.end(), index) == round.beats.end()) round.beats.push_back(index);
    }
    return round;
}

void TrackInfoClient::keepOneQuestion(Round& round, std::optional<std::int32_t>& probed) {
    std::vector<std::int32_t> wanted;
    wanted.swap(round.beats);
    const std::vector<std::int32_t> named(wanted.begin(), wanted.begin() + static_cast<std::ptrdiff_t>(round.named));
    round.named = 0;
    if (!round.indexAt && !wanted.empty()) {
        std::sort(wanted.begin(), wanted.end());
        auto next = probed ? std::upper_bound(wanted.begin(), wanted.end(), *probed) : wanted.begin();
        if (next == wanted.end()) next = wanted.begin();
        probed = *next;
        round.beats.push_back(*next);
        if (std::find(named.begin(), named.end(), *next) != named.end()) round.named = 1;
    }
    // The beats an update named that go unasked wait for a later round.
    for (std::int32_t index : named) {
        if (round.beats.empty() || index != round.beats.front()) named_.push_back(index);
    }
}

std::optional<std::int32_t> TrackInfoClient::takeIndexAnswer(std::int64_t time, const std::string& reply,
                                                             Refusal& why) const {
    std::int32_t remote = 0;
    if (!NetworkCommands::parseInt32(reply.c_str(), remote)) {
        why = Refusal::indexNotANumber;
        return std::nullopt;
    }
    // A grid cannot hold more beats in a stretch than its shortest beats
    // fit; an answer beyond that is not believed.
    const std::int64_t local = static_cast<std::int64_t>(remote) + beatOffset_;
    const std::int64_t latest = firstBeat_.index + (time - firstBeat_.position) / shortestBeat + 1;
    if (local < firstBeat_.index || local > latest) {
        why = Refusal::indexOutOfReach;
        return std::nullopt;
    }
    return static_cast<std::int32_t>(local);
}

std::optional<TrackBeat> TrackInfoClient::takeBeatAnswer(std::int32_t index, const std::string& reply,
                                                         Refusal& why) const {
    std::int64_t position = 0;
    std::int32_t length = 0;
    if (!NetworkCommands::parseBeatReply(reply, position, length)) {
        why = Refusal::beatNotNumbers;
        return std::nullopt;
    }
    if (length < shortestBeat || length > longestBeat) {
        why = Refusal::lengthOutOfRange;
        return std::nullopt;
    }
    // Every beat between the first and this one lasts within the same
    // limits, so its start lies in a known stretch.
    const std::int64_t beats = static_cast<std::int64_t>(index) - firstBeat_.index;
    why = Refusal::positionOutOfReach;
    if (!plausibleSampleTime(position)) return std::nullopt;
    const std::int64_t local = position + timeOffset_;
    if (local < firstBeat_.position + beats * shortestBeat || local > firstBeat_.position + beats * longestBeat) {
        return std::nullopt;
    }
    why = Refusal::none;
    return TrackBeat{index, local, length, 0.0f};
}

namespace {
// What the log says of a refused answer, once per link and cause (in the
// order of TrackInfoClient::Refusal).
constexpr const char* refusalTexts[] = {
    "",
    "Beat index refused, not a number: ",
    "Beat index refused, out of the grid's reach: ",
    "Beat refused, not a position and a length: ",
    "Beat refused, length out of the tempo range: ",
    "Beat refused, position out of the grid's reach: ",
    "Beat refused, it does not meet the first beat: ",
};
}  // namespace

void TrackInfoClient::linkLoop(NetworkClient* client) {
    // What the server's answers make this thread log is limited by place.
    const PeerLogLimit limit;
    // The pause after the last round that brought nothing (0: none), and
    // the beat asked last meanwhile.
    const std::chrono::milliseconds firstPause = firstPause_.load();
    const std::chrono::milliseconds longestPause = longestPause_.load();
    std::chrono::milliseconds pause{0};
    std::optional<std::int32_t> probed;
    constexpr int causes = static_cast<int>(Refusal::count);
    static_assert(std::size(refusalTexts) == causes, "a text for each cause");
    std::array<bool, causes> logged{};
    for (;;) {
        const std::int64_t now = host_.currentSampleTime();
        Round round;
        std::vector<std::string> texts;
        std::vector<std::int32_t> asked;  // the beat of each "GB" text
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (stopping_) return;
            round = planRound(now);
            if (pause.count() > 0) keepOneQuestion(round, probed);
            if (!round.indexAt && round.beats.empty() && !round.update) {
                wake_.wait_for(lock, std::chrono::milliseconds(idleMs),
                               [this] { return stopping_ || pendingUpdate_.has_value(); });
                continue;
            }
            if (round.indexAt) texts.push_back(NetworkCommands::beatIndexAtRequest(*round.indexAt - timeOffset_));
            for (std::int32_t index : round.beats) {
                const std::int64_t remote = static_cast<std::int64_t>(index) - beatOffset_;
                if (remote < std::numeric_limits<std::int32_t>::min() || remote > std::numeric_limits<std::int32_t>::max()) {
                    continue;
                }
                texts.push_back(NetworkCommands::beatRequest(static_cast<int>(remote)));
                asked.push_back(index);
            }
        }
        std::vector<std::optional<std::string>> replies;
        if (!texts.empty()) client->requestAll(texts, replies);
        replies.resize(texts.size());

        // The first refused answer of each cause, logged once the lock is
        // let go (the render threads wait for it).
        std::array<std::optional<std::string>, causes> refused;
        // Whether the store holds more beats than before the round (answers
        // that only replace each other do not count), and whether the round
        // lets the next one go on at once all the same: it asked nothing
        // (an update to tell), it found the beat playing now, or its
        // answers were dropped only because an update came meanwhile.
        bool gained = false;
        bool progressed = texts.empty() && round.beats.empty();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            const auto refuse = [&](Refusal why, const std::string& reply) {
                const int cause = static_cast<int>(why);
                if (!logged[cause] && !refused[cause]) refused[cause] = reply.substr(0, 64);
            };
            std::size_t next = 0;
            if (round.indexAt) {
                const std::optional<std::string>& reply = replies[next++];
                if (reply) {
                    Refusal why = Refusal::none;
                    anchor_ = takeIndexAnswer(*round.indexAt, *reply, why);
                    if (anchor_) {
                        progressed = true;
                    } else {
                        refuse(why, *reply);
                    }
                }
            }
            std::optional<std::int32_t> lowestChanged;
            const std::size_t held = store_.size();
            for (std::int32_t index : asked) {
                const std::optional<std::string>& reply = replies[next++];
                if (!reply) continue;
                // An update came since the question went: the answer may
                // tell the grid before it.
                if (droppedSinceAsked_ && index >= *droppedSinceAsked_) {
                    progressed = true;
                    continue;
                }
                Refusal why = Refusal::none;
                const std::optional<TrackBeat> beat = takeBeatAnswer(index, *reply, why);
                if (!beat) {
                    refuse(why, *reply);
                } else if (store_.put(*beat)) {
                    lowestChanged = std::min(lowestChanged.value_or(index), index);
                } else if (store_.find(index) == nullptr) {
                    refuse(Refusal::beatMeetsNoFirstBeat, *reply);
                }
            }
            gained = store_.size() > held;
            store_.trim(now - historyFrames, mostBeats);
            ++rounds_;
            // The application re-times from the beats that came (the lock
            // is held, so that a detach ends what is told).
            if (round.update) host_.notifyMainWindow(2, *round.update);
            if (lowestChanged && (!round.update || *lowestChanged < *round.update)) {
                host_.notifyMainWindow(3, *lowestChanged);
            }
        }
        for (int cause = 0; cause < causes; ++cause) {
            if (!refused[cause]) continue;
            logged[cause] = true;
            logMessage(refusalTexts[cause] + *refused[cause], __FILE__, __LINE__);
        }
        if (gained) {
            pause = std::chrono::milliseconds(0);
            probed.reset();
        } else if (!progressed) {
            // Nothing usable: the same questions would go again at once.
            pause = pause.count() == 0 ? firstPause : std::min(2 * pause, longestPause);
            std::unique_lock<std::mutex> lock(mutex_);
            if (wake_.wait_for(lock, pause, [this] { return stopping_; })) return;
        }
    }
}

/*
 * Keeps the mix's beat grid in a fixed ring of 5000 records, each beat stored in the slot of its
 * own index, so the held beats are the run of count_ slots from start_. The constructor lays out
 * an even grid. advanceTo drops old beats, chains positions end to end and extends the grid with
 * lengths blended from the two decks. Lookups ask the remote grid first when the application has
 * one and fall back to the held records.
 */
#include "audio/deck/TrackInfo.h"

#include "framework/Log.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {
// Standard tempo to frames per beat at 44.1 kHz: 60 x 44100.
constexpr double framesPerMinute = 2646000.0;
}  // namespace

// Negative indices count down from the last slot, in 64 bits so negating the smallest int32 cannot
// overflow. Example: -1 gives 4999 - 0 = 4999, and -5001 gives 4999 - 0 = 4999 again.
std::int32_t TrackInfo::slotOf(std::int32_t index) {
    if (index >= 0) return index % ringSize;
    return ringSize - 1 - static_cast<std::int32_t>((-static_cast<std::int64_t>(index) - 1) % ringSize);
}

TrackInfo::TrackInfo(TrackInfoApplication& application, std::int32_t horizon,
                     const DeckBeatLengths& deckOne, const DeckBeatLengths& deckTwo)
    : application_(application), horizon_(horizon), deckOne_(deckOne), deckTwo_(deckTwo) {
    // Frames per beat, rounded to the nearest: at 120 BPM 2646000 / 120 = 22050, so c = 10584000 /
    // 22050 = 480 beats of history.
    const auto b = static_cast<std::int32_t>(framesPerMinute / application.standardTempo() + 0.5);
    const auto c = static_cast<std::int32_t>(historyFrames / b);
    // The two extra beats are one before the history and the one that crosses the horizon; the
    // count is capped at the ring size and the cap logged once.
    std::int64_t count = horizon / b + c + 2;
    if (count > ringSize) {
        logMessage("The beat grid is full: it ends short of the horizon.", __FILE__, __LINE__);
        capLogged_ = true;
        count = ringSize;
    }
    const std::int32_t first = -c - 1;
    // Starting at slotOf(first) puts every held beat in its own index's slot, which record, beatAt
    // and setRecord rely on; beat 0 starts at time 0, and at 120 BPM beat -481 starts at
    // -10606050.
    start_ = slotOf(first);
    count_ = static_cast<std::int32_t>(count);
    for (std::int32_t i = 0; i < count_; ++i) {
        held(i) = TrackBeat{first + i, static_cast<std::int64_t>(first + i) * b, b, 0.0f};
    }
}

std::int32_t TrackInfo::oldestBeatIndex() const { return count_ > 0 ? held(0).index : 0; }

bool TrackInfo::holds(std::int32_t index) const {
    if (count_ == 0) return false;
    const std::int64_t k = static_cast<std::int64_t>(index) - held(0).index;
    return k >= 0 && k < count_;
}

std::int32_t TrackInfo::beatIndexAt(std::int64_t sampleTime) {
    if (TrackInfoRemote* remote = application_.trackInfoRemote()) {
        bool answered = false;
        const std::int32_t index = remote->remoteBeatIndexAt(sampleTime, answered);
        if (answered) return index;
    }
    if (count_ == 0) fatalError("No beats available.", __FILE__, __LINE__);
    const TrackBeat& oldest = held(0);
    if (sampleTime < oldest.position) {
        logMessage("Cannot go back in time: " + std::to_string(sampleTime) + " < " +
                       std::to_string(oldest.position) + ".",
                   __FILE__, __LINE__);
        return oldest.index;
    }
    if (sampleTime >= held(count_ - 1).end()) {
        fatalError("Cannot go that far into the future.", __FILE__, __LINE__);
    }
    // The first beat whose end lies after the time.
    std::int32_t low = 0, high = count_ - 1;
    // The ends rise because positions are chained end to end, so a binary search works; the check
    // above ensures the newest beat ends after sampleTime, so low always lands on a beat. Example:
    // two 100-frame beats at 0 and 100, time 100: the first ends at 100, not after it, so the
    // second is returned.
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (held(middle).end() > sampleTime) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return held(low).index;
}

TrackBeat TrackInfo::beatAt(std::int32_t index) {
    if (TrackInfoRemote* remote = application_.trackInfoRemote()) {
        bool answered = false;
        TrackBeat beat = remote->remoteBeat(index, answered);
        if (answered) {
            // A held record takes the remote position and length, but a length under one frame is
            // only logged; the returned beat keeps the remote values either way and always carries
            // a local weight.
            if (holds(index)) {
                TrackBeat& local = ring_[static_cast<std::size_t>(slotOf(index))];
                if (beat.length >= 1) {
                    local.position = beat.position;
                    local.length = beat.length;
                } else {
                    logMessage("A beat of " + std::to_string(beat.length) + " frames is ignored.",
                               __FILE__, __LINE__);
                }
                beat.weight = local.weight;
            } else {
                beat.weight = count_ > 0 ? held(count_ - 1).weight : 0.0f;
            }
            return beat;
        }
    }
    if (count_ > 0 && index > held(count_ - 1).index) {
        // Past the newest beat, with no remote answer (a reply lost under
        // load, or a follower whose grid runs behind its leader's): the
        // newest beat continues at its own length rather than stopping.
        const TrackBeat& newest = held(count_ - 1);
        if (!extendLogged_) {
            logMessage("Beat " + std::to_string(index) + " lies past the grid: the newest beat is extended.",
                       __FILE__, __LINE__);
            extendLogged_ = true;
        }
        // Example: newest beat 10 at 1000, 500 frames long; index 13 gives ahead 3, position 2500,
        // length 500.
        const std::int64_t ahead = static_cast<std::int64_t>(index) - newest.index;
        return TrackBeat{index, newest.position + ahead * newest.length, newest.length, newest.weight};
    }
    return record(index);
}

std::int32_t TrackInfo::takeRemoteBeats(std::int32_t from) {
    TrackInfoRemote* remote = application_.trackInfoRemote();
    if (remote == nullptr) return 0;
    std::int32_t taken = 0;
    for (std::int32_t k = 0; k < count_; ++k) {
        TrackBeat& beat = held(k);
        if (beat.index < from) continue;
        bool answered = false;
        const TrackBeat answer = remote->remoteBeat(beat.index, answered);
        if (!answered || answer.length < 1) continue;
        beat.position = answer.position;
        beat.length = answer.length;
        ++taken;
    }
    return taken;
}

TrackBeat TrackInfo::record(std::int32_t index) const {
    if (count_ == 0) fatalError("Beat info not yet available.", __FILE__, __LINE__);
    if (index < held(0).index) {
        logMessage("Cannot go back in time.", __FILE__, __LINE__);
        return held(0);
    }
    if (!holds(index)) fatalError("Beat info not yet available.", __FILE__, __LINE__);
    return ring_[static_cast<std::size_t>(slotOf(index))];
}

TrackBeat TrackInfo::lastBeat() const {
    if (count_ == 0) fatalError("No beats available.", __FILE__, __LINE__);
    return held(count_ - 1);
}

void TrackInfo::setRecord(std::int32_t index, const TrackBeat& beat) {
    if (!holds(index)) return;
    if (beat.length < 1) {
        logMessage("A beat of " + std::to_string(beat.length) + " frames is ignored.", __FILE__,
                   __LINE__);
        return;
    }
    ring_[static_cast<std::size_t>(slotOf(index))] = beat;
}

// Example: start 10, from 0, to 1, n 4 gives beats 10 to 13 the weights 0, 0.25, 0.5 and 0.75, and
// 1 from beat 14 on. With n of zero or less every beat from start gets `to` and nothing divides by
// n. Only weights change here; lengths follow at the next advanceTo that recomputes or extends.
void TrackInfo::setTempoFade(std::int32_t start, float from, float to, std::int32_t n) {
    for (std::int32_t k = 0; k < count_; ++k) {
        TrackBeat& beat = held(k);
        if (beat.index < start) continue;
        const std::int64_t offset = static_cast<std::int64_t>(beat.index) - start;
        if (offset < n) {
            const float m = static_cast<float>(offset) / static_cast<float>(n);
            beat.weight = from * (1.0f - m) + to * m;
        } else {
            beat.weight = to;
        }
    }
}

// Example: weight 0.25 with deck lengths 20000 and 24000 gives 21000. The negated test also sends
// NaN to one frame; the cast truncates.
std::int32_t TrackInfo::lengthAt(std::int32_t index, float weight) const {
    const float length = (1.0f - weight) * deckOne_.beatLengthAt(index) + weight * deckTwo_.beatLengthAt(index);
    // The decks' lengths come from songs within the tempo limits; a beat is
    // never shorter than a frame, whatever they say.
    if (!(length >= 1.0f)) return 1;
    if (length >= 2147483647.0f) return 2147483647;
    return static_cast<std::int32_t>(length);
}

void TrackInfo::advanceTo(std::int64_t sampleTime, bool recompute, std::int32_t recomputeFrom) {
    if (count_ == 0) fatalError("No beats available.", __FILE__, __LINE__);
    // This check also ensures the drop loop below stops at the newest beat at the latest, so
    // count_ stays positive.
    if (held(count_ - 1).end() + historyFrames - 1 < sampleTime) {
        fatalError("Not a single beat in sight !!!", __FILE__, __LINE__);
    }
    while (held(0).end() + historyFrames - 1 < sampleTime) {
        // Moving start_ forward keeps each remaining beat in its own index's slot.
        start_ = (start_ + 1) % ringSize;
        --count_;
    }
    const std::int64_t target = sampleTime + horizon_;
    std::int32_t k = 0;
    // Held beats are chained to the previous end, which also aligns positions taken from the
    // remote grid; beats past count_ are new, continuing the previous index, weight and end. The
    // walk stops at the first beat ending after the target, and count_ = k drops any held beats
    // beyond it.
    for (;; ++k) {
        if (k == ringSize) {
            if (!capLogged_) {
                logMessage("The beat grid is full: it ends short of the horizon.", __FILE__, __LINE__);
                capLogged_ = true;
            }
            break;
        }
        TrackBeat& beat = held(k);
        if (k >= count_) {
            const TrackBeat& previous = held(k - 1);
            beat.index = previous.index + 1;
            beat.weight = previous.weight;
            beat.position = previous.end();
            beat.length = lengthAt(beat.index, beat.weight);
        } else {
            if (k > 0) beat.position = held(k - 1).end();
            if (recompute && beat.index >= recomputeFrom) beat.length = lengthAt(beat.index, beat.weight);
        }
        if (beat.end() > target) {
            ++k;
            break;
        }
    }
    count_ = k;
}

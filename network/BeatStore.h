// The server's beats a client holds, in local sample time and local beat
// indices, from the first synchronised beat on. The beats held always agree
// with each other: in index order their positions rise, a beat ends where
// the next index begins, and a beat that disagrees with one taken later is
// dropped (the later answer is the server's newer grid).
//
// Not thread-safe: its owner guards it.
#ifndef VELKARN_NETWORK_BEATSTORE_H
#define VELKARN_NETWORK_BEATSTORE_H

#include "audio/deck/TrackBeat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class BeatStore {
public:
    // Holds only the first beat; nothing before it is ever held.
    void reset(const TrackBeat& first);
    void clear() { beats_.clear(); }
    bool empty() const { return beats_.empty(); }
    std::size_t size() const { return beats_.size(); }
    const TrackBeat& first() const { return first_; }

    // The beat of an index, or the beat playing at a time; null when none
    // is held.
    const TrackBeat* find(std::int32_t index) const;
    const TrackBeat* covering(std::int64_t time) const;
    // The held beat of the highest index that starts at or before the time.
    const TrackBeat* atOrBefore(std::int64_t time) const;

    // Takes a beat after the first one (others are refused), dropping the
    // held beats it disagrees with. True when the beat is new or differs
    // from the one held before.
    bool put(const TrackBeat& beat);
    // The server's beats from the index on changed: they go (never the
    // first beat).
    void dropFrom(std::int32_t index);
    // Beats that ended before the time go (never the first beat), then the
    // ones farthest ahead until at most `most` are held.
    void trim(std::int64_t time, std::size_t most);

    // The indices not held, from `from` on, until the beats reach `until`
    // (a missing beat counts as long as the held one before it, or the
    // first beat), at most `most` of them.
    std::vector<std::int32_t> missing(std::int32_t from, std::int64_t until, std::size_t most) const;

private:
    std::vector<TrackBeat>::iterator lowerBound(std::int32_t index);
    std::vector<TrackBeat>::const_iterator lowerBound(std::int32_t index) const;

    TrackBeat first_;
    std::vector<TrackBeat> beats_;  // in index order
};

#endif

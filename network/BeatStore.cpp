/*
 * Holds the beats in a vector sorted by index and looks them up by binary search, on index or,
 * since positions rise with the indices, on position. The first beat lives both in first_ and at
 * the front of the vector, and only clear takes it out of the vector. put refuses everything until
 * reset has filled it.
 */
#include "network/BeatStore.h"

#include <algorithm>

namespace {
// Orders a held beat before any larger index, for lower_bound.
bool byIndex(const TrackBeat& beat, std::int32_t index) { return beat.index < index; }
}  // namespace

std::vector<TrackBeat>::iterator BeatStore::lowerBound(std::int32_t index) {
    return std::lower_bound(beats_.begin(), beats_.end(), index, byIndex);
}

std::vector<TrackBeat>::const_iterator BeatStore::lowerBound(std::int32_t index) const {
    return std::lower_bound(beats_.begin(), beats_.end(), index, byIndex);
}

void BeatStore::reset(const TrackBeat& first) {
    first_ = first;
    beats_.assign(1, first);
}

const TrackBeat* BeatStore::find(std::int32_t index) const {
    const auto it = lowerBound(index);
    return it != beats_.end() && it->index == index ? &*it : nullptr;
}

const TrackBeat* BeatStore::atOrBefore(std::int64_t time) const {
    // Positions rise with the indices.
    const auto it = std::upper_bound(beats_.begin(), beats_.end(), time,
                                     [](std::int64_t t, const TrackBeat& beat) { return t < beat.position; });
    return it == beats_.begin() ? nullptr : &*(it - 1);
}

const TrackBeat* BeatStore::covering(std::int64_t time) const {
    const TrackBeat* beat = atOrBefore(time);
    return beat != nullptr && time < beat->end() ? beat : nullptr;
}

bool BeatStore::put(const TrackBeat& beat) {
    if (beats_.empty() || beat.index <= first_.index || beat.length < 1) return false;
    auto at = lowerBound(beat.index);
    const bool known = at != beats_.end() && at->index == beat.index;
    if (known && *at == beat) return false;
    if (known) at = beats_.erase(at);
    // The neighbours must meet it (end to start when adjacent, no overlap
    // across a gap); those that do not are older answers and go.
    while (at != beats_.begin()) {
        const TrackBeat& before = *(at - 1);
        // Adjacent indices must touch exactly: index 4 ending at 500 agrees with index 5 only at
        // 500, but with index 7 anywhere from 500 on.
        const bool agrees = before.index + 1 == beat.index ? before.end() == beat.position : before.end() <= beat.position;
        if (agrees || before.index == first_.index) break;
        at = beats_.erase(at - 1);
    }
    if (at != beats_.begin()) {
        const TrackBeat& before = *(at - 1);
        const bool agrees = before.index + 1 == beat.index ? before.end() == beat.position : before.end() <= beat.position;
        // The first beat stays: a beat that disagrees with it is refused.
        if (!agrees) return false;
    }
    while (at != beats_.end()) {
        const bool agrees = at->index == beat.index + 1 ? beat.end() == at->position : beat.end() <= at->position;
        if (agrees) break;
        at = beats_.erase(at);
    }
    beats_.insert(at, beat);
    return true;
}

void BeatStore::dropFrom(std::int32_t index) {
    // Clamped so that the first beat is never erased.
    beats_.erase(lowerBound(std::max(index, first_.index + 1)), beats_.end());
}

void BeatStore::trim(std::int64_t time, std::size_t most) {
    std::erase_if(beats_, [&](const TrackBeat& beat) { return beat.end() < time && beat.index != first_.index; });
    // The vector is sorted by index, so cutting the tail drops the beats farthest ahead and keeps
    // the first; one beat stays even when most is 0.
    if (beats_.size() > most) beats_.resize(std::max<std::size_t>(most, 1));
}

std::vector<std::int32_t> BeatStore::missing(std::int32_t from, std::int64_t until, std::size_t most) const {
    std::vector<std::int32_t> indices;
    if (beats_.empty()) return indices;
    from = std::max(from, first_.index + 1);
    auto it = lowerBound(from);
    // Where the beats reached so far end, as far as known or guessed.
    std::int64_t reached = first_.end();
    std::int32_t length = first_.length;
    if (it != beats_.begin()) {
        reached = (it - 1)->end();
        length = (it - 1)->length;
    }
    // A 64-bit index ends the loop past INT32_MAX without overflow. Example: first beat 0 of
    // length 100 ending at 100, beat 2 held ending at 300, from 1, until 400: 1 is missing
    // (reached 200), 2 is held (300), 3 is missing (400), then the loop stops, giving {1, 3}.
    for (std::int64_t index = from; indices.size() < most && index <= INT32_MAX; ++index) {
        if (reached >= until) break;
        if (it != beats_.end() && it->index == index) {
            reached = it->end();
            length = it->length;
            ++it;
        } else {
            indices.push_back(static_cast<std::int32_t>(index));
            reached += length;
        }
    }
    return indices;
}

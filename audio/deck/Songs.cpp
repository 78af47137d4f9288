/*
 * Keeps a deck's songs newest first, each owned by the list, and asks them in that order, so the
 * newest song holding a beat answers. Alongside the list it tracks the earliest and latest held
 * beats with their lengths, and the last beat and length of the latest dropped song; beatLengthAt
 * blends between these for beats no song holds. Each edit goes to the first song that accepts it.
 * Every edit but reverse then calls updateBounds, which deletes emptied songs and recomputes the
 * bounds from scratch.
 */
#include "audio/deck/Songs.h"

#include "framework/Log.h"

#include <algorithm>
#include <climits>

// add refuses at maximumSongs, so the list never outgrows this capacity and insertion never
// reallocates.
Songs::Songs() { songs_.reserve(maximumSongs); }

bool Songs::add(std::unique_ptr<Song>&& song) {
    if (count() >= maximumSongs) {
        logMessage("Too many songs.", __FILE__, __LINE__);
        return false;
    }
    // A song without slots is refused without a log. The parameter is an rvalue reference, so on
    // either false return the caller's pointer still owns the song.
    if (song->count() < 1) return false;
    const bool wasEmpty = songs_.empty();
    const std::int32_t first = song->firstBeat();
    const std::int32_t last = song->endBeat() - 1;
    // The first song seeds both bounds and later ones only widen them; a song whose endBeat is 14
    // contributes 13 as its last beat.
    if (wasEmpty || first < earliestBeat_) {
        earliestBeat_ = first;
        earliestBeatLength_ = song->beatLengthAt(first);
    }
    if (wasEmpty || last > latestBeat_) {
        latestBeat_ = last;
        latestBeatLength_ = song->beatLengthAt(last);
    }
    // Inserting at the front makes the newest song the first every lookup asks.
    songs_.insert(songs_.begin(), std::move(song));
    return true;
}

void Songs::remove(const Song* song) {
    const auto it = std::find_if(songs_.begin(), songs_.end(),
                                 [song](const std::unique_ptr<Song>& s) { return s.get() == song; });
    // A pointer not in the list is ignored.
    if (it != songs_.end()) songs_.erase(it);
}

bool Songs::findSong(std::int32_t beat, std::int32_t* index, SongSpan* span, SongBeat* play,
                     std::int32_t* firstSourcePosition) const {
    for (std::int32_t i = 0; i < count(); ++i) {
        if (songs_[static_cast<std::size_t>(i)]->spanAt(beat, span, play, firstSourcePosition)) {
            if (index != nullptr) *index = i;
            return true;
        }
    }
    return false;
}

float Songs::beatLengthAt(std::int32_t beat) const {
    // With no songs, every beat takes the last removed song's length, or defaultBeatLength if none
    // was removed.
    if (songs_.empty()) return removedBeatLength_;
    const auto heldLength = [this](std::int32_t b, float& length) {
        for (const auto& song : songs_) {
            if (song->holds(b)) {
                length = song->beatLengthAt(b);
                return true;
            }
        }
        return false;
    };
    float length = 0.0f;
    // A held beat's own length wins, even at or before removedEndBeat_.
    if (heldLength(beat, length)) return length;
    if (beat <= removedEndBeat_) return removedBeatLength_;
    if (beat >= latestBeat_) return latestBeatLength_;
    // Here removedEndBeat_ < beat < earliestBeat_, so the divisor is positive. With
    // removedEndBeat_ 10 at 20000 frames, earliestBeat_ 20 at 22050 and beat 15, e = 0.5 and the
    // length is 21025.
    if (beat < earliestBeat_) {
        const float e = static_cast<float>(beat - removedEndBeat_) /
                        static_cast<float>(earliestBeat_ - removedEndBeat_);
        return (1.0f - e) * removedBeatLength_ + e * earliestBeatLength_;
    }
    // In a gap between songs: the nearest held beats below and above, the
    // search going no lower than the earliest song (deck beats may be
    // negative) and no higher than the latest.
    float below = 0.0f, above = 0.0f;
    std::int32_t p = beat - 1;
    while (p >= earliestBeat_ && !heldLength(p, below)) --p;
    std::int32_t q = beat + 1;
    while (q <= latestBeat_ && !heldLength(q, above)) ++q;
    const bool foundBelow = p >= earliestBeat_, foundAbove = q <= latestBeat_;
    // Example: held beats 30 at 20000 and 40 at 24000 give beat 35 e = 0.5 and a length of 22000.
    if (foundBelow && foundAbove) {
        const float e = static_cast<float>(beat - p) / static_cast<float>(q - p);
        return (1.0f - e) * below + e * above;
    }
    // Bounds out of date: whichever neighbour there is.
    if (foundAbove) return above;
    if (foundBelow) return below;
    return latestBeatLength_;
}

bool Songs::tagsAtBeat(std::int32_t beat, std::string* title, std::string* artist, std::string* label) const {
    for (const auto& song : songs_) {
        if (song->tagsAtBeat(beat, title, artist, label)) return true;
    }
    return false;
}

bool Songs::songAtBeat(std::int32_t beat, std::int32_t* beatsLeft, Song** song) const {
    for (const auto& s : songs_) {
        std::int32_t left = 0;
        // The first song, newest first, whose beatsLeft succeeds answers.
        if (s->beatsLeft(beat, left)) {
            if (beatsLeft != nullptr) *beatsLeft = left;
            if (song != nullptr) *song = s.get();
            return true;
        }
    }
    return false;
}

std::int32_t Songs::firstBeat() const {
    std::int32_t first = INT_MAX;
    for (const auto& song : songs_) first = std::min(first, song->firstBeat());
    return first;
}

void Songs::removeEmptySongs() {
    std::erase_if(songs_, [](const std::unique_ptr<Song>& s) { return s->count() < 1; });
}

void Songs::updateBounds() {
    removeEmptySongs();
    // Recomputed from scratch, since an edit can shrink a song. If no song remains, the bounds
    // keep their last values.
    for (std::size_t i = 0; i < songs_.size(); ++i) {
        const Song& song = *songs_[i];
        const std::int32_t first = song.firstBeat();
        const std::int32_t last = song.endBeat() - 1;
        if (i == 0 || first < earliestBeat_) {
            earliestBeat_ = first;
            earliestBeatLength_ = song.beatLengthAt(first);
        }
        if (i == 0 || last > latestBeat_) {
            latestBeat_ = last;
            latestBeatLength_ = song.beatLengthAt(last);
        }
    }
}

bool Songs::reverse(std::int32_t beat, std::int32_t n) {
    for (const auto& song : songs_) {
        // The first song that takes the edit ends the search, and the songs behind it are not
        // asked.
        if (song->reverseBeats(beat, n)) return true;
    }
    return false;
}

void Songs::moveAll(std::int32_t n) {
    for (const auto& song : songs_) song->moveByBeats(n);
    // Every song moves by n beats, so both bounds move and are recomputed.
    updateBounds();
}

bool Songs::repeat(std::int32_t beat, std::int32_t n, std::int32_t times, bool overwrite) {
    for (const auto& song : songs_) {
        if (song->repeatBeats(beat, n, times, overwrite)) {
            updateBounds();
            return true;
        }
    }
    return false;
}

bool Songs::skip(std::int32_t beat, std::int32_t n) {
    for (const auto& song : songs_) {
        if (song->skipBeats(beat, n)) {
            updateBounds();
            return true;
        }
    }
    return false;
}

bool Songs::deleteBeats(std::int32_t beat, const std::string& type, std::int32_t& firstAffected) {
    for (const auto& song : songs_) {
        if (song->deleteBeats(beat, type, firstAffected)) {
            updateBounds();
            return true;
        }
    }
    firstAffected = beat;
    return false;
}

bool Songs::pause(std::int32_t beat, std::int32_t n) {
    for (const auto& song : songs_) {
        if (song->pauseBeats(beat, n)) {
            updateBounds();
            return true;
        }
    }
    return false;
}

bool Songs::fade(std::int32_t beat, const std::string& type, std::int32_t n) {
    for (const auto& song : songs_) {
        if (song->fade(beat, type, n)) {
            updateBounds();
            return true;
        }
    }
    return false;
}

void Songs::dropFinished(std::int32_t beat) {
    for (auto it = songs_.begin(); it != songs_.end();) {
        const Song& song = **it;
        // endBeat is exclusive, so a song whose last beat is beat - 1 is dropped.
        if (song.endBeat() > beat) {
            ++it;
            continue;
        }
        const std::int32_t last = song.endBeat() - 1;
        // Only the latest of the dropped songs' last beats is kept, with its length, as the
        // starting point of beatLengthAt's lead-in blend.
        if (last > removedEndBeat_) {
            removedEndBeat_ = last;
            removedBeatLength_ = song.beatLengthAt(last);
        }
        it = songs_.erase(it);
    }
    // Also deletes emptied songs and refreshes the bounds from the songs left.
    updateBounds();
}

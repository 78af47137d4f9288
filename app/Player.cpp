/*
 * Keeps the mix going from a crate of songs. Each tick finds the deck whose song has the most
 * beats left. Once that count falls to the overlap plus a margin, it drops the next candidate on
 * the following deck, optionally faded in. Candidates come from a walk over the crate's shown
 * records inside the tempo limits, skipping refused paths. loadCrate stops the player, and start
 * arms a fresh walk that the next tick begins.
 */
#include "app/Player.h"

#include "app/ApplicationInterface.h"
#include "app/DeckLock.h"
#include "audio/deck/Song.h"
#include "audio/deck/Songs.h"
#include "framework/Support.h"
#include "tools/BrowserData.h"

#include <algorithm>

Player::Player(ApplicationInterface* application)
    : application_(application),
      crate_(new BrowserData()),
      minimumTempo_(application->minimumTempo()),
      maximumTempo_(application->maximumTempo()) {}

Player::~Player() {
    running_ = 0;
    delete crate_;
}

bool Player::start() {
    if (!running_) {
        running_ = 1;
        restart_ = 1;
        // Refused paths are forgotten only when starting from a stop.
        refused_.clear();
    }
    return true;
}

bool Player::stop() {
    const bool was = running_ != 0;
    running_ = 0;
    return was;
}

bool Player::loadCrate(const std::string& directory) {
    running_ = 0;
    refused_.clear();
    // Synchronous: the user waits for the scan of the crate.
    showWaitCursor();
    const bool built = crate_->build(directory, nullptr);
    showArrowCursor();
    return built;
}

// An empty crate walked downward starts at -1, where nextCandidate finds nothing.
void Player::restartWalk() { walkIndex_ = isMovingUp() ? 0 : crate_->shownCount() - 1; }

bool Player::nextCandidate(std::string& path) {
    const std::int32_t count = crate_->shownCount();
    if (isMovingUp()) {
        while (walkIndex_ >= 0 && walkIndex_ < count) {
            const BrowserRecord& record = crate_->filteredRecord(walkIndex_++);
            if (record.tempo < minimumTempo_) continue;
            // The first record above the maximum ends the upward walk, and the records after it
            // are not tried.
            if (record.tempo > maximumTempo_) return false;
            if (refused_.contains(record.fileName)) continue;
            path = record.fileName;
            return true;
        }
        return false;
    }
    while (walkIndex_ >= 0 && walkIndex_ < count) {
        const BrowserRecord& record = crate_->filteredRecord(walkIndex_--);
        if (record.tempo < minimumTempo_) return false;
        if (record.tempo > maximumTempo_) continue;
        if (refused_.contains(record.fileName)) continue;
        path = record.fileName;
        return true;
    }
    return false;
}

bool Player::dropNext(std::int32_t deck, std::int32_t beat) {
    bool restarted = false;
    std::string path;
    for (;;) {
        // When candidates run out, the walk restarts once and then gives up, so a crate whose
        // every candidate is refused ends the loop.
        if (!nextCandidate(path)) {
            if (restarted) return false;
            restartWalk();
            restarted = true;
            continue;
        }
        if (application_->dropSong(deck, path, beat)) return true;
        // A refused path stays skipped until start from a stop or loadCrate clears the list.
        refused_.insert(path);
    }
}

void Player::tick(std::int32_t beat) {
    if (!running_) return;
    if (restart_) {
        restart_ = 0;
        restartWalk();
    }
    // After a drop, no check runs until the dropped song's first beat.
    if (beat < nextCheckBeat_) return;

    // The deck whose song runs longest from this beat; an equal count keeps
    // the earlier deck.
    std::int32_t mostLeft = 0;
    std::int32_t winner = -1;
    std::int64_t endBeat = 0;
    std::int32_t phraseRemainder = 0;
    const std::int32_t decks = application_->deckCount();
    {
        DeckLock hold;
        for (std::int32_t d = 0; d < decks; ++d) {
            std::int32_t left = 0;
            Song* song = nullptr;
            if (!application_->songs(d)->songAtBeat(beat, &left, &song) || left <= mostLeft) continue;
            mostLeft = left;
            winner = d;
            endBeat = static_cast<std::int64_t>(song->firstBeat()) + song->count();
            // A bar count from a damaged file must not divide by zero.
            const std::int64_t phrase = static_cast<std::int64_t>(barsPerPhrase) * std::max(song->beatsPerBar(), 1);
            phraseRemainder = static_cast<std::int32_t>(song->count() % phrase);
        }
    }
    // Still too far from the end to drop. With no song on any deck, mostLeft is 0 and a drop onto
    // deck 0 follows.
    if (mostLeft > static_cast<std::int64_t>(overlap_) + decisionMargin) return;

    std::int32_t target = 0;
    std::int64_t dropBeat = static_cast<std::int64_t>(beat) + emptyDropDelay;
    std::int64_t fadeBeats = overlap_;
    if (winner >= 0) {
        target = (winner + 1) % decks;
        // Never behind the current beat, where the song would start midway:
        // a late start, a short song or a changed overlap leave fewer beats
        // than remainder + overlap.
        dropBeat = std::max(endBeat - phraseRemainder - overlap_, dropBeat);
        // Take a song from beat 100 with 250 beats, a 32-beat phrase and overlap 16: the remainder
        // is 26 and the end is 350. The drop lands at 308, 16 beats before the last whole phrase
        // ends at 324, and the fade runs 42 beats to the old song's end.
        fadeBeats = endBeat - dropBeat;
    }
    fadeBeats = std::max<std::int64_t>(fadeBeats, 1);
    const auto drop = static_cast<std::int32_t>(dropBeat);

    // When no candidate drops, nextCheckBeat_ stays unchanged, so the next tick tries again.
    if (!dropNext(target, drop)) return;
    if (fade_) application_->applyFade(target, drop, "in", static_cast<std::int32_t>(fadeBeats), true, false, true);
    nextCheckBeat_ = drop;
}

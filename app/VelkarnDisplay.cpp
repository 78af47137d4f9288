// Velkarn's display refresh: the timer that brings the main window up to
// date with the play position (meters, recorder, player, tempos, titles,
// the pre-listening pointers), the strip rows that scroll under it and the
// zoom.
#include "app/Velkarn.h"

#include "app/DeckLock.h"
#include "app/GUICursor.h"
#include "app/GUIStrip.h"
#include "app/panels/PanelDecks.h"
#include "app/panels/PanelListen.h"
#include "app/panels/PanelPlayer.h"
#include "app/panels/PanelRecorder.h"
#include "app/Player.h"
#include "app/recording/Recorder.h"
#include "audio/deck/Songs.h"
#include "audio/deck/TrackAudio.h"
#include "audio/deck/TrackInfo.h"
#include "framework/gui/GUIIndicator.h"
#include "framework/gui/GUIMeter.h"
#include "framework/gui/Window.h"
#include "network/PanelNetwork.h"
#include "network/TrackInfoClient.h"
#include "tools/Browser.h"

#include <algorithm>
#include <string>

void Velkarn::windowTimer(Window* /*window*/) {
    syncVolumeSlider();
    panelDecks_->syncFromMixer(*mixer_);

    int hours = 0, minutes = 0, seconds = 0, centiseconds = 0;
    // Hours, minutes, seconds and centiseconds are filled in through references, so the zero
    // starts only show if the recorder leaves them untouched.
    recorder_->elapsedTime(hours, minutes, seconds, centiseconds);
    panelRecorder_->setTime(hours, minutes, seconds, centiseconds);
    const bool recording = recorder_->isRecording();
    recordingIndicator_->setState(true, recording);
    panelRecorder_->setRecording(recording);

    // Meters 0 and 1 are the two level channels, each set from `meterLevel` of its index.
    for (int c = 0; c < 2; ++c) meters_[c]->setValue(meterLevel(c));

    // `now` is read once, so the beat, tempos, rows, pointers and cursors below all refer to the
    // same sample time.
    const std::int64_t now = currentSampleTime();
    int b = 0;
    {
        DeckLock hold;
        // The beat index and its length are read under one lock hold so the length belongs to that
        // index. For example, a 22050-sample beat at 44100 Hz stores a period of 0.5 s.
        b = trackInfo_->beatIndexAt(now);
        beatPeriod_.store(static_cast<float>(trackInfo_->beatAt(b).length) / static_cast<float>(format_.sampleRate),
                          std::memory_order_relaxed);
    }

    player_->tick(b);
    playingIndicator_->setState(true, player_->isRunning());
    panelPlayer_->setRunning(player_->isRunning());

    float deckTempos[decks] = {};
    {
        DeckLock hold;
        for (int d = 0; d < decks; ++d) {
            // Each deck's tempo is sample rate over that deck's beat length times 60. For example,
            // 44100 / 22050 * 60 gives 120 BPM.
            deckTempos[d] = static_cast<float>(format_.sampleRate) / songs_[d]->beatLengthAt(b) * 60.0f;
        }
    }
    // The mix tempo comes from the period stored above, so a 0.5 s period gives 60 / 0.5 = 120
    // BPM.
    const float mixTempo = 60.0f / beatPeriod_.load(std::memory_order_relaxed);
    panelDecks_->setDeckTempos(deckTempos[0], deckTempos[1]);
    panelDecks_->setCommonTempo(mixTempo);
    if (Browser* open = browser()) open->showCurrentTempo(mixTempo);

    std::string songTitles[decks];
    // `titleAtBeat` fills `songTitles` per deck and returns the joined window title, which is only
    // set when it differs from the current one.
    const std::string title = titleAtBeat(b, songTitles);
    if (title != mainWindow_->fileName()) mainWindow_->setFileName(title);
    for (int d = 0; d < decks; ++d) panelDecks_->setSongText(d, songTitles[d]);

    {
        DeckLock hold;
        const std::int32_t oldest = trackInfo_->oldestBeatIndex();
        // Each deck drops finished songs, measured against the oldest beat index the grid still
        // holds.
        for (int d = 0; d < decks; ++d) songs_[d]->dropFinished(oldest);
    }

    GUIStrip& first = *strips_[0][0];
    // Once the play beat passes row 0's last beat, the grid is advanced first, because
    // `scrollRows` renders the new bottom row from `trackInfo_`.
    if (b > first.lastBeat()) {
        {
            DeckLock hold;
            trackInfo_->advanceTo(now, false, 0);
        }
        scrollRows();
    }
    // A stall longer than a row, or a grid re-timed under the strips, can
    // leave the play position off row 0 even after the scroll.
    if (b < first.startBeat() || b > first.lastBeat()) layOutRows(b);
    // The grid may change between reading the play beat and laying out the
    // rows (a server's beats arriving): rows that then miss the play
    // position are laid out again, and the pointer waits for rows that show
    // it.
    const auto rowsShow = [&] { return strips_[0][0]->shows(now) && strips_[1][0]->shows(now); };
    // The layout is redone from the beat index read now rather than `b`, which may have gone stale
    // if the grid changed meanwhile.
    if (!rowsShow()) layOutRows(beatIndexAt(now));
    if (rowsShow()) {
        // The main pointer is set only when row 0 of both decks shows `now`.
        for (int d = 0; d < decks; ++d) strips_[d][0]->setMainPointer(now);
    }
    // A client's store of the server's beats reaches past what the rows show.
    const GUIStrip& lastRow = *strips_[0][stripRows - 1];
    // The horizon is the sample just past the last row's right edge: its start plus the samples
    // across its width.
    trackInfoClient_->setDisplayHorizon(lastRow.startPosition() + lastRow.samplesInWidth());

    const std::int64_t listenStart = panelListen_->listenStartTime();
    for (int d = 0; d < decks; ++d) {
        const bool listening = second_[d]->running();
        // The pre-listening position is `now` shifted by the second renderer's base minus the
        // listen start. For example, a start at 1,000,000, a base of 500,000 and `now` at
        // 1,044,100 give 544,100.
        const std::int64_t position = now + (second_[d]->basePosition() - listenStart);
        // Every row of the deck gets the second pointer, or every row hides it when that deck's
        // pre-listening isn't running.
        for (GUIStrip* strip : strips_[d]) {
            if (listening) {
                strip->setSecondPointer(position);
                strip->showSecondPointer();
            } else {
                strip->hideSecondPointer();
            }
        }
    }

    for (GUICursor* cursor : cursors_) cursor->updateColour(now);

    panelNetwork_->appendStatusLine();
}

// `titles` must hold one entry per deck. It gets an empty string where a deck has no song at the
// beat.
std::string Velkarn::titleAtBeat(int beat, std::string* titles) {
    std::string parts[2];
    {
        DeckLock hold;
        for (int d = 0; d < decks; ++d) {
            std::string title;
            std::string artist;
            const bool found = songs_[d]->tagsAtBeat(beat, &title, &artist, nullptr);
            if (found) parts[d] = "[" + title + " | " + artist + "]";
            titles[d] = found ? title : std::string();
        }
    }
    // With both found the result reads "[t0 | a0] :: [t1 | a1]"; with one it is just that bracket,
    // and with none it is empty.
    return parts[0] + (!parts[0].empty() && !parts[1].empty() ? " :: " : "") + parts[1];
}

// Rows go top down so each row reads the row below before that row changes. The image is copied
// rather than rendered, and only the bottom row renders anew.
void Velkarn::scrollRows() {
    for (int d = 0; d < decks; ++d) {
        for (int r = 0; r < stripRows - 1; ++r) {
            GUIStrip& strip = *strips_[d][r];
            const GUIStrip& below = *strips_[d][r + 1];
            strip.setStartBeat(below.startBeat(), *trackInfo_);
            strip.shadeAfterLastBeat(*trackInfo_);
            strip.copyImageFrom(below);
        }
        GUIStrip& last = *strips_[d][stripRows - 1];
        // The new bottom row starts one beat after the row above it ends, keeping the rows
        // contiguous.
        last.setStartBeat(strips_[d][stripRows - 2]->lastBeat() + 1, *trackInfo_);
        last.shadeAfterLastBeat(*trackInfo_);
        last.renderSong(*songs_[d], *trackInfo_, last.startBeat());
    }
    for (GUICursor* cursor : cursors_) cursor->refresh();
}

void Velkarn::layOutRows(int startBeat) {
    // The scale is 689 samples per pixel per zoom step. For example, zoom 1 gives 689 and zoom 16
    // gives 11024.
    const float samplesPerPixel = static_cast<float>(zoom_) * 689.0f;
    for (int d = 0; d < decks; ++d) {
        for (int r = 0; r < stripRows; ++r) {
            GUIStrip& strip = *strips_[d][r];
            strip.setScale(samplesPerPixel);
            // Row 0 starts at `startBeat`; each later row starts one beat after the previous row's
            // last beat, so the loop must run top down.
            strip.setStartBeat(r == 0 ? startBeat : strips_[d][r - 1]->lastBeat() + 1, *trackInfo_);
            strip.shadeAfterLastBeat(*trackInfo_);
            strip.renderSong(*songs_[d], *trackInfo_, strip.startBeat());
        }
    }
    for (GUICursor* cursor : cursors_) cursor->refresh();
}

void Velkarn::zoom(bool zoomIn) {
    // Zooming halves or doubles `zoom_`, kept within 1 to 16. For example, zooming in at 1 gives
    // max(0, 1) = 1, which is equal, so the call returns.
    const int factor = zoomIn ? std::max(zoom_ / 2, 1) : std::min(zoom_ * 2, 16);
    if (factor == zoom_) return;
    zoom_ = factor;
    const float samplesPerPixel = static_cast<float>(zoom_) * 689.0f;
    const GUIStrip& first = *strips_[0][0];
    const auto back =
        static_cast<std::int64_t>(static_cast<float>(first.mainPointerColumn() - first.x0) * samplesPerPixel);
    layOutRows(beatIndexAt(currentSampleTime() - back));
}

void Velkarn::refreshStripsFrom(int beat) {
    for (int d = 0; d < decks; ++d) {
        for (int r = 0; r < stripRows; ++r) {
            GUIStrip& strip = *strips_[d][r];
            // Row 0 keeps its start beat, and the rows below are chained after it again.
            if (r > 0) strip.setStartBeat(strips_[d][r - 1]->lastBeat() + 1, *trackInfo_);
            strip.shadeAfterLastBeat(*trackInfo_);
            strip.renderSong(*songs_[d], *trackInfo_, beat);
        }
    }
    for (GUICursor* cursor : cursors_) cursor->refresh();
}

void Velkarn::mouseWheel(GUIMouseArea* /*area*/, const GUIPoint& /*point*/, int notches) {
    // Only the sign of `notches` counts: negative zooms in, positive zooms out, and zero does
    // nothing.
    if (notches < 0) zoom(true);
    if (notches > 0) zoom(false);
}

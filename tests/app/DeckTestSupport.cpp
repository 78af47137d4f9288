/*
 * Writes tone songs for the deck tests, places songs on decks, moves the mix clock and reads the
 * results back as text. SetUp writes one song per table row, plus "plain", into the home's songs
 * directory and keeps each path by name. place, fillDeck, setWeights and the readers touch the
 * deck lists and the grid only while holding critical section 2. markGrid must run before
 * rebuiltFrom, which looks for the first beat no longer 22000 frames long.
 */
#include "DeckTestSupport.h"

#include "ToneSongs.h"
#include "audio/deck/Song.h"
#include "audio/deck/Songs.h"
#include "audio/deck/TrackInfo.h"
#include "framework/CriticalSections.h"
#include "framework/gui/GUIPanelGroupVertical.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace app_test {
namespace {

// Just short of the standard 22050-frame beat, so a beat the grid has rebuilt can be told from a
// marked one.
constexpr std::int32_t markedLength = 22000;
constexpr double unit = 22050.0;  // a beat at 120 BPM: the unit of the source positions shown

struct SongFile {
    const char* name;
    double bpm;
    // For example, "a120" has 17 marked beats and so 16 slots.
    int beats;  // marked beats: one more than the slots
};
// For "dense", a beat is 44100 * 60 / 13230 = 200 frames, and its 2602 marked beats give 2601
// slots.
constexpr SongFile songFiles[] = {
    {"a120", 120.0, 17},    {"a17", 120.0, 18},      {"b120", 120.0, 17}, {"c100", 100.0, 9},
    {"slow40", 40.0, 4},    {"slow39", 39.9, 4},     {"fast221", 221.0, 5}, {"single", 120.0, 1},
    {"dense", 13230.0, 2602},
};

// Holds lock 2 for a scope.
struct DeckLock {
    // Enters in the constructor and leaves in the destructor, so an early return or a throw inside
    // the scope still releases lock 2.
    DeckLock() { enterCriticalSection(2); }
    ~DeckLock() { leaveCriticalSection(2); }
};

}  // namespace

void DeckTest::SetUp() {
    AppTest::SetUp();
    const std::string directory = home->path() + "/songs";
    std::filesystem::create_directories(directory);
    for (const SongFile& file : songFiles) {
        ToneSongSpec spec;
        spec.bpm = file.bpm;
        spec.firstBeat = 2000;
        // Frames per beat at 44.1 kHz: 120 BPM gives 22050 and 40 BPM gives 66150.
        const double beatFrames = 44100.0 * 60.0 / file.bpm;
        // Long enough for the 2000-frame lead-in and every marked beat: "a120" gives (2000 + 17 *
        // 22050) / 44100, about 8.55 s.
        spec.seconds = (2000.0 + file.beats * beatFrames) / 44100.0;
        // Half a beat in milliseconds, capped at 30, so a marker never fills its beat: 30 at 120
        // BPM, but about 2.27 ms for the 200-frame beats of "dense".
        spec.markerMs = std::min(30.0, beatFrames / 44.1 / 2.0);
        paths[file.name] = writeToneSong(directory, file.name, spec).path;
    }
    ToneSongSpec plain;
    plain.seconds = 2.0;
    paths["plain"] = writeToneSong(directory, "plain", plain).path;
    // Deletes the meta-data written beside "plain", leaving it with no beats.
    std::filesystem::remove(directory + "/plain.qrt");
}

// Throws std::out_of_range for an unknown name; a second copy under the same name overwrites the
// first.
std::string DeckTest::copySong(const std::string& name, const std::string& copy) {
    const std::filesystem::path from(paths.at(name));
    const std::filesystem::path to = from.parent_path() / (copy + ".wav");
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(std::filesystem::path(from).replace_extension(".qrt"),
                               std::filesystem::path(to).replace_extension(".qrt"),
                               std::filesystem::copy_options::overwrite_existing);
    // Registered by name, so place can put the copy on a deck.
    paths[copy] = to.string();
    return to.string();
}

void DeckTest::place(int deck, const std::string& name, int firstBeat) {
    // The song is built before the lock is taken; only the add to the deck's list holds it.
    auto song = std::make_unique<Song>(paths.at(name), firstBeat, interpolator, scaler, 40.0f, false, 0);
    DeckLock hold;
    application->songs(deck)->add(std::move(song));
}

void DeckTest::fillDeck(int deck) {
    DeckLock hold;
    for (int i = 0; i < Songs::maximumSongs; ++i) {
        // First beats 1000, 1002, 1004 and so on, each one 22050-frame slot; describe leaves them
        // out, since it keeps only songs that start before beat 1000.
        application->songs(deck)->add(
            std::make_unique<Song>(std::vector<SongSpan>{{0, 22050}}, 1000 + 2 * i, false, 0, SongTexts{}));
    }
}

void DeckTest::setWeights(int beat, float from, float to, int n) {
    DeckLock hold;
    application->trackInfo()->setTempoFade(beat, from, to, n);
}

void DeckTest::advanceClock(std::int32_t frames) {
    // frames must not be negative, since it sizes the buffers; the rendered audio is thrown away.
    std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
    float* channels[2] = {left.data(), right.data()};
    application->render(application->output(0), channels, frames);
}

void DeckTest::click(int tool, int deck, int beat) {
    application->toolGroup()->panel(tool);
    const TrackBeat record = application->beatAt(beat);
    // Presses at the beat's midpoint: on the standard grid, beat 5 gives 110250 + 11025 = 121275.
    application->toolClick(deck, record.position + record.length / 2);
}

std::string DeckTest::describe(int deck) {
    DeckLock hold;
    const Songs& songs = *application->songs(deck);
    std::vector<const Song*> order;
    for (int i = 0; i < songs.count(); ++i) {
        if (songs.song(i).firstBeat() < 1000) order.push_back(&songs.song(i));
    }
    // Sorted by first beat, so the text does not depend on the order the list holds the songs in.
    std::sort(order.begin(), order.end(),
              [](const Song* x, const Song* y) { return x->firstBeat() < y->firstBeat(); });
    std::string text;
    for (const Song* song : order) {
        if (!text.empty()) text += " ";
        text += "@" + std::to_string(song->firstBeat());
        if (song->fixedTempo()) text += "=" + std::to_string(song->fixedBeatLength());
        text += ":";
        for (int b = song->firstBeat(); b < song->endBeat(); ++b) {
            SongSpan span{};
            SongBeat play;
            // Reads the slot of each deck beat from firstBeat up to, but not including, endBeat.
            song->spanAt(b, &span, &play, nullptr);
            char token[64];
            if (play.paused) {
                std::snprintf(token, sizeof token, " p");
            } else {
                // A slot whose span starts 44100 frames after the song's first source position
                // prints " 2", or " 2r" when reversed.
                std::snprintf(token, sizeof token, " %g%s", (span.position - song->firstSourcePosition()) / unit,
                              play.reversed ? "r" : "");
            }
            text += token;
            if (play.gainStart != 1.0f || play.gainEnd != 1.0f) {
                // Gains are rounded to three decimals, and %g drops trailing zeros, giving for
                // example "(0.5,1)".
                std::snprintf(token, sizeof token, "(%g,%g)", std::round(play.gainStart * 1000.0) / 1000.0,
                              std::round(play.gainEnd * 1000.0) / 1000.0);
                text += token;
            }
        }
    }
    return text;
}

std::string DeckTest::weights() {
    std::string text;
    for (int b = 8; b < 18; ++b) {
        char token[16];
        std::snprintf(token, sizeof token, "%s%g", b == 8 ? "" : " ",
                      std::round(application->beatAt(b).weight * 1000.0) / 1000.0);
        text += token;
    }
    return text;
}

void DeckTest::markGrid() {
    DeckLock hold;
    TrackInfo& grid = *application->trackInfo();
    // Beat b gets position pos1 + (b - 1) * 22000, where pos1 is beat 1's position before marking.
    std::int64_t position = grid.beatAt(1).position;
    for (int b = 1; b <= 60; ++b) {
        TrackBeat beat = grid.beatAt(b);
        beat.position = position;
        beat.length = markedLength;
        grid.setRecord(b, beat);
        position += markedLength;
    }
}

int DeckTest::rebuiltFrom() {
    DeckLock hold;
    for (int b = 1; b <= 60; ++b) {
        // Returns the lowest such beat, so a rebuild from beat 30 returns 30 even though beats 1
        // to 29 still hold 22000.
        if (application->trackInfo()->beatAt(b).length != markedLength) return b;
    }
    return -1;
}

std::string untouched16(int firstBeat) {
    // The form describe gives a 16-slot song with no edits; for example, 4 gives "@4: 0 1 ... 15".
    return "@" + std::to_string(firstBeat) + ": 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15";
}

}  // namespace app_test

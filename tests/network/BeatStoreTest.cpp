// The client's store of the server's beats: what it takes and drops so that
// its beats always agree, what it answers by index and by time, and which
// beats it still lacks up to a time.
#include "network/BeatStore.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The first synchronised beat: index 10 from 100000, 20000 frames long.
const TrackBeat firstBeat{10, 100000, 20000, 0.0f};

TrackBeat beat(std::int32_t index, std::int64_t position, std::int32_t length) {
    return TrackBeat{index, position, length, 0.0f};
}

// "index@position+length" of every beat held, in order.
std::string held(const BeatStore& store) {
    std::ostringstream text;
    for (std::int32_t index = firstBeat.index; index < firstBeat.index + 20; ++index) {
        if (const TrackBeat* b = store.find(index)) {
            text << (text.tellp() > 0 ? " " : "") << b->index << "@" << b->position << "+" << b->length;
        }
    }
    return text.str();
}

// Beats 11, 12 and 13 of 20000 frames meeting the first one.
BeatStore threeAfterTheFirst() {
    BeatStore store;
    store.reset(firstBeat);
    for (std::int32_t i = 1; i <= 3; ++i) store.put(beat(firstBeat.index + i, firstBeat.position + i * 20000, 20000));
    return store;
}

TEST(BeatStore, TakesOnlyBeatsThatAgreeAndDropsTheOlderOnesThatDoNot) {
    struct Case {
        const char* name;
        bool threeHeld;  // 11, 12 and 13 held before, else the first beat only
        TrackBeat put;
        bool changed;
        const char* after;
    };
    const char* const first = "10@100000+20000";
    const char* const three = "10@100000+20000 11@120000+20000 12@140000+20000 13@160000+20000";
    const std::vector<Case> cases = {
        {"the next beat, where the first ends", false, beat(11, 120000, 20000), true, "10@100000+20000 11@120000+20000"},
        {"the next beat not where the first ends", false, beat(11, 119000, 20000), false, first},
        {"a later beat after a gap", false, beat(13, 160000, 20000), true, "10@100000+20000 13@160000+20000"},
        {"a later beat overlapping the first", false, beat(13, 110000, 20000), false, first},
        {"the first beat is kept", false, beat(10, 90000, 20000), false, first},
        {"nothing before the first", false, beat(9, 80000, 20000), false, first},
        {"a beat of no length", false, beat(11, 120000, 0), false, first},
        {"the same beat again", true, beat(12, 140000, 20000), false, three},
        // The server's grid changed from beat 12 on: 13 no longer starts
        // where the new 12 ends.
        {"a longer beat drops the next", true, beat(12, 140000, 25000), true,
         "10@100000+20000 11@120000+20000 12@140000+25000"},
        // Beat 12 moved: 11 no longer ends where it starts, 13 still meets it.
        {"a moved beat drops the one before", true, beat(12, 141000, 19000), true,
         "10@100000+20000 12@141000+19000 13@160000+20000"},
        {"a beat far after the ones held", true, beat(19, 300000, 20000), true,
         "10@100000+20000 11@120000+20000 12@140000+20000 13@160000+20000 19@300000+20000"},
        {"a beat after a gap overlapping the one before", true, beat(15, 170000, 20000), true,
         "10@100000+20000 11@120000+20000 12@140000+20000 15@170000+20000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeatStore store;
        store.reset(firstBeat);
        if (c.threeHeld) store = threeAfterTheFirst();
        EXPECT_EQ(store.put(c.put), c.changed);
        EXPECT_EQ(held(store), c.after);
    }
}

TEST(BeatStore, AnswersByIndexAndByTime) {
    BeatStore store = threeAfterTheFirst();
    store.dropFrom(12);
    store.put(beat(14, 180000, 20000));
    ASSERT_EQ(held(store), "10@100000+20000 11@120000+20000 14@180000+20000");
    struct Case {
        std::int64_t time;
        int covering;  // -1: none
        int atOrBefore;
    };
    const std::vector<Case> cases = {
        {99999, -1, -1}, {100000, 10, 10}, {119999, 10, 10}, {120000, 11, 11},
        {139999, 11, 11}, {140000, -1, 11}, {179999, -1, 11}, {180000, 14, 14}, {200000, -1, 14},
    };
    for (const Case& c : cases) {
        const TrackBeat* covering = store.covering(c.time);
        const TrackBeat* before = store.atOrBefore(c.time);
        EXPECT_EQ(covering != nullptr ? covering->index : -1, c.covering) << c.time;
        EXPECT_EQ(before != nullptr ? before->index : -1, c.atOrBefore) << c.time;
    }
    EXPECT_EQ(store.find(12), nullptr);
    ASSERT_NE(store.find(14), nullptr);
    EXPECT_EQ(*store.find(14), beat(14, 180000, 20000));
}

TEST(BeatStore, TellsTheBeatsMissingUpToATime) {
    // 10 to 120000, 11 to 140000, a gap for 12, 13 from 160000 to 180000.
    BeatStore store = threeAfterTheFirst();
    store.dropFrom(12);
    store.put(beat(13, 160000, 20000));
    struct Case {
        std::int32_t from;
        std::int64_t until;
        std::size_t most;
        std::vector<std::int32_t> missing;
    };
    const std::vector<Case> cases = {
        // A missing beat counts as long as the one before it.
        {11, 200000, 64, {12, 14}},
        {11, 240000, 64, {12, 14, 15, 16}},
        {11, 240000, 2, {12, 14}},
        {11, 170000, 64, {12}},
        {11, 140000, 64, {}},
        // Nothing before the first beat is ever asked.
        {5, 160000, 64, {12}},
        {14, 200000, 64, {14}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.missing(c.from, c.until, c.most), c.missing) << c.from << " " << c.until << " " << c.most;
    }
    BeatStore empty;
    EXPECT_TRUE(empty.missing(0, 1000000, 64).empty());
}

TEST(BeatStore, DropsUpdatedOldAndFarthestBeatsButNeverTheFirst) {
    struct Case {
        const char* name;
        void (*change)(BeatStore&);
        const char* after;
    };
    const std::vector<Case> cases = {
        {"updated from 12", [](BeatStore& s) { s.dropFrom(12); }, "10@100000+20000 11@120000+20000"},
        {"updated from before the first", [](BeatStore& s) { s.dropFrom(3); }, "10@100000+20000"},
        {"ended before 140001", [](BeatStore& s) { s.trim(140001, 64); },
         "10@100000+20000 12@140000+20000 13@160000+20000"},
        {"all ended", [](BeatStore& s) { s.trim(1000000, 64); }, "10@100000+20000"},
        {"at most two", [](BeatStore& s) { s.trim(0, 2); }, "10@100000+20000 11@120000+20000"},
    };
    for (const Case& c : cases) {
        BeatStore store = threeAfterTheFirst();
        c.change(store);
        EXPECT_EQ(held(store), c.after) << c.name;
    }
}

}  // namespace

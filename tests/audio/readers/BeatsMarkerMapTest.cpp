/*
 * Tests the hand-off between a Beats list and a GUIMarkerMap. fillMarkerMap replaces every marker
 * with one per beat, switched on exactly when the beat is not generated. fromMarkerMap rebuilds
 * the list from the switched-on markers only, sorted and merged, and keeps the earliest when there
 * are too many. The fixture writes the skin images the map needs, then builds the map with a
 * client that refuses edits. marks() and beatsOf() turn markers and beats into the same Mark
 * values, so expectations compare directly.
 */
#include "GuiTestSkins.h"

#include "audio/readers/Beats.h"
#include "framework/gui/GUIMarkerMap.h"
#include "framework/gui/GUIMarkerMapClient.h"

#include <memory>
#include <vector>

namespace {

class IgnoringClient : public GUIMarkerMapClient {
public:
    bool isEditable(GUIMarkerMap*) override { return false; }
    void markerEdited(GUIMarkerMap*, int) override {}
    void markerClicked(GUIMarkerMap*, int) override {}
};

struct Mark {
    bool on;
    int position;
    bool operator==(const Mark&) const = default;
};

// The beat mapper's strip, not shown: only its markers matter here.
class BeatsMarkerMap : public gui_test::GuiComponentTest {
protected:
    void SetUp() override {
        GuiComponentTest::SetUp();
        // The "beat" images must exist before the map is built from that name.
        gui_test::writeFace(*skins, "beat", 8, 8, Color{0, 200, 255, 255});
        gui_test::writeMask(*skins, "beatMask", 8, 8);
        gui_test::writeFace(*skins, "beatPointer", 8, 8, Color{255, 0, 255, 255});
        map = std::make_unique<GUIMarkerMap>(0, 0, 200, 100, 5, 100, "beat", &client);
    }

    std::vector<Mark> marks() const {
        std::vector<Mark> result;
        for (int i = 0; i < map->count(); ++i) result.push_back({map->marker(i).on, map->marker(i).position});
        return result;
    }

    // The beats as markers would show them: on for a set beat.
    static std::vector<Mark> beatsOf(const Beats& beats) {
        std::vector<Mark> result;
        for (std::int32_t i = 0; i < beats.count(); ++i) result.push_back({!beats[i].generated, beats[i].position});
        return result;
    }

    IgnoringClient client;
    std::unique_ptr<GUIMarkerMap> map;
};

TEST_F(BeatsMarkerMap, FillReplacesTheMarkersWithOneMarkerPerBeat) {
    map->addMarker(true, 777);  // left from an earlier song
    Beats beats(44100);
    // The second argument of appendBeat is the generated flag, so this beat shows as a
    // switched-off marker.
    beats.appendBeat(-300, true);
    beats.appendBeat(1000, false);
    beats.appendBeat(23050, true);
    beats.appendBeat(45100, false);
    beats.fillMarkerMap(*map);
    EXPECT_EQ(marks(), (std::vector<Mark>{{false, -300}, {true, 1000}, {false, 23050}, {true, 45100}}));

    Beats none(44100);
    none.fillMarkerMap(*map);
    EXPECT_EQ(map->count(), 0);
}

// The switched-on markers sorted are 10000, 30000, 30900, 31001 and 50000. 30900 lies within 1000
// frames of 30000 and is merged away. 31001 is 1001 past the kept 30000, so it stays.
TEST_F(BeatsMarkerMap, BackFromTheMarkersOnlySwitchedOnOnesBecomeSetBeatsSortedAndMerged) {
    // As the mapper's clicks leave them: added markers at the end, out of
    // order, one within 1000 frames of another.
    for (const Mark& m : std::vector<Mark>{{true, 50000}, {false, 10000}, {true, 30000}, {true, 10000},
                                           {false, 40000}, {true, 30900}, {true, 31001}})
        map->addMarker(m.on, m.position);
    Beats beats(44100);
    beats.appendBeat(5, true);  // replaced, not kept
    beats.fromMarkerMap(*map);
    EXPECT_EQ(beatsOf(beats), (std::vector<Mark>{{true, 10000}, {true, 30000}, {true, 31001}, {true, 50000}}));
}

TEST_F(BeatsMarkerMap, ARoundTripKeepsTheSetBeatsAndDropsTheGeneratedOnes) {
    Beats beats(44100);
    // A beat is set only when i % 3 == 0, so beats 0, 3 and 6 survive, at 0, 66150 and 132300.
    for (int i = 0; i < 8; ++i) beats.appendBeat(i * 22050, i % 3 != 0);
    beats.fillMarkerMap(*map);
    Beats back(44100);
    back.fromMarkerMap(*map);
    EXPECT_EQ(beatsOf(back), (std::vector<Mark>{{true, 0}, {true, 66150}, {true, 132300}}));
}

TEST_F(BeatsMarkerMap, MoreSetMarkersThanTheListHoldsKeepTheEarliest) {
    const int markers = Beats::capacity + 700;
    // Markers are added in falling order, all switched on. After sorting, the first capacity
    // positions, 0 up to (capacity - 1) * 2000, are kept.
    for (int i = markers - 1; i >= 0; --i) map->addMarker(true, i * 2000);
    Beats beats(44100);
    beats.fromMarkerMap(*map);
    ASSERT_EQ(beats.count(), Beats::capacity);
    EXPECT_EQ(beats[0].position, 0);
    EXPECT_EQ(beats[Beats::capacity - 1].position, (Beats::capacity - 1) * 2000);
}

}  // namespace

// The beat mapper's "Edit ID" and "Set Key" dialogs, opened through their
// buttons and answered by responders inside the dialogs.
#include "BeatMapperTestSupport.h"

#include "framework/gui/GUIButton.h"
#include "framework/gui/GUITextHorizontal.h"
#include "framework/gui/Window.h"
#include "platform/Dialog.h"
#include "platform/UiScript.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using mapper_test::BeatMapperTest;
using mapper_test::MapperSong;

// Dialog template ids the responders are registered under.
constexpr int editIdTemplate = 105;
constexpr int setKeyTemplate = 113;

class BeatMapperDialogs : public BeatMapperTest {
protected:
    void SetUp() override {
        BeatMapperTest::SetUp();
        MapperSong spec;
        // The key index 2 chosen here is what shows as "D Maj" in the Set Key test.
        spec.beats = {1000, 23050};
        spec.keyIndex = 2;
        spec.label = "Record Label";
        mapper_test::writeSong(files.file("song.wav"), spec);
        open(files.file("song.wav"));
    }
    void TearDown() override {
        // Clearing both responders keeps them from answering dialogs in later tests, since they
        // capture this test's locals.
        platform::uiScript::setDialogResponder(editIdTemplate, {});
        platform::uiScript::setDialogResponder(setKeyTemplate, {});
        BeatMapperTest::TearDown();
    }
    // The six fields with the ids of their edits in "Edit ID".
    std::vector<std::pair<int, GUITextHorizontal*>> fields() const {
        return {{1005, mapper->trackText()}, {1007, mapper->artistText()}, {1006, mapper->albumText()},
                {1010, mapper->labelText()}, {1008, mapper->commentsText()}, {1009, mapper->yearText()}};
    }
    // Texts in the same order as fields(), so they compare element by element with the dialog's
    // values.
    std::vector<std::string> texts() const {
        std::vector<std::string> all;
        for (const auto& [id, field] : fields()) all.push_back(field->text());
        return all;
    }
};

// Each case sets the edited flag to false first, so isEdited reflects only what that dialog did.
TEST_F(BeatMapperDialogs, EditIdShowsTheFieldsAndOkCopiesThemBack) {
    const std::string long600(600, 'x');
    struct Case {
        const char* name;
        int button;
        // Typed into edits by id; the rest stay as shown.
        std::vector<std::pair<int, std::string>> typed;
        bool changes;
    };
    const std::vector<Case> cases = {
        {"OK without a change", platform::okButton, {}, false},
        {"Cancel after typing", platform::cancelButton, {{1005, "Typed"}, {1009, "2024"}}, false},
        {"OK after typing", platform::okButton, {{1005, "New Track"}, {1010, "New Label"}, {1009, "2024"}}, true},
        {"OK with 600 characters", platform::okButton, {{1008, long600}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mapper->setEdited(false);
        const std::vector<std::string> before = texts();
        std::vector<std::string> shown;
        platform::uiScript::setDialogResponder(editIdTemplate, [&](platform::Dialog& dialog) {
            EXPECT_EQ(dialog.caption(), "Edit ID");
            // Reads with a 1024-character buffer, larger than any field, so what the edits start
            // with is read in full.
            for (const auto& [id, field] : fields()) shown.push_back(dialog.text(id, 1024));
            for (const auto& [id, text] : c.typed) dialog.setText(id, text);
            dialog.press(c.button);
        });
        click(mapper->editIdButton());
        EXPECT_EQ(shown, before) << "the edits start with the fields";
        std::vector<std::string> expected = before;
        // Only OK copies typed text back, cut to the field length; Cancel leaves every field as it
        // was.
        if (c.button == platform::okButton) {
            const auto all = fields();
            for (const auto& [id, text] : c.typed) {
                for (std::size_t i = 0; i < all.size(); ++i) {
                    if (all[i].first == id) expected[i] = text.substr(0, BeatMapper::fieldLength);
                }
            }
        }
        EXPECT_EQ(texts(), expected);
        // A changed field is an unsaved change.
        EXPECT_EQ(mapper->isEdited(), c.changes);
        EXPECT_FALSE(mapper->editIdButton()->isDown());
    }
    // The 600-character comment ends at 511 characters, which agrees with the truncation above
    // only when fieldLength is 511.
    EXPECT_EQ(mapper->commentsText()->text().size(), 511u);
}

TEST_F(BeatMapperDialogs, SetKeyButtonsNameTheTwentyFourKeysAndUndefinedEmptiesIt) {
    const char* tonics[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    ASSERT_EQ(mapper->keyText()->text(), "D Maj");
    // Buttons 1040 to 1063 are the 24 keys: the first 12 major, the next 12 minor, in the tonic
    // order above. For example, i = 14 gives "D Min".
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        const std::string expected = std::string(tonics[i % 12]) + (i < 12 ? " Maj" : " Min");
        mapper->setEdited(false);
        const std::string before = mapper->keyText()->text();
        std::string shownAtStart;
        std::string shownAfter;
        platform::uiScript::setDialogResponder(setKeyTemplate, [&](platform::Dialog& dialog) {
            EXPECT_EQ(dialog.caption(), "Set Key");
            // Id 1039 is the key edit, showing the current key before a button is pressed.
            shownAtStart = dialog.text(1039, 64);
            dialog.press(1040 + i);
            shownAfter = dialog.text(1039, 64);
            dialog.press(platform::okButton);
        });
        click(mapper->setKeyButton());
        EXPECT_EQ(shownAtStart, before);
        EXPECT_EQ(shownAfter, expected);
        EXPECT_EQ(mapper->keyText()->text(), expected);
        // Picking the key already shown is no change: at i = 2 "D Maj" matches and the song stays
        // unedited.
        EXPECT_EQ(mapper->isEdited(), expected != before);
        EXPECT_FALSE(mapper->setKeyButton()->isDown());
    }

    // Cancel keeps the key; "Undefined" then OK empties it.
    struct Case {
        const char* name;
        int button;
        std::string key;
    };
    // The loop above ends on "B Min", which Cancel must leave in place.
    for (const Case& c : std::vector<Case>{{"Cancel", platform::cancelButton, "B Min"},
                                           {"OK", platform::okButton, ""}}) {
        SCOPED_TRACE(c.name);
        mapper->setEdited(false);
        platform::uiScript::setDialogResponder(setKeyTemplate, [&](platform::Dialog& dialog) {
            // 1064 is the Undefined button, which empties the key edit; only OK then clears the
            // key and marks the song edited.
            dialog.press(1064);
            EXPECT_EQ(dialog.text(1039, 64), "");
            dialog.press(c.button);
        });
        click(mapper->setKeyButton());
        EXPECT_EQ(mapper->keyText()->text(), c.key);
        EXPECT_EQ(mapper->isEdited(), c.button == platform::okButton);
    }
}

}  // namespace

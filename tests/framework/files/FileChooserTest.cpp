/*
 * Drives the open, save and folder choosers through the scripted UI layer instead of real dialogs.
 * Each test queues an answer before the call it answers: a path, a cancel, or a callback that
 * inspects the dialog while it is up. The test then calls chooseFileToOpen, chooseFileToSave or
 * chooseDirectory and checks the out path and title, the recorded requests and the log. The
 * fixture restarts the script before each test and turns it off afterwards, together with the song
 * preview reader, so no answers, requests or reader carry over from one test to the next.
 */
#include "FrameworkTest.h"

#include "framework/AudioEngineServices.h"
#include "framework/files/FileUtilities.h"
#include "framework/StringException.h"
#include "platform/UiScript.h"

#include <filesystem>
#include <limits>
#include <map>
#include <thread>

namespace {

using platform::UiRequestKind;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;

class FileChoosers : public FrameworkTest {
protected:
    // Disabling and then enabling the script starts each test with no queued answers and no
    // recorded requests, which is why requests() can be indexed from zero after a single chooser
    // call.
    void SetUp() override {
        FrameworkTest::SetUp();
        platform::uiScript::disable();
        platform::uiScript::enable();
    }
    // The preview test installs a reader whose lambda captures a local map by reference, so the
    // reader is reset here before that map is gone and before the next test runs.
    void TearDown() override {
        platform::uiScript::disable();
        setSongPreviewReader({});
        FrameworkTest::TearDown();
    }
    // Returns the recorded requests by value on each call, so calling it again after a second
    // chooser call also shows the later request.
    std::vector<platform::UiRequest> requests() { return platform::uiScript::requests(); }
    // Temporary folder for the files the choosers return; tests write them empty because only
    // their paths and names are checked.
    TemporaryDirectory music;
};

// The filter is the description followed by each non-null extension as *.ext, separated by spaces
// and wrapped in parentheses. The request's default extension is the first one given. The title
// drops only the last extension, so track.01.mp3 gives track.01.
TEST_F(FileChoosers, OpenListsTheExtensionsAndGivesPathAndTitle) {
    writeFile(music.file("track.01.mp3"), "");
    platform::uiScript::pushPath(music.file("track.01.mp3"));
    std::string path;
    std::string title;
    ASSERT_TRUE(chooseFileToOpen("Audio Files", "wav", "mp3", "wma", platform::noWindow, path, title, false));
    EXPECT_EQ(path, music.file("track.01.mp3"));
    EXPECT_EQ(title, "track.01");
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].kind, UiRequestKind::OpenChooser);
    EXPECT_EQ(requests()[0].filter, "Audio Files (*.wav *.mp3 *.wma)");
    EXPECT_EQ(requests()[0].extension, "wav");
    EXPECT_TRUE(requests()[0].onUiThread);

    // The answer is queued before the file is written; the file exists by the time the chooser
    // runs. With both later extensions null, the filter holds a single pattern.
    platform::uiScript::pushPath(music.file("x.qrt"));
    writeFile(music.file("x.qrt"), "");
    ASSERT_TRUE(chooseFileToOpen("Beat Files", "qrt", nullptr, nullptr, platform::noWindow, path, title, false));
    EXPECT_EQ(requests()[1].filter, "Beat Files (*.qrt)");
}

// A title is the chosen name cut at its last "." (a "." in a folder's name
// never counts), for the open and the save chooser alike.
TEST_F(FileChoosers, TheTitleIsTheNameCutAtItsLastDot) {
    struct Case {
        const char* file;
        const char* title;
    };
    const Case cases[] = {
        {"Backbeat 97.5.mp3", "Backbeat 97.5"},
        {"track.01.mp3", "track.01"},
        {"plain.wav", "plain"},
        {"v1.2/mix.wav", "mix"},
    };
    // The v1.2 folder must exist before mix.wav is written inside it. Its dot lies in the folder
    // part, so the title is mix and is not cut at v1.
    std::filesystem::create_directories(music.file("v1.2"));
    for (const Case& c : cases) {
        writeFile(music.file(c.file), "");
        std::string path;
        std::string title;
        platform::uiScript::pushPath(music.file(c.file));
        // Each file goes through both choosers with the same queued path. Every case already has
        // an extension, so the save chooser adds nothing and both titles match.
        ASSERT_TRUE(chooseFileToOpen("Audio", "wav", "mp3", nullptr, platform::noWindow, path, title, false)) << c.file;
        EXPECT_EQ(title, c.title) << "open " << c.file;
        platform::uiScript::pushPath(music.file(c.file));
        ASSERT_TRUE(chooseFileToSave("Audio", "wav", platform::noWindow, path, title)) << c.file;
        EXPECT_EQ(title, c.title) << "save " << c.file;
    }
}

TEST_F(FileChoosers, OpenStartsOnTheFileChosenLastTime) {
    writeFile(music.file("first.wav"), "");
    writeFile(music.file("second.wav"), "");
    std::string path;
    std::string title;
    platform::uiScript::pushPath(music.file("first.wav"));
    ASSERT_TRUE(chooseFileToOpen("Audio", "wav", nullptr, nullptr, platform::noWindow, path, title, false));
    std::string startedOn;
    // The callback runs while the dialog is open and records its starting path; the scripted
    // Cancel then closes it.
    platform::uiScript::push({platform::ScriptedAnswer::Kind::Cancel, {}, [&](platform::OpenUi& ui) { startedOn = ui.currentPath(); }});
    EXPECT_FALSE(chooseFileToOpen("Audio", "wav", nullptr, nullptr, platform::noWindow, path, title, false));
    EXPECT_EQ(startedOn, music.file("first.wav"));
    EXPECT_EQ(path, music.file("first.wav"));  // a cancel leaves the out values alone
}

// Each kind of file (the chooser and its description) starts where a file
// of that kind was chosen last; a kind not chosen yet starts in the music
// directory the program names (the browser's root), or without one in the
// user's music folder.
TEST_F(FileChoosers, EachKindStartsWhereItsLastFileWasChosenElseInTheMusicDirectory) {
    // A second folder, so the remembered start can differ from the music directory.
    TemporaryDirectory sets;
    writeFile(sets.file("friday.wav"), "");
    // Queues a cancelling answer that records where the next chooser starts, runs the given
    // chooser, and returns that start. The chooser's own result is ignored.
    const auto startOf = [](auto choose) {
        std::string startedIn;
        platform::uiScript::push(
            {platform::ScriptedAnswer::Kind::Cancel, {}, [&](platform::OpenUi& ui) { startedIn = ui.currentPath(); }});
        choose();
        return startedIn;
    };
    std::string path;
    std::string title;
    const auto openSong = [&] { chooseFileToOpen("Songs", "wav", "mp3", nullptr, platform::noWindow, path, title, false); };
    const auto saveRecording = [&] { chooseFileToSave("Recordings", "wav", platform::noWindow, path, title); };
    const auto saveImage = [&] { chooseFileToSave("Images", "png", platform::noWindow, path, title); };
    const auto chooseRoot = [&] { chooseDirectory(platform::noWindow, "Roots", path); };

    // With a music directory set and nothing chosen yet, every kind starts in it, including the
    // folder chooser.
    setChooserMusicDirectory(music.path());
    EXPECT_EQ(startOf(openSong), music.path());
    EXPECT_EQ(startOf(saveRecording), music.path());
    EXPECT_EQ(startOf(chooseRoot), music.path());

    platform::uiScript::pushPath(sets.file("friday.wav"));
    ASSERT_TRUE(chooseFileToOpen("Songs", "wav", "mp3", nullptr, platform::noWindow, path, title, false));
    // The save answer has no extension, so the remembered start is the completed name mix.wav, as
    // the check below expects.
    platform::uiScript::pushPath(sets.file("mix"));
    ASSERT_TRUE(chooseFileToSave("Recordings", "wav", platform::noWindow, path, title));
    platform::uiScript::pushPath(sets.path());
    ASSERT_TRUE(chooseDirectory(platform::noWindow, "Roots", path));
    EXPECT_EQ(startOf(openSong), sets.file("friday.wav"));
    EXPECT_EQ(startOf(saveRecording), sets.file("mix.wav"));
    EXPECT_EQ(startOf(chooseRoot), sets.path());
    // Images differs from Recordings in both description and extension, so no earlier choice
    // applies to it.
    EXPECT_EQ(startOf(saveImage), music.path()) << "another kind of file";

    // Without a music directory: the home directory's "Music", else home.
    TemporaryDirectory home;
    // HOME points at an empty temporary folder, and only for this scope, so the fallback depends
    // on no real user folder.
    testing_support::ScopedEnvironment homeVariable("HOME", home.path());
    setChooserMusicDirectory("");
    const auto openOther = [&] { chooseFileToOpen("Other", "txt", nullptr, nullptr, platform::noWindow, path, title, false); };
    // Other is a kind not chosen yet and home has no Music folder yet, so the start is home
    // itself. Once Music is created, it is used instead.
    EXPECT_EQ(startOf(openOther), home.path());
    std::filesystem::create_directory(home.file("Music"));
    EXPECT_EQ(startOf(openOther), home.file("Music"));
}

// For all three choosers a cancel returns false, leaves the path as it was, and writes nothing to
// the log.
TEST_F(FileChoosers, ACancelGivesFalseAndLogsNothing) {
    platform::uiScript::pushCancel();
    std::string path = "unchanged";
    std::string title;
    EXPECT_FALSE(chooseFileToOpen("Audio", "wav", nullptr, nullptr, platform::noWindow, path, title, true));
    EXPECT_EQ(path, "unchanged");
    EXPECT_TRUE(testing_support::logTexts().empty());
    platform::uiScript::pushCancel();
    EXPECT_FALSE(chooseFileToSave("Wave", "wav", platform::noWindow, path, title));
    platform::uiScript::pushCancel();
    EXPECT_FALSE(chooseDirectory(platform::noWindow, "Pick", path));
    EXPECT_TRUE(testing_support::logTexts().empty());
}

// No answer is queued and the call runs on a separate thread, where the chooser cannot be shown.
// The result must be false with exactly one log line, whose text after its first ": " is the
// dialog error name.
TEST_F(FileChoosers, AChooserThatCannotBeShownLogsTheDialogFailure) {
    std::string path;
    std::string title;
    // Starts as true, so a false afterwards proves that the thread assigned the result.
    bool chosen = true;
    std::thread([&] { chosen = chooseFileToOpen("Audio", "wav", nullptr, nullptr, platform::noWindow, path, title, false); }).join();
    EXPECT_FALSE(chosen);
    std::vector<std::string> texts = testing_support::logTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].substr(texts[0].find(": ") + 2), "CDERR_DIALOGFAILURE");
}

// A preview holds a beat-list flag, a tag tempo and the beats' median, as the table's cases show.
// A nonzero tag is rounded, so 127.6 shows as 128. With a zero tag the median is rounded instead,
// so 121.4 shows as 121. A missing beat list, a throwing reader, or a NaN, huge or infinite value
// all show "---".
TEST_F(FileChoosers, ThePreviewShowsTheTempoOfEachSelectedSong) {
    const std::map<std::string, SongPreview> songs = {
        {"tagged.mp3", {true, 127.6f, 99.0}},   // the tag wins, rounded
        {"median.wav", {true, 0.0f, 121.4}},    // no tag: the beats' median
        {"plain.wav", {false, 0.0f, 0.0}},      // no beat list
        {"broken.wav", {true, 0.0f, 0.0}},      // the reader throws
        {"nan.mp3", {true, std::numeric_limits<float>::quiet_NaN(), 120.0}},  // corrupt tags
        {"huge.mp3", {true, 3e30f, 120.0}},
        {"stacked.wav", {true, 0.0f, std::numeric_limits<double>::infinity()}},  // all beats at one place
    };
    for (const auto& [name, preview] : songs) writeFile(music.file(name), "");
    setSongPreviewReader([&](const std::string& path) {
        // Only the name after the last '/' selects the entry; any other path, such as the folder,
        // gets an empty preview.
        std::string name = path.substr(path.find_last_of('/') + 1);
        // This throw must not escape the chooser; the control simply shows "---" for that file.
        if (name == "broken.wav") throw StringException("The QRT meta-data is corrupt.");
        auto song = songs.find(name);
        return song == songs.end() ? SongPreview{} : song->second;  // the folder itself, as the chooser opens
    });
    std::map<std::string, std::string> shown;
    std::string first;
    platform::uiScript::push({platform::ScriptedAnswer::Kind::Cancel, {}, [&](platform::OpenUi& ui) {
                                  // Control 1001 holds the tempo text. Before any selection it
                                  // reads " ---" with a leading space; after a selection without a
                                  // tempo it reads "---" without one.
                                  first = ui.controlText(1001);
                                  for (const auto& [name, preview] : songs) {
                                      // Each selection calls the reader for that file and updates
                                      // the control before it is read back.
                                      ui.selectPath(music.file(name));
                                      shown[name] = ui.controlText(1001);
                                  }
                              }});
    std::string path;
    std::string title;
    chooseFileToOpen("Audio", "wav", "mp3", nullptr, platform::noWindow, path, title, true);
    EXPECT_EQ(first, " ---");
    EXPECT_EQ(shown["tagged.mp3"], "128");
    EXPECT_EQ(shown["median.wav"], "121");
    EXPECT_EQ(shown["plain.wav"], "---");
    EXPECT_EQ(shown["broken.wav"], "---");
    for (const char* unshowable : {"nan.mp3", "huge.mp3", "stacked.wav"}) EXPECT_EQ(shown[unshowable], "---") << unshowable;
}

// No preview reader is installed here, so selecting a song leaves the tempo control at "---".
TEST_F(FileChoosers, WithoutTheAudioEngineThePreviewShowsNoTempo) {
    writeFile(music.file("song.wav"), "");
    std::string shown;
    platform::uiScript::push({platform::ScriptedAnswer::Kind::Cancel, {}, [&](platform::OpenUi& ui) {
                                  ui.selectPath(music.file("song.wav"));
                                  shown = ui.controlText(1001);
                              }});
    std::string path;
    std::string title;
    chooseFileToOpen("Audio", "wav", nullptr, nullptr, platform::noWindow, path, title, true);
    EXPECT_EQ(shown, "---");
}

TEST_F(FileChoosers, SaveAppendsTheExtensionWhenTheNameHasNone) {
    std::string path;
    std::string title;
    platform::uiScript::pushPath(music.file("mix"));
    ASSERT_TRUE(chooseFileToSave("Wave Files", "wav", platform::noWindow, path, title));
    EXPECT_EQ(path, music.file("mix.wav"));
    EXPECT_EQ(title, "mix");
    platform::uiScript::pushPath(music.file("set.list.txt"));
    ASSERT_TRUE(chooseFileToSave("Wave Files", "wav", platform::noWindow, path, title));
    EXPECT_EQ(path, music.file("set.list.txt"));
    EXPECT_EQ(title, "set.list");
    EXPECT_EQ(requests()[0].kind, UiRequestKind::SaveChooser);
    EXPECT_EQ(requests()[0].filter, "Wave Files (*.wav)");
    EXPECT_EQ(requests()[0].extension, "wav");
}

// The instruction reaches the request as its text, and the chosen folder comes back unchanged.
TEST_F(FileChoosers, FolderShowsItsInstruction) {
    std::string path;
    platform::uiScript::pushPath(music.path());
    ASSERT_TRUE(chooseDirectory(platform::noWindow, "Choose a root directory of your music", path));
    EXPECT_EQ(path, music.path());
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].kind, UiRequestKind::FolderChooser);
    EXPECT_EQ(requests()[0].text, "Choose a root directory of your music");
}

// With nothing queued, the script cancels the chooser and flags its request as unscripted, so the
// call returns false.
TEST_F(FileChoosers, UnscriptedChoosersAreCancelledAndFlagged) {
    std::string path;
    std::string title;
    EXPECT_FALSE(chooseFileToOpen("Audio", "wav", nullptr, nullptr, platform::noWindow, path, title, false));
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_TRUE(requests()[0].unscripted);
}

}  // namespace

// The beat mapper in the whole program, driven through Qt's event path
// only: the main window's beatMapper button (the question answered Yes), a
// click track without meta-data loaded through the open chooser with
// "Loading Track" running its analysis, the estimate shown in the BPM
// number, cycle and estimate, two markers clicked on the click columns with
// editMap down, playback from a marker on the main output (its capture
// against the NumPy playback model: the song at the song volume with the
// click on every beat), the groups, "Edit ID" and "Set Key"; saves with file
// group "1" and then "3", each .qrt equal byte for byte to the one
// tests/tools/beatmapper_records.py writes for the records a user's actions
// give, the overview checked by Pillow and the samples unchanged; closing a
// modified window asks first, and the main window takes input again.
#include "AppTestSupport.h"
#include "EndToEndProgram.h"
#include "MetaDataFixtures.h"
#include "TestEnvironment.h"

#include "audio/AlignedFloats.h"
#include "audio/readers/Beats.h"
#include "audio/readers/SampleDisk.h"
#include "framework/gui/DialogProgress.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIButtonManager.h"
#include "framework/gui/GUIMarkerMap.h"
#include "framework/gui/GUINumberHorizontal.h"
#include "framework/gui/GUINumberSlider.h"
#include "framework/gui/GUISliderVertical.h"
#include "framework/gui/GUITextHorizontal.h"
#include "framework/files/ResourceArchive.h"
#include "framework/gui/Window.h"
#include "platform/NativeWindow.h"
#include "platform/TestInput.h"
#include "platform/UiScript.h"
#include "platform/audio/NullAudio.h"
#include "tools/BeatMapper.h"
#include "tools/GUIBeatMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace input = platform::test_input;
using e2e::centreOf;
using platform::audio::NullAudio;

// Dialog template ids under which groupsAndDialogs installs its responders; each responder is
// removed again right after its button is clicked, so no later dialog with the same id is answered
// by it.
constexpr int editIdTemplate = 105;
constexpr int setKeyTemplate = 113;
// At 44100 frames a second, 30 s gives frames_ = 1323000 frames. At 22050 frames a beat, that is
// 60 beats.
constexpr double songSeconds = 30.0;
// 44100 * 60 / 120 = 22050 frames per beat. songValue, pointOf and the marker checks all use it as
// the click track's exact beat length.
constexpr double beatFrames = 22050.0;  // 120 BPM
// The beats whose click columns are clicked: the third and the 34th.
constexpr int firstClickBeat = 2;
// Beat 33 starts at frame 33 * 22050 = 727650, well inside the 1323000 frames. Both markers then
// lie in the song, with 31 beats between them.
constexpr int secondClickBeat = 33;

// The click track: a quiet tone under a 10 ms Hann-windowed 1 kHz click
// on every beat (downbeats louder), no meta-data.
std::int16_t songValue(int channel, std::int64_t n) {
    // Time in seconds from the frame index. The left channel carries 220 Hz and the right 330 Hz,
    // each at 0.05.
    const double t = static_cast<double>(n) / 44100.0;
    double value = 0.05 * std::sin(2.0 * M_PI * (channel == 0 ? 220.0 : 330.0) * t);
    // The beat index comes from truncation, and since is the number of frames into that beat. For
    // example, n = 22100 gives beat 1 and since 50.
    const auto beat = static_cast<std::int64_t>(static_cast<double>(n) / beatFrames);
    const double since = static_cast<double>(n) - static_cast<double>(beat) * beatFrames;
    // 441 frames is 10 ms at 44100. Only that opening stretch of each beat gets the windowed
    // click. Beats 0, 4, 8 and so on use 0.8, the others 0.4.
    if (since < 441.0) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * since / 441.0);
        value += (beat % 4 == 0 ? 0.8 : 0.4) * hann * std::sin(2.0 * M_PI * 1000.0 * since / 44100.0);
    }
    // The peak |value| is at most 0.05 + 0.8 = 0.85, so value * 32767 always fits an int16.
    return static_cast<std::int16_t>(std::lround(value * 32767.0));
}

// Builds a 16-bit stereo 44100 Hz PCM file with an fmt chunk before the data chunk. For 30 s the
// data holds 1323000 * 4 = 5292000 bytes.
std::string wavBytes(std::int64_t frames) {
    std::vector<fixtures::RiffChunk> chunks;
    chunks.push_back({"fmt ", fixtures::fmtBody(1, 2, 44100, 16)});
    std::string data;
    data.reserve(static_cast<std::size_t>(frames) * 4);
    for (std::int64_t n = 0; n < frames; ++n) {
        for (int channel = 0; channel < 2; ++channel) {
            // The cast to uint16 keeps the two's-complement bits, so a negative sample splits into
            // its low byte and then its high byte (little-endian) like any other.
            const auto value = static_cast<std::uint16_t>(songValue(channel, n));
            data.push_back(static_cast<char>(value & 0xFF));
            data.push_back(static_cast<char>(value >> 8));
        }
    }
    chunks.push_back({"data", data});
    return fixtures::writeRiff(chunks);
}

// Returns the body of the first chunk whose four-character id matches, such as "qrt " with its
// trailing space. It returns an empty string when there is none, and save() reads that empty
// string as the chunk being absent.
std::string riffBody(const std::string& wav, const std::string& id) {
    for (const fixtures::RiffChunk& chunk : fixtures::parseRiff(wav))
        if (chunk.id == id) return chunk.body;
    return {};
}

// The number display's cells as text.
std::string shownNumber(const GUINumberSlider& slider) {
    // Maps each cell's image index to its character. Space cells are dropped, so a display showing
    // 120.000 yields "120.000", which compares directly with threeDecimals.
    static const char characters[GUINumberHorizontal::imageCount + 1] = "0123456789.+-e ?";
    std::string text;
    const GUINumberHorizontal& display = *slider.display();
    for (int i = 0; i < display.cellCount(); ++i) {
        if (display.cell(i) != GUINumberHorizontal::space) text += characters[display.cell(i)];
    }
    return text;
}

// Formats a tempo the way the BPM number is checked: 120.0f gives "120.000".
std::string threeDecimals(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    return text;
}

// Nine significant digits are enough for any float to round-trip. The Python script therefore
// reads back exactly the tempo the mapper holds.
std::string nineDigits(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// Writes the values' raw native bytes, 4 per float, for the Python script to read. A count of 0
// leaves an empty file.
void writeFloats(const std::string& path, const float* values, std::int32_t count) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(values), static_cast<std::streamsize>(count) * 4);
}

// Yields numbers only when the line starts with the word and a space. Reading stops at the first
// token that isn't an integer. For example, "played 44100 66150" gives {44100, 66150}, and
// "playedX 1" gives nothing.
std::vector<std::int32_t> numbersAfter(const std::string& line, const std::string& word) {
    std::vector<std::int32_t> numbers;
    if (line.rfind(word + " ", 0) != 0) return numbers;
    std::istringstream in(line.substr(word.size()));
    std::int32_t n = 0;
    while (in >> n) numbers.push_back(n);
    return numbers;
}

// One per file-group save. modifiedAfter starts true, so a save that never ran fails the test's
// "not modified" check.
struct SaveResult {
    bool saved = false;
    std::string qrt;       // as the save left it: the RIFF chunk or the side file
    std::string expected;  // beatmapper_records.py's file
    bool sideFiles = false;
    bool embedded = false;
    std::string overviewCheck;
    bool samplesUnchanged = false;
    bool wholeFileAsBefore = false;
    bool modifiedAfter = true;
};

// Filled once by MapperScript inside the program run and then only read by the tests. Several
// defaults are set so that an unreached step fails its check rather than passing: exitCode -1,
// mapperCandidate -1, silentBlocksBeforePlay -1.
struct MapperRun {
    int exitCode = -1;
    // Open and load
    std::vector<std::string> openBoxes;
    bool opened = false;
    // Whether the main window refused input while the mapper was open.
    bool mainDisabled = false;
    std::vector<std::string> progressCaptions;
    std::string loadedPath;
    bool hasSong = false;
    float expectedCandidate = 0.0f;
    // Starts at -1, so it can equal expectedCandidate only after the load has set it.
    float mapperCandidate = -1.0f;
    std::string shownAfterLoad;
    // Cycle and estimate
    std::string shownAfterCycle, shownAfterEstimate;
    float expectedHalf = 0.0f;
    bool modifiedAfterEstimate = false;
    // Markers
    std::vector<std::int32_t> clicked;
    std::vector<std::int32_t> beatsAfterClicks;
    std::vector<std::int32_t> expectedPlayed;
    std::vector<std::int32_t> expectedSaved;
    // Playback
    int periodFrames = 0;
    int silentBlocksBeforePlay = -1;
    int playedBlocks = 0;
    // 1 << 20 = 1048576 is above any difference of two int16 samples (at most 65535). The "at most
    // 1" check therefore passes only once the model comparison has actually run.
    int worstDifference = 1 << 20;
    std::int64_t worstAt = -1;
    int clicksHeard = 0;
    int beatsPlayedOver = 0;
    // Groups and dialogs
    int beatGroup = -1, barGroup = -1;
    std::vector<std::string> trackTexts;
    std::string keyText;
    // Saves
    SaveResult groupOne, groupThree;
    // Close
    std::vector<std::string> closeBoxes;
    bool stillOpenAfterNo = false;
    bool closed = false;
    bool mainEnabledAfterClose = false;
};

// Drives the mapper as a user would, in a fixed order where each step relies on the state left by
// the one before. Loading gives the song, clickMarkers fills clicked and the expected beat lists
// that playback and saves use, and groupsAndDialogs sets the groups, texts and key that spec
// describes before the saves.
class MapperScript {
public:
    // The song's name contains a space. The .qrt and .png side-file paths in save() are built from
    // the same stem.
    MapperScript(e2e::Program& program, MapperRun& run, const std::string& directory)
        : program_(program), run_(run), directory_(directory), song_(directory + "/click track.wav") {}

    // The WAV is written before anything else, so the open chooser has a file to load. original_
    // is kept to compare the song after each save.
    void operator()(Velkarn& app) {
        app_ = &app;
        frames_ = static_cast<std::int64_t>(songSeconds * 44100.0);
        original_ = wavBytes(frames_);
        testing_support::writeFile(song_, original_);
        openAndLoad();
        // Without a loaded song every later step is skipped. Each test then stops at its hasSong
        // assertion.
        if (run_.hasSong) {
            cycleAndEstimate();
            clickMarkers();
            playFromMarker();
            groupsAndDialogs();
            run_.groupOne = save(0);
            run_.groupThree = save(1);
            closeModified();
        }
        // Always reached, so program.run returns and exitCode is recorded even when a step failed.
        program_.close();
    }

private:
    // Dereferences the mapper pointer, so it is only used after openAndLoad has seen the mapper
    // exist.
    BeatMapper& mapper() { return *app_->beatMapper(); }
    platform::WindowHandle window() { return mapper().window()->handle(); }
    // Clicks the component's centre in the mapper's window, not the main window.
    void click(const GUIComponent& component) { EXPECT_TRUE(input::click(window(), centreOf(component))); }
    void clickAt(int x, int y) { EXPECT_TRUE(input::click(window(), platform::Point{x, y})); }

    void openAndLoad() {
        // Clears earlier requests, then queues one Yes for the launch question the button asks.
        platform::uiScript::clearRequests();
        platform::uiScript::pushYes();
        EXPECT_TRUE(input::click(app_->mainWindow()->handle(), centreOf(*app_->beatMapperButton())));
        // The message boxes shown so far. The first test expects exactly the launch question here.
        run_.openBoxes = app_test::boxes();
        run_.opened = app_->beatMapper() != nullptr;
        if (!run_.opened) return;
        run_.mainDisabled = !app_->mainWindow()->nativeWindow()->inputEnabled();

        // The estimate that the BPM number must show, from a map of our own.
        {
            // An independent analysis with a map of the same samplesPerValue, so its first refined
            // candidate should equal the mapper's exactly. The test compares them with EXPECT_EQ,
            // not a tolerance.
            std::unique_ptr<AudioFileReader> reader = SampleDisk::open(song_, true, false, 2.0f);
            GUIBeatMap map(0, 0, 10, 10, BeatMapper::samplesPerValue, nullptr);
            EXPECT_TRUE(map.analyse(reader.get(), nullptr));
            float tempi[BeatMapper::maximumCandidates] = {};
            std::int32_t count = 0;
            map.findTempoCandidates(4, tempi, &count, BeatMapper::maximumCandidates);
            EXPECT_GT(count, 0);
            map.refineTempo(&tempi[0], 4);
            run_.expectedCandidate = tempi[0];
        }

        // The responder only records each progress dialog's caption and presses nothing. It is
        // removed with an empty function right after the load.
        platform::uiScript::setDialogResponder(DialogProgress::templateId, [this](platform::Dialog& shown) {
            run_.progressCaptions.push_back(shown.caption());
        });
        // Queues the song's path for the open chooser that the load button shows.
        platform::uiScript::pushPath(song_);
        click(*mapper().loadButton());
        platform::uiScript::setDialogResponder(DialogProgress::templateId, {});
        run_.loadedPath = mapper().path();
        run_.hasSong = mapper().song() != nullptr;
        run_.mapperCandidate = mapper().candidate(0);
        run_.shownAfterLoad = shownNumber(*mapper().bpmSlider());
    }

    // The cycle button is expected to show half the candidate (for example 120.0 gives "60.000").
    // The estimate button should bring the candidate back and mark the file edited.
    void cycleAndEstimate() {
        run_.expectedHalf = run_.expectedCandidate * 0.5f;
        click(*mapper().cycleBpmButton());
        run_.shownAfterCycle = shownNumber(*mapper().bpmSlider());
        click(*mapper().estimateBpmButton());
        run_.shownAfterEstimate = shownNumber(*mapper().bpmSlider());
        run_.modifiedAfterEstimate = mapper().isEdited();
    }

    // Where a frame lies on the marker map at the current layout (one value
    // per column at this tempo, the zoom at its top: rows one pixel high).
    platform::Point pointOf(std::int32_t frame, std::int32_t& position) {
        const GUIMarkerMap& markers = *mapper().markerMap();
        const int perRow = markers.samplesPerRow();
        const int row = frame / perRow;
        const int column = static_cast<int>(std::lround((frame - row * perRow) / 153.0));
        position = row * perRow + column * 153;
        return {markers.x0 + 5 + column, markers.y0 + 5 + row};
    }

    // pointOf's layout assumes editMap is down and the zoom is at 1, so both are checked before
    // clicking.
    void clickMarkers() {
        EXPECT_TRUE(mapper().editMapButton()->isDown());
        EXPECT_EQ(mapper().zoomSlider()->value(), 1.0f);
        for (int beat : {firstClickBeat, secondClickBeat}) {
            std::int32_t position = 0;
            const platform::Point point = pointOf(static_cast<std::int32_t>(beat * beatFrames), position);
            EXPECT_TRUE(input::click(window(), point));
            run_.clicked.push_back(position);
        }
        // The mapper's beat positions after the two clicks. The test requires them to equal the
        // script's "played" list.
        for (std::int32_t i = 0; i < mapper().beats()->count(); ++i) run_.beatsAfterClicks.push_back((*mapper().beats())[i].position);

        // The beat list a user's clicks give, from the beat list's rules.
        std::istringstream lines(testing_support::runPython("tools/beatmapper_records.py", {"beats", spec("")}));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("played", 0) == 0) run_.expectedPlayed = numbersAfter(line, "played");
            if (line.rfind("saved", 0) == 0) run_.expectedSaved = numbersAfter(line, "saved");
        }
    }

    void playFromMarker() {
        // editMap up: a click on a set beat's marker plays from it.
        click(*mapper().editMapButton());
        EXPECT_FALSE(mapper().editMapButton()->isDown());
        const int stream = program_.mainStream();
        run_.periodFrames = NullAudio::stream(stream)->periodFrames;
        const std::size_t blockBytes = static_cast<std::size_t>(run_.periodFrames) * 4;
        // Bytes captured before the click, used to skip the blocks already rendered.
        const std::size_t before = NullAudio::capturedBytes(stream).size();
        std::int32_t position = 0;
        EXPECT_TRUE(input::click(window(), pointOf(run_.clicked[0], position)));
        // 3.2 s of frames is 141120. At a 2205-frame period that is 64 blocks, plus 8.
        const int blocks = static_cast<int>(3.2 * 44100 / run_.periodFrames) + 8;
        program_.steps(blocks);
        platform::uiScript::clearRequests();
        const std::vector<std::uint8_t> capture = NullAudio::capturedBytes(stream);

        // Blocks rendered before the click are silence; playback starts
        // with a block boundary.
        std::size_t at = before / blockBytes * blockBytes;
        int silent = 0;
        auto isSilent = [&](std::size_t from) {
            for (std::size_t i = from; i < from + blockBytes; ++i)
                if (capture[i] != 0) return false;
            return true;
        };
        while (at + blockBytes <= capture.size() && isSilent(at)) {
            at += blockBytes;
            ++silent;
        }
        run_.silentBlocksBeforePlay = silent;
        const int played = static_cast<int>((capture.size() - at) / blockBytes);
        run_.playedBlocks = played;
        // With nothing played, no model runs. playedBlocks stays 0 and fails its test.
        if (played <= 0) return;

        // The NumPy model of the same blocks: the song from the marker at
        // 0.5 (the song volume), the click at 0.25 armed at each beat.
        std::ostringstream json;
        // The schedule for the playback model: song and click files, start frame, the two gains
        // and the expected beats. It has one entry per captured block.
        json << "{\"song\": \"" << song_ << "\", \"click\": \"" << clickFile() << "\", \"frames\": " << run_.periodFrames
             << ", \"start\": " << run_.clicked[0] << ", \"songGain\": 0.5, \"clickGain\": 0.25, \"beats\": [";
        for (std::size_t i = 0; i < run_.expectedPlayed.size(); ++i) json << (i ? ", " : "") << run_.expectedPlayed[i];
        json << "], \"blocks\": [";
        for (int i = 0; i < played; ++i) json << (i ? ", " : "") << "{\"song\": 0.5, \"click\": 0.25}";
        json << "]}";
        testing_support::writeFile(directory_ + "/schedule.json", json.str());
        testing_support::runPython("tools/beatmapper_playback_model.py", {directory_ + "/schedule.json", directory_ + "/model.raw"});
        const std::string model = testing_support::readFile(directory_ + "/model.raw");
        // A model of another size leaves worstDifference at 1 << 20, failing the check.
        if (model.size() != static_cast<std::size_t>(played) * blockBytes) return;
        int worst = 0;
        // Compares every 16-bit sample of both channels. i / 4 turns the byte offset into a frame
        // of the playback, which is reported with the worst difference.
        for (std::size_t i = 0; i < model.size(); i += 2) {
            std::int16_t a = 0, b = 0;
            std::memcpy(&a, capture.data() + at + i, 2);
            std::memcpy(&b, model.data() + i, 2);
            if (std::abs(a - b) > worst) {
                worst = std::abs(a - b);
                run_.worstAt = static_cast<std::int64_t>(i / 4);
            }
        }
        run_.worstDifference = worst;

        // Independently of the model: every beat the blocks pass after the
        // marker starts a click there (left channel above the song alone).
        const std::int64_t end = run_.clicked[0] + static_cast<std::int64_t>(played) * run_.periodFrames;
        for (std::int32_t beat : run_.expectedPlayed) {
            // Skips the marker's own beat and any beat whose 200-frame window would run past the
            // capture.
            if (beat <= run_.clicked[0] || beat + 200 >= end) continue;
            ++run_.beatsPlayedOver;
            const std::size_t frame = static_cast<std::size_t>(beat - run_.clicked[0]);
            int excess = 0;
            for (std::size_t k = frame; k < frame + 200; ++k) {
                std::int16_t v = 0;
                std::memcpy(&v, capture.data() + at + 4 * k, 2);
                // The song's left sample alone, scaled as playback scales it: /32768, times the
                // song gain 0.5, times 32767, truncated. Anything more than 100 above it counts as
                // the mapper's click.
                const auto alone = static_cast<int>(static_cast<float>(songValue(0, beat + static_cast<std::int64_t>(k - frame))) / 32768.0f * 0.5f * 32767.0f);
                excess = std::max(excess, std::abs(v - alone));
            }
            if (excess > 100) ++run_.clicksHeard;
        }
    }

    // Copies the archive's click sample to a file, so the Python model mixes the same sound the
    // program plays.
    std::string clickFile() {
        const std::uint8_t* data = nullptr;
        int length = 0;
        findArchiveEntry("samples/cowbell.wav", data, length);
        const std::string path = directory_ + "/cowbell.wav";
        testing_support::writeFile(path, std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)));
        return path;
    }

    void groupsAndDialogs() {
        // Beat "3" of bar "2": the first set beat (index 1 of the list) is
        // put 5 beats into the phrase.
        clickAt(179 + 18, 375 + 18);
        clickAt(387 + 18, 375 + 18);
        // The test expects indices 2 and 1, matching "beatGroup": 2 and "barGroup": 1 in spec.
        run_.beatGroup = mapper().beatGroup()->selectedIndex();
        run_.barGroup = mapper().barGroup()->selectedIndex();

        // Fills the Edit ID dialog with the texts that spec also writes, including a 140-character
        // comment, then presses OK.
        platform::uiScript::setDialogResponder(editIdTemplate, [](platform::Dialog& dialog) {
            dialog.setText(1005, "Click Track");
            dialog.setText(1007, "Metronome Band");
            dialog.setText(1006, "Tempo Album");
            dialog.setText(1010, "Test Label");
            dialog.setText(1008, std::string(140, 'c'));
            dialog.setText(1009, "2026");
            dialog.press(platform::okButton);
        });
        click(*mapper().editIdButton());
        platform::uiScript::setDialogResponder(setKeyTemplate, [](platform::Dialog& dialog) {
            dialog.press(1040 + 12 + 9);  // A, minor row
            dialog.press(platform::okButton);
        });
        click(*mapper().setKeyButton());
        platform::uiScript::setDialogResponder(editIdTemplate, {});
        platform::uiScript::setDialogResponder(setKeyTemplate, {});
        // Read back in this order (track, artist, album, label, comments, year), which is the
        // order of the test's expected vector.
        for (GUITextHorizontal* text : {mapper().trackText(), mapper().artistText(), mapper().albumText(),
                                        mapper().labelText(), mapper().commentsText(), mapper().yearText()}) {
            run_.trackTexts.push_back(text->text());
        }
        run_.keyText = mapper().keyText()->text();
    }

    // The records file the user's actions call for.
    std::string spec(const std::string& extra) {
        std::ostringstream json;
        json << "{\"songLength\": " << frames_ << ", \"bpm\": " << nineDigits(mapper().tempo()) << ", \"markers\": [";
        for (std::size_t i = 0; i < run_.clicked.size(); ++i) json << (i ? ", " : "") << run_.clicked[i];
        json << "], \"meter\": 4, \"beatGroup\": 2, \"barGroup\": 1, \"usePng\": false, \"texts\": {\"track\": \"Click "
                "Track\", \"artist\": \"Metronome Band\", \"album\": \"Tempo Album\", \"comments\": \""
             << std::string(140, 'c') << "\", \"year\": \"2026\", \"label\": \"Test Label\"}, \"key\": [9, 1], "
             << "\"samplesPerLevel\": 153" << extra << "}";
        const std::string path = directory_ + "/spec.json";
        testing_support::writeFile(path, json.str());
        return path;
    }

    SaveResult save(int fileGroup) {
        SaveResult result;
        const std::string qrtPath = directory_ + "/click track.qrt";
        const std::string pngPath = directory_ + "/click track.png";
        // File group "1" or "3".
        clickAt((fileGroup == 0 ? 214 : 254) + 18, 572 + 18);
        EXPECT_EQ(mapper().fileGroup()->selectedIndex(), fileGroup);

        // The envelope and the folded profile the Points record holds, from
        // the mapper's own map (their values are the analysis' tests'
        // business); the beats and every other record from the script.
        std::int32_t levelCount = 0;
        // The envelope and folded profile come from the mapper's own map, so the expected file
        // differs from the saved one only if records are written differently.
        const float* levels = mapper().beatMap()->envelope(&levelCount);
        writeFloats(directory_ + "/levels.f32", levels, levelCount);
        std::int32_t columns = 0;
        // The profile is folded from the first saved beat, which the test requires to be negative.
        // With no saved beats it stays null with 0 columns, and an empty file is written.
        float* profile = run_.expectedSaved.empty()
                             ? nullptr
                             : mapper().beatMap()->foldedProfile(mapper().tempo(), 4, run_.expectedSaved.front(), &columns);
        writeFloats(directory_ + "/profile.f32", profile, columns);
        releaseAligned(profile);
        const std::string expectedPath = directory_ + "/expected.qrt";
        // The expected .qrt is written before the save click, from the same state the save sees.
        testing_support::runPython("tools/beatmapper_records.py",
                                   {"write", spec(", \"levels\": \"" + directory_ + "/levels.f32\", \"profile\": \"" +
                                                      directory_ + "/profile.f32\""),
                                    expectedPath});
        result.expected = testing_support::readFile(expectedPath);

        click(*mapper().saveButton());
        result.saved = mapper().song() != nullptr;
        result.modifiedAfter = mapper().isEdited();
        const std::string wav = testing_support::readFile(song_);
        result.sideFiles = std::filesystem::exists(qrtPath) && std::filesystem::exists(pngPath);
        // True if either chunk is in the WAV. Group 1 must embed, and group 3 must not.
        result.embedded = !riffBody(wav, "qrt ").empty() || !riffBody(wav, "png ").empty();
        std::string png;
        // Group "1" is read from the WAV's chunks; group "3" from the side files.
        if (fileGroup == 0) {
            result.qrt = riffBody(wav, "qrt ");
            png = riffBody(wav, "png ");
        } else {
            result.qrt = testing_support::readFile(qrtPath);
            png = testing_support::readFile(pngPath);
        }
        // samplesUnchanged compares only the data chunk. wholeFileAsBefore compares the whole
        // file, and the test requires it after the group 3 save.
        result.samplesUnchanged = riffBody(wav, "data") == riffBody(original_, "data");
        result.wholeFileAsBefore = wav == original_;
        testing_support::writeFile(directory_ + "/overview.png", png);
        std::vector<std::string> arguments{directory_ + "/overview.png", "4", "1"};
        for (std::int32_t position : run_.expectedSaved) arguments.push_back(std::to_string(position));
        // The script's output must be exactly "ok\n" for the test to pass.
        result.overviewCheck = testing_support::runPython("tools/overview_check.py", arguments);
        return result;
    }

    void closeModified() {
        // A group change marks the window modified; the close asks, No keeps it.
        clickAt(99 + 18, 375 + 18);
        platform::uiScript::clearRequests();
        platform::uiScript::pushNo();
        EXPECT_TRUE(input::close(window()));
        program_.routeToolCloses();
        run_.closeBoxes = app_test::boxes();
        // If No closed the window anyway, the Yes step is skipped and closed stays false.
        run_.stillOpenAfterNo = app_->beatMapper() != nullptr;
        if (!run_.stillOpenAfterNo) return;
        platform::uiScript::pushYes();
        EXPECT_TRUE(input::close(window()));
        program_.routeToolCloses();
        run_.closed = app_->beatMapper() == nullptr;
        // Once the mapper is gone, the main window must take input again.
        run_.mainEnabledAfterClose = app_->mainWindow()->nativeWindow()->inputEnabled();
    }

    e2e::Program& program_;
    MapperRun& run_;
    std::string directory_;
    std::string song_;
    std::string original_;
    std::int64_t frames_ = 0;
    Velkarn* app_ = nullptr;
};

class BeatMapperEndToEnd : public ::testing::Test {
protected:
    // The whole script runs once for the suite, and every test reads the shared run. The temporary
    // directory and program end with this function, but run outlives them. std::ref makes the
    // program call this script object, not a copy.
    static void SetUpTestSuite() {
        run = new MapperRun;
        testing_support::TemporaryDirectory songs;
        e2e::Program program;
        MapperScript script(program, *run, songs.path());
        run->exitCode = program.run(std::ref(script));
    }
    static void TearDownTestSuite() { delete run; }
    static MapperRun* run;
};

MapperRun* BeatMapperEndToEnd::run = nullptr;

TEST_F(BeatMapperEndToEnd, TheButtonOpensTheMapperWhichLoadsAndEstimatesAClickTrack) {
    EXPECT_EQ(run->openBoxes, std::vector<std::string>{"Launching BeatMapper|Do you want to launch the BeatMapper? "
                                                       "[This will interrupt playback.]"});
    ASSERT_TRUE(run->opened);
    EXPECT_TRUE(run->mainDisabled);
    EXPECT_EQ(run->progressCaptions, std::vector<std::string>{"Loading Track"});
    ASSERT_TRUE(run->hasSong);
    EXPECT_NE(run->loadedPath.find("click track.wav"), std::string::npos) << run->loadedPath;
    // The track's tempo, not an alias of it (within 0.5 %), and what the number shows.
    EXPECT_NEAR(run->expectedCandidate, 120.0f, 0.6f);
    EXPECT_EQ(run->mapperCandidate, run->expectedCandidate);
    EXPECT_EQ(run->shownAfterLoad, threeDecimals(run->expectedCandidate));
    EXPECT_EQ(run->exitCode, 0);
}

TEST_F(BeatMapperEndToEnd, CycleHalvesAndEstimateComesBack) {
    ASSERT_TRUE(run->hasSong);
    EXPECT_EQ(run->shownAfterCycle, threeDecimals(run->expectedHalf));
    EXPECT_EQ(run->shownAfterEstimate, threeDecimals(run->expectedCandidate));
    EXPECT_TRUE(run->modifiedAfterEstimate);
}

TEST_F(BeatMapperEndToEnd, TwoClickedMarkersGiveTheBeatListAndPlaybackClicksOnEveryBeat) {
    ASSERT_TRUE(run->hasSong);
    ASSERT_EQ(run->clicked.size(), 2u);
    // Each click lands on its beat's column.
    EXPECT_NEAR(run->clicked[0], firstClickBeat * beatFrames, 153.0);
    EXPECT_NEAR(run->clicked[1], secondClickBeat * beatFrames, 153.0);
    EXPECT_EQ(run->beatsAfterClicks, run->expectedPlayed);
    // More than 35 beats: the beats run on beyond the two clicked markers.
    EXPECT_GT(run->expectedPlayed.size(), 35u);

    EXPECT_GT(run->playedBlocks, 0);
    EXPECT_GE(run->silentBlocksBeforePlay, 0);
    // At most one step of the 16-bit sample between the capture and the NumPy model.
    EXPECT_LE(run->worstDifference, 1) << "frame " << run->worstAt << " of the playback";
    EXPECT_GE(run->beatsPlayedOver, 5);
    // Every beat the capture passed, apart from the marker's own, must have carried a click.
    EXPECT_EQ(run->clicksHeard, run->beatsPlayedOver);
}

TEST_F(BeatMapperEndToEnd, GroupsEditIdAndSetKeyReachTheFields) {
    ASSERT_TRUE(run->hasSong);
    EXPECT_EQ(run->beatGroup, 2);
    EXPECT_EQ(run->barGroup, 1);
    EXPECT_EQ(run->trackTexts, (std::vector<std::string>{"Click Track", "Metronome Band", "Tempo Album", "Test Label",
                                                         std::string(140, 'c'), "2026"}));
    EXPECT_EQ(run->keyText, "A Min");
}

TEST_F(BeatMapperEndToEnd, SavesWithFileGroupOneAndThreeWriteThePythonWritersFile) {
    ASSERT_TRUE(run->hasSong);
    // Five generated beats put in front: the first set beat is index 1 of
    // the list, the groups ask for beat 3 of bar 2.
    ASSERT_EQ(run->expectedSaved.size(), run->expectedPlayed.size() + 5);
    EXPECT_LT(run->expectedSaved.front(), 0);

    struct Case {
        const char* name;
        const SaveResult& result;
        bool sideFiles;
        bool embedded;
    };
    // Group 1 embeds the records in the WAV; group 3 writes side files.
    for (const Case& c : {Case{"group 1", run->groupOne, false, true}, Case{"group 3", run->groupThree, true, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.result.saved);
        EXPECT_FALSE(c.result.modifiedAfter);
        EXPECT_EQ(c.result.sideFiles, c.sideFiles);
        EXPECT_EQ(c.result.embedded, c.embedded);
        EXPECT_FALSE(c.result.expected.empty());
        // The saved records must equal the Python writer's file byte for byte.
        EXPECT_TRUE(c.result.qrt == c.result.expected) << "the saved .qrt (" << c.result.qrt.size()
                                                       << " bytes) differs from the Python writer's ("
                                                       << c.result.expected.size() << " bytes)";
        EXPECT_EQ(c.result.overviewCheck, "ok\n");
        EXPECT_TRUE(c.result.samplesUnchanged);
    }
    // After the group 3 save, the song must again equal the file first written, with no chunk left
    // in it from the group 1 save.
    EXPECT_TRUE(run->groupThree.wholeFileAsBefore) << "nothing left inside the song";
}

TEST_F(BeatMapperEndToEnd, AModifiedWindowAsksBeforeClosingAndTheMainWindowTakesInputAgain) {
    ASSERT_TRUE(run->hasSong);
    // The box the first close attempt shows, with No answered.
    EXPECT_EQ(run->closeBoxes, std::vector<std::string>{"File Has Been Modified|The current file has been modified, but "
                                                        "not saved. Are you sure you want to proceed and to discard "
                                                        "the changes?"});
    EXPECT_TRUE(run->stillOpenAfterNo);
    EXPECT_TRUE(run->closed);
    EXPECT_TRUE(run->mainEnabledAfterClose);
}

}  // namespace

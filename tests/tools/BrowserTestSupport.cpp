/*
 * Builds the test songs and skins used by the browser and previewer tests. rawSample is the single
 * source of the signal: wavBytes encodes it as 16-bit stereo PCM, and songSample gives the same
 * values as floats so tests can compare rendered blocks with the file. writeSong writes the ".wav"
 * and then, optionally, a ".qrt" side file holding the beats, settings, tags and level envelope.
 * WindowTest enables the skins, the fatal-stop hook, the scripted UI and the virtual clock, and
 * TearDown undoes them in reverse order.
 */
#include "BrowserTestSupport.h"

#include "GuiTestSkins.h"
#include "TestEnvironment.h"
#include "audio/readers/Beats.h"
#include "framework/Log.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/UiScript.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace browser_test {

namespace {

const Color chrome{30, 32, 36, 255};
const Color face{90, 90, 100, 255};
const Color lit{220, 140, 40, 255};

// The two channels as 16-bit values: sawtooths of different, long periods,
// so that blocks from different places of the song differ.
std::int16_t rawSample(int channel, std::int64_t frame) {
    // For frame >= 0, channel 0 runs -15005..15005 and wraps every 30011 frames; channel 1 falls
    // from 7000 to -6999 in steps of 3. Frame 0 gives -15005 and 7000.
    if (channel == 0) return static_cast<std::int16_t>(frame % 30011 - 15005);
    return static_cast<std::int16_t>(7000 - (frame * 3) % 14000);
}

void appendLe(std::string& bytes, std::uint32_t value, int size) {
    // Little-endian, low byte first; a size of 2 keeps only the low 16 bits of value.
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string wavBytes(std::int64_t frames, std::int64_t offset) {
    // Two channels of two bytes each. A 12 s song has 529200 frames, which is 2116800 bytes.
    const auto dataBytes = static_cast<std::uint32_t>(frames * 4);
    std::string bytes = "RIFF";
    // The RIFF size counts everything after its own 8-byte header, which is the 36 remaining
    // header bytes plus the data.
    appendLe(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    // A standard PCM fmt chunk: 16 bytes long, format 1, 2 channels, 44100 Hz, byte rate 44100*4,
    // block align 4, 16 bits per sample.
    appendLe(bytes, 16, 4);
    appendLe(bytes, 1, 2);
    appendLe(bytes, 2, 2);
    appendLe(bytes, 44100, 4);
    appendLe(bytes, 44100 * 4, 4);
    appendLe(bytes, 4, 2);
    appendLe(bytes, 16, 2);
    bytes += "data";
    appendLe(bytes, dataBytes, 4);
    bytes.reserve(bytes.size() + dataBytes);
    for (std::int64_t n = 0; n < frames; ++n) {
        // The channels are interleaved per frame, and file frame n holds signal sample n + offset.
        appendLe(bytes, static_cast<std::uint16_t>(rawSample(0, n + offset)), 2);
        appendLe(bytes, static_cast<std::uint16_t>(rawSample(1, n + offset)), 2);
    }
    return bytes;
}

}  // namespace

void writeBrowserSkins(image_test::SkinDirectory& skins) {
    using namespace gui_test;
    writeFace(skins, "browser/background/main", 1000, 670, Color{230, 230, 230, 255});
    writeFace(skins, "previewer/background/main", 800, 340, chrome);
    writeButtonSkin(skins, "browser/button/rootSet", 40, 18, face, lit);
    writeButtonSkin(skins, "browser/button/tempo", 80, 30, face, lit);
    writeButtonSkin(skins, "beatMapper/button/stopPlaying", 58, 30, face, lit);
    writeButtonSkin(skins, "browser/button/deleteRecord", 68, 30, face, lit);
    writeButtonSkin(skins, "browser/button/editRecord", 56, 30, face, lit);
    writeButtonSkin(skins, "browser/button/clearFilter", 56, 30, face, lit);
    writeButtonSkin(skins, "browser/button/playSmall", 26, 18, face, lit);
    writeButtonSkin(skins, "browser/button/selectSmall", 26, 18, face, lit);
    writeSliderSkin(skins, "browser/slider/scrollbar", 24, 40, face);
    writeSliderSkin(skins, "slider/round20", 20, 20, face);
    writeFace(skins, "beatMapper/marker/square7", 7, 7, lit);
    writeFace(skins, "beatMapper/marker/square7Mask", 7, 7, Color{255, 255, 255, 255});
    writeFace(skins, "beatMapper/marker/square7Pointer", 7, 7, Color{40, 160, 240, 255});
}

void WindowTest::SetUp() {
    // The skins are created before anything that loads them and are dropped last in TearDown.
    skins.emplace();
    writeBrowserSkins(*skins);
    // Fatal errors throw instead of ending the process, so tests can expect FatalStop.
    setFatalErrorHook(throwFatalStop);
    platform::uiScript::enable();
    platform::VirtualClock::enable();
}

void WindowTest::TearDown() {
    // Messages still queued are handled before the clock and the script are switched off, in the
    // reverse order of SetUp.
    platform::dispatchPostedMessages();
    platform::VirtualClock::disable();
    platform::uiScript::disable();
    setFatalErrorHook(nullptr);
    skins.reset();
}

std::vector<std::string> boxes() {
    std::vector<std::string> asked;
    for (const platform::UiRequest& request : platform::uiScript::requests()) {
        // Only message-box requests are kept, in the order they were recorded.
        if (request.kind == platform::UiRequestKind::MessageBox) asked.push_back(request.caption + "|" + request.text);
    }
    return asked;
}

float songSample(int channel, std::int64_t frame) {
    // The same scale a reader uses: frame 0 on channel 0 gives -15005/32768, about -0.458.
    return static_cast<float>(rawSample(channel, frame)) / 32768.0f;
}

void writeSong(const std::string& path, const SongSpec& spec) {
    testing_support::makeDirectories(path.substr(0, path.find_last_of('/')));
    const auto frames = static_cast<std::int64_t>(spec.seconds * 44100.0);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string bytes = wavBytes(frames, spec.signalOffset);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    if (!spec.withMetaData) return;

    Beats beats(44100);
    // At 120 BPM this is 22050 frames, so beats fall at 1000, 23050, 45100 and on to the end of
    // the song.
    const auto beatFrames = static_cast<std::int32_t>(44100.0 * 60.0 / spec.bpm);
    for (std::int64_t position = 1000; position < frames; position += beatFrames) {
        beats.appendBeat(static_cast<std::int32_t>(position), false);
    }
    BTSettings settings;
    settings.bpm = spec.bpm;
    settings.strip[1] = spec.beatsPerBar;
    SongTags tags;
    // snprintf truncates overly long names to the fixed buffer and keeps the terminator.
    std::snprintf(tags.title, sizeof tags.title, "%s", spec.title.c_str());
    std::snprintf(tags.artist, sizeof tags.artist, "%s", spec.artist.c_str());
    tags.bpm = spec.bpm;
    // The count is truncated: 529200 frames at 153 per level gives 3458 levels, cycling 0, 1/17 …
    // 16/17.
    std::vector<float> levels(static_cast<std::size_t>(frames / spec.samplesPerLevel));
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<float>(i % 17) / 17.0f;
    PointsRecord points;
    points.samplesPerLevel = spec.samplesPerLevel;
    points.levelCount = static_cast<std::int32_t>(levels.size());
    // This points into the local vector, which must live until writeMetaData below has run.
    points.levels = levels.data();

    BeatsWriteSources sources;
    sources.settings = &settings;
    if (spec.withTags) sources.tags = &tags;
    if (spec.withPoints) sources.points = &points;
    // The last three characters of the path, "wav", are replaced by "qrt".
    beats.writeMetaData(path.substr(0, path.size() - 3) + "qrt", sources);
}

}  // namespace browser_test

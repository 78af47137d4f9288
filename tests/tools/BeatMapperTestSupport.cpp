/*
 * Writes test songs as 16-bit stereo 44.1 kHz WAV files with a known signal, plus an optional side
 * file of beats, settings, tags, label, key and levels through Beats::writeMetaData. The fixture's
 * SetUp and TearDown wrap each case in a temporary home directory, scripted UI, a virtual clock
 * and a null audio backend that keeps what it plays in memory. Tests call open and, when they need
 * sound, openOutput. They then drive time with step for audio periods and tick for timer periods.
 * played reads back the captured bytes. OutputZeroRouter holds the two atomic pointers that
 * openOutput sets and TearDown clears.
 */
#include "BeatMapperTestSupport.h"

#include "OutputThreadCalls.h"
#include "audio/readers/Beats.h"
#include "audio/units/MusicalKey.h"
#include "audio/output/WaveOut.h"
#include "framework/gui/GUIComponent.h"
#include "framework/Log.h"
#include "framework/files/ResourceArchive.h"
#include "framework/gui/Window.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/TestInput.h"
#include "platform/UiScript.h"
#include "platform/audio/NullAudio.h"
#include "primitives.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace mapper_test {

using platform::audio::NullAudio;

namespace {

void put16(std::string& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& bytes, std::uint32_t value) {
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

// Builds the standard 44-byte PCM header (format 1, 2 channels, 44100 Hz, 176400 bytes a second,
// 4-byte frames, 16 bits), then the interleaved samples. Example: 20 s is 882000 frames, so
// 3528000 data bytes and a RIFF size of 3528036.
std::string wavBytes(std::int64_t frames) {
    const auto dataBytes = static_cast<std::uint32_t>(frames * 4);
    std::string bytes = "RIFF";
    put32(bytes, 36 + dataBytes);
    bytes += "WAVEfmt ";
    put32(bytes, 16);
    put16(bytes, 1);
    put16(bytes, 2);
    put32(bytes, 44100);
    put32(bytes, 44100 * 4);
    put16(bytes, 4);
    put16(bytes, 16);
    bytes += "data";
    put32(bytes, dataBytes);
    bytes.reserve(bytes.size() + dataBytes);
    for (std::int64_t n = 0; n < frames; ++n) {
        // Each sample goes through uint16 so put16 writes the two's-complement bytes of the signed
        // value, low byte first.
        put16(bytes, static_cast<std::uint16_t>(songValue(0, n)));
        put16(bytes, static_cast<std::uint16_t>(songValue(1, n)));
    }
    return bytes;
}

// snprintf truncates text longer than songTextSize - 1 and always terminates the field.
void copyText(char* target, const std::string& text) { std::snprintf(target, songTextSize, "%s", text.c_str()); }

}  // namespace

std::int16_t songValue(int channel, std::int64_t frame) {
    // Two tones a little apart per channel, well below full scale so that
    // a song gain of 0.75 and a click never clip.
    const double t = static_cast<double>(frame) / 44100.0;
    // The peaks are 0.45 on channel 0 and 0.3 on channel 1, so the largest value is about 14745 of
    // 32767.
    const double value = channel == 0 ? 0.35 * std::sin(2.0 * M_PI * 331.0 * t) + 0.1 * std::sin(2.0 * M_PI * 47.0 * t)
                                      : 0.3 * std::sin(2.0 * M_PI * 553.0 * t + 1.0);
    return static_cast<std::int16_t>(std::lround(value * 32767.0));
}

// Cycles through 0, 1/17, ..., 16/17, so a test can predict any level read back from a written
// Points record.
float writtenLevel(std::size_t index) { return static_cast<float>(index % 17) / 17.0f; }

void writeSong(const std::string& path, const MapperSong& song) {
    // Truncates: 6.0 s gives 264600 frames.
    const auto frames = static_cast<std::int64_t>(song.seconds * 44100.0);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string bytes = wavBytes(frames);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    if (!song.withMetaData) return;

    Beats beats(44100);
    for (std::size_t i = 0; i < song.beats.size(); ++i) {
        // A beat is marked generated only where `generated` has a true entry at its index. Beats
        // past the end of `generated` are set.
        beats.appendBeat(song.beats[i], i < song.generated.size() && song.generated[i]);
    }
    BTSettings settings;
    settings.bpm = song.bpm;
    settings.strip[1] = song.beatsPerBar;
    settings.strip3 = song.usePng ? 1 : 0;
    SongTags tags;
    copyText(tags.title, song.title);
    copyText(tags.artist, song.artist);
    copyText(tags.album, song.album);
    copyText(tags.comment, song.comment);
    copyText(tags.year, song.year);
    char label[songTextSize] = {};
    copyText(label, song.label);
    const MusicalKey key = song.keyIndex >= 0 ? MusicalKey::fromIndex(song.keyIndex) : MusicalKey();
    std::vector<float> levels;
    PointsRecord points;
    if (song.samplesPerLevel > 0) {
        // Whole blocks only: with the defaults, 264600 / 153 gives 1729 levels, and the last 63
        // frames have none.
        levels.resize(static_cast<std::size_t>(frames / song.samplesPerLevel));
        for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = writtenLevel(i);
        points.samplesPerLevel = song.samplesPerLevel;
        points.levelCount = static_cast<std::int32_t>(levels.size());
        // `points` borrows `levels`, which must outlive the writeMetaData call below.
        points.levels = levels.data();
    }

    // Each optional record is passed only when the song asks for it. A null source leaves that
    // record out of the side file.
    BeatsWriteSources sources;
    sources.settings = &settings;
    if (song.withTags) sources.tags = &tags;
    if (!song.label.empty()) sources.label = label;
    if (song.keyIndex >= 0) sources.key = &key;
    if (song.samplesPerLevel > 0) sources.points = &points;
    // Swaps the last three characters of the path for "qrt", so `path` is expected to end in a
    // three-letter extension such as "wav".
    beats.writeMetaData(path.substr(0, path.size() - 3) + "qrt", sources);
}

void OutputZeroRouter::render(Motor* device, float** channels, std::int32_t frames) {
    // Both channels go through zaviZero_32f before the early return. A device other than output 0,
    // or a moment with no mapper, gets only what that call leaves.
    zaviZero_32f(channels[0], frames);
    zaviZero_32f(channels[1], frames);
    BeatMapper* open = mapper.load(std::memory_order_acquire);
    if (open == nullptr || device != output0.load(std::memory_order_acquire)) return;
    // The flag brackets the mapper's render so that code run inside it is seen as running on the
    // output thread.
    setOnOutputThread(true);
    open->render(device, channels, frames);
    setOnOutputThread(false);
}

void BeatMapperTest::SetUp() {
    // The home directory and its environment variable come first, so the file system set up below
    // sees them.
    home.emplace();
    homeVariable.emplace("VELKARN_HOME", home->path());
    resourceSettings().archiveMode = true;
    initializeFileSystem();
    setFatalErrorHook(throwFatalStop);
    testing_support::clearLog();
    platform::uiScript::enable();
    platform::VirtualClock::enable();
    NullAudio::setMemoryCapture(true);
    fakeAudio.emplace();
    fakeAudio->waveOut.push_back(
        {platform::audio::WaveDeviceCaps{"Fake Wave", platform::audio::waveFormat4S16, 2}, false});
}

void BeatMapperTest::TearDown() {
    // The router's pointer is cleared before the device and mapper are destroyed, so a render
    // cannot reach a freed mapper.
    router.mapper.store(nullptr);
    device.reset();
    mapper.reset();
    BeatMapper::setSongOpen({});
    fakeAudio.reset();
    NullAudio::setMemoryCapture(false);
    NullAudio::forget();
    platform::VirtualClock::disable();
    platform::uiScript::disable();
    setFatalErrorHook(nullptr);
    cleanUpFileSystem();
    resourceSettings().archiveMode = false;
    homeVariable.reset();
    home.reset();
}

BeatMapper& BeatMapperTest::open(const std::string& path) {
    // Replaces any mapper from an earlier call. With the default empty path, no song is opened.
    mapper = std::make_unique<BeatMapper>(nullptr, 1, format, &application, path);
    return *mapper;
}

void BeatMapperTest::openOutput(float latencyMs) {
    device = std::make_unique<WaveOut>(0, format, latencyMs, &router);
    // Taken right after WaveOut is built, so it names the stream that device just opened.
    stream = NullAudio::newestStream();
    // Both router pointers are set before start, so the first rendered blocks already reach the
    // mapper.
    router.output0.store(device.get());
    router.mapper.store(mapper.get());
    device->start();
    // Kept in `frames` because played() measures blocks in output periods.
    frames = NullAudio::stream(stream)->periodFrames;
}

void BeatMapperTest::step(int periods) {
    // ASSERT_TRUE inside a void helper returns from step only, so callers must check HasFailure
    // themselves.
    for (int i = 0; i < periods; ++i) ASSERT_TRUE(NullAudio::advanceToDeadline(stream, 1));
}

std::vector<std::int16_t> BeatMapperTest::played(int from, int to) const {
    const std::vector<std::uint8_t> capture = NullAudio::capturedBytes(stream);
    // Two 16-bit channels make 4 bytes a frame. Example: 441-frame periods give 1764-byte blocks,
    // and played(2, 4) reads bytes 3528 to 7055, which is 1764 samples.
    const std::size_t blockBytes = static_cast<std::size_t>(frames) * 4;
    const std::size_t end = static_cast<std::size_t>(to) * blockBytes;
    EXPECT_LE(end, capture.size()) << "not played yet";
    std::vector<std::int16_t> samples;
    // The non-fatal check above lets a short capture through, so the loop stops at the captured
    // size and may return fewer samples.
    for (std::size_t at = static_cast<std::size_t>(from) * blockBytes; at + 1 < std::min(end, capture.size()); at += 2) {
        std::int16_t value = 0;
        // memcpy reads each sample without relying on the byte buffer's alignment.
        std::memcpy(&value, capture.data() + at, 2);
        samples.push_back(value);
    }
    return samples;
}

void BeatMapperTest::tick() {
    // Virtual time moves by exactly one mapper timer period, so each call fires that timer at most
    // once before the posted messages run.
    platform::VirtualClock::advance(BeatMapper::timerPeriodMs);
    platform::dispatchPostedMessages();
}

void BeatMapperTest::click(const GUIComponent* component) {
    // Integer centre: a component spanning x 10 to 21 is clicked at x 15.
    const platform::Point centre{(component->x0 + component->x1) / 2, (component->y0 + component->y1) / 2};
    ASSERT_TRUE(platform::test_input::click(mapper->window()->handle(), centre));
    platform::dispatchPostedMessages();
}

std::string BeatMapperTest::clickFile() {
    const std::uint8_t* data = nullptr;
    int length = 0;
    findArchiveEntry("samples/cowbell.wav", data, length);
    const std::string path = files.file("cowbell.wav");
    // trunc overwrites any click written earlier in the same case.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), length);
    return path;
}

}  // namespace mapper_test

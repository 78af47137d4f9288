/*
 * Helpers behind the AppTest fixture. They write a skin directory the application can load, seed
 * settings records before start(), read stored settings back (raw or decoded by a Python script),
 * press controls, and measure captured audio. SetUp builds an isolated run: a temporary home and
 * its variable, a free network port, skins, the fatal-stop hook, scripted boxes, the virtual
 * clock, memory-captured null audio and fake devices. TearDown destroys the application first and
 * then undoes the rest in reverse. useDevices and the store helpers must run before start(),
 * because start() records the null streams the new application opened, and streamOf and
 * stepMainOutput read that list.
 */
#include "AppTestSupport.h"

#include "BrowserTestSupport.h"
#include "GuiTestSkins.h"
#include "app/settings/VelkarnStartUpValues.h"
#include "app/settings/VelkarnStartUpValues3.h"
#include "app/settings/VelkarnStartUpValues7.h"
#include "app/skin/SkinTable.h"
#include "audio/deck/TrackAudio.h"
#include "framework/CriticalSections.h"
#include "framework/Log.h"
#include "framework/gui/GUIButton.h"
#include "framework/Support.h"
#include "network/PanelNetwork.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/Registry.h"
#include "platform/UiScript.h"
#include "platform/audio/NullAudio.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <filesystem>
#include <sstream>
#include <thread>

namespace app_test {

namespace {

// Shared fills for the generated skins: chrome for window backgrounds, face for panels and button
// faces, and lit as the second colour of buttons and indicators.
const Color chrome{30, 32, 36, 255};
const Color face{90, 90, 100, 255};
const Color lit{220, 140, 40, 255};

}  // namespace

// Explicit keys are written first at their chosen sizes. The table loop at the end only fills keys
// whose first file is still missing, so it never overwrites them.
void writeApplicationSkins(image_test::SkinDirectory& skins) {
    using namespace gui_test;
    writeFace(skins, "velkarn/background/main", 1000, 665, chrome);
    // White at alpha 40, so the rows overlay stays translucent over what lies beneath it.
    writeFace(skins, "velkarn/image/overlayRows", 808, 424, Color{255, 255, 255, 40});
    writeFace(skins, "velkarn/strip/pointer", 800, 60, Color{0, 0, 0, 90});
    // Ten tool panels of 160 by 430, all under the panelGroup prefix.
    for (const char* tool : {"drop", "tempo", "repeat", "delete", "skip", "pause", "reverse", "move", "fade", "listen"}) {
        writeFace(skins, std::string("velkarn/panelGroup/") + tool, 160, 430, face);
    }
    // Six function panels of 800 by 210 each, under the same prefix as the tool panels.
    for (const char* panel : {"decks", "effects", "recorder", "player", "network", "settings"}) {
        writeFace(skins, std::string("velkarn/panelGroup/") + panel, 800, 210, face);
    }
    writeButtonSkin(skins, "velkarn/button/zoomIn", 28, 28, face, lit);
    writeButtonSkin(skins, "velkarn/button/zoomOut", 28, 28, face, lit);
    for (const char* button : {"browser", "scope", "beatMapper"}) {
        writeButtonSkin(skins, std::string("velkarn/button/") + button, 72, 32, face, lit);
    }
    writeButtonSkin(skins, "velkarn/button/play", 72, 44, face, lit);
    writeButtonSkin(skins, "velkarn/button/network/talk", 80, 32, face, lit);
    for (const char* button : {"standAlone", "server", "client"}) {
        writeButtonSkin(skins, std::string("velkarn/button/network/") + button, 96, 32, face, lit);
    }
    writeButtonSkin(skins, "velkarn/button/network/setServer", 90, 32, face, lit);
    writeFace(skins, "velkarn/meter/volume", 30, 206, Color{40, 200, 60, 255});
    writeSliderSkin(skins, "velkarn/slider/volume", 75, 12, Color{200, 200, 200, 255});
    writeIndicatorSkin(skins, "velkarn/indicator/recording", 40, 18, Color{230, 40, 40, 255}, face, chrome);
    writeIndicatorSkin(skins, "velkarn/indicator/playing", 40, 18, lit, face, chrome);
    for (const char* window : {"beatMapper/background/main"}) {
        writeFace(skins, window, 200, 150, chrome);
    }
    // Written before the table loop, so the browser's own sizes are kept.
    browser_test::writeBrowserSkins(skins);
    // Every other key of the program's skin at its generated size: plain
    // faces, masks open but for the corners, digits that read as numbers.
    for (const SkinRow& row : skinTable().rows) {
        // Only the file for the kind's first suffix is checked. A key already written above, such
        // as a button, is skipped even if the table gives it another size.
        if (std::filesystem::exists(skins.path(row.key + skinSuffixes(row.kind).front()))) continue;
        switch (row.kind) {
        case SkinKind::Button:
            writeButtonSkin(skins, row.key, row.width, row.height, face, lit);
            break;
        case SkinKind::Slider:
            writeSliderSkin(skins, row.key, row.width, row.height, Color{200, 200, 200, 255});
            break;
        case SkinKind::Indicator:
            writeIndicatorSkin(skins, row.key, row.width, row.height, lit, face, chrome);
            break;
        case SkinKind::DigitSet:
            writeDigitSkin(skins, row.key, row.width, row.height, Color{20, 20, 20, 255}, Color{200, 200, 200, 255});
            break;
        case SkinKind::Image:  // laid over panels: translucent, so it shows
            writeFace(skins, row.key, row.width, row.height, Color{255, 255, 255, 40});
            break;
        // Any kind not listed above gets a plain face at the table's size.
        default:
            writeFace(skins, row.key, row.width, row.height, face);
            break;
        }
    }
}

// Copies at most size minus one characters of the name, so a longer name is cut and the record's
// last byte is never written here.
void storeSecondOutput(int type, const char* name) {
    VelkarnStartUpValues3 startUp3;
    startUp3.secondOutputOn = true;
    startUp3.secondOutputType = type;
    std::strncpy(startUp3.secondOutputDevice, name, sizeof startUp3.secondOutputDevice - 1);
    startUp3.save();
}

// Type 1 for the main output (DirectSound in the header's numbering), then the second output as
// type 0 on the same null name, saved as a separate record.
void storeOutputsOnTwoNullDevices() {
    VelkarnStartUpValues startUp;
    startUp.outputType = 1;
    std::strcpy(startUp.outputDevice, platform::audio::nullOutputName);
    startUp.save();
    storeSecondOutput(0, platform::audio::nullOutputName);
}

// Writes only root slot 0. The other roots keep what a newly constructed record holds.
void storeBrowserRoot(const std::string& root) {
    VelkarnStartUpValues7 startUp7;
    std::strncpy(startUp7.rootDirectories[0], root.c_str(), sizeof startUp7.rootDirectories[0] - 1);
    startUp7.save();
}

// Presses at the button's integer midpoint, then releases at the same point. For example, x0 10
// and x1 105 give x 57.
void chooseNetworkMode(Velkarn& app, int mode) {
    GUIButton* button = app.panelNetwork()->modeButton(mode);
    const GUIPoint centre((button->x0 + button->x1) / 2, (button->y0 + button->y1) / 2);
    button->mouseDown(centre, false);
    button->mouseUp(centre);
}

// Keeps only message-box requests, in the order they were asked. Requests from before the last
// uiScript::clearRequests() are not seen.
std::vector<std::string> boxes() {
    std::vector<std::string> asked;
    for (const platform::UiRequest& request : platform::uiScript::requests()) {
        if (request.kind == platform::UiRequestKind::MessageBox) asked.push_back(request.caption + "|" + request.text);
    }
    return asked;
}

// createKey may create the key if it is missing. A failure to open it, or a missing value, gives
// nullopt. The stored type is read but ignored.
std::optional<std::string> storedValue(const std::string& name) {
    namespace registry = platform::registry;
    registry::Key key = 0;
    bool created = false;
    if (registry::createKey(registry::currentUser, "Software\\Pelgrave Software\\Velkarn\\1", key, created) !=
        registry::success) {
        return std::nullopt;
    }
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::optional<std::string> bytes;
    // Two queries: the first, with no buffer, only reports the size; the second fills a string of
    // that size.
    if (registry::queryValue(key, name, &type, nullptr, &size) == registry::success) {
        std::string data(size, '\0');
        if (registry::queryValue(key, name, &type, data.data(), &size) == registry::success) bytes = data;
    }
    registry::closeKey(key);
    return bytes;
}

// Builds the word from the highest byte (at + 3) down to the lowest. Bytes 01 02 03 04 give
// 0x04030201. bytes.at throws std::out_of_range when fewer than four bytes follow `at`.
std::uint32_t u32At(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// to_chars on the widened double prints the shortest text that reads back as that double, as
// Python's repr does. So 2.0f prints as "2", which becomes "2.0", and 0.1f prints as
// "0.10000000149011612". Exponent forms such as "1e+20" already contain 'e' and are left as they
// are.
std::string pythonFloat(float value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(value)).ptr;
    std::string shown(text, end);
    if (shown.find_first_of(".e") == std::string::npos) shown += ".0";
    return shown;
}

Fields decodeStored(const std::string& name) {
    const std::optional<std::string> bytes = storedValue(name);
    // A missing value records a test failure but returns an empty map, so the calling test goes
    // on.
    if (!bytes) {
        ADD_FAILURE() << name << " was not stored";
        return {};
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Lowercase hex, high nibble first: the byte 0xA5 becomes "a5".
    for (unsigned char c : *bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    std::istringstream lines(testing_support::runPython("app/settings_records.py", {"decode", name, hex}));
    Fields fields;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        // Splits at the first '=', so a value may itself contain '='. Lines without '=' are
        // dropped, and a repeated name keeps its last value.
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

std::vector<std::pair<std::string, std::string>> firstStartRecords() {
    // With no arguments, the script prints whitespace-separated pairs of name and hex. Reading
    // stops at the first pair that cannot be extracted.
    std::istringstream lines(testing_support::runPython("app/settings_records.py", {}));
    std::vector<std::pair<std::string, std::string>> records;
    for (std::string name, hex; lines >> name >> hex;) {
        std::string bytes;
        // Two hex digits per byte. An odd trailing digit is dropped by the i + 1 bound, and a
        // non-hex pair makes stoi throw.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        records.emplace_back(name, bytes);
    }
    return records;
}

void AppTest::SetUp() {
    // The home directory comes before its variable, because the variable holds the directory's
    // path.
    home.emplace();
    homeVariable.emplace("VELKARN_HOME", home->path());
    portVariable.emplace("VELKARN_NET_PORT", std::to_string(testing_support::unusedServerPort()));
    skins.emplace();
    writeApplicationSkins(*skins);
    // From here on, fatal errors throw, so a test sees them as exceptions instead of an ended
    // process.
    setFatalErrorHook(throwFatalStop);
    testing_support::clearLog();
    platform::uiScript::enable();
    platform::VirtualClock::enable();
    platform::audio::NullAudio::setMemoryCapture(true);
    fake.emplace();
    // The default set-up: one waveOut and one DirectSound device. Tests may call useDevices again
    // before start().
    useDevices(1, 1);
}

void AppTest::TearDown() {
    // The application goes first, so it closes its streams and devices while the fakes, the
    // null-audio capture and the hooks are still in place.
    application.reset();
    fake.reset();
    platform::audio::NullAudio::setMemoryCapture(false);
    platform::audio::NullAudio::forget();
    platform::VirtualClock::disable();
    platform::uiScript::disable();
    setFatalErrorHook(nullptr);
    setVerboseLogging(false);
    skins.reset();
    portVariable.reset();
    homeVariable.reset();
    // The home goes last, after the variable that points at it.
    home.reset();
}

void AppTest::useDevices(int waveOuts, int directSounds) {
    using namespace platform::audio;
    fake->waveOut.clear();
    fake->outputs.clear();
    // Names run "Fake Wave", "Fake Wave 2", "Fake Wave 3" and so on. Only the first device has no
    // number.
    for (int i = 0; i < waveOuts; ++i) {
        fake->waveOut.push_back({WaveDeviceCaps{i == 0 ? "Fake Wave" : "Fake Wave " + std::to_string(i + 1),
                                                waveFormat4S16, 2},
                                 false});
    }
    // "Primary Sound Driver", with no GUID, heads the output list only when at least one
    // DirectSound device is asked for. A count of zero leaves the list empty.
    if (directSounds > 0) {
        fake->outputs.push_back({std::nullopt, "Primary Sound Driver", OutputCaps{0x0F}, false, false});
        for (int i = 0; i < directSounds; ++i) {
            Guid guid;
            // Each device's GUID differs in its first byte (1, 2, …), so the devices can be told
            // apart.
            guid.bytes[0] = static_cast<std::uint8_t>(i + 1);
            fake->outputs.push_back(
                {guid, i == 0 ? "Fake Sound" : "Fake Sound " + std::to_string(i + 1), OutputCaps{0x0F}, false, false});
        }
    }
}

Velkarn& AppTest::start() { return start(std::make_unique<Velkarn>(nullptr, 1)); }

Velkarn& AppTest::start(std::unique_ptr<Velkarn> made) {
    application = std::move(made);
    // Earlier applications closed theirs: the open streams are this one's,
    // output 0's first.
    streams.clear();
    // Streams of earlier applications are closed, so only this application's open streams are
    // collected, in the order NullAudio lists them.
    for (const platform::audio::NullStreamRecord& record : platform::audio::NullAudio::streams()) {
        if (!record.closed) streams.push_back(record.openOrder);
    }
    return *application;
}

void AppTest::stepMainOutput() {
    Velkarn& app = *application;
    // The deadline uses the real steady clock, not the virtual clock: the render threads run in
    // real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Waits until each deck has at least 44100 frames rendered ahead of output, checking every
    // millisecond. FAIL returns from this method after 120 seconds.
    while (app.playback(0)->framesAhead() < 44100 || app.playback(1)->framesAhead() < 44100) {
        if (std::chrono::steady_clock::now() > deadline) {
            FAIL() << "the render threads fell behind at " << app.currentSampleTime();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Advances output 0's stream by one period, then runs the messages that period posted.
    ASSERT_TRUE(platform::audio::NullAudio::advanceToDeadline(streamOf(0), 1));
    platform::dispatchPostedMessages();
}

int AppTest::streamOf(int output) const {
    // Outputs past the recorded list give 0. With streams {3, 4}, output 1 gives 4 and output 2
    // gives 0.
    return output < static_cast<int>(streams.size()) ? streams[static_cast<std::size_t>(output)] : 0;
}

std::pair<double, double> toneLevels(const std::vector<float>& signal, std::size_t from, std::size_t count,
                                     std::int64_t time0, double f0, double f1) {
    // Least squares over five basis functions: sine and cosine of each tone, plus a constant. The
    // normal equations are accumulated in a 5 by 6 augmented matrix.
    constexpr int m = 5;
    double a[m][m + 1] = {};
    for (std::size_t i = 0; i < count; ++i) {
        // Time counts from the mix time at 44100 Hz, so the phases match the signal's own
        // timeline. signal must hold from + count samples, because operator[] does not check.
        const double t = static_cast<double>(time0 + static_cast<std::int64_t>(i)) / 44100.0;
        const double w0 = 2.0 * std::numbers::pi * f0 * t, w1 = 2.0 * std::numbers::pi * f1 * t;
        const double x[m] = {std::sin(w0), std::cos(w0), std::sin(w1), std::cos(w1), 1.0};
        const double y = signal[from + i];
        for (int r = 0; r < m; ++r) {
            for (int c = 0; c < m; ++c) a[r][c] += x[r] * x[c];
            a[r][m] += x[r] * y;
        }
    }
    // Gauss-Jordan elimination without pivoting clears every off-diagonal entry. It needs a
    // nonsingular matrix, so count must be large enough and f0 must differ from f1.
    for (int c = 0; c < m; ++c) {
        for (int r = 0; r < m; ++r) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            // The loop starts at column c, because the entries left of c in row c are already
            // zero.
            for (int k = c; k <= m; ++k) a[r][k] -= f * a[c][k];
        }
    }
    double coefficient[m];
    for (int r = 0; r < m; ++r) coefficient[r] = a[r][m] / a[r][r];
    // Each tone's level is hypot(sine, cosine). A signal of 0.5·sin(2π·f0·t) + 0.2 gives about
    // (0.5, 0), and the constant takes up the 0.2.
    return {std::hypot(coefficient[0], coefficient[1]), std::hypot(coefficient[2], coefficient[3])};
}

}  // namespace app_test

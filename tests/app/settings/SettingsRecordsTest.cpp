/*
 * Tests how the seven start-up settings records load from, fall back to defaults in, and save to
 * the registry-backed settings store. Expected bytes come from a Python packing script that is run
 * once and cached. Each record is compared as the raw bytes of its in-memory object, so layout and
 * padding must match the script's packing exactly. Cases cover a first start that writes every
 * default, stored values that are too long or too short, out-of-range numbers, unterminated texts,
 * nonzero flags, and a save-then-load round trip. Each case begins by calling SetUp, which deletes
 * the store file and clears the log.
 */
#include "app/settings/VelkarnStartUp.h"
#include "app/settings/VelkarnStartUpValues.h"
#include "app/settings/VelkarnStartUpValues2.h"
#include "app/settings/VelkarnStartUpValues3.h"
#include "app/settings/VelkarnStartUpValues4.h"
#include "app/settings/VelkarnStartUpValues5.h"
#include "app/settings/VelkarnStartUpValues6.h"
#include "app/settings/VelkarnStartUpValues7.h"

#include "RegistryValues.h"
#include "TestEnvironment.h"
#include "framework/Log.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

namespace {

namespace registry = platform::registry;

// Every value in these tests is stored and read under this one key, and every helper below passes
// it.
constexpr const char* keyPath = "Software\\Pelgrave Software\\Velkarn\\1";

template <class Record>
std::string bytesOf(const Record& record) {
    // Copies the whole object representation, padding included, so a byte mismatch anywhere in the
    // record fails a comparison.
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

template <class Record>
std::string loadedBytes() {
    // Starts from a default-constructed record, so the bytes reflect only what load leaves behind:
    // the stored value, the defaults, or a corrected field.
    Record record;
    record.load();
    return bytesOf(record);
}

// The seven records by value name, in the order the application loads them.
struct RecordKind {
    // Registry value name, also the key into packedDefaults and recordKind.
    const char* valueName;
    // Expected in the "File <type>, Line #: Registry trouble" log line when a stored value is too
    // short.
    const char* typeName;
    // Expected byte count of the stored value; it equals sizeof the record.
    std::size_t size;
    // A type-erased loadedBytes<Record>, so loops can load every kind without naming its type.
    std::function<std::string()> load;  // a fresh record, loaded: its bytes
};

const std::vector<RecordKind>& recordKinds() {
    // A function-local static, so the vector is built once on first use and shared by every test.
    static const std::vector<RecordKind> kinds = {
        {"StartUp", "VelkarnStartUpValues", sizeof(VelkarnStartUpValues), loadedBytes<VelkarnStartUpValues>},
        {"StartUp2", "VelkarnStartUpValues2", sizeof(VelkarnStartUpValues2), loadedBytes<VelkarnStartUpValues2>},
        {"StartUp3", "VelkarnStartUpValues3", sizeof(VelkarnStartUpValues3), loadedBytes<VelkarnStartUpValues3>},
        {"StartUp4", "VelkarnStartUpValues4", sizeof(VelkarnStartUpValues4), loadedBytes<VelkarnStartUpValues4>},
        {"StartUp5", "VelkarnStartUpValues5", sizeof(VelkarnStartUpValues5), loadedBytes<VelkarnStartUpValues5>},
        {"StartUp6", "VelkarnStartUpValues6", sizeof(VelkarnStartUpValues6), loadedBytes<VelkarnStartUpValues6>},
        {"StartUp7", "VelkarnStartUpValues7", sizeof(VelkarnStartUpValues7), loadedBytes<VelkarnStartUpValues7>},
    };
    return kinds;
}

const RecordKind& recordKind(const std::string& valueName) {
    // This is a linear search over the seven kinds. An unknown name throws instead of returning a
    // default, so a mistyped name in a case table fails loudly.
    for (const auto& kind : recordKinds()) {
        if (valueName == kind.valueName) return kind;
    }
    throw std::runtime_error("no record " + valueName);
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    // Reads two hex digits per byte. The i + 1 < size condition drops an odd trailing digit, so
    // "0a1" yields the single byte 0x0a. A pair with no leading hex digit makes std::stoi throw.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The defaults as the packing script makes them from the records' tables.
const std::map<std::string, std::string>& packedDefaults() {
    // The lambda runs once because the map is a function-local static, so the script is run only
    // for the first test that needs defaults. Its output is read as whitespace-separated name and
    // hex pairs, and a repeated name keeps its last value.
    static const std::map<std::string, std::string> defaults = [] {
        std::map<std::string, std::string> result;
        std::istringstream lines(testing_support::runPython("app/settings_records.py", {}));
        std::string name;
        std::string hex;
        while (lines >> name >> hex) result[name] = fromHex(hex);
        return result;
    }();
    return defaults;
}

// These are the native four-byte representations of the value, used to patch one field inside a
// record's bytes.
std::string int32At(std::int32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
std::string floatAt(float value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// The bytes are taken by value, so the caller's defaults stay unchanged. The length is kept
// whenever offset plus width fits, for example patched("abcdef", 2, "XY") gives "abXYef". An
// offset past the end makes replace throw std::out_of_range.
std::string patched(std::string bytes, std::size_t offset, const std::string& with) {
    return bytes.replace(offset, with.size(), with);
}

// Stores the bytes verbatim with the given type code, which lets tests plant values of the wrong
// size or of DWORD type.
void storeValue(const std::string& name, std::uint32_t type, const std::string& bytes) {
    testing_support::storeRegistryValue(keyPath, name, type, bytes);
}

// Returns nullopt when the value is absent, so tests assert has_value before dereferencing.
std::optional<testing_support::StoredRegistryValue> storedValue(const std::string& name) {
    return testing_support::storedRegistryValue(keyPath, name);
}

bool keyPathExists() { return testing_support::registryKeyExists(keyPath); }

// Line numbers are stripped, so expected messages contain the fixed text "Line #:" and survive
// edits to the source files.
std::vector<std::string> logLines() { return testing_support::logTextsWithoutLineNumbers(); }

class SettingsRecords : public ::testing::Test {
protected:
    // Tests call SetUp again inside their loops to reset between cases. Removing the store and its
    // ".bad" file means each case starts with no key at all, which the first test asserts.
    void SetUp() override {
        platform::setFileFaultHook({});
        std::remove(registry::storePath().c_str());
        std::remove((registry::storePath() + ".bad").c_str());
        setFatalErrorHook(throwFatalStop);
        testing_support::clearLog();
    }
    // Restores the hooks so that later test suites do not inherit the fault or fatal-error
    // behaviour.
    void TearDown() override {
        platform::setFileFaultHook({});
        setFatalErrorHook(nullptr);
    }
};

TEST_F(SettingsRecords, TheFirstStartCreatesTheKeyPathAndWritesEveryDefault) {
    const auto& defaults = packedDefaults();
    // The script must report exactly one entry per record kind, or the byte comparisons below
    // would silently skip a record.
    ASSERT_EQ(defaults.size(), recordKinds().size());
    ASSERT_FALSE(keyPathExists());
    for (const auto& kind : recordKinds()) {
        // The record in memory is the packed layout, byte for byte.
        EXPECT_EQ(kind.load(), defaults.at(kind.valueName)) << kind.valueName;
    }
    // Loading alone must create the key path and write the defaults.
    EXPECT_TRUE(keyPathExists());
    for (const auto& kind : recordKinds()) {
        std::optional<testing_support::StoredRegistryValue> stored = storedValue(kind.valueName);
        ASSERT_TRUE(stored.has_value()) << kind.valueName;
        EXPECT_EQ(stored->type, registry::typeBinary) << kind.valueName;
        EXPECT_EQ(stored->bytes.size(), kind.size) << kind.valueName;
        EXPECT_EQ(stored->bytes, defaults.at(kind.valueName)) << kind.valueName;
    }
    // Writing defaults on a first start is not reported in the log.
    EXPECT_EQ(logLines(), std::vector<std::string>{});
    // A second start reads what the first wrote and changes nothing.
    const std::string storeBefore = testing_support::readFile(registry::storePath());
    for (const auto& kind : recordKinds()) EXPECT_EQ(kind.load(), defaults.at(kind.valueName)) << kind.valueName;
    EXPECT_EQ(testing_support::readFile(registry::storePath()), storeBefore);
    EXPECT_EQ(logLines(), std::vector<std::string>{});
}

// The store's own behaviour is tested with it (framework); here only that
// the records load through its resetting load, each under its type name.
TEST_F(SettingsRecords, TheRecordsResetALongerValueAndLogAShorterOneUnderTheirTypeNames) {
    for (const auto& kind : recordKinds()) {
        SCOPED_TRACE(kind.valueName);
        const std::string defaults = packedDefaults().at(kind.valueName);
        SetUp();
        // A value one byte longer than the record is silently reset: memory and store both end up
        // holding the defaults, with nothing logged.
        storeValue(kind.valueName, registry::typeBinary, defaults + "x");
        EXPECT_EQ(kind.load(), defaults);
        EXPECT_EQ(storedValue(kind.valueName)->bytes, defaults);
        EXPECT_EQ(logLines(), std::vector<std::string>{});

        SetUp();
        // A value one byte short is left in the store untouched, and memory gets the defaults. The
        // log names the record type and the short size, which for a 160-byte record would read
        // "size: 159".
        const std::string shorter = defaults.substr(0, defaults.size() - 1);
        storeValue(kind.valueName, registry::typeBinary, shorter);
        EXPECT_EQ(kind.load(), defaults);
        EXPECT_EQ(storedValue(kind.valueName)->bytes, shorter);
        EXPECT_EQ(logLines(), std::vector<std::string>{std::string("File ") + kind.typeName +
                                                       ", Line #: Registry trouble, type: 3, size: " +
                                                       std::to_string(shorter.size()) + "."});
    }
}

TEST_F(SettingsRecords, TheDoubleWordOverlayFlagIsReadAsAFlag) {
    for (std::int32_t raw : {0, 1, 2, -1}) {
        SetUp();
        // StartUp5 is stored as a DWORD rather than as binary and is still accepted without a size
        // complaint.
        storeValue("StartUp5", registry::typeDword, int32At(raw));
        VelkarnStartUpValues5 record;
        record.load();
        EXPECT_EQ(static_cast<bool>(record.overlaysShown), raw != 0) << raw;
        // The raw word is kept as read, so 2 and -1 survive while converting to true.
        EXPECT_EQ(record.overlaysShown.raw(), raw);
    }
}

TEST_F(SettingsRecords, NumbersOutsideTheirControlsTakeTheirDefaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Builds the expected correction line. Floats print in short form, so the line reads 100.5,
    // -1, nan or inf rather than padded decimals.
    const auto corrected = [](const char* value, const char* field, const char* found, const char* used) {
        return std::string("File SettingsStore.cpp, Line #: Settings record ") + value + ", field " + field + ": " +
               found + " is not allowed; the default " + used + " is used.";
    };
    const struct {
        const char* valueName;
        // This is a byte offset from the record start. The StartUp6 offsets are written as base
        // plus index times 4, so 8 + 3 * 4 = 20 is element 3 of the array starting at 8.
        std::size_t offset;
        std::string stored;    // 4 bytes at the offset
        std::string expected;  // the field after loading
        std::string log;       // empty: nothing logged
    } cases[] = {
        // StartUp: knee 0..100
        {"StartUp", 0, floatAt(0.0f), floatAt(0.0f), ""},
        {"StartUp", 0, floatAt(100.0f), floatAt(100.0f), ""},
        {"StartUp", 0, floatAt(100.5f), floatAt(75.0f), corrected("StartUp", "crossfadeKnee", "100.5", "75")},
        {"StartUp", 0, floatAt(-1.0f), floatAt(75.0f), corrected("StartUp", "crossfadeKnee", "-1", "75")},
        {"StartUp", 0, floatAt(nan), floatAt(75.0f), corrected("StartUp", "crossfadeKnee", "nan", "75")},
        // filter order 2, 4, 6 or 8 (an odd order cannot be built)
        {"StartUp", 4, int32At(8), int32At(8), ""},
        {"StartUp", 4, int32At(3), int32At(2), corrected("StartUp", "filterOrder", "3", "2")},
        {"StartUp", 4, int32At(0), int32At(2), corrected("StartUp", "filterOrder", "0", "2")},
        {"StartUp", 4, int32At(10), int32At(2), corrected("StartUp", "filterOrder", "10", "2")},
        // overlap 0..200 ms
        {"StartUp", 8, floatAt(200.0f), floatAt(200.0f), ""},
        {"StartUp", 8, floatAt(201.0f), floatAt(10.0f), corrected("StartUp", "overlapMs", "201", "10")},
        // the reserved word is cleared without a word
        {"StartUp", 12, int32At(7), int32At(0), ""},
        // refreshes per second 1..100 (0 would divide by zero)
        {"StartUp", 16, floatAt(1.0f), floatAt(1.0f), ""},
        {"StartUp", 16, floatAt(0.0f), floatAt(20.0f), corrected("StartUp", "refreshRate", "0", "20")},
        {"StartUp", 16, floatAt(100.25f), floatAt(20.0f), corrected("StartUp", "refreshRate", "100.25", "20")},
        // output type 0 or 1
        {"StartUp", 20, int32At(1), int32At(1), ""},
        {"StartUp", 20, int32At(2), int32At(0), corrected("StartUp", "outputType", "2", "0")},
        // latency 1..200 ms
        {"StartUp", 152, floatAt(200.0f), floatAt(200.0f), ""},
        {"StartUp", 152, floatAt(0.5f), floatAt(50.0f), corrected("StartUp", "latencyMs", "0.5", "50")},
        {"StartUp", 152, floatAt(infinity), floatAt(50.0f), corrected("StartUp", "latencyMs", "inf", "50")},
        // StartUp3: the second output's type and latency
        {"StartUp3", 4, int32At(-1), int32At(0), corrected("StartUp3", "secondOutputType", "-1", "0")},
        {"StartUp3", 136, floatAt(1.0f), floatAt(1.0f), ""},
        {"StartUp3", 136, floatAt(nan), floatAt(50.0f), corrected("StartUp3", "secondLatencyMs", "nan", "50")},
        // StartUp4: controller numbers have no range of their own
        {"StartUp4", 132, int32At(-5), int32At(-5), ""},
        // StartUp6: only a NaN calibration is replaced
        {"StartUp6", 8 + 3 * 4, floatAt(nan), floatAt(1030.0f),
         corrected("StartUp6", "calibrationMinimum", "nan", "1030")},
        {"StartUp6", 40 + 7 * 4, floatAt(nan), floatAt(1540.0f),
         corrected("StartUp6", "calibrationMaximum", "nan", "1540")},
        {"StartUp6", 40, floatAt(9999.0f), floatAt(9999.0f), ""},
    };
    // Each case patches one four-byte field into the defaults, stores the result and loads it. For
    // example, StartUp at offset 0 holding 100.5 loads as 75 and logs one line.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.valueName) + " at " + std::to_string(c.offset));
        SetUp();
        const std::string defaults = packedDefaults().at(c.valueName);
        const std::string stored = patched(defaults, c.offset, c.stored);
        storeValue(c.valueName, registry::typeBinary, stored);
        EXPECT_EQ(recordKind(c.valueName).load(), patched(defaults, c.offset, c.expected));
        EXPECT_EQ(logLines(), c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});
        // Nothing is written back.
        std::optional<testing_support::StoredRegistryValue> after = storedValue(c.valueName);
        ASSERT_TRUE(after.has_value());
        // Corrections happen only in memory, and the stored bytes stay exactly as planted.
        EXPECT_EQ(after->bytes, stored);
    }
}

TEST_F(SettingsRecords, TextsEndInsideTheirFieldsAndFlagsAreTrueWhenNonzero) {
    const struct {
        const char* valueName;
        std::size_t offset;
        // Width in bytes. The field is filled completely with 'A', leaving no room for a
        // terminator.
        std::size_t width;  // a text field: filled without terminator
    } texts[] = {
        {"StartUp", 24, 128},  {"StartUp2", 0, 512},   {"StartUp3", 8, 128},    {"StartUp3", 144, 128},
        {"StartUp4", 4, 128},  {"StartUp7", 0, 512},   {"StartUp7", 1536, 512},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(std::string(t.valueName) + " at " + std::to_string(t.offset));
        SetUp();
        const std::string defaults = packedDefaults().at(t.valueName);
        const std::string stored = patched(defaults, t.offset, std::string(t.width, 'A'));
        storeValue(t.valueName, registry::typeBinary, stored);
        // Load forces the last byte of the field to '\0', so a 128-byte field keeps 127 'A'
        // characters, with no log and no write-back.
        EXPECT_EQ(recordKind(t.valueName).load(),
                  patched(defaults, t.offset, std::string(t.width - 1, 'A') + std::string(1, '\0')));
        EXPECT_EQ(logLines(), std::vector<std::string>{});
        EXPECT_EQ(storedValue(t.valueName)->bytes, stored);
    }

    const struct {
        std::int32_t raw;
        bool on;
    } flags[] = {{0, false}, {1, true}, {7, true}, {-1, true}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.raw);
        SetUp();
        // These offsets are the flag words in StartUp2, StartUp3 and StartUp6. Each is planted
        // with the same raw value so that all three flags are checked together.
        storeValue("StartUp2", registry::typeBinary, patched(packedDefaults().at("StartUp2"), 512, int32At(f.raw)));
        storeValue("StartUp3", registry::typeBinary, patched(packedDefaults().at("StartUp3"), 140, int32At(f.raw)));
        storeValue("StartUp6", registry::typeBinary, patched(packedDefaults().at("StartUp6"), 4, int32At(f.raw)));
        VelkarnStartUpValues2 two;
        VelkarnStartUpValues3 three;
        VelkarnStartUpValues6 six;
        two.load();
        three.load();
        six.load();
        EXPECT_EQ(static_cast<bool>(two.exitOnLoad), f.on);
        EXPECT_EQ(static_cast<bool>(three.midiClockOn), f.on);
        EXPECT_EQ(static_cast<bool>(six.slidersControlEffects), f.on);
        // Only StartUp2's raw word is checked for being kept as read.
        EXPECT_EQ(two.exitOnLoad.raw(), f.raw);  // kept as read
    }
}

TEST_F(SettingsRecords, WhatIsSavedIsLoadedAgain) {
    VelkarnStartUpValues one;
    one.crossfadeKnee = 33.5f;
    one.filterOrder = 6;
    one.overlapMs = 0.0f;
    one.refreshRate = 60.0f;
    one.outputType = 1;
    // snprintf with the field's size truncates and always terminates, so the record stays within
    // its text field.
    std::snprintf(one.outputDevice, sizeof one.outputDevice, "%s", "Card 2, Headphones");
    one.latencyMs = 12.5f;
    VelkarnStartUpValues2 two;
    std::snprintf(two.databasePath, sizeof two.databasePath, "%s", "C:/Music");
    two.exitOnLoad = false;
    VelkarnStartUpValues3 three;
    three.secondOutputOn = true;
    three.secondOutputType = 1;
    std::snprintf(three.secondOutputDevice, sizeof three.secondOutputDevice, "%s", "Null Output");
    three.secondLatencyMs = 200.0f;
    three.midiClockOn = true;
    std::snprintf(three.midiOutputDevice, sizeof three.midiOutputDevice, "%s", "Through Port-0");
    VelkarnStartUpValues4 four;
    four.midiInOn = true;
    std::snprintf(four.midiInputDevice, sizeof four.midiInputDevice, "%s", "Controller");
    for (int i = 0; i < 10; ++i) four.controllerNumbers[i] = 100 - i;
    VelkarnStartUpValues5 five;
    five.overlaysShown = false;
    VelkarnStartUpValues6 six;
    six.pmdInUse = true;
    six.slidersControlEffects = true;
    for (int i = 0; i < 8; ++i) {
        six.calibrationMinimum[i] = 10.0f * static_cast<float>(i);
        six.calibrationMaximum[i] = 4000.0f - static_cast<float>(i);
    }
    VelkarnStartUpValues7 seven;
    // Writes the roots "C:/Roots/a" to "C:/Roots/d", one per array element.
    for (int i = 0; i < 4; ++i) std::snprintf(seven.rootDirectories[i], 512, "C:/Roots/%c", 'a' + i);

    // Each save writes its record's bytes under its own value name.
    one.save();
    two.save();
    three.save();
    four.save();
    five.save();
    six.save();
    seven.save();
    const std::map<std::string, std::string> saved = {
        {"StartUp", bytesOf(one)},    {"StartUp2", bytesOf(two)}, {"StartUp3", bytesOf(three)},
        {"StartUp4", bytesOf(four)},  {"StartUp5", bytesOf(five)}, {"StartUp6", bytesOf(six)},
        {"StartUp7", bytesOf(seven)},
    };
    for (const auto& kind : recordKinds()) {
        SCOPED_TRACE(kind.valueName);
        // Every record differs from its defaults, so a load that fell back to defaults could not
        // pass the comparisons below.
        EXPECT_NE(saved.at(kind.valueName), packedDefaults().at(kind.valueName));
        std::optional<testing_support::StoredRegistryValue> stored = storedValue(kind.valueName);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->type, registry::typeBinary);
        EXPECT_EQ(stored->bytes, saved.at(kind.valueName));
        EXPECT_EQ(kind.load(), saved.at(kind.valueName));
    }
    EXPECT_EQ(logLines(), std::vector<std::string>{});

    // The reserved word is always written as 0.
    VelkarnStartUpValues reserved;
    // Setting the field to 5 before load shows that load overwrites it with the stored 0. The
    // crossfadeKnee check confirms the record saved above was really read.
    reserved.reserved = 5;
    reserved.load();
    EXPECT_EQ(reserved.reserved, 0);
    EXPECT_EQ(reserved.crossfadeKnee, 33.5f);
}

// The application's one load reads every record into its own place.
TEST_F(SettingsRecords, TheStartUpLoadReadsEachRecordIntoItsPlace) {
    VelkarnStartUpValues one;
    one.crossfadeKnee = 33.5f;
    VelkarnStartUpValues2 two;
    two.exitOnLoad = false;
    VelkarnStartUpValues3 three;
    three.secondOutputOn = true;
    VelkarnStartUpValues4 four;
    four.midiInOn = true;
    VelkarnStartUpValues5 five;
    five.overlaysShown = false;
    VelkarnStartUpValues6 six;
    six.pmdInUse = true;
    VelkarnStartUpValues7 seven;
    std::snprintf(seven.rootDirectories[2], 512, "%s", "C:/Roots/c");
    // The fold expression saves the records left to right, one value per record.
    [](const auto&... records) { (records.save(), ...); }(one, two, three, four, five, six, seven);

    // This single call returns all seven records as fields of one aggregate.
    const VelkarnStartUp loaded = VelkarnStartUp::load();
    const std::map<std::string, std::pair<std::string, std::string>> records = {
        {"StartUp", {bytesOf(loaded.startUp), bytesOf(one)}},
        {"StartUp2", {bytesOf(loaded.startUp2), bytesOf(two)}},
        {"StartUp3", {bytesOf(loaded.startUp3), bytesOf(three)}},
        {"StartUp4", {bytesOf(loaded.startUp4), bytesOf(four)}},
        {"StartUp5", {bytesOf(loaded.startUp5), bytesOf(five)}},
        {"StartUp6", {bytesOf(loaded.startUp6), bytesOf(six)}},
        {"StartUp7", {bytesOf(loaded.startUp7), bytesOf(seven)}},
    };
    for (const auto& [name, bytes] : records) {
        // Each record was changed in at least one field, so a record read from the wrong value
        // name, or left at its defaults, fails the equality below.
        EXPECT_NE(bytes.second, packedDefaults().at(name)) << name;
        EXPECT_EQ(bytes.first, bytes.second) << name;
    }
    EXPECT_EQ(logLines(), std::vector<std::string>{});
}

}  // namespace

/*
 * Checks how the scope's start-up record is kept in the registry store. On a first start it gets
 * and writes the defaults. Values it saved are read back as they were. A stored value of the wrong
 * size is logged and left alone, and unusable fields are mended on load. Each expected record is
 * built by a Python script from the field values, so the test never depends on the record's byte
 * layout. The fixture deletes the store file before every test and every table case, so each load
 * starts from an empty store or from the one value the case writes.
 */
#include "scope/ScopeStartUpValues.h"

#include "RegistryValues.h"
#include "TestEnvironment.h"
#include "framework/Log.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace registry = platform::registry;

// Registry key under which the record's "StartUp" value is written by the scope and by the tests.
constexpr const char* keyPath = "Software\\Pelgrave Software\\Scope\\1";
// Passed both to the constructor and to load as the top frequency, and used as the default for the
// high field.
constexpr float nyquist = 22050.0f;

using Values = std::array<float, 11>;

// The record's table: run, trigger, spectrum, span, gain, level, refresh,
// low, high, log scale, label max.
constexpr Values defaults = {1.0f, 0.0f, 0.0f, 40.0f, 100.0f, 0.0f, 40.0f, 0.0f, nyquist, 1.0f, 0.0f};

// Nine significant digits are enough for each float to be read back by the script exactly. The
// script answers in hex, which is turned into bytes two digits at a time up to the first newline;
// for example "0a3f" gives the bytes 0x0a and 0x3f, and a trailing odd digit is dropped.
std::string packed(const Values& values) {
    std::vector<std::string> arguments;
    for (float value : values) {
        std::ostringstream text;
        text.precision(9);
        text << value;
        arguments.push_back(text.str());
    }
    std::string hex = testing_support::runPython("scope/scope_settings.py", arguments);
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The whole object is compared byte for byte, so this holds only while the record consists of the
// stored fields and nothing else.
std::string bytesOf(const ScopeStartUpValues& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Copies the first eleven floats from the start of the record, which assumes the fields lie there
// in stored order.
Values valuesOf(const ScopeStartUpValues& record) {
    Values values;
    std::memcpy(values.data(), &record, sizeof values);
    return values;
}

// Writes raw bytes of any registry type, so a case can store values that the scope itself would
// never write.
void storeValue(std::uint32_t type, const std::string& bytes) {
    testing_support::storeRegistryValue(keyPath, "StartUp", type, bytes);
}

std::optional<std::string> storedBytes() {
    const auto stored = testing_support::storedRegistryValue(keyPath, "StartUp");
    // An empty optional means no value is stored under the key.
    return stored ? std::optional<std::string>(stored->bytes) : std::nullopt;
}

class ScopeSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // Deleting the store file is what gives each test, and each table case that calls SetUp
        // again, an empty store.
        std::remove(registry::storePath().c_str());
        // Makes a fatal error throw, so a failing load ends the test instead of the process.
        setFatalErrorHook(throwFatalStop);
        testing_support::clearLog();
    }
    // The hook is cleared so later tests do not inherit it.
    void TearDown() override { setFatalErrorHook(nullptr); }
};

TEST_F(ScopeSettings, TheFirstStartWritesTheDefaults) {
    ScopeStartUpValues record(nyquist);
    record.load(nyquist);
    EXPECT_EQ(bytesOf(record), packed(defaults));
    // The defaults are also written back, so the next start finds a stored value.
    EXPECT_EQ(storedBytes(), packed(defaults));
    EXPECT_EQ(testing_support::logTexts(), std::vector<std::string>{});
}

TEST_F(ScopeSettings, SavedValuesAreReadBack) {
    ScopeStartUpValues first(nyquist);
    first.load(nyquist);
    const Values chosen = {0.0f, 1.0f, 1.0f, 1000.0f, 10.0f, 55.5f, 10.0f, 440.0f, 880.0f, 0.0f, 1.0f};
    // Overwrites the fields in stored order, so save has exactly these numbers to write.
    std::memcpy(static_cast<void*>(&first), chosen.data(), sizeof chosen);
    first.save();
    EXPECT_EQ(storedBytes(), packed(chosen));
    ScopeStartUpValues second(nyquist);
    // A fresh record reads the saved value back from the store, not from the first object.
    second.load(nyquist);
    EXPECT_EQ(valuesOf(second), chosen);
    EXPECT_TRUE(ScopeStartUpValues::isOn(second.labelMax));
    EXPECT_FALSE(ScopeStartUpValues::isOn(second.run));
    EXPECT_EQ(testing_support::logTexts(), std::vector<std::string>{});
}

// The store's own behaviour is tested with it (framework); here only that
// the scope takes its value whole and logs under its own file.
TEST_F(ScopeSettings, AValueOfAnotherSizeIsLoggedAndIgnoredWhole) {
    // Stored values that would change every field if they were taken.
    const Values other = {0.0f, 1.0f, 1.0f, 7.0f, 300.0f, 50.0f, 100.0f, 100.0f, 200.0f, 0.0f, 1.0f};
    // The record is eleven floats, so 44 bytes; the cases store 43 bytes (one short) and 48 bytes
    // (four over).
    const std::string otherBytes = packed(other);
    const struct {
        std::uint32_t type;
        std::string bytes;
        const char* log;
    } cases[] = {
        {registry::typeBinary, otherBytes.substr(0, 43), "Registry trouble, type: 3, size: 43."},
        {registry::typeBinary, otherBytes + "abcd", "Registry trouble, type: 3, size: 48."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        // Empties the store and the log before each case, since the cases share one test.
        SetUp();
        storeValue(c.type, c.bytes);
        ScopeStartUpValues record(nyquist);
        record.load(nyquist);
        EXPECT_EQ(valuesOf(record), defaults);
        EXPECT_EQ(testing_support::logTextsWithoutLineNumbers(),
                  std::vector<std::string>{std::string("File ScopeStartUpValues.cpp, Line #: ") + c.log});
        // Load does not replace a bad value with the defaults; the store still holds what the case
        // wrote.
        EXPECT_EQ(storedBytes(), c.bytes);  // left as it was
    }
}

// Each case spoils one field and gives the value load must turn it into. The table shows the
// ranges: span 1 to 1000, gain 10 to 500, level 0 to 100, refresh 10 to 1000, and low 0 to the top
// frequency. A NaN or infinite value goes back to that field's default (span NaN gives 40, gain
// infinity gives 100). A flag keeps any finite value, so 0.5 stays 0.5.
TEST_F(ScopeSettings, UnusableValuesAreMended) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        int field;  // index in stored order
        float stored;
        float loaded;
        float nyquist;
    } cases[] = {
        {0, nan, 1.0f, nyquist},          {0, 0.5f, 0.5f, nyquist},  // a flag: anything but 0 is on
        {1, infinity, 0.0f, nyquist},     {2, -infinity, 0.0f, nyquist},
        {3, 1500.0f, 1000.0f, nyquist},   {3, 0.5f, 1.0f, nyquist},  {3, nan, 40.0f, nyquist},
        {3, 1000.0f, 1000.0f, nyquist},   {4, 5.0f, 10.0f, nyquist}, {4, 600.0f, 500.0f, nyquist},
        {4, infinity, 100.0f, nyquist},   {5, -1.0f, 0.0f, nyquist}, {5, 150.0f, 100.0f, nyquist},
        {6, 5.0f, 10.0f, nyquist},        {6, 2000.0f, 1000.0f, nyquist}, {6, nan, 40.0f, nyquist},
        {7, -10.0f, 0.0f, nyquist},       {7, 30000.0f, nyquist, nyquist},
        {8, 30000.0f, nyquist, nyquist},  {8, 30000.0f, 24000.0f, 24000.0f}, {8, 23000.0f, 23000.0f, 24000.0f},
        {8, nan, nyquist, nyquist},       {9, nan, 1.0f, nyquist},  {10, infinity, 0.0f, nyquist},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("field " + std::to_string(c.field) + " stored " + std::to_string(c.stored));
        SetUp();
        Values stored = defaults;
        // The high field's default follows the top frequency. With 24000, a stored 30000 is cut to
        // 24000 and 23000 is kept.
        stored[8] = c.nyquist;
        stored[static_cast<std::size_t>(c.field)] = c.stored;
        storeValue(registry::typeBinary, packed(stored));
        ScopeStartUpValues record(c.nyquist);
        record.load(c.nyquist);
        Values expected = defaults;
        expected[8] = c.nyquist;
        expected[static_cast<std::size_t>(c.field)] = c.loaded;
        EXPECT_EQ(valuesOf(record), expected);
        EXPECT_EQ(testing_support::logTexts(), std::vector<std::string>{});
    }
}

}  // namespace

/*
 * Tests how SettingsStore loads and saves one 16-byte record in a registry kept in the file at
 * registry::storePath(). It covers the first load that creates the key and writes the defaults, a
 * key for each program, how the two load modes treat values of the wrong size or type, refused
 * writes, and the failed-save box that is shown once. SetUp clears the file fault hook, removes
 * the store file and its ".bad" companion, installs throwFatalStop as the fatal error hook and
 * clears the log. Table-driven tests call SetUp again for each case, so each case starts with no
 * store. The helpers read and write the raw stored type and bytes through testing_support, so
 * assertions see exactly what the store holds.
 */
#include "framework/SettingsStore.h"

#include "RegistryValues.h"
#include "TestEnvironment.h"
#include "framework/Log.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/UiScript.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace registry = platform::registry;

constexpr const char* program = "Test Program";
// The key for the program named by program; the other program's path used in
// EachProgramHasAKeyOfItsOwn differs only in that last-but-one part.
constexpr const char* keyPath = "Software\\Pelgrave Software\\Test Program\\1";
constexpr const char* source = "TestRecord";
constexpr const char* valueName = "StartUp";

// A record as the store sees it: 16 bytes, its defaults until loaded.
const std::string defaults = "0123456789abcdef";

// The two ways to load: resetting what cannot be read, or taking the
// stored value only whole.
using Load = std::function<void(const SettingsStore&, std::string& record)>;
// load gets the defaults pointer so it can reset what it cannot read; the size passed is the
// record's 16 bytes.
const Load load = [](const SettingsStore& store, std::string& record) {
    store.load(valueName, record.data(), static_cast<std::uint32_t>(record.size()), defaults.data());
};
// loadWhole gets no defaults; the tests show it leaves the record untouched unless the stored
// value fits whole.
const Load loadWhole = [](const SettingsStore& store, std::string& record) {
    store.loadWhole(valueName, record.data(), static_cast<std::uint32_t>(record.size()));
};

// A new store for each call and a record that starts at the defaults, so the returned string shows
// exactly which bytes the load replaced.
std::string loaded(const Load& how, const char* programKey = program) {
    std::string record = defaults;
    how(SettingsStore(programKey, source), record);
    return record;
}

void storeValue(std::uint32_t type, const std::string& bytes) {
    testing_support::storeRegistryValue(keyPath, valueName, type, bytes);
}

std::optional<testing_support::StoredRegistryValue> storedValue(const char* path = keyPath) {
    return testing_support::storedRegistryValue(path, valueName);
}

bool keyPathExists() { return testing_support::registryKeyExists(keyPath); }

std::vector<std::string> logLines() { return testing_support::logTextsWithoutLineNumbers(); }

// The expected form of a size or type trouble line; for example, trouble("x") gives "File
// TestRecord, Line #: x".
std::string trouble(const std::string& text) { return std::string("File ") + source + ", Line #: " + text; }

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setFileFaultHook({});
        // Removing both files means every test and case starts with neither keys nor values.
        std::remove(registry::storePath().c_str());
        std::remove((registry::storePath() + ".bad").c_str());
        setFatalErrorHook(throwFatalStop);
        testing_support::clearLog();
    }
    void TearDown() override {
        platform::setFileFaultHook({});
        setFatalErrorHook(nullptr);
    }
};

TEST_F(SettingsStoreTest, TheFirstLoadCreatesTheProgramsKeyPathAndWritesTheDefaults) {
    // The same checks run once for each load mode; the SetUp inside the loop keeps the first
    // mode's store from being seen by the second.
    for (const auto& [name, how] : {std::pair{"load", load}, std::pair{"loadWhole", loadWhole}}) {
        SCOPED_TRACE(name);
        SetUp();
        ASSERT_FALSE(keyPathExists());
        EXPECT_EQ(loaded(how), defaults);
        EXPECT_TRUE(keyPathExists());
        std::optional<testing_support::StoredRegistryValue> stored = storedValue();
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->type, registry::typeBinary);
        EXPECT_EQ(stored->bytes, defaults);
        EXPECT_EQ(logLines(), std::vector<std::string>{});
        // A second start reads what the first wrote and changes nothing.
        const std::string storeBefore = testing_support::readFile(registry::storePath());
        EXPECT_EQ(loaded(how), defaults);
        EXPECT_EQ(testing_support::readFile(registry::storePath()), storeBefore);
        EXPECT_EQ(logLines(), std::vector<std::string>{});
    }
}

TEST_F(SettingsStoreTest, EachProgramHasAKeyOfItsOwn) {
    const std::string saved = "fedcba9876543210";
    SettingsStore(program, source).save(valueName, saved.data(), static_cast<std::uint32_t>(saved.size()));
    EXPECT_EQ(storedValue()->bytes, saved);
    for (const auto& [name, how] : {std::pair{"load", load}, std::pair{"loadWhole", loadWhole}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(loaded(how), saved);
        EXPECT_EQ(loaded(how, "Other Program"), defaults);
    }
    EXPECT_EQ(storedValue()->bytes, saved);
    EXPECT_EQ(storedValue("Software\\Pelgrave Software\\Other Program\\1")->bytes, defaults);
    EXPECT_EQ(logLines(), std::vector<std::string>{});
}

TEST_F(SettingsStoreTest, LoadTakesWhatItCanReadAndResetsALongerValue) {
    const struct {
        const char* name;
        std::uint32_t type;
        std::string stored;
        std::string expectedRecord;
        std::vector<std::string> expectedLog;
        std::optional<std::string> rewritten;  // what the store holds afterwards when it was replaced
    } cases[] = {
        {"shorter: the leading bytes replace the defaults'", registry::typeBinary, "ABCDEFGHIJ",
         "ABCDEFGHIJabcdef", {trouble("Registry trouble, type: 3, size: 10.")}, std::nullopt},
        {"longer: replaced by the defaults", registry::typeBinary, std::string(20, '\x7f'), defaults, {}, defaults},
        {"a double word: taken as read", registry::typeDword, "WXYZ", "WXYZ456789abcdef",
         {trouble("Registry trouble, type: 4, size: 4.")}, std::nullopt},
        {"a text of the right size: taken as read", registry::typeString, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP",
         {trouble("Registry trouble, type: 1, size: 16.")}, std::nullopt},
        {"empty: nothing replaced", registry::typeBinary, std::string(), defaults,
         {trouble("Registry trouble, type: 3, size: 0.")}, std::nullopt},
    };
    // Traced: the 10 shorter bytes overwrite the first ten defaults, so "abcdef" stays, size 10 is
    // logged and the stored value is kept; only the 20-byte value is replaced in the store by the
    // defaults, and no line is logged for it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The raw value is written before any SettingsStore exists, as if an earlier run had left
        // it.
        storeValue(c.type, c.stored);
        EXPECT_EQ(loaded(load), c.expectedRecord);
        EXPECT_EQ(logLines(), c.expectedLog);
        std::optional<testing_support::StoredRegistryValue> stored = storedValue();
        ASSERT_TRUE(stored.has_value());
        // A case with a rewrite must leave a binary value holding the defaults; every other case
        // must leave the stored type and bytes as they were.
        if (c.rewritten) {
            EXPECT_EQ(stored->type, registry::typeBinary);
            EXPECT_EQ(stored->bytes, *c.rewritten);
        } else {
            EXPECT_EQ(stored->type, c.type);
            EXPECT_EQ(stored->bytes, c.stored);
        }
    }
}

// Every case differs from the defaults in every byte, so even a partial copy would show in the
// record.
TEST_F(SettingsStoreTest, LoadWholeLogsAValueOfAnotherSizeOrTypeAndIgnoresItWhole) {
    // Stored values that would change every byte if they were taken.
    const std::string other = "ABCDEFGHIJKLMNOP";
    const struct {
        std::uint32_t type;
        std::string bytes;
        const char* log;
    } cases[] = {
        {registry::typeBinary, other.substr(0, 15), "Registry trouble, type: 3, size: 15."},
        {registry::typeBinary, other + "abcd", "Registry trouble, type: 3, size: 20."},
        {registry::typeDword, other.substr(0, 4), "Registry trouble, type: 4, size: 4."},
        {registry::typeString, other, "Registry trouble, type: 1, size: 16."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        SetUp();
        storeValue(c.type, c.bytes);
        EXPECT_EQ(loaded(loadWhole), defaults);
        // Exactly one trouble line is logged for each ignored value, with its type and size.
        EXPECT_EQ(logLines(), std::vector<std::string>{trouble(c.log)});
        EXPECT_EQ(storedValue()->bytes, c.bytes);  // left as it was
    }
}

TEST_F(SettingsStoreTest, LoadWholeReportsAMissingValueUnderAnExistingKeyAndWritesNothing) {
    registry::Key key = 0;
    bool created = false;
    // The key exists but holds no value, unlike a first start where the key itself is missing.
    ASSERT_EQ(registry::createKey(registry::currentUser, keyPath, key, created), registry::success);
    registry::closeKey(key);
    EXPECT_EQ(loaded(loadWhole), defaults);
    // A missing value is logged in the "Registry trouble in file" form with the system's not-found
    // text, not in the size-trouble form.
    EXPECT_EQ(logLines(), std::vector<std::string>{std::string("Registry trouble in file ") + source +
                                                   ", line #: The system cannot find the file specified."});
    // No value was created, so this path does not write the defaults the way a first load does.
    EXPECT_EQ(storedValue(), std::nullopt);
}

TEST_F(SettingsStoreTest, AFailingStoreIsLoggedAndTheRecordsKeepTheirValues) {
    const auto failStoreWrites = [] {
        // Only opens of paths containing the quoted marker fail; the existing comment ties those
        // to the store's replacement file, so reads still work.
        platform::setFileFaultHook([](platform::FileOperation operation, const std::string& path) {
            // the store stays readable; its replacement cannot be made
            return operation == platform::FileOperation::Open && path.find("/.velkarn-") != std::string::npos;
        });
    };
    // The failed save's box (AFailedSaveIsToldOnceUntilASaveWorks).
    platform::uiScript::enable();
    // One OK is queued because the failed save raises its box only once.
    platform::uiScript::pushOk();
    const std::string refused =
        std::string("Registry trouble in file ") + source + ", line #: The system cannot write to the specified device.";
    const SettingsStore store(program, source);

    // Keys in place, writes refused: a save and a first load each log the
    // refused write once, and the records keep their values.
    registry::Key key = 0;
    bool created = false;
    ASSERT_EQ(registry::createKey(registry::currentUser, keyPath, key, created), registry::success);
    registry::closeKey(key);
    failStoreWrites();
    const std::string changed = "changed record..";
    store.save(valueName, changed.data(), static_cast<std::uint32_t>(changed.size()));
    // The load finds no value and tries to write the defaults; that write fails too, giving the
    // second refused line, and the record stays at the defaults.
    EXPECT_EQ(loaded(load), defaults);
    EXPECT_EQ(logLines(), (std::vector<std::string>{refused, refused}));
    platform::uiScript::disable();
    platform::setFileFaultHook({});
    EXPECT_TRUE(keyPathExists());
    // Neither write reached the store: the key is still there but no value was written.
    EXPECT_FALSE(storedValue().has_value());

    // No store at all: both loads still leave the defaults, and nothing
    // but the registry's trouble is logged.
    for (const auto& [name, how] : {std::pair{"load", load}, std::pair{"loadWhole", loadWhole}}) {
        SCOPED_TRACE(name);
        // This SetUp removes the store again, so here even the keys are missing before the refused
        // writes.
        SetUp();
        failStoreWrites();
        EXPECT_EQ(loaded(how), defaults);
        const std::vector<std::string> lines = logLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), refused);
        const std::string prefix = std::string("Registry trouble in file ") + source + ", line #: ";
        // Any number of lines may follow, but each must start with the registry-trouble prefix;
        // rfind at position 0 tests for a prefix.
        for (const auto& line : lines) EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        platform::setFileFaultHook({});
        // Since every replacement was refused, the store file was never created.
        EXPECT_FALSE(platform::pathExists(registry::storePath()));
    }
}

// A save that fails after the start (the data folder's disk has filled) is
// told once, naming the folder and why, however many records fail after
// it; a save that works again makes the next failure told again. After
// the start-up check has told that settings are not kept, nothing more is.
TEST_F(SettingsStoreTest, AFailedSaveIsToldOnceUntilASaveWorks) {
    // With the UI script on, boxes become recorded requests answered from the queued OKs instead
    // of being shown.
    platform::uiScript::enable();
    const SettingsStore store(program, source);
    const std::string first = "first record....";
    // A save that works creates the store and gives the baseline compared at the end.
    ASSERT_TRUE(store.save(valueName, first.data(), static_cast<std::uint32_t>(first.size())));
    const std::string storeBefore = testing_support::readFile(registry::storePath());
    const auto diskFull = [] {
        // Writes to paths with the marker fail with ENOSPC, the error the box describes as a full
        // disk.
        platform::setFileErrorHook([](platform::FileOperation operation, const std::string& path) {
            return operation == platform::FileOperation::Write && path.find("/.velkarn-") != std::string::npos ? ENOSPC
                                                                                                                : 0;
        });
    };
    // The box is recorded as caption and text joined by "|", the form that boxes() builds.
    const std::string told = "Settings Not Saved|Cannot save the settings in the data folder " +
                             platform::dataDirectory() + ": the disk is full. The settings saved before stay as they were.";
    // Collects the recorded box requests and clears them, so each step sees only its own.
    const auto boxes = [] {
        std::vector<std::string> shown;
        for (const platform::UiRequest& request : platform::uiScript::requests())
            shown.push_back(request.caption + "|" + request.text);
        platform::uiScript::clearRequests();
        return shown;
    };
    const std::string changed = "changed record..";
    // Traced: six failing saves give one box; the exit save while still full gives none; one
    // working save gives none but re-arms the box; two failing saves again give one box.
    const struct {
        const char* what;
        bool full;
        int saves;
        std::vector<std::string> boxes;
    } steps[] = {
        {"the disk fills: six records saved", true, 6, {told}},
        {"still full: the save at exit", true, 1, {}},
        {"room again", false, 1, {}},
        {"full again", true, 2, {told}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // One OK is queued for each save so no save can run out of answers; the take loop below
        // drops the unused ones.
        for (int i = 0; i < step.saves; ++i) platform::uiScript::pushOk();
        if (step.full) diskFull();
        for (int i = 0; i < step.saves; ++i)
            EXPECT_EQ(store.save(valueName, changed.data(), static_cast<std::uint32_t>(changed.size())), !step.full);
        platform::setFileErrorHook({});
        EXPECT_EQ(boxes(), step.boxes);
        if (step.full) {
            // Besides the box, the log lines as before (the log holds back
            // the same text past five a second).
            EXPECT_GE(testing_support::countLog("Registry trouble"), 1);
        }
        testing_support::clearLog();
        // Dropping the leftover OKs keeps one step's answers from serving the next.
        while (platform::uiScript::take()) {
        }
    }
    const std::string stored = testing_support::readFile(registry::storePath());
    // The "room again" save changed the store from the baseline.
    EXPECT_NE(stored, storeBefore);

    // Told already at the start: a failing save adds no box.
    SettingsStore::noteFailureTold();
    diskFull();
    EXPECT_FALSE(store.save(valueName, first.data(), static_cast<std::uint32_t>(first.size())));
    platform::setFileErrorHook({});
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    // The failed write left the store file byte for byte as it was.
    EXPECT_EQ(testing_support::readFile(registry::storePath()), stored) << "the store is whole";
    // Once the hook is cleared, saving works again.
    EXPECT_TRUE(store.save(valueName, first.data(), static_cast<std::uint32_t>(first.size())));
    platform::uiScript::disable();
}

}  // namespace

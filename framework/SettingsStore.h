// One program's part of the current user's settings store: every record is
// one REG_BINARY value, stored whole, under the key path "Software",
// "Pelgrave Software", the program's key, "1". Failures of the store never
// stop the program: each is logged with the store's source (the record's
// type name, or its file) and the record keeps the values it holds.
//
// Also the checks a record applies to what it loaded, each logging the
// record and field it corrected. Any thread; one record at a time.
#ifndef VELKARN_FRAMEWORK_SETTINGSSTORE_H
#define VELKARN_FRAMEWORK_SETTINGSSTORE_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>

class SettingsStore {
public:
    // program: the third level of the key path ("Velkarn", "Scope");
    // source: what the store's log lines name as their source. Both must
    // outlive the store.
    SettingsStore(const char* program, const char* source) : program_(program), source_(source) {}

    // Opens or creates the key path and reads the value into the record.
    // When the read fails (missing, larger than the record, any error) the
    // record becomes the defaults and is written back. A value of another
    // type or a shorter size is kept as read over the record's leading
    // bytes, and logged as "Registry trouble, type: %d, size: %d.".
    void load(const char* valueName, void* record, std::uint32_t size, const void* defaults) const;
    // Opens or creates the key path. A newly created path gets the record
    // written as it is (its defaults). Otherwise only a binary value of
    // exactly the record's size is read over it: a value of another type
    // or size is logged as above and ignored whole, a failing read is
    // reported, and nothing is written.
    void loadWhole(const char* valueName, void* record, std::uint32_t size) const;
    // Opens or creates the key path and writes the record whole; false
    // when that failed. Besides its log lines, the first failed save after
    // the start, or after a save that worked, is told in a box naming the
    // data folder and why ("Settings Not Saved"); those after it are not.
    bool save(const char* valueName, const void* record, std::uint32_t size) const;
    // The user has been told that settings cannot be kept (the start-up
    // check): failed saves are not told again until one works.
    static void noteFailureTold();

    // A number outside minimum..maximum, or NaN, becomes the default.
    static void keepInRange(float& field, float minimum, float maximum, float defaultValue, const char* valueName,
                            const char* fieldName);
    // A number that is none of the allowed ones becomes the default.
    static void keepChoice(std::int32_t& field, std::initializer_list<std::int32_t> allowed, std::int32_t defaultValue,
                           const char* valueName, const char* fieldName);
    // A NaN becomes the default (numbers without a range of their own).
    static void keepNumber(float& field, float defaultValue, const char* valueName, const char* fieldName);
    // The last byte of a text field becomes its terminator, so a stored
    // text without one cannot run past the field.
    template <std::size_t n>
    static void terminate(char (&text)[n]) {
        text[n - 1] = '\0';
    }

private:
    const char* program_;
    const char* source_;
};

#endif

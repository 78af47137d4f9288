/*
 * Keeps a settings tree in one text file, reloading the whole file for every call and rewriting it
 * whole for every change, so nothing is cached between calls. Each public function takes
 * storeMutex and turns its handle into a lower-cased path through keyPath. It then loads a Store
 * keyed by such paths, works on it, and saves it with the unreadable flag that load returned when
 * something changed. Handles name paths, not data, so a key removed behind an open handle is
 * simply not found.
 */
#include "platform/Registry.h"

#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Paths.h"
#include "platform/PlatformLog.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace platform::registry {
namespace {

// The first line must equal this exactly, or parse rejects the whole file.
constexpr const char* header = "VelkarnRegistry 1";

// name keeps the case it was first stored with; bytes holds the raw value, written out as
// lower-case hex.
struct Value {
    std::string name;  // as created
    std::uint32_t type = 0;
    std::string bytes;
};

struct KeyData {
    std::string path;  // levels joined by "\", as created
    std::vector<Value> values;
};

// Keys by their lower-cased path; the root is "".
using Store = std::map<std::string, KeyData>;

// Guards the handle table, the handle counter and the corruption note, and makes each
// load-change-save run whole within this process.
std::mutex storeMutex;
std::map<Key, std::string> openKeys;  // handle -> lower-cased path
// Handles count up from 1 and are not reused. currentUser never enters openKeys because keyPath
// answers it first.
Key nextKey = 1;
// Holds the size and modification time of the last damaged file reported, so the same file is
// logged once, not on every call.
std::string lastNotedCorruption;

std::string lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Control characters (newline included), '%', '"', ']' and DEL become %XX in upper-case hex. This
// way names and paths can't end a line, a quoted name or a section early: a"b is written a%22b.
std::string escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == '%' || c == '"' || c == ']' || c == 0x7F) {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool unescape(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two characters after '%', so "%4" at the end of the text fails.
        if (i + 2 >= text.size()) return false;
        unsigned value = 0;
        if (std::sscanf(text.c_str() + i + 1, "%2x", &value) != 1) return false;
        out += static_cast<char>(value);
        i += 2;
    }
    return true;
}

// Two lower-case digits per byte: bytes 0x01 0xFF give "01ff".
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool unhex(const std::string& text, std::string& out) {
    if (text.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // Only lower-case digits are accepted, as hex writes them.
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        int high = digit(text[i]);
        int low = digit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

// Writes each key as a "[path]" line followed by one "name"=type:hex line per value, e.g.
// [Software\Velkarn] then "Volume"=4:64000000. The root entry has an empty path and is skipped,
// matching parse, which rejects an empty section.
std::string serialise(const Store& store) {
    std::string text = std::string(header) + "\n";
    for (const auto& [lowered, key] : store) {
        if (lowered.empty()) continue;
        text += "[" + escape(key.path) + "]\n";
        for (const auto& value : key.values) {
            text += "\"" + escape(value.name) + "\"=" + std::to_string(value.type) + ":" + hex(value.bytes) + "\n";
        }
    }
    return text;
}

// Any malformed line fails the whole parse, including a value line before the first section; blank
// lines are skipped. A section seen twice reuses one entry, appending its values and taking the
// later spelling of the path.
bool parse(const std::string& text, Store& store) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != header) return false;
    KeyData* current = nullptr;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        if (line.front() == '[') {
            if (line.back() != ']') return false;
            std::string path;
            if (!unescape(line.substr(1, line.size() - 2), path) || path.empty()) return false;
            current = &store[lower(path)];
            current->path = path;
        } else if (line.front() == '"' && current != nullptr) {
            // Escaping keeps raw quotes out of names, so the first "= after the opening quote ends
            // the name.
            std::size_t close = line.find("\"=", 1);
            std::size_t colon = close == std::string::npos ? close : line.find(':', close + 2);
            if (colon == std::string::npos) return false;
            Value value;
            if (!unescape(line.substr(1, close - 1), value.name)) return false;
            std::string typeText = line.substr(close + 2, colon - close - 2);
            // Digits of a 32-bit number only: a damaged file must not throw.
            if (typeText.empty() || typeText.size() > 10 || typeText.find_first_not_of("0123456789") != std::string::npos) {
                return false;
            }
            std::uint64_t type = 0;
            // At most ten digits fit in 64 bits, so this cannot overflow. "4294967296" passes the
            // digit check and fails the range check.
            for (char digit : typeText) type = type * 10 + static_cast<std::uint64_t>(digit - '0');
            if (type > 0xFFFFFFFFu) return false;
            value.type = static_cast<std::uint32_t>(type);
            if (!unhex(line.substr(colon + 1), value.bytes)) return false;
            current->values.push_back(std::move(value));
        } else {
            return false;
        }
    }
    return true;
}

// Loads the store; a file that cannot be read counts as empty. Returns
// whether the file on disk is unreadable (it must be set aside on write).
bool load(Store& store) {
    // The root always exists, so a currentUser handle resolves even with no file.
    store.clear();
    store[""].path = "";
    std::string path = storePath();
    // A missing file is a new empty store, not a damaged one: nothing is logged or set aside.
    if (!pathExists(path)) return false;
    std::string text;
    Store parsed;
    // Parsing into a separate store means a file that fails half-way contributes nothing.
    if (readWholeFile(path, text) && parse(text, parsed)) {
        for (auto& entry : parsed) store[entry.first] = std::move(entry.second);
        return false;
    }
    struct stat status {};
    ::stat(path.c_str(), &status);
    std::string identity = path + ":" + std::to_string(status.st_size) + ":" + std::to_string(status.st_mtim.tv_sec) +
                           "." + std::to_string(status.st_mtim.tv_nsec);
    if (identity != lastNotedCorruption) {
        lastNotedCorruption = identity;
        PLATFORM_NOTE("The settings store " + path + " cannot be read; it is set aside as " + path +
                      ".bad at the next change.");
    }
    return true;
}

// Kept per thread, so a write failure on one thread does not replace what another thread reports.
thread_local int lastFailedWrite = 0;

int save(const Store& store, bool setAsideOld) {
    std::string path = storePath();
    // When setting aside the old file fails, the new one is not written. Either failure records
    // errno as it stands after the failed call.
    if ((setAsideOld && !renameFile(path, path + ".bad")) || !writeFileAtomically(path, serialise(store))) {
        lastFailedWrite = errno;
        return writeFault;
    }
    return success;
}

// Returns the first value whose name matches without regard to ASCII case.
Value* findValue(KeyData& key, const std::string& name) {
    std::string wanted = lower(name);
    for (auto& value : key.values) {
        if (lower(value.name) == wanted) return &value;
    }
    return nullptr;
}

bool keyPath(Key key, std::string& path) {
    if (key == currentUser) {
        path.clear();
        return true;
    }
    auto found = openKeys.find(key);
    if (found == openKeys.end()) return false;
    path = found->second;
    return true;
}

// Empty levels are dropped: "\a\\b\" gives a and b. An empty sub-key gives no levels, so the
// parent itself is opened.
std::vector<std::string> levels(const std::string& subKey) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : subKey) {
        if (c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

Key newHandle(const std::string& lowered) {
    Key key = nextKey++;
    openKeys[key] = lowered;
    return key;
}

}  // namespace

std::string storePath() { return dataDirectory() + "/registry.dat"; }

int lastWriteError() { return lastFailedWrite; }

// Each level is looked up by its lower-cased path and, when it exists, the walk continues with its
// stored spelling: with "SOFTWARE" stored, "software\Velkarn" creates "SOFTWARE\Velkarn".
// createdNew reflects only the last level. The file is written only when a level was added, and if
// that write fails no handle is made.
int createKey(Key parent, const std::string& subKey, Key& key, bool& createdNew) {
    std::lock_guard lock(storeMutex);
    std::string lowered;
    if (!keyPath(parent, lowered)) return invalidHandle;
    Store store;
    bool unreadable = load(store);
    std::string display = store[lowered].path;
    createdNew = false;
    bool changed = false;
    for (const auto& level : levels(subKey)) {
        display = display.empty() ? level : display + "\\" + level;
        lowered = lower(display);
        createdNew = store.count(lowered) == 0;
        if (createdNew) {
            store[lowered].path = display;
            changed = true;
        } else {
            display = store[lowered].path;
        }
    }
    if (changed) {
        if (int result = save(store, unreadable); result != success) return result;
    }
    key = newHandle(lowered);
    return success;
}

// Same walk as createKey without creating anything; it never writes, so the unreadable flag from
// load is not needed.
int openKey(Key parent, const std::string& subKey, Key& key) {
    std::lock_guard lock(storeMutex);
    std::string lowered;
    if (!keyPath(parent, lowered)) return invalidHandle;
    Store store;
    load(store);
    std::string display = store[lowered].path;
    for (const auto& level : levels(subKey)) {
        display = display.empty() ? level : display + "\\" + level;
        lowered = lower(display);
        if (store.count(lowered) == 0) return fileNotFound;
        display = store[lowered].path;
    }
    key = newHandle(lowered);
    return success;
}

int closeKey(Key key) {
    std::lock_guard lock(storeMutex);
    if (key == currentUser) return success;
    // Closing a handle twice gives invalidHandle the second time; currentUser always closes.
    return openKeys.erase(key) == 1 ? success : invalidHandle;
}

int queryValue(Key key, const std::string& name, std::uint32_t* type, void* data, std::uint32_t* size) {
    std::lock_guard lock(storeMutex);
    std::string lowered;
    if (!keyPath(key, lowered)) return invalidHandle;
    if (data != nullptr && size == nullptr) return invalidParameter;
    Store store;
    load(store);
    auto found = store.find(lowered);
    if (found == store.end()) return fileNotFound;
    Value* value = findValue(found->second, name);
    if (value == nullptr) return fileNotFound;
    if (type != nullptr) *type = value->type;
    auto length = static_cast<std::uint32_t>(value->bytes.size());
    // A buffer that is too small is left untouched: a 4-byte value with *size 2 gives moreData and
    // sets *size to 4.
    if (data != nullptr && *size < length) {
        *size = length;
        return moreData;
    }
    if (data != nullptr) std::memcpy(data, value->bytes.data(), length);
    if (size != nullptr) *size = length;
    return success;
}

int setValue(Key key, const std::string& name, std::uint32_t type, const void* data, std::uint32_t size) {
    std::lock_guard lock(storeMutex);
    std::string lowered;
    if (!keyPath(key, lowered)) return invalidHandle;
    // Null data with size 0 is allowed and stores an empty value.
    if (data == nullptr && size != 0) return invalidParameter;
    Store store;
    bool unreadable = load(store);
    auto found = store.find(lowered);
    if (found == store.end()) return fileNotFound;  // the key was removed behind the handle
    std::string bytes(static_cast<const char*>(data), size);
    // An existing value gets the new type and bytes but keeps the spelling of its name; a new
    // value goes to the end of the key.
    if (Value* value = findValue(found->second, name)) {
        value->type = type;
        value->bytes = std::move(bytes);
    } else {
        found->second.values.push_back({name, type, std::move(bytes)});
    }
    return save(store, unreadable);
}

int deleteValue(Key key, const std::string& name) {
    std::lock_guard lock(storeMutex);
    std::string lowered;
    if (!keyPath(key, lowered)) return invalidHandle;
    Store store;
    bool unreadable = load(store);
    auto found = store.find(lowered);
    if (found == store.end() || findValue(found->second, name) == nullptr) return fileNotFound;
    auto& values = found->second.values;
    std::string wanted = lower(name);
    // Removes every case-insensitive match, since a file read from disk can hold more than one.
    std::erase_if(values, [&](const Value& value) { return lower(value.name) == wanted; });
    return save(store, unreadable);
}

// Codes without a constant in the header, such as 5 and 1009 to 1013, also get their text.
std::string errorText(int code) {
    switch (code) {
    case success: return "The operation completed successfully.";
    case fileNotFound: return "The system cannot find the file specified.";
    case 5: return "Access is denied.";
    case invalidHandle: return "The handle is invalid.";
    case writeFault: return "The system cannot write to the specified device.";
    case invalidParameter: return "The parameter is incorrect.";
    case moreData: return "More data is available.";
    case 1009: return "The configuration registry database is corrupt.";
    case 1010: return "The configuration registry key is invalid.";
    case 1011: return "The configuration registry key could not be opened.";
    case 1012: return "The configuration registry key could not be read.";
    case 1013: return "The configuration registry key could not be written.";
    default: return "Unknown error " + std::to_string(code) + ".";
    }
}

}  // namespace platform::registry

/*
 * Chooses per call whether resources come from the built-in archive or from disk, and indexes that
 * archive. Until initializeFileSystem runs, archiveMode is false, so every open goes to disk.
 * buildIndex checks the archive's layout and stops the program on any inconsistency, keeping each
 * entry's name, offset and length. Lookups scan the index linearly, and dialog templates are read
 * as text through the same openFile.
 */
#include "framework/files/ResourceArchive.h"

#include "framework/files/ArchiveFormat.h"
#include "framework/files/FileDisk.h"
#include "framework/files/FileResource.h"
#include "framework/Log.h"
#include "framework/StringException.h"
#include "framework/Support.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <vector>

namespace {

// The name is copied out of the archive; offset counts from the start of the data area.
struct Entry {
    std::string name;
    std::uint32_t offset;
    std::uint32_t length;
};

struct Index {
    bool archiveMode = false;
    std::vector<Entry> entries;
    // The start of the data area, directly after the last index entry.
    const std::uint8_t* data = nullptr;
};

Index archiveIndex;

// Little-endian, as ArchiveFormat.h specifies: bytes 02 01 00 00 give 258.
std::uint32_t readWord(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

[[noreturn]] void resourceTrouble() { fatalError("Resource trouble.", __FILE__, __LINE__); }

void buildIndex(const std::uint8_t* archive, std::size_t size) {
    // The count word alone needs four bytes.
    if (archive == nullptr || size < 4) resourceTrouble();
    const std::uint8_t* end = archive + size;
    std::uint32_t count = readWord(archive);
    const std::uint8_t* at = archive + 4;
    std::vector<Entry> entries;
    // Each entry takes at least 9 bytes; a count that cannot fit is corrupt.
    if (count > (size - 4) / 9) resourceTrouble();
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t room = static_cast<std::size_t>(end - at);
        // The NUL must come within archiveNameLimit bytes and before the archive's end, so a name
        // never runs past the buffer.
        const void* nul = std::memchr(at, 0, std::min(room, archiveNameLimit));
        if (nul == nullptr) resourceTrouble();
        const auto* name = reinterpret_cast<const char*>(at);
        at = static_cast<const std::uint8_t*>(nul) + 1;
        // Both words, offset and length, must fit after the NUL.
        if (end - at < 8) resourceTrouble();
        entries.push_back({name, readWord(at), readWord(at + 4)});
        at += 8;
    }
    // Every entry must lie inside the data area.
    std::size_t dataSize = static_cast<std::size_t>(end - at);
    for (const Entry& entry : entries) {
        // The sum is taken in size_t so offset + length cannot wrap. Lengths above 0x7FFFFFFF are
        // refused because findArchiveEntry hands them out as int.
        if (static_cast<std::size_t>(entry.offset) + entry.length > dataSize || entry.length > 0x7FFFFFFFu) {
            resourceTrouble();
        }
    }
    archiveIndex.entries = std::move(entries);
    archiveIndex.data = at;
}

const Entry* find(const std::string& name) {
    // The names are sorted, but this search is a linear scan and does not depend on that order.
    for (const Entry& entry : archiveIndex.entries) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

}  // namespace

ResourceSettings& resourceSettings() {
    // Archive mode is on by default, and filesDirectory ends in "/" so FileDisk can append names
    // directly.
    static ResourceSettings settings{true, VELKARN_RESOURCES_DIRECTORY "/"};
    return settings;
}

void initializeFileSystem() {
    std::size_t size = 0;
    const std::uint8_t* archive = builtInArchive(size);
    initializeFileSystemFrom(archive, size);
}

void initializeFileSystemFrom(const std::uint8_t* archive, std::size_t size) {
    // The index is reset first, so a second call keeps nothing from an earlier archive.
    archiveIndex = Index();
    archiveIndex.archiveMode = resourceSettings().archiveMode;
    // With archive mode off, the archive bytes are never examined, even if they are invalid.
    if (!archiveIndex.archiveMode) return;
    buildIndex(archive, size);
}

void cleanUpFileSystem() {
    if (!archiveIndex.archiveMode) return;
    archiveIndex.entries.clear();
    archiveIndex.entries.shrink_to_fit();
    archiveIndex.data = nullptr;
}

bool archiveContains(const std::string& name) { return find(name) != nullptr; }

void findArchiveEntry(const std::string& name, const std::uint8_t*& data, int& length) {
    const Entry* entry = find(name);
    if (entry == nullptr) fatalError("File not found: " + name + ".", __FILE__, __LINE__);
    // data points into the archive bytes themselves; no copy is made.
    data = archiveIndex.data + entry->offset;
    length = static_cast<int>(entry->length);
}

File* openFile(const std::string& path, bool absolute, bool write) {
    // Absolute paths always go to disk, even in archive mode.
    if (!archiveIndex.archiveMode || absolute) return new FileDisk(path, absolute, write);
    // The archive is read-only, so a write request throws instead of opening a file.
    if (write) throw StringException("Cannot write into resource section.");
    return new FileResource(path);
}

bool fileExists(const std::string& name, bool absolute) {
    if (!archiveIndex.archiveMode || absolute) return FileDisk::exists(name, absolute);
    return archiveContains(name);
}

std::optional<platform::DialogTemplate> loadDialogTemplate(int id) {
    const std::string name = "dialogs/" + std::to_string(id) + ".dlg";
    try {
        std::unique_ptr<File> file(openFile(name, false, false));
        // An empty template skips the read because FileDisk::read refuses a count of 0.
        std::string text(static_cast<std::size_t>(file->size()), '\0');
        if (!text.empty() && !file->read(text.data(), static_cast<int>(text.size()))) {
            logMessage("Cannot read dialog template " + std::to_string(id) + ".", __FILE__, __LINE__);
            return std::nullopt;
        }
        platform::DialogTemplate parsed;
        std::string error;
        if (platform::parseDialogTemplate(text, parsed, error)) return parsed;
        logMessage(error, __FILE__, __LINE__);
    } catch (const StringException& error) {
        logMessage(error.what(), __FILE__, __LINE__);
    }
    return std::nullopt;
}

int runDialogTemplate(platform::WindowHandle owner, int id, platform::DialogHandler& handler) {
    const std::optional<platform::DialogTemplate> dialog = loadDialogTemplate(id);
    // -1 stands for a template that could not be loaded; a negative result from runDialog is
    // logged as not shown.
    if (!dialog) return -1;
    const int result = platform::runDialog(owner, *dialog, handler);
    if (result < 0) logMessage("Dialog " + std::to_string(id) + " could not be shown.", __FILE__, __LINE__);
    return result;
}

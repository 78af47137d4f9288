/*
 * Wraps the platform chooser and file-system calls for the windows. Every chooser builds a
 * ChooserRequest and goes through runRemembering, which takes its start path from a per-kind
 * memory of past choices guarded by lastFilesMutex and records a new choice. finishChooser then
 * turns the outcome into path and title. The open chooser can add a BPM row, whose hook reads the
 * selected song's preview. The remaining functions are stateless helpers for extensions, names,
 * paths and a recursive count of audio files.
 */
#include "framework/files/FileUtilities.h"

#include "framework/AudioEngineServices.h"
#include "framework/files/File.h"
#include "framework/Log.h"
#include "framework/Reporters.h"
#include "framework/files/ResourceArchive.h"
#include "framework/StringException.h"
#include "framework/Support.h"
#include "platform/FileChooser.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// The control in template 103 that receives the tempo text.
constexpr int bpmControl = 1001;

// Each kind of file (chooser and description) starts on the file or
// folder chosen last for it, else in the music directory.
std::mutex lastFilesMutex;
// Key: chooser kind plus its description or instruction. Value: the path chosen last for that key.
std::map<std::string, std::string> lastChosen;
// Empty means the platform's user music directory is used instead.
std::string musicDirectory;

bool endsWithExtension(const std::string& name, const char* letters) {
    // The dot must sit exactly four characters from the end, so "a.mp3" matches while "mp3" and
    // "a.mp33" do not.
    if (name.size() < 4 || name[name.size() - 4] != '.') return false;
    for (int i = 0; i < 3; ++i) {
        char c = name[name.size() - 3 + static_cast<std::size_t>(i)];
        char wanted = letters[i];
        // A lower-case wanted letter also accepts its upper-case form; any other character must
        // match exactly.
        if (wanted >= 'a' && wanted <= 'z') {
            if (c != wanted && c != wanted - 'a' + 'A') return false;
        } else if (c != wanted) {
            return false;
        }
    }
    return true;
}

// Template 103, read once from the archive (or resources/ with the archive off).
const platform::DialogTemplate* bpmRowTemplate() {
    static std::once_flag once;
    static std::optional<platform::DialogTemplate> row;
    // call_once loads the template at most once even if several threads open choosers. A failed
    // load stays failed, and every later call gets null.
    std::call_once(once, [] { row = loadDialogTemplate(103); });
    return row ? &*row : nullptr;
}

// Runs a chooser that starts where its kind of file was chosen last (or in
// the music directory) and remembers what is chosen.
platform::ChooserOutcome runRemembering(platform::ChooserRequest& request, std::string& chosen) {
    // The enum value leads the key, so an open chooser and a save chooser with the same
    // description remember separately.
    const std::string kind = std::to_string(static_cast<int>(request.kind)) + ":" +
                             (request.kind == platform::ChooserKind::Folder ? request.instruction : request.description);
    {
        std::lock_guard lock(lastFilesMutex);
        const auto last = lastChosen.find(kind);
        // The order is: the last choice for this key, then the set music directory, then the
        // platform default.
        request.initialPath = last != lastChosen.end()       ? last->second
                              : !musicDirectory.empty() ? musicDirectory
                                                        : platform::userMusicDirectory();
    }
    // The lock is not held while the chooser runs, so other threads are not blocked while the user
    // picks a file.
    platform::ChooserOutcome outcome = platform::runChooser(request, chosen);
    if (outcome == platform::ChooserOutcome::Chosen) {
        std::lock_guard lock(lastFilesMutex);
        // Only a real choice is remembered; a cancel or a failure keeps the old start.
        lastChosen[kind] = chosen;
    }
    return outcome;
}

bool finishChooser(platform::ChooserOutcome outcome, const std::string& chosen, std::string& path, std::string& title) {
    switch (outcome) {
    case platform::ChooserOutcome::Chosen:
        path = chosen;
        title = baseFileName(chosen);
        return true;
    case platform::ChooserOutcome::Cancelled:
        return false;
    case platform::ChooserOutcome::CannotShow:
        logMessage("CDERR_DIALOGFAILURE", __FILE__, __LINE__);
        return false;
    }
    // Reached only for an outcome value outside the three cases.
    return false;
}

// Walks depth first. An unreadable directory is reported and skipped, while its siblings are still
// counted.
void countIn(const std::string& directory, int& counter, const std::function<bool()>& stopped) {
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::listDirectory(directory, entries)) {
        reportWindowsError(false, __FILE__, __LINE__);
        return;
    }
    for (const auto& entry : entries) {
        // Checked before each entry. After a stop, this level returns, and each enclosing level
        // returns at its next check.
        if (stopped && stopped()) return;
        std::string path = directory + "/" + entry.name;
        if (entry.isDirectory)
            countIn(path, counter, stopped);
        else if (isAudioFileEntry(entry, path))
            ++counter;
    }
}

}  // namespace

bool chooseFileToOpen(const std::string& description, const char* firstExtension, const char* secondExtension,
                      const char* thirdExtension, platform::WindowHandle owner, std::string& path, std::string& title,
                      bool bpmPreview) {
    platform::ChooserRequest request;
    request.kind = platform::ChooserKind::Open;
    request.owner = owner;
    request.description = description;
    // Null extensions are skipped, so any of the three may be left out.
    for (const char* extension : {firstExtension, secondExtension, thirdExtension}) {
        if (extension != nullptr) request.extensions.emplace_back(extension);
    }
    if (bpmPreview) {
        // This is null when template 103 could not be loaded.
        request.childTemplate = bpmRowTemplate();
        request.selectionChanged = bpmPreviewHook;
    }
    std::string chosen;
    return finishChooser(runRemembering(request, chosen), chosen, path, title);
}

bool chooseFileToSave(const std::string& description, const std::string& extension, platform::WindowHandle owner,
                      std::string& path, std::string& title) {
    platform::ChooserRequest request;
    request.kind = platform::ChooserKind::Save;
    request.owner = owner;
    request.description = description;
    request.extensions = {extension};
    std::string chosen;
    return finishChooser(runRemembering(request, chosen), chosen, path, title);
}

bool mayReplaceFile(const std::string& path) {
    // The question is asked only when something already exists at the path; answering No gives
    // false.
    return !platform::pathExists(path) || askYesNo(fileExistsCaption, fileExistsQuestion);
}

bool chooseDirectory(platform::WindowHandle owner, const std::string& instruction, std::string& path) {
    platform::ChooserRequest request;
    request.kind = platform::ChooserKind::Folder;
    request.owner = owner;
    request.instruction = instruction;
    std::string chosen;
    // Folders need no title, so the base name finishChooser produces is thrown away.
    std::string title;
    return finishChooser(runRemembering(request, chosen), chosen, path, title);
}

void setChooserMusicDirectory(const std::string& directory) {
    // Uses the same mutex as runRemembering's read, so a chooser sees either the old or the new
    // directory.
    std::lock_guard lock(lastFilesMutex);
    musicDirectory = directory;
}

void bpmPreviewHook(const std::string& selectedPath, platform::Dialog& row) {
    std::string text = "---";
    try {
        SongPreview preview = readSongPreview(selectedPath);
        if (preview.hasBeats) {
            // A non-zero tag tempo wins over the median of the beat positions.
            double tempo = preview.tagBpm != 0.0f ? static_cast<double>(preview.tagBpm) : preview.medianBpm;
            // A corrupt tag (NaN, huge) or beats at one position (infinite
            // median) has no whole number to show; converting it would be
            // undefined.
            double rounded = tempo + 0.5;
            // Example: 127.6 + 0.5 = 128.1, which converts to 128. NaN fails both comparisons, so
            // it leaves "---".
            if (rounded > -2147483648.0 && rounded < 2147483648.0) text = std::to_string(static_cast<int>(rounded));
        }
    } catch (const std::exception&) {
        // A file that cannot be read has no tempo to show (and an exception
        // must not escape into the chooser's event handling).
        text = "---";
    }
    // Both a tempo and "---" go through here; only a failing setText is reported.
    if (!row.setText(bpmControl, text)) reportWindowsError(false, __FILE__, __LINE__);
}

bool hasWavExtension(const std::string& name) { return endsWithExtension(name, "wav"); }
bool hasMp3Extension(const std::string& name) { return endsWithExtension(name, "mp3"); }
bool hasWmaExtension(const std::string& name) { return endsWithExtension(name, "wma"); }

bool isAudioFileName(const std::string& name) {
    // WMA counts only while isWmaAvailable returns true, so the answer for a ".wma" name depends
    // on that state.
    return hasWavExtension(name) || hasMp3Extension(name) || (isWmaAvailable() && hasWmaExtension(name));
}

bool isAudioFileEntry(const platform::DirectoryEntry& entry, const std::string& path) {
    if (entry.isDirectory || !isAudioFileName(entry.name)) return false;
    // For a link, the entry's flags describe the link itself, so the target is tested through the
    // full path.
    return entry.isSymbolicLink ? platform::isRegularFile(path) : entry.isRegularFile;
}

std::string baseFileName(const std::string& path) {
    std::size_t separator = path.find_last_of("/\\");
    // Both "/" and "\" count as separators.
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    std::size_t dot = name.find_last_of('.');
    // The last dot decides, so "track.01.mp3" gives "track.01".
    if (dot == std::string::npos) return name;
    return name.substr(0, dot);
}

bool canOpenExclusively(const std::string& path) { return platform::fileFreeForExclusiveUse(path); }

bool removeFile(const std::string& path) { return platform::removeFile(path); }

bool isOnNtfsVolume(const std::string& directory) {
    std::uint64_t magic = 0;
    // reportWindowsError is given false, and its result becomes the answer.
    if (!platform::fileSystemMagic(directory, magic)) return reportWindowsError(false, __FILE__, __LINE__);
    return platform::fileSystemFitForDatabase(magic);
}

bool samePath(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Example: "a/b" equals "a\b", but "a/b" does not equal "A/b".
        bool separators = (a[i] == '/' || a[i] == '\\') && (b[i] == '/' || b[i] == '\\');
        if (a[i] != b[i] && !separators) return false;
    }
    return true;
}

// With an empty stopped function the walk never ends early.
int countAudioFiles(const std::string& directory, const std::function<bool()>& stopped) {
    int counter = 0;
    countIn(directory, counter, stopped);
    return counter;
}

// The files the meta-data tools read and write, through the file layer.
// MetaDataInput reads at offsets and fails with the user's message;
// MetaDataOutput checks every write and its close, and leaves nothing
// behind unless it replaced its target. Both throw StringException.
#ifndef VELKARN_AUDIO_METADATAFILE_H
#define VELKARN_AUDIO_METADATAFILE_H

#include "platform/FileSystem.h"

#include <cstdint>
#include <memory>
#include <string>

class MetaDataInput {
public:
    explicit MetaDataInput(const std::string& path);
    bool readAt(std::int64_t position, void* buffer, std::size_t count);
    void mustReadAt(std::int64_t position, void* buffer, std::size_t count);
    std::int64_t size() { return file_->size(); }

private:
    std::unique_ptr<platform::DiskFile> file_;
    std::string path_;
};

// A new version of a file, written whole to a temporary beside it and put
// in its place in one step by replaceTarget, so the target's name holds
// either the old file or the new one whatever happens on the way.
// Messages name the target and the system's reason ("Cannot write file
// <target>: the disk is full.").
class MetaDataOutput {
public:
    explicit MetaDataOutput(std::string target);
    // Removes the temporary unless it replaced the target.
    ~MetaDataOutput();
    MetaDataOutput(const MetaDataOutput&) = delete;
    MetaDataOutput& operator=(const MetaDataOutput&) = delete;

    void write(const void* bytes, std::size_t count);
    // Copies count bytes from position of the input in 64 KiB pieces.
    void copy(MetaDataInput& input, std::int64_t position, std::int64_t count);
    // Overwrites 4 bytes at position (a size field written earlier).
    void patch(std::int64_t position, const void* bytes, std::size_t count);
    // Puts the bytes on the disk and closes the temporary.
    void close();
    // Renames the closed temporary over the target; false (the target as
    // it was) when the rename fails.
    bool replaceTarget();
    // The same, throwing "Cannot write file <target>: <reason>." when the
    // rename fails.
    void mustReplaceTarget();
    std::int64_t written() const { return written_; }
    const std::string& path() const { return target_; }

private:
    [[noreturn]] void cannotWrite(int error) const;
    std::string target_;
    std::string temporary_;
    std::unique_ptr<platform::DiskFile> file_;
    std::int64_t written_ = 0;
    bool replaced_ = false;
};

// A song's side-file (or "tmp") name: its last three characters replaced
// ("song.wav" to "song.qrt").
std::string withExtension(const std::string& name, const char* extension);

// The captions the merge and the split (or strip) tell their failures
// under.
inline constexpr const char* mergeToolCaption = "Cannot Merge";
inline constexpr const char* splitToolCaption = "Cannot Strip / Split";

// Tells a tool's failure: in a box under the tool's caption, or, for a
// caller that gathers the failures of many songs to tell them once
// (`gathered` given), as the text kept there unless it holds one already.
void tellToolFailure(std::string* gathered, const char* caption, const std::string& text);

// Why a song is not rewritten while this program holds it open (a deck
// plays it).
inline constexpr const char* songInUseReason = "The file is in use (maybe playing).";

// A caller that gathers failures (`gathered` given) runs the tools over
// many songs the user did not pick one by one; it never replaces a song
// this program holds open, nor one its owner made read-only (or one on a
// read-only volume): whether the song is such a one, then told
// (songInUseReason, "The file is read-only.") and the tool stops. Asked
// only once the tool knows it would change the song, and with none of the
// tool's own files on the song open. Without `gathered` (a song the user
// saves) false.
bool songHeldBack(const std::string& song, const char* caption, std::string* gathered);

// Whether the song's "tmp" name is taken: then "please delete or rename
// <tmp name>." is told under the caption and the tool stops. A file of
// that name is left by older versions of the tools when they were
// interrupted, and may be the only whole copy of the song.
bool songTemporaryTaken(const std::string& song, const char* caption, std::string* gathered = nullptr);

// The song's side files ("qrt" and "png" in place of its extension).
struct SideFiles {
    std::string qrtPath, pngPath;
    std::string qrt, png;
    bool hasQrt = false, hasPng = false;

    // Reads the side files that exist; false, told under the caption, when
    // one exists but cannot be read. A picture that does not read as a PNG
    // is never taken into a song: it is told ("Cannot read the overview
    // picture <path>: <reason> It is left beside the song."), left where it
    // is and counted as absent, and the load goes on.
    bool load(const std::string& song, const char* caption, std::string* gathered = nullptr);
    bool any() const { return hasQrt || hasPng; }
    // Removes the side files that were taken.
    void remove() const;
};
#endif

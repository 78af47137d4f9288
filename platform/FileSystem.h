// File-system calls of the program. Every path goes through nativePath
// first, nothing here changes the current directory, and failures leave a
// text for the caller's reporter (takeLastErrorText).
#ifndef VELKARN_PLATFORM_FILESYSTEM_H
#define VELKARN_PLATFORM_FILESYSTEM_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// ---- Fault injection (tests) -----------------------------------------------

enum class FileOperation { Open, Read, Write, Seek, Close, Rename, Remove, Sync, List };

// Asked before each operation on the given (native) path; returning true
// makes that operation fail with EIO as if the system had refused it.
using FileFaultHook = std::function<bool(FileOperation, const std::string& path)>;
void setFileFaultHook(FileFaultHook hook);  // an empty hook switches injection off
bool fileFaultInjected(FileOperation operation, const std::string& path);

// The same with the error of the failure: the hook answers 0 to let the
// operation run, or the errno it fails with (ENOSPC for a full disk). A
// hook may also end the process there, which is how the tests kill a save
// at each of its writes. Unset, the layer pays one relaxed atomic load per
// operation. Replaces a fault hook and is replaced by one.
using FileErrorHook = std::function<int(FileOperation, const std::string& path)>;
void setFileErrorHook(FileErrorHook hook);

// ---- Files on disk ---------------------------------------------------------

// A C stream on a disk file. Used by one thread at a time.
class DiskFile {
public:
    // "rb", "wb", or "r+b" (an existing file, read and written in place).
    enum class Mode { Read, Write, Update };

    // Null when the file cannot be opened or is no regular file (a
    // directory, FIFO, device or socket); the last error text says why, and
    // errno (EISDIR for a directory, EINVAL for another file that is no
    // regular one). Never waits for a FIFO's other end.
    static DiskFile* open(const std::string& path, Mode mode);
    ~DiskFile();  // closes; a failing close is only noted by close()

    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    bool close();  // false when the close failed; the stream is gone either way
    bool read(void* buffer, std::size_t count);        // true when all count bytes came
    bool write(const void* buffer, std::size_t count); // true when all count bytes went
    bool seek(std::int64_t offset, int whence);        // SEEK_SET, SEEK_CUR, SEEK_END
    bool flush();                                      // hands the stream's buffer to the system
    bool sync();                                       // flush, then to the disk itself (fsync)
    bool truncate(std::int64_t size);                  // flush, then cut the file to size bytes
    // Drops what the stream holds unwritten (what a failed write left in
    // it), cuts the file to size bytes and goes on at size: a write that
    // failed half way leaves no part of it behind. False when the file
    // could not be cut; the stream is at size all the same.
    bool cutTo(std::int64_t size);
    std::int64_t tell();                               // -1 on failure
    std::int64_t size();                               // -1 on failure
    const std::string& nativePath() const { return path_; }
    // The errno of the last failed write, flush, sync, truncate, seek or
    // close; 0 while none failed.
    int lastError() const { return lastError_; }

private:
    DiskFile(std::FILE* stream, std::string path) : stream_(stream), path_(std::move(path)) {}
    bool failed(int error);  // notes the error; false
    std::FILE* stream_;
    std::string path_;
    int lastError_ = 0;
};

// Why a write failed, in the program's words for a message ("the disk is
// full" for ENOSPC); no full stop.
std::string writeFailureReason(int error);

bool pathExists(const std::string& path);
bool isDirectory(const std::string& path);
// A regular file, through symbolic links (no FIFO, device or socket).
bool isRegularFile(const std::string& path);
bool removeFile(const std::string& path);                          // the C library's remove
bool renameFile(const std::string& from, const std::string& to);   // replaces the target

// Writes the bytes to a temporary file beside the path, flushes them to the
// disk and renames the temporary over the path, so a reader sees either the
// old or the new content, never a mixture. Once it has replaced the path it
// removes the folder's stale temporaries (removeStaleTemporaries). On
// failure errno holds the error that stopped it.
bool writeFileAtomically(const std::string& path, const std::string& bytes);

// ---- Temporaries beside a file ---------------------------------------------

// A file saved whole is written first under a temporary name in its folder,
// of one pattern only: ".velkarn-<space>-<pid>-<start>-<serial>.part".
// <space>, 16 hex digits, stands for the machine's boot and the
// process-number space (container) the writer ran in; <pid> and <start>
// (clock ticks after boot) name the writing process; <serial> counts its
// saves. No other program writes this pattern, and no two writers, on one
// machine or on two that share a folder, give the same name.
struct TemporaryWriter {
    std::string space;          // 16 lowercase hex digits
    long pid = 0;
    std::uint64_t started = 0;  // clock ticks after boot
};

// This process, as its temporaries name it (a forked child is a writer of
// its own).
TemporaryWriter thisTemporaryWriter();
// The writer's temporary of that serial number (a name, no folder).
std::string temporaryName(const TemporaryWriter& writer, std::uint64_t serial);
// Whether a name has the pattern, and whose temporary it is.
bool parseTemporaryName(const std::string& name, TemporaryWriter& writer);
bool isTemporaryName(const std::string& name);

// A fresh temporary's path in the path's folder, short enough whatever the
// length of the path's own name.
std::string temporaryBeside(const std::string& path);

// Renames a complete temporary over the path (replacing it in one step),
// makes the rename durable and removes the folder's stale temporaries.
// False, with the temporary left in place and errno telling why, when the
// rename fails.
bool replaceWithTemporary(const std::string& temporary, const std::string& path);

// How long a temporary of another machine, container or boot is left
// alone. Whether its writer still runs cannot be seen from here; a save
// writes its temporary from start to rename in minutes, so one untouched
// for a day will never be finished, even on a shared folder whose clock is
// some hours off.
constexpr std::int64_t foreignTemporaryLifetimeSeconds = 24 * 60 * 60;

// Removes the temporaries in the directory that can never be finished: a
// writer's of this boot and process-number space that runs no more (its
// save was killed or crashed; its number gone, or taken by a process that
// started later), and another machine's, container's or boot's untouched
// for foreignTemporaryLifetimeSeconds. A running writer's temporary, a
// directory, a link, and every name of another pattern stay.
void removeStaleTemporaries(const std::string& directory);
// The same in the folder the path lies in.
void removeStaleTemporariesBeside(const std::string& path);

// The whole file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string& bytes);

// The last write time of the regular file the path leads to (through
// symbolic links), in the listing's units; false when it leads to none.
bool regularFileModified(const std::string& path, std::uint64_t& modified);

// ---- Directory listing -----------------------------------------------------

struct DirectoryEntry {
    std::string name;          // "." and ".." are never listed
    bool isDirectory;          // the entry itself is a directory (not through a link)
    bool isSymbolicLink;
    bool isRegularFile;        // the entry itself is a regular file (no FIFO, device, socket or link)
    std::uint64_t modified;    // 100-ns intervals since 1601-01-01 UTC
};

// The entries sorted by the bytes of their names; false (with the last
// error text) when the directory cannot be read.
bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries);

// ---- Volumes ---------------------------------------------------------------

// Whether a file system of this statfs magic number can hold the track
// database: every local file system but the FAT family (msdos/vfat, exFAT).
bool fileSystemFitForDatabase(std::uint64_t magic);

// statfs of the directory; false (with the last error text) when it fails.
bool fileSystemMagic(const std::string& directory, std::uint64_t& magic);

// Tests: while set, the hook answers fileSystemMagic in place of the
// system (an empty hook switches it off), so a FAT volume can be shown.
using FileSystemMagicHook = std::function<bool(const std::string& directory, std::uint64_t& magic)>;
void setFileSystemMagicHook(FileSystemMagicHook hook);

// ---- Use by this process ---------------------------------------------------

// True when any descriptor of this process refers to the file (same
// device and inode).
bool isOpenInThisProcess(const std::string& path);

// Whether this process may write the file itself: its permissions allow
// it and its volume is not read-only (root may write any file of a
// writable volume). Replacing it by a rename needs only its folder; this
// tells whether its owner lets it be changed.
bool mayWriteFile(const std::string& path);

// An existing regular file that this process may read and write, in a
// directory it may write, and that this process does not hold open. Other
// processes' use cannot be seen on this system and is not probed.
bool fileFreeForExclusiveUse(const std::string& path);

}  // namespace platform

#endif

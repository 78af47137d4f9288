/*
 * Wraps the POSIX file calls the program uses: regular files opened as C streams (DiskFile),
 * whole-file saves through a temporary renamed over the target, cleanup of temporaries that can
 * never be finished, sorted directory listings, volume type and in-process use checks. Before most
 * operations an optional test hook (injectedError) may make the operation fail with an errno of
 * its choosing. Real and injected failures alike leave a text through setLastErrorFromErrno and,
 * in most paths, errno. A save runs writeFileAtomically, then temporaryBeside, then
 * replaceWithTemporary, then removeStaleTemporaries, which parses the names that
 * thisTemporaryWriter and temporaryName produced to decide whether each writer still runs.
 */
#include "platform/FileSystem.h"

#include "platform/LastError.h"
#include "platform/Paths.h"

#include <algorithm>
#include <memory>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <csignal>
#include <ctime>
#include <sstream>
#include <string_view>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {
namespace {

// Lets injectedError skip the mutex when no hook is set; it is only stored, under faultHookMutex,
// by setFileErrorHook.
std::atomic<bool> faultHookActive{false};
std::mutex faultHookMutex;
FileErrorHook faultHook;

// The error an armed hook injects into this operation; 0 for none.
int injectedError(FileOperation operation, const std::string& path) {
    // A relaxed load is enough for this on/off test; the hook itself is only read under the mutex.
    if (!faultHookActive.load(std::memory_order_relaxed)) return 0;
    std::lock_guard lock(faultHookMutex);
    // The hook runs with faultHookMutex held, and std::mutex is not recursive, so a hook must not
    // set a hook or call a hooked operation on the same thread.
    return faultHook ? faultHook(operation, path) : 0;
}

// True when the operation must fail: the injected error becomes the last error text (what, a
// space, the path) and errno, so callers handle it like a real failure.
bool refuse(FileOperation operation, const std::string& path, const char* what) {
    int error = injectedError(operation, path);
    if (error == 0) return false;
    setLastErrorFromErrno(std::string(what) + " " + path, error);
    errno = error;
    return true;
}

// A status's last write time: 100-ns intervals since 1601-01-01 UTC.
std::uint64_t modifiedOf(const struct stat& status) {
    // The seconds between the two epochs; a modification at 1 s and 500 ns after 1970 gives (1 +
    // 11644473600) * 10000000 + 5.
    constexpr std::uint64_t secondsFrom1601To1970 = 11644473600ULL;
    return (static_cast<std::uint64_t>(status.st_mtim.tv_sec) + secondsFrom1601To1970) * 10000000ULL +
           static_cast<std::uint64_t>(status.st_mtim.tv_nsec) / 100U;
}

// "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
std::string directoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

void setFileErrorHook(FileErrorHook hook) {
    std::lock_guard lock(faultHookMutex);
    faultHook = std::move(hook);
    // An empty function clears the flag, so injection costs one atomic load again.
    faultHookActive.store(static_cast<bool>(faultHook));
}

void setFileFaultHook(FileFaultHook hook) {
    if (!hook) {
        setFileErrorHook({});
        return;
    }
    // Both setters share faultHook, so a fault hook replaces any error hook; true from it becomes
    // EIO.
    setFileErrorHook([hook = std::move(hook)](FileOperation operation, const std::string& path) {
        return hook(operation, path) ? EIO : 0;
    });
}

// Asks the hook only: no error text is set and errno is left alone.
bool fileFaultInjected(FileOperation operation, const std::string& path) { return injectedError(operation, path) != 0; }

// ---- DiskFile --------------------------------------------------------------

DiskFile* DiskFile::open(const std::string& path, Mode mode) {
    std::string native = platform::nativePath(path);
    // The hook sees the native path, the same one later calls pass.
    if (refuse(FileOperation::Open, native, "Cannot open")) return nullptr;
    // Opened without waiting: a FIFO or a device named like a song would
    // otherwise block here until some other program opens its other end.
    // Only regular files are taken; the truncation of "wb" follows that
    // test, so nothing but a regular file is ever emptied.
    const bool writing = mode == Mode::Write;
    // Write has no O_TRUNC: the file is emptied by ftruncate further down, only after fstat has
    // shown it is a regular file.
    const int access = writing ? O_WRONLY | O_CREAT : mode == Mode::Update ? O_RDWR : O_RDONLY;
    // Every failure leaves its text and its error in errno.
    const auto cannotOpen = [&native](int error, int descriptor) -> DiskFile* {
        setLastErrorFromErrno("Cannot open " + native, error);
        if (descriptor >= 0) ::close(descriptor);
        errno = error;
        return nullptr;
    };
    // The mode 0666 applies only to a created file and is reduced by the umask.
    const int descriptor = ::open(native.c_str(), access | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) return cannotOpen(errno, -1);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return cannotOpen(errno, descriptor);
    // A directory fails with EISDIR through cannotOpen; other non-regular files take the branch
    // below with EINVAL and their own text.
    if (S_ISDIR(status.st_mode)) return cannotOpen(EISDIR, descriptor);
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        setLastErrorText("Cannot open " + native + ": not a regular file");
        errno = EINVAL;
        return nullptr;
    }
    // Clears O_NONBLOCK again before the stream is made, so reads and writes through it wait as
    // usual.
    const int flags = ::fcntl(descriptor, F_GETFL);
    std::FILE* stream = nullptr;
    if (flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
        (!writing || ::ftruncate(descriptor, 0) == 0))
        stream = ::fdopen(descriptor, writing ? "wb" : mode == Mode::Update ? "r+b" : "rb");
    // errno here is from whichever of fcntl, ftruncate or fdopen failed; cannotOpen closes the
    // descriptor, which only a successful fdopen would own.
    if (stream == nullptr) return cannotOpen(errno, descriptor);
    // The caller owns the object; readWholeFile holds it in a unique_ptr.
    return new DiskFile(stream, native);
}

DiskFile::~DiskFile() {
    // The result is dropped here; callers that must know of a failed close call close() first.
    if (stream_ != nullptr) close();
}

bool DiskFile::failed(int error) {
    // A zero error is stored as EIO, so lastError() is never 0 after a failure.
    lastError_ = error != 0 ? error : EIO;
    return false;
}

bool DiskFile::close() {
    std::FILE* stream = stream_;
    // Cleared before anything else, so a second close() or the destructor finds nothing and
    // returns false.
    stream_ = nullptr;
    if (stream == nullptr) return false;
    bool injected = refuse(FileOperation::Close, path_, "Cannot close");
    // An injected close still closes the stream for real so the descriptor is released; the
    // injected errno is saved before fclose can change errno.
    int injectedErrno = errno;
    if (std::fclose(stream) != 0) {
        setLastErrorFromErrno("Cannot close " + path_, errno);
        // A real fclose failure takes precedence over an injected one.
        return failed(errno);
    }
    return injected ? failed(injectedErrno) : true;
}

bool DiskFile::read(void* buffer, std::size_t count) {
    if (refuse(FileOperation::Read, path_, "Cannot read")) return false;
    // A count of 0 or a short read gives false; read failures are not stored in lastError_.
    return count > 0 && std::fread(buffer, count, 1, stream_) == 1;
}

bool DiskFile::write(const void* buffer, std::size_t count) {
    if (refuse(FileOperation::Write, path_, "Cannot write")) return failed(errno);
    // A zero count returns false without noting an error.
    if (count == 0) return false;
    // failed() always returns false, so the || yields false with lastError_ set.
    return std::fwrite(buffer, count, 1, stream_) == 1 || failed(errno);
}

bool DiskFile::seek(std::int64_t offset, int whence) {
    if (refuse(FileOperation::Seek, path_, "Cannot seek")) return failed(errno);
    // Seeking hands what the stream buffered to the system: a full disk
    // shows here as well.
    return ::fseeko(stream_, static_cast<off_t>(offset), whence) == 0 || failed(errno);
}

// Injection is asked as a Write, since flushing is where buffered writes reach the system.
bool DiskFile::flush() {
    if (refuse(FileOperation::Write, path_, "Cannot write")) return failed(errno);
    return std::fflush(stream_) == 0 || failed(errno);
}

bool DiskFile::sync() {
    // Flushes first so fsync also covers what the stream still buffered.
    if (!flush()) return false;
    if (refuse(FileOperation::Sync, path_, "Cannot flush")) return failed(errno);
    return ::fsync(::fileno(stream_)) == 0 || failed(errno);
}

bool DiskFile::truncate(std::int64_t size) {
    // Flushes first so buffered bytes are not written past the new end after the cut.
    if (!flush()) return false;
    if (refuse(FileOperation::Write, path_, "Cannot write")) return failed(errno);
    return ::ftruncate(::fileno(stream_), static_cast<off_t>(size)) == 0 || failed(errno);
}

bool DiskFile::cutTo(std::int64_t size) {
    ::__fpurge(stream_);
    std::clearerr(stream_);
    const bool cut = !refuse(FileOperation::Write, path_, "Cannot write") &&
                     ::ftruncate(::fileno(stream_), static_cast<off_t>(size)) == 0;
    // Saved before fseeko can overwrite errno; only the cut's error is noted by failed().
    const int error = errno;
    const bool placed = ::fseeko(stream_, static_cast<off_t>(size), SEEK_SET) == 0;
    // False when either the cut or the seek failed.
    return (cut || failed(error)) && placed;
}

// ftello counts buffered bytes too, so no flush is needed.
std::int64_t DiskFile::tell() { return ::ftello(stream_); }

std::int64_t DiskFile::size() {
    struct stat status;
    // Flushes so bytes still in the stream's buffer count in the size.
    if (std::fflush(stream_) != 0 || ::fstat(::fileno(stream_), &status) != 0) {
        setLastErrorFromErrno("Cannot find out the size of " + path_, errno);
        return -1;
    }
    return status.st_size;
}

// Known codes get fixed phrases; any other falls back to the system's own text.
std::string writeFailureReason(int error) {
    switch (error) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file has grown larger than the system allows";
    case EROFS: return "the disk is read-only";
    case EACCES:
    case EPERM: return "access is denied";
    case EIO: return "the disk reported an error";
    default: break;
    }
    char buffer[256];
    // The GNU strerror_r returns a pointer that may be to the buffer or to a static string, so
    // text, not buffer, is used.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return std::string("the system reported \"") + text + "\"";
}

// ---- Whole files -----------------------------------------------------------

bool pathExists(const std::string& path) {
    struct stat status;
    // stat follows symbolic links, so a dangling link counts as absent.
    return ::stat(nativePath(path).c_str(), &status) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat status;
    return ::stat(nativePath(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat status;
    return ::stat(nativePath(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool removeFile(const std::string& path) {
    std::string native = nativePath(path);
    if (refuse(FileOperation::Remove, native, "Cannot remove")) return false;
    // On POSIX std::remove also removes an empty directory.
    if (std::remove(native.c_str()) != 0) {
        setLastErrorFromErrno("Cannot remove " + native, errno);
        return false;
    }
    return true;
}

bool renameFile(const std::string& from, const std::string& to) {
    std::string nativeFrom = nativePath(from);
    std::string nativeTo = nativePath(to);
    // Only the source path is offered to the hook.
    if (refuse(FileOperation::Rename, nativeFrom, "Cannot rename")) return false;
    if (std::rename(nativeFrom.c_str(), nativeTo.c_str()) != 0) {
        setLastErrorFromErrno("Cannot rename " + nativeFrom + " to " + nativeTo, errno);
        return false;
    }
    return true;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes) {
    std::string native = nativePath(path);
    std::string temporary = temporaryBeside(native);
    if (refuse(FileOperation::Open, temporary, "Cannot create")) return false;
    // O_TRUNC empties a leftover that might carry the same name; the mode is reduced by the umask.
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        setLastErrorFromErrno("Cannot create " + temporary, errno);
        return false;
    }
    int error = 0;
    // An injected write error skips the loop but still closes and removes the temporary.
    if (refuse(FileOperation::Write, temporary, "Cannot write")) error = errno;
    for (std::size_t done = 0; error == 0 && done < bytes.size();) {
        ssize_t n = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        // Interrupted writes are retried; a write of 0 bytes is treated as a full disk (ENOSPC).
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            setLastErrorFromErrno("Cannot write " + temporary, error);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must be on the disk before the rename, or a crash could leave the new name over
    // incomplete content.
    if (error == 0 && (refuse(FileOperation::Sync, temporary, "Cannot flush") || ::fsync(descriptor) != 0)) {
        error = errno;
        if (error != EIO) setLastErrorFromErrno("Cannot flush " + temporary, error);
    }
    // A close error is kept only when nothing failed before, so the first error is what the caller
    // sees.
    if (::close(descriptor) != 0 && error == 0) {
        error = errno;
        setLastErrorFromErrno("Cannot close " + temporary, error);
    }
    // replaceWithTemporary leaves its errno when the rename fails, and that is taken as the error.
    if (error == 0 && replaceWithTemporary(temporary, native)) return true;
    if (error == 0) error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

bool regularFileModified(const std::string& path, std::uint64_t& modified) {
    struct stat status;
    // stat follows links; anything but a regular file gives false and leaves modified unchanged.
    if (::stat(nativePath(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    modified = modifiedOf(status);
    return true;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
    std::unique_ptr<DiskFile> file(DiskFile::open(path, DiskFile::Mode::Read));
    if (!file) return false;
    std::int64_t size = file->size();
    if (size < 0) return false;
    // One read of exactly size bytes: a file that shrank since size() makes the read fail.
    bytes.assign(static_cast<std::size_t>(size), '\0');
    return size == 0 || file->read(bytes.data(), bytes.size());
}

// ---- Temporaries beside a file -----------------------------------------------

namespace {

constexpr std::string_view temporaryPrefix = ".velkarn-";
constexpr std::string_view temporarySuffix = ".part";
constexpr std::size_t spaceDigits = 16;

// A file of /proc, whose size the system does not state; false when it
// cannot be opened.
bool readProcFile(const std::string& path, std::string& text) {
    // /proc files report a size of 0, so they are read in chunks until end of file.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    text.clear();
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(descriptor, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(descriptor);
    return true;
}

// The state (field 3) and start time in clock ticks after boot (field 22)
// of a process, from its /proc stat; false when it cannot be read.
bool readProcessStat(long pid, char& state, std::uint64_t& started) {
    std::string stat;
    if (!readProcFile("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
    // The fields after the command's closing parenthesis.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // The first token after ')' is field 3 (state); reading stops at field 22 or at a short line,
    // which gives false.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 3) state = field.empty() ? '?' : field[0];
        if (i == 22) {
            started = std::strtoull(field.c_str(), nullptr, 10);
            return true;
        }
    }
    return false;
}

std::string symbolicLinkText(const char* path) {
    char text[256];
    // readlink does not terminate the text; a failure or an empty result gives an empty string.
    const ssize_t n = ::readlink(path, text, sizeof text);
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

std::string hexDigits(std::uint64_t value) {
    char text[spaceDigits + 1];
    // 255 becomes "00000000000000ff": always 16 lowercase hex digits.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The boot of this machine and the process-number space this process runs
// in, hashed (FNV-1a). Where either cannot be read, or /proc shows another
// space than the process's own, or the process's start was not read, a
// random value: no other process shares it, so only age ever removes this
// process's temporaries.
std::string processSpace(long pid, bool startKnown) {
    std::string boot;
    const std::string space = symbolicLinkText("/proc/self/ns/pid");
    const bool known = startKnown && readProcFile("/proc/sys/kernel/random/boot_id", boot) && boot.size() >= 32 &&
                       !space.empty() && symbolicLinkText("/proc/self") == std::to_string(pid);
    if (!known) {
        std::random_device random;
        // Two draws combined into 64 bits.
        return hexDigits((static_cast<std::uint64_t>(random()) << 32) ^ random());
    }
    std::uint64_t hash = 14695981039346656037ULL;
    // Hashes the boot id followed by the namespace link text.
    for (char c : boot + space) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hexDigits(hash);
}

bool allDigits(const std::string& text, std::size_t from, std::size_t to) {
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// A decimal field of a temporary's name, [from, to), of at most maxDigits
// digits without a leading zero.
bool decimalField(const std::string& text, std::size_t from, std::size_t to, std::size_t maxDigits,
                  std::uint64_t& value) {
    // Leading zeros are rejected ("0" passes, "012" fails), so each value has one spelling.
    if (!allDigits(text, from, to) || to - from > maxDigits || (text[from] == '0' && to - from > 1)) return false;
    value = std::strtoull(text.c_str() + from, nullptr, 10);
    return true;
}

// Whether the writer of a temporary of this machine's boot and this
// process-number space still runs: a process of its number that started
// when it did. What cannot be told counts as running.
bool writerRuns(const TemporaryWriter& writer) {
    // Only ESRCH proves the number is free; EPERM means a process of that number exists.
    if (::kill(static_cast<pid_t>(writer.pid), 0) != 0 && errno == ESRCH) return false;
    char state = '?';
    std::uint64_t started = 0;
    // A stat that cannot be read counts as running, so its temporary stays.
    if (!readProcessStat(writer.pid, state, started)) return true;
    // One that has ended and waits to be reaped writes no more; one that
    // started at another time has the number after the writer.
    return state != 'Z' && state != 'X' && started == writer.started;
}

double secondsNow() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

TemporaryWriter thisTemporaryWriter() {
    // Named once per process: a forked child is a writer of its own.
    static std::mutex mutex;
    static TemporaryWriter cached;
    const long pid = ::getpid();
    std::lock_guard lock(mutex);
    if (cached.pid != pid) {
        TemporaryWriter writer;
        writer.pid = pid;
        char state = '?';
        const bool startKnown = readProcessStat(pid, state, writer.started);
        // An unknown start is recorded as 0, and processSpace then returns a random space.
        if (!startKnown) writer.started = 0;
        writer.space = processSpace(pid, startKnown);
        cached = writer;
    }
    return cached;
}

std::string temporaryName(const TemporaryWriter& writer, std::uint64_t serial) {
    // Space "00000000000000ff", pid 1234, start 5678 and serial 0 give
    // ".velkarn-00000000000000ff-1234-5678-0.part".
    return std::string(temporaryPrefix) + writer.space + "-" + std::to_string(writer.pid) + "-" +
           std::to_string(writer.started) + "-" + std::to_string(serial) + std::string(temporarySuffix);
}

bool parseTemporaryName(const std::string& name, TemporaryWriter& writer) {
    if (!name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix)) return false;
    const std::size_t end = name.size() - temporarySuffix.size();
    std::size_t at = temporaryPrefix.size();
    // At least the 16 space digits must lie between prefix and suffix.
    if (end < at + spaceDigits) return false;
    for (std::size_t i = at; i < at + spaceDigits; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    TemporaryWriter parsed;
    parsed.space = name.substr(at, spaceDigits);
    at += spaceDigits;
    // Then "-<pid>-<start>-<serial>".
    std::uint64_t fields[3] = {};
    // At most 9 digits for the pid and 20, the width of the largest 64-bit value, for start and
    // serial.
    const std::size_t widths[3] = {9, 20, 20};
    for (int i = 0; i < 3; ++i) {
        if (at >= end || name[at] != '-') return false;
        // The serial runs up to the suffix; a dash found past end would lie inside the suffix and
        // is refused.
        const std::size_t next = i < 2 ? name.find('-', at + 1) : end;
        if (next == std::string::npos || next > end || !decimalField(name, at + 1, next, widths[i], fields[i]))
            return false;
        at = next;
    }
    // A pid of 0 names no process and is refused.
    if (fields[0] == 0) return false;
    parsed.pid = static_cast<long>(fields[0]);
    // The serial is checked but not kept.
    parsed.started = fields[1];
    writer = parsed;
    return true;
}

bool isTemporaryName(const std::string& name) {
    TemporaryWriter writer;
    return parseTemporaryName(name, writer);
}

std::string temporaryBeside(const std::string& path) {
    // Atomic, so threads of one process never get the same name; the name's length does not depend
    // on the path's own name.
    static std::atomic<std::uint64_t> serial{0};
    return directoryOf(nativePath(path)) + "/" + temporaryName(thisTemporaryWriter(), serial.fetch_add(1));
}

bool replaceWithTemporary(const std::string& temporary, const std::string& path) {
    std::string nativeFrom = nativePath(temporary);
    std::string nativeTo = nativePath(path);
    // Fails before renaming, so the temporary is left where it is.
    if (refuse(FileOperation::Rename, nativeFrom, "Cannot replace")) return false;
    if (std::rename(nativeFrom.c_str(), nativeTo.c_str()) != 0) {
        const int error = errno;
        setLastErrorFromErrno("Cannot replace " + nativeTo, error);
        errno = error;
        return false;
    }
    // Make the rename itself durable.
    int directory = ::open(directoryOf(nativeTo).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    // Each successful replace also clears the folder's stale temporaries.
    removeStaleTemporaries(directoryOf(nativeTo));
    return true;
}

void removeStaleTemporaries(const std::string& directory) {
    const std::string native = nativePath(directory);
    DIR* listing = ::opendir(native.c_str());
    if (listing == nullptr) return;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
    ::closedir(listing);
    const std::string ownSpace = thisTemporaryWriter().space;
    const double now = secondsNow();
    for (const std::string& name : names) {
        TemporaryWriter writer;
        if (!parseTemporaryName(name, writer)) continue;
        const std::string temporary = native + "/" + name;
        struct stat status {};
        // lstat does not follow links, so links, directories and other non-regular entries stay.
        if (::lstat(temporary.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        // Same space: liveness is checked; otherwise only age decides.
        if (writer.space == ownSpace) {
            if (writerRuns(writer)) continue;
        } else {
            // Another machine's, container's or boot's: whether its writer
            // runs cannot be seen from here, only how long it has lain.
            const double written = static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec * 1e-9;
            // A temporary last written exactly 86400 seconds ago stays; one of 86401 seconds goes.
            if (now - written <= static_cast<double>(foreignTemporaryLifetimeSeconds)) continue;
        }
        ::unlink(temporary.c_str());
    }
}

void removeStaleTemporariesBeside(const std::string& path) { removeStaleTemporaries(directoryOf(nativePath(path))); }

// ---- Listing ---------------------------------------------------------------

bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
    // Cleared first, so a failure leaves an empty vector.
    entries.clear();
    std::string native = nativePath(path);
    if (refuse(FileOperation::List, native, "Cannot list")) return false;
    DIR* directory = ::opendir(native.c_str());
    if (directory == nullptr) {
        setLastErrorFromErrno("Cannot list " + native, errno);
        return false;
    }
    int descriptor = ::dirfd(directory);
    while (true) {
        // Reset so that a null from readdir can tell the end (errno 0) from an error.
        errno = 0;
        dirent* entry = ::readdir(directory);
        if (entry == nullptr) break;
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status;
        // An entry that vanished since readdir is skipped; links are reported as links, not
        // followed.
        if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back({std::move(name), S_ISDIR(status.st_mode), S_ISLNK(status.st_mode), S_ISREG(status.st_mode),
                           modifiedOf(status)});
    }
    int readError = errno;
    ::closedir(directory);
    if (readError != 0) {
        setLastErrorFromErrno("Cannot list " + native, readError);
        return false;
    }
    // std::string's < compares bytes, so the order does not depend on locale or case.
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return true;
}

// ---- Volumes ---------------------------------------------------------------

bool fileSystemFitForDatabase(std::uint64_t magic) {
    constexpr std::uint64_t msdosMagic = 0x4d44;      // msdos and vfat
    constexpr std::uint64_t exfatMagic = 0x2011BAB0;
    return magic != msdosMagic && magic != exfatMagic;
}

namespace {
std::mutex magicHookMutex;
FileSystemMagicHook magicHook;
}  // namespace

void setFileSystemMagicHook(FileSystemMagicHook hook) {
    std::lock_guard lock(magicHookMutex);
    magicHook = std::move(hook);
}

bool fileSystemMagic(const std::string& directory, std::uint64_t& magic) {
    {
        std::lock_guard lock(magicHookMutex);
        // While set, the hook fully replaces statfs; it is called with the mutex held.
        if (magicHook) return magicHook(directory, magic);
    }
    std::string native = nativePath(directory);
    struct statfs status;
    if (::statfs(native.c_str(), &status) != 0) {
        setLastErrorFromErrno("Cannot examine the volume of " + native, errno);
        return false;
    }
    magic = static_cast<std::uint64_t>(status.f_type);
    return true;
}

// ---- Use by this process ---------------------------------------------------

bool isOpenInThisProcess(const std::string& path) {
    struct stat target;
    // Files are compared by device and inode, so any name of the same file matches, whatever path
    // opened it.
    if (::stat(nativePath(path).c_str(), &target) != 0) return false;
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (descriptors == nullptr) return false;
    int own = ::dirfd(descriptors);
    bool found = false;
    while (dirent* entry = ::readdir(descriptors)) {
        // Skips "." and ".."; the listing's own descriptor is skipped below.
        if (entry->d_name[0] == '.') continue;
        int descriptor = std::atoi(entry->d_name);
        if (descriptor == own) continue;
        struct stat status;
        // A descriptor closed meanwhile by another thread fails fstat and is passed over.
        if (::fstat(descriptor, &status) == 0 && status.st_dev == target.st_dev && status.st_ino == target.st_ino) {
            found = true;
            break;
        }
    }
    ::closedir(descriptors);
    return found;
}

// access checks with the real user and group ids.
bool mayWriteFile(const std::string& path) { return ::access(nativePath(path).c_str(), W_OK) == 0; }

// The checks run in order; the first that fails sets the text and ends the test.
bool fileFreeForExclusiveUse(const std::string& path) {
    std::string native = nativePath(path);
    struct stat status;
    if (::stat(native.c_str(), &status) != 0) {
        setLastErrorFromErrno("Cannot find " + native, errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        setLastErrorText(native + " is not a regular file.");
        return false;
    }
    if (::access(native.c_str(), R_OK | W_OK) != 0) {
        setLastErrorFromErrno("Cannot read and write " + native, errno);
        return false;
    }
    // Writing the directory is needed to rename a file over this one.
    if (::access(directoryOf(native).c_str(), W_OK) != 0) {
        setLastErrorFromErrno("Cannot change the directory of " + native, errno);
        return false;
    }
    if (isOpenInThisProcess(native)) {
        setLastErrorText(native + " is in use by this program.");
        return false;
    }
    return true;
}

}  // namespace platform

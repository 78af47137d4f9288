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
#include <sstream>
#include <string_view>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {
namespace {

std::atomic<bool> faultHookActive{false};
std::mutex faultHookMutex;
FileErrorHook faultHook;

// The error an armed hook injects into this operation; 0 for none.
int injectedError(FileOperation operation, const std::string& path) {
    if (!faultHookActive.load(std::memory_order_relaxed)) return 0;
    std::lock_guard lock(faultHookMutex);
    return faultHook ? faultHook(operation, path) : 0;
}

bool refuse(FileOperation operation, const std::string& path, const char* what) {
    int error = injectedError(operation, path);
    if (error == 0) return false;
    setLastErrorFromErrno(std::string(what) + " " + path, error);
    errno = error;
    return true;
}

std::string directoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void setFileErrorHook(FileErrorHook hook) {
    std::lock_guard lock(faultHookMutex);
    faultHook = std::move(hook);
    faultHookActive.store(static_cast<bool>(faultHook));
}

void setFileFaultHook(FileFaultHook hook) {
    if (!hook) {
        setFileErrorHook({});
        return;
    }
    setFileErrorHook([hook = std::move(hook)](FileOperation operation, const std::string& path) {
        return hook(operation, path) ? EIO : 0;
    });
}

bool fileFaultInjected(FileOperation operation, const std::string& path) { return injectedError(operation, path) != 0; }

// ---- DiskFile --------------------------------------------------------------

DiskFile* DiskFile::open(const std::string& path, Mode mode) {
    std::string native = platform::nativePath(path);
    if (refuse(FileOperation::Open, native, "Cannot open")) return nullptr;
    // Opened without waiting: a FIFO or a device named like a song would
    // otherwise block here until some other program opens its other end.
    // Only regular files are taken; the truncation of "wb" follows that
    // test, so nothing but a regular file is ever emptied.
    const bool writing = mode == Mode::Write;
    const int access = writing ? O_WRONLY | O_CREAT : mode == Mode::Update ? O_RDWR : O_RDONLY;
    const int descriptor = ::open(native.c_str(), access | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        setLastErrorFromErrno("Cannot open " + native, errno);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        setLastErrorFromErrno("Cannot open " + native, errno);
        ::close(descriptor);
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        if (S_ISDIR(status.st_mode))
            setLastErrorFromErrno("Cannot open " + native, EISDIR);
        else
            setLastErrorText("Cannot open " + native + ": not a regular file");
        return nullptr;
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    std::FILE* stream = nullptr;
    if (flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
        (!writing || ::ftruncate(descriptor, 0) == 0))
        stream = ::fdopen(descriptor, writing ? "wb" : mode == Mode::Update ? "r+b" : "rb");
    if (stream == nullptr) {
        setLastErrorFromErrno("Cannot open " + native, errno);
        ::close(descriptor);
        return nullptr;
    }
    return new DiskFile(stream, native);
}

DiskFile::~DiskFile() {
    if (stream_ != nullptr) close();
}

bool DiskFile::failed(int error) {
    lastError_ = error != 0 ? error : EIO;
    return false;
}

bool DiskFile::close() {
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (stream == nullptr) return false;
    bool injected = refuse(FileOperation::Close, path_, "Cannot close");
    int injectedErrno = errno;
    if (std::fclose(stream) != 0) {
        setLastErrorFromErrno("Cannot close " + path_, errno);
        return failed(errno);
    }
    return injected ? failed(injectedErrno) : true;
}

bool DiskFile::read(void* buffer, std::size_t count) {
    if (refuse(FileOperation::Read, path_, "Cannot read")) return false;
    return count > 0 && std::fread(buffer, count, 1, stream_) == 1;
}

bool DiskFile::write(const void* buffer, std::size_t count) {
    if (refuse(FileOperation::Write, path_, "Cannot write")) return failed(errno);
    if (count == 0) return false;
    return std::fwrite(buffer, count, 1, stream_) == 1 || failed(errno);
}

bool DiskFile::seek(std::int64_t offset, int whence) {
    if (refuse(FileOperation::Seek, path_, "Cannot seek")) return failed(errno);
    // Seeking hands what the stream buffered to the system: a full disk
    // shows here as well.
    return ::fseeko(stream_, static_cast<off_t>(offset), whence) == 0 || failed(errno);
}

bool DiskFile::flush() {
    if (refuse(FileOperation::Write, path_, "Cannot write")) return failed(errno);
    return std::fflush(stream_) == 0 || failed(errno);
}

bool DiskFile::sync() {
    if (!flush()) return false;
    if (refuse(FileOperation::Sync, path_, "Cannot flush")) return failed(errno);
    return ::fsync(::fileno(stream_)) == 0 || failed(errno);
}

bool DiskFile::truncate(std::int64_t size) {
    if (!flush()) return false;
    if (refuse(FileOperation::Write, path_, "Cannot write")) return failed(errno);
    return ::ftruncate(::fileno(stream_), static_cast<off_t>(size)) == 0 || failed(errno);
}

bool DiskFile::cutTo(std::int64_t size) {
    ::__fpurge(stream_);
    std::clearerr(stream_);
    const bool cut = !refuse(FileOperation::Write, path_, "Cannot write") &&
                     ::ftruncate(::fileno(stream_), static_cast<off_t>(size)) == 0;
    const int error = errno;
    const bool placed = ::fseeko(stream_, static_cast<off_t>(size), SEEK_SET) == 0;
    return (cut || failed(error)) && placed;
}

std::int64_t DiskFile::tell() { return ::ftello(stream_); }

std::int64_t DiskFile::size() {
    struct stat status;
    if (std::fflush(stream_) != 0 || ::fstat(::fileno(stream_), &status) != 0) {
        setLastErrorFromErrno("Cannot find out the size of " + path_, errno);
        return -1;
    }
    return status.st_size;
}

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
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return std::string("the system reported \"") + text + "\"";
}

// ---- Whole files -----------------------------------------------------------

bool pathExists(const std::string& path) {
    struct stat status;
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
    if (std::remove(native.c_str()) != 0) {
        setLastErrorFromErrno("Cannot remove " + native, errno);
        return false;
    }
    return true;
}

bool renameFile(const std::string& from, const std::string& to) {
    std::string nativeFrom = nativePath(from);
    std::string nativeTo = nativePath(to);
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
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        setLastErrorFromErrno("Cannot create " + temporary, errno);
        return false;
    }
    int error = 0;
    if (refuse(FileOperation::Write, temporary, "Cannot write")) error = errno;
    for (std::size_t done = 0; error == 0 && done < bytes.size();) {
        ssize_t n = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            setLastErrorFromErrno("Cannot write " + temporary, error);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error == 0 && (refuse(FileOperation::Sync, temporary, "Cannot flush") || ::fsync(descriptor) != 0)) {
        error = errno;
        if (error != EIO) setLastErrorFromErrno("Cannot flush " + temporary, error);
    }
    if (::close(descriptor) != 0 && error == 0) {
        error = errno;
        setLastErrorFromErrno("Cannot close " + temporary, error);
    }
    if (error == 0 && replaceWithTemporary(temporary, native)) return true;
    if (error == 0) error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
    std::unique_ptr<DiskFile> file(DiskFile::open(path, DiskFile::Mode::Read));
    if (!file) return false;
    std::int64_t size = file->size();
    if (size < 0) return false;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    return size == 0 || file->read(bytes.data(), bytes.size());
}

// ---- Temporaries beside a file -----------------------------------------------

namespace {

constexpr std::string_view temporaryPrefix = ".velkarn-";
constexpr std::string_view temporarySuffix = ".part";

}  // namespace

std::string temporaryBeside(const std::string& path) {
    static std::atomic<unsigned> serial{0};
    return directoryOf(nativePath(path)) + "/" + std::string(temporaryPrefix) + std::to_string(::getpid()) + "-" +
           std::to_string(serial.fetch_add(1)) + std::string(temporarySuffix);
}

bool replaceWithTemporary(const std::string& temporary, const std::string& path) {
    std::string nativeFrom = nativePath(temporary);
    std::string nativeTo = nativePath(path);
    if (refuse(FileOperation::Rename, nativeFrom, "Cannot replace")) return false;
    if (std::rename(nativeFrom.c_str(), nativeTo.c_str()) != 0) {
        setLastErrorFromErrno("Cannot replace " + nativeTo, errno);
        return false;
    }
    // Make the rename itself durable.
    int directory = ::open(directoryOf(nativeTo).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    removeStaleTemporaries(directoryOf(nativeTo));
    return true;
}

namespace {

bool allDigits(const std::string& text, std::size_t from, std::size_t to) {
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// A file of /proc, whose size the system does not state; false when it
// cannot be opened.
bool readProcFile(const std::string& path, std::string& text) {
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

// When the process started, in seconds since the epoch; false when it does
// not run. What cannot be read counts as a process that has run a long
// time, so its temporaries stay.
bool processStartTime(long pid, double& started) {
    std::string stat;
    if (!readProcFile("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
    // The fields after the command's closing parenthesis: the state is
    // field 3, the start time in clock ticks after boot field 22.
    started = 0.0;
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return true;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        // A process that has ended and waits to be reaped runs no more.
        if (i == 3 && (field == "Z" || field == "X")) return false;
        if (i == 22) ticks = std::strtoull(field.c_str(), nullptr, 10);
    }
    std::string machine;
    if (!readProcFile("/proc/stat", machine)) return true;
    std::size_t at = machine.find("\nbtime ");
    if (at == std::string::npos || ticks == 0) return true;
    const double bootTime = std::strtod(machine.c_str() + at + 7, nullptr);
    started = bootTime + static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    return true;
}

}  // namespace

namespace {

// A process number as a temporary's name holds it: digits, not too many
// for a process number.
bool processDigits(const std::string& text, std::size_t from, std::size_t to, long& pid) {
    if (!allDigits(text, from, to) || to - from > 9) return false;
    pid = std::strtol(text.c_str() + from, nullptr, 10);
    return true;
}

// ".velkarn-<pid>-<serial>.part"
bool isOwnTemporary(const std::string& name, long& pid) {
    if (name.size() <= temporaryPrefix.size() + temporarySuffix.size() || !name.starts_with(temporaryPrefix) ||
        !name.ends_with(temporarySuffix))
        return false;
    const std::size_t from = temporaryPrefix.size();
    const std::size_t to = name.size() - temporarySuffix.size();
    const std::size_t dash = name.find('-', from);
    return dash != std::string::npos && dash < to && allDigits(name, dash + 1, to) && processDigits(name, from, dash, pid);
}

// "<base>.part<pid>-<serial>" or "<base>.tmp<pid>", the names of earlier
// versions; base is what comes before.
bool isEarlierTemporary(const std::string& name, std::string& base, long& pid) {
    const std::size_t part = name.rfind(".part");
    if (part != std::string::npos && part > 0) {
        const std::size_t dash = name.find('-', part + 5);
        if (dash != std::string::npos && allDigits(name, dash + 1, name.size()) &&
            processDigits(name, part + 5, dash, pid)) {
            base = name.substr(0, part);
            return true;
        }
    }
    const std::size_t tmp = name.rfind(".tmp");
    if (tmp != std::string::npos && tmp > 0 && processDigits(name, tmp + 4, name.size(), pid)) {
        base = name.substr(0, tmp);
        return true;
    }
    return false;
}

// A name of a kind the program saves, whose earlier temporaries may be
// removed: songs, their side files, the track database and the settings.
bool savedByTheProgram(const std::string& name) {
    if (name == "info.zlt" || name == "registry.dat") return true;
    if (name.size() < 5 || name[name.size() - 4] != '.') return false;
    std::string extension = name.substr(name.size() - 3);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return extension == "wav" || extension == "mp3" || extension == "wma" || extension == "qrt" || extension == "png";
}

}  // namespace

bool isTemporaryOf(const std::string& path, const std::string& name, long& pid) {
    if (isOwnTemporary(name, pid)) return true;
    std::string base;
    return isEarlierTemporary(name, base, pid) && base == nameOf(nativePath(path));
}

void removeStaleTemporaries(const std::string& directory) {
    const std::string native = nativePath(directory);
    DIR* listing = ::opendir(native.c_str());
    if (listing == nullptr) return;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    const auto present = [&](const std::string& name) { return std::binary_search(names.begin(), names.end(), name); };
    for (const std::string& name : names) {
        long pid = 0;
        std::string base;
        if (!isOwnTemporary(name, pid) &&
            !(isEarlierTemporary(name, base, pid) && savedByTheProgram(base) && present(base)))
            continue;
        const std::string temporary = native + "/" + name;
        struct stat status {};
        if (::lstat(temporary.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        double started = 0.0;
        if (processStartTime(pid, started)) {
            // A running process: its own temporary stays, unless the
            // number was given to a process that started after the
            // temporary was last written.
            const double written = static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec * 1e-9;
            if (started <= written + 1.0) continue;
        }
        ::unlink(temporary.c_str());
    }
}

// ---- Listing ---------------------------------------------------------------

bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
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
        errno = 0;
        dirent* entry = ::readdir(directory);
        if (entry == nullptr) break;
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status;
        if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        constexpr std::uint64_t secondsFrom1601To1970 = 11644473600ULL;
        std::uint64_t modified = (static_cast<std::uint64_t>(status.st_mtim.tv_sec) + secondsFrom1601To1970) * 10000000ULL +
                                 static_cast<std::uint64_t>(status.st_mtim.tv_nsec) / 100U;
        entries.push_back({std::move(name), S_ISDIR(status.st_mode), S_ISLNK(status.st_mode), S_ISREG(status.st_mode),
                           modified});
    }
    int readError = errno;
    ::closedir(directory);
    if (readError != 0) {
        setLastErrorFromErrno("Cannot list " + native, readError);
        return false;
    }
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
    if (::stat(nativePath(path).c_str(), &target) != 0) return false;
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (descriptors == nullptr) return false;
    int own = ::dirfd(descriptors);
    bool found = false;
    while (dirent* entry = ::readdir(descriptors)) {
        if (entry->d_name[0] == '.') continue;
        int descriptor = std::atoi(entry->d_name);
        if (descriptor == own) continue;
        struct stat status;
        if (::fstat(descriptor, &status) == 0 && status.st_dev == target.st_dev && status.st_ino == target.st_ino) {
            found = true;
            break;
        }
    }
    ::closedir(descriptors);
    return found;
}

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

/*
 * Maps the program's "C:/name" paths onto a per-user data directory and checks that directory
 * before the program relies on it. dataDirectory picks the directory from VELKARN_HOME or HOME,
 * trims trailing slashes and creates it when stat fails. dataDirectoryWritable and nativePath both
 * go through dataDirectory, so calling either may create folders. userMusicDirectory only inspects
 * HOME and creates nothing.
 */
#include "platform/Paths.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Walks each '/' and the end of the path: for "/a/b" it makes "/a" and then "/a/b". Starting at 1
// skips the empty prefix before a leading '/'.
void makeDirectories(const std::string& path) {
    // mkdir each prefix; existing ones are fine, and a failure shows later
    // when the file itself cannot be opened.
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string prefix = path.substr(0, i);
            if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return;
        }
    }
}

}  // namespace

std::string dataDirectory() {
    std::string directory;
    if (const char* home = std::getenv("VELKARN_HOME"); home != nullptr && *home != '\0') {
        directory = home;
    } else {
        const char* user = std::getenv("HOME");
        // Without HOME the result is the absolute path "/.local/share/velkarn".
        directory = std::string(user != nullptr ? user : "") + "/.local/share/velkarn";
    }
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    struct stat status;
    if (::stat(directory.c_str(), &status) != 0) makeDirectories(directory);
    return directory;
}

bool dataDirectoryWritable(std::string& problem) {
    const std::string directory = dataDirectory();
    struct stat status;
    if (::stat(directory.c_str(), &status) != 0) {
        const int error = errno;
        problem = error == ENOTDIR ? "a part of its path is a file, not a folder"
                  : error == ENOENT ? "it cannot be created"
                                    : writeFailureReason(error);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        problem = "it is a file, not a folder";
        return false;
    }
    // Permissions and read-only mounts show in one real attempt, for every
    // user (root included).
    const std::string probe = directory + "/.velkarn-probe" + std::to_string(::getpid());
    // The process id in the name keeps concurrent instances apart. O_EXCL makes this a real
    // creation, so a file left by an earlier process with the same id is removed and the open is
    // tried once more.
    int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno == EEXIST) {
        ::unlink(probe.c_str());
        descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (descriptor < 0) {
        problem = writeFailureReason(errno);
        return false;
    }
    ::close(descriptor);
    ::unlink(probe.c_str());
    return true;
}

std::string userMusicDirectory() {
    const char* user = std::getenv("HOME");
    if (user == nullptr || *user == '\0') return {};
    std::string home = user;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    struct stat status;
    const std::string music = home + "/Music";
    if (::stat(music.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return music;
    return home;
}

bool isDataPath(std::string_view path) {
    return path.size() >= 3 && (path[0] == 'C' || path[0] == 'c') && path[1] == ':' &&
           (path[2] == '/' || path[2] == '\\');
}

std::string nativePath(std::string_view path) {
    if (!isDataPath(path)) return std::string(path);
    // Only the first three characters are dropped: "c:\sub\file" becomes the data directory +
    // "/sub\file".
    return dataDirectory() + "/" + std::string(path.substr(3));
}

}  // namespace platform

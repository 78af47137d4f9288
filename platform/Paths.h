// The program names its own files with fixed paths of the form "C:/name".
// They live in the data directory: $VELKARN_HOME, or ~/.local/share/velkarn
// when the variable is not set. Every other path passes through untouched.
#ifndef VELKARN_PLATFORM_PATHS_H
#define VELKARN_PLATFORM_PATHS_H

#include <string>
#include <string_view>

namespace platform {

// The data directory, without a trailing "/". It is created (with its
// parents) when it does not exist yet.
std::string dataDirectory();

// Whether the program can keep its files in the data directory: it exists
// (or could be created), is a folder, and a file can be created in it.
// When not, problem tells why in the program's words ("it is a file, not a
// folder", "the disk is read-only", ...).
bool dataDirectoryWritable(std::string& problem);

// True when the path starts with "C:/" or "C:\" (either case of the letter).
bool isDataPath(std::string_view path);

// The path every file-system call of the layer uses: a data path becomes
// the data directory + "/" + the rest (the rest is left as it is);
// anything else is returned unchanged.
std::string nativePath(std::string_view path);

// Where the user keeps music: ~/Music when it exists, else the home
// directory (empty without one).
std::string userMusicDirectory();

}  // namespace platform

#endif

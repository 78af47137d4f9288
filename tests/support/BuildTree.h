// Where the running test or benchmark program's build tree and source tree
// are, found at run time: the build tree is the nearest folder above the
// program that holds CMakeCache.txt, the source tree the one that cache
// names. Programs and files are named to the programs by their place in one
// of the trees, never by a clone's own folder, so that their compiles are the
// same in every clone and hit the compiler cache. Header only: the
// primitives' tests and the benchmarks use it without the test support.
#ifndef VELKARN_TESTS_SUPPORT_BUILDTREE_H
#define VELKARN_TESTS_SUPPORT_BUILDTREE_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

namespace build_tree_detail {

[[noreturn]] inline void cannotFind(const std::string& what) {
    std::fprintf(stderr, "cannot find %s\n", what.c_str());
    std::abort();
}

inline std::string findBuildTree() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) cannotFind("this program's own file (/proc/self/exe)");
    for (std::filesystem::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / "CMakeCache.txt", error)) return folder.string();
        if (folder == folder.root_path()) break;
    }
    cannotFind("the build tree: no CMakeCache.txt in a folder above " + program.string());
}

inline std::string findSourceTree(const std::string& buildTree) {
    std::ifstream cache(buildTree + "/CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);) {
        if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
    }
    cannotFind("the source tree: " + buildTree + "/CMakeCache.txt names none");
}

}  // namespace build_tree_detail

inline std::string buildDirectory() {
    static const std::string folder = build_tree_detail::findBuildTree();
    return folder;
}

inline std::string sourceDirectory() {
    static const std::string folder = build_tree_detail::findSourceTree(buildDirectory());
    return folder;
}

// A path given relative to the build tree or to the source tree.
inline std::string inBuildTree(const std::string& relative) { return buildDirectory() + "/" + relative; }
inline std::string inSourceTree(const std::string& relative) { return sourceDirectory() + "/" + relative; }

}  // namespace testing_support

#endif

#include "platform/Paths.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing_support::ScopedEnvironment;
using testing_support::TemporaryDirectory;

TEST(Paths, FixedDrivePathsMapToTheDataDirectory) {
    TemporaryDirectory home;
    ScopedEnvironment velkarnHome("VELKARN_HOME", home.path() + "/");
    const struct {
        const char* path;
        std::string mapped;
    } cases[] = {
        {"C:/MRT.log", home.path() + "/MRT.log"},
        {"C:\\MRT.dmp", home.path() + "/MRT.dmp"},
        {"c:/Velkarn.wav", home.path() + "/Velkarn.wav"},
        {"C:/music\\a b/x.mp3", home.path() + "/music\\a b/x.mp3"},  // the rest passes untouched
        {"D:/other", "D:/other"},
        {"/home/user/x.wav", "/home/user/x.wav"},
        {"samples/cowbell.wav", "samples/cowbell.wav"},
        {"C:", "C:"},
        {"C:name", "C:name"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::nativePath(c.path), c.mapped) << c.path;
}

TEST(Paths, TheDataDirectoryIsCreatedOnUse) {
    TemporaryDirectory base;
    ScopedEnvironment velkarnHome("VELKARN_HOME", base.file("deeper/still"));
    platform::nativePath("C:/MRT.log");
    struct stat status;
    ASSERT_EQ(::stat(base.file("deeper/still").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
}

// Runs the check as an unprivileged user in a child (root may write into
// any folder): whether it may write, and why not.
std::pair<bool, std::string> writableAsUnprivileged() {
    int status = 0;
    const std::string answer = testing_support::runInChild(
        [] {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("no user");
            std::string problem;
            return std::string(platform::dataDirectoryWritable(problem) ? "1" : "0") + problem;
        },
        status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return {answer.substr(0, 1) == "1", answer.empty() ? answer : answer.substr(1)};
}

// Whether the program can keep its files, and why not, for a data
// directory that is a file, lies below a file, or may not be written.
TEST(Paths, TheDataDirectoryMustBeAFolderThatCanBeWritten) {
    TemporaryDirectory base;
    testing_support::writeFile(base.file("file"), "not a folder");
    const struct {
        std::string home;
        bool writable;
        const char* problem;
    } cases[] = {
        {base.file("fine"), true, ""},
        {base.file("file"), false, "it is a file, not a folder"},
        {base.file("file/below"), false, "a part of its path is a file, not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home);
        ScopedEnvironment velkarnHome("VELKARN_HOME", c.home);
        std::string problem;
        EXPECT_EQ(platform::dataDirectoryWritable(problem), c.writable);
        EXPECT_EQ(problem, c.problem);
    }
    // A folder this user may not write into (a read-only mount shows the
    // same way, as "the disk is read-only").
    testing_support::makeDirectories(base.file("locked"));
    ::chmod(base.path().c_str(), 0755);
    ::chmod(base.file("locked").c_str(), 0555);
    ScopedEnvironment velkarnHome("VELKARN_HOME", base.file("locked"));
    const auto [writable, problem] = writableAsUnprivileged();
    EXPECT_FALSE(writable);
    EXPECT_EQ(problem, "access is denied");
    ::chmod(base.file("locked").c_str(), 0777);
    EXPECT_TRUE(writableAsUnprivileged().first);
}

TEST(Paths, WithoutTheVariableTheDataDirectoryIsInTheUsersShare) {
    TemporaryDirectory user;
    ScopedEnvironment velkarnHome("VELKARN_HOME", std::nullopt);
    ScopedEnvironment userHome("HOME", user.path());
    EXPECT_EQ(platform::dataDirectory(), user.path() + "/.local/share/velkarn");
    EXPECT_EQ(platform::nativePath("C:/MRT.log"), user.path() + "/.local/share/velkarn/MRT.log");
    struct stat status;
    EXPECT_EQ(::stat((user.path() + "/.local/share/velkarn").c_str(), &status), 0);
}

}  // namespace

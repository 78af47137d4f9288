// The program started on a data directory it cannot write: one box names
// the folder and says that settings and the log will not be kept, the
// same text goes to standard error, and the program then runs as usual.
#include "EndToEndProgram.h"
#include "TestEnvironment.h"

#include "app/VelkarnStandAlone.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What the process writes to standard error while it lives.
class StandardErrorCapture {
public:
    explicit StandardErrorCapture(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    ~StandardErrorCapture() { restore(); }
    std::string text() {
        restore();
        return testing_support::readFile(path_);
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

TEST(DataDirectoryEndToEnd, AnUnwritableDataFolderIsNamedInOneBoxAndTheProgramRunsOn) {
    testing_support::TemporaryDirectory base;
    testing_support::writeFile(base.file("file"), "a file where the data folder should be");
    const struct {
        const char* what;
        std::string home;
        const char* problem;  // null: writable, no box
    } cases[] = {
        {"a file", base.file("file"), "it is a file, not a folder"},
        {"below a file", base.file("file/velkarn"), "a part of its path is a file, not a folder"},
        {"a folder", base.file("fine"), nullptr},
    };
    const std::string closeQuestion = "Closing Velkarn|Do you want to quit Velkarn?";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::Program program;
        testing_support::ScopedEnvironment home("VELKARN_HOME", c.home);
        StandardErrorCapture errors(base.file("stderr.txt"));
        bool started = false;
        const int exitCode = program.run([&](Velkarn&) {
            started = true;
            program.close();
        });
        const std::string printed = errors.text();
        EXPECT_TRUE(started);
        EXPECT_EQ(exitCode, 0);
        if (c.problem == nullptr) {
            EXPECT_EQ(program.boxes(), std::vector<std::string>{closeQuestion});
            EXPECT_EQ(printed.find("Velkarn: "), std::string::npos) << printed;
            continue;
        }
        const std::string text = "Cannot write to the data folder " + c.home + ": " + c.problem +
                                 ". Settings and the log will not be kept in this run.";
        EXPECT_EQ(text, VelkarnStandAlone::dataDirectoryText(c.home, c.problem));
        EXPECT_EQ(program.boxes(), (std::vector<std::string>{"Settings Not Kept|" + text, closeQuestion}));
        EXPECT_NE(printed.find("Velkarn: " + text + "\n"), std::string::npos) << printed;
    }
}

}  // namespace

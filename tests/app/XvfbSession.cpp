/*
 * Runs X test tools against a private Xvfb server. Child spawns a program with its stdout and
 * stderr on one pipe and hands the output back line by line. XvfbServer starts Xvfb through a
 * Child, reads the display number from a second pipe, sets DISPLAY, and then probes with xdotool
 * until the server accepts clients. The free helpers and XvfbTest's xdotool calls pass no display
 * of their own, so they rely on the DISPLAY that SetUp's server.start sets; screenshot names the
 * display explicitly.
 */
#include "XvfbSession.h"

#include "TestEnvironment.h"
#include "platform/Process.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Read so the inherited environment can be merged into the child's.
extern char** environ;

namespace xvfb_test {

// If pipe2 fails, the constructor returns with pid_ at -1, so started() is false. O_CLOEXEC keeps
// both pipe ends out of any other spawned program. The dup2 actions give this child its own copies
// on 1 and 2, which dup2 creates without that flag.
Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int keepDescriptor) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string inherited = *entry;
        // The name keeps its '=' so "PATH=" cannot match "PATHX=…". An entry without '=' gives
        // npos + 1, which wraps to 0, so the name is empty. An empty name matches every given
        // variable, so such an entry is dropped whenever environment is non-empty.
        std::string name = inherited.substr(0, inherited.find('=') + 1);
        bool replaced = false;
        // An inherited variable is skipped when any given variable starts with the same "NAME=".
        // The given ones were copied first, so they take its place.
        for (const auto& variable : environment) replaced = replaced || variable.rfind(name, 0) == 0;
        if (!replaced) variables.push_back(inherited);
    }
    std::vector<char*> envp;
    // data() gives the non-const char* that posix_spawnp wants. The pointers point into variables,
    // which outlives the spawn call.
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    // posix_spawnp takes char* const[], hence the cast. The strings stay owned by the caller's
    // argv for the duration of the call.
    for (const auto& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    // Clearing FD_CLOEXEC lets keepDescriptor survive exec in the child. The flag also stays
    // cleared in this process, which is why XvfbServer::start closes its copy right after.
    if (keepDescriptor >= 0) ::fcntl(keepDescriptor, F_SETFD, 0);
    pid_t pid = -1;
    // The program is looked up on PATH. Any spawn failure leaves pid at -1.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    output_ = out[0];
}

// A child already reaped by waitForExit has pid_ -1 and is neither signalled nor waited for.
// Otherwise waitpid blocks until the terminated child is reaped.
Child::~Child() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
}

// Lines already buffered are checked before any new read. Every line consumed, matching or not,
// goes to transcript and is gone for later calls. A partial last line stays in buffered_. The
// result is empty on timeout, a poll error, end of file or a read error.
std::string Child::waitForLine(const std::string& prefix, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        std::size_t newline;
        while ((newline = buffered_.find('\n')) != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            transcript += line + "\n";
            if (line.rfind(prefix, 0) == 0) return line;
        }
        // Recomputed on each pass, so the whole call, across many reads, stays within timeoutMs.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return {};
        pollfd poller{output_, POLLIN, 0};
        if (::poll(&poller, 1, static_cast<int>(left)) <= 0) return {};
        char chunk[512];
        ssize_t n = ::read(output_, chunk, sizeof chunk);
        if (n <= 0) return {};
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

// Polls every 20 ms, so for example timeoutMs 50 checks at about 0, 20 and 40 ms. A timeoutMs of 0
// or less returns -1 without checking. A death by signal is reported as 128 plus the signal
// number, so SIGTERM (15) gives 143.
int Child::waitForExit(int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // Cleared so the destructor does not signal or wait for a process already reaped.
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Order matters: DISPLAY is dropped first, then the server Child is destroyed (terminated and
// waited for). The read end of the display pipe is closed only after that, so the server never
// writes into a closed pipe.
XvfbServer::~XvfbServer() {
    displayVariable_.reset();
    server_.reset();
    if (displayPipe_ >= 0) ::close(displayPipe_);
}

bool XvfbServer::start(const std::string& scratchDirectory, std::string& error) {
    int display[2];
    // Child clears close-on-exec on display[1] only, so only Xvfb inherits the write end.
    if (::pipe2(display, O_CLOEXEC) != 0) {
        error = "no pipe";
        return false;
    }
    // -displayfd gets the inherited write end's number; Xvfb writes the display number it picked
    // there.
    server_ = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(display[1]), "-screen",
                                                               "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                                      std::vector<std::string>{}, display[1]);
    ::close(display[1]);
    // The server writes the number and then a newline, separately; the pipe
    // stays open until the end, since a write into a closed pipe stops the
    // server.
    displayPipe_ = display[0];
    // Checked after the write end is closed and the read end stored, so the destructor also closes
    // the pipe on this path.
    if (!server_->started()) {
        error = "Xvfb did not start";
        return false;
    }
    std::string number;
    // Reads chunks of up to 16 bytes until a newline arrives. Each chunk is waited for up to 10 s;
    // a poll timeout, poll error, end of file or read error fails the start.
    while (number.find('\n') == std::string::npos) {
        pollfd poller{displayPipe_, POLLIN, 0};
        char chunk[16];
        ssize_t n = ::poll(&poller, 1, 10000) > 0 ? ::read(displayPipe_, chunk, sizeof chunk) : 0;
        if (n <= 0) {
            error = "Xvfb did not start";
            return false;
        }
        number.append(chunk, static_cast<std::size_t>(n));
    }
    // atoi stops at the newline, so "1\n" gives ":1".
    displayName_ = ":" + std::to_string(std::atoi(number.c_str()));
    // Setting DISPLAY in this process lets every later runProgram child reach this server.
    displayVariable_.emplace("DISPLAY", displayName_);
    // Wait until a client is served. (-noreset: without it the server starts
    // over, and announces its number again, whenever its last client leaves.)
    const std::string probe = scratchDirectory + "/probe.log";
    // Probes every 50 ms for up to 30 s. An xdotool exit status of 0 means it got a connection;
    // its output goes to probe.log.
    bool serving = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!serving && std::chrono::steady_clock::now() < deadline) {
        serving = testing_support::runProgram({"xdotool", "getmouselocation"}, probe) == 0;
        if (!serving) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A line starting with "\x01" never comes from the server, so this only drains whatever
    // arrived within 100 ms into transcript.
    server_->waitForLine("\x01", 100);  // collects what the server said so far
    // The error carries both the probe's output and everything the server printed.
    if (!serving) {
        error = "Xvfb on " + displayName_ + " does not take clients: " + testing_support::readFile(probe) + "\n" +
                server_->transcript;
    }
    return serving;
}

// With the 1280x1024x24 screen set in start, import writes 3 bytes a pixel, row after row, which
// is the layout screenPixel indexes. A nonzero exit from import gives an empty string.
std::string XvfbServer::screenshot(const std::string& scratchDirectory) const {
    const std::string file = scratchDirectory + "/screen.rgb";
    const int status = testing_support::runProgram(
        {"import", "-display", displayName_, "-window", "root", "-depth", "8", "rgb:" + file},
        scratchDirectory + "/import.log");
    if (status != 0) return {};
    return testing_support::readFile(file);
}

// Lines without '=' are skipped, a non-numeric value gives 0, and a repeated name keeps its last
// value. For example "X=10\nY=20\nWIDTH=300\nHEIGHT=200\nSCREEN=0" gives {10, 20, 300, 200};
// SCREEN is ignored.
Placement placementFromShell(const std::string& shellOutput) {
    std::istringstream geometry(shellOutput);
    Placement at;
    for (std::string line; std::getline(geometry, line);) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (name == "X") at.x = value;
        if (name == "Y") at.y = value;
        if (name == "WIDTH") at.width = value;
        if (name == "HEIGHT") at.height = value;
    }
    return at;
}

// The log file is read back only when the program exits with 0.
std::string runForOutput(const std::vector<std::string>& argv, const std::string& log) {
    if (testing_support::runProgram(argv, log) != 0) return {};
    return testing_support::readFile(log);
}

// The do-while searches at least once, even when boundMs is 0 or less. It retries every 100 ms and
// returns the first line of output, which is the first matching window.
std::string findMappedWindow(const std::string& pattern, const std::string& log, int boundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    do {
        const std::string found = runForOutput({"xdotool", "search", "--onlyvisible", "--name", pattern}, log);
        // With no newline, find gives npos and substr returns the whole output.
        if (!found.empty()) return found.substr(0, found.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

Placement placementOf(const std::string& window, const std::string& log) {
    return placementFromShell(runForOutput({"xdotool", "getwindowgeometry", "--shell", window}, log));
}

// For example, (2, 1) gives i = (1280 + 2) * 3 = 3846, so the pixel is bytes 3846 to 3848. The
// bounds check comes before any read, so a short or empty picture gives black.
Pixel screenPixel(const std::string& screen, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * screenWidth + static_cast<std::size_t>(x)) * 3;
    if (x < 0 || y < 0 || x >= screenWidth || y >= screenHeight || i + 2 >= screen.size()) return {};
    // The bytes go through uint8_t because char may be signed; a 0xFF byte would otherwise become
    // -1.
    return {static_cast<std::uint8_t>(screen[i]), static_cast<std::uint8_t>(screen[i + 1]),
            static_cast<std::uint8_t>(screen[i + 2])};
}

std::vector<std::string> fileLines(const std::string& path) {
    std::istringstream text(testing_support::readFile(path));
    std::vector<std::string> lines;
    // getline drops each newline; a final line without one still counts.
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// An ASSERT inside the loop returns from SetUp at the first missing tool, so the server is not
// started.
void XvfbTest::SetUp() {
    for (const char* tool : {"Xvfb", "import", "xdotool", "convert"}) {
        ASSERT_FALSE(platform::findOnPath(tool).empty()) << tool << " is not installed";
    }
    std::string error;
    ASSERT_TRUE(server.start(scratch.path(), error)) << error;
}

// Taken by value, so inserting the program name leaves the caller's vector alone.
int XvfbTest::xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"xdotool"});
    return testing_support::runProgram(arguments, scratch.file("xdotool.log"));
}

// Coordinates are relative to the window's placement. --sync waits until the pointer has arrived.
// The pointer is then parked at (1275, 1019), near the bottom-right corner. If the xdotool call
// fails, the ASSERT returns before the 400 ms pause.
void XvfbTest::click(const Placement& window, int x, int y) {
    ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(window.x + x), std::to_string(window.y + y), "click", "1",
                       "mousemove", "--sync", std::to_string(screenWidth - 5), std::to_string(screenHeight - 5)}),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

// Unlike findMappedWindow there is no --onlyvisible, so unmapped windows match too. The search is
// retried every 200 ms.
std::string XvfbTest::waitForWindow(const std::string& pattern, int boundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    do {
        const std::string found = runForOutput({"xdotool", "search", "--name", pattern}, scratch.file("search.log"));
        if (!found.empty()) return found.substr(0, found.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

void XvfbTest::loadAndDrop(const Placement& main, std::chrono::steady_clock::time_point begin, int deck,
                           const std::string& requestRecord, const std::string& playingTitle) {
    // The load button; the strips of row 0, one a deck 65 pixels apart, at
    // the start-up zoom and the grid's 120 BPM.
    constexpr int loadX = 912 + 32, loadY = 25 + 14;
    // Deck strips are centred at y = 40 + 65 * deck, so deck 0 is at 40 and deck 1 at 105.
    constexpr int stripX = 10, stripWidth = 800, stripMiddleY = 10 + 30, deckStep = 65;
    // 22050 frames a beat at 44100 Hz is half a second, which is 120 BPM. At 2756 samples a pixel,
    // one beat spans about 8 pixels.
    constexpr double samplesPerPixel = 2756.0, beatFrames = 22050.0;
    // The line count taken before the click lets a new line show that the chooser request was
    // recorded.
    const std::size_t asked = fileLines(requestRecord).size();
    click(main, loadX, loadY);
    const auto answered = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fileLines(requestRecord).size() == asked && std::chrono::steady_clock::now() < answered) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GT(fileLines(requestRecord).size(), asked) << "the load button asked for no song";
    bool played = false;
    for (int attempt = 0; attempt < 3 && !played; ++attempt) {
        const double ahead = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() + 6.0;
        // The first whole beat at or after the target time: with 4.2 s elapsed, ahead is 10.2 and
        // beat is ceil(20.4) = 21.
        const int beat = static_cast<int>(std::ceil(ahead * 44100.0 / beatFrames));
        // Aims at the middle of the beat: for beat 21, 21.5 * 22050 / 2756 ≈ 172.04, so the column
        // is 182.
        const int column = stripX + static_cast<int>((beat + 0.5) * beatFrames / samplesPerPixel);
        // The strip ends at x 810, so beat 99 is the last that fits (column 806). That is about
        // 43.5 s after begin.
        ASSERT_LT(column, stripX + stripWidth) << "the program took too long to start";
        click(main, column, stripMiddleY + deckStep * deck);
        // Waits up to 20 s for the playing title. Each retry recomputes a later beat from the
        // current time.
        played = !waitForWindow(playingTitle, 20000).empty();
    }
    ASSERT_TRUE(played) << "the song dropped on deck " << deck << " never played";
}

}  // namespace xvfb_test

// A recording in the application on a full disk, without mounting one: in a
// child process, either a file-size limit (setrlimit RLIMIT_FSIZE with
// SIGXFSZ ignored: writes past the size fail as on a full disk) or the file
// layer's hook failing the recording's writes with ENOSPC. The recorder
// stops with a box that says why (answered by the script), the lamp and the
// toggle go off, the header states exactly the frames in the file, and the
// output plays on.
#include "AppTestSupport.h"
#include "Eventually.h"
#include "TestEnvironment.h"

#include "app/panels/PanelRecorder.h"
#include "app/recording/PlaylistWriter.h"
#include "app/recording/Recorder.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIIndicator.h"
#include "platform/FileSystem.h"
#include "platform/UiScript.h"
#include "platform/audio/NullAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <csignal>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

constexpr std::int64_t fileSizeLimit = 400000;  // about 2.3 s of audio

using app_test::u32At;

struct FullDiskCase {
    const char* what;
    bool sizeLimit;  // else the hook
    const char* reason;
};

void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.what; }

class FullDisk : public app_test::AppTest, public ::testing::WithParamInterface<FullDiskCase> {
protected:
    // Runs the recording in a child and returns what it reported.
    std::map<std::string, std::string> recordInChild(const std::string& take) {
        int status = 0;
        const std::string text = testing_support::runInChild(
            [&] {
                std::ostringstream report;
                recordUntilFull(take, report);
                return report.str();
            },
            status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
        std::map<std::string, std::string> values;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos) values[line.substr(0, equals)] += line.substr(equals + 1);
        }
        return values;
    }

    void recordUntilFull(const std::string& take, std::ostringstream& report) {
        Velkarn& app = start();
        Recorder* recorder = app.recorder();
        PanelRecorder* panel = app.panelRecorder();
        recorder->setFileName(take, true);
        std::atomic<int> writes{0};
        if (GetParam().sizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) report << "setrlimit=failed\n";
        } else {
            // No room for more: the recording's writes fail once it has
            // written for a while; rewriting bytes in place still works.
            platform::setFileErrorHook([&](platform::FileOperation operation, const std::string& path) {
                if (operation != platform::FileOperation::Write || path != take) return 0;
                return ++writes > 40 && recorder->isRecording() ? ENOSPC : 0;
            });
        }
        platform::uiScript::pushOk();  // the answer to the box
        panel->recordButton()->setDown();
        panel->buttonPressed(panel->recordButton());
        report << "started=" << recorder->isRecording() << "\n";
        app.windowTimer(nullptr);
        report << "lampWhileRecording=" << app.recordingIndicator()->isOn() << "\n";
        for (int i = 0; i < 4000 && recorder->isRecording(); ++i) stepMainOutput();
        report << "stopped=" << !recorder->isRecording() << "\n";
        testing_support::eventually([] { return !app_test::boxes().empty(); });
        // The display refresh, then the output goes on.
        app.windowTimer(nullptr);
        report << "lamp=" << app.recordingIndicator()->isOn() << "\n";
        report << "toggle=" << panel->recordButton()->isDown() << "\n";
        report << "lists=" << (app.playlistWriterText()->isRunning() || app.playlistWriterCsv()->isRunning()) << "\n";
        const std::int64_t clock = app.currentSampleTime();
        for (int i = 0; i < 20; ++i) stepMainOutput();
        report << "playedOn=" << (app.currentSampleTime() > clock) << "\n";
        report << "underruns=" << platform::audio::NullAudio::stream(streamOf(0))->underruns << "\n";
        report << "framesWritten=" << recorder->framesWritten() << "\n";
        for (const platform::UiRequest& request : platform::uiScript::requests()) {
            report << "box=" << request.caption << "|" << request.text << (request.unscripted ? " (unscripted)" : "")
                   << ";";
        }
        report << "\n";
        platform::setFileErrorHook({});
    }
};

TEST_P(FullDisk, TheRecordingStopsWithABoxTheLampGoesOffTheFileIsWholeAndTheOutputPlaysOn) {
    const FullDiskCase& c = GetParam();
    const std::string take = home->path() + "/take.wav";
    std::map<std::string, std::string> report = recordInChild(take);
    EXPECT_EQ(report["setrlimit"], "");
    EXPECT_EQ(report["started"], "1");
    EXPECT_EQ(report["lampWhileRecording"], "1");
    EXPECT_EQ(report["stopped"], "1") << "the recording went on on a full disk";
    EXPECT_EQ(report["box"], "Recorder Stopped|Could not write to " + take + ": " + c.reason + ".;");
    EXPECT_EQ(report["lamp"], "0");
    EXPECT_EQ(report["toggle"], "0");
    EXPECT_EQ(report["lists"], "0");
    EXPECT_EQ(report["playedOn"], "1");
    EXPECT_EQ(report["underruns"], "0");

    const std::string bytes = testing_support::readFile(take);
    ASSERT_GE(bytes.size(), 44u);
    const std::int64_t stated = u32At(bytes, 40) / 4;
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), 44 + stated * 4) << "the header states the frames in the file";
    EXPECT_EQ(u32At(bytes, 4), u32At(bytes, 40) + 36);
    EXPECT_EQ(std::to_string(stated), report["framesWritten"]);
    EXPECT_GT(stated, 44100) << "a second and more was recorded";
    std::cout << c.what << ": stopped after " << report["framesWritten"] << " frames; the file holds "
              << (bytes.size() - 44) / 4 << " frames, its header states " << stated << std::endl;
    if (c.sizeLimit) {
        EXPECT_LE(static_cast<std::int64_t>(bytes.size()), fileSizeLimit);
        EXPECT_GT(static_cast<std::int64_t>(bytes.size()), fileSizeLimit - 4 * 4096 * 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Recorder, FullDisk,
                         ::testing::Values(FullDiskCase{"FileSizeLimit", true, "the file has grown larger than the system allows"},
                                           FullDiskCase{"NoSpaceLeft", false, "the disk is full"}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& info) { return std::string(info.param.what); });

}  // namespace

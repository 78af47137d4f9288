// The two output slots: opening, failing, reopening with the taps carried
// over in order, and taps that wait while a slot is empty.
#include "AppTestSupport.h"

#include "app/recording/Recorder.h"
#include "app/settings/VelkarnStartUpValues.h"
#include "app/settings/VelkarnStartUpValues3.h"
#include "audio/output/AudioSink.h"
#include "audio/output/Motor.h"
#include "audio/deck/Songs.h"
#include "audio/deck/TrackAudio.h"
#include "audio/deck/TrackInfo.h"
#include "scope/Scope.h"

#include <cstring>

using app_test::AppTest;
using app_test::boxes;

namespace {

// Copies the taps attached to a device, in attach order, into a vector; listSinks fills the fixed
// array of Motor::maxSinks entries and sets count, so the device must not be null.
std::vector<AudioSink*> sinksOf(Motor* device) {
    AudioSink* sinks[Motor::maxSinks];
    std::int32_t count = 0;
    device->listSinks(sinks, count);
    return std::vector<AudioSink*>(sinks, sinks + count);
}

// One open failure case: which kind of device to open, the device name passed to openOutputDevice,
// and the single message box the failure must produce.
struct OpenFailure {
    bool directSound;
    const char* name;
    const char* box;
};

class OpenFailures : public AppTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailures, ADeviceThatCannotOpenIsReportedAndLeavesTheSlotEmpty) {
    const OpenFailure& c = GetParam();
    Velkarn& app = start();
    Recorder* recorder = app.recorder();
    // The recorder starts attached to the slot 0 device, so finding it detached later shows the
    // failed open removed that device.
    ASSERT_EQ(recorder->device(), app.output(0));
    // The DirectSound case fails at buffer creation and the WaveOut case at opening.
    if (c.directSound) {
        fake->failures.createBuffer = true;
    } else {
        fake->failures.openWaveOut = true;
    }
    app.openOutputDevice(0, c.directSound, c.name, 50.0f);
    EXPECT_FALSE(app.hasOutputDevice(0));
    EXPECT_EQ(boxes(), std::vector<std::string>{c.box});
    // The taps of the device it replaced wait, detached, for the next one.
    EXPECT_EQ(recorder->device(), nullptr);
    EXPECT_EQ(app.waitingSinks(0), std::vector<AudioSink*>{recorder});
    // Start and stop on the empty slot do nothing.
    app.startOutputDevice(0);
    app.stopOutputDevice(0);

    // Resetting every fake failure to its default lets the reopen succeed.
    fake->failures = platform::audio::FakeFailures{};
    // A good device in the empty slot takes the waiting taps and clears the waiting list.
    app.openOutputDevice(0, false, "Fake Wave", 50.0f);
    ASSERT_TRUE(app.hasOutputDevice(0));
    EXPECT_EQ(recorder->device(), app.output(0));
    EXPECT_EQ(sinksOf(app.output(0)), std::vector<AudioSink*>{recorder});
    EXPECT_TRUE(app.waitingSinks(0).empty());
}

INSTANTIATE_TEST_SUITE_P(Velkarn, OpenFailures,
                         ::testing::Values(OpenFailure{true, "Fake Sound",
                                                       "Device Trouble|Could not open DirectSoundOut device."},
                                           OpenFailure{false, "Fake Wave",
                                                       "Device Trouble|Could not open WaveOut device."}),
                         [](const ::testing::TestParamInfo<OpenFailure>& info) {
                             // The two parameters differ in directSound, so each instance gets a
                             // distinct name.
                             return std::string(info.param.directSound ? "DirectSoundOut" : "WaveOut");
                         });

TEST_F(AppTest, AReopenedOutputCarriesItsTapsInOrder) {
    Velkarn& app = start();
    Scope* scope = app.openScope();
    Motor* first = app.output(0);
    ASSERT_EQ(sinksOf(first), (std::vector<AudioSink*>{app.recorder(), scope}));
    // The loop alternates the device kind on each reopen, so taps must survive a switch in both
    // directions and keep the order recorder, then scope.
    for (bool directSound : {true, false, true}) {
        app.openOutputDevice(0, directSound, directSound ? "Fake Sound" : "Fake Wave", 20.0f);
        ASSERT_TRUE(app.hasOutputDevice(0));
        EXPECT_EQ(app.output(0)->isWaveOut(), !directSound);
        EXPECT_EQ(sinksOf(app.output(0)), (std::vector<AudioSink*>{app.recorder(), scope}));
        EXPECT_EQ(scope->device(), app.output(0));
        EXPECT_EQ(app.recorder()->device(), app.output(0));
    }
    // Successful reopens show no message box at all.
    EXPECT_TRUE(boxes().empty());
}

TEST_F(AppTest, WithoutAMainOutputTheTapsWaitForOne) {
    VelkarnStartUpValues startUp;
    // The start-up values are saved before start() so that the start-up open reads them; with
    // createBuffer failing, type 1 gives the DirectSoundOut message.
    startUp.outputType = 1;
    std::strcpy(startUp.outputDevice, "Fake Sound");
    startUp.save();
    fake->failures.createBuffer = true;
    Velkarn& app = start();
    // The failure is cleared only after start(), so just the start-up open fails.
    fake->failures = platform::audio::FakeFailures{};
    EXPECT_FALSE(app.hasOutputDevice(0));
    EXPECT_EQ(boxes(), std::vector<std::string>{"Device Trouble|Could not open DirectSoundOut device."});
    Scope* scope = app.openScope();
    // A scope opened while the slot is empty queues behind the recorder.
    EXPECT_EQ(app.waitingSinks(0), (std::vector<AudioSink*>{app.recorder(), scope}));

    // A closed scope leaves the waiting list.
    app.closeScope();
    EXPECT_EQ(app.waitingSinks(0), std::vector<AudioSink*>{app.recorder()});
    scope = app.openScope();
    // The scope reopened after the close is the one that must end up attached.
    app.openOutputDevice(0, false, "Fake Wave", 50.0f);
    ASSERT_TRUE(app.hasOutputDevice(0));
    EXPECT_EQ(sinksOf(app.output(0)), (std::vector<AudioSink*>{app.recorder(), scope}));
    EXPECT_TRUE(app.waitingSinks(0).empty());
}

TEST_F(AppTest, TheSecondOutputOpensFromItsRecordAndCloses) {
    // The record is stored before start(), which opens slot 1 from it as a device that is not
    // WaveOut.
    app_test::storeSecondOutput(1, "Fake Sound");
    Velkarn& app = start();
    ASSERT_TRUE(app.hasOutputDevice(1));
    EXPECT_FALSE(app.output(1)->isWaveOut());
    // Slot 1 gets no taps; they stay on slot 0.
    EXPECT_TRUE(sinksOf(app.output(1)).empty());
    app.closeOutputDevice(1);
    EXPECT_FALSE(app.hasOutputDevice(1));
    // Closing an empty slot again, and starting or stopping it, change nothing, and slot 0 stays
    // open.
    app.closeOutputDevice(1);
    app.startOutputDevice(1);
    app.stopOutputDevice(1);
    EXPECT_FALSE(app.hasOutputDevice(1));
    EXPECT_TRUE(app.hasOutputDevice(0));
}

TEST_F(AppTest, StoppingTheSecondRenderersEndsThePreListen) {
    Velkarn& app = start();
    // Each deck's second renderer is started on that deck's songs so that both are running before
    // the stop.
    for (int d = 0; d < 2; ++d) app.second(d)->startThread(*app.songs(d), *app.trackInfo(), 0, 0);
    for (int d = 0; d < 2; ++d) EXPECT_TRUE(app.second(d)->running());
    // Only the second renderers stop; the playback renderer of each deck keeps running.
    app.stopSecondRenderers();
    for (int d = 0; d < 2; ++d) {
        EXPECT_FALSE(app.second(d)->running());
        EXPECT_TRUE(app.playback(d)->running());
    }
    app.stopSecondRenderers();  // nothing left to stop
}

}  // namespace

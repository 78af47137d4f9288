// The MIDI services: the fake's ports through the service (lists, delivery
// to a window, the start/stop gate, handles, output bytes and their times,
// failures), the names the lists show, the environment's choice of backend,
// and the real backend in a child process where no sequencer exists.
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/midi/FakeMidi.h"
#include "platform/midi/MidiNames.h"
#include "platform/midi/MidiService.h"

#include "Eventually.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <vector>

using namespace platform::midi;
using platform::Message;

namespace {

// Keeps every message handed to it, in arrival order; the tests read `received` only after
// dispatching the queue, so posted messages appear here only at dispatch.
class RecordingTarget : public platform::MessageTarget {
public:
    void handleMessage(const Message& message) override { received.push_back(message); }
    std::vector<Message> received;
};

// Lays out a short message with the status in bits 0–7, the first data byte in bits 8–15 and the
// second in bits 16–23; pack(0x90, 60, 100) gives 0x90 | 0x3C00 | 0x640000 = 0x643C90.
std::uint32_t pack(std::uint8_t status, std::uint8_t data1 = 0, std::uint8_t data2 = 0) {
    return status | std::uint32_t{data1} << 8 | std::uint32_t{data2} << 16;
}

// Each test gets a fresh FakeMidi with two inputs and two outputs, and the service calls below
// list and open exactly those ports.
class MidiLayer : public ::testing::Test {
protected:
    // The fake's ports are filled before the window is registered; the window handle is where
    // opened inputs post their messages.
    void SetUp() override {
        fake.inputs = {{"Keys"}, {"Pads"}};
        fake.outputs = {{"Synth"}, {"Clock Box"}};
        window = platform::registerWindow(&target);
    }
    // Queued messages are dispatched before the window is unregistered, so anything still posted
    // for it reaches `target` while that member still exists.
    void TearDown() override {
        platform::dispatchQueuedMessages();
        platform::unregisterWindow(window);
    }
    // Dispatches, then swaps the record out, so each call returns only what arrived since the
    // previous call and leaves `received` empty.
    std::vector<Message> delivered() {
        platform::dispatchQueuedMessages();
        std::vector<Message> taken;
        taken.swap(target.received);
        return taken;
    }
    FakeMidi fake;
    RecordingTarget target;
    platform::WindowHandle window = platform::noWindow;
};

// `midiInputName(2, ...)` asks for one past the last of the two inputs.
TEST_F(MidiLayer, ListsNameEachPortByIndexAndRefuseOthers) {
    ASSERT_EQ(midiInputCount(), 2u);
    ASSERT_EQ(midiOutputCount(), 2u);
    // The name starts non-empty so the refused index below shows it is cleared, not left as it
    // was.
    std::string name = "stale";
    EXPECT_EQ(midiInputName(1, name), midiOk);
    EXPECT_EQ(name, "Pads");
    EXPECT_EQ(midiOutputName(0, name), midiOk);
    EXPECT_EQ(name, "Synth");
    EXPECT_EQ(midiInputName(2, name), midiBadDeviceId);
    EXPECT_EQ(name, "");

    // A failing name query leaves the name empty, never the last one read.
    fake.outputs[1].failName = midiNoMemory;
    // The list is counted again after the fake changes, as every name query in these tests follows
    // a count.
    ASSERT_EQ(midiOutputCount(), 2u);
    name = "Synth";
    EXPECT_EQ(midiOutputName(1, name), midiNoMemory);
    EXPECT_EQ(name, "");

    // Each count lists anew: an unplugged port is gone at once.
    fake.inputs.pop_back();
    // Popping "Pads" leaves only "Keys", so the count drops to 1 and index 1 is now out of range.
    EXPECT_EQ(midiInputCount(), 1u);
    EXPECT_EQ(midiInputName(1, name), midiBadDeviceId);
}

TEST_F(MidiLayer, InputPostsOnlyBetweenStartAndStop) {
    ASSERT_EQ(midiInputCount(), 2u);
    MidiHandle handle = noMidiHandle;
    // Index 1 is "Pads", the port the injections below target.
    ASSERT_EQ(midiInputOpen(1, window, handle), midiOk);
    ASSERT_NE(handle, noMidiHandle);

    // `inject` reports 1 here, though nothing is posted, and 0 after close. Its count therefore
    // follows the port's open handles, not what reaches the window.
    EXPECT_EQ(fake.inject("Pads", pack(0xB0, 20, 127)), 1);  // open, not started: dropped
    ASSERT_EQ(midiInputStart(handle), midiOk);
    // Note-on at velocity 0 on the second channel; it is expected unchanged below, not rewritten
    // as a note-off.
    fake.inject("Pads", pack(0x91, 60, 0));
    fake.inject("Keys", pack(0xB0, 1, 1));  // another device, not open
    fake.inject("Pads", pack(0xF8));
    // From here until the restart, injected data is dropped: the control change sent next is
    // absent from the expected list.
    ASSERT_EQ(midiInputStop(handle), midiOk);
    fake.inject("Pads", pack(0xB0, 21, 5));
    ASSERT_EQ(midiInputStart(handle), midiOk);
    // Starting again after a stop resumes delivery; active sensing 0xFE is passed on.
    fake.inject("Pads", pack(0xFE));
    ASSERT_EQ(midiInputClose(handle), midiOk);
    EXPECT_EQ(fake.inject("Pads", pack(0xB0, 22, 6)), 0);

    struct Expected {
        std::uint32_t id;
        std::intptr_t lParam;
    };
    // Open and close frame the data with lParam 0. Only three data messages arrive: nothing from
    // before start, from "Keys", from the stopped gap or after close.
    const std::vector<Expected> expected = {
        {platform::midiInOpenMessage, 0},
        {platform::midiInDataMessage, static_cast<std::intptr_t>(pack(0x91, 60, 0))},
        {platform::midiInDataMessage, 0xF8},
        {platform::midiInDataMessage, 0xFE},
        {platform::midiInCloseMessage, 0},
    };
    const auto messages = delivered();
    ASSERT_EQ(messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Every message, open and close included, carries the registered window and the handle in
        // wParam.
        EXPECT_EQ(messages[i].window, window) << i;
        EXPECT_EQ(messages[i].id, expected[i].id) << i;
        EXPECT_EQ(messages[i].wParam, handle) << i;
        EXPECT_EQ(messages[i].lParam, expected[i].lParam) << i;
    }
}

// Three rounds of opening and closing both kinds; the shared set fails on any value handed out
// twice, across input and output too.
TEST_F(MidiLayer, HandlesAreNeverReusedAndStaleOnesAreRefused) {
    ASSERT_EQ(midiInputCount(), 2u);
    ASSERT_EQ(midiOutputCount(), 2u);
    std::set<MidiHandle> seen;
    for (int round = 0; round < 3; ++round) {
        MidiHandle in = noMidiHandle;
        MidiHandle out = noMidiHandle;
        ASSERT_EQ(midiInputOpen(0, window, in), midiOk);
        ASSERT_EQ(midiOutputOpen(0, out), midiOk);
        EXPECT_TRUE(seen.insert(in).second);
        EXPECT_TRUE(seen.insert(out).second);
        ASSERT_EQ(midiInputClose(in), midiOk);
        ASSERT_EQ(midiOutputClose(out), midiOk);
        // Once closed, every call on the old handle returns midiInvalidHandle, a second close
        // included.
        EXPECT_EQ(midiInputStart(in), midiInvalidHandle);
        EXPECT_EQ(midiInputClose(in), midiInvalidHandle);
        EXPECT_EQ(midiOutputShortMessage(out, 0xF8), midiInvalidHandle);
        EXPECT_EQ(midiOutputClose(out), midiInvalidHandle);
    }
    // An input handle is no output handle, nor the other way round.
    MidiHandle in = noMidiHandle;
    MidiHandle out = noMidiHandle;
    ASSERT_EQ(midiInputOpen(0, window, in), midiOk);
    ASSERT_EQ(midiOutputOpen(0, out), midiOk);
    EXPECT_EQ(midiOutputReset(in), midiInvalidHandle);
    EXPECT_EQ(midiInputStop(out), midiInvalidHandle);
    // These closes are cleanup; their results are not checked, but the open counts below show both
    // ports were released.
    midiInputClose(in);
    midiOutputClose(out);
    EXPECT_EQ(fake.openInputs(), 0);
    EXPECT_EQ(fake.openOutputs(), 0);
}

// Four threads inject into one started port at once; order between threads is free, but each
// thread's own order must hold.
TEST_F(MidiLayer, InjectionFromManyThreadsKeepsEachThreadsOrder) {
    ASSERT_EQ(midiInputCount(), 2u);
    MidiHandle handle = noMidiHandle;
    ASSERT_EQ(midiInputOpen(0, window, handle), midiOk);
    ASSERT_EQ(midiInputStart(handle), midiOk);
    constexpr int threads = 4;
    constexpr int perThread = 100;
    std::vector<std::thread> senders;
    // Thread t sends status 0xB0 + t, so the low nibble names the thread, and data1 counts 0 to
    // 99, all below 0x80.
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([this, t] {
            for (int i = 0; i < perThread; ++i) {
                fake.inject("Keys", pack(static_cast<std::uint8_t>(0xB0 + t), static_cast<std::uint8_t>(i), 0));
            }
        });
    }
    // All senders finish before the close, so all 400 injections happen while the input is
    // started.
    for (auto& sender : senders) sender.join();
    midiInputClose(handle);

    // next[c] is the value thread c must send next; each data message must match it and then raise
    // it by one.
    std::vector<int> next(threads, 0);
    int data = 0;
    for (const Message& message : delivered()) {
        if (message.id != platform::midiInDataMessage) continue;
        ++data;
        // The low nibble of lParam is the channel, that is the thread; bits 8–15 are that thread's
        // counter.
        const int channel = static_cast<int>(message.lParam & 0x0F);
        const int value = static_cast<int>((message.lParam >> 8) & 0xFF);
        EXPECT_EQ(value, next[channel]) << "thread " << channel;
        next[channel] = value + 1;
    }
    // No message is lost or doubled: 4 × 100 = 400 data messages.
    EXPECT_EQ(data, threads * perThread);
}

TEST_F(MidiLayer, OutputSendsTheBytesOfEachShortMessageWithItsTime) {
    // The virtual clock starts at 5000 ms and moves 21 ms after every case. Accepted messages
    // therefore carry distinct times; the third case is sent at 5042 ms, expected as 5,042,000,000
    // ns.
    platform::VirtualClock::enable(5000);
    ASSERT_EQ(midiOutputCount(), 2u);
    MidiHandle handle = noMidiHandle;
    // Index 1 is the output "Clock Box".
    ASSERT_EQ(midiOutputOpen(1, handle), midiOk);
    struct Case {
        std::uint32_t packed;
        MidiResult result;
        std::vector<std::uint8_t> bytes;  // sent when the result is midiOk
    };
    // Lengths of one, two and three bytes are accepted. Refused are a status below 0x80, the
    // system-exclusive bytes 0xF0 and 0xF7, and a data byte of 0x80 or more.
    const std::vector<Case> cases = {
        {0xF8, midiOk, {0xF8}},
        {0x00FFFFF8, midiOk, {0xF8}},  // bytes beyond the message's length are ignored
        {pack(0x90, 60, 100), midiOk, {0x90, 60, 100}},
        {pack(0xC3, 5), midiOk, {0xC3, 5}},
        {pack(0xD0, 7), midiOk, {0xD0, 7}},
        {pack(0xF2, 1, 2), midiOk, {0xF2, 1, 2}},
        {pack(0xF3, 9), midiOk, {0xF3, 9}},
        {pack(0xFE), midiOk, {0xFE}},
        {pack(0x3C, 60, 100), midiInvalidParameter, {}},  // a data byte in the status place
        {pack(0xF0, 1, 2), midiInvalidParameter, {}},     // system exclusive is no short message
        {pack(0xF7), midiInvalidParameter, {}},
        {pack(0x90, 0x80, 1), midiInvalidParameter, {}},  // a status byte in a data place
        {pack(0xB0, 1, 0x90), midiInvalidParameter, {}},
    };
    std::vector<std::vector<std::uint8_t>> expectedBytes;
    std::vector<std::int64_t> expectedTimes;
    for (const Case& c : cases) {
        EXPECT_EQ(midiOutputShortMessage(handle, c.packed), c.result) << std::hex << c.packed;
        // Only accepted messages reach the fake, so only they get expected bytes and times; the
        // clock still advances for refused ones.
        if (c.result == midiOk) {
            expectedBytes.push_back(c.bytes);
            // The cast comes before the multiplication so the nanosecond product is formed in 64
            // bits.
            expectedTimes.push_back(static_cast<std::int64_t>(platform::monotonicMs()) * 1000000);
        }
        platform::VirtualClock::advance(21);
    }
    // The reset is recorded by the fake as one more entry after the messages, hence the size check
    // of accepted + 1.
    ASSERT_EQ(midiOutputReset(handle), midiOk);
    ASSERT_EQ(midiOutputClose(handle), midiOk);
    platform::VirtualClock::disable();

    const auto sent = fake.sent();
    ASSERT_EQ(sent.size(), expectedBytes.size() + 1);
    for (std::size_t i = 0; i < expectedBytes.size(); ++i) {
        EXPECT_EQ(sent[i].bytes, expectedBytes[i]) << i;
        EXPECT_EQ(sent[i].timeNs, expectedTimes[i]) << i;
        EXPECT_EQ(sent[i].handle, handle);
        EXPECT_FALSE(sent[i].reset);
    }
    // The final entry is the reset, and no message before it is marked as one.
    EXPECT_TRUE(sent.back().reset);
}

// The expected table: 0x80–0xBF and 0xE0–0xEF take three bytes, 0xC0–0xDF take two. Among the
// system bytes, 0xF1 and 0xF3 take two, 0xF2 takes three, and 0xF4–0xF6 and 0xF8–0xFF take one.
// Data bytes, 0xF0 and 0xF7 take zero.
TEST_F(MidiLayer, LengthOfAShortMessageFollowsItsStatus) {
    for (int status = 0; status < 256; ++status) {
        int expected = 0;
        if (status >= 0x80 && status < 0xC0) expected = 3;
        if (status >= 0xC0 && status < 0xE0) expected = 2;
        if (status >= 0xE0 && status < 0xF0) expected = 3;
        if (status == 0xF1 || status == 0xF3) expected = 2;
        if (status == 0xF2) expected = 3;
        if (status == 0xF6 || status >= 0xF8 || status == 0xF4 || status == 0xF5) expected = 1;
        EXPECT_EQ(midiShortMessageLength(static_cast<std::uint8_t>(status)), expected) << std::hex << status;
    }
}

// A new FakeMidi per case keeps each scripted failure to its own case; the window is shared and
// only unregistered at the end.
TEST(MidiLayerFailures, AScriptedFailureComesBackFromItsCallOnly) {
    RecordingTarget target;
    const platform::WindowHandle window = platform::registerWindow(&target);
    const std::vector<std::pair<std::string, MidiResult>> cases = {
        {"inputOpen", midiAllocated},       {"inputStart", midiError},         {"inputStop", midiNoMemory},
        {"inputClose", midiError},          {"outputOpen", midiAllocated},     {"outputShortMessage", midiError},
        {"outputReset", midiInvalidHandle}, {"outputClose", midiNoMemory},
    };
    for (const auto& [call, code] : cases) {
        SCOPED_TRACE(call);
        FakeMidi fake;
        fake.inputs = {{"In"}};
        fake.outputs = {{"Out"}};
        ASSERT_EQ(midiInputCount(), 1u);
        ASSERT_EQ(midiOutputCount(), 1u);
        fake.fail({call, code, 1, 1});  // the second call of its kind fails, the others succeed

        std::map<std::string, std::vector<MidiResult>> results;
        // Three rounds put the failing round 1 between two succeeding ones, showing the failure
        // does not stick to later calls.
        for (int round = 0; round < 3; ++round) {
            MidiHandle in = noMidiHandle;
            MidiHandle out = noMidiHandle;
            results["inputOpen"].push_back(midiInputOpen(0, window, in));
            results["outputOpen"].push_back(midiOutputOpen(0, out));
            // A failed open leaves the handle as noMidiHandle, and a successful one never does.
            EXPECT_EQ(in == noMidiHandle, results["inputOpen"].back() != midiOk);
            EXPECT_EQ(out == noMidiHandle, results["outputOpen"].back() != midiOk);
            // After a failed open these calls receive noMidiHandle, which is why they are expected
            // to return midiInvalidHandle below.
            results["inputStart"].push_back(midiInputStart(in));
            results["inputStop"].push_back(midiInputStop(in));
            results["outputShortMessage"].push_back(midiOutputShortMessage(out, 0xF8));
            results["outputReset"].push_back(midiOutputReset(out));
            MidiResult closedIn = midiInputClose(in);
            // The retry is skipped when the open failed, since there is no handle to release; the
            // open counts at the end check that nothing stayed open.
            if (closedIn != midiOk && in != noMidiHandle) midiInputClose(in);  // the failure came once
            results["inputClose"].push_back(closedIn);
            MidiResult closedOut = midiOutputClose(out);
            if (closedOut != midiOk && out != noMidiHandle) midiOutputClose(out);
            results["outputClose"].push_back(closedOut);
        }
        // Only the failing call's second result differs; where an open
        // failed, the calls on its missing handle are refused as stale.
        const bool inputOpenFails = call == "inputOpen";
        const bool outputOpenFails = call == "outputOpen";
        for (const auto& [name, seen] : results) {
            for (int round = 0; round < 3; ++round) {
                MidiResult expected = midiOk;
                // The scripted call itself returns its code in round 1, including when it is an
                // open.
                if (name == call && round == 1) {
                    expected = code;
                } else if (round == 1 && inputOpenFails && name.rfind("input", 0) == 0) {
                    expected = midiInvalidHandle;
                } else if (round == 1 && outputOpenFails && name.rfind("output", 0) == 0) {
                    expected = midiInvalidHandle;
                }
                EXPECT_EQ(seen[round], expected) << name << " round " << round;
            }
        }
        // After every case, both kinds of port are closed again in the fake.
        EXPECT_EQ(fake.openInputs(), 0);
        EXPECT_EQ(fake.openOutputs(), 0);
    }
    // Dispatch before unregistering, so the open and close messages of all cases are taken off the
    // queue.
    platform::dispatchQueuedMessages();
    platform::unregisterWindow(window);
}

TEST_F(MidiLayer, AnOpenFailureOfOnePortAndAnUnknownIndexAreReported) {
    // Port 0 refuses to open with midiAllocated.
    fake.inputs[0].failOpen = midiAllocated;
    ASSERT_EQ(midiInputCount(), 2u);
    ASSERT_EQ(midiOutputCount(), 2u);
    // The handle starts at 77 to show that a failed open resets it to noMidiHandle.
    MidiHandle handle = 77;
    EXPECT_EQ(midiInputOpen(0, window, handle), midiAllocated);
    EXPECT_EQ(handle, noMidiHandle);
    // There are two inputs and two outputs, so input index 5 and output index 2 are both out of
    // range.
    EXPECT_EQ(midiInputOpen(5, window, handle), midiBadDeviceId);
    EXPECT_EQ(midiOutputOpen(2, handle), midiBadDeviceId);
    // A valid index with no window is refused as an invalid parameter, not as a bad device.
    EXPECT_EQ(midiInputOpen(1, platform::noWindow, handle), midiInvalidParameter);
    EXPECT_EQ(fake.openInputs(), 0);
    // No failed open posts anything, not even an open message.
    const auto messages = delivered();
    EXPECT_TRUE(messages.empty());
}

TEST(MidiErrorTexts, KnownCodesHaveTheirOwnTextAndOthersNone) {
    const std::vector<MidiResult> known = {midiOk,           midiError,   midiBadDeviceId, midiAllocated,
                                           midiInvalidHandle, midiNoDriver, midiNoMemory,   midiInvalidParameter};
    std::set<std::string> texts;
    for (MidiResult code : known) {
        std::string text;
        EXPECT_TRUE(midiErrorText(code, text)) << code;
        EXPECT_FALSE(text.empty()) << code;
        texts.insert(text);
    }
    // Distinct texts: no two known codes share a message.
    EXPECT_EQ(texts.size(), known.size());
    // Codes outside the known set return false and clear a non-empty string.
    for (MidiResult code : {3u, 8u, 64u, 0xFFFFFFFFu}) {
        std::string text = "stale";
        EXPECT_FALSE(midiErrorText(code, text)) << code;
        EXPECT_EQ(text, "");
    }
}

// A trailing " digits:digits" is removed only when a space precedes it, both sides have digits,
// and something is left before the space.
TEST(MidiNames, TheSequencerAddressIsDropped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
        {"USB Keys:USB Keys MIDI 1 20:0", "USB Keys:USB Keys MIDI 1"},
        {"Pads:Pads 128:15", "Pads:Pads"},
        {"Pads:Pads", "Pads:Pads"},
        {"Pads:Pads 20:", "Pads:Pads 20:"},
        {"Pads:Pads :0", "Pads:Pads :0"},
        {"Pads:Pads20:0", "Pads:Pads20:0"},  // no space before the address: part of the name
        {"20:0", "20:0"},
        {" 20:0", " 20:0"},  // nothing would be left
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(withoutSequencerAddress(raw), expected) << raw;
}

// `cutUtf8` keeps at most `limit` bytes but backs up to a character start. "a" + euro at limit 3
// splits the three-byte euro, so only "a" remains; two clefs at limit 7 keep one clef of four
// bytes.
TEST(MidiNames, NamesAreCutOnACharacterBoundary) {
    const std::string e = "\xC3\xA9";          // two bytes
    const std::string euro = "\xE2\x82\xAC";   // three bytes
    const std::string clef = "\xF0\x9D\x84\x9E";  // four bytes
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"abcdef", 4, "abcd"},
        {"abc", 4, "abc"},
        {"ab" + e, 3, "ab"},
        {"ab" + e, 4, "ab" + e},
        {"a" + euro, 2, "a"},
        {"a" + euro, 3, "a"},
        {"a" + euro, 4, "a" + euro},
        {clef + clef, 7, clef},
        {clef, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cutUtf8(c.text, c.limit), c.expected) << c.text << " " << c.limit;
}

// Repeats get " (n)" counted per name. The first 200-byte name is cut to the limit, and its repeat
// is cut 4 bytes shorter so " (2)" still fits.
TEST(MidiNames, ListedNamesAreUniqueAndFitTheLimit) {
    const std::string longName(200, 'x');
    const std::vector<std::string> names = {"Keys", "Keys", "Pads", "Keys", longName, longName};
    const auto unique = uniqueNames(names, maxMidiNameBytes);
    ASSERT_EQ(unique.size(), names.size());
    EXPECT_EQ(unique[0], "Keys");
    EXPECT_EQ(unique[1], "Keys (2)");
    EXPECT_EQ(unique[2], "Pads");
    EXPECT_EQ(unique[3], "Keys (3)");
    EXPECT_EQ(unique[4], std::string(maxMidiNameBytes, 'x'));
    // " (2)" is four bytes, so this name is exactly maxMidiNameBytes long.
    EXPECT_EQ(unique[5], std::string(maxMidiNameBytes - 4, 'x') + " (2)");
    EXPECT_EQ(std::set<std::string>(unique.begin(), unique.end()).size(), unique.size());
    for (const auto& name : unique) EXPECT_LE(name.size(), maxMidiNameBytes);

    // A name that already looks like a renamed one is taken as it is.
    const auto tricky = uniqueNames({"A (2)", "A", "A"}, maxMidiNameBytes);
    EXPECT_EQ(tricky, (std::vector<std::string>{"A (2)", "A", "A (3)"}));
}

// Each test sets the environment and then resets the service so the backend is chosen anew. The
// scoped variables are restored when the test body ends, before TearDown resets again, so later
// tests see the usual choice.
class MidiSelection : public ::testing::Test {
protected:
    void TearDown() override { resetMidiService(); }
};

TEST_F(MidiSelection, NoneListsNothingAndOpensNothing) {
    testing_support::ScopedEnvironment none("VELKARN_MIDI", "none");
    resetMidiService();
    EXPECT_EQ(midiInputCount(), 0u);
    EXPECT_EQ(midiOutputCount(), 0u);
    MidiHandle handle = noMidiHandle;
    // With nothing listed, index 0 is out of range for an open.
    EXPECT_EQ(midiOutputOpen(0, handle), midiBadDeviceId);
}

TEST_F(MidiSelection, FakeFromTheEnvironmentNamesItsPortsAndLogsWhatIsSent) {
    testing_support::TemporaryDirectory directory;
    const std::string log = directory.file("sent.txt");
    testing_support::ScopedEnvironment fake("VELKARN_MIDI", "fake");
    // Inputs come from the semicolon-separated list, in order.
    testing_support::ScopedEnvironment inputs("VELKARN_MIDI_FAKE_INPUTS", "One;Two;Three");
    // With the outputs variable removed, the fake lists two outputs of its own, named "Fake MIDI
    // Out n"; index 1 is "Fake MIDI Out 2".
    testing_support::ScopedEnvironment outputs("VELKARN_MIDI_FAKE_OUTPUTS", std::nullopt);
    testing_support::ScopedEnvironment logFile("VELKARN_MIDI_FAKE_LOG", log);
    resetMidiService();
    // The clock is enabled after the reset, at 2000 ms, so the first logged time is 2000000000 ns.
    platform::VirtualClock::enable(2000);
    ASSERT_EQ(midiInputCount(), 3u);
    ASSERT_EQ(midiOutputCount(), 2u);
    std::string name;
    ASSERT_EQ(midiInputName(2, name), midiOk);
    EXPECT_EQ(name, "Three");
    ASSERT_EQ(midiOutputName(1, name), midiOk);
    EXPECT_EQ(name, "Fake MIDI Out 2");
    MidiHandle handle = noMidiHandle;
    ASSERT_EQ(midiOutputOpen(1, handle), midiOk);
    ASSERT_EQ(midiOutputShortMessage(handle, 0xF8), midiOk);
    platform::VirtualClock::advance(14);
    ASSERT_EQ(midiOutputShortMessage(handle, pack(0xB2, 7, 64)), midiOk);
    ASSERT_EQ(midiOutputClose(handle), midiOk);
    platform::VirtualClock::disable();
    const std::string h = std::to_string(handle);
    // Each log line has the time in ns, the handle in decimal and the bytes as two-digit uppercase
    // hex. 14 ms later gives 2014000000; 7 and 64 appear as 07 and 40.
    EXPECT_EQ(testing_support::readFile(log), "2000000000 " + h + " F8\n2014000000 " + h + " B2 07 40\n");
}

TEST_F(MidiSelection, FakeFromTheEnvironmentRepeatsItsMessageIntoStartedInputs) {
    testing_support::ScopedEnvironment fake("VELKARN_MIDI", "fake");
    testing_support::ScopedEnvironment inputs("VELKARN_MIDI_FAKE_INPUTS", "One");
    // The fake sends this message again and again into every started input; two arrivals show it
    // repeats.
    testing_support::ScopedEnvironment repeat("VELKARN_MIDI_FAKE_REPEAT", "B0 07 40");
    resetMidiService();
    RecordingTarget target;
    const platform::WindowHandle window = platform::registerWindow(&target);
    MidiHandle handle = noMidiHandle;
    ASSERT_EQ(midiInputOpen(0, window, handle), midiOk);
    ASSERT_EQ(midiInputStart(handle), midiOk);
    int repeated = 0;
    // `received` is cleared on each pass, so each repeated message is counted once across polls.
    EXPECT_TRUE(testing_support::eventually([&] {
        platform::dispatchQueuedMessages();
        for (const Message& message : target.received) {
            if (message.id == platform::midiInDataMessage) {
                EXPECT_EQ(message.lParam, static_cast<std::intptr_t>(pack(0xB0, 7, 64)));
                ++repeated;
            }
        }
        target.received.clear();
        return repeated >= 2;
    }));
    ASSERT_EQ(midiInputClose(handle), midiOk);
    resetMidiService();  // the repeater ends with its backend
    platform::dispatchQueuedMessages();
    platform::unregisterWindow(window);
}

// The real backend, in a child process: without a sequencer, empty lists and
// not a line on stdout or stderr from RtMidi or ALSA.
TEST(MidiRealBackend, WithoutASequencerListsNothingAndStaysQuiet) {
    // The test is about a machine without a sequencer, so it is skipped where one exists.
    if (::access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
    testing_support::TemporaryDirectory directory;
    const std::string output = directory.file("output.txt");
    // The variable is removed so the child inherits no backend choice from the tests.
    testing_support::ScopedEnvironment backend("VELKARN_MIDI", std::nullopt);
    // The probe must exit with 0 and leave the output file empty.
    EXPECT_EQ(testing_support::runProgram({testing_support::inBuildTree(VELKARN_DEVICE_PROBE), "midi"}, output), 0);
    EXPECT_EQ(testing_support::readFile(output), "");
}

}  // namespace

// ---- The real backend on a sequencer (skipped where none exists) ---------

namespace sequencer {

// Requires read and write access, not just the existence that the check above tests.
bool present() { return ::access("/dev/snd/seq", R_OK | W_OK) == 0; }

// Polls until the condition holds or about ten seconds have passed: a peer
// process needs time to start, but nothing here measures speed.
template <typename Condition>
bool waitFor(Condition condition) {
    // 1000 polls of 10 ms each, plus one last check after the loop.
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// True when the last space-separated word holds a colon with digits on both sides and only digits
// and colons: "Pads 20:0" is true, "Pads 20:" and "Pads :0" are false.
bool endsWithAddress(const std::string& name) {
    const std::size_t space = name.rfind(' ');
    if (space == std::string::npos) return false;
    const std::string tail = name.substr(space + 1);
    const std::size_t colon = tail.find(':');
    return colon != std::string::npos && colon > 0 && colon + 1 < tail.size() &&
           tail.find_first_not_of("0123456789:") == std::string::npos;
}

// Returns the first index whose name contains `part`, or -1. Ports whose name query fails are
// skipped rather than ending the search.
int findPort(bool input, const std::string& part) {
    const unsigned count = input ? midiInputCount() : midiOutputCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string name;
        if ((input ? midiInputName(i, name) : midiOutputName(i, name)) != midiOk) continue;
        if (name.find(part) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace sequencer

TEST(MidiSequencer, APeersMessagesArriveAndNamesCarryNoAddress) {
    if (!sequencer::present()) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq)";
    testing_support::ScopedEnvironment backend("VELKARN_MIDI", std::nullopt);
    resetMidiService();
    testing_support::TemporaryDirectory directory;
    const std::string go = directory.file("go");
    const std::string done = directory.file("done");
    // The peer runs on its own thread while this test finds its port. The files `go` and `done`
    // are written after the input is started and after it is closed.
    std::thread peer([&] {
        testing_support::runProgram({::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3",
                                     testing_support::sourceDirectory() + "/tests/platform/midi_peer.py",
                                     "Velkarn Test Peer", go, done},
                                    directory.file("peer.txt"));
    });
    RecordingTarget target;
    const platform::WindowHandle window = platform::registerWindow(&target);
    int index = -1;
    // The index is assigned inside the condition, so it keeps the last search result once the wait
    // ends.
    EXPECT_TRUE(sequencer::waitFor([&] { return (index = sequencer::findPort(true, "Velkarn Test Peer")) >= 0; }));
    MidiHandle handle = noMidiHandle;
    if (index >= 0) {
        std::string name;
        ASSERT_EQ(midiInputName(static_cast<unsigned>(index), name), midiOk);
        EXPECT_FALSE(sequencer::endsWithAddress(name)) << name;
        EXPECT_EQ(midiInputOpen(static_cast<unsigned>(index), window, handle), midiOk);
        EXPECT_EQ(midiInputStart(handle), midiOk);
    }
    testing_support::writeFile(go, "");
    std::vector<std::intptr_t> data;
    // `received` is not cleared here, so `data` is rebuilt on each pass from everything so far,
    // keeping only this handle's data. A timeout is caught by the check on `data` at the end.
    sequencer::waitFor([&] {
        platform::dispatchQueuedMessages();
        data.clear();
        for (const Message& message : target.received) {
            if (message.id == platform::midiInDataMessage && message.wParam == handle) data.push_back(message.lParam);
        }
        return data.size() >= 2;
    });
    // Only a handle that was actually opened is closed.
    if (handle != noMidiHandle) midiInputClose(handle);
    testing_support::writeFile(done, "");
    peer.join();
    platform::dispatchQueuedMessages();
    platform::unregisterWindow(window);
    resetMidiService();
    // The note-on at velocity 0 arrives as it was sent; the listener reads it as a note-off.
    EXPECT_EQ(data, (std::vector<std::intptr_t>{static_cast<std::intptr_t>(pack(0xB0, 20, 127)),
                                                 static_cast<std::intptr_t>(pack(0x91, 60, 0))}));
}

TEST(MidiSequencer, ClockBytesReachAPeerAcrossCloseAndReopen) {
    if (!sequencer::present()) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq)";
    testing_support::ScopedEnvironment backend("VELKARN_MIDI", std::nullopt);
    resetMidiService();
    testing_support::TemporaryDirectory directory;
    const std::string dump = directory.file("dump.txt");
    // `timeout 5` ends aseqdump, so the join returns and the dump holds what it printed.
    std::thread peer([&] { testing_support::runProgram({"timeout", "5", "aseqdump"}, dump); });
    int index = -1;
    // aseqdump is looked for among outputs, the side this test sends to.
    EXPECT_TRUE(sequencer::waitFor([&] { return (index = sequencer::findPort(false, "aseqdump")) >= 0; }));
    int clocks = 0;
    // Two separate open, send, close rounds on the same index; none runs if the port was not
    // found.
    for (int round = 0; round < 2 && index >= 0; ++round) {
        MidiHandle handle = noMidiHandle;
        ASSERT_EQ(midiOutputOpen(static_cast<unsigned>(index), handle), midiOk) << round;
        EXPECT_EQ(midiOutputShortMessage(handle, 0xF8), midiOk);
        EXPECT_EQ(midiOutputClose(handle), midiOk);
        ++clocks;
    }
    peer.join();
    resetMidiService();
    const std::string text = testing_support::readFile(dump);
    int seen = 0;
    // Searching on from at + 1 counts each "Clock" once.
    for (std::size_t at = text.find("Clock"); at != std::string::npos; at = text.find("Clock", at + 1)) ++seen;
    EXPECT_EQ(seen, clocks) << text;
    // Two clocks sent also shows the port was found; with no port, both counts stay 0 and only
    // this check fails.
    EXPECT_EQ(clocks, 2);
}

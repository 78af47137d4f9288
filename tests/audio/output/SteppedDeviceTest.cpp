// Both devices on the null device stepped by the virtual clock: one block
// per period, whole and in order.
#include "AudioTestSupport.h"

#include "TestEnvironment.h"
#include "audio/output/DirectSoundOut.h"
#include "audio/output/WaveOut.h"
#include "platform/Clock.h"
#include "platform/audio/NullAudio.h"

#include <gtest/gtest.h>

#include <bit>
#include <sstream>

using namespace audio_test;
using platform::audio::NullAudio;

namespace {

// Fixture run once for each pairing of device kind and latency. It opens devices through
// FakeDevices onto the null audio backend and remembers the stream each open created. open must
// therefore come before captured or underruns, which read the stream whose id is held in `stream`.
class SteppedDevice : public SteppedAudioTest,
                      public ::testing::WithParamInterface<std::tuple<DeviceKind, float>> {
protected:
    DeviceKind kind() const { return std::get<0>(GetParam()); }
    float latency() const { return std::get<1>(GetParam()); }
    // A latency of 50 gives 2205 frames a period, which is 50 ms at 44100 Hz. Any other latency,
    // here only 1, gives 44 frames.
    int frames() const { return latency() == 50.0f ? 2205 : 44; }
    // Period length in nanoseconds, rounded up. 2205 frames comes out at exactly 50000000, while
    // 44 frames gives 44e9 / 44100 = 997732.4, which rounds up to 997733.
    std::int64_t periodNs() const { return (frames() * 1000000000LL + 44099) / 44100; }

    std::unique_ptr<Motor> open(AudioClient* producer) {
        // The stream id is read straight after the open, so it names the stream this device
        // created and not an earlier test's stream.
        auto device = devices.open(kind(), format, latency(), producer);
        stream = NullAudio::newestStream();
        return device;
    }
    std::vector<Period> captured(const std::vector<const PatternProducer*>& producers, std::int64_t upTo) {
        // Splits the bytes the null stream captured into periods of frames() each and matches them
        // against the given producers' patterns, up to block upTo.
        return readPeriods(NullAudio::capturedBytes(stream), format, frames(), producers, upTo);
    }
    std::int64_t underruns() const { return NullAudio::stream(stream)->underruns; }

    FakeDevices devices;
    FormatAudio format;
    int stream = 0;
};

// Renders periods as "b<seed>:<block>", "silence" or "torn", each followed by a space, so a failed
// assertion prints the whole played sequence. For example, seed 1 block 3 gives "b1:3 ".
std::string describe(const std::vector<Period>& periods) {
    std::ostringstream text;
    for (const Period& p : periods) {
        text << (p.kind == Period::Block ? "b" + std::to_string(p.seed) + ":" + std::to_string(p.block)
                                         : p.kind == Period::Silence ? "silence" : "torn")
             << " ";
    }
    return text.str();
}

TEST_P(SteppedDevice, OneBlockPerPeriodTheFirstTwoOnTheCallersThread) {
    PatternProducer producer;
    auto device = open(&producer);
    // One half of the DirectSound buffer and one WaveOut block each hold a period of frames() * 4
    // bytes. For 44 frames that is 176 bytes, in a 352-byte buffer with notifications at 0 and
    // 176.
    const int halfBytes = frames() * 4;
    if (kind() == DeviceKind::DirectSound) {
        EXPECT_TRUE(devices.fake.called("createBuffer " + std::to_string(2 * halfBytes)));
        EXPECT_TRUE(devices.fake.called("setNotificationPositions 0 " + std::to_string(halfBytes)));
        EXPECT_EQ(static_cast<DirectSoundOut&>(*device).halfBytes(), halfBytes);
    } else {
        EXPECT_EQ(static_cast<WaveOut&>(*device).blockBytes(), halfBytes);
    }

    // start renders two blocks on the calling thread before playback begins. After that, each
    // advanced period renders one more block, always on the same other thread.
    device->start();
    EXPECT_EQ(producer.blocks(), 2);
    EXPECT_EQ(NullAudio::stream(stream)->periodFrames, frames());
    const int k = 6;
    advancePeriods(stream, k);
    EXPECT_EQ(producer.blocks(), k + 2);

    const auto threads = producer.threads();
    ASSERT_EQ(threads.size(), static_cast<std::size_t>(k + 2));
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[1], std::this_thread::get_id());
    for (int i = 2; i < k + 2; ++i) {
        EXPECT_NE(threads[i], std::this_thread::get_id()) << "block " << i;
        EXPECT_EQ(threads[i], threads[2]) << "block " << i;
    }

    // Eight blocks were rendered but only six periods played, so blocks 0 to 5 must appear whole
    // and in order, with the last two still queued.
    const auto periods = captured({&producer}, k + 2);
    ASSERT_EQ(periods.size(), static_cast<std::size_t>(k)) << describe(periods);
    for (int i = 0; i < k; ++i) {
        EXPECT_EQ(periods[i].kind, Period::Block) << describe(periods);
        EXPECT_EQ(periods[i].block, i) << describe(periods);
    }
    EXPECT_EQ(underruns(), 0);
}

TEST_P(SteppedDevice, StopEndsTheBlocksAndStartContinuesWithoutStaleAudio) {
    PatternProducer producer;
    auto device = open(&producer);
    device->start();
    // Two blocks at start plus three periods give 5 blocks. Blocks 3 and 4 were rendered but are
    // still queued when stop comes.
    advancePeriods(stream, 3);
    device->stop();
    EXPECT_EQ(producer.blocks(), 5);
    EXPECT_FALSE(producer.rendering());
    EXPECT_FALSE(NullAudio::stream(stream)->running);

    // Time goes on, nothing plays and nothing renders.
    platform::VirtualClock::advanceNs(5 * periodNs());
    EXPECT_EQ(producer.blocks(), 5);
    EXPECT_EQ(NullAudio::stream(stream)->periods, 3);

    if (kind() == DeviceKind::DirectSound) {
        const auto callsBefore = devices.fake.calls().size();
        // A repeated stop on a stopped DirectSound device must make no buffer calls at all.
        device->stop();
        EXPECT_EQ(devices.fake.calls().size(), callsBefore) << "a second stop reached the buffer";
    }

    // Restarting renders blocks 5 and 6 up front. The three periods that follow play 5, 6 and 7
    // and render up to block 10.
    device->start();
    EXPECT_EQ(producer.blocks(), 7);
    if (kind() == DeviceKind::DirectSound) {
        const auto callsBefore = devices.fake.calls().size();
        device->start();
        EXPECT_EQ(devices.fake.calls().size(), callsBefore) << "a start while playing reached the buffer";
        EXPECT_EQ(producer.blocks(), 7);
    }
    advancePeriods(stream, 3);

    // Blocks 3 and 4 were rendered before the stop and never played; no
    // header or half kept them for after it.
    const auto periods = captured({&producer}, 10);
    // The played sequence is 0, 1, 2 from before the stop, then 5, 6, 7 after it, with no gap
    // filled by the discarded 3 and 4.
    ASSERT_EQ(periods.size(), 6u) << describe(periods);
    const std::int64_t expected[] = {0, 1, 2, 5, 6, 7};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(periods[i].kind, Period::Block) << describe(periods);
        EXPECT_EQ(periods[i].block, expected[i]) << describe(periods);
    }
    EXPECT_EQ(underruns(), 0);
}

TEST_P(SteppedDevice, SetClientNeverSplitsABlock) {
    PatternProducer first(1);
    PatternProducer second(2);
    auto device = open(&first);
    device->start();
    advancePeriods(stream, 2);
    device->setClient(&second);
    advancePeriods(stream, 2);

    std::atomic<bool> done{false};
    std::thread switcher([&] {
        // Swaps the client as fast as it can while the periods advance, so a swap can land while a
        // block is being rendered.
        for (int i = 0; !done.load(); ++i) device->setClient(i % 2 == 0 ? &first : &second);
    });
    advancePeriods(stream, 12);
    done.store(true);
    switcher.join();
    device->stop();

    const auto periods = captured({&first, &second}, 20);
    ASSERT_EQ(periods.size(), 16u);
    // Indexed by seed: slots 1 and 2 track the two producers and slot 0 is unused. Each producer's
    // block numbers must rise strictly, so no block is repeated or played out of order.
    std::int64_t last[3] = {-1, -1, -1};
    for (const Period& period : periods) {
        ASSERT_EQ(period.kind, Period::Block) << describe(periods);
        EXPECT_GT(period.block, last[period.seed]) << describe(periods);
        last[period.seed] = period.block;
    }
    // Each producer counts only its own blocks. Together they rendered the 2 blocks from start
    // plus one per period, 16 periods in all.
    EXPECT_EQ(first.blocks() + second.blocks(), 2 + 16);
}

TEST_P(SteppedDevice, ReleaseWhilePlayingStopsThenDetachesInOrder) {
    PatternProducer producer;
    std::vector<std::string> log;
    std::mutex logMutex;
    // A sink that, when detached, records whether the stream had already stopped and the producer
    // was no longer rendering. This checks that release stops playback before any sink is let go.
    struct StoppedCheck : RecordingSink {
        using RecordingSink::RecordingSink;
        void detached(Motor* device) override {
            RecordingSink::detached(device);
            const auto record = NullAudio::stream(stream);
            // The record may be absent, and then the check counts as failed.
            stoppedFirst = record && !record->running && !producer->rendering();
        }
        int stream = 0;
        const PatternProducer* producer = nullptr;
        bool stoppedFirst = false;
    };
    StoppedCheck a("a", log, logMutex);
    StoppedCheck b("b", log, logMutex);
    StoppedCheck c("c", log, logMutex);
    auto device = open(&producer);
    for (StoppedCheck* sink : {&a, &b, &c}) {
        sink->stream = stream;
        sink->producer = &producer;
        device->addSink(sink);
    }
    device->start();
    advancePeriods(stream, 2);
    // Releasing the device while it plays must stop it, detach the sinks in the order they were
    // added, and close the stream.
    device.reset();

    ASSERT_GE(log.size(), 3u);
    // Only the last three log entries are compared, so entries logged earlier by the sinks do not
    // matter.
    const std::vector<std::string> tail(log.end() - 3, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"a detached", "b detached", "c detached"}));
    EXPECT_TRUE(a.stoppedFirst && b.stoppedFirst && c.stoppedFirst);
    EXPECT_TRUE(NullAudio::stream(stream)->closed);
}

// The bytes played at each width and channel count are the conversion
// table's, and the WAV capture carries the stream's format and length.
TEST_P(SteppedDevice, PlaysTheConversionTableAtEveryWidth) {
    const auto rows = referenceRows();
    testing_support::TemporaryDirectory directory;
    NullAudio::setCaptureDirectory(directory.path());
    std::vector<std::string> files;
    std::string expectedInfo;
    for (int bits : {16, 24, 32}) {
        std::vector<const ReferenceRow*> table;
        for (const auto& row : rows) {
            if (row.bits == bits) table.push_back(&row);
        }
        for (int channels : {1, 2}) {
            // Fills the buffers channel by channel and frame by frame, bit-casting each row's
            // input to a float. next keeps counting across channels and blocks and wraps around
            // the table, so the checks below can work out which row fed each sample.
            struct TableProducer : AudioClient {
                void render(Motor* device, float** buffers, std::int32_t count) override {
                    for (int c = 0; c < device->format()->channels; ++c) {
                        for (int f = 0; f < count; ++f) {
                            buffers[c][f] = std::bit_cast<float>((*table)[next++ % table->size()]->input);
                        }
                    }
                }
                const std::vector<const ReferenceRow*>* table = nullptr;
                std::size_t next = 0;
            } producer;
            producer.table = &table;
            FormatAudio wide(channels, 44100, bits);
            int opened = 0;
            {
                // The device lives only inside this block, so it is destroyed, and its stream
                // closed, before the captured bytes and the WAV file are read.
                auto device = devices.open(kind(), wide, latency(), &producer);
                opened = NullAudio::newestStream();
                device->start();
                advancePeriods(opened, 2);
                device->stop();
            }
            const auto bytes = NullAudio::capturedBytes(opened);
            const int sampleBytes = bits / 8;
            ASSERT_EQ(bytes.size(), static_cast<std::size_t>(2 * frames() * channels * sampleBytes));
            // The producer wrote channel by channel, the device interleaves.
            for (int block = 0; block < 2; ++block) {
                for (int f = 0; f < frames(); ++f) {
                    for (int c = 0; c < channels; ++c) {
                        // Position in the producer's write order: block, then channel, then frame.
                        // With 44 frames and 2 channels, block 1, channel 1, frame 0 is 88 + 44 +
                        // 0 = 132.
                        const std::size_t drawn =
                            static_cast<std::size_t>(block) * frames() * channels + c * frames() + f;
                        // Byte offset in the interleaved output: frame, then channel. At 16 bits
                        // the same sample sits at ((44 + 0) * 2 + 1) * 2 = 178.
                        const std::size_t at =
                            ((static_cast<std::size_t>(block) * frames() + f) * channels + c) * sampleBytes;
                        ASSERT_EQ(hexOf(bytes.data() + at, sampleBytes), table[drawn % table.size()]->bytes)
                            << bits << " bits, " << channels << " channels, block " << block << ", frame " << f;
                    }
                }
            }
            files.push_back(directory.file(std::to_string(opened) + ".wav"));
            // One line per capture, giving channels, bytes per sample, rate and frame count in the
            // order the script prints them. The script is run once over all six files.
            expectedInfo += std::to_string(channels) + " " + std::to_string(sampleBytes) + " 44100 " +
                            std::to_string(2 * frames()) + "\n";
        }
    }
    EXPECT_EQ(testing_support::runPython("audio/wav_info.py", files), expectedInfo);
}

TEST_P(SteppedDevice, EightBitOutputRendersNothingAndPlaysSilence) {
    PatternProducer producer;
    FormatAudio eightBit(2, 44100, 8);
    auto device = devices.open(kind(), eightBit, latency(), &producer);
    stream = NullAudio::newestStream();
    device->start();
    advancePeriods(stream, 3);
    device->stop();
    // The producer is never asked for 8-bit output. Three periods of 2 channels at one byte each
    // must all be 0x80, the midpoint of unsigned 8-bit samples.
    EXPECT_EQ(producer.blocks(), 0);
    const auto bytes = NullAudio::capturedBytes(stream);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(3 * frames() * 2));
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0x80; }));
}

INSTANTIATE_TEST_SUITE_P(BothDevices, SteppedDevice,
                         ::testing::Combine(::testing::Values(DeviceKind::DirectSound, DeviceKind::WaveOut),
                                            ::testing::Values(50.0f, 1.0f)),
                         [](const auto& info) {
                             // Suite names join the device kind's name with "_50ms" or "_1ms" for
                             // the four pairings.
                             return std::string(kindName(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) == 50.0f ? "_50ms" : "_1ms");
                         });

}  // namespace

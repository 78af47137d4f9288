/*
 * Records the output mix to a 16-bit WAV file by way of a ring buffer. On the output thread,
 * process copies each block into per-channel float rings under lock 3 and advances framesCopied_.
 * A writer thread running writerLoop calls writeOnce, which copies spans of the ring into the
 * stage buffers under the same lock, converts them outside it and appends them to the file, then
 * advances framesWritten_. The header at offset 0 is rewritten from framesWritten at stop, at the
 * limit, on close and once per second of audio. Every operation that touches the file first joins
 * the writer, which can end by itself at the limit or after a failed write.
 */
#include "app/recording/Recorder.h"

#include "audio/AlignedFloats.h"
#include "audio/FloatVectors.h"
#include "audio/output/Motor.h"
#include "audio/output/SampleConversion.h"
#include "framework/CriticalSections.h"
#include "framework/Log.h"
#include "framework/StringException.h"
#include "framework/Support.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

namespace {

// Samples are 16-bit, so a frame takes channels x 2 bytes (4 for stereo); the frame arithmetic and
// the buffer sizes below depend on this.
constexpr int bytesPerSample = 2;
// A writer that has caught up sleeps at most this long before it polls the ring again; stop cuts
// the wait short through wake_.
constexpr auto idleWait = std::chrono::milliseconds(50);
// The writer copies the ring out in pieces of at most this many frames, so
// the output thread never waits long for lock 3.
constexpr std::int32_t maxStageFrames = 4096;

// Lock 3 for the length of a scope.
class RingLock {
public:
    RingLock() { enterCriticalSection(3); }
    ~RingLock() { leaveCriticalSection(3); }
    RingLock(const RingLock&) = delete;
    RingLock& operator=(const RingLock&) = delete;
};

// Lowest byte first: value 0x0102 with bytes = 2 gives at[0] = 0x02 and at[1] = 0x01.
void putLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// The ring length is truncated: 44,100 Hz x 2.5 s gives 110,250 frames. A ringSeconds that yields
// zero frames or fewer is rejected below.
Recorder::Recorder(const FormatAudio& format, Motor* device, float ringSeconds, std::int64_t frameLimit)
    : ringFrames_(static_cast<std::int32_t>(static_cast<float>(format.sampleRate) * ringSeconds)),
      format_(format),
      frameLimit_(frameLimit) {
    if (!format.isCdFormat()) throw StringException("Recorder currently supports only CD format.");
    if (device != nullptr && !device->format()->equals(format)) {
        throw StringException("Motor does not use the specified format.");
    }
    if (ringFrames_ <= 0) throw StringException("Recorder needs a ring of at least one frame.");
    // A constructor that throws runs no destructor, so the blocks already allocated are released
    // here before the throw.
    for (int c = 0; c < format_.channels; ++c) {
        float* block = tryAllocateFloats(ringFrames_);
        if (block == nullptr) {
            for (float* allocated : ring_) releaseAligned(allocated);
            throw StringException("Not enough memory for the recorder.");
        }
        ring_.push_back(block);
    }
    // A short ring caps the stage: 0.05 s at 44,100 Hz is 2,205 frames, so the stage is 2,205
    // frames, not 4,096.
    stageFrames_ = std::min(ringFrames_, maxStageFrames);
    stageBlocks_.assign(static_cast<std::size_t>(stageFrames_) * static_cast<std::size_t>(format_.channels), 0.0f);
    // One contiguous block; channel c starts c x stageFrames_ floats in.
    for (int c = 0; c < format_.channels; ++c) stage_.push_back(stageBlocks_.data() + c * stageFrames_);
    // Sized for one stage piece of interleaved samples; the silence chunks in writeOnce reuse it,
    // so they are written stageFrames_ at a time.
    scratch_.assign(static_cast<std::size_t>(stageFrames_) * static_cast<std::size_t>(format_.channels) * bytesPerSample,
                    0);
    // The recorder registers only after every check and allocation has passed, so a throwing
    // constructor never leaves itself among the device's sinks.
    if (device != nullptr) {
        device->addSink(this);
        device_ = device;
    }
}

// stop drains and writes the header only while recording. The join covers a writer that stopped by
// itself, and the header is then written again here for a file left open while idle. A failure
// here is only logged.
Recorder::~Recorder() {
    stop();
    joinWriter();
    if (file_) {
        if (!writeHeader()) {
            logMessage(writeFailureText(fileName_, file_->lastError()), __FILE__, __LINE__);
        }
        closeFile();
    }
    // A destructor must not throw, so an error while leaving the device is swallowed.
    if (device_ != nullptr) {
        try {
            device_->removeSink(this);
        } catch (const StringException&) {
        }
    }
    for (float* block : ring_) releaseAligned(block);
}

// ---------------------------------------------------------------------------
// The device's side

void Recorder::process(Motor* /*device*/, const float* const* channels, std::int32_t frames) {
    if (frames <= 0) return;
    RingLock hold;
    // The flag is read under lock 3, and setRecordingFlag takes the same lock. Once the flag has
    // fallen, no block is mid-copy and framesCopied_ is final.
    if (!recording_.load(std::memory_order_relaxed)) return;
    const std::int64_t copied = framesCopied_.load(std::memory_order_relaxed);
    // A block longer than the ring leaves only its last ring of frames.
    const std::int32_t kept = std::min(frames, ringFrames_);
    // Ring 1000, copied 2500, a block of 1200: kept 1000, skipped 200, at = 2700 % 1000 = 700. So
    // first = 300 frames fill slots 700 to 999, and the other 700 wrap to slot 0.
    const std::int32_t skipped = frames - kept;
    const auto at = static_cast<std::int32_t>((copied + skipped) % ringFrames_);
    const std::int32_t first = std::min(kept, ringFrames_ - at);
    for (int c = 0; c < format_.channels; ++c) {
        const float* source = channels[c] + skipped;
        copyFloats(source, ring_[c] + at, first);
        if (kept > first) copyFloats(source + first, ring_[c], kept - first);
    }
    // The skipped frames are counted too, so the writer sees copied - ringFrames beyond what it
    // wrote and writes the gap as silence. The release pairs with the writer's acquire, making the
    // copied samples visible to it.
    framesCopied_.store(copied + frames, std::memory_order_release);
}

// The device is forgotten only when it is the one this recorder is on.
void Recorder::detached(Motor* device) {
    if (device == device_) device_ = nullptr;
}

void Recorder::attach(Motor* device) {
    if (device_ != nullptr && device_ != device) {
        try {
            device_->removeSink(this);
        } catch (const StringException&) {
        }
    }
    device_ = device;
    if (device == nullptr) return;
    AudioSink* sinks[Motor::maxSinks];
    std::int32_t count = 0;
    device->listSinks(sinks, count);
    // The sink list is checked first, so an attach to the device already in use does not register
    // the recorder twice.
    if (std::find(sinks, sinks + count, this) == sinks + count) device->addSink(this);
}

// ---------------------------------------------------------------------------
// Operations of the user-interface thread

bool Recorder::setFileName(const std::string& name, bool overwriteConfirmed) {
    // Stopping and joining come first, so no writer touches the file while it is closed. A failed
    // header goes through the failure path, which reopens the old name and so must run before
    // fileName_ changes.
    stop();
    joinWriter();
    if (file_ && !writeHeader()) stopAfterWriteFailure();
    closeFile();
    fileName_ = name;
    overwriteConfirmed_ = overwriteConfirmed;
    return true;
}

bool Recorder::start() {
    // The join collects a writer that ended by itself at the limit or after a failure.
    if (isRecording()) return false;
    joinWriter();
    // With a file still open (after a stop), start appends and keeps both counters.
    if (!file_) {
        // A recording of an earlier run (the default name is the same in
        // every run) is emptied only when the user says so.
        if (!overwriteConfirmed_ && fileHoldsData() && !askYesNo(overwriteCaption, overwriteQuestion)) return false;
        if (!openFile()) {
            showMessage("Cannot start recording.", "Cannot open " + platform::nativePath(fileName_) + ".");
            return false;
        }
        overwriteConfirmed_ = true;  // the file is this recorder's own now
        // The counters are zeroed before the header, so the new file's header states 0 frames.
        framesCopied_.store(0, std::memory_order_relaxed);
        framesWritten_.store(0, std::memory_order_release);
        if (!writeHeader()) {
            const std::string text = writeFailureText(fileName_, file_->lastError());
            // The file is closed on failure, so the next start tries to open it again.
            closeFile();
            logMessage(text, __FILE__, __LINE__);
            showMessage("Cannot start recording.", text);
            return false;
        }
    }
    // Set before the thread exists, so the writer alone touches it afterwards.
    lossLogged_ = false;
    stopWriter_.store(false, std::memory_order_relaxed);
    // The flag rises before the writer starts; frames copied in meanwhile are simply waiting when
    // it first runs.
    setRecordingFlag(true);
    try {
        writer_ = std::thread(&Recorder::writerLoop, this);
    } catch (const std::system_error&) {
        fatalError("Could not create thread.", __FILE__, __LINE__);
    }
    return true;
}

bool Recorder::stop() {
    if (!isRecording()) return false;
    setRecordingFlag(false);
    {
        std::lock_guard<std::mutex> hold(wakeMutex_);
        stopWriter_.store(true, std::memory_order_relaxed);
    }
    wake_.notify_all();
    joinWriter();
    // What the writer had not reached yet, then the header: a stopped
    // recording is complete on disk. A failed write ends the drain.
    if (file_) {
        while (file_ && framesWritten() < framesCopiedIn()) writeOnce();
        if (file_ && !writeHeader()) stopAfterWriteFailure();
    }
    return true;
}

bool Recorder::reset() {
    // A writer that stopped by itself may still be setting the file right.
    stop();
    // A writer that stopped by itself leaves recording_ false, so stop returns at once and the
    // join is still needed.
    joinWriter();
    if (!file_) return false;
    closeFile();
    if (!openFile()) {
        showMessage("Cannot reset recording.", "Cannot open " + platform::nativePath(fileName_) + ".");
        return false;
    }
    // The counters are cleared only after the open succeeds; on failure no file remains and the
    // counters are unchanged.
    framesCopied_.store(0, std::memory_order_relaxed);
    framesWritten_.store(0, std::memory_order_release);
    if (!writeHeader()) stopAfterWriteFailure();
    return true;
}

void Recorder::elapsedTime(int& hours, int& minutes, int& seconds, int& centiseconds) const {
    // Based on framesWritten, so the time shows what has reached the file, not what sits in the
    // ring.
    elapsedTimeOf(framesWritten(), format_.sampleRate, hours, minutes, seconds, centiseconds);
}

void Recorder::elapsedTimeOf(std::int64_t frames, std::int32_t sampleRate, int& hours, int& minutes, int& seconds,
                             int& centiseconds) {
    // At 44,100 Hz, 3,969,000 frames give c = 9,000 centiseconds, which is 0 h, 1 min, 30 s, 0 cs.
    const std::int64_t c = frames * 100 / sampleRate;
    hours = static_cast<int>(c / 360000);
    minutes = static_cast<int>(c / 6000 % 60);
    seconds = static_cast<int>(c / 100 % 60);
    centiseconds = static_cast<int>(c % 100);
}

std::string Recorder::limitText(std::int64_t frameLimit, std::int32_t sampleRate) {
    char text[96];
    // The default limit of 952,560,000 frames at 44,100 Hz is 21,600 s, printed as 6.000 hours.
    std::snprintf(text, sizeof text, "The maximum recording time [%.3f hours] has been reached.",
                  static_cast<double>(frameLimit) / sampleRate / 3600.0);
    return text;
}

std::string Recorder::writeFailureText(const std::string& path, int error) {
    return "Could not write to " + platform::nativePath(path) + ": " + platform::writeFailureReason(error) + ".";
}

std::array<std::uint8_t, Recorder::headerBytes> Recorder::header(const FormatAudio& format, std::int64_t frames) {
    platform::audio::WaveFormat record;
    format.toWaveFormat(record);
    // Truncated to 32 bits. 44,100 stereo 16-bit frames give 176,400 data bytes, and the RIFF
    // field below holds 176,436: everything after its own 8 bytes.
    const auto dataBytes = static_cast<std::uint32_t>(frames * (format.bitsPerSample / 8) * format.channels);
    std::array<std::uint8_t, headerBytes> bytes{};
    std::memcpy(bytes.data(), "RIFF", 4);
    putLittleEndian(bytes.data() + 4, dataBytes + 36, 4);
    std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    putLittleEndian(bytes.data() + 16, 16, 4);
    putLittleEndian(bytes.data() + 20, record.formatTag, 2);
    putLittleEndian(bytes.data() + 22, record.channels, 2);
    putLittleEndian(bytes.data() + 24, record.samplesPerSecond, 4);
    putLittleEndian(bytes.data() + 28, record.averageBytesPerSecond, 4);
    putLittleEndian(bytes.data() + 32, record.blockAlign, 2);
    putLittleEndian(bytes.data() + 34, record.bitsPerSample, 2);
    std::memcpy(bytes.data() + 36, "data", 4);
    putLittleEndian(bytes.data() + 40, dataBytes, 4);
    return bytes;
}

bool Recorder::writeFrames(platform::DiskFile& file, const float* const* channels, int channelCount,
                           std::int32_t from, std::int32_t count, std::uint8_t* scratch) {
    // An empty span writes nothing and counts as success.
    if (count <= 0) return true;
    const float* at[8];
    for (int c = 0; c < channelCount; ++c) at[c] = channels[c] + from;
    // Conversion to 16-bit interleaved samples goes into scratch, then one write of count x
    // channels x 2 bytes follows.
    interleaveSamples(at, channelCount, count, 16, scratch);
    return file.write(scratch, static_cast<std::size_t>(count) * static_cast<std::size_t>(channelCount) *
                                   bytesPerSample);
}

// ---------------------------------------------------------------------------
// The writer

void Recorder::joinWriter() {
    // This does nothing when no thread was started or it was already joined.
    if (writer_.joinable()) writer_.join();
}

void Recorder::writerLoop() {
    while (!stopWriter_.load(std::memory_order_relaxed)) {
        if (writerHook_) writerHook_(WriterPoint::Pass);
        bool caughtUp = false;
        // The limit is checked against framesWritten before each pass. stopAtLimit sets
        // stopWriter_, so the loop ends after it.
        if (framesWritten() >= frameLimit_) {
            stopAtLimit();
        } else {
            caughtUp = writeOnce();
        }
        // The writer sleeps only once it has caught up; otherwise it loops again at once.
        if (caughtUp) {
            std::unique_lock<std::mutex> hold(wakeMutex_);
            // The predicate returns at once if stop came before the wait; otherwise the writer
            // wakes on notify or after idleWait.
            wake_.wait_for(hold, idleWait, [this] { return stopWriter_.load(std::memory_order_relaxed); });
        }
    }
}

void Recorder::stopAtLimit() {
    // Runs on the writer thread. The flag falls under lock 3, so framesCopied_ stops moving and
    // the drain below has a fixed end.
    setRecordingFlag(false);
    stopWriter_.store(true, std::memory_order_relaxed);
    // What was copied in before the flag fell, then the header. A failed
    // write stops the recording with its own box instead.
    while (file_ && framesWritten() < framesCopiedIn()) writeOnce();
    if (!file_) return;
    if (!writeHeader()) {
        stopAfterWriteFailure();
        return;
    }
    if (writerHook_) writerHook_(WriterPoint::Limit);
    showMessage("Recorder Stopped", limitText(frameLimit_, format_.sampleRate));
}

void Recorder::stopAfterWriteFailure() {
    // The text is taken before keepWhatReachedTheFile closes the file whose lastError it reports;
    // without a file the error is 0.
    const std::string text = writeFailureText(fileName_, file_ ? file_->lastError() : 0);
    setRecordingFlag(false);
    stopWriter_.store(true, std::memory_order_relaxed);
    keepWhatReachedTheFile();
    logMessage(text, __FILE__, __LINE__);
    if (writerHook_) writerHook_(WriterPoint::Failure);
    showMessage("Recorder Stopped", text);
}

void Recorder::keepWhatReachedTheFile() {
    // What the stream still held may or may not reach the disk as it
    // closes; the file is then taken as it is: its whole frames stay, the
    // header states them, and a later start appends to them.
    closeFile();
    std::int64_t frames = 0;
    file_.reset(platform::DiskFile::open(fileName_, platform::DiskFile::Mode::Update));
    if (file_) {
        const std::int64_t frameBytes = static_cast<std::int64_t>(format_.channels) * bytesPerSample;
        const std::int64_t size = file_->size();
        // Size 1,047 in stereo: (1,047 - 44) / 4 = 250 frames, so the file is cut to 1,044 bytes.
        // Any size of 44 or less gives 0 frames.
        frames = size > headerBytes ? (size - headerBytes) / frameBytes : 0;
        // Stored before writeHeader, which takes its frame count from framesWritten.
        framesWritten_.store(frames, std::memory_order_release);
        // Each on its own: a header that states the whole frames is right
        // even where a part of a frame could not be cut off.
        const bool cut = file_->truncate(headerBytes + frames * frameBytes);
        if (!writeHeader() || !cut) {
            logMessage("The end of " + platform::nativePath(fileName_) + " could not be set right.", __FILE__,
                       __LINE__);
        }
    } else {
        // Not this recorder's to empty any more: a later start asks first.
        overwriteConfirmed_ = false;
    }
    // Nothing of the ring is written any more.
    RingLock hold;
    // Both counters are set equal under lock 3, so every drain loop and writeOnce finds nothing
    // left. A later start on this open file appends after these frames.
    framesWritten_.store(frames, std::memory_order_release);
    framesCopied_.store(frames, std::memory_order_release);
}

bool Recorder::writeOnce() {
    // The acquire pairs with process's release, so the ring holds every frame up to target.
    const std::int64_t target = framesCopied_.load(std::memory_order_acquire);
    std::int64_t written = framesWritten_.load(std::memory_order_relaxed);
    if (target == written) return true;
    const std::int64_t frameBytes = static_cast<std::int64_t>(format_.channels) * bytesPerSample;
    while (written < target) {
        // The span is copied out under the lock, so the output thread never
        // overwrites frames while they are read; what it had already
        // overwritten is seen here and skipped.
        std::int64_t from = 0;
        std::int32_t count = 0;
        {
            RingLock hold;
            const std::int64_t copied = framesCopied_.load(std::memory_order_relaxed);
            // A ring lapped by the output no longer holds frames before copied - ringFrames. With
            // ring 1000, written 500 and copied 2000, from is 1000 and 500 frames are lost. The
            // clamp also keeps count at zero when from has passed target.
            from = std::max(written, copied - ringFrames_);
            count = static_cast<std::int32_t>(std::clamp<std::int64_t>(target - from, 0, stageFrames_));
            const auto at = static_cast<std::int32_t>(from % ringFrames_);
            // The span wraps like process's copy. When nothing wraps, count - first is 0 and the
            // second copy_n does nothing.
            const std::int32_t first = std::min(count, ringFrames_ - at);
            for (int c = 0; c < format_.channels; ++c) {
                std::copy_n(ring_[c] + at, first, stage_[c]);
                std::copy_n(ring_[c], count - first, stage_[c] + first);
            }
        }
        if (from > written) {
            // The ring was overwritten: what it lost becomes silence.
            if (!lossLogged_) {
                lossLogged_ = true;
                logMessage("Recorder fell a whole ring behind: " + std::to_string(from - written) +
                               " frames were lost and written as silence.",
                           __FILE__, __LINE__);
            }
            // Zero bytes are 16-bit silence. scratch_ is refilled here on every loss, because
            // writeFrames overwrites it with samples.
            std::fill(scratch_.begin(), scratch_.end(), std::uint8_t{0});
            for (std::int64_t left = from - written; left > 0;) {
                const std::int64_t now = std::min<std::int64_t>(left, stageFrames_);
                if (!file_->write(scratch_.data(), static_cast<std::size_t>(now * frameBytes))) {
                    stopAfterWriteFailure();
                    // Returning true after a failure lets writerLoop check stopWriter_, which the
                    // failure path has set, and end.
                    return true;
                }
                left -= now;
            }
        }
        if (!writeFrames(*file_, stage_.data(), format_.channels, 0, count, scratch_.data())) {
            stopAfterWriteFailure();
            return true;
        }
        // Past both the silence and the piece just copied.
        written = from + count;
    }
    // One flush per call, after all pieces, before the count that the header and elapsedTime read
    // moves on.
    if (!file_->flush()) {
        stopAfterWriteFailure();
        return true;
    }
    framesWritten_.store(written, std::memory_order_release);
    // Once per second of audio the header catches up with the frames just
    // handed to the system, so the file is a valid WAV at every moment.
    if (written - headerFrames_ >= format_.sampleRate && !writeHeader()) {
        stopAfterWriteFailure();
        return true;
    }
    // False when process added frames during this call; writerLoop then runs again without
    // sleeping.
    return written == framesCopied_.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------
// The file

bool Recorder::openFile() {
    // Opened for writing; start asks first when the named file already holds bytes.
    file_.reset(platform::DiskFile::open(fileName_, platform::DiskFile::Mode::Write));
    return file_ != nullptr;
}

// No header is written here; callers write it before they close.
void Recorder::closeFile() { file_.reset(); }

bool Recorder::writeHeader() {
    const std::int64_t frames = framesWritten();
    const auto bytes = header(format_, frames);
    // The seek back to the end makes the next frame write append. headerFrames_ moves only when
    // every step succeeds. Callers must have a file open.
    if (!file_->seek(0, SEEK_SET) || !file_->write(bytes.data(), bytes.size()) || !file_->seek(0, SEEK_END) ||
        !file_->flush()) {
        return false;
    }
    headerFrames_ = frames;
    return true;
}

bool Recorder::fileHoldsData() const {
    // A separate read-only handle; a file that does not exist gives null and so false.
    std::unique_ptr<platform::DiskFile> existing(platform::DiskFile::open(fileName_, platform::DiskFile::Mode::Read));
    return existing && existing->size() > 0;
}

void Recorder::setRecordingFlag(bool on) {
    // Taken under lock 3, so the flag never changes while process is copying a block.
    RingLock hold;
    recording_.store(on, std::memory_order_release);
}

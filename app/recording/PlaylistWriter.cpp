#include "app/recording/PlaylistWriter.h"

#include "app/recording/Recorder.h"
#include "framework/Log.h"
#include "framework/Support.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <cstdio>

namespace {

constexpr std::int64_t samplesPerSecond = 44100;

}  // namespace

PlaylistWriter::PlaylistWriter(int mode) : mode_(mode) {}

PlaylistWriter::~PlaylistWriter() = default;

void PlaylistWriter::setBaseName(const std::string& base) {
    running_ = false;
    file_.reset();
    elapsedOffset_ = 0;
    fileName_ = base + (mode_ == csv ? ".csv" : ".txt");
}

bool PlaylistWriter::openFile() {
    file_.reset(platform::DiskFile::open(fileName_, platform::DiskFile::Mode::Write));
    kept_ = 0;
    return file_ != nullptr;
}

bool PlaylistWriter::putHeader() {
    if (mode_ != csv || put(csvHeader)) return true;
    // The next start makes the file again, header first.
    file_.reset();
    return false;
}

void PlaylistWriter::start(std::int64_t sampleTime) {
    if (running_) return;
    if (!file_) {
        if (!openFile()) {
            showMessage("Cannot start recording playlist.", "Cannot open " + platform::nativePath(fileName_) + ".");
            return;
        }
        if (!putHeader()) return;
    }
    startTime_ = sampleTime;
    running_ = true;
}

void PlaylistWriter::stop(std::int64_t sampleTime) {
    if (running_) elapsedOffset_ += sampleTime - startTime_;
    running_ = false;
}

void PlaylistWriter::reset() {
    if (!file_) return;
    running_ = false;
    file_.reset();
    elapsedOffset_ = 0;
    if (!openFile()) {
        showMessage("Cannot reset playlist recording.", "Cannot open " + platform::nativePath(fileName_) + ".");
        return;
    }
    putHeader();
}

void PlaylistWriter::writeLine(int deck, std::int64_t sampleTime, const std::string& title, const std::string& artist,
                               const std::string& label) {
    if (!running_) return;
    const std::string line = mode_ == csv ? csvLine(title, artist, label)
                                          : textLine(deck, elapsedOffset_ + sampleTime - startTime_, title, artist, label);
    // A line that did not reach the file ends the run, as a failed write
    // stops the recorder: told once, and the next start goes on.
    if (!put(line)) stop(sampleTime);
}

std::string PlaylistWriter::textLine(int deck, std::int64_t elapsedSamples, const std::string& title,
                                     const std::string& artist, const std::string& label) {
    const std::int64_t seconds = elapsedSamples / samplesPerSecond;
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%d. [%2lld:%2lld:%2lld] ", deck + 1, static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return stamp + title + " | " + artist + " [ " + label + " ]\r\n";
}

std::string PlaylistWriter::csvLine(const std::string& title, const std::string& artist, const std::string& label) {
    return title + ";" + artist + ";" + label + "\r\n";
}

bool PlaylistWriter::put(const std::string& bytes) {
    // Handed to the system at once, so that a crash or a kill keeps every
    // line written before it.
    if (file_->write(bytes.data(), bytes.size()) && file_->flush()) {
        kept_ += static_cast<std::int64_t>(bytes.size());
        return true;
    }
    const std::string text = Recorder::writeFailureText(fileName_, file_->lastError());
    keepWholeLines();
    logMessage(text, __FILE__, __LINE__);
    showMessage("Playlist Stopped", text);
    return false;
}

void PlaylistWriter::keepWholeLines() {
    // A part of the line may have reached the file: it is cut back to the
    // lines that reached it whole, and the next run writes on after them.
    file_->cutTo(kept_);
}

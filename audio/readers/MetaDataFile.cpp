/*
 * Gives the song tools positioned reads from a file and a guarded rewrite of a target file, plus
 * helpers for their failure messages and the song's side files. MetaDataOutput writes, copies and
 * patches into a temporary file beside the target; close() must come before replaceTarget(), and
 * the target changes only when the rename succeeds. Until then the destructor deletes the
 * temporary, so a failed or abandoned rewrite leaves the old file in place. SideFiles holds the
 * "qrt" and "png" files found beside a song, and remove() deletes them.
 */
#include "audio/readers/MetaDataFile.h"

#include "framework/files/FileMemory.h"
#include "framework/image/Image.h"
#include "framework/StringException.h"
#include "framework/Support.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <tuple>
#include <cstdio>
#include <vector>

namespace {
// Caps the buffer copy() uses, however long the copied range is.
constexpr std::size_t copyPiece = 64 * 1024;
}

MetaDataInput::MetaDataInput(const std::string& path)
    : file_(platform::DiskFile::open(path, platform::DiskFile::Mode::Read)), path_(path) {
    if (!file_) throw StringException("Cannot open file " + path + ".");
}

// A negative position is refused before any seek; a failed seek or a short read gives false.
bool MetaDataInput::readAt(std::int64_t position, void* buffer, std::size_t count) {
    return position >= 0 && file_->seek(position, SEEK_SET) && file_->read(buffer, count);
}

void MetaDataInput::mustReadAt(std::int64_t position, void* buffer, std::size_t count) {
    if (!readAt(position, buffer, count)) throw StringException("Cannot read file " + path_ + ".");
}

MetaDataOutput::MetaDataOutput(std::string target)
    : target_(std::move(target)),
      temporary_(platform::temporaryBeside(target_)),
      file_(platform::DiskFile::open(temporary_, platform::DiskFile::Mode::Write)) {
    if (!file_) throw StringException("Cannot open file " + target_ + ": " + platform::writeFailureReason(errno) + ".");
}

// Runs on every exit, including a throw; the temporary is removed unless the rename over the
// target succeeded.
MetaDataOutput::~MetaDataOutput() {
    if (file_) file_->close();
    if (!replaced_) platform::removeFile(temporary_);
}

void MetaDataOutput::cannotWrite(int error) const {
    throw StringException("Cannot write file " + target_ + ": " + platform::writeFailureReason(error) + ".");
}

void MetaDataOutput::write(const void* bytes, std::size_t count) {
    // Throws before counting, so written_ holds only bytes actually written.
    if (count > 0 && !file_->write(bytes, count)) cannotWrite(file_->lastError());
    written_ += static_cast<std::int64_t>(count);
}

void MetaDataOutput::copy(MetaDataInput& input, std::int64_t position, std::int64_t count) {
    // The buffer is at least one byte, so a zero count still gets a valid buffer. For a count of
    // 200000, the pieces are 65536, 65536, 65536 and 3392 bytes.
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 1, copyPiece)));
    for (std::int64_t done = 0; done < count;) {
        const auto bytes = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(piece.size()), count - done));
        input.mustReadAt(position + done, piece.data(), bytes);
        write(piece.data(), bytes);
        done += static_cast<std::int64_t>(bytes);
    }
}

// Seeks back to the end afterwards so later writes still append; written_ is left unchanged.
void MetaDataOutput::patch(std::int64_t position, const void* bytes, std::size_t count) {
    if (!file_->seek(position, SEEK_SET) || !file_->write(bytes, count) || !file_->seek(0, SEEK_END))
        cannotWrite(file_->lastError());
}

void MetaDataOutput::close() {
    const bool synced = file_->sync();
    const bool closed = file_->close();
    // The error is taken before the reset, which also stops the destructor from closing a second
    // time.
    const int error = file_->lastError();
    file_.reset();
    if (!synced || !closed) cannotWrite(error);
}

bool MetaDataOutput::replaceTarget() {
    replaced_ = platform::replaceWithTemporary(temporary_, target_);
    return replaced_;
}

void MetaDataOutput::mustReplaceTarget() {
    if (!replaceTarget()) cannotWrite(errno);
}

std::string withExtension(const std::string& name, const char* extension) {
    // Drops the last three characters whatever they are, so "song.mp3" gives "song.qrt"; a name
    // shorter than three characters gives just the extension.
    return name.substr(0, name.size() >= 3 ? name.size() - 3 : 0) + extension;
}

void tellToolFailure(std::string* gathered, const char* caption, const std::string& text) {
    // When gathering, only the first failure is kept and later ones are dropped.
    if (gathered == nullptr) showMessage(caption, text);
    else if (gathered->empty()) *gathered = text;
}

bool songHeldBack(const std::string& song, const char* caption, std::string* gathered) {
    // When shown interactively, the song is never held back here; the open-file check comes before
    // the read-only one.
    if (gathered == nullptr) return false;
    const char* reason = platform::isOpenInThisProcess(song) ? songInUseReason
                         : !platform::mayWriteFile(song)     ? "The file is read-only."
                                                             : nullptr;
    if (reason == nullptr) return false;
    tellToolFailure(gathered, caption, reason);
    return true;
}

bool songTemporaryTaken(const std::string& song, const char* caption, std::string* gathered) {
    const std::string temporary = withExtension(song, "tmp");
    if (!platform::pathExists(temporary)) return false;
    tellToolFailure(gathered, caption, "please delete or rename " + temporary + ".");
    return true;
}

bool SideFiles::load(const std::string& song, const char* caption, std::string* gathered) {
    qrtPath = withExtension(song, "qrt");
    pngPath = withExtension(song, "png");
    hasQrt = platform::pathExists(qrtPath);
    hasPng = platform::pathExists(pngPath);
    // The QRT file is read first, and a failure there returns before the picture is read.
    for (auto [has, name, bytes] : {std::tuple{hasQrt, &qrtPath, &qrt}, std::tuple{hasPng, &pngPath, &png}}) {
        if (has && !platform::readWholeFile(*name, *bytes)) {
            tellToolFailure(gathered, caption, "Cannot open file " + *name + ".");
            return false;
        }
    }
    if (hasPng) {
        // Read as a deck reads it: a picture cut short, or not a picture at
        // all, would refuse the song once inside it.
        const int bytes = static_cast<int>(std::min<std::size_t>(png.size(), INT_MAX));
        FileMemory picture(bytes);
        if (bytes > 0) picture.write(png.data(), bytes);
        picture.seek(0);
        try {
            // The image is built only to test that it decodes, then discarded.
            Image{picture};
        } catch (const StringException& error) {
            tellToolFailure(gathered, caption,
                            "Cannot read the overview picture " + pngPath + ": " + error.message() +
                                " It is left beside the song.");
            // Clearing hasPng keeps remove() from deleting the unreadable picture; the load still
            // succeeds.
            hasPng = false;
            png.clear();
        }
    }
    return true;
}

void SideFiles::remove() const {
    // Only the files found by load() are removed.
    if (hasQrt) platform::removeFile(qrtPath);
    if (hasPng) platform::removeFile(pngPath);
}

/*
 * Adapts a platform::DiskFile to the File interface. The constructor resolves the path and opens
 * the handle, each member forwards to that handle, and the destructor closes it, logging rather
 * than throwing when the close fails.
 */
#include "framework/files/FileDisk.h"

#include "framework/Log.h"
#include "framework/files/ResourceArchive.h"
#include "framework/StringException.h"
#include "platform/FileSystem.h"

#include <cstdio>

std::string FileDisk::fullPath(const std::string& name, bool absolute) {
    // This is plain concatenation, so filesDirectory must end in a separator; resourceSettings'
    // default ends it with "/".
    return absolute ? name : resourceSettings().filesDirectory + name;
}

FileDisk::FileDisk(const std::string& name, bool absolute, bool write) {
    std::string path = fullPath(name, absolute);
    // A null handle means the open failed, and the exception names the resolved path rather than
    // the bare name.
    file_.reset(platform::DiskFile::open(path, write ? platform::DiskFile::Mode::Write : platform::DiskFile::Mode::Read));
    if (!file_) throw StringException("Cannot open file " + path + ".");
}

FileDisk::~FileDisk() {
    if (!file_->close()) logMessage("Cannot close file.", __FILE__, __LINE__);
}

std::int64_t FileDisk::size() {
    std::int64_t size = file_->size();
    if (size < 0) throw StringException("Cannot find out size of file.");
    return size;
}

std::int64_t FileDisk::position() { return file_->tell(); }

// A count of 0 gives false, not an empty success, so callers must skip the call for empty reads.
bool FileDisk::read(void* buffer, int count) { return count > 0 && file_->read(buffer, static_cast<std::size_t>(count)); }

bool FileDisk::write(const void* buffer, int count) {
    return count > 0 && file_->write(buffer, static_cast<std::size_t>(count));
}

bool FileDisk::skip(std::int64_t offset) { return file_->seek(offset, SEEK_CUR); }

// Negative offsets are refused here, before they reach the platform seek.
bool FileDisk::seek(std::int64_t offset) { return offset >= 0 && file_->seek(offset, SEEK_SET); }

bool FileDisk::exists(const std::string& name, bool absolute) {
    // Existence only means the path opens for reading. The handle is released when the unique_ptr
    // leaves scope.
    std::unique_ptr<platform::DiskFile> file(platform::DiskFile::open(fullPath(name, absolute), platform::DiskFile::Mode::Read));
    return file != nullptr;
}

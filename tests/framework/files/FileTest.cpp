/*
 * Exercises the File implementations: FileDisk over real files, FileMemory as a buffer of fixed
 * capacity, and transfers between a FileMemory and any other File, with or without a zero stuffed
 * after each 0xFF byte. FailingFile reads from a fixed content and accepts only a set number of
 * written bytes, so short sources and refusing targets can be forced. Disk faults come from the
 * platform fault hook, which the test clears again after use.
 */
#include "FrameworkTest.h"

#include "framework/files/FileDisk.h"
#include "framework/files/FileMemory.h"
#include "framework/StringException.h"
#include "platform/FileSystem.h"

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

using testing_support::TemporaryDirectory;

// A File whose reads and writes fail after a number of bytes.
class FailingFile : public File {
public:
    // content is what reads return; writable caps the total number of bytes that writes accept,
    // summed over all calls.
    FailingFile(std::string content, int writable) : content_(std::move(content)), writable_(writable) {}
    std::int64_t size() override { return static_cast<std::int64_t>(content_.size()); }
    std::int64_t position() override { return position_; }
    bool read(void* buffer, int count) override {
        // A read that would pass the end fails without copying or moving, so a short source makes
        // a transfer stop early.
        if (position_ + count > static_cast<int>(content_.size())) return false;
        std::memcpy(buffer, content_.data() + position_, static_cast<std::size_t>(count));
        position_ += count;
        return true;
    }
    bool write(const void* buffer, int count) override {
        // A write that would push the total past writable_ is refused whole: with a cap of 1, a
        // 3-byte write stores nothing.
        if (static_cast<int>(written.size()) + count > writable_) return false;
        written.append(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
        return true;
    }
    bool skip(std::int64_t) override { return false; }
    bool seek(std::int64_t) override { return false; }
    // Every accepted byte in order, for the tests to compare.
    std::string written;

private:
    std::string content_;
    int position_ = 0;
    int writable_;
};

// Copies the used bytes from the start of the buffer whatever the position, so the result is the
// whole stored content.
std::string bytesOf(FileMemory& file) {
    return std::string(reinterpret_cast<const char*>(file.data()), static_cast<std::size_t>(file.size()));
}

class Files : public FrameworkTest {};

// On disk a zero-byte write or read returns false; FileMemory's zero-byte read, further down,
// returns true.
TEST_F(Files, DiskFilesWriteReadAndSeek) {
    TemporaryDirectory directory;
    std::string path = directory.file("data.bin");
    {
        // The second flag true takes the path as given; false resolves it in the files directory,
        // as the next test shows. The third flag opens for writing. The block closes the file
        // before it is read back.
        FileDisk out(path, true, true);
        EXPECT_TRUE(out.write("\x12\x34\x56\x78tail", 8));
        EXPECT_FALSE(out.write("x", 0));
    }
    FileDisk in(path, true, false);
    EXPECT_EQ(in.size(), 8);
    // The bytes 12 34 56 78 are read most significant first, giving 0x12345678 and leaving the
    // position at 4.
    EXPECT_EQ(in.readBigEndianInt32(), 0x12345678);
    EXPECT_EQ(in.position(), 4);
    // A relative move back from 4 to 2, so the next read sees 56 78.
    EXPECT_TRUE(in.skip(-2));
    char two[2];
    EXPECT_TRUE(in.read(two, 2));
    EXPECT_EQ(std::string(two, 2), "\x56\x78");
    EXPECT_FALSE(in.read(two, 0));
    EXPECT_TRUE(in.seek(6));
    EXPECT_FALSE(in.read(two, 4));  // only 2 bytes left
    EXPECT_FALSE(in.seek(-1));
    EXPECT_TRUE(FileDisk::exists(path, true));
    EXPECT_FALSE(FileDisk::exists(directory.file("missing"), true));
}

TEST_F(Files, RelativeNamesComeFromTheFilesDirectory) {
    TemporaryDirectory directory;
    // Relative names are now looked up in this temporary directory.
    resourceSettings().filesDirectory = directory.path() + "/";
    testing_support::writeFile(directory.file("other.txt"), "hello");
    FileDisk file("other.txt", false, false);
    EXPECT_EQ(file.size(), 5);
    EXPECT_TRUE(FileDisk::exists("other.txt", false));
}

TEST_F(Files, DiskFailuresThrowOrLog) {
    TemporaryDirectory directory;
    std::string missing = directory.file("missing.wav");
    // A missing file throws a StringException that names the full path.
    EXPECT_STRING_EXCEPTION(FileDisk(missing, true, false), "Cannot open file " + missing + ".");
    // A directory is no file, whatever its name.
    std::string folder = directory.file("folder.wav");
    testing_support::makeDirectories(folder);
    EXPECT_STRING_EXCEPTION(FileDisk(folder, true, false), "Cannot open file " + folder + ".");
    EXPECT_FALSE(FileDisk::exists(folder, true));
    EXPECT_FALSE(FileDisk::exists(directory.file("missing.wav"), true));

    // Sizes and offsets of files past 2 GiB and past 4 GiB (sparse; a
    // six-hour recording is 3.8 GB): sizes, absolute and relative moves
    // and the bytes at the end.
    std::string big = directory.file("big");
    // 2147483648 is one past the largest signed 32-bit value, and 4294967296 + 3 is past the
    // unsigned 32-bit range, so any size or offset kept in 32 bits would wrap for these files.
    for (std::int64_t size : {std::int64_t{2147483648LL}, std::int64_t{4294967296LL + 3}}) {
        SCOPED_TRACE(size);
        int descriptor = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(descriptor, 0);
        // Writing three bytes that end exactly at size sets the file's length to size.
        ASSERT_EQ(::pwrite(descriptor, "end", 3, size - 3), 3);
        ::close(descriptor);
        FileDisk file(big, true, false);
        EXPECT_EQ(file.size(), size);
        ASSERT_TRUE(file.seek(size - 3));
        EXPECT_EQ(file.position(), size - 3);
        char end[3] = {};
        ASSERT_TRUE(file.read(end, 3));
        EXPECT_EQ(std::string(end, 3), "end");
        ASSERT_TRUE(file.seek(1));
        // From offset 1, a relative move of size - 4 lands on size - 3, so skip must also take
        // amounts beyond 32 bits.
        ASSERT_TRUE(file.skip(size - 4));
        EXPECT_EQ(file.position(), size - 3);
        EXPECT_FALSE(file.seek(-1));
    }

    // A failing close is logged and the program goes on.
    std::string path = directory.file("close.bin");
    // The hook fails an operation when it returns true. Only Close fails here, so the file opens
    // normally and the failure comes when the block ends.
    platform::setFileFaultHook([](platform::FileOperation operation, const std::string&) {
        return operation == platform::FileOperation::Close;
    });
    { FileDisk file(path, true, true); }
    // Cleared before the log is read, so no later file operation fails.
    platform::setFileFaultHook({});
    std::vector<std::string> texts = testing_support::logTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(": Cannot close file."), std::string::npos);
}

// A 20-byte write into a capacity of 16 stores the first 16 bytes and returns false, leaving size
// and position at 16. A seek may reach the used size but not go past it.
TEST_F(Files, MemoryFileStopsAtItsCapacityAndUsedSize) {
    FileMemory file(16);
    const char twenty[] = "0123456789abcdefghij";
    EXPECT_FALSE(file.write(twenty, 20));
    EXPECT_EQ(file.size(), 16);
    EXPECT_EQ(file.position(), 16);
    EXPECT_TRUE(file.seek(16));
    EXPECT_FALSE(file.seek(17));
    EXPECT_TRUE(file.seek(4));
    char buffer[20];
    EXPECT_FALSE(file.read(buffer, 20));  // only 12 remain
    // The failed read still copies the 12 bytes from offset 4 on and moves the position to the
    // end.
    EXPECT_EQ(std::string(buffer, 12), "456789abcdef");
    EXPECT_EQ(file.position(), 16);
    EXPECT_TRUE(file.read(buffer, 0));
}

// From 3, skip(-4) would reach -1 and fails without moving. skip(6) would reach 9, past the 8 used
// bytes, and also fails. skip(5) reaches 8 exactly, and skip(-8) then returns to 0.
TEST_F(Files, MovesBeforeTheStartFailAndLeaveThePosition) {
    FileMemory file(8);
    file.write("abcdefgh", 8);
    file.seek(3);
    EXPECT_FALSE(file.skip(-4));
    EXPECT_EQ(file.position(), 3);
    EXPECT_FALSE(file.seek(-1));
    EXPECT_EQ(file.position(), 3);
    EXPECT_FALSE(file.skip(6));
    EXPECT_TRUE(file.skip(5));
    EXPECT_EQ(file.position(), 8);
    EXPECT_TRUE(file.skip(-8));
}

TEST_F(Files, UnstuffingDropsTheZeroAfterEachFF) {
    // The source FF 00 00 FF FF 00 becomes FF 00 FF FF. The first 00 follows an FF and is dropped,
    // the second 00 follows a 00 and stays, the first FF of the pair is followed by FF so nothing
    // is dropped, and the last 00 is dropped. The return value is the 4 bytes stored.
    FailingFile source(std::string("\xFF\x00\x00\xFF\xFF\x00", 6), 0);
    FileMemory file(10);
    EXPECT_EQ(file.readFrom(source, 6, true), 4);
    EXPECT_EQ(bytesOf(file), std::string("\xFF\x00\xFF\xFF", 4));
}

TEST_F(Files, StuffingAddsAZeroAfterEachFF) {
    FileMemory file(4);
    file.write("\xFF\x01", 2);
    // stuffedSize counts one extra byte for each FF in the used content, so FF 01 gives 3.
    EXPECT_EQ(file.stuffedSize(), 3);
    file.seek(0);
    FailingFile target("", 100);
    // Writes the 2 source bytes as 3 stuffed bytes and advances the position by the 2 source
    // bytes.
    file.writeTo(target, 2, true);
    EXPECT_EQ(target.written, std::string("\xFF\x00\x01", 3));
    EXPECT_EQ(file.position(), 2);

    FileMemory plain(4);
    plain.write("\xFF\xFF\x02", 3);
    plain.seek(0);
    FailingFile copy("", 100);
    plain.writeTo(copy, 3, false);
    EXPECT_EQ(copy.written, "\xFF\xFF\x02");
    // stuffedSize depends only on the content, not on how the last transfer ran: FF FF 02 gives 5.
    EXPECT_EQ(plain.stuffedSize(), 5);
}

TEST_F(Files, TransfersReportTheirLimitsAndFailures) {
    FileMemory file(4);
    FailingFile source("abcdef", 0);
    // Reading 5 bytes into a capacity of 4 is refused before anything is read. The buffer is still
    // empty, so writing even 1 byte out of it reports missing data.
    EXPECT_STRING_EXCEPTION(file.readFrom(source, 5, false), "Buffer too small.");
    EXPECT_STRING_EXCEPTION(file.writeTo(source, 1, false), "Not enough data.");

    // A source that ends early: only the stored bytes count.
    FailingFile shortSource(std::string("\x01\x02\x03", 3), 0);
    // A stuffed read keeps each byte as it comes; 01 02 03 holds no FF, so all three are stored
    // before the fourth is missing, and the size stays 3.
    EXPECT_STRING_EXCEPTION(file.readFrom(shortSource, 4, true), "Unexpected end of file.");
    EXPECT_EQ(file.size(), 3);
    FileMemory other(8);
    FailingFile shortPlain("xy", 0);
    // A plain read of 4 from a 2-byte source stores nothing, so the size stays 0.
    EXPECT_STRING_EXCEPTION(other.readFrom(shortPlain, 4, false), "Unexpected end of file.");
    EXPECT_EQ(other.size(), 0);

    // A target that refuses.
    file.seek(0);
    // The target accepts only 1 byte, so a 3-byte transfer fails in both plain and stuffed mode.
    FailingFile refusing("", 1);
    EXPECT_STRING_EXCEPTION(file.writeTo(refusing, 3, false), "Cannot write file.");
    file.seek(0);
    FailingFile refusingStuffed("", 1);
    EXPECT_STRING_EXCEPTION(file.writeTo(refusingStuffed, 3, true), "Cannot write file.");

    // A negative capacity throws the same error as too small a buffer.
    EXPECT_STRING_EXCEPTION(FileMemory(-1), "Buffer too small.");
}

// 80 00 00 01 has its sign bit set and reads as the int whose unsigned value is 0x80000001. The
// two bytes left are too few for another word, so the second read throws.
TEST_F(Files, BigEndianWordsAndTheirEnd) {
    FileMemory file(6);
    file.write("\x80\x00\x00\x01\xAB\xCD", 6);
    file.seek(0);
    EXPECT_EQ(file.readBigEndianInt32(), static_cast<std::int32_t>(0x80000001u));
    EXPECT_STRING_EXCEPTION(file.readBigEndianInt32(), "Unexpected end of file.");
}

}  // namespace

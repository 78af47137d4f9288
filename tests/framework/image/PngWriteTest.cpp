/*
 * Checks the PNG writer on several fronts. It checks the exact chunk layout and CRCs of a small
 * file and a round trip through the reader for every alpha value. It also checks agreement with
 * ImageMagick's decoder, the texts thrown when file operations fail, and that a failed write
 * leaves the earlier file whole. File failures are injected through a platform file error hook,
 * which the tests set and then clear. A table test of paethPredictor closes the file.
 */
#include "FrameworkTest.h"
#include "ImageTestSupport.h"

#include "framework/image/Crc32.h"
#include "framework/image/Png.h"
#include "framework/StringException.h"
#include "platform/FileSystem.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

using image_test::Bytes;
using testing_support::TemporaryDirectory;

// Reads the four bytes at offset at as a big-endian 32-bit value, the form PNG uses for lengths
// and CRCs.
std::uint32_t bigEndianAt(const Bytes& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
           bytes[at + 3];
}

class PngWrite : public FrameworkTest {
protected:
    TemporaryDirectory directory;
};

TEST_F(PngWrite, TheFileHasOneHeaderOneDataChunkAndTheEnd) {
    // Bytes are given in B, G, R, A order, three pixels per row and two rows.
    std::unique_ptr<Image> image(image_test::imageFromBytes(
        3, 2, {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43, 14, 24, 34, 44, 15, 25, 35, 45}));
    const std::string path = directory.file("layout.png");
    image->writePng(path);
    const Bytes file = image_test::readBytes(path);
    // The file is 57 bytes plus the IDAT data: 8 for the signature, 25 for the IHDR chunk, 12 for
    // the IDAT's length, type and CRC, and 12 for IEND.
    ASSERT_GE(file.size(), 57u);
    const Bytes head(file.begin(), file.begin() + 29);
    // The signature, then length 13, IHDR, width 3, height 2, depth 8 and colour type 6. Zero
    // compression, filter and interlace methods follow.
    const Bytes expectedHead = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 3, 0, 0, 0, 2, 8, 6, 0, 0, 0};
    EXPECT_EQ(head, expectedHead);
    // The IHDR CRC covers the 17 bytes of type and data starting at offset 12.
    EXPECT_EQ(bigEndianAt(file, 29), computeCrc32(&file[12], 17, nullptr, 0));

    // The IDAT length is at 33, its type at 37, its data at 41, its CRC at 41+n and IEND at 45+n.
    const std::uint32_t n = bigEndianAt(file, 33);
    ASSERT_EQ(file.size(), 57u + n);
    EXPECT_EQ(std::memcmp(&file[37], "IDAT", 4), 0);
    // The CRC runs over the type and then the n data bytes, passed as two spans.
    EXPECT_EQ(bigEndianAt(file, 41 + n), computeCrc32(&file[37], 4, &file[41], static_cast<int>(n)));
    const Bytes end(file.begin() + 45 + n, file.end());
    EXPECT_EQ(end, (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));

    // Rows with filter 0 and pixels as red, green, blue, alpha.
    Bytes rows(2 * 13);
    // 2 rows x (1 filter byte + 3 pixels x 4 bytes) = 26 bytes.
    uLongf length = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &length, &file[41], n), Z_OK);
    ASSERT_EQ(length, rows.size());
    // Each pixel's first and third bytes swap, so 10,20,30,40 becomes 30,20,10,40.
    EXPECT_EQ(rows, (Bytes{0, 30, 20, 10, 40, 31, 21, 11, 41, 32, 22, 12, 42, 0, 33, 23, 13, 43, 34, 24, 14, 44, 35, 25, 15, 45}));
    // compressPngRows must give exactly the bytes written as IDAT data.
    EXPECT_EQ(compressPngRows(image->pixels(), 3, 2), Bytes(file.begin() + 41, file.begin() + 41 + n));
}

TEST_F(PngWrite, EveryAlphaValueSurvivesARoundTrip) {
    Bytes bgra;
    // The outer loop picks image row alpha and the inner variable runs over its two pixels. Each
    // row therefore holds one alpha value, and the colour bytes must come back exactly even at
    // alpha 0.
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int row = 0; row < 2; ++row) {
            bgra.insert(bgra.end(), {static_cast<std::uint8_t>(alpha * 7), static_cast<std::uint8_t>(255 - alpha),
                                     static_cast<std::uint8_t>(row * 99 + alpha), static_cast<std::uint8_t>(alpha)});
        }
    }
    std::unique_ptr<Image> image(image_test::imageFromBytes(2, 256, bgra));
    const std::string path = directory.file("alpha.png");
    image->writePng(path);
    std::unique_ptr<Image> back(new Image(path, true));
    EXPECT_EQ(back->width(), 2);
    EXPECT_EQ(back->height(), 256);
    EXPECT_TRUE(image_test::pixelBytes(*back) == bgra);
}

TEST_F(PngWrite, ImageMagickReadsTheSameBytes) {
    for (auto [width, height] : {std::pair{1, 1}, std::pair{13, 7}, std::pair{300, 20}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // The seed is the width.
        const Bytes rgba = image_test::pattern(width, height, 4, static_cast<unsigned>(width));
        std::unique_ptr<Image> image(image_test::imageFromBytes(width, height, image_test::patternAsBgra(rgba, 4)));
        const std::string path = directory.file("ours.png");
        const std::string raw = directory.file("decoded.rgba");
        image->writePng(path);
        // convert decodes the written file to raw RGBA, which is compared with the pattern before
        // its conversion to BGRA.
        ASSERT_EQ(testing_support::runProgram({"convert", path, "-depth", "8", "rgba:" + raw}), 0)
            << "ImageMagick's convert must be installed (scripts/install-deps.sh)";
        EXPECT_TRUE(image_test::readBytes(raw) == rgba);
    }
}

TEST_F(PngWrite, FailuresToOpenOrWriteAreThrownTexts) {
    Image image(40, 40, 1, 2, 3, 4);
    // The parent directories do not exist, so the open fails with the system's text for a missing
    // path.
    const std::string missing = directory.file("no/such/directory/out.png");
    EXPECT_STRING_EXCEPTION(image.writePng(missing),
                            "Cannot open " + missing + ": the system reported \"No such file or directory\".");
    // The disk is full: the writes fail, and the program goes on.
    const std::string full = directory.file("full.png");
    const std::string folder = directory.path() + "/";
    // The hook returns ENOSPC for writes to any path under the temporary directory and 0, meaning
    // no fault, otherwise. rfind from position 0 acts as a prefix test.
    platform::setFileErrorHook([folder](platform::FileOperation operation, const std::string& path) {
        return operation == platform::FileOperation::Write && path.rfind(folder, 0) == 0 ? ENOSPC : 0;
    });
    EXPECT_STRING_EXCEPTION(image.writePng(full), "Cannot write " + full + ": the disk is full.");
    platform::setFileFaultHook(nullptr);
    image.writePng(directory.file("after.png"));
    EXPECT_FALSE(image_test::readBytes(directory.file("after.png")).empty());
}

// A write that fails at any step leaves the picture that was there whole
// and no other file beside it; one that succeeds replaces it.
TEST_F(PngWrite, AFailedWriteKeepsThePictureThatWasThere) {
    // The widths 30 and 50 tell the two files apart when read back.
    const Image old(30, 20, 200, 100, 50, 255);
    const Image fresh(50, 20, 1, 2, 3, 255);
    const std::string path = directory.file("song.png");
    old.writePng(path);
    const Bytes before = image_test::readBytes(path);
    // Each row injects one errno at one file operation. Only a failed open gives "Cannot open";
    // the others give "Cannot write", with the errno in the program's words.
    const struct {
        const char* what;
        platform::FileOperation operation;
        int error;
        const char* text;
        const char* reason;  // the system's, in the program's words
    } cases[] = {
        {"no room for the new file", platform::FileOperation::Open, ENOSPC, "Cannot open ", "the disk is full"},
        {"the disk fills as it is written", platform::FileOperation::Write, ENOSPC, "Cannot write ", "the disk is full"},
        {"the file grows past the limit", platform::FileOperation::Write, EFBIG, "Cannot write ",
         "the file has grown larger than the system allows"},
        {"the flush to the disk fails", platform::FileOperation::Sync, EIO, "Cannot write ", "the disk reported an error"},
        {"the close fails", platform::FileOperation::Close, ENOSPC, "Cannot write ", "the disk is full"},
        {"the rename is refused", platform::FileOperation::Rename, EPERM, "Cannot write ", "access is denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Captures the case by reference; only the chosen operation fails.
        platform::setFileErrorHook([&c](platform::FileOperation operation, const std::string&) {
            return operation == c.operation ? c.error : 0;
        });
        // The expected text is prefix, path, ": ", reason and ".", for example "Cannot write " +
        // path + ": the disk is full.".
        EXPECT_STRING_EXCEPTION(fresh.writePng(path), c.text + path + ": " + c.reason + ".");
        // An empty hook removes the fault before the file is checked.
        platform::setFileErrorHook({});
        EXPECT_TRUE(image_test::readBytes(path) == before) << "the old picture is gone";
        std::vector<platform::DirectoryEntry> entries;
        ASSERT_TRUE(platform::listDirectory(directory.path(), entries));
        // Only song.png may remain in the directory, so any other file the failed write created
        // must be gone.
        ASSERT_EQ(entries.size(), 1u) << entries.back().name;
    }
    // With no hook set, the write replaces the file, and width 50 shows it is the new picture.
    fresh.writePng(path);
    std::unique_ptr<Image> back(new Image(path, true));
    EXPECT_EQ(back->width(), 50);
}

TEST(PaethPredictor, PicksTheNeighbourNearestTheLinearGuess) {
    struct Case {
        int left, up, upperLeft, expected;
    };
    // The guess is left+up-upperLeft. For {10,20,30}: guess 0, distances 10, 20, 30, so left wins.
    // For {255,0,128}: guess 127, distances 128, 127, 1, so upper-left wins. For {50,60,55}: guess
    // 55, distances 5, 5, 0, so upper-left wins.
    const Case cases[] = {
        {0, 0, 0, 0},       {10, 0, 0, 10},  // first row: the left neighbour
        {0, 10, 0, 10},     {10, 20, 10, 20}, {20, 10, 10, 20}, {10, 20, 30, 10},
        {100, 100, 0, 100}, {0, 255, 255, 0}, {255, 0, 128, 128}, {5, 5, 5, 5},
        {50, 60, 55, 55},
        {110, 80, 100, 80},  // up and upper-left equally near: up
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paethPredictor(static_cast<std::uint8_t>(c.left), static_cast<std::uint8_t>(c.up),
                                 static_cast<std::uint8_t>(c.upperLeft)),
                  c.expected)
            << c.left << " " << c.up << " " << c.upperLeft;
    }
}

}  // namespace

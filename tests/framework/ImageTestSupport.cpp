/*
 * Helpers for the image and PNG tests. SkinDirectory makes a temporary folder with images and the
 * dialog templates, points the resource settings at it with archive mode off and starts the file
 * system; its destructor shuts the file system down, so one object must outlive every read of its
 * skins. PngBuilder starts with the signature and appends chunks (length, type, data, CRC), while
 * chunkWithLength and raw let a test write malformed files. filteredRows and deflateBytes build
 * image data, and rowFilters reads the filter bytes back from the IDAT chunks.
 */
#include "ImageTestSupport.h"

#include "framework/image/Crc32.h"
#include "framework/files/FileMemory.h"
#include "framework/files/ResourceArchive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace image_test {

Bytes pixelBytes(const Image& image) {
    const std::uint8_t* pixels = image.pixels();
    // The count is rowStep times height, so any padding at the end of each row is part of the
    // result.
    return Bytes(pixels, pixels + static_cast<std::size_t>(image.rowStep()) * static_cast<std::size_t>(image.height()));
}

Image* imageFromBytes(int width, int height, const Bytes& bgra) {
    auto* image = new Image(width, height, 0, 0, 0, 0);
    // Copies bgra.size() bytes as given, so the caller sizes the bytes to width times height times
    // four.
    std::memcpy(image->pixels(), bgra.data(), bgra.size());
    return image;
}

int glyphMismatches(const Image& shown, int x, int y, const Image& glyph, int& judged) {
    auto level = [](Color c) { return (c.red + c.green + c.blue) / 3; };
    // Half the ink's lightness divides light from dark (a blank glyph has
    // no ink: half of mid grey then).
    int ink = 128;
    // The ink level is taken from the last pixel, in row order, whose alpha is at least 192; for
    // white ink it is 255, so screen pixels of level 127 or more count as light.
    for (int row = 0; row < glyph.height(); ++row) {
        for (int column = 0; column < glyph.width(); ++column) {
            if (glyph.getPixel(column, row).alpha >= 192) ink = level(glyph.getPixel(column, row));
        }
    }
    int mismatches = 0;
    for (int row = 0; row < glyph.height(); ++row) {
        for (int column = 0; column < glyph.width(); ++column) {
            const int alpha = glyph.getPixel(column, row).alpha;
            // With no inked pixel, ink stays 128 and the light threshold is 64.
            const bool light = level(shown.getPixel(x + column, y + row)) >= ink / 2;
            // Pixels with alpha from 65 to 191 are neither judged nor counted.
            if (alpha >= 192 || alpha <= 64) {
                ++judged;
                mismatches += light != (alpha >= 192);
            }
        }
    }
    return mismatches;
}

Bytes pattern(int width, int height, int channels, unsigned seed) {
    // A fixed seed gives the same bytes on every run, so expected images can be rebuilt.
    std::mt19937 random(seed);
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Example for x=2, y=1, c=0: 2*1*3 + 1*7 + 0 = 13, plus noise 0..23. The cast to
                // uint8 wraps larger sums modulo 256.
                const int gradient = c == 3 ? x * 5 + y * 11 : x * (c + 1) * 3 + y * (7 - c) + c * 40;
                bytes.push_back(static_cast<std::uint8_t>(gradient + static_cast<int>(random() % 24)));
            }
        }
    }
    return bytes;
}

Bytes patternAsBgra(const Bytes& source, int channels) {
    Bytes bgra;
    for (std::size_t at = 0; at < source.size(); at += static_cast<std::size_t>(channels)) {
        // Swaps red and blue into the image's blue, green, red, alpha order; the source length is
        // a multiple of channels.
        bgra.push_back(source[at + 2]);
        bgra.push_back(source[at + 1]);
        bgra.push_back(source[at]);
        bgra.push_back(channels == 4 ? source[at + 3] : 255);
    }
    return bgra;
}

// ---- Skins -------------------------------------------------------------------

SkinDirectory::SkinDirectory() {
    // images/ is made first so keys without folders can be written at once.
    testing_support::makeDirectories(directory_.file("images"));
    // The program's dialog templates live beside the skins.
    std::filesystem::copy(testing_support::sourceDirectory() + "/resources/dialogs", directory_.file("dialogs"));
    // The settings are set before initializeFileSystem so that relative names resolve inside this
    // directory; the trailing slash joins path and name.
    resourceSettings().archiveMode = false;
    resourceSettings().filesDirectory = directory_.path() + "/";
    initializeFileSystem();
}

SkinDirectory::~SkinDirectory() { cleanUpFileSystem(); }

std::string SkinDirectory::path(const std::string& key) const { return directory_.file("images/" + key + ".png"); }

void SkinDirectory::write(const std::string& key, const Image& image) {
    const std::string file = path(key);
    // A key with folders, such as "a/bUp", makes images/a first.
    testing_support::makeDirectories(file.substr(0, file.find_last_of('/')));
    image.writePng(file);
}

void SkinDirectory::write(const std::string& key, int width, int height, int red, int green, int blue, int alpha) {
    write(key, Image(width, height, red, green, blue, alpha));
}

// ---- PNG files -------------------------------------------------------------------

namespace {

void putBigEndian(Bytes& out, std::uint32_t value) {
    // Most significant byte first, as PNG requires: 13 becomes 00 00 00 0D.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

PngBuilder::PngBuilder() : bytes_{137, 80, 78, 71, 13, 10, 26, 10} {}

PngBuilder& PngBuilder::header(std::int32_t width, std::int32_t height, int bitDepth, int colorType, int compression,
                               int filter, int interlace) {
    Bytes data;
    putBigEndian(data, static_cast<std::uint32_t>(width));
    putBigEndian(data, static_cast<std::uint32_t>(height));
    // Width, height and these five one-byte fields make the 13 data bytes of IHDR.
    for (int field : {bitDepth, colorType, compression, filter, interlace}) data.push_back(static_cast<std::uint8_t>(field));
    return chunk("IHDR", data);
}

PngBuilder& PngBuilder::chunk(const std::string& type, const Bytes& data, bool goodCrc) {
    putBigEndian(bytes_, static_cast<std::uint32_t>(data.size()));
    bytes_.insert(bytes_.end(), type.begin(), type.end());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    // The CRC covers the four type bytes and the data but not the length.
    std::uint32_t crc = computeCrc32(reinterpret_cast<const std::uint8_t*>(type.data()), 4, data.data(),
                                     static_cast<int>(data.size()));
    // The complement always differs from the true CRC, giving a corrupt chunk on request.
    putBigEndian(bytes_, goodCrc ? crc : ~crc);
    return *this;
}

PngBuilder& PngBuilder::chunkWithLength(const std::string& type, std::int32_t length, const Bytes& data) {
    // The declared length is written as given and no CRC follows, so a test can claim more or
    // fewer bytes than it supplies.
    putBigEndian(bytes_, static_cast<std::uint32_t>(length));
    bytes_.insert(bytes_.end(), type.begin(), type.end());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
}

PngBuilder& PngBuilder::raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

PngBuilder& PngBuilder::end() { return chunk("IEND", {}); }

Bytes deflateBytes(const Bytes& data, int level) {
    // compressBound is the worst case; compress2 sets length to the real size, used by the resize.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    Bytes out(length);
    EXPECT_EQ(compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
    out.resize(length);
    return out;
}

Bytes filteredRows(const Bytes& pixels, int rowBytes, int rows, int filter) {
    Bytes out;
    for (int y = 0; y < rows; ++y) {
        // Each row gets its filter byte first, giving rows times (rowBytes + 1) bytes.
        out.push_back(static_cast<std::uint8_t>(filter));
        auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * rowBytes;
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

Image* readPngBytes(const Bytes& png) {
    FileMemory file(static_cast<int>(png.size()));
    // Nothing is written for empty input, so Image reads an empty file.
    if (!png.empty()) file.write(png.data(), static_cast<int>(png.size()));
    // Rewinds so the image is read from the first byte.
    file.seek(0);
    return new Image(file);
}

std::vector<int> rowFilters(const Bytes& png, int rowBytes, int rows) {
    Bytes data;
    // Scanning starts after the eight-byte signature; each chunk takes 12 bytes plus its data.
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
                                     (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
        // The data of all IDAT chunks is joined into one zlib stream.
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) data.insert(data.end(), &png[at + 8], &png[at + 8 + length]);
        at += 12 + length;
    }
    Bytes raw((static_cast<std::size_t>(rowBytes) + 1) * static_cast<std::size_t>(rows));
    uLongf rawLength = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &rawLength, data.data(), static_cast<uLong>(data.size())), Z_OK);
    std::vector<int> filters;
    // The filter byte opens each stride of rowBytes + 1; rawLength limits the rows to what was
    // inflated.
    for (std::size_t row = 0; row < rawLength; row += static_cast<std::size_t>(rowBytes) + 1) filters.push_back(raw[row]);
    return filters;
}

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool goldenRewritten(const Image& shot, const std::string& goldenPath) {
    // Only the exact value "1" rewrites the golden.
    if (const char* update = std::getenv("VELKARN_UPDATE_GOLDENS"); update != nullptr && std::string(update) == "1") {
        shot.writePng(goldenPath);
        return true;
    }
    const Image expected(goldenPath, true);
    EXPECT_EQ(expected.width(), shot.width()) << goldenPath;
    EXPECT_EQ(expected.height(), shot.height()) << goldenPath;
    // Pixels are compared only when the sizes agree.
    if (expected.width() != shot.width() || expected.height() != shot.height()) return false;
    int differing = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) differing += shot.getPixel(x, y).differs(expected.getPixel(x, y));
    }
    EXPECT_EQ(differing, 0) << "pixels that differ from " << goldenPath;
    return false;
}

}  // namespace image_test

/*
 * Builds the byte-level fixtures that the song-reader tests splice, damage and feed to the
 * readers: integer encoders, QRT chunk lists, RIFF files, ID3v2 tags, MP3 meta-data blocks, noise
 * pictures and tool-made audio files. Each builder returns a std::string of raw bytes, which tests
 * write to disk or wrap with memoryFile. A QRT chunk is framed by a 4-byte length, a 32-byte name
 * and a trailing 4-byte CRC. writeQrt writes the stored length and CRC unchanged, so refreshCrc
 * must follow any edit to name or data that should stay valid. runTool turns any nonzero tool
 * status into an exception, which fails the calling test.
 */
#include "MetaDataFixtures.h"

#include "TestEnvironment.h"

#include "framework/gui/Color.h"
#include "framework/image/Crc32.h"
#include "framework/image/Image.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <unistd.h>

#include <stdexcept>

namespace fixtures {

// The two's-complement bits are written low byte first, so -2 becomes FE FF FF FF.
std::string int32le(std::int32_t value) {
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    return out;
}

// bytes.at throws std::out_of_range when fewer than four bytes remain at `at`, so a truncated
// input throws rather than being read past its end.
std::int32_t loadInt32le(const std::string& bytes, std::size_t at) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes.at(at + i))) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

// The high byte comes first, so 0x01020304 becomes 01 02 03 04.
std::string uint32be(std::uint32_t value) {
    std::string out;
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// Each byte carries 7 bits, high group first, and its top bit is always clear. For example, 200 =
// 1*128 + 72 gives 00 00 01 48. Bits above 2^28 are dropped.
std::string syncsafe(std::uint32_t value) {
    std::string out;
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((value >> (7 * i)) & 0x7F));
    return out;
}

std::string runTool(const std::vector<std::string>& argv) {
    // The process id plus a per-process atomic counter give each call its own output file, even
    // across threads and parallel test processes.
    static std::atomic<int> serial{0};
    const char* tmp = std::getenv("TMPDIR");
    std::string output = std::string(tmp != nullptr ? tmp : "/tmp") + "/velkarn-tool-" + std::to_string(::getpid()) + "-" +
                         std::to_string(serial.fetch_add(1)) + ".txt";
    int status = testing_support::runProgram(argv, output);
    std::string printed;
    // The output is read only if the tool created it. It is removed before any throw.
    if (access(output.c_str(), R_OK) == 0) printed = testing_support::readFile(output);
    ::unlink(output.c_str());
    if (status != 0) {
        std::string command;
        for (const std::string& argument : argv) command += argument + " ";
        throw std::runtime_error(command + "failed with " + std::to_string(status) + ": " + printed);
    }
    return printed;
}

void makeSoxWav(const std::string& path, double seconds) {
    // -D turns off sox's dither, so the same command gives the same samples.
    runTool({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer", path, "synth",
             std::to_string(seconds), "sine", "440", "sine", "660", "vol", "0.8"});
}

void makeLameMp3(const std::string& path, double seconds) {
    // The intermediate WAV sits next to the target and is removed once lame has succeeded.
    std::string wav = path + ".source.wav";
    makeSoxWav(wav, seconds);
    runTool({"lame", "--quiet", "-b", "128", wav, path});
    ::unlink(wav.c_str());
}

void makeFfmpegWma(const std::string& path, double seconds) {
    std::string wav = path + ".source.wav";
    makeSoxWav(wav, seconds);
    runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-bitexact", "-i", wav, "-c:a", "wmav2", "-b:a",
             "128k", path});
    ::unlink(wav.c_str());
}

std::string integerSignalWav(std::int32_t frames) {
    std::string pcm;
    std::uint32_t noise = 12345;
    for (std::int32_t n = 0; n < frames; ++n) {
        // This is a 32-bit linear congruential step with a fixed seed, so the noise is the same on
        // every run. grain takes the top 10 bits minus 512.
        noise = noise * 1664525u + 1013904223u;
        const std::int32_t grain = static_cast<std::int32_t>(noise >> 22) - 512;  // -512..511
        const std::int32_t swell = 4 + (n % 22050) * 12 / 22050;                  // 4..15
        // The phase advances 660 per frame modulo 44100, giving a 660 Hz sawtooth that is scaled
        // to -32768..32767. The 64-bit product keeps phase * 65536 from overflowing.
        const auto saw = static_cast<std::int32_t>(std::int64_t{n * 330 * 2 % 44100} * 65536 / 44100) - 32768;
        const std::int32_t phase = n * 523 % 44100;
        // The triangle's phase advances 523 per frame. It rises over the first half of the period
        // and falls over the second.
        const auto tri = static_cast<std::int32_t>(std::int64_t{phase < 22050 ? phase : 44100 - phase} * 65536 / 22050) - 32768;
        const std::int32_t left = (saw * swell / 16 + tri / 4) / 2 + grain;
        const std::int32_t right = (tri * swell / 16 - saw / 5) / 2 - grain;
        for (const std::int32_t value : {left, right}) {
            // The mix can leave the 16-bit range, so each sample is clamped before it is stored as
            // little-endian two's complement.
            const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(value, -32768, 32767)));
            pcm.push_back(static_cast<char>(sample & 0xFF));
            pcm.push_back(static_cast<char>(sample >> 8));
        }
    }
    return writeRiff({{"fmt ", fmtBody(1, 2, 44100, 16)}, {"data", pcm}});
}

std::unique_ptr<FileMemory> memoryFile(const std::string& bytes) {
    // The write is skipped for empty input. seek(0) is needed because the write leaves the
    // position at the end.
    auto file = std::make_unique<FileMemory>(static_cast<int>(bytes.size()));
    if (!bytes.empty()) file->write(bytes.data(), static_cast<int>(bytes.size()));
    file->seek(0);
    return file;
}

std::string qrtSignature() { return std::string("\x89QRT\r\n\x1a\n", 8); }

void refreshCrc(QrtChunk& chunk) {
    // The CRC covers the 32 name bytes, then the data, but not the length field. The name must
    // therefore hold at least 32 bytes, which qrtChunk ensures.
    chunk.crc = computeCrc32(reinterpret_cast<const std::uint8_t*>(chunk.name.data()), 32,
                             reinterpret_cast<const std::uint8_t*>(chunk.data.data()), static_cast<int>(chunk.data.size()));
}

QrtChunk qrtChunk(const std::string& name, const std::string& data) {
    QrtChunk chunk;
    chunk.length = static_cast<std::int32_t>(data.size());
    chunk.name = name;
    // Longer names are cut to 32 bytes, and shorter ones are padded with zeros.
    chunk.name.resize(32, '\0');
    chunk.data = data;
    refreshCrc(chunk);
    return chunk;
}

std::vector<QrtChunk> parseQrt(const std::string& bytes) {
    std::vector<QrtChunk> chunks;
    // The signature is skipped without being checked. A stored length that runs past the end makes
    // the CRC load throw.
    std::size_t at = 8;
    while (at < bytes.size()) {
        QrtChunk chunk;
        chunk.length = loadInt32le(bytes, at);
        chunk.name = bytes.substr(at + 4, 32);
        chunk.data = bytes.substr(at + 36, static_cast<std::size_t>(chunk.length));
        chunk.crc = static_cast<std::uint32_t>(loadInt32le(bytes, at + 36 + chunk.length));
        chunks.push_back(chunk);
        // The framing is 4 length bytes + 32 name bytes + 4 CRC bytes = 40, plus the data.
        at += 40 + static_cast<std::size_t>(chunk.length);
    }
    return chunks;
}

std::string writeQrt(const std::vector<QrtChunk>& chunks) {
    std::string out = qrtSignature();
    for (const QrtChunk& chunk : chunks)
        out += int32le(chunk.length) + chunk.name + chunk.data + int32le(static_cast<std::int32_t>(chunk.crc));
    return out;
}

std::vector<std::size_t> qrtChunkBoundaries(const std::string& bytes) {
    std::vector<std::size_t> boundaries{8};
    std::size_t at = 8;
    // Unlike parseQrt, this tolerates truncated files. It stops once fewer than 36 bytes remain
    // and clamps the last boundary to the size. For example, 58 bytes holding one chunk of length
    // 10 give {8, 58}.
    while (at + 36 <= bytes.size()) {
        at += 40 + static_cast<std::size_t>(loadInt32le(bytes, at));
        boundaries.push_back(std::min(at, bytes.size()));
    }
    return boundaries;
}

std::string writeRiff(const std::vector<RiffChunk>& chunks, std::int64_t riffSize, const std::string& form) {
    std::string body = form;
    for (const RiffChunk& chunk : chunks) {
        // A sizeField of 0 or more lets a test store a size that differs from the body.
        std::int64_t size = chunk.sizeField >= 0 ? chunk.sizeField : static_cast<std::int64_t>(chunk.body.size());
        body += chunk.id;
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
        body += chunk.body;
        // The pad byte follows an odd body but is never counted in the chunk's size field.
        if (chunk.pad && chunk.body.size() % 2 == 1) body.push_back('\0');
    }
    // By default the size covers the form and all chunks, which is the file size minus 8.
    std::int64_t size = riffSize >= 0 ? riffSize : static_cast<std::int64_t>(body.size());
    std::string out = "RIFF";
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
    return out + body;
}

std::vector<RiffChunk> parseRiff(const std::string& bytes) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) throw std::runtime_error("not RIFF");
    std::vector<RiffChunk> chunks;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        RiffChunk chunk;
        chunk.id = bytes.substr(at, 4);
        // substr clamps a body that overruns the file, so a truncated last chunk yields a short
        // body while sizeField keeps the stored value.
        std::uint32_t size = static_cast<std::uint32_t>(loadInt32le(bytes, at + 4));
        chunk.sizeField = size;
        chunk.body = bytes.substr(at + 8, size);
        chunks.push_back(chunk);
        // Odd sizes skip a pad byte, so a 3-byte chunk moves `at` by 12.
        at += 8 + static_cast<std::size_t>(size) + (size % 2);
    }
    return chunks;
}

std::string fmtBody(int tag, int channels, int rate, int bits) {
    auto u16 = [](int value) { return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)}; };
    // For stereo 16-bit at 44100, align is 4 and the byte rate is 176400.
    int align = channels * bits / 8;
    return u16(tag) + u16(channels) + int32le(rate) + int32le(rate * align) + u16(align) + u16(bits);
}

std::string stuff(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        out.push_back(c);
        // A zero follows every 0xFF, so FF E0 becomes FF 00 E0 and no sync look-alike survives.
        if (static_cast<unsigned char>(c) == 0xFF) out.push_back('\0');
    }
    return out;
}

std::string mp3MetaDataBlock(const std::string& qrt, const std::string& png, std::size_t mp3Length) {
    std::string stuffedQrt = stuff(qrt), stuffedPng = stuff(png);
    // The header is 9 text bytes plus four 4-byte fields, 25 in all, so the stuffed QRT starts
    // right after a header placed at mp3Length. Offsets and sizes count stuffed bytes.
    std::uint32_t qrtOffset = static_cast<std::uint32_t>(mp3Length + 25);
    std::string header = "QRT & PNG" + syncsafe(qrtOffset) + syncsafe(qrtOffset + static_cast<std::uint32_t>(stuffedQrt.size())) +
                         syncsafe(static_cast<std::uint32_t>(stuffedQrt.size())) + syncsafe(static_cast<std::uint32_t>(stuffedPng.size()));
    // The trailer repeats the header byte for byte.
    return header + stuffedQrt + stuffedPng + header;
}

int openDescriptorCount() {
    int count = 0;
    // /proc/self/fd makes this Linux only. Tests compare counts taken the same way before and
    // after an operation.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

std::string textBody(const std::string& text, std::uint8_t encoding) {
    return std::string(1, static_cast<char>(encoding)) + text;
}

std::string commentBody(const std::string& description, const std::string& text, std::uint8_t encoding) {
    // The description ends with a single NUL byte, the terminator used by single-byte encodings.
    return std::string(1, static_cast<char>(encoding)) + "eng" + description + std::string(1, '\0') + text;
}

std::string writeId3(const Id3Tag& tag) {
    // The extended header is copied raw. Its header flag is set only if the test puts it in
    // tag.flags.
    std::string body = tag.extendedHeader;
    for (const Id3Frame& frame : tag.frames) {
        std::int64_t size = frame.sizeField >= 0 ? frame.sizeField : static_cast<std::int64_t>(frame.body.size());
        body += frame.id;
        // Version 2.4 stores frame sizes syncsafe, and earlier versions use plain big-endian.
        body += tag.major == 4 ? syncsafe(static_cast<std::uint32_t>(size)) : uint32be(static_cast<std::uint32_t>(size));
        body.push_back(static_cast<char>(frame.flags0));
        body.push_back(static_cast<char>(frame.flags1));
        body += frame.body;
    }
    body.append(static_cast<std::size_t>(tag.padding), '\0');
    // By default the size counts the extended header, frames and padding, but not the 10-byte
    // header or the footer.
    std::int64_t size = tag.sizeField >= 0 ? tag.sizeField : static_cast<std::int64_t>(body.size());
    std::string header = "ID3";
    header.push_back(static_cast<char>(tag.major));
    header.push_back(static_cast<char>(tag.revision));
    header.push_back(static_cast<char>(tag.flags));
    header += syncsafe(static_cast<std::uint32_t>(size));
    std::string out = header + body;
    // The footer repeats the header's version, flags and size behind "3DI".
    if (tag.footer) out += "3DI" + header.substr(3);
    return out;
}

std::string pictureBytes(std::uint32_t seed) {
    testing_support::TemporaryDirectory directory;
    Image noise(64, 48, 0, 0, 0, 255);
    std::uint32_t state = seed;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            // This is the same generator as integerSignalWav. Each pixel takes the top three bytes
            // of the state, so a seed always yields the same picture.
            state = state * 1664525u + 1013904223u;
            noise.setPixel(Color(static_cast<std::uint8_t>(state >> 24), static_cast<std::uint8_t>(state >> 16),
                                 static_cast<std::uint8_t>(state >> 8), 255),
                           x, y);
        }
    }
    noise.writePng(directory.file("noise.png"));
    const std::string bytes = testing_support::readFile(directory.file("noise.png"));
    // A seed whose PNG holds no 0xFF followed by 0xE0 or more throws. The test fails instead of
    // passing without exercising stuffing.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (static_cast<std::uint8_t>(bytes[i]) == 0xFF && static_cast<std::uint8_t>(bytes[i + 1]) >= 0xE0) return bytes;
    throw std::runtime_error("the picture of seed " + std::to_string(seed) + " holds no sync look-alike");
}

}  // namespace fixtures

#include "audio/readers/ID3v2Tag.h"

#include "framework/files/File.h"
#include "framework/files/FileMemory.h"
#include "framework/StringException.h"
#include "platform/Text1252.h"

#include <cstring>
#include <vector>

namespace {

std::int64_t bigEndian32(const std::uint8_t* bytes) {
    return static_cast<std::int64_t>(bytes[0]) << 24 | static_cast<std::int64_t>(bytes[1]) << 16 |
           static_cast<std::int64_t>(bytes[2]) << 8 | static_cast<std::int64_t>(bytes[3]);
}

[[noreturn]] void corruptTag() { throw StringException("ID3v2 tag corrupt."); }

bool isFrameIdByte(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Text encodings of ID3v2: 0 ISO-8859-1, 1 UTF-16 with a byte-order mark,
// 2 UTF-16 big-endian, 3 UTF-8.
constexpr std::uint8_t kLatin1 = 0, kUtf16 = 1, kUtf16BigEndian = 2, kUtf8 = 3;

std::size_t unitBytes(std::uint8_t encoding) { return encoding == kUtf16 || encoding == kUtf16BigEndian ? 2 : 1; }

// Where the string that starts at `from` ends (its terminator, or `count`).
std::size_t stringEnd(const std::uint8_t* bytes, std::size_t from, std::size_t count, std::uint8_t encoding) {
    const std::size_t unit = unitBytes(encoding);
    std::size_t at = from;
    while (at + unit <= count && !(bytes[at] == 0 && (unit == 1 || bytes[at + 1] == 0))) at += unit;
    return std::min(at, count);
}

// The string as the program's 8-bit text (Windows-1252): ISO-8859-1 bytes
// as they are, other encodings by character, '?' for one the code page
// lacks.
std::string toText(const std::uint8_t* bytes, std::size_t count, std::uint8_t encoding) {
    if (encoding == kLatin1) return std::string(reinterpret_cast<const char*>(bytes), count);
    if (encoding == kUtf8) return platform::utf8ToCp1252(std::string_view(reinterpret_cast<const char*>(bytes), count));
    bool bigEndian = encoding == kUtf16BigEndian;
    std::size_t at = 0;
    if (encoding == kUtf16 && count >= 2) {
        if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
            bigEndian = true;
            at = 2;
        } else if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
            at = 2;
        }
    }
    std::u16string units;
    for (; at + 1 < count; at += 2) {
        units.push_back(static_cast<char16_t>(bigEndian ? bytes[at] << 8 | bytes[at + 1] : bytes[at + 1] << 8 | bytes[at]));
    }
    return textFromUtf16(units);
}

// A frame body in memory, its unsynchronisation undone when flagged.
bool readBody(File& file, std::int64_t size, bool unsynchronised, std::vector<std::uint8_t>& body) {
    if (!unsynchronised) {
        body.resize(static_cast<std::size_t>(size));
        return file.read(body.data(), static_cast<int>(size));
    }
    FileMemory memory(static_cast<int>(size));
    try {
        memory.readFrom(file, static_cast<int>(size), true);
    } catch (const StringException&) {
        return false;
    }
    body.assign(memory.data(), memory.data() + memory.size());
    return true;
}

}  // namespace

std::string textFromUtf16(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (std::size_t at = 0; at < units.size(); ++at) {
        char32_t character = units[at];
        if (character >= 0xD800 && character < 0xDC00 && at + 1 < units.size() && units[at + 1] >= 0xDC00 &&
            units[at + 1] < 0xE000) {
            character = 0x10000 + ((character - 0xD800) << 10) + (units[at + 1] - 0xDC00);
            ++at;
        }
        const int byte = platform::unicodeToCp1252(character);
        text.push_back(byte >= 0 ? static_cast<char>(byte) : '?');
    }
    return text;
}

std::int32_t decodeSyncsafe(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>((bytes[0] & 0x7Fu) << 21 | (bytes[1] & 0x7Fu) << 14 | (bytes[2] & 0x7Fu) << 7 |
                                     (bytes[3] & 0x7Fu));
}

ID3v2Tag::ID3v2Tag(File& file) {
    std::uint8_t header[10];
    if (!file.seek(0) || !file.read(header, 10) || std::memcmp(header, "ID3", 3) != 0)
        throw StringException("No ID3v2 identifier at beginning of file.");
    if ((header[3] != 3 && header[3] != 4) || header[4] != 0)
        throw StringException("ID3v2 tag is not version 3.0 or 4.0.");
    version_ = header[3];
    const std::uint8_t flags = header[5];
    // The frames and padding end here; a version 4 footer follows them.
    const std::int64_t framesEnd = 10 + static_cast<std::int64_t>(decodeSyncsafe(header + 6));
    tagEnd_ = framesEnd + ((version_ == 4 && (flags & 0x10) != 0) ? 10 : 0);

    // Version 3 unsynchronises the whole tag body (a 0x00 after every 0xFF
    // that could pass for a sync): undone in memory before the walk.
    // Version 4 flags it per frame.
    if (version_ == 3 && (flags & 0x80) != 0) {
        const std::int64_t bodyBytes = std::min<std::int64_t>(framesEnd, file.size()) - 10;
        FileMemory body(static_cast<int>(std::max<std::int64_t>(bodyBytes, 0)));
        try {
            if (bodyBytes > 0) body.readFrom(file, static_cast<int>(bodyBytes), true);
        } catch (const StringException&) {
            // A body cut short: what was stored is walked.
        }
        body.seek(0);
        walkFrames(body, body.size(), flags);
    } else {
        walkFrames(file, std::min<std::int64_t>(framesEnd, file.size()), flags);
    }
    if (!year_ && recordingTime_) year_ = recordingTime_->substr(0, recordingTime_->find_first_of("-T "));
}

void ID3v2Tag::walkFrames(File& file, std::int64_t framesEnd, std::uint8_t flags) {
    if ((flags & 0x40) != 0) {
        // Version 3 gives a plain size that leaves out its own four bytes,
        // version 4 a syncsafe one that counts them.
        std::uint8_t sizeBytes[4];
        if (!file.read(sizeBytes, 4)) corruptTag();
        std::int64_t rest = version_ == 3 ? bigEndian32(sizeBytes) : decodeSyncsafe(sizeBytes) - 4;
        if (rest < 0 || file.position() + rest > framesEnd) corruptTag();
        if (rest > 0 && !file.skip(static_cast<int>(rest))) corruptTag();
    }

    // Frames of this flag in the second flag byte cannot be read as text:
    // compressed, encrypted, grouped (and, in version 4, with a data-length
    // indicator).
    const std::uint8_t skipMask = version_ == 3 ? 0xE0 : 0x4D;
    while (file.position() < framesEnd) {
        std::uint8_t frame[10];
        if (file.position() + 10 > framesEnd || !file.read(frame, 10) || frame[0] == 0) break;
        const std::int64_t size = frameSize(file, frame, framesEnd);
        if (size > framesEnd - file.position()) break;  // runs past the tag: keep what was read
        const bool unsynchronised = version_ == 4 && (frame[9] & 0x02) != 0;
        std::optional<std::string>* field = nullptr;
        if (std::memcmp(frame, "TPE1", 4) == 0) field = &artist_;
        if (std::memcmp(frame, "TIT2", 4) == 0) field = &title_;
        if (std::memcmp(frame, "TALB", 4) == 0) field = &album_;
        if (std::memcmp(frame, "TYER", 4) == 0) field = &year_;
        if (std::memcmp(frame, "TDRC", 4) == 0) field = &recordingTime_;
        const bool comment = std::memcmp(frame, "COMM", 4) == 0 && !comment_ && size >= 4;
        bool ok;
        if ((frame[9] & skipMask) != 0 || size == 0 || (field == nullptr && !comment)) {
            ok = size == 0 || file.skip(static_cast<int>(size));
        } else {
            std::vector<std::uint8_t> body;
            ok = readBody(file, size, unsynchronised, body);
            if (ok && !body.empty()) {
                if (comment) {
                    readComment(body);
                } else {
                    readText(body, *field);
                }
            }
        }
        if (!ok) break;
    }
}

// Version 3 sizes are plain; version 4 sizes are syncsafe, but some writers
// put plain ones there. A syncsafe size that does not end on a frame id,
// padding or the tag's end, where the plain one does, is taken as plain.
std::int64_t ID3v2Tag::frameSize(File& file, const std::uint8_t* frame, std::int64_t framesEnd) {
    const std::int64_t plain = bigEndian32(frame + 4);
    if (version_ == 3) return plain;
    const std::int64_t syncsafe = decodeSyncsafe(frame + 4);
    if (plain == syncsafe) return plain;
    const std::int64_t body = file.position();
    const auto endsWell = [&](std::int64_t size) {
        const std::int64_t next = body + size;
        if (next == framesEnd) return true;
        std::uint8_t id[4];
        if (next + 4 > framesEnd || !file.seek(static_cast<int>(next)) || !file.read(id, 4)) return false;
        return id[0] == 0 || (isFrameIdByte(id[0]) && isFrameIdByte(id[1]) && isFrameIdByte(id[2]) && isFrameIdByte(id[3]));
    };
    const bool syncsafeEndsWell = (frame[4] | frame[5] | frame[6] | frame[7]) < 0x80 && endsWell(syncsafe);
    const bool plainEndsWell = !syncsafeEndsWell && endsWell(plain);
    file.seek(static_cast<int>(body));
    return plainEndsWell ? plain : syncsafe;
}

// A text frame: its encoding byte, then the text up to its first
// terminator. An encoding the format does not define leaves it absent.
void ID3v2Tag::readText(const std::vector<std::uint8_t>& body, std::optional<std::string>& field) {
    const std::uint8_t encoding = body[0];
    if (encoding > kUtf8) return;
    const std::size_t end = stringEnd(body.data(), 1, body.size(), encoding);
    field = toText(body.data() + 1, end - 1, encoding);
}

// Encoding, language (3 bytes), short description up to its terminator,
// then the text up to the next one; taken when at least one byte follows
// the description.
void ID3v2Tag::readComment(const std::vector<std::uint8_t>& body) {
    const std::uint8_t encoding = body[0];
    if (encoding > kUtf8 || body.size() < 4) return;
    const std::size_t descriptionEnd = stringEnd(body.data(), 4, body.size(), encoding);
    const std::size_t textStart = descriptionEnd + unitBytes(encoding);
    if (textStart >= body.size()) return;
    const std::size_t textEnd = stringEnd(body.data(), textStart, body.size(), encoding);
    comment_ = toText(body.data() + textStart, textEnd - textStart, encoding);
}

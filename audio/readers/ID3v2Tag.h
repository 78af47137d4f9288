// The five texts the program shows of an MP3 file (title, artist, album,
// comment, year), read from an ID3v2.3 or ID3v2.4 tag at the start of the
// file. Texts in ISO-8859-1 keep their bytes; UTF-16 and UTF-8 texts become
// the program's 8-bit text (Windows-1252), '?' standing for a character it
// lacks. Unsynchronisation is undone (of the whole tag in version 3, of a
// flagged frame in version 4), and version 4 frame sizes written plain
// instead of syncsafe are recognised.
#ifndef VELKARN_AUDIO_ID3V2TAG_H
#define VELKARN_AUDIO_ID3V2TAG_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class File;

// Four bytes, most significant first, seven bits each.
std::int32_t decodeSyncsafe(const std::uint8_t* bytes);

// UTF-16 text as the program's 8-bit text (Windows-1252), character by
// character (surrogate pairs joined), '?' standing for one the code page
// lacks: the tag's UTF-16 texts and a WMA song's texts alike.
std::string textFromUtf16(std::u16string_view units);

class ID3v2Tag {
public:
    // Reads from the start of the file. Throws StringException "No ID3v2
    // identifier at beginning of file.", "ID3v2 tag is not version 3.0 or
    // 4.0." or "ID3v2 tag corrupt." (an extended header that cannot be read
    // or passes the tag). A frame running past the tag ends the walk and
    // keeps what was read; no allocation is larger than the tag. The file
    // position afterwards is wherever reading stopped.
    explicit ID3v2Tag(File& file);
    virtual ~ID3v2Tag() = default;

    // Null when the frame was absent or in an unknown encoding.
    const char* title() const { return text(title_); }    // "TIT2"
    const char* artist() const { return text(artist_); }  // "TPE1"
    const char* album() const { return text(album_); }    // "TALB"
    const char* comment() const { return text(comment_); }  // the first "COMM" read, after its description
    // "TYER", else the year of "TDRC" (the text before its first '-').
    const char* year() const { return text(year_); }

    int version() const { return version_; }  // 3 or 4
    // The file offset after the tag (header, frames, padding, footer).
    std::int64_t tagEnd() const { return tagEnd_; }

private:
    static const char* text(const std::optional<std::string>& field) { return field ? field->c_str() : nullptr; }
    // The frames from the file position (just after the tag header) to
    // framesEnd.
    void walkFrames(File& file, std::int64_t framesEnd, std::uint8_t flags);
    std::int64_t frameSize(File& file, const std::uint8_t* frame, std::int64_t framesEnd);
    static void readText(const std::vector<std::uint8_t>& body, std::optional<std::string>& field);
    void readComment(const std::vector<std::uint8_t>& body);

    std::optional<std::string> title_, artist_, album_, comment_, year_, recordingTime_;
    int version_ = 0;
    std::int64_t tagEnd_ = 0;
};

#endif

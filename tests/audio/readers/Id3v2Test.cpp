/*
 * Tests ID3v2Tag, the reader of title, artist, album, comment and year from ID3v2.3 and ID3v2.4
 * tags, and the SongTags copies taken from ID3v1 and ID3v2. Some tags are built byte by byte
 * through the fixtures and read from memory. Others are made by lame, ffmpeg and a Python mutagen
 * script, read from disk, and checked against what the script reads and against pinned texts.
 * orNull turns an absent text into "<null>", so Texts, a bundle of the five fields, can tell
 * absent from empty in one comparison.
 */
#include "FrameworkTest.h"
#include "MetaDataFixtures.h"
#include "TestEnvironment.h"

#include "audio/readers/Beats.h"
#include "audio/readers/ID3v2Tag.h"
#include "framework/files/FileDisk.h"
#include "framework/StringException.h"
#include "platform/Text1252.h"

#include <cstring>
#include <map>
#include <sstream>

using fixtures::Id3Frame;
using fixtures::Id3Tag;
using fixtures::commentBody;
using fixtures::textBody;

namespace {

std::string orNull(const char* text) { return text != nullptr ? std::string(text) : std::string("<null>"); }

struct Texts {
    std::string title, artist, album, comment, year;
    bool operator==(const Texts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Texts& t) {
    return out << "{" << t.title << " | " << t.artist << " | " << t.album << " | " << t.comment << " | " << t.year << "}";
}

Texts textsOf(const ID3v2Tag& tag) {
    return Texts{orNull(tag.title()), orNull(tag.artist()), orNull(tag.album()), orNull(tag.comment()), orNull(tag.year())};
}

// Reads from an in-memory file, so a tag's bytes can be tested without touching the disk.
Texts readTag(const std::string& bytes) {
    auto file = fixtures::memoryFile(bytes);
    return textsOf(ID3v2Tag(*file));
}

Texts readTagFile(const std::string& path) {
    FileDisk file(path, true, false);
    return textsOf(ID3v2Tag(file));
}

// "field=value;encoding=n" lines of the mutagen script, as the program's
// 8-bit text.
std::map<std::string, std::string> mutagenFields(const std::string& printed) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        fields[line.substr(0, equals)] = platform::utf8ToCp1252(value.substr(0, value.find(";encoding=")));
    }
    return fields;
}

// One frame for each of the five fields, read back as basicTexts whenever the tag around them is
// accepted.
const std::vector<Id3Frame> basicFrames = {
    {"TIT2", textBody("Title")}, {"TPE1", textBody("Artist")}, {"TALB", textBody("Album")},
    {"COMM", commentBody("desc", "Hello")}, {"TYER", textBody("2001")},
};
const Texts basicTexts{"Title", "Artist", "Album", "Hello", "2001"};

class Id3v2 : public FrameworkTest {
protected:
    testing_support::TemporaryDirectory directory_;
};

// Tags as the common writers make them, read as mutagen reads them: lame's
// ID3v2.3 in UTF-16, ffmpeg's ID3v2.3 and ID3v2.4 (UTF-8, the year in
// TDRC; its comment goes into a TXXX frame, which is not read), and
// mutagen's own tags made harder: version 3 unsynchronised as a whole with
// a picture before the texts, version 4 with plain frame sizes and with a
// frame unsynchronised on its own.
TEST_F(Id3v2, TagsOfCommonWritersReadAsMutagenReadsThem) {
    const std::string script = testing_support::sourceDirectory() + "/tests/audio/id3_mutagen.py";
    const std::string plain = directory_.file("plain.mp3");
    fixtures::makeLameMp3(plain, 0.3);
    const std::string wav = directory_.file("plain.wav");
    fixtures::makeSoxWav(wav, 0.3);
    const std::string unicode = "Caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x9CQuoted\xE2\x80\x9D \xCE\xA9";  // "Café – “Quoted” Ω"
    // Copies the plain MP3's audio unchanged and has ffmpeg write a tag of the given version with
    // the shared metadata, including the Unicode title.
    const auto ffmpeg = [&](const std::string& name, const std::string& version) {
        const std::string path = directory_.file(name);
        fixtures::runTool({"ffmpeg", "-v", "error", "-y", "-i", plain, "-c", "copy", "-id3v2_version", version,
                           "-metadata", "title=" + unicode, "-metadata", "artist=Some Artist", "-metadata",
                           "album=An Album", "-metadata", "date=2019", "-metadata", "comment=A comment", path});
        return path;
    };
    // Makes a fresh MP3, then has the script write the tag variant named by `which` at the given
    // version.
    const auto mutagen = [&](const std::string& name, const std::string& version, const std::string& which) {
        const std::string path = directory_.file(name);
        fixtures::makeLameMp3(path, 0.2);
        fixtures::runTool({"/usr/bin/python3", script, path, version, which});
        return path;
    };
    const std::string lame = directory_.file("lame.mp3");
    fixtures::runTool({"lame", "--quiet", "--tt", "Plain Title", "--ta", "Plain Artist", "--tl", "Plain Album", "--ty",
                       "2004", "--tc", "Plain comment", wav, lame});
    const struct {
        const char* what;
        std::string path;
        int version;
        // The pinned texts stop a change in the script's reading from silently moving both sides
        // of the comparison.
        Texts expected;  // pinned besides mutagen's reading
    } cases[] = {
        {"lame, UTF-16", lame, 3, {"Plain Title", "Plain Artist", "Plain Album", "Plain comment", "2004"}},
        {"ffmpeg 2.3", ffmpeg("ffmpeg3.mp3", "3"), 3, {"Caf\xE9 \x96 \x93Quoted\x94 ?", "Some Artist", "An Album", "<null>", "2019"}},
        {"ffmpeg 2.4, UTF-8", ffmpeg("ffmpeg4.mp3", "4"), 4, {"Caf\xE9 \x96 \x93Quoted\x94 ?", "Some Artist", "An Album", "<null>", "2019"}},
        {"mutagen 2.3 unsynchronised behind a picture", mutagen("unsync.mp3", "3", "unsync-picture"), 3,
         {"Before the picture \xFF", "After the picture", "Wide \xC5lbum", "Wide comment \x96 dashed", "2003"}},
        {"mutagen 2.4 plain frame sizes", mutagen("plain-sizes.mp3", "4", "plain-sizes"), 4,
         {"Plain Sizes \xE9", "Artist ?", "<null>", "Long comment " + std::string(300, 'x'), "2021"}},
        {"mutagen 2.4 frame unsynchronised", mutagen("frame-unsync.mp3", "4", "frame-unsync"), 4,
         {"Unsynced Wide Title", "Plain Artist", "<null>", "<null>", "<null>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The script is run in read mode. The version it reports must match the tag's version, so
        // each file really has the intended tag layout.
        std::map<std::string, std::string> fields = mutagenFields(fixtures::runTool({"/usr/bin/python3", script, c.path, "3", "read"}));
        ASSERT_EQ(fields["version"], std::to_string(c.version));
        // Fields the script did not print count as absent, matching orNull on the reader's side.
        const auto field = [&](const char* name) { return fields.count(name) != 0 ? fields[name] : std::string("<null>"); };
        const Texts mutagenTexts{field("title"), field("artist"), field("album"), field("comment"), field("year")};
        EXPECT_EQ(mutagenTexts, c.expected);
        EXPECT_EQ(readTagFile(c.path), mutagenTexts);
    }
}

TEST_F(Id3v2, MutagenTagsReadAsMutagenReadsThem) {
    for (const char* version : {"3", "4"}) {
        SCOPED_TRACE(version);
        const std::string path = directory_.file(std::string("mutagen") + version + ".mp3");
        fixtures::makeLameMp3(path, 0.2);
        std::map<std::string, std::string> fields =
            mutagenFields(fixtures::runTool({"/usr/bin/python3", testing_support::sourceDirectory() + "/tests/audio/id3_mutagen.py",
                                             path, version, "latin1"}));
        ASSERT_EQ(fields["version"], version);
        ASSERT_EQ(fields["comments"], "2");
        // Of the two COMM frames the first wins.
        EXPECT_EQ(fields["comment"], "First comment");
        EXPECT_EQ(readTagFile(path), (Texts{fields["title"], fields["artist"], fields["album"], fields["comment"], fields["year"]}));
        EXPECT_EQ(fields["title"], "Caf\xe9 Title");

        const std::string wide = directory_.file(std::string("wide") + version + ".mp3");
        fixtures::makeLameMp3(wide, 0.2);
        fields = mutagenFields(fixtures::runTool({"/usr/bin/python3", testing_support::sourceDirectory() + "/tests/audio/id3_mutagen.py",
                                                  wide, version, "utf16title"}));
        ASSERT_EQ(fields["title"], "Wide Title");
        EXPECT_EQ(readTagFile(wide), (Texts{fields["title"], fields["artist"], "<null>", "<null>", "<null>"}));
    }
}

// Each case must throw a StringException with exactly the given text: a missing identifier, a
// version other than 3.0 or 4.0, or a broken extended header.
TEST_F(Id3v2, RefusedTags) {
    Id3Tag v22{2, 0, 0, "", basicFrames};
    Id3Tag revision1{3, 1, 0, "", basicFrames};
    Id3Tag v5{5, 0, 0, "", basicFrames};
    Id3Tag hugeExtended{3, 0, 0x40, fixtures::uint32be(1000), basicFrames};
    Id3Tag shortExtended{4, 0, 0x40, fixtures::syncsafe(2), basicFrames};
    Id3Tag cutExtended{3, 0, 0x40, "", {}};
    // The size field claims only 2 bytes, and the tag is cut to 12 bytes: the 10-byte header plus
    // 2, too few for the extended header's size.
    cutExtended.sizeField = 2;
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"no tag", "RIFF....WAVE", "No ID3v2 identifier at beginning of file."},
        {"empty file", "", "No ID3v2 identifier at beginning of file."},
        {"version 2.2", fixtures::writeId3(v22), "ID3v2 tag is not version 3.0 or 4.0."},
        {"revision 1", fixtures::writeId3(revision1), "ID3v2 tag is not version 3.0 or 4.0."},
        {"version 2.5", fixtures::writeId3(v5), "ID3v2 tag is not version 3.0 or 4.0."},
        {"extended header past the tag", fixtures::writeId3(hugeExtended), "ID3v2 tag corrupt."},
        {"extended header size below its own four bytes", fixtures::writeId3(shortExtended), "ID3v2 tag corrupt."},
        {"extended header cut off", fixtures::writeId3(cutExtended).substr(0, 12), "ID3v2 tag corrupt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STRING_EXCEPTION(readTag(c.bytes), c.text);
    }
}

TEST_F(Id3v2, ExtendedHeadersFlagsPaddingAndFooter) {
    // Builds a tag with the given version, flags, extended header, padding and footer, then
    // appends bytes that are not part of any tag. Reading must stop at the tag's end and still
    // yield basicTexts.
    auto with = [](int major, std::uint8_t flags, std::string extended, int padding = 0, bool footer = false) {
        Id3Tag tag{major, 0, flags, std::move(extended), basicFrames};
        tag.padding = padding;
        tag.footer = footer;
        return fixtures::writeId3(tag) + std::string("\xff\xfb\x90\x00 audio follows", 18);
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"v2.3 plain", with(3, 0, "")},
        // Version 3: a plain size leaving out its own four bytes.
        {"v2.3 extended header of 6", with(3, 0x40, fixtures::uint32be(6) + std::string(6, '\x00'))},
        {"v2.3 extended header of 10 (with CRC)", with(3, 0x40, fixtures::uint32be(10) + std::string("\x80\x00", 2) + std::string(8, '\x01'))},
        // Version 4: a syncsafe size counting its own four bytes.
        {"v2.4 extended header of 6", with(4, 0x40, fixtures::syncsafe(6) + std::string("\x01\x00", 2))},
        {"v2.4 extended header of 12", with(4, 0x40, fixtures::syncsafe(12) + std::string("\x01\x20\x05\x05\x05\x05\x05\x05", 8))},
        {"v2.3 padding", with(3, 0, "", 300)},
        {"v2.4 padding and footer", with(4, 0x10, "", 64, true)},
        {"v2.3 unsynchronisation and experimental flags", with(3, 0xA0, "")},
        {"v2.3 undefined low flag bits", with(3, 0x1F, "")},
        {"v2.4 unsynchronisation, experimental and footer", with(4, 0xB0, "", 0, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readTag(c.bytes), basicTexts);
    }
    // tagEnd must count padding and footer, landing exactly at the end of the written bytes.
    Id3Tag footer{4, 0, 0x10, "", basicFrames};
    footer.padding = 7;
    footer.footer = true;
    auto file = fixtures::memoryFile(fixtures::writeId3(footer));
    EXPECT_EQ(ID3v2Tag(*file).tagEnd(), static_cast<std::int64_t>(fixtures::writeId3(footer).size()));
}

TEST_F(Id3v2, FrameFlagsThatHideTheTextSkipTheFrame) {
    // Second flag byte, one bit at a time: which of them make the frame
    // unreadable in each version.
    for (int major : {3, 4}) {
        for (int bit = 0; bit < 8; ++bit) {
            std::uint8_t flag = static_cast<std::uint8_t>(1u << bit);
            // Whether a bit should hide the frame depends on the version's mask. The title frame
            // carries the bit in its second flag byte. The artist carries it in the first byte and
            // must be read either way.
            bool skipped = (flag & (major == 3 ? 0xE0 : 0x4D)) != 0;
            std::vector<Id3Frame> frames = basicFrames;
            frames[0].flags1 = flag;
            frames[1].flags0 = flag;  // the first flag byte never matters
            Texts expected = basicTexts;
            if (skipped) expected.title = "<null>";
            EXPECT_EQ(readTag(fixtures::writeId3(Id3Tag{major, 0, 0, "", frames})), expected)
                << "version " << major << " bit " << bit;
        }
    }
}

TEST_F(Id3v2, FrameSizesPerVersion) {
    // The size bytes 00 00 01 00: 256 in version 3, 128 in version 4.
    const std::string body128 = textBody(std::string(127, 'a'));
    const std::string body256 = textBody(std::string(255, 'b'));
    // Offset 14 is the first frame's size, after the 10-byte header and the 4-byte frame id.
    // Version 4 reads 7 bits per size byte, so the same bytes mean 128 rather than 256. Each body
    // is an encoding byte plus 127 or 255 characters.
    for (int major : {3, 4}) {
        Id3Tag tag{major, 0, 0, "", {{"TIT2", major == 3 ? body256 : body128}, {"TPE1", textBody("Next")}}};
        std::string bytes = fixtures::writeId3(tag);
        EXPECT_EQ(bytes.substr(14, 4), std::string("\x00\x00\x01\x00", 4)) << major;
        EXPECT_EQ(readTag(bytes).title, major == 3 ? std::string(255, 'b') : std::string(127, 'a'));
        EXPECT_EQ(readTag(bytes).artist, "Next");
    }
}

TEST_F(Id3v2, OddFramesAndTheirNeighbours) {
    const struct {
        const char* what;
        std::vector<Id3Frame> frames;
        Texts expected;
    } cases[] = {
        {"size-0 text frame is skipped",
         {{"TIT2", ""}, {"TPE1", textBody("Artist")}},
         {"<null>", "Artist", "<null>", "<null>", "<null>"}},
        {"encoding byte only", {{"TIT2", textBody("")}}, {"", "<null>", "<null>", "<null>", "<null>"}},
        {"UTF-16 title, Latin-1 artist",
         {{"TIT2", textBody(std::string("\xff\xfeT\0\xac\x20\x00\x01\0\0junk", 14), 1)}, {"TPE1", textBody("Artist")}},
         {"T\x80?", "Artist", "<null>", "<null>", "<null>"}},
        {"UTF-16 big-endian by its mark, and without one",
         {{"TIT2", textBody(std::string("\xfe\xff\0B\0E", 6), 1)}, {"TPE1", textBody(std::string("\0B\0E\xd8\x3d\xde\x00", 8), 2)}},
         {"BE", "BE?", "<null>", "<null>", "<null>"}},
        {"UTF-8 title", {{"TIT2", textBody("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xe4\xb8\x80", 3)}}, {"\xe9t\xe9 \x80 ?", "<null>", "<null>", "<null>", "<null>"}},
        {"an unknown encoding leaves the text absent",
         {{"TIT2", textBody("Four", 4)}, {"TPE1", textBody("Artist")}},
         {"<null>", "Artist", "<null>", "<null>", "<null>"}},
        {"two comments: the first wins",
         {{"COMM", commentBody("", "One")}, {"COMM", commentBody("", "Two")}},
         {"<null>", "<null>", "<null>", "One", "<null>"}},
        {"a UTF-16 comment is read, after its UTF-16 description",
         {{"COMM", std::string("\x01" "eng" "\xff\xfe" "d\0" "\0\0" "\xff\xfe" "W\0i\0d\0e\0" "\0\0", 21)},
          {"COMM", commentBody("", "Narrow")}},
         {"<null>", "<null>", "<null>", "Wide", "<null>"}},
        {"a comment in an unknown encoding does not count as read",
         {{"COMM", commentBody("", "Odd", 7)}, {"COMM", commentBody("", "Narrow")}},
         {"<null>", "<null>", "<null>", "Narrow", "<null>"}},
        {"comment shorter than 4 is skipped",
         {{"COMM", std::string("\0en", 3)}, {"TALB", textBody("Album")}},
         {"<null>", "<null>", "Album", "<null>", "<null>"}},
        {"comment with a description and nothing after it",
         {{"COMM", std::string("\0engdesc\0", 9)}, {"COMM", commentBody("d", "Later")}},
         {"<null>", "<null>", "<null>", "Later", "<null>"}},
        {"comment text ends at its NUL",
         {{"COMM", commentBody("", std::string("Hello\0junk", 10))}},
         {"<null>", "<null>", "<null>", "Hello", "<null>"}},
        {"unknown frames are skipped", {{"TXXX", textBody("x\0y")}, {"TYER", textBody("1987")}},
         {"<null>", "<null>", "<null>", "<null>", "1987"}},
        {"TDRC gives the year without TYER", {{"TDRC", textBody("2020-05-06T10:00")}}, {"<null>", "<null>", "<null>", "<null>", "2020"}},
        {"TYER wins over TDRC", {{"TDRC", textBody("2020")}, {"TYER", textBody("1999")}}, {"<null>", "<null>", "<null>", "<null>", "1999"}},
    };
    // Every case runs in both versions with 20 bytes of padding, so the frame walk must also stop
    // cleanly at padding.
    for (int major : {3, 4}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " v" + std::to_string(major));
            Id3Tag tag{major, 0, 0, "", c.frames};
            tag.padding = 20;
            EXPECT_EQ(readTag(fixtures::writeId3(tag)), c.expected);
        }
    }
}

TEST_F(Id3v2, AFrameRunningPastTheTagEndsTheWalkAndKeepsWhatWasRead) {
    for (int major : {3, 4}) {
        SCOPED_TRACE(major);
        // The artist frame claims 200000 bytes, past the tag. The walk stops there and keeps the
        // title already read.
        Id3Tag tag{major, 0, 0, "", {{"TIT2", textBody("Kept")}, {"TPE1", textBody("Lost"), 0, 0, 200000}}};
        EXPECT_EQ(readTag(fixtures::writeId3(tag) + std::string(50, 'z')), (Texts{"Kept", "<null>", "<null>", "<null>", "<null>"}));
        // A tag size past the end of the file: the frames present are read.
        Id3Tag longer{major, 0, 0, "", {{"TIT2", textBody("Kept")}, {"TALB", textBody("Cut short")}}};
        // The header claims 100000 bytes. With the last 3 bytes cut off, the album frame is
        // incomplete and stays absent, while the title is still read.
        longer.sizeField = 100000;
        std::string bytes = fixtures::writeId3(longer);
        EXPECT_EQ(readTag(bytes.substr(0, bytes.size() - 3)).title, "Kept");
        EXPECT_EQ(readTag(bytes.substr(0, bytes.size() - 3)).album, "<null>");
    }
}

TEST_F(Id3v2, SongTagsFromId3v1ByLame) {
    const std::string wav = directory_.file("tone.wav");
    fixtures::makeSoxWav(wav, 0.2);
    const struct {
        const char* what;
        std::vector<std::string> options;
        Texts expected;
    } cases[] = {
        {"plain fields", {"--tt", "Title", "--ta", "Artist", "--tl", "Album", "--ty", "1994", "--tc", "Comment"},
         {"Title", "Artist", "Album", "Comment", "1994"}},
        {"cut at 30 and trimmed",
         {"--tt", "  Padded Title  ", "--ta", std::string(40, 'A'), "--tl", "Album   ", "--ty", "2001", "--tc", " c "},
         {"Padded Title", std::string(30, 'A'), "Album", "c", "2001"}},
        {"blanks only give empty texts", {"--tt", "     ", "--ta", " ", "--ty", "    "}, {"", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mp3 = directory_.file("v1.mp3");
        std::vector<std::string> argv{"lame", "--quiet", "--id3v1-only"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(wav);
        argv.push_back(mp3);
        fixtures::runTool(argv);
        // With --id3v1-only the tag is the file's last 128 bytes, beginning with "TAG". fromId3v1
        // must trim spaces and cut the 40-character artist to 30.
        std::string bytes = testing_support::readFile(mp3);
        ASSERT_GE(bytes.size(), 128u);
        ASSERT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
        SongTags tags;
        tags.fromId3v1(reinterpret_cast<const std::uint8_t*>(bytes.data() + bytes.size() - 128));
        EXPECT_EQ((Texts{tags.title, tags.artist, tags.album, tags.comment, tags.year}), c.expected);
    }
}

TEST_F(Id3v2, SongTagsFromId3v2CutAndTrim) {
    Id3Tag tag{3, 0, 0, "", {{"TIT2", textBody("  Spaced  ")}, {"TPE1", textBody(std::string(200, 'x'))},
                             {"COMM", commentBody("", "   ")}}};
    auto file = fixtures::memoryFile(fixtures::writeId3(tag));
    ID3v2Tag read(*file);
    SongTags tags;
    // Stale values show which fields fromId3v2 overwrites. A missing album becomes "", the blank
    // comment is trimmed to "", and bpm is not touched.
    std::strcpy(tags.album, "stale");
    tags.bpm = 99.0f;
    tags.fromId3v2(read);
    EXPECT_STREQ(tags.title, "Spaced");
    // The 200-character artist is cut to 127.
    EXPECT_EQ(std::string(tags.artist), std::string(127, 'x'));
    EXPECT_STREQ(tags.album, "");
    EXPECT_STREQ(tags.comment, "");
    EXPECT_STREQ(tags.year, "");
    EXPECT_EQ(tags.bpm, 99.0f);
}

// Each byte carries 7 bits, so 00 00 02 01 is 2 * 128 + 1 = 257, and a 1 in the first byte is 1 <<
// 21.
TEST_F(Id3v2, SyncsafeDecoding) {
    const std::pair<std::string, std::int32_t> cases[] = {
        {std::string("\x00\x00\x00\x00", 4), 0}, {std::string("\x00\x00\x01\x00", 4), 128},
        {std::string("\x00\x00\x02\x01", 4), 257}, {std::string("\x7f\x7f\x7f\x7f", 4), 0x0FFFFFFF},
        {std::string("\x01\x00\x00\x00", 4), 1 << 21},
    };
    for (const auto& [bytes, value] : cases)
        EXPECT_EQ(decodeSyncsafe(reinterpret_cast<const std::uint8_t*>(bytes.data())), value);
}

}  // namespace

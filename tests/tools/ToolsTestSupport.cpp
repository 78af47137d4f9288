/*
 * Builds fixture song trees on disk, counts song opens, reads and sets file times, and drives the
 * Python oracle for info.zlt. writeSong copies one WAV made once per process and hands analysed
 * songs to writeBeatsBeside, which writes their ".qrt" through the program's own Beats writer.
 * OpenCounter swaps BrowserData's song-open seam for a recorder that forwards to SampleDisk::open,
 * keeping the paths in a process-wide list. The oracle helpers pass records to zlt_oracle.py as
 * hex-texted JSON and read back its printed lines, which oracleLine reproduces for one record so
 * they can be compared.
 */
#include "ToolsTestSupport.h"

#include "MetaDataFixtures.h"
#include "TestEnvironment.h"

#include "audio/readers/Beats.h"
#include "audio/readers/MetaDataFile.h"
#include "audio/readers/SampleDisk.h"
#include "framework/files/FileMemory.h"
#include "tools/BrowserData.h"
#include "tools/FileZLT.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tools_test {
namespace {

// One list and one lock for the whole process, so two live counters share the list and the later
// constructor clears it; every access takes openMutex.
std::mutex openMutex;
std::vector<std::string> opened;

// Function-local statics: the WAV is made on the first call only, and later calls return the same
// path.
const std::string& templateWav() {
    // Removed at exit (test children end with _exit and leave it alone).
    static testing_support::TemporaryDirectory directory;
    static const std::string path = [] {
        std::string wav = directory.file("template.wav");
        fixtures::makeSoxWav(wav, 0.5);
        return wav;
    }();
    return path;
}

// Lower-case hex, two digits per byte, high nibble first, so "\x80\xff" gives "80ff" and zero
// bytes survive; an empty input gives an empty string.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The text as a C string stores it: up to its first zero, at most 1023.
std::string storedText(const std::string& text) {
    // Building from c_str() stops at the first zero, so "ab\0c" keeps "ab" before the 1023 cut.
    std::string stored(text.c_str());
    if (stored.size() > 1023) stored.resize(1023);
    return stored;
}

}  // namespace

// The copy overwrites an existing song, so a test can rewrite a song in place.
void writeSong(const std::string& path, const SongSpec& spec) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(templateWav(), path, std::filesystem::copy_options::overwrite_existing);
    if (spec.analyzed) writeBeatsBeside(path, spec);
}

// Beats run from frame 0 to below 88200 at 44100 a second; beatFrames 22050 gives beats at 0,
// 22050, 44100 and 66150. beatFrames must be above zero, or the loop never ends.
void writeBeatsBeside(const std::string& path, const SongSpec& spec) {
    Beats beats(44100);
    for (int position = 0; position < 88200; position += spec.beatFrames) beats.appendBeat(position, false);
    SongTags tags;
    // "%s" keeps a percent sign in the text from being taken as a format; snprintf cuts each text
    // to its field and ends it with a zero.
    std::snprintf(tags.title, sizeof tags.title, "%s", spec.title.c_str());
    std::snprintf(tags.artist, sizeof tags.artist, "%s", spec.artist.c_str());
    std::snprintf(tags.comment, sizeof tags.comment, "%s", spec.comment.c_str());
    tags.bpm = spec.bpm;
    BTSettings settings;
    BeatsWriteSources sources;
    sources.settings = &settings;
    // Without hasTags no tag chunk is passed, so the file holds beats only.
    sources.tags = spec.hasTags ? &tags : nullptr;
    beats.writeMetaData(withExtension(path, "qrt"), sources);
}

OpenCounter::OpenCounter() {
    reset();
    // The replacement records the path, then forwards every argument unchanged, so the build still
    // sees real song files.
    BrowserData::setSongOpen([](const std::string& path, bool absolute, bool metaOnly, float cacheSeconds,
                                const SongFileOutputs& outputs) {
        {
            // The lock is held only for the push and is released before the open runs.
            std::lock_guard lock(openMutex);
            opened.push_back(path);
        }
        return SampleDisk::open(path, absolute, metaOnly, cacheSeconds, outputs);
    });
}

OpenCounter::~OpenCounter() { BrowserData::setSongOpen(nullptr); }

std::vector<std::string> OpenCounter::paths() const {
    std::lock_guard lock(openMutex);
    return opened;
}

void OpenCounter::reset() {
    std::lock_guard lock(openMutex);
    opened.clear();
}

// st_mtim as FILETIME, in 100 ns units since 1601: 1600000000 s and 0 ns give (1600000000 +
// 11644473600) * 10000000 = 132444736000000000. On a failed stat the check fails, and the zeroed
// status gives the offset alone.
std::uint64_t fileTime(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return (static_cast<std::uint64_t>(status.st_mtim.tv_sec) + 11644473600ULL) * 10000000ULL +
           static_cast<std::uint64_t>(status.st_mtim.tv_nsec) / 100U;
}

// Access and modification times are both set; flags 0 follows a link to its target. The ASSERT
// returns from this helper only.
void setModified(const std::string& path, std::int64_t secondsSince1970, long nanoseconds) {
    struct timespec times[2];
    times[0].tv_sec = secondsSince1970;
    times[0].tv_nsec = nanoseconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Texts go as hex so zeros and bytes that are not UTF-8 pass through JSON untouched. "%.9g"
// carries enough digits for the float to come back exact. The temporary directory, output
// included, is removed on return, after the bytes are read.
std::string oracleWrite(const std::vector<BrowserRecord>& records) {
    testing_support::TemporaryDirectory directory;
    std::ostringstream json;
    json << "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const BrowserRecord& r = records[i];
        char tempo[64];
        std::snprintf(tempo, sizeof tempo, "%.9g", static_cast<double>(r.tempo));
        json << (i ? "," : "") << "{\"analyzed\":" << (r.analyzed ? 1 : 0) << ",\"tempo\":" << tempo
             << ",\"title\":\"" << hex(r.title) << "\",\"artist\":\"" << hex(r.artist) << "\",\"comments\":\""
             << hex(r.comments) << "\",\"name\":\"" << hex(r.fileName) << "\",\"time\":" << r.lastWriteTime << "}";
    }
    json << "]";
    testing_support::writeFile(directory.file("records.json"), json.str());
    testing_support::runPython("tools/zlt_oracle.py", {"write", directory.file("records.json"), directory.file("out")});
    return testing_support::readFile(directory.file("out"));
}

// The oracle prints one line per record and then "end"; every line is kept, "end" included.
std::vector<std::string> oracleRead(const std::string& bytes) {
    testing_support::TemporaryDirectory directory;
    testing_support::writeFile(directory.file("in"), bytes);
    std::istringstream printed(testing_support::runPython("tools/zlt_oracle.py", {"read", directory.file("in")}));
    std::vector<std::string> lines;
    for (std::string line; std::getline(printed, line);) lines.push_back(line);
    return lines;
}

// The tempo is printed as its raw IEEE bits, so 1.0f gives 3f800000, and NaN payloads compare
// exactly. Texts appear as stored: cut at a zero or at 1023 bytes, with "-" for an empty one.
std::string oracleLine(const BrowserRecord& record) {
    std::uint32_t bits;
    std::memcpy(&bits, &record.tempo, 4);
    char tempo[16];
    std::snprintf(tempo, sizeof tempo, "%08x", bits);
    auto text = [](const std::string& t) {
        std::string stored = storedText(t);
        return stored.empty() ? std::string("-") : hex(stored);
    };
    return std::string(record.analyzed ? "1" : "0") + " " + tempo + " " + text(record.title) + " " +
           text(record.artist) + " " + text(record.comments) + " " + text(record.fileName) + " " +
           std::to_string(record.lastWriteTime);
}

// The memory file is sized by encodedSize; the returned string covers file.size() after the write.
std::string encodeRecords(const std::vector<BrowserRecord>& records) {
    FileMemory file(static_cast<int>(FileZLT::encodedSize(records)));
    FileZLT::write(file, records);
    return std::string(reinterpret_cast<const char*>(file.data()), static_cast<std::size_t>(file.size()));
}

}  // namespace tools_test

// Appends the selected and loaded flags, which oracleLine leaves out, so a failure shows them too.
void PrintTo(const BrowserRecord& record, std::ostream* out) {
    *out << tools_test::oracleLine(record) << (record.selected ? " selected" : "") << (record.loaded ? " loaded" : "");
}

// The beat mapper's split, merge and convert walks over song trees made at
// test time (WAV by sox, MP3 by lame, WMA by ffmpeg) with nested
// directories, other files, a link back up the tree and a directory that
// cannot be listed. Results are read back by the audio tests' checkers:
// the RIFF walker, the test-only QRT parser, the MP3 end block writer and
// the ASF attribute tool.
#include "FrameworkTest.h"
#include "MetaDataFixtures.h"
#include "TestEnvironment.h"

#include "audio/readers/Beats.h"
#include "audio/readers/MetaDataFile.h"
#include "audio/readers/Mp3MetaDataTools.h"
#include "audio/readers/SampleDisk.h"
#include "audio/readers/SampleDiskWMA.h"
#include "audio/readers/WavMetaDataTools.h"
#include "audio/readers/WmaMetaDataTools.h"
#include "framework/AudioEngineServices.h"
#include "framework/files/FileUtilities.h"
#include "framework/StringException.h"
#include "framework/Support.h"
#include "platform/FileSystem.h"
#include "platform/UiScript.h"
#include "framework/image/Image.h"
#include "tools/BeatMapperEdit.h"
#include "tools/BeatMapperWalks.h"
#include "tools/BrowserData.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Job = BeatMapperWalks::Job;

// The songs, made once per program: 5 s (over two bars at 120 BPM) of two tones under a 2 Hz
// tremolo, so that the level envelope has beats to fold.
struct Material {
    std::string wav;
    std::string mp3;
    std::string wma;
};

const Material& material() {
    // Removed at exit (test children end with _exit and leave it alone).
    static testing_support::TemporaryDirectory directory;
    static const Material made = [] {
        Material m;
        m.wav = directory.file("song.wav");
        fixtures::runTool({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer", m.wav,
                           "synth", "5", "sine", "440", "sine", "660", "tremolo", "2", "90", "vol", "0.8"});
        m.mp3 = directory.file("song.mp3");
        fixtures::runTool({"lame", "--quiet", "-b", "128", m.wav, m.mp3});
        m.wma = directory.file("song.wma");
        fixtures::runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-bitexact", "-i", m.wav, "-c:a",
                           "wmav2", "-b:a", "128k", m.wma});
        return m;
    }();
    return made;
}

std::string asfTool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/python3", testing_support::inSourceTree("tests/platform/asf_tool.py")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return fixtures::runTool(argv);
}

std::string riffWalk(const std::string& path) {
    return fixtures::runTool({"/usr/bin/python3", testing_support::sourceDirectory() + "/tests/audio/riff_walk.py", path});
}

// Beat meta-data as an older version wrote it: beats, tempo settings,
// identification and key, and no level envelope unless asked.
struct SideRecords {
    std::vector<std::int32_t> positions;
    bool withPoints = false;
};

std::string qrtBytes(const SideRecords& records) {
    Beats beats(44100);
    for (std::size_t i = 0; i < records.positions.size(); ++i) beats.appendBeat(records.positions[i], i % 2 != 0);
    BTSettings settings;
    settings.bpm = 120.0f;
    settings.strip[1] = 4;
    SongTags tags;
    std::strcpy(tags.title, "Old title");
    tags.bpm = 120.0f;
    const MusicalKey key("A Min");
    BeatsWriteSources sources;
    sources.settings = &settings;
    sources.tags = &tags;
    sources.label = "Old label";
    sources.key = &key;
    PointsRecord points;
    const float levels[3] = {0.25f, 0.5f, 1.0f};
    const std::int32_t values[2] = {5, 6};
    if (records.withPoints) {
        points.fromValues(100, 3, levels, 2, values);
        sources.points = &points;
    }
    std::string bytes = beats.metaDataBytes(sources);
    points.release();
    return bytes;
}

std::vector<std::int32_t> everyHalfSecond(int count) {
    std::vector<std::int32_t> positions;
    for (int i = 0; i < count; ++i) positions.push_back(1000 + i * 22050);
    return positions;
}

const std::string& pngBytes() {
    static const std::string bytes = fixtures::pictureBytes();
    return bytes;
}

std::map<std::string, std::string> chunksByName(const std::string& qrt) {
    std::map<std::string, std::string> chunks;
    for (const fixtures::QrtChunk& chunk : fixtures::parseQrt(qrt)) chunks[chunk.name.c_str()] = chunk.data;
    return chunks;
}

class Recorder : public BeatMapperWalks::Progress {
public:
    void setRange(int low, int high) override { ranges.emplace_back(low, high); }
    void setPosition(int value) override { positions.push_back(value); }
    bool isAborted() const override { return abortAfter >= 0 && static_cast<int>(positions.size()) >= abortAfter; }

    std::vector<std::pair<int, int>> ranges;
    std::vector<int> positions;
    int abortAfter = -1;
};

std::vector<int> oneTo(int n) {
    std::vector<int> values;
    for (int i = 1; i <= n; ++i) values.push_back(i);
    return values;
}

// Every regular file under the directory (links not followed), by path
// relative to it, with its bytes.
std::map<std::string, std::string> snapshot(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(directory); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink()) continue;
        if (it->is_regular_file()) files[fs::relative(it->path(), directory).string()] = testing_support::readFile(it->path());
    }
    return files;
}

// The names of the files added, removed or changed between two snapshots.
std::set<std::string> changedFiles(const std::map<std::string, std::string>& before,
                                   const std::map<std::string, std::string>& after) {
    std::set<std::string> changed;
    for (const auto& [name, bytes] : before) {
        auto now = after.find(name);
        if (now == after.end() || now->second != bytes) changed.insert(name);
    }
    for (const auto& [name, bytes] : after)
        if (before.count(name) == 0) changed.insert(name);
    return changed;
}

// A disk with no room left: every write of a file being written whole
// beside its name fails.
platform::FileErrorHook fullDisk() {
    return [](platform::FileOperation operation, const std::string& path) {
        return operation == platform::FileOperation::Write && platform::isTemporaryName(path.substr(path.rfind('/') + 1))
                   ? ENOSPC
                   : 0;
    };
}

class BatchJobs : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        platform::uiScript::enable();
        SampleDiskWMA::installLoader();
        checkWmaLibrary();
        ASSERT_TRUE(isWmaAvailable());
        root_ = directory_.file("tree");
    }
    void TearDown() override {
        platform::setFileFaultHook({});
        if (!locked_.empty()) ::chmod(locked_.c_str(), 0755);
        setWmaLibraryLoader({}, {});
        checkWmaLibrary();
        platform::uiScript::disable();
        FrameworkTest::TearDown();
    }

    std::string song(const std::string& relative, const std::string& source) {
        const std::string path = root_ + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(source, path, fs::copy_options::overwrite_existing);
        return path;
    }
    std::string sourceOf(const std::string& relative) {
        if (hasWavExtension(relative)) return material().wav;
        if (hasMp3Extension(relative)) return material().mp3;
        return material().wma;
    }
    void writeSides(const std::string& path, const std::string& qrt) {
        testing_support::writeFile(withExtension(path, "qrt"), qrt);
        testing_support::writeFile(withExtension(path, "png"), pngBytes());
    }
    // The standard tree: songs at the top and two levels down, other
    // files, a link to the tree's own root, and a directory that cannot be
    // listed. Its walk order is songOrder.
    void makeTree() {
        for (const std::string& name : songOrder) song(name, sourceOf(name));
        testing_support::writeFile(root_ + "/notes.txt", "not a song");
        testing_support::writeFile(root_ + "/sub/cover.jpg", "not a song either");
        fs::create_directory_symlink(root_, root_ + "/loop");
        song("locked/hidden.wav", material().wav);
        lockDirectory(root_ + "/locked");
    }
    // Root reads any directory whatever its mode bits, so besides the
    // mode the layer's listing is refused for it through the fault hook.
    void lockDirectory(const std::string& path) {
        locked_ = path;
        ::chmod(path.c_str(), 0);
        platform::setFileFaultHook([path](platform::FileOperation operation, const std::string& target) {
            return operation == platform::FileOperation::List && target == path;
        });
    }
    std::vector<std::string> troubleLines() {
        std::vector<std::string> lines;
        for (const std::string& text : testing_support::logTexts())
            if (text.find("Windows trouble in file") != std::string::npos) lines.push_back(text);
        return lines;
    }
    std::vector<std::pair<std::string, std::string>> boxes() {
        std::vector<std::pair<std::string, std::string>> shown;
        for (const platform::UiRequest& request : platform::uiScript::requests()) shown.emplace_back(request.caption, request.text);
        return shown;
    }
    // The boxes shown, a line "caption|text" each.
    std::string boxLines() {
        std::string lines;
        for (const auto& [caption, text] : boxes()) lines += caption + "|" + text + "\n";
        return lines;
    }
    // Runs body in a child as an unprivileged user (root may write any
    // file whatever its mode), with the tree's root open to that user, and
    // returns what body returned.
    std::string runAsUnprivilegedUser(const std::function<std::string()>& body) {
        ::chmod(directory_.path().c_str(), 0755);
        ::chmod(root_.c_str(), 0777);
        int status = 0;
        const std::string text = testing_support::runInChild(
            [&] {
                if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("no user");
                return body();
            },
            status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return text;
    }

    const std::vector<std::string> songOrder = {"A.wav", "b.mp3", "c.wma", "sub/deeper/d.wav", "sub/e.mp3", "z.wav"};
    testing_support::TemporaryDirectory directory_;
    std::string root_;
    std::string locked_;
};

TEST_F(BatchJobs, TitlesNameTheirJobs) {
    const struct {
        const char* title;
        bool known;
        Job job;
    } cases[] = {
        {"Splitting Tracks", true, Job::Split},   {"Merging Tracks", true, Job::Merge},
        {"Converting Tracks", true, Job::Convert}, {"Loading Track", false, Job::Split},
        {"merging tracks", false, Job::Split},
    };
    for (const auto& c : cases) {
        Job job = Job::Split;
        EXPECT_EQ(BeatMapperWalks::jobOfTitle(c.title, job), c.known) << c.title;
        if (c.known) {
            EXPECT_EQ(job, c.job) << c.title;
        }
    }
}

// Merge takes every song's side files in, split gives them back: the
// checkers see the chunks, the end block and the attributes, and the
// songs return to their original bytes.
TEST_F(BatchJobs, MergeThenSplitOverTheTree) {
    makeTree();
    const std::string qrt = qrtBytes({everyHalfSecond(5)});
    for (const std::string& name : songOrder) writeSides(root_ + "/" + name, qrt);
    const std::string hidden = testing_support::readFile(root_ + "/locked/hidden.wav");

    Recorder merge;
    EXPECT_EQ(BeatMapperWalks::run(Job::Merge, root_, merge), 6);
    EXPECT_EQ(merge.ranges, (std::vector<std::pair<int, int>>{{0, 6}}));
    EXPECT_EQ(merge.positions, oneTo(6));
    EXPECT_TRUE(boxes().empty());
    // The count and the walk each log the directory they cannot list.
    EXPECT_EQ(troubleLines().size(), 2u);

    for (const std::string& name : songOrder) {
        SCOPED_TRACE(name);
        const std::string path = root_ + "/" + name;
        EXPECT_FALSE(fs::exists(withExtension(path, "qrt")));
        EXPECT_FALSE(fs::exists(withExtension(path, "png")));
        if (hasWavExtension(name)) {
            EXPECT_NE(riffWalk(path).find("qrt  " + std::to_string(qrt.size())), std::string::npos);
            std::map<std::string, std::string> bodies;
            for (const fixtures::RiffChunk& chunk : fixtures::parseRiff(testing_support::readFile(path))) bodies[chunk.id] = chunk.body;
            EXPECT_EQ(bodies["qrt "], qrt);
            EXPECT_EQ(bodies["png "], pngBytes());
        } else if (hasMp3Extension(name)) {
            const std::string original = testing_support::readFile(material().mp3);
            EXPECT_EQ(testing_support::readFile(path),
                      original + fixtures::mp3MetaDataBlock(qrt, pngBytes(), original.size()));
        } else {
            asfTool({"get-bytes", path, SampleDiskWMA::kQrtAttribute, directory_.file("qrt.out")});
            EXPECT_EQ(testing_support::readFile(directory_.file("qrt.out")), qrt);
            asfTool({"get-bytes", path, SampleDiskWMA::kPngAttribute, directory_.file("png.out")});
            EXPECT_EQ(testing_support::readFile(directory_.file("png.out")), pngBytes());
        }
    }
    EXPECT_EQ(testing_support::readFile(root_ + "/locked/hidden.wav"), hidden);

    Recorder split;
    EXPECT_EQ(BeatMapperWalks::run(Job::Split, root_, split), 6);
    EXPECT_EQ(split.ranges, (std::vector<std::pair<int, int>>{{0, 6}}));
    EXPECT_EQ(split.positions, oneTo(6));
    EXPECT_TRUE(boxes().empty());
    for (const std::string& name : songOrder) {
        SCOPED_TRACE(name);
        const std::string path = root_ + "/" + name;
        EXPECT_EQ(testing_support::readFile(withExtension(path, "qrt")), qrt);
        EXPECT_EQ(testing_support::readFile(withExtension(path, "png")), pngBytes());
        if (hasWmaExtension(name)) {
            EXPECT_EQ(asfTool({"names", path}).find("Pelgrave"), std::string::npos);
        } else {
            EXPECT_EQ(testing_support::readFile(path), testing_support::readFile(sourceOf(name)));
        }
    }
    EXPECT_EQ(testing_support::readFile(root_ + "/notes.txt"), "not a song");
}

// The merge never takes in a side picture that does not read as a PNG (a
// deck would then refuse the song): each is left beside its song and told
// at the walk's end (the first with the reader's text), and the records
// are merged; the song keeps the picture it carried. A picture that reads
// is taken, whatever its bytes.
TEST_F(BatchJobs, AMergeNeverTakesInAPictureThatDoesNotRead) {
    const std::string whole = fixtures::pictureBytes(9);
    const struct {
        const char* name;
        std::string bytes;
        bool reads;
    } cases[] = {
        {"an empty file", "", false},
        {"a text", "old\n", false},
        {"a picture cut short in its header", whole.substr(0, 41), false},
        {"a picture cut short in its data", whole.substr(0, whole.size() / 2), false},
        {"a whole picture", whole, true},
    };
    const std::string older = fixtures::pictureBytes(7);
    const std::vector<std::string> names = {"a.wav", "b.mp3", "c.wma"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        try {
            Image{*fixtures::memoryFile(c.bytes)};
        } catch (const StringException& error) {
            reason = error.message();
        }
        ASSERT_EQ(reason.empty(), c.reads);
        fs::remove_all(root_);
        for (const std::string& name : names) {
            const std::string path = song(name, sourceOf(name));
            testing_support::writeFile(withExtension(path, "qrt"), qrtBytes({everyHalfSecond(4)}));
            testing_support::writeFile(withExtension(path, "png"), older);
            BeatMapperEdit::placeMetaData(path, true);
            testing_support::writeFile(withExtension(path, "qrt"), qrtBytes({everyHalfSecond(6)}));
            testing_support::writeFile(withExtension(path, "png"), c.bytes);
        }
        platform::uiScript::clearRequests();
        Recorder progress;
        EXPECT_EQ(BeatMapperWalks::run(Job::Merge, root_, progress), 3);
        std::vector<std::pair<std::string, std::string>> told;
        if (!c.reads) {
            told.emplace_back("Cannot Merge", "3 songs could not be merged; the first was " + root_ +
                                                  "/a.wav. Cannot read the overview picture " + root_ + "/a.png: " +
                                                  reason + " It is left beside the song.");
        }
        EXPECT_EQ(boxes(), told);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const std::string path = root_ + "/" + name;
            EXPECT_FALSE(fs::exists(withExtension(path, "qrt")));
            EXPECT_EQ(fs::exists(withExtension(path, "png")), !c.reads);
            if (!c.reads) {
                EXPECT_EQ(testing_support::readFile(withExtension(path, "png")), c.bytes);
                fs::remove(withExtension(path, "png"));
            }
            // What the song holds: the new records, and the older picture
            // or the new one.
            std::unique_ptr<Beats> beats;
            std::unique_ptr<Image> picture;
            SongFileOutputs outputs;
            outputs.beats = &beats;
            outputs.image = &picture;
            ASSERT_NO_THROW(SampleDisk::open(path, true, true, 0.0f, outputs));
            ASSERT_NE(beats, nullptr);
            EXPECT_EQ(beats->count(), 6);
            ASSERT_NE(picture, nullptr);
            Image expected{*fixtures::memoryFile(c.reads ? whole : older)};
            ASSERT_EQ(picture->width(), expected.width());
            ASSERT_EQ(picture->height(), expected.height());
            EXPECT_EQ(std::memcmp(picture->pixels(), expected.pixels(),
                                  static_cast<std::size_t>(expected.rowStep()) * static_cast<std::size_t>(expected.height())),
                      0);
        }
    }
}

TEST_F(BatchJobs, AnEmptyTreeGivesRangeZeroToZero) {
    fs::create_directories(root_ + "/empty/deeper");
    testing_support::writeFile(root_ + "/readme.txt", "nothing to do");
    for (Job job : {Job::Split, Job::Merge, Job::Convert}) {
        Recorder progress;
        EXPECT_EQ(BeatMapperWalks::run(job, root_, progress), 0);
        EXPECT_EQ(progress.ranges, (std::vector<std::pair<int, int>>{{0, 0}}));
        EXPECT_TRUE(progress.positions.empty());
    }
    EXPECT_EQ(snapshot(root_), (std::map<std::string, std::string>{{"readme.txt", "nothing to do"}}));
}

// An abort seen after n files stops the walk: those n are merged, the rest
// of the tree is as it was, byte for byte.
TEST_F(BatchJobs, AbortAfterNFilesLeavesTheRestUntouched) {
    for (int n : {0, 1, 3, 5}) {
        SCOPED_TRACE(n);
        fs::remove_all(root_);
        for (const std::string& name : songOrder) {
            song(name, sourceOf(name));
            writeSides(root_ + "/" + name, qrtBytes({everyHalfSecond(4)}));
        }
        const std::map<std::string, std::string> before = snapshot(root_);
        Recorder progress;
        progress.abortAfter = n;
        EXPECT_EQ(BeatMapperWalks::run(Job::Merge, root_, progress), n);
        EXPECT_EQ(progress.positions, oneTo(n));
        const std::map<std::string, std::string> after = snapshot(root_);
        for (std::size_t i = 0; i < songOrder.size(); ++i) {
            const std::string& name = songOrder[i];
            const bool done = static_cast<int>(i) < n;
            const std::string qrtName = withExtension(name, "qrt");
            EXPECT_EQ(after.count(qrtName) == 0, done) << name;
            if (!done) {
                EXPECT_EQ(after.at(name), before.at(name)) << name;
                EXPECT_EQ(after.at(qrtName), before.at(qrtName)) << name;
            } else {
                EXPECT_NE(after.at(name), before.at(name)) << name;
            }
        }
    }
}

// Convert gives songs without a level envelope the envelope, the folded
// profile and a new overview, wherever their meta-data lies, and keeps the
// other records as they were; every song it must pass over stays byte for
// byte as it was.
TEST_F(BatchJobs, ConvertAddsTheEnvelopeAndPassesOverTheRest) {
    const struct {
        const char* name;
        std::vector<std::int32_t> positions;
        bool withPoints;
        bool embedded;
        bool inUse;
        bool converted;
    } cases[] = {
        {"side-w.wav", everyHalfSecond(5), false, false, false, true},
        {"side-m.mp3", everyHalfSecond(5), false, false, false, true},
        {"side-a.wma", everyHalfSecond(5), false, false, false, true},
        {"inside-w.wav", everyHalfSecond(5), false, true, false, true},
        {"inside-m.mp3", everyHalfSecond(4), false, true, false, true},
        {"inside-a.wma", everyHalfSecond(4), false, true, false, true},
        {"has-points.wav", everyHalfSecond(5), true, false, false, false},
        {"has-points-inside.mp3", everyHalfSecond(5), true, true, false, false},
        {"one-beat.wav", {5000}, false, false, false, false},
        {"close-beats.wav", {5000, 7204}, false, false, false, false},
        {"in-use.wav", everyHalfSecond(5), false, false, true, false},
        {"no-beats.wav", {}, false, false, false, false},
    };
    std::map<std::string, std::map<std::string, std::string>> before;
    std::vector<std::unique_ptr<std::ifstream>> held;
    for (const auto& c : cases) {
        const std::string path = song(std::string("dir/") + c.name, sourceOf(c.name));
        if (!c.positions.empty()) writeSides(path, qrtBytes({c.positions, c.withPoints}));
        if (c.embedded) {
            if (hasWavExtension(path)) ASSERT_TRUE(mergeWavMetaData(path));
            else if (hasMp3Extension(path)) ASSERT_TRUE(mergeMp3MetaData(path));
            else ASSERT_TRUE(mergeWmaMetaData(path));
        }
        if (c.inUse) held.push_back(std::make_unique<std::ifstream>(path, std::ios::binary));
    }
    const std::map<std::string, std::string> original = snapshot(root_);
    ASSERT_TRUE(boxes().empty());

    Recorder progress;
    EXPECT_EQ(BeatMapperWalks::run(Job::Convert, root_, progress), 12);
    EXPECT_EQ(progress.ranges, (std::vector<std::pair<int, int>>{{0, 12}}));
    EXPECT_EQ(progress.positions, oneTo(12));
    // The song in use is told at the end; those with nothing to convert
    // are not.
    EXPECT_EQ(boxes(), (std::vector<std::pair<std::string, std::string>>{
                           {"Cannot Convert", "The song " + root_ + "/dir/in-use.wav could not be converted. The file "
                                              "is in use (maybe playing)."}}));
    const std::map<std::string, std::string> after = snapshot(root_);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("dir/") + c.name;
        const std::string qrtName = withExtension(name, "qrt");
        const std::string pngName = withExtension(name, "png");
        if (!c.converted) {
            for (const std::string& file : {name, qrtName, pngName}) {
                EXPECT_EQ(after.count(file), original.count(file)) << file;
                if (original.count(file) != 0 && after.count(file) != 0) {
                    EXPECT_EQ(after.at(file), original.at(file)) << file;
                }
            }
            continue;
        }
        // Where the new meta-data went: beside the song, or back inside it.
        std::string qrt;
        std::string png;
        const std::string path = root_ + "/" + name;
        if (c.embedded) {
            EXPECT_EQ(after.count(qrtName), 0u);
            EXPECT_EQ(after.count(pngName), 0u);
            if (hasWavExtension(name)) {
                for (const fixtures::RiffChunk& chunk : fixtures::parseRiff(after.at(name))) {
                    if (chunk.id == "qrt ") qrt = chunk.body;
                    if (chunk.id == "png ") png = chunk.body;
                }
                EXPECT_NE(riffWalk(path).find("png  " + std::to_string(png.size())), std::string::npos);
            } else if (hasMp3Extension(name)) {
                // The song is the lame stream followed by one block of the new files.
                const std::string& mp3 = testing_support::readFile(material().mp3);
                ASSERT_GT(after.at(name).size(), mp3.size());
                ASSERT_EQ(after.at(name).substr(0, mp3.size()), mp3);
                const std::string block = after.at(name).substr(mp3.size());
                // Unpacked by trying the checker's writer on candidate parts.
                const std::string header = block.substr(0, 25);
                ASSERT_EQ(header.substr(0, 9), "QRT & PNG");
                auto syncsafeAt = [&](std::size_t at) {
                    std::uint32_t value = 0;
                    for (int i = 0; i < 4; ++i) value = (value << 7) | (static_cast<unsigned char>(header[at + i]) & 0x7F);
                    return value;
                };
                const std::uint32_t qrtStuffed = syncsafeAt(17);
                const std::uint32_t pngStuffed = syncsafeAt(21);
                std::string unstuffed;
                const std::string stuffedQrt = block.substr(25, qrtStuffed);
                for (std::size_t i = 0; i < stuffedQrt.size(); ++i) {
                    unstuffed.push_back(stuffedQrt[i]);
                    if (static_cast<unsigned char>(stuffedQrt[i]) == 0xFF) ++i;
                }
                qrt = unstuffed;
                unstuffed.clear();
                const std::string stuffedPng = block.substr(25 + qrtStuffed, pngStuffed);
                for (std::size_t i = 0; i < stuffedPng.size(); ++i) {
                    unstuffed.push_back(stuffedPng[i]);
                    if (static_cast<unsigned char>(stuffedPng[i]) == 0xFF) ++i;
                }
                png = unstuffed;
                EXPECT_EQ(block, fixtures::mp3MetaDataBlock(qrt, png, mp3.size()));
            } else {
                asfTool({"get-bytes", path, SampleDiskWMA::kQrtAttribute, directory_.file("qrt.out")});
                qrt = testing_support::readFile(directory_.file("qrt.out"));
                asfTool({"get-bytes", path, SampleDiskWMA::kPngAttribute, directory_.file("png.out")});
                png = testing_support::readFile(directory_.file("png.out"));
            }
        } else {
            ASSERT_EQ(after.count(qrtName), 1u);
            ASSERT_EQ(after.count(pngName), 1u);
            qrt = after.at(qrtName);
            png = after.at(pngName);
            // Nothing was left inside the song.
            if (hasWmaExtension(name)) {
                EXPECT_EQ(asfTool({"names", path}).find("Pelgrave"), std::string::npos);
            } else {
                EXPECT_EQ(after.at(name), original.at(name));
            }
        }

        // Every old record is kept as it was; the envelope is added, and MP3
        // songs carry their frame table.
        const std::map<std::string, std::string> old = chunksByName(qrtBytes({c.positions}));
        const std::map<std::string, std::string> now = chunksByName(qrt);
        for (const auto& [chunk, data] : old) {
            if (chunk == "End") continue;
            ASSERT_EQ(now.count(chunk), 1u) << chunk;
            EXPECT_EQ(now.at(chunk), data) << chunk;
        }
        EXPECT_EQ(now.count("MP3 Frames"), hasMp3Extension(name) ? 1u : 0u);
        ASSERT_EQ(now.count("Points"), 1u);
        const std::string& points = now.at("Points");
        EXPECT_EQ(fixtures::loadInt32le(points, 0), 153);
        const std::int32_t levels = fixtures::loadInt32le(points, 4);
        // Whole seconds of 288 values of 153 frames each, the song's
        // values spread evenly over them.
        std::unique_ptr<AudioFileReader> reader = SampleDisk::open(path, true, false, 1.0f);
        const std::int32_t values = reader->length() / 153;
        const std::int32_t seconds = std::max(values / 288, 1);
        EXPECT_EQ(levels, values / seconds * seconds);
        reader.reset();
        const std::size_t valuesAt = 8 + static_cast<std::size_t>((levels + 3) / 4 * 4);
        ASSERT_EQ(fixtures::loadInt32le(points, valuesAt), 256);
        ASSERT_EQ(points.size(), valuesAt + 4 + 256 * 4);
        float largest = 0.0f;
        for (int i = 0; i < 256; ++i) {
            const float value = std::bit_cast<float>(fixtures::loadInt32le(points, valuesAt + 4 + 4 * static_cast<std::size_t>(i)));
            ASSERT_TRUE(std::isfinite(value)) << i;
            EXPECT_GE(value, 0.0f);
            largest = std::max(largest, value);
        }
        EXPECT_EQ(largest, 1.0f);

        // The overview: 20 pixels per second of the beats' span, 60 high.
        testing_support::writeFile(directory_.file("overview.png"), png);
        const std::string size = fixtures::runTool(
            {"/usr/bin/python3", "-c",
             "import sys; from PIL import Image; i = Image.open(sys.argv[1]); print(i.size[0], i.size[1], i.mode)",
             directory_.file("overview.png")});
        const std::int32_t span = c.positions.back() - c.positions.front();
        EXPECT_EQ(size, std::to_string(span / 2205) + " 60 RGBA\n");
    }
}

// The convert walk writes a new ".qrt" beside a song (which the song loader
// reads first, whatever the kind of song): the browser's next read of the
// folder reads each converted song again, once, and holds what a read of
// every song gives; the read after that opens none.
TEST_F(BatchJobs, TheBrowsersNextReadTakesTheQrtAConvertWrote) {
    const std::vector<std::string> names = {"side-a.wma", "side-m.mp3", "side-w.wav"};
    for (const std::string& name : names) {
        const std::string path = song(name, sourceOf(name));
        writeSides(path, qrtBytes({everyHalfSecond(5)}));
        // An hour back, so that the convert's rewrite always shows.
        fs::last_write_time(withExtension(path, "qrt"), fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    std::vector<std::string> opened;
    struct ForgetOpen {
        ~ForgetOpen() { BrowserData::setSongOpen(nullptr); }
    } forget;
    BrowserData::setSongOpen([&opened](const std::string& path, bool absolute, bool metaOnly, float cacheSeconds,
                                       const SongFileOutputs& outputs) {
        opened.push_back(path.substr(path.find_last_of('/') + 1));
        return SampleDisk::open(path, absolute, metaOnly, cacheSeconds, outputs);
    });
    auto read = [&] {
        opened.clear();
        BrowserData data;
        EXPECT_TRUE(data.build(root_, nullptr));
        return data.allRecords();
    };
    const std::vector<BrowserRecord> before = read();
    EXPECT_EQ(opened, names);
    ASSERT_EQ(before.size(), 3u);
    for (const BrowserRecord& record : before) {
        EXPECT_TRUE(record.analyzed) << record.fileName;
        EXPECT_EQ(record.title, "Old title");
    }
    read();
    EXPECT_TRUE(opened.empty());

    const std::string wav = testing_support::readFile(root_ + "/side-w.wav");
    for (const std::string& name : names) {
        std::string failure;
        ASSERT_TRUE(BeatMapperWalks::convertFile(root_ + "/" + name, failure)) << name << ": " << failure;
    }
    EXPECT_EQ(testing_support::readFile(root_ + "/side-w.wav"), wav) << "only its side files were written";
    const std::vector<BrowserRecord> after = read();
    EXPECT_EQ(opened, names);
    fs::remove(root_ + "/info.zlt");
    EXPECT_EQ(after, read()) << "a read of every song";
    read();
    EXPECT_TRUE(opened.empty());
}

// Walks name every file by its full path: the process's current directory
// stays where it was, so a relative name resolved on another thread during
// the walk keeps finding its file.
TEST_F(BatchJobs, TheCurrentDirectoryIsNeverChanged) {
    makeTree();
    for (const std::string& name : songOrder) writeSides(root_ + "/" + name, qrtBytes({everyHalfSecond(5)}));
    const fs::path saved = fs::current_path();
    const std::string home = directory_.file("home");
    fs::create_directories(home);
    testing_support::writeFile(home + "/marker.txt", "here");
    fs::current_path(home);

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> misses{0};
    std::thread reader([&] {
        while (!done.load()) {
            std::ifstream file("marker.txt");
            std::string text;
            std::getline(file, text);
            (text == "here" ? reads : misses).fetch_add(1);
        }
    });
    for (Job job : {Job::Merge, Job::Convert, Job::Split}) {
        Recorder progress;
        EXPECT_EQ(BeatMapperWalks::run(job, root_, progress), 6);
        EXPECT_EQ(fs::current_path(), fs::path(home));
    }
    done = true;
    reader.join();
    fs::current_path(saved);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(misses.load(), 0);
}

// A directory the layer cannot list is logged with the layer's text and
// skipped; its songs are neither counted nor touched, and the walk goes on
// with the entries after it.
TEST_F(BatchJobs, AnUnlistableDirectoryIsLoggedAndSkipped) {
    makeTree();
    const std::string qrt = qrtBytes({everyHalfSecond(5)});
    writeSides(root_ + "/locked/hidden.wav", qrt);
    writeSides(root_ + "/z.wav", qrt);
    Recorder progress;
    EXPECT_EQ(BeatMapperWalks::run(Job::Merge, root_, progress), 6);
    EXPECT_EQ(progress.ranges, (std::vector<std::pair<int, int>>{{0, 6}}));
    const std::vector<std::string> lines = troubleLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("Windows trouble in file ", 0), 0u) << line;
        EXPECT_NE(line.find(std::strerror(EIO)), std::string::npos) << line;
    }
    // z.wav lies after the locked directory and was merged.
    EXPECT_FALSE(fs::exists(root_ + "/z.qrt"));
    platform::setFileFaultHook({});
    ::chmod(locked_.c_str(), 0755);
    EXPECT_EQ(testing_support::readFile(root_ + "/locked/hidden.qrt"), qrt);
    EXPECT_EQ(testing_support::readFile(root_ + "/locked/hidden.wav"), testing_support::readFile(material().wav));
}

// A convert that runs out of room (the disk is full) gives the reason to
// its walk and leaves the song as it was, with the picture it carries:
// records that cannot be written pass the song over; an overview that
// cannot be written leaves the records written beside the song and merges
// nothing.
TEST_F(BatchJobs, AConvertThatCannotWriteItsFilesLeavesTheSongAsItWas) {
    const struct {
        const char* name;
        int temporary;  // the records' temporary is the convert's first, the overview's its second
        const char* target;
        std::set<std::string> left;
    } cases[] = {
        {"records", 0, "qrt", {"inside.wav"}},
        {"overview", 1, "png", {"inside.wav", "inside.qrt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_);
        const std::string path = song("inside.wav", material().wav);
        writeSides(path, qrtBytes({everyHalfSecond(5), false}));
        ASSERT_TRUE(mergeWavMetaData(path));
        const std::string before = testing_support::readFile(path);
        platform::uiScript::clearRequests();
        platform::setFileErrorHook(testing_support::failOnTemporary(c.temporary, platform::FileOperation::Write, ENOSPC));
        std::string failure;
        EXPECT_FALSE(BeatMapperWalks::convertFile(path, failure));
        platform::setFileErrorHook({});
        EXPECT_EQ(failure, "Cannot write " + withExtension(path, c.target) + ": the disk is full.");
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(testing_support::readFile(path), before) << "the song was merged";
        EXPECT_EQ(testing_support::namesIn(root_), c.left);
        bool picture = false;
        for (const fixtures::RiffChunk& chunk : fixtures::parseRiff(testing_support::readFile(path)))
            picture = picture || (chunk.id == "png " && chunk.body == pngBytes());
        EXPECT_TRUE(picture) << "the song lost its picture";
    }
}

// Songs a convert walk could not convert are told once, at its end: how
// many, the first one's name and its reason. A full disk fails every song
// (one box, not one a song) and leaves them all as they were; a merge that
// fails (a stale "tmp" file beside one song) is told the same way, the new
// records left beside that song and the others converted.
TEST_F(BatchJobs, AConvertWalkTellsTheSongsItCouldNotConvertOnceAtItsEnd) {
    const std::vector<std::string> names = {"a.wav", "b.mp3", "sub/c.wav"};
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::function<std::string()> text;
        std::set<std::string> converted;
        std::set<std::string> leftBeside;
    } cases[] = {
        {"a full disk",
         [] { platform::setFileErrorHook(fullDisk()); },
         [&] {
             return "3 songs could not be converted; the first was " + root_ + "/a.wav. Cannot write " + root_ +
                    "/a.qrt: the disk is full.";
         },
         {}, {}},
        {"a stale temporary beside one song",
         [&] { testing_support::writeFile(root_ + "/b.tmp", "left by an old version"); },
         [&] {
             return "The song " + root_ + "/b.mp3 could not be converted. please delete or rename " + root_ +
                    "/b.tmp.";
         },
         {"a.wav", "sub/c.wav"}, {"b.qrt", "b.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_);
        for (const std::string& name : names) {
            const std::string path = song(name, sourceOf(name));
            writeSides(path, qrtBytes({everyHalfSecond(5), false}));
            BeatMapperEdit::placeMetaData(path, true);
            ASSERT_FALSE(fs::exists(withExtension(path, "qrt"))) << name;
        }
        c.arrange();
        const std::map<std::string, std::string> before = snapshot(root_);
        platform::uiScript::clearRequests();
        Recorder progress;
        EXPECT_EQ(BeatMapperWalks::run(Job::Convert, root_, progress), 3);
        platform::setFileErrorHook({});
        EXPECT_EQ(boxes(), (std::vector<std::pair<std::string, std::string>>{{"Cannot Convert", c.text()}}));
        const std::map<std::string, std::string> after = snapshot(root_);
        std::set<std::string> files;
        for (const auto& [name, bytes] : before) files.insert(name);
        files.insert(c.leftBeside.begin(), c.leftBeside.end());
        std::set<std::string> found;
        for (const auto& [name, bytes] : after) found.insert(name);
        EXPECT_EQ(found, files);
        for (const std::string& name : names) EXPECT_EQ(after.at(name) != before.at(name), c.converted.count(name) == 1) << name;
    }
}

// Songs the walk may not change, converted by an unprivileged user (root
// may write anything): a read-only song in a folder that may be written
// gets its new records and overview beside it, as a save with side files
// does, and stays byte for byte as it was; a song in a read-only folder
// cannot be converted, which the walk tells at its end with the reason.
TEST_F(BatchJobs, AConvertWalkConvertsAReadOnlySongBesideIt) {
    const std::vector<std::string> names = {"locked/in.wav", "read-only.wav", "writable.wav"};
    for (const std::string& name : names) {
        const std::string path = song(name, sourceOf(name));
        writeSides(path, qrtBytes({everyHalfSecond(5), false}));
        ASSERT_TRUE(mergeWavMetaData(path));
        ::chmod(path.c_str(), 0666);
    }
    ::chmod((root_ + "/read-only.wav").c_str(), 0444);
    locked_ = root_ + "/locked";
    ::chmod(locked_.c_str(), 0555);
    const std::map<std::string, std::string> before = snapshot(root_);

    const std::string told = runAsUnprivilegedUser([&] {
        Recorder progress;
        BeatMapperWalks::run(Job::Convert, root_, progress);
        return boxLines();
    });
    EXPECT_EQ(told, "Cannot Convert|The song " + root_ + "/locked/in.wav could not be converted. Cannot open " + root_ +
                        "/locked/in.qrt: access is denied.\n");

    const std::map<std::string, std::string> after = snapshot(root_);
    std::set<std::string> files;
    for (const auto& [name, bytes] : after) files.insert(name);
    EXPECT_EQ(files, (std::set<std::string>{"locked/in.wav", "read-only.wav", "read-only.qrt", "read-only.png",
                                             "writable.wav"}));
    EXPECT_EQ(after.at("locked/in.wav"), before.at("locked/in.wav"));
    EXPECT_EQ(after.at("read-only.wav"), before.at("read-only.wav"));
    EXPECT_NE(after.at("writable.wav"), before.at("writable.wav")) << "the writable song was not converted inside";
    EXPECT_EQ(chunksByName(after.at("read-only.qrt")).count("Points"), 1u);
    struct stat mode {};
    ASSERT_EQ(::stat((root_ + "/read-only.wav").c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0444u);
}

// A merge or a split walk tells the songs it could not merge or split once,
// at its end, as the convert walk does: on a full disk every song fails
// (one box, not one a song) and the tree stays as it was, side files and
// songs byte for byte.
TEST_F(BatchJobs, MergeAndSplitWalksTellTheSongsTheyCouldNotChangeOnceAtTheirEnd) {
    const std::vector<std::string> names = {"a.wav", "b.mp3", "sub/c.wma"};
    const struct {
        Job job;
        bool inside;  // the records inside the songs (to split) or beside them (to merge)
        const char* caption;
        const char* done;
    } cases[] = {
        {Job::Merge, false, "Cannot Merge", "merged"},
        {Job::Split, true, "Cannot Strip / Split", "split"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        fs::remove_all(root_);
        for (const std::string& name : names) {
            const std::string path = song(name, sourceOf(name));
            writeSides(path, qrtBytes({everyHalfSecond(5)}));
            if (c.inside) BeatMapperEdit::placeMetaData(path, true);
        }
        const std::map<std::string, std::string> before = snapshot(root_);
        platform::uiScript::clearRequests();
        platform::setFileErrorHook(fullDisk());
        Recorder progress;
        EXPECT_EQ(BeatMapperWalks::run(c.job, root_, progress), 3);
        platform::setFileErrorHook({});
        EXPECT_EQ(boxes(), (std::vector<std::pair<std::string, std::string>>{
                               {c.caption, "3 songs could not be " + std::string(c.done) + "; the first was " + root_ +
                                               "/a.wav. Cannot write file " + root_ + "/a.wav: the disk is full."}}));
        EXPECT_EQ(changedFiles(before, snapshot(root_)), std::set<std::string>{});
    }
}

// A merge or a split walk never replaces a song its owner made read-only,
// nor one this program holds open (a deck plays it): it passes the song
// over, leaves it byte for byte and tells it at its end with the reason.
// A song the walk would not change anyway is not told. Walked by an
// unprivileged user (root may write anything).
TEST_F(BatchJobs, MergeAndSplitWalksPassOverSongsTheyMayNotReplace) {
    struct Case {
        Job job;
        std::string kind;
        std::string extension;
        std::string folder;
    };
    std::vector<Case> cases;
    for (Job job : {Job::Merge, Job::Split}) {
        for (const char* kind : {"read-only", "in-use"}) {
            for (const char* extension : {"wav", "mp3", "wma"}) {
                cases.push_back({job, kind, extension,
                                 std::string(job == Job::Merge ? "merge-" : "split-") + kind + "-" + extension});
            }
        }
    }
    const std::string qrt = qrtBytes({everyHalfSecond(5)});
    for (const Case& c : cases) {
        // held: a song the walk would change; idle: one it would not;
        // other: a song it may change.
        for (const std::string& name : {"held." + c.extension, "idle." + c.extension, std::string("other.wav")}) {
            const std::string path = song(c.folder + "/" + name, sourceOf(name));
            if (name.rfind("idle", 0) != 0) {
                writeSides(path, qrt);
                if (c.job == Job::Split) BeatMapperEdit::placeMetaData(path, true);
            }
            ::chmod(path.c_str(), c.kind == "read-only" && name.rfind("other", 0) != 0 ? 0444 : 0666);
        }
        ::chmod((root_ + "/" + c.folder).c_str(), 0777);
    }
    const std::map<std::string, std::string> before = snapshot(root_);

    const std::string told = runAsUnprivilegedUser([&] {
        std::string text;
        for (const Case& c : cases) {
            const std::string folder = root_ + "/" + c.folder;
            std::vector<std::unique_ptr<std::ifstream>> open;
            if (c.kind == "in-use") {
                for (const char* name : {"held.", "idle."})
                    open.push_back(std::make_unique<std::ifstream>(folder + "/" + name + c.extension, std::ios::binary));
            }
            platform::uiScript::clearRequests();
            Recorder progress;
            BeatMapperWalks::run(c.job, folder, progress);
            text += boxLines();
        }
        return text;
    });
    std::string expected;
    for (const Case& c : cases) {
        expected += std::string(c.job == Job::Merge ? "Cannot Merge|" : "Cannot Strip / Split|") + "The song " + root_ +
                    "/" + c.folder + "/held." + c.extension + " could not be " +
                    (c.job == Job::Merge ? "merged. " : "split. ") +
                    (c.kind == "read-only" ? "The file is read-only." : "The file is in use (maybe playing).") + "\n";
    }
    EXPECT_EQ(told, expected);

    // Only the songs the walks may change were changed (their side files
    // merged in or split out).
    std::set<std::string> changed;
    for (const Case& c : cases) {
        for (const char* name : {"/other.wav", "/other.qrt", "/other.png"}) changed.insert(c.folder + name);
    }
    EXPECT_EQ(changedFiles(before, snapshot(root_)), changed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        struct stat mode {};
        ASSERT_EQ(::stat((root_ + "/" + c.folder + "/held." + c.extension).c_str(), &mode), 0);
        EXPECT_EQ(mode.st_mode & 0777, c.kind == "read-only" ? 0444u : 0666u);
    }
}

// A convert killed on its way leaves its temporary (up to a whole copy of
// the song, in the merge); the next convert of the song removes it, though
// it passes over the song, converted already.
TEST_F(BatchJobs, TheNextConvertOfASongRemovesWhatAKilledOneLeft) {
    // Killed as it writes the overview (the second of its temporaries), and
    // as it writes the song with the records inside (the third).
    for (int killAt : {1, 2}) {
        SCOPED_TRACE(killAt);
        fs::remove_all(root_);
        const std::string path = song("inside.wav", material().wav);
        writeSides(path, qrtBytes({everyHalfSecond(5), false}));
        ASSERT_TRUE(mergeWavMetaData(path));
        int status = 0;
        testing_support::runInChild(
            [&] {
                platform::setFileErrorHook([killAt, seen = std::set<std::string>()](platform::FileOperation operation,
                                                                                     const std::string& file) mutable {
                    if (!platform::isTemporaryName(file.substr(file.rfind('/') + 1))) return 0;
                    seen.insert(file);
                    if (static_cast<int>(seen.size()) > killAt && operation == platform::FileOperation::Write)
                        ::_exit(9);
                    return 0;
                });
                std::string failure;
                BeatMapperWalks::convertFile(path, failure);
                return std::string();
            },
            status);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "the convert was not killed: " << status;
        std::set<std::string> left;
        for (const std::string& name : testing_support::namesIn(root_))
            if (platform::isTemporaryName(name)) left.insert(name);
        ASSERT_EQ(left.size(), 1u) << "the killed convert left no temporary";
        std::string failure;
        EXPECT_FALSE(BeatMapperWalks::convertFile(path, failure)) << "a song converted already is passed over";
        EXPECT_EQ(failure, "");
        for (const std::string& name : testing_support::namesIn(root_))
            EXPECT_FALSE(platform::isTemporaryName(name)) << name << " was left";
    }
}

// A song whose name takes 250 of the 255 bytes a name may have (in ASCII,
// and in 82 CJK characters) is saved with its records inside, split and
// merged again like any other: the files written on the way have names
// that fit.
TEST_F(BatchJobs, ASongWithA250ByteNameSavesSplitsAndMerges) {
    std::string cjk;
    for (int i = 0; i < 82; ++i) cjk += "\u66f2";  // three bytes each
    const std::string stems[] = {std::string(246, 'n'), cjk};
    const std::vector<std::int32_t> positions = everyHalfSecond(8);
    Beats beats(44100);
    for (std::int32_t position : positions) beats.appendBeat(position, false);
    BTSettings settings;
    settings.bpm = 120.0f;
    settings.strip[1] = 4;
    BeatsWriteSources records;
    records.settings = &settings;
    for (const std::string& stem : stems) {
        for (const char* extension : {".wav", ".mp3", ".wma"}) {
            const std::string name = stem + extension;
            SCOPED_TRACE((stem == cjk ? std::string("CJK") : std::string("ASCII")) + extension);
            ASSERT_EQ(name.size(), 250u);
            fs::remove_all(root_);
            const std::string path = song(name, sourceOf(name));
            const auto firstBeat = [&] {
                std::unique_ptr<Beats> read;
                std::unique_ptr<Image> picture;
                SongFileOutputs outputs;
                outputs.beats = &read;
                outputs.image = &picture;
                SampleDisk::open(path, true, true, 0.0f, outputs);
                return read != nullptr && picture != nullptr ? (*read)[0].position : -1;
            };
            const auto steps = {
                std::pair<const char*, std::function<void()>>{"save", [&] {
                    ASSERT_TRUE(BeatMapperEdit::writeSideFiles(path, beats, records, 4, true));
                    BeatMapperEdit::placeMetaData(path, true);
                }},
                {"split", [&] {
                    if (hasWavExtension(name)) splitWavMetaData(path, false);
                    else if (hasMp3Extension(name)) splitMp3MetaData(path, false);
                    else splitWmaMetaData(path, false);
                }},
                {"merge", [&] { BeatMapperEdit::placeMetaData(path, true); }},
            };
            for (const auto& [step, run] : steps) {
                SCOPED_TRACE(step);
                platform::uiScript::clearRequests();
                run();
                EXPECT_EQ(boxes(), (std::vector<std::pair<std::string, std::string>>{}));
                std::set<std::string> expected = {name};
                if (std::string(step) == "split") expected.insert({withExtension(name, "qrt"), withExtension(name, "png")});
                EXPECT_EQ(testing_support::namesIn(root_), expected);
                EXPECT_EQ(firstBeat(), positions[0]);
            }
        }
    }
}

}  // namespace

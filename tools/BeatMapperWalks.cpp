/*
 * Runs the beat mapper's batch jobs: run() first counts the tree's audio files to set the dialog's
 * range, then walk() recurses through it and hands each audio file to processFile(), which splits,
 * merges or converts by the job and the extension. Each reason a song could not be processed goes
 * into one Failures, told once when the walk ends. convertFile() reads the song through
 * SampleDisk, writes new records and an overview image beside it, then moves them into the song or
 * strips the song's copy. The BeatMapper methods at the end turn the window's Walk into a Job and
 * call these.
 */
#include "tools/BeatMapperWalks.h"
#include "tools/BeatMapper.h"

#include "audio/readers/AudioFileReader.h"
#include "audio/readers/Beats.h"
#include "audio/readers/MetaDataFile.h"
#include "audio/readers/Mp3MetaDataTools.h"
#include "audio/readers/SampleDisk.h"
#include "audio/readers/WavMetaDataTools.h"
#include "audio/readers/WmaMetaDataTools.h"
#include "framework/gui/DialogProgress.h"
#include "framework/files/FileUtilities.h"
#include "framework/Reporters.h"
#include "framework/StringException.h"
#include "framework/Support.h"
#include "framework/gui/Window.h"
#include "platform/FileSystem.h"
#include "tools/BeatMapperEdit.h"
#include "tools/GUIBeatMap.h"

#include <memory>
#include <vector>

namespace {

// A read of the analysis spans just under two seconds at most.
constexpr float convertCacheSeconds = 2.0f;
// The map's samples per value, passed to the GUIBeatMap that computes each converted song's
// envelope.
constexpr std::int32_t samplesPerValue = 153;

// Forwards a walk's progress calls to a DialogProgress it only references, so the dialog must
// outlive it; each one lives only for a single run or walk call.
class DialogAdapter : public BeatMapperWalks::Progress {
public:
    explicit DialogAdapter(DialogProgress& dialog) : dialog_(dialog) {}
    void setRange(int low, int high) override { dialog_.setRange(low, high); }
    void setPosition(int value) override { dialog_.setPosition(value); }
    bool isAborted() const override { return dialog_.isAborted(); }

private:
    DialogProgress& dialog_;
};

}  // namespace

// Must match the titles startWalk gives its dialogs exactly; if one of them changes, that title
// maps to no job and this gives false.
bool BeatMapperWalks::jobOfTitle(const std::string& title, Job& job) {
    if (title == "Splitting Tracks") {
        job = Job::Split;
    } else if (title == "Merging Tracks") {
        job = Job::Merge;
    } else if (title == "Converting Tracks") {
        job = Job::Convert;
    } else {
        return false;
    }
    return true;
}

// Only the first failure keeps its path and reason; later ones only raise the count, so three
// failures leave count 3 with the first song's text.
void BeatMapperWalks::Failures::add(const std::string& path, const std::string& reason) {
    if (count == 0) {
        firstPath = path;
        firstReason = reason;
    }
    ++count;
}

// With count 1 the message names the song; with count 2 on a split it reads "2 songs could not be
// split; the first was <path>. <reason>".
void BeatMapperWalks::Failures::tell() const {
    if (count == 0) return;
    const char* caption = "Cannot Convert";
    const char* done = "converted";
    if (job == Job::Split) {
        caption = splitToolCaption;
        done = "split";
    } else if (job == Job::Merge) {
        caption = mergeToolCaption;
        done = "merged";
    }
    showMessage(caption, count == 1 ? "The song " + firstPath + " could not be " + done + ". " + firstReason
                                    : std::to_string(count) + " songs could not be " + done + "; the first was " +
                                          firstPath + ". " + firstReason);
}

// The count stops early on an abort too. The range is set before the walk so each position stays
// within it; the returned counter is below total when the walk was aborted.
int BeatMapperWalks::run(Job job, const std::string& directory, Progress& progress) {
    const int total = countAudioFiles(directory, [&progress] { return progress.isAborted(); });
    progress.setRange(0, total);
    int counter = 0;
    Failures failures(job);
    walk(job, directory, counter, progress, failures);
    failures.tell();
    return counter;
}

int BeatMapperWalks::run(Job job, const std::string& directory, DialogProgress& dialog) {
    DialogAdapter progress(dialog);
    return run(job, directory, progress);
}

bool BeatMapperWalks::walk(Job job, const std::string& directory, int& counter, DialogProgress& dialog,
                           Failures& failures) {
    DialogAdapter progress(dialog);
    return walk(job, directory, counter, progress, failures);
}

// The result of the recursive call is ignored, so a sub-directory that cannot be listed is skipped
// and its siblings are still walked.
bool BeatMapperWalks::walk(Job job, const std::string& directory, int& counter, Progress& progress,
                           Failures& failures) {
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::listDirectory(directory, entries)) return reportWindowsError(false, __FILE__, __LINE__);
    for (const platform::DirectoryEntry& entry : entries) {
        if (progress.isAborted()) break;
        // Full paths are joined with "/", so the walk never depends on the current directory.
        const std::string path = directory + "/" + entry.name;
        // A link to a directory is never followed (a loop would never end).
        if (entry.isDirectory) {
            walk(job, path, counter, progress, failures);
        } else if (isAudioFileEntry(entry, path)) {
            // The counter rises for every audio entry, even one processFile passes over or fails
            // on.
            processFile(job, path, failures);
            ++counter;
            progress.setPosition(counter);
        }
    }
    return true;
}

// A song counts as processed when `failure` stays empty; only a non-empty reason reaches
// `failures`.
void BeatMapperWalks::processFile(Job job, const std::string& path, Failures& failures) {
    const bool wav = hasWavExtension(path);
    const bool mp3 = hasMp3Extension(path);
    // A WMA file must also pass isAudioFileName; otherwise it is passed over with no failure.
    const bool wma = hasWmaExtension(path) && isAudioFileName(path);
    if (!wav && !mp3 && !wma) return;
    std::string failure;
    switch (job) {
    case Job::Split:
        if (wav) splitWavMetaData(path, false, &failure);
        else if (mp3) splitMp3MetaData(path, false, &failure);
        else splitWmaMetaData(path, false, &failure);
        break;
    case Job::Merge:
        // Merge is placeMetaData's merge mode, which moves the side files beside the song into it.
        BeatMapperEdit::placeMetaData(path, true, &failure);
        break;
    case Job::Convert:
        convertFile(path, failure);
        break;
    }
    if (!failure.empty()) failures.add(path, failure);
}

bool BeatMapperWalks::convertFile(const std::string& path, std::string& failure) {
    // What an earlier convert or save here left when it was killed (up to a
    // whole copy of the song) goes, whether or not this one changes the
    // song: a song converted already is passed over below.
    platform::removeStaleTemporariesBeside(path);
    // A song a deck plays is not rewritten under it.
    if (platform::isOpenInThisProcess(path)) {
        failure = songInUseReason;
        return false;
    }

    std::unique_ptr<Beats> beats;
    SongRecords records;
    SongFileOutputs outputs;
    outputs.beats = &beats;
    outputs.records = records.targets();

    std::unique_ptr<AudioFileReader> song;
    try {
        song = SampleDisk::open(path, true, false, convertCacheSeconds, outputs);
    } catch (const StringException&) {
        // A song that does not open is passed over: `failure` stays empty, so nothing is told.
        return false;
    }
    // Nothing to convert: no beats, or the envelope is there already. Too
    // few beats, or beats too close for one overview pixel, give no image.
    if (beats == nullptr || records.hasPoints || !BeatMapperEdit::hasOverview(*beats)) return false;

    const std::string qrtPath = withExtension(path, "qrt");
    // Checked before anything is written. When neither side file existed, the song carried its own
    // records, so the new ones are merged back into it; otherwise the song's copy is stripped and
    // the new side files stay.
    const bool embedded = !platform::pathExists(qrtPath) && !platform::pathExists(withExtension(path, "png"));
    // A song its owner made read-only (or one on a read-only volume) is
    // converted beside it, as a save with side files does: they are new
    // files, read before what the song carries, and the song stays as it is.
    const bool songStays = !platform::mayWriteFile(path);

    // Taken from the song's tempo settings record; it is both the profile's bar and the overview's
    // barStep.
    const std::int32_t beatsPerBar = records.settings.strip[1];
    {
        // The block ends the map and the envelope after writeMetaData, which reads the envelope
        // through sources.points; OwnedPoints releases the points record that pointsRecord gives.
        GUIBeatMap map(105, 15, 770, 250, samplesPerValue, nullptr);
        map.analyse(song.get(), nullptr);
        const OwnedPoints envelope(
            BeatMapperEdit::pointsRecord(map, records.settings.bpm, beatsPerBar, (*beats)[0].position));

        BeatsWriteSources sources = records.sources();
        sources.points = &envelope.record;
        // The frame table points into the song's reader, so the song must stay open until the
        // records are written.
        BeatMapperEdit::addFrameTable(*song, sources);
        try {
            beats->writeMetaData(qrtPath, sources);
        } catch (const StringException& error) {
            failure = error.message();
            return false;
        }
    }
    // An overview that could not be written leaves the song as it is.
    if (!BeatMapperEdit::writeOverviewImage(*beats, beatsPerBar, true, path, &failure)) return false;
    // The beats and the song's reader are dropped before placeMetaData rewrites the song.
    beats.reset();
    song.reset();

    // For a song that stays, the side files just written are the result and the song is not
    // touched.
    if (!songStays) BeatMapperEdit::placeMetaData(path, embedded, &failure);
    // Any failure of the merge or strip makes the convert count as failed.
    return failure.empty();
}

// ---------------------------------------------------------------------------
// The window's batch jobs

namespace {

// Walk::Convert, and any value the switch does not name, gives Job::Convert.
BeatMapperWalks::Job jobOf(BeatMapper::Walk walk) {
    switch (walk) {
    case BeatMapper::Walk::Split:
        return BeatMapperWalks::Job::Split;
    case BeatMapper::Walk::Merge:
        return BeatMapperWalks::Job::Merge;
    case BeatMapper::Walk::Convert:
        break;
    }
    return BeatMapperWalks::Job::Convert;
}

}  // namespace

// The title chosen here is what jobOfTitle reads back to find the job.
void BeatMapper::startWalk(Walk walk) {
    const char* instruction = nullptr;
    const char* title = nullptr;
    switch (walk) {
    case Walk::Split:
        instruction = "The files in the selected directory and in its sub-directories will be split.";
        title = "Splitting Tracks";
        break;
    case Walk::Merge:
        instruction = "The files in the selected directory and in its sub-directories will be merged.";
        title = "Merging Tracks";
        break;
    case Walk::Convert:
        instruction = "The files in the selected directory and in its sub-directories will be converted from <= "
                      "1.16 to >= 1.17 format.";
        title = "Converting Tracks";
        break;
    }
    std::string directory;
    if (!chooseDirectory(window_->handle(), instruction, directory)) return;
    // Kept because runWalk, called later through the dialog, reads the directory from here.
    batchDirectory_ = directory;
    // The dialog's job comes back through run(), which calls runWalk.
    DialogProgress progress(window_.get(), this, title, &abort_, 0, 0);
}

// With no dialog nothing is walked.
void BeatMapper::runWalk(DialogProgress* dialog, Walk walk) {
    if (dialog != nullptr) BeatMapperWalks::run(jobOf(walk), batchDirectory_, *dialog);
}

// Failures are told once per call, so a caller walking several directories gets one message for
// each; false without a dialog or when the directory cannot be listed.
bool BeatMapper::walkDirectory(const std::string& path, int& counter, DialogProgress* dialog, Walk walk) {
    BeatMapperWalks::Failures failures(jobOf(walk));
    const bool listed = dialog != nullptr && BeatMapperWalks::walk(jobOf(walk), path, counter, *dialog, failures);
    failures.tell();
    return listed;
}

// A single file's failure is told at once.
void BeatMapper::processFile(const std::string& path, Walk walk) {
    BeatMapperWalks::Failures failures(jobOf(walk));
    BeatMapperWalks::processFile(jobOf(walk), path, failures);
    failures.tell();
}

// False with nothing told for a song that was passed over; a reason is shown only when `failure`
// was set.
bool BeatMapper::convertFile(const std::string& path) {
    std::string failure;
    const bool converted = BeatMapperWalks::convertFile(path, failure);
    BeatMapperWalks::Failures failures(BeatMapperWalks::Job::Convert);
    if (!failure.empty()) failures.add(path, failure);
    failures.tell();
    return converted;
}

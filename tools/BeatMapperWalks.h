// The beat mapper's batch jobs over a whole directory tree: split the beat
// meta-data kept inside audio files out into side files, merge side files
// into the audio files, and convert meta-data without a level envelope to
// the format that carries it (the envelope and folded profile, with a new
// overview image). They run on the progress dialog's job thread.
//
// Walks build full paths and never change the process's current
// directory. Entries come sorted by the bytes of their names; symbolic
// links to directories are not entered, and a directory that cannot be
// listed is logged ("Windows trouble ...") and skipped.
#ifndef VELKARN_TOOLS_BEATMAPPERWALKS_H
#define VELKARN_TOOLS_BEATMAPPERWALKS_H

#include <cstdint>
#include <string>

class DialogProgress;

class BeatMapperWalks {
public:
    enum class Job { Split, Merge, Convert };

    // What a walk reports to and asks of its progress dialog.
    class Progress {
    public:
        virtual ~Progress() = default;
        virtual void setRange(int low, int high) = 0;
        virtual void setPosition(int value) = 0;
        virtual bool isAborted() const = 0;
    };

    // The songs a walk could not split, merge or convert, told once at its
    // end (a full disk would otherwise ask for one box per song).
    struct Failures {
        explicit Failures(Job job) : job(job) {}

        Job job;
        int count = 0;
        std::string firstPath;
        std::string firstReason;

        void add(const std::string& path, const std::string& reason);
        // Under the job's caption ("Cannot Strip / Split", "Cannot Merge",
        // "Cannot Convert"): how many, the first one's path and its
        // reason; nothing when there are none.
        void tell() const;
    };

    // The job of a progress dialog's title ("Splitting Tracks", "Merging
    // Tracks", "Converting Tracks"); false for any other title.
    static bool jobOfTitle(const std::string& title, Job& job);

    // Counts the audio files of the tree, sets the range 0 .. that count,
    // then walks it; each audio file processed moves the position to the
    // number done. An abort stops before the next entry. The walk then
    // tells the songs it could not process. Returns the number of audio
    // files visited.
    static int run(Job job, const std::string& directory, Progress& progress);
    // The same on the progress dialog.
    static int run(Job job, const std::string& directory, DialogProgress& dialog);
    // One directory and those below it, without the count: each audio file
    // processed adds 1 to the counter and moves the position to it; a song
    // that could not be processed is added to `failures`. False when the
    // directory could not be listed.
    static bool walk(Job job, const std::string& directory, int& counter, Progress& progress, Failures& failures);
    static bool walk(Job job, const std::string& directory, int& counter, DialogProgress& dialog,
                     Failures& failures);

    // One file by the job and its extension; a failure, with its reason,
    // goes to `failures` and is not shown. The split and the merge pass
    // over a song they would change that this program holds open or that
    // its owner made read-only (see songHeldBack).
    static void processFile(Job job, const std::string& path, Failures& failures);
    // Gives a song without a level envelope its envelope, folded profile
    // and overview image; true when it did. First removes the stale
    // temporaries beside the song (what a killed convert or save left).
    // Passed over, with nothing to tell: a file that does not open, one
    // with fewer than two beats or beats spanning under one overview pixel,
    // and one that already has the envelope. Not converted, with the reason
    // in `failure` and no box: a song this program holds open (a deck plays
    // it), records or an overview that cannot be written (the records
    // written stay beside the song; the song is not changed), and a merge
    // or strip that fails. A song this process may not change (read-only,
    // or on a read-only volume) is converted beside it: the side files
    // are written and the song is left as it is.
    static bool convertFile(const std::string& path, std::string& failure);
};

#endif

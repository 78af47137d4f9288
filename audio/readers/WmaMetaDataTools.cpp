/*
 * Moves the side files of a WMA song into its attributes and back out, working through
 * SampleDiskWMA and in-memory files. Merge loads the side files with SideFiles, checks
 * songHeldBack, passes the bytes to writeAttributes in FileMemory buffers, and removes the side
 * files only after that save succeeds. Split first checks whether the song has either attribute,
 * using an open that closes again at once. It then reopens the song, copies each present attribute
 * into a MetaDataOutput, lets every output take its name, and only then removes the attributes.
 * Failures arrive as StringException and go to tellToolFailure; both functions return true once
 * the name passes hasWmaExtension.
 */
#include "audio/readers/WmaMetaDataTools.h"

#include "audio/readers/MetaDataFile.h"
#include "audio/readers/SampleDiskWMA.h"
#include "framework/files/FileMemory.h"
#include "framework/files/FileUtilities.h"
#include "framework/StringException.h"
#include "framework/Support.h"

#include <memory>
#include <vector>

namespace {

std::unique_ptr<SampleDiskWMA> openSong(const std::string& path) {
    return std::make_unique<SampleDiskWMA>(path, FormatAudio(), 1.0f, false);
}

// Sized to the bytes and rewound to 0, so writeAttributes reads from the start; an empty string
// gives an empty file with nothing written.
std::unique_ptr<FileMemory> memoryOf(const std::string& bytes) {
    auto file = std::make_unique<FileMemory>(static_cast<int>(bytes.size()));
    if (!bytes.empty()) file->write(bytes.data(), static_cast<int>(bytes.size()));
    file->seek(0);
    return file;
}

}  // namespace

bool mergeWmaMetaData(const std::string& path, std::string* failure) {
    if (!hasWmaExtension(path)) return false;
    SideFiles sides;
    // A failed load (already told) or no side file at all ends the merge with the song untouched,
    // still returning true because the name was a WMA.
    if (!sides.load(path, mergeToolCaption, failure) || !sides.any()) return true;
    if (songHeldBack(path, mergeToolCaption, failure)) return true;
    try {
        // One save replaces the parts that have a side file; a part the
        // song carries without one stays, as the other formats keep it.
        std::unique_ptr<SampleDiskWMA> song = openSong(path);
        // Only the kinds with a side file get a buffer; the null one leaves that attribute as it
        // is.
        std::unique_ptr<FileMemory> qrt = sides.hasQrt ? memoryOf(sides.qrt) : nullptr;
        std::unique_ptr<FileMemory> png = sides.hasPng ? memoryOf(sides.png) : nullptr;
        if (!song->writeAttributes(qrt.get(), png.get()))
            throw StringException(sides.hasQrt ? "Could not write QRT metadata in .wma file."
                                               : "Could not write PNG metadata in .wma file.");
    } catch (const StringException& error) {
        tellToolFailure(failure, mergeToolCaption, error.what());
        // Returning here skips sides.remove(), so the side files stay when the save failed.
        return true;
    }
    sides.remove();
    return true;
}

bool splitWmaMetaData(const std::string& path, bool stripOnly, std::string* failure) {
    if (!hasWmaExtension(path)) return false;
    try {
        // A song without the attributes is left as it is, not written again.
        {
            // This song object is destroyed at the end of the block, before songHeldBack looks at
            // the file.
            const std::unique_ptr<SampleDiskWMA> song = openSong(path);
            std::int32_t size = 0;
            // With a QRT attribute present, pngSize is not called at all; size only serves the
            // call.
            if (!song->qrtSize(size) && !song->pngSize(size)) return true;
        }
        if (songHeldBack(path, splitToolCaption, failure)) return true;
        std::unique_ptr<SampleDiskWMA> song = openSong(path);
        std::int32_t sizes[2] = {};
        // Each flag says whether that attribute exists; sizes[i] is what the buffer for it is made
        // to hold.
        const bool present[2] = {song->qrtSize(sizes[0]), song->pngSize(sizes[1])};
        if (!present[0] && !present[1]) return true;
        if (!stripOnly) {
            // Each side file is written whole under a fresh name, then takes
            // its name; the attributes go only after all of them.
            const char* extensions[2] = {"qrt", "png"};
            std::vector<std::unique_ptr<MetaDataOutput>> sides;
            for (int i = 0; i < 2; ++i) {
                if (!present[i]) continue;
                // readAttributes gets one non-null target per pass, so each pass fills only the
                // buffer of kind i.
                FileMemory bytes(sizes[i]);
                song->readAttributes(i == 0 ? &bytes : nullptr, i == 1 ? &bytes : nullptr);
                sides.push_back(std::make_unique<MetaDataOutput>(withExtension(path, extensions[i])));
                sides.back()->write(bytes.data(), static_cast<std::size_t>(sizes[i]));
                sides.back()->close();
            }
            // Runs only after every output was written and closed.
            for (auto& side : sides) side->mustReplaceTarget();
        }
        if (!song->removeAttributes()) throw StringException("Could not remove QRT metadata from .wma file.");
    } catch (const StringException& error) {
        tellToolFailure(failure, splitToolCaption, error.what());
    }
    return true;
}

// Split with stripOnly, so no side file is written.
bool stripWmaMetaData(const std::string& path, std::string* failure) { return splitWmaMetaData(path, true, failure); }

/*
 * Merges the side files into an MP3 song's end block and splits the block back out, each writing a
 * new song through MetaDataOutput and putting it in place by one rename. Both first check that
 * there is work to do, then ask songHeldBack and songTemporaryTaken, and only then open the song;
 * every StringException on the way is told under the tool's caption, so both answer true for any
 * MP3 name.
 */
#include "audio/readers/Mp3MetaDataTools.h"

#include "audio/readers/MetaDataFile.h"
#include "audio/readers/Mp3EndBlock.h"
#include "framework/files/FileUtilities.h"
#include "framework/StringException.h"
#include "framework/Support.h"

#include <memory>
#include <vector>

namespace {

constexpr const char* renameFailure = "Cannot rename file (file might be playing).";

Mp3EndBlock layoutOf(MetaDataInput& input) {
    // validated stays false: the tools take any block with the name, so a damaged one is still
    // replaced or stripped.
    return Mp3EndBlock::find(input.size(), [&input](std::int64_t at, void* buffer, std::size_t count) {
        return input.readAt(at, buffer, count);
    });
}

std::string readBytes(MetaDataInput& input, std::int64_t at, std::size_t count) {
    std::string bytes(count, '\0');
    // A zero count reads nothing; a failed read throws the input's StringException.
    if (count > 0) input.mustReadAt(at, bytes.data(), count);
    return bytes;
}

}  // namespace

bool mergeMp3MetaData(const std::string& path, std::string* failure) {
    if (!hasMp3Extension(path)) return false;
    SideFiles sides;
    // A load that failed has told its failure already; with no side file there is nothing to
    // merge.
    if (!sides.load(path, mergeToolCaption, failure) || !sides.any()) return true;
    if (songHeldBack(path, mergeToolCaption, failure) || songTemporaryTaken(path, mergeToolCaption, failure)) return true;
    try {
        // The input lives in the inner scope so that it is closed before close and the rename; an
        // output that never replaced its target removes its temporary when destroyed.
        MetaDataOutput output(path);
        {
            MetaDataInput input(path);
            const Mp3EndBlock layout = layoutOf(input);
            // Only the audio up to dataEnd is copied; the old block and any ID3v1 tag are left
            // behind and written again below.
            output.copy(input, 0, layout.dataEnd);
            // A part without a side file keeps what the song carried, so a
            // merge after one that was interrupted between removing the two
            // side files loses nothing.
            const std::int64_t oldQrtAt = layout.blockStart + Mp3EndBlock::kMarkBytes;
            const std::string qrt = sides.hasQrt ? Mp3EndBlock::stuff(sides.qrt)
                                    : layout.hasBlock ? readBytes(input, oldQrtAt, layout.qrtSize)
                                                      : std::string();
            const std::string png = sides.hasPng ? Mp3EndBlock::stuff(sides.png)
                                    : layout.hasBlock ? readBytes(input, oldQrtAt + layout.qrtSize, layout.pngSize)
                                                      : std::string();
            // The QRT data follows the header: with dataEnd 5000 and stuffed sizes 300 and 1000 it
            // starts at 5025, the trailer at 6325, and a tag at 6350.
            const std::string mark = Mp3EndBlock::mark(static_cast<std::uint32_t>(layout.dataEnd + Mp3EndBlock::kMarkBytes),
                                                       static_cast<std::uint32_t>(qrt.size()),
                                                       static_cast<std::uint32_t>(png.size()));
            for (const std::string* piece : {&mark, &qrt, &png, &mark}) output.write(piece->data(), piece->size());
            if (layout.hasId3v1) output.copy(input, input.size() - Mp3EndBlock::kId3v1Bytes, Mp3EndBlock::kId3v1Bytes);
        }
        output.close();
        if (!output.replaceTarget()) throw StringException(renameFailure);
    } catch (const StringException& error) {
        tellToolFailure(failure, mergeToolCaption, error.what());
        return true;
    }
    // The side files go only once the song carrying their data holds the target's name.
    sides.remove();
    return true;
}

bool splitMp3MetaData(const std::string& path, bool stripOnly, std::string* failure) {
    if (!hasMp3Extension(path)) return false;
    // A song without a block is left as it is, not written again.
    try {
        MetaDataInput input(path);
        if (!layoutOf(input).hasBlock) return true;
    } catch (const StringException& error) {
        tellToolFailure(failure, splitToolCaption, error.what());
        return true;
    }
    if (songHeldBack(path, splitToolCaption, failure) || songTemporaryTaken(path, splitToolCaption, failure)) return true;
    try {
        std::unique_ptr<MetaDataInput> input = std::make_unique<MetaDataInput>(path);
        const Mp3EndBlock layout = layoutOf(*input);

        MetaDataOutput output(path);
        output.copy(*input, 0, layout.dataEnd);
        if (layout.hasId3v1) output.copy(*input, input->size() - Mp3EndBlock::kId3v1Bytes, Mp3EndBlock::kId3v1Bytes);
        output.close();

        // The side files are written whole beside their names and take them
        // before the song gives up its copy of the data, so an interruption
        // never leaves the data nowhere.
        std::vector<std::unique_ptr<MetaDataOutput>> sides;
        const std::int64_t qrtAt = layout.blockStart + Mp3EndBlock::kMarkBytes;
        const struct {
            const char* extension;
            std::int64_t at;
            std::uint32_t size;
        } embedded[2] = {{"qrt", qrtAt, layout.qrtSize}, {"png", qrtAt + layout.qrtSize, layout.pngSize}};
        for (const auto& data : embedded) {
            // A strip writes no side file, and an empty part gets none.
            if (stripOnly || data.size == 0) continue;
            const std::string bytes = Mp3EndBlock::unstuff(readBytes(*input, data.at, data.size));
            sides.push_back(std::make_unique<MetaDataOutput>(withExtension(path, data.extension)));
            sides.back()->write(bytes.data(), bytes.size());
            sides.back()->close();
        }
        // The song is closed before the renames; the side files take their names before the song
        // loses its block, so a failing side rename throws before the song is replaced.
        input.reset();

        for (auto& side : sides) side->mustReplaceTarget();
        if (!output.replaceTarget()) throw StringException(renameFailure);
    } catch (const StringException& error) {
        tellToolFailure(failure, splitToolCaption, error.what());
    }
    return true;
}

bool stripMp3MetaData(const std::string& path, std::string* failure) { return splitMp3MetaData(path, true, failure); }

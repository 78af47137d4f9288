// The song folders of the track database's benchmarks: tiny WAV songs
// written at set-up, with the beat side files a mapped song has. A tree
// removes itself when the program ends.
#ifndef VELKARN_BENCH_TOOLS_SONGTREE_H
#define VELKARN_BENCH_TOOLS_SONGTREE_H

#include "audio/readers/Beats.h"
#include "audio/units/MusicalKey.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench_songs {

// A 16-bit stereo 44.1 kHz WAV file of a few frames.
inline std::string tinyWav() {
    const std::uint32_t frames = 64;
    const std::uint32_t dataBytes = frames * 4;
    std::string bytes = "RIFF";
    auto u32 = [&bytes](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
    };
    auto u16 = [&bytes](std::uint16_t v) {
        bytes += static_cast<char>(v);
        bytes += static_cast<char>(v >> 8);
    };
    u32(36 + dataBytes);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    bytes += "data";
    u32(dataBytes);
    bytes.append(dataBytes, '\0');
    return bytes;
}

// What a song's beat side file holds: beatCount beats beatLength frames
// apart and the tags, with the label and key when `labelAndKey`.
struct SideFile {
    int beatCount;
    std::int32_t beatLength;
    bool labelAndKey;
};

// songsPerFolder songs in each of `folders` folders; every mappedEvery-th
// one with a beat side file.
class SongTree {
public:
    SongTree(const char* name, int folders, int songsPerFolder, int mappedEvery, SideFile side)
        : songs_(folders * songsPerFolder) {
        root_ = std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()));
        const std::string wav = tinyWav();
        Beats beats(44100);
        for (int i = 0; i < side.beatCount; ++i) beats.appendBeat(i * side.beatLength, false);
        BTSettings settings;
        const MusicalKey key = MusicalKey::fromIndex(14);
        char label[songTextSize] = "Label";
        for (int folder = 0; folder < folders; ++folder) {
            std::filesystem::path directory = root_ / ("folder " + std::to_string(folder));
            std::filesystem::create_directories(directory);
            for (int song = 0; song < songsPerFolder; ++song) {
                std::filesystem::path path = directory / ("song " + std::to_string(song) + ".wav");
                std::ofstream(path, std::ios::binary) << wav;
                if (song % mappedEvery == 0) {
                    SongTags tags;
                    std::snprintf(tags.title, sizeof tags.title, "Title %d-%d", folder, song);
                    std::snprintf(tags.artist, sizeof tags.artist, "Artist %d", song % 37);
                    BeatsWriteSources sources;
                    sources.settings = &settings;
                    sources.tags = &tags;
                    if (side.labelAndKey) {
                        sources.label = label;
                        sources.key = &key;
                    }
                    std::ofstream(directory / ("song " + std::to_string(song) + ".qrt"), std::ios::binary)
                        << beats.metaDataBytes(sources);
                }
            }
        }
    }
    ~SongTree() { std::filesystem::remove_all(root_); }
    std::string root() const { return root_.string(); }
    std::string info() const { return (root_ / "info.zlt").string(); }
    int songs() const { return songs_; }

private:
    std::filesystem::path root_;
    int songs_;
};

// 8000 songs in 80 folders, every one mapped: a side file of 640 beats (5
// minutes at 128 BPM), tags, label and key, 6352 bytes; no level envelope.
inline const SongTree& mappedTree() {
    static const SongTree made("velkarn-bench-mapped-", 80, 100, 1, {640, 20672, true});
    return made;
}

}  // namespace bench_songs

#endif

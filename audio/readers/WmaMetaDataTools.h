// Moves a WMA song's beat meta-data and overview image between the side
// files (the song's name with "qrt" and "png") and the song's two
// attributes (see SampleDiskWMA). They run on the user-interface thread and
// never throw: failures are shown in message boxes (or, with `failure`
// given, kept there for the caller to tell, and a song held open here or
// read-only is passed over: songHeldBack). Nothing is deleted
// before its copy is safe: merge removes the side files only after both
// attributes are saved, split removes the attributes only after every side
// file is written and closed.
#ifndef VELKARN_AUDIO_WMAMETADATATOOLS_H
#define VELKARN_AUDIO_WMAMETADATATOOLS_H

#include <string>

// Replaces each of the song's attributes that has a side file by it (an
// attribute without one stays), then removes the side files. A side
// picture that does not read as a PNG is not taken: it is told and stays
// beside the song. False (nothing done) for a name not ending in ".wma".
bool mergeWmaMetaData(const std::string& path, std::string* failure = nullptr);

// Unless stripOnly, writes each attribute into its side file; then removes
// the attributes. False for a name not ending in ".wma".
bool splitWmaMetaData(const std::string& path, bool stripOnly, std::string* failure = nullptr);
bool stripWmaMetaData(const std::string& path, std::string* failure = nullptr);

#endif

// Moves a WAV song's beat meta-data and overview image between the side
// files (the song's name with "qrt" and "png") and the song itself (RIFF
// chunks "qrt " and "png "). The beat mapper runs them on the user-interface
// thread. They never throw: failures are shown in message boxes (or, with
// `failure` given, kept there for the caller to tell; see tellToolFailure;
// a song held open here or read-only is then passed over: songHeldBack),
// what was written is removed and the song stays as it was.
//
// Every file they write is written whole beside its name and renamed over
// it in one step, so at any moment (a crash, a kill, a full disk) the
// song's name holds either the whole old song or the whole new one. They
// refuse to work while a file of the song's "tmp" name exists.
#ifndef VELKARN_AUDIO_WAVMETADATATOOLS_H
#define VELKARN_AUDIO_WAVMETADATATOOLS_H

#include <string>

// Writes the side files that exist into the song as its last chunks,
// replacing the embedded chunks of the same kind (one without a side file
// stays), then removes the side files. A side picture that does not read
// as a PNG is not taken: it is told and stays beside the song. An ".mp3"
// song stays as it is: a new ".wav" file of its name wraps its MP3 data (a
// leading ID3v2 tag included; an end block and ID3v1 tag left out) with an
// MPEG Layer III "fmt " chunk made from its first frame, followed by the
// side files' chunks. False (nothing done) for a name of another type.
bool mergeWavMetaData(const std::string& path, std::string* failure = nullptr);

// Rewrites the song without its "qrt " and "png " chunks; unless stripOnly,
// their bytes become the side files, which take their names before the
// song is replaced. A song without either is not touched. False for a name
// not ending in ".wav".
bool splitWavMetaData(const std::string& path, bool stripOnly, std::string* failure = nullptr);
bool stripWavMetaData(const std::string& path, std::string* failure = nullptr);

#endif

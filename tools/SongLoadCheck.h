#pragma once

#include <string>

class ApplicationInterface;

// The check a song passes before the browser or the drop tool takes it for
// the decks: a trial song is built as a deck would build it. A song without
// beat meta-data offers the beat mapper ("Could not load song."); any other
// refusal shows the reader's text under the same caption. UI thread.
bool songPassesLoadCheck(const std::string& path, ApplicationInterface& application);

/*
 * Builds a throwaway Song as a deck would; missing beat meta-data offers the beat mapper, any
 * other StringException shows its message, and both refuse the song.
 */
#include "tools/SongLoadCheck.h"

#include "app/ApplicationInterface.h"
#include "audio/deck/Interpolator.h"
#include "audio/deck/Song.h"
#include "audio/deck/TimeScalerPV.h"
#include "framework/StringException.h"
#include "framework/Support.h"

bool songPassesLoadCheck(const std::string& path, ApplicationInterface& application) {
    static constexpr const char* caption = "Could not load song.";
    try {
        Interpolator interpolator(2);
        TimeScalerPV timeScaler(1024, 4);
        // Only whether construction throws matters; the trial is destroyed at the end of the try
        // block.
        Song trial(path, 0, interpolator, timeScaler, application.minimumTempo(), false, 0);
    } catch (const NoMetadataAvailable&) {
        if (askYesNo(caption, "This song is not yet analyzed. Do you want to analyze it in the BeatMapper? "
                              "[This will interrupt playback.]")) {
            application.openBeatMapper(path);
        }
        // Refused even when the beat mapper is opened.
        return false;
    } catch (const StringException& error) {
        showMessage(caption, error.message());
        return false;
    }
    return true;
}

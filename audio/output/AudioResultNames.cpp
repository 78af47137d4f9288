/*
 * Points the DirectX error reporter at the audio layer's result-name function.
 */
#include "audio/output/AudioResultNames.h"

#include "framework/Reporters.h"
#include "platform/audio/AudioRecords.h"

void installAudioResultNames() { setDirectXErrorNamer(platform::audio::resultName); }

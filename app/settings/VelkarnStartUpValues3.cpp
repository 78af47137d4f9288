/*
 * Checks a loaded StartUp3 record, with a default-constructed record supplying the fallback type
 * and latency: type against choices 0 and 1, latency against 1 to 200 ms, and both device names
 * through terminate.
 */
#include "app/settings/VelkarnStartUpValues3.h"

void VelkarnStartUpValues3::checkLoaded() {
    const VelkarnStartUpValues3 defaults;
    SettingsStore::keepChoice(secondOutputType, {0, 1}, defaults.secondOutputType, valueName, "secondOutputType");
    SettingsStore::terminate(secondOutputDevice);
    SettingsStore::keepInRange(secondLatencyMs, 1.0f, 200.0f, defaults.secondLatencyMs, valueName, "secondLatencyMs");
    SettingsStore::terminate(midiOutputDevice);
}

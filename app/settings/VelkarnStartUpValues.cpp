/*
 * Corrects the loaded StartUp record: numbers out of range or not among their choices revert to a
 * fresh record's defaults, the device name gets a terminator, and reserved is forced to 0.
 */
#include "app/settings/VelkarnStartUpValues.h"

void VelkarnStartUpValues::checkLoaded() {
    const VelkarnStartUpValues defaults;
    SettingsStore::keepInRange(crossfadeKnee, 0.0f, 100.0f, defaults.crossfadeKnee, valueName, "crossfadeKnee");
    SettingsStore::keepChoice(filterOrder, {2, 4, 6, 8}, defaults.filterOrder, valueName, "filterOrder");
    SettingsStore::keepInRange(overlapMs, 0.0f, 200.0f, defaults.overlapMs, valueName, "overlapMs");
    reserved = 0;
    SettingsStore::keepInRange(refreshRate, 1.0f, 100.0f, defaults.refreshRate, valueName, "refreshRate");
    SettingsStore::keepChoice(outputType, {0, 1}, defaults.outputType, valueName, "outputType");
    SettingsStore::terminate(outputDevice);
    SettingsStore::keepInRange(latencyMs, 1.0f, 200.0f, defaults.latencyMs, valueName, "latencyMs");
}

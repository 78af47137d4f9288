/*
 * After load, only the MIDI input device name goes through terminate.
 */
#include "app/settings/VelkarnStartUpValues4.h"

void VelkarnStartUpValues4::checkLoaded() { SettingsStore::terminate(midiInputDevice); }

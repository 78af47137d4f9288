/*
 * StartUp2's check only gives the database path a terminator.
 */
#include "app/settings/VelkarnStartUpValues2.h"

void VelkarnStartUpValues2::checkLoaded() { SettingsStore::terminate(databasePath); }

/*
 * After load, each of the four root directory buffers goes through terminate.
 */
#include "app/settings/VelkarnStartUpValues7.h"

void VelkarnStartUpValues7::checkLoaded() {
    for (auto& root : rootDirectories) SettingsStore::terminate(root);
}

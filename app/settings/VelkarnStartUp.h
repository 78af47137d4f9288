// The seven settings records the program starts from, read together: the
// application object loads them once and hands them to the parts they set
// up (the renderers, the device choices, the settings panel, the track
// database's roots).
#ifndef VELKARN_APP_VELKARNSTARTUP_H
#define VELKARN_APP_VELKARNSTARTUP_H

#include "app/settings/VelkarnStartUpValues.h"
#include "app/settings/VelkarnStartUpValues2.h"
#include "app/settings/VelkarnStartUpValues3.h"
#include "app/settings/VelkarnStartUpValues4.h"
#include "app/settings/VelkarnStartUpValues5.h"
#include "app/settings/VelkarnStartUpValues6.h"
#include "app/settings/VelkarnStartUpValues7.h"

struct VelkarnStartUp {
    VelkarnStartUpValues startUp;
    VelkarnStartUpValues2 startUp2;
    VelkarnStartUpValues3 startUp3;
    VelkarnStartUpValues4 startUp4;
    VelkarnStartUpValues5 startUp5;
    VelkarnStartUpValues6 startUp6;
    VelkarnStartUpValues7 startUp7;

    // Each record read from the settings store and checked (see
    // SettingsRecord::load), StartUp first and StartUp7 last.
    static VelkarnStartUp load();
};

#endif

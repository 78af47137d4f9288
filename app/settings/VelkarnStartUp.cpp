/*
 * Builds all seven records with their defaults, then loads each from the settings store in
 * declaration order.
 */
#include "app/settings/VelkarnStartUp.h"

VelkarnStartUp VelkarnStartUp::load() {
    VelkarnStartUp records;
    records.startUp.load();
    records.startUp2.load();
    records.startUp3.load();
    records.startUp4.load();
    records.startUp5.load();
    records.startUp6.load();
    records.startUp7.load();
    return records;
}

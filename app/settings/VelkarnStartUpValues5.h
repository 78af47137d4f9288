// The settings record "StartUp5" (4 bytes): whether the overlay images are
// shown.
#ifndef VELKARN_APP_VELKARNSTARTUPVALUES5_H
#define VELKARN_APP_VELKARNSTARTUPVALUES5_H

#include "app/settings/Bool32.h"
#include "app/settings/SettingsRecord.h"

class VelkarnStartUpValues5 : public SettingsRecord<VelkarnStartUpValues5> {
public:
    static constexpr const char* typeName = "VelkarnStartUpValues5";
    static constexpr const char* valueName = "StartUp5";

    // Defaults to true: overlays are shown in a default-constructed record.
    Bool32 overlaysShown = true;

private:
    friend class SettingsRecord<VelkarnStartUpValues5>;
    // A lone flag has no range to check, so the load hook does nothing.
    void checkLoaded() {}
};

// The single Bool32 is the record's only content, giving four bytes.
static_assert(sizeof(VelkarnStartUpValues5) == 4);

#endif

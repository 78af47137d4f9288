/*
 * Keeps the scope's settings as one raw record in the store. load copies the stored bytes over the
 * whole struct, which the static_assert makes allowable, and mend then brings each field back into
 * a usable range. A missing or damaged record therefore still gives working controls.
 */
#include "scope/ScopeStartUpValues.h"

#include "framework/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace {

constexpr const char* valueName = "StartUp";
constexpr std::uint32_t recordSize = sizeof(ScopeStartUpValues);

static_assert(std::is_trivially_copyable_v<ScopeStartUpValues> && std::is_standard_layout_v<ScopeStartUpValues>);

// The scope's key in the settings store; its log lines name this file.
SettingsStore store() { return SettingsStore("Scope", __FILE__); }

// A non-finite value becomes the default, and every value is then clamped: 5000 ms of time span
// becomes 1000, and NaN becomes the default.
void keepUsable(float& value, float defaultValue, float minimum, float maximum) {
    if (!std::isfinite(value)) value = defaultValue;
    value = std::clamp(value, minimum, maximum);
}

// Flags are stored as floats. Only a non-finite one is replaced; any finite value, even an odd
// one, is kept.
void keepFinite(float& flag, float defaultValue) {
    if (!std::isfinite(flag)) flag = defaultValue;
}

}  // namespace

// Every other field keeps its in-class default. The given Nyquist frequency is also the ceiling
// mend uses for both frequency limits.
ScopeStartUpValues::ScopeStartUpValues(float nyquist) : highFrequency(nyquist) {}

void ScopeStartUpValues::load(float nyquist) {
    store().loadWhole(valueName, this, recordSize);
    mend(nyquist);
}

void ScopeStartUpValues::mend(float nyquist) {
    const ScopeStartUpValues defaults(nyquist);
    keepFinite(run, defaults.run);
    keepFinite(trigger, defaults.trigger);
    keepFinite(spectrumMode, defaults.spectrumMode);
    keepUsable(timeSpanMs, defaults.timeSpanMs, 1.0f, 1000.0f);
    keepUsable(gainPercent, defaults.gainPercent, 10.0f, 500.0f);
    keepUsable(triggerLevelPercent, defaults.triggerLevelPercent, 0.0f, 100.0f);
    keepUsable(refreshIntervalMs, defaults.refreshIntervalMs, 10.0f, 1000.0f);
    keepUsable(lowFrequency, defaults.lowFrequency, 0.0f, nyquist);
    keepUsable(highFrequency, defaults.highFrequency, 0.0f, nyquist);
    keepFinite(logFrequencyScale, defaults.logFrequencyScale);
    keepFinite(labelMax, defaults.labelMax);
}

void ScopeStartUpValues::save() const { store().save(valueName, this, recordSize); }

/*
 * Rebuilds a device list from the MIDI service on every query; name and index look-ups refresh
 * first, then search the fresh List. validateName corrects a stored name against the current
 * devices. deviceFor builds a local List and leaves both members alone. Both error boxes share
 * showError's fallback and length cap.
 */
#include "app/controllers/MidiDeviceList.h"

#include "platform/MessageBox.h"
#include "platform/midi/MidiNames.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace platform::midi;

namespace {

constexpr std::size_t maxErrorText = 512;

// At most size - 1 bytes, never ending inside a UTF-8 character.
void copyName(char* slot, std::size_t size, const std::string& name) {
    // The slot must hold size bytes: with 128 the name keeps at most 127 bytes, plus the zero.
    const std::string cut = cutUtf8(name, size - 1);
    std::memcpy(slot, cut.data(), cut.size());
    slot[cut.size()] = '\0';
}

void showError(MidiResult result, const char* fallback, const char* caption) {
    std::string text;
    // The fallback is used both when the service has no text for the code and when its text is
    // empty.
    if (!midiErrorText(result, text) || text.empty()) text = fallback;
    if (text.size() > maxErrorText) text.resize(maxErrorText);
    platform::showMessageBox({caption, text, platform::BoxButtons::Ok, platform::BoxIcon::Error});
}

}  // namespace

int MidiDeviceList::refresh(List& list, bool output) {
    // Counts above 16 are clamped, so devices beyond the sixteenth cannot be chosen by name.
    const unsigned listed = std::min<unsigned>(output ? midiOutputCount() : midiInputCount(), maxDevices);
    list.count = static_cast<std::int32_t>(listed);
    for (unsigned device = 0; device < listed; ++device) {
        std::string name;
        const MidiResult result = output ? midiOutputName(device, name) : midiInputName(device, name);
        // The service leaves the name empty on a failure, never the entry's
        // previous one.
        copyName(list.names[device].data(), nameSize, result == midiOk ? name : std::string());
        // The identifier equals the service index, since entries start at 0 with no gaps.
        list.identifiers[device] = device;
        // Failures while listing inputs show no box; only outputs report them here.
        if (result != midiOk && result != midiBadDeviceId && output) showOutputError(result);
    }
    return list.count;
}

int MidiDeviceList::refreshInputs() { return refresh(inputs_, false); }
int MidiDeviceList::refreshOutputs() { return refresh(outputs_, true); }

const char* MidiDeviceList::nameIn(const List& list, int index) {
    // Any index outside 0..count-1, including any index when the list is empty, gives
    // noDeviceName.
    if (index < 0 || index >= list.count) return noDeviceName;
    return list.names[static_cast<std::size_t>(index)].data();
}

int MidiDeviceList::indexIn(const List& list, const char* name) {
    for (int i = 0; i < list.count; ++i) {
        if (std::strcmp(list.names[static_cast<std::size_t>(i)].data(), name) == 0) return i;
    }
    // 0 when nothing matches, even on an empty list; deviceFor then reads identifiers[0], which is
    // 0 from the zero-initialised List.
    return 0;
}

const char* MidiDeviceList::inputName(int index) {
    refreshInputs();
    return nameIn(inputs_, index);
}

const char* MidiDeviceList::outputName(int index) {
    refreshOutputs();
    return nameIn(outputs_, index);
}

int MidiDeviceList::inputIndex(const char* name) {
    refreshInputs();
    return indexIn(inputs_, name);
}

int MidiDeviceList::outputIndex(const char* name) {
    refreshOutputs();
    return indexIn(outputs_, name);
}

void MidiDeviceList::validateName(bool output, char* name) {
    List& list = output ? outputs_ : inputs_;
    refresh(list, output);
    // No devices of this kind: the buffer gets noDeviceName.
    if (list.count == 0) {
        copyName(name, nameSize, noDeviceName);
        return;
    }
    for (int i = 0; i < list.count; ++i) {
        if (std::strcmp(list.names[static_cast<std::size_t>(i)].data(), name) == 0) return;
    }
    // An unlisted name is replaced by the first device's name.
    copyName(name, nameSize, list.names[0].data());
}

unsigned MidiDeviceList::deviceFor(bool output, const char* name) {
    List list;
    refresh(list, output);
    return list.identifiers[static_cast<std::size_t>(indexIn(list, name))];
}

void MidiDeviceList::showInputError(MidiResult result) {
    showError(result, "A midi in device error occured, but details are not available.", "Midi In Device Error");
}

void MidiDeviceList::showOutputError(MidiResult result) {
    showError(result, "A midi out device error occurred, but details are not available.", "Midi Out Device Error");
}

/*
 * Opens the input that MidiDeviceList::deviceFor picks and registers with the window. The window
 * then hands each message to inputCallback, which keeps only data messages from this device's
 * handle. The three low bytes of lParam are split out, and dispatch turns the status byte's high
 * nibble into one listener call.
 */
#include "app/controllers/MidiIn.h"

#include "app/controllers/MidiDeviceList.h"
#include "app/controllers/MidiInListener.h"
#include "framework/gui/Window.h"
#include "platform/Messages.h"

using namespace platform::midi;

MidiIn::MidiIn(const char* deviceName, MidiInListener* listener, Window* window)
    : listener_(listener), window_(window) {
    const unsigned device = MidiDeviceList::deviceFor(false, deviceName);
    const MidiResult result = midiInputOpen(device, window_->handle(), handle_);
    if (result == midiOk) {
        opened_ = true;
        window_->setMidiIn(this);
    } else if (result != midiBadDeviceId) {
        MidiDeviceList::showInputError(result);
    }
}

MidiIn::~MidiIn() {
    if (!opened_) return;
    // Unregistering first means the window hands nothing more to this object while the device is
    // stopped and closed.
    window_->setMidiIn(nullptr);
    midiInputStop(handle_);
    midiInputClose(handle_);
}

void MidiIn::start() {
    if (!opened_) return;
    const MidiResult result = midiInputStart(handle_);
    if (result != midiOk) MidiDeviceList::showInputError(result);
}

void MidiIn::stop() {
    if (!opened_) return;
    const MidiResult result = midiInputStop(handle_);
    if (result != midiOk) MidiDeviceList::showInputError(result);
}

void MidiIn::inputCallback(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    // A message still queued from an input closed before has another
    // handle: handles are never reused within a run.
    if (!opened_ || wParam != handle_ || message != platform::midiInDataMessage) return;
    // For example, lParam 0x403C90 gives status 0x90, data1 60 and data2 64, which becomes
    // noteOn(60, 64).
    const auto packed = static_cast<std::uint32_t>(lParam);
    dispatch(static_cast<int>(packed & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
             static_cast<int>((packed >> 16) & 0xFF));
}

void MidiIn::dispatch(int status, int data1, int data2) {
    if ((status & 0x80) == 0) return;  // a data byte where the status belongs
    // The channel in the low nibble is ignored. Polyphonic pressure, program change, channel
    // pressure and pitch bend (0xA, 0xC, 0xD, 0xE) fall to default and do nothing.
    switch (status >> 4) {
    case 0x8: listener_->noteOff(); break;
    case 0x9:
        // A note-on with velocity 0 is delivered as noteOff, so noteOn never sees velocity 0.
        if (data2 != 0) {
            listener_->noteOn(data1, data2);
        } else {
            listener_->noteOff();
        }
        break;
    case 0xB: listener_->controlChange(data1, data2); break;
    case 0xF: listener_->systemMessage(); break;
    default: break;
    }
}

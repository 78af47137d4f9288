/*
 * Builds the four device lists once, in the constructor: the wave lists by querying each numbered
 * device, the DirectSound lists through enumeration callbacks that get this object as context.
 * Each list holds up to 16 fixed-size names, with device numbers or identifiers beside them,
 * filled in order by add. Lookups compare names byte for byte up to 128 bytes, and validateChoice
 * uses the same test to keep a stored choice or fall back to the first wave device.
 */
#include "audio/output/AudioDeviceList.h"

#include "audio/output/AudioResultNames.h"
#include "framework/Reporters.h"
#include "platform/audio/DirectSoundService.h"
#include "platform/audio/WaveOutService.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

using namespace platform::audio;

namespace {

// At most 127 bytes, never ending inside a UTF-8 character.
std::size_t cutLength(const std::string& name) {
    // Bytes 0x80 to 0xBF continue a UTF-8 character, so stepping back past them ends the cut
    // before a character's first byte. Example: a 130-byte name whose byte 127 continues a
    // two-byte character begun at 126 is cut to 126 bytes.
    std::size_t length = std::min<std::size_t>(name.size(), AudioDeviceList::nameSize - 1);
    if (length < name.size()) {
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    }
    return length;
}

}  // namespace

AudioDeviceList::AudioDeviceList(const FormatAudio& format) : format_(format) {
    installAudioResultNames();
    listWaveDevices(waveIn_, false);
    listWaveDevices(waveOut_, true);
    listCaptureDevices();
    listOutputs();
}

void AudioDeviceList::add(List& list, const std::string& name, std::uint32_t number, const Guid& guid) {
    // No bound check here: listWaveDevices caps the devices at 16, and the callbacks test count <
    // maxDevices first.
    auto& slot = list.names[static_cast<std::size_t>(list.count)];
    const std::size_t length = cutLength(name);
    std::memcpy(slot.data(), name.data(), length);
    slot[length] = '\0';
    list.numbers[static_cast<std::size_t>(list.count)] = number;
    list.guids[static_cast<std::size_t>(list.count)] = guid;
    ++list.count;
}

void AudioDeviceList::listWaveDevices(List& list, bool output) {
    // Devices past 16 are never queried. Unsupported devices are skipped, so a list position can
    // differ from the device number, which is why the number is stored.
    const unsigned devices = std::min<unsigned>(output ? waveOutDeviceCount() : waveInDeviceCount(), maxDevices);
    for (unsigned device = 0; device < devices; ++device) {
        WaveDeviceCaps caps;
        const AudioResult result = output ? waveOutCapabilities(device, caps) : waveInCapabilities(device, caps);
        if (result == resultOk && format_.supportsWaveDevice(caps)) add(list, caps.name, device, Guid{});
    }
}

bool AudioDeviceList::onCapture(const Guid* guid, const char* description, void* context) {
    auto& self = *static_cast<AudioDeviceList*>(context);
    std::unique_ptr<CaptureDevice> device;
    // A device that cannot be created or whose capabilities fail is skipped; it is opened only to
    // read them and released at once, and every path returns true.
    if (createCaptureDevice(guid, device) != resultOk) return true;
    CaptureCaps caps;
    const bool known = reportDirectXError(device->capabilities(caps), __FILE__, __LINE__);
    device.reset();
    if (known && self.format_.supportsCaptureDevice(caps) && self.capture_.count < maxDevices) {
        add(self.capture_, description, 0, guid != nullptr ? *guid : Guid{});
    }
    return true;
}

bool AudioDeviceList::onOutput(const Guid* guid, const char* description, void* context) {
    auto& self = *static_cast<AudioDeviceList*>(context);
    // The first entry stands for whatever output is the default: an alias
    // of a device listed after it.
    if (self.outputEntriesSeen_++ == 0) return true;
    std::unique_ptr<SoundDevice> device;
    if (createSoundDevice(guid, device) != resultOk) return true;
    OutputCaps caps;
    const bool known = reportDirectXError(device->capabilities(caps), __FILE__, __LINE__);
    device.reset();
    // Emulated outputs are left out; a null identifier is stored as the default playback
    // identifier.
    if (known && (caps.flags & outputEmulated) == 0 && self.format_.supportsOutputDevice(caps) &&
        self.directSound_.count < maxDevices) {
        add(self.directSound_, description, 0, guid != nullptr ? *guid : defaultPlaybackGuid);
    }
    return true;
}

void AudioDeviceList::listCaptureDevices() {
    reportDirectXError(enumerateCaptureDevices(onCapture, this), __FILE__, __LINE__);
}

void AudioDeviceList::listOutputs() {
    outputEntriesSeen_ = 0;
    reportDirectXError(enumerateOutputs(onOutput, this), __FILE__, __LINE__);
}

const AudioDeviceList::List& AudioDeviceList::list(Kind kind) const {
    switch (kind) {
    case Kind::WaveIn: return waveIn_;
    case Kind::WaveOut: return waveOut_;
    case Kind::Capture: return capture_;
    // DirectSound, and any value outside the enum, get the DirectSound list.
    case Kind::DirectSound: break;
    }
    return directSound_;
}

const char* AudioDeviceList::name(Kind kind, int index) const {
    const List& entries = list(kind);
    if (index < 0 || index >= entries.count) return "";
    return entries.names[static_cast<std::size_t>(index)].data();
}

// 0 when absent looks the same as a match at position 0; validateChoice tells them apart by
// comparing that entry again.
int AudioDeviceList::indexIn(const List& list, const char* name) {
    for (int i = 0; i < list.count; ++i) {
        if (std::strncmp(list.names[static_cast<std::size_t>(i)].data(), name, nameSize) == 0) return i;
    }
    return 0;
}

int AudioDeviceList::indexOfWaveInDevice(const char* name) const { return indexIn(waveIn_, name); }
int AudioDeviceList::indexOfWaveOutDevice(const char* name) const { return indexIn(waveOut_, name); }
int AudioDeviceList::indexOfCaptureDevice(const char* name) const { return indexIn(capture_, name); }
int AudioDeviceList::indexOfDirectSoundDevice(const char* name) const { return indexIn(directSound_, name); }

int AudioDeviceList::waveOutDeviceId(const char* name) const {
    for (int i = 0; i < waveOut_.count; ++i) {
        if (std::strncmp(waveOut_.names[static_cast<std::size_t>(i)].data(), name, nameSize) == 0) {
            return static_cast<int>(waveOut_.numbers[static_cast<std::size_t>(i)]);
        }
    }
    return -1;
}

const Guid* AudioDeviceList::directSoundGuid(const char* name) const {
    for (int i = 0; i < directSound_.count; ++i) {
        if (std::strncmp(directSound_.names[static_cast<std::size_t>(i)].data(), name, nameSize) == 0) {
            return &directSound_.guids[static_cast<std::size_t>(i)];
        }
    }
    // Never null: an absent name gives the default output's identifier.
    return &defaultPlaybackGuid;
}

void AudioDeviceList::validateChoice(bool output, std::int32_t& useDirectSound, char* name, float& latencyMs) const {
    const List& chosen = output ? (useDirectSound != 0 ? directSound_ : waveOut_)
                                : (useDirectSound != 0 ? capture_ : waveIn_);
    // An absent name gives index 0, so comparing with that entry accepts a
    // name exactly when some entry (or an empty list's empty first slot)
    // carries it.
    const int index = indexIn(chosen, name);
    if (std::strncmp(chosen.names[static_cast<std::size_t>(index)].data(), name, nameSize) == 0) return;
    // Example: an output choice with useDirectSound 1 and a name not among the DirectSound entries
    // becomes useDirectSound 0, the first waveOut name and 50 ms. The whole 128-byte slot is
    // copied, so an empty waveOut list gives an empty name.
    useDirectSound = 0;
    const List& fallback = output ? waveOut_ : waveIn_;
    std::memcpy(name, fallback.names[0].data(), nameSize);
    latencyMs = 50.0f;
}

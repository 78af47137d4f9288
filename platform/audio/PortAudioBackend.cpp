// PortAudio's devices as endpoints of the audio layer. Streams run in
// callback mode; the callback hands the buffer to the emulation's pull,
// which only copies and signals.
#include "platform/AlsaMessages.h"
#include "platform/PlatformLog.h"
#include "platform/audio/AudioBackend.h"

#include <jack/jack.h>
#include <portaudio.h>

#include <atomic>
#include <cstdlib>
#include <map>

namespace platform::audio {
namespace {

// Lists PortAudio's devices as output and input endpoints and plays output through PortAudio
// streams. startPortAudio sends JACK's messages to the log and starts PortAudio. It lists the
// default output first, then other outputs that take 16-bit stereo at 44100 Hz, up to a cap, then
// every input that passes the same probe. Each endpoint answers format queries by probing its
// device. Only outputs hand out a PortAudioStream, which opens its PortAudio stream on the first
// start and whose callback passes PortAudio's buffer straight to the pull source. PortAudio errors
// become AudioResult codes, and their text is recorded through setBackendFailure.
constexpr const char* sourceFile = "PortAudioBackend.cpp";

// JACK prints its complaints to stderr unless given a function; on a
// machine without sound hardware that would be dozens of lines at start-up.
void jackMessage(const char* text) { logVerboseNote(std::string("JACK: ") + text, sourceFile, __LINE__); }

// Starts from PortAudio's generic error text; only for paUnanticipatedHostError is the host API's
// own message, when it has one, appended after a comma.
std::string portAudioText(PaError error) {
    std::string text = std::string("PortAudio: ") + Pa_GetErrorText(error);
    if (error == paUnanticipatedHostError) {
        if (const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo(); host != nullptr && host->errorText != nullptr) {
            text += std::string(", ") + host->errorText;
        }
    }
    return text;
}

// Records the text first, so the caller can report it, then narrows the error to a result code;
// any error not named here becomes resultBackendError.
AudioResult failed(PaError error) {
    setBackendFailure(portAudioText(error));
    switch (error) {
    case paInvalidDevice:
    case paDeviceUnavailable: return resultNoDevice;
    case paInvalidChannelCount:
    case paInvalidSampleRate:
    case paSampleFormatNotSupported: return resultBadFormat;
    case paInsufficientMemory: return resultOutOfMemory;
    default: return resultBackendError;
    }
}

// 8 bits maps to PortAudio's unsigned paUInt8 and the other widths to signed formats; any other
// width, such as 12 or 20, returns false and leaves format unwritten.
bool sampleFormatOf(unsigned bits, PaSampleFormat& format) {
    switch (bits) {
    case 8: format = paUInt8; return true;
    case 16: format = paInt16; return true;
    case 24: format = paInt24; return true;
    case 32: format = paInt32; return true;
    default: return false;
    }
}

// Returns false without writing parameters for an unknown device index; otherwise fills every
// field, using the device's low default latency for the chosen direction.
bool parametersFor(PaDeviceIndex device, bool output, int channels, unsigned bits, PaStreamParameters& parameters) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (info == nullptr || !sampleFormatOf(bits, parameters.sampleFormat)) return false;
    parameters.device = device;
    parameters.channelCount = channels;
    parameters.suggestedLatency = output ? info->defaultLowOutputLatency : info->defaultLowInputLatency;
    parameters.hostApiSpecificStreamInfo = nullptr;
    return true;
}

// Probes one direction only: an output passes null input parameters and an input passes null
// output parameters. Any error code, such as paInvalidChannelCount, reads as false.
bool takes(PaDeviceIndex device, bool output, int channels, unsigned bits, double rate) {
    PaStreamParameters parameters;
    if (!parametersFor(device, output, channels, bits, parameters)) return false;
    const PaError result = output ? Pa_IsFormatSupported(nullptr, &parameters, rate)
                                  : Pa_IsFormatSupported(&parameters, nullptr, rate);
    return result == paFormatIsSupported;
}

class PortAudioStream final : public BackendStream {
public:
    // The source is held by reference, so it must outlive the stream; nothing is opened until
    // start.
    PortAudioStream(PaDeviceIndex device, const WaveFormat& format, PullSource& source)
        : device_(device), format_(format), source_(source) {}

    // Stopping before closing means no callback, which uses this object, is still running when it
    // is destroyed.
    ~PortAudioStream() override {
        stop();
        if (stream_ != nullptr) Pa_CloseStream(stream_);
    }

    // The PortAudio stream is opened only once, with periodFrames as its frames per buffer. A
    // start after stop reuses it and ignores a new period. For example, a first write of 1764
    // bytes at 4 bytes per frame opens the stream with 441 frames per callback.
    AudioResult start(int periodFrames) override {
        if (running_) return resultOk;
        if (stream_ == nullptr) {
            PaStreamParameters parameters;
            if (!parametersFor(device_, true, format_.channels, format_.bitsPerSample, parameters)) {
                return resultBadFormat;
            }
            const PaError opened =
                Pa_OpenStream(&stream_, nullptr, &parameters, format_.samplesPerSecond,
                              static_cast<unsigned long>(periodFrames), paClipOff | paDitherOff, callback, this);
            // stream_ is cleared so the next start tries to open again.
            if (opened != paNoError) {
                stream_ = nullptr;
                return failed(opened);
            }
        }
        // On failure the opened stream stays open and running_ stays false, so the next start only
        // retries Pa_StartStream.
        if (const PaError started = Pa_StartStream(stream_); started != paNoError) return failed(started);
        running_ = true;
        return resultOk;
    }

    void stop() override {
        // A stream that was never started, or is already stopped, is left alone, so the destructor
        // may always call stop.
        if (!running_) return;
        // Plays what the library holds already, then no callback runs. A
        // stop that fails may leave the callback running: abort it, since
        // the caller takes the callback's side once stop returns.
        if (Pa_StopStream(stream_) != paNoError) Pa_AbortStream(stream_);
        running_ = false;
    }

    // Called from pull on PortAudio's callback thread when the queue runs dry; the atomic
    // increment needs no lock there.
    void countUnderrun() override { underruns_.fetch_add(1, std::memory_order_relaxed); }

private:
    // frames is passed to pull as an int. The input buffer, time info and status flags are
    // ignored, and paContinue keeps the stream running until stop or abort.
    static int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* user) {
        auto* self = static_cast<PortAudioStream*>(user);
        self->source_.pull(static_cast<std::uint8_t*>(output), static_cast<int>(frames));
        return paContinue;
    }

    PaDeviceIndex device_;
    WaveFormat format_;
    PullSource& source_;
    PaStream* stream_ = nullptr;
    bool running_ = false;
    std::atomic<std::int64_t> underruns_{0};
};

class PortAudioEndpoint final : public Endpoint {
public:
    PortAudioEndpoint(PaDeviceIndex device, bool output, std::string name, const std::string& hostName)
        : device_(device), output_(output), name_(std::move(name)), guid_(guidFromName(hostName + "/" + name_)) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        // Format flags are probed once here at 16-bit, 44100 Hz; maxChannels is 0 when PortAudio
        // has no information for the device.
        formats_.maxChannels = info == nullptr ? 0 : (output ? info->maxOutputChannels : info->maxInputChannels);
        formats_.mono = takes(device, output, 1, 16, 44100.0);
        formats_.stereo = takes(device, output, 2, 16, 44100.0);
        formats_.cdFormat = formats_.stereo;
        formats_.sixteenBit = formats_.mono || formats_.stereo;
        // 8-bit is probed in stereo when the device has at least two channels, else in mono.
        formats_.eightBit = takes(device, output, formats_.maxChannels >= 2 ? 2 : 1, 8, 44100.0);
    }

    const std::string& name() const override { return name_; }
    const Guid& guid() const override { return guid_; }
    const EndpointFormats& formats() const override { return formats_; }

    bool supports(const WaveFormat& format) const override {
        // Only PCM with at least one channel is probed, and each call asks the device again.
        return format.formatTag == waveFormatPcm && format.channels >= 1 &&
               takes(device_, output_, format.channels, format.bitsPerSample, format.samplesPerSecond);
    }

    AudioResult openStream(const WaveFormat& format, StreamKind, PullSource& source,
                           std::unique_ptr<BackendStream>& stream) override {
        // The StreamKind is ignored.
        if (!output_) return resultNoDevice;  // inputs are only listed
        if (!supports(format)) return resultBadFormat;
        stream = std::make_unique<PortAudioStream>(device_, format, source);
        return resultOk;
    }

private:
    PaDeviceIndex device_;
    bool output_;
    std::string name_;
    Guid guid_;
    EndpointFormats formats_;
};

// Appends " (2)", " (3)", ... to names met before in the same list.
std::string uniqueName(std::map<std::string, int>& seen, const std::string& name) {
    // Counting is per map: outputs and inputs each have their own. For example, "Speakers" met
    // twice gives "Speakers", then "Speakers (2)".
    const int count = ++seen[name];
    return count == 1 ? name : name + " (" + std::to_string(count) + ")";
}

std::string hostNameOf(const PaDeviceInfo& info) {
    const PaHostApiInfo* host = Pa_GetHostApiInfo(info.hostApi);
    // An empty host name still yields a GUID from "/" plus the device name.
    return host != nullptr && host->name != nullptr ? host->name : "";
}

}  // namespace

bool startPortAudio(std::vector<std::unique_ptr<Endpoint>>& outputs, std::vector<std::unique_ptr<Endpoint>>& inputs) {
    // The program never starts a sound server of its own accord.
    ::setenv("JACK_NO_START_SERVER", "1", 0);
    // The handlers are installed before Pa_Initialize, which is when the host APIs, JACK among
    // them, start up and would print.
    routeAlsaMessages();
    jack_set_error_function(jackMessage);
    jack_set_info_function(jackMessage);

    if (const PaError started = Pa_Initialize(); started != paNoError) {
        logVerboseNote("PortAudio does not start: " + portAudioText(started), sourceFile, __LINE__);
        return false;
    }

    // On error Pa_GetDeviceCount returns a negative code, so both loops run zero times.
    const PaDeviceIndex count = Pa_GetDeviceCount();
    // paNoDevice is negative, so the test below skips a missing default.
    const PaDeviceIndex defaultOutput = Pa_GetDefaultOutputDevice();
    std::map<std::string, int> outputNames;
    std::map<std::string, int> inputNames;
    // Needs only one output channel; the default device is added even if it fails the stereo probe
    // that other outputs must pass.
    auto addOutput = [&](PaDeviceIndex device) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        if (info == nullptr || info->maxOutputChannels <= 0) return;
        outputs.push_back(std::make_unique<PortAudioEndpoint>(device, true, uniqueName(outputNames, info->name),
                                                              hostNameOf(*info)));
    };
    if (defaultOutput >= 0) addOutput(defaultOutput);
    constexpr std::size_t maxPortAudioOutputs = 15;  // the null device makes 16
    // The cap counts every output already in the list, the default among them: with a default plus
    // 20 stereo devices, 14 others join.
    for (PaDeviceIndex device = 0; device < count && outputs.size() < maxPortAudioOutputs; ++device) {
        if (device == defaultOutput) continue;
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        if (info == nullptr || info->maxOutputChannels < 2 || !takes(device, true, 2, 16, 44100.0)) continue;
        addOutput(device);
    }
    // Inputs have no cap and no default-first order.
    for (PaDeviceIndex device = 0; device < count; ++device) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        if (info == nullptr || info->maxInputChannels < 2 || !takes(device, false, 2, 16, 44100.0)) continue;
        inputs.push_back(std::make_unique<PortAudioEndpoint>(device, false, uniqueName(inputNames, info->name),
                                                             hostNameOf(*info)));
    }
    return true;
}

void stopPortAudio() { Pa_Terminate(); }

}  // namespace platform::audio

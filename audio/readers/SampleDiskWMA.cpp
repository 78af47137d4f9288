/*
 * Wraps a platform WMA decoder and an ASF attribute store as a song reader for CD-format audio.
 * The constructor opens the decoder first and then the attributes. It rejects any file that does
 * not have one audio output in CD format, derives the length from the stated duration and the
 * frames held, and copies the tags. With buffers, it allocates the channel buffers and a
 * BufferCircular. The ring pulls decoded frames back through `readNext` and `readAt`, and `read`
 * copies from the ring. Attribute edits close the decoder and save the file. `reopen` then reopens
 * both the decoder and the attributes and replaces the ring.
 */
#include "audio/readers/SampleDiskWMA.h"

#include "audio/AlignedFloats.h"
#include "audio/buffers/BufferCircular.h"
#include "audio/readers/ID3v2Tag.h"
#include "framework/AudioEngineServices.h"
#include "framework/files/File.h"
#include "framework/Log.h"
#include "framework/StringException.h"
#include "platform/AsfAttributes.h"
#include "platform/WmaDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr std::int64_t kUnitsPerSecond = 10'000'000;  // 100-ns units

// A function-local static, so a factory set through `setLayerFactories` applies to every reader
// made afterwards. An empty function means the platform default is used.
SampleDiskWMA::DecoderFactory& decoderFactory() {
    static SampleDiskWMA::DecoderFactory factory;
    return factory;
}

SampleDiskWMA::AttributesFactory& attributesFactory() {
    static SampleDiskWMA::AttributesFactory factory;
    return factory;
}

// Absent text stays absent, so a tag the file lacks stays unset.
std::optional<std::string> textOf(const std::optional<std::u16string>& text) {
    if (!text) return std::nullopt;
    return textFromUtf16(*text);
}

// The whole content of a caller's file.
platform::AsfAttributes::Bytes contentOf(File& file) {
    // A negative size is treated as empty. An empty file skips the read but still needs a
    // successful seek.
    platform::AsfAttributes::Bytes bytes(static_cast<std::size_t>(std::max<std::int64_t>(file.size(), 0)));
    if (!file.seek(0) || (!bytes.empty() && !file.read(bytes.data(), static_cast<int>(bytes.size()))))
        throw StringException("Cannot read the meta-data file.");
    return bytes;
}

}  // namespace

bool SampleDiskWMA::loadLibrary() { return platform::wmaDecodingAvailable(); }

void SampleDiskWMA::installLoader() { setWmaLibraryLoader(&SampleDiskWMA::loadLibrary, &SampleDiskWMA::unloadLibrary); }

void SampleDiskWMA::setLayerFactories(DecoderFactory decoders, AttributesFactory attributes) {
    decoderFactory() = std::move(decoders);
    attributesFactory() = std::move(attributes);
}

// `openReader` must run before `openAttributes`, because a failure in `openAttributes` closes and
// releases the decoder.
SampleDiskWMA::SampleDiskWMA(const std::string& name, const FormatAudio& wanted, float cacheSeconds, bool makeBuffers)
    : name_(name) {
    if (!wanted.isCdFormat()) throw StringException("Audio must be in CD format: stereo, 44.1 kHz, 16 bits.");
    openReader();
    openAttributes();

    const int outputs = decoder_->outputCount();
    if (outputs < 0) throw StringException("Could not determine number of WMA outputs.");
    if (outputs != 1) throw StringException("The WMA file has not exactly one output.");
    if (decoder_->outputType() != platform::WmaMediaType::Audio)
        throw StringException("The WMA file is not of the correct media type.");
    format_ = FormatAudio(decoder_->channels(), decoder_->sampleRate(), decoder_->bitsPerSample());
    if (!format_.isCdFormat()) throw StringException("The WMA file must be in CD format: stereo, 44.1 kHz, 16 bits.");

    const std::int64_t duration = decoder_->duration100ns();
    if (duration < 0) throw StringException("Could not get WMA duration attribute.");
    // The play duration, unless the data ends earlier (a file cut short);
    // with none stated, what the data holds. A file without audio packets
    // is none.
    const std::int64_t held = decoder_->heldFrames();
    if (held <= 0) throw StringException("Could not open WMA file.");
    // rate x duration / 10^7, in two parts so that no stated duration
    // overflows it.
    const std::int64_t rate = format_.sampleRate;
    // With rate 44100 and duration 25,000,000 (2.5 s): 44100 × 2 + 44100 × 5,000,000 / 10^7 =
    // 88200 + 22050 = 110250 frames.
    const std::int64_t stated = rate * (duration / kUnitsPerSecond) + rate * (duration % kUnitsPerSecond) / kUnitsPerSecond;
    // A duration of 0 means none is stated, so the held frame count is used.
    const std::int64_t frames = duration > 0 ? std::min(stated, held) : held;
    length_ = static_cast<std::int32_t>(std::min<std::int64_t>(frames, std::numeric_limits<std::int32_t>::max()));

    tags_.title = textOf(attributes_->text(platform::AsfText::Title));
    tags_.artist = textOf(attributes_->text(platform::AsfText::Author));
    tags_.album = textOf(attributes_->text(platform::AsfText::AlbumTitle));
    tags_.comment = textOf(attributes_->text(platform::AsfText::Description));
    tags_.year = textOf(attributes_->text(platform::AsfText::Year));

    // One decoder block of interleaved int16 samples, two per frame.
    block_.resize(static_cast<std::size_t>(decoder_->maxBlockFrames()) * 2);
    if (makeBuffers) {
        buffersMade_ = true;
        // For cacheSeconds 0.1 this gives trunc(4410 + 1) = 4411 frames.
        const double capacity = std::trunc(static_cast<double>(format_.sampleRate) * cacheSeconds + 1.0);
        capacity_ = static_cast<std::int32_t>(std::clamp(capacity, 1.0, 1.0e9));
        for (float*& channel : channels_) channel = allocateFloats(capacity_);
        // The ring spans at least 5 s. Otherwise it spans one largest block plus half a second
        // plus the cache span.
        ringSeconds_ = std::max(
            5.0f, static_cast<float>(maxBlockFrames()) / static_cast<float>(format_.sampleRate) + 0.5f + cacheSeconds);
        ring_ = std::make_unique<BufferCircular>(this, format_, ringSeconds_);
    }
}

// The ring is released first because it holds this object as its source. Only after that are the
// buffers freed and the decoder closed.
SampleDiskWMA::~SampleDiskWMA() {
    ring_.reset();
    for (float* channel : channels_) releaseAligned(channel);
    if (decoder_) decoder_->close();
    if (attributes_) attributes_->close();
}

void SampleDiskWMA::reopen() {
    attributes_->close();
    attributes_->open(name_);
    // A failed reopen clears `decoderOpen_`, and `readNext` and `readAt` then produce nothing.
    decoderOpen_ = decoder_->open(name_);
    // The decoder starts again at frame 0: what the ring holds is dropped.
    if (ring_) ring_ = std::make_unique<BufferCircular>(this, format_, ringSeconds_);
}

void SampleDiskWMA::openReader() {
    decoder_ = decoderFactory() ? decoderFactory()() : platform::createWmaDecoder();
    if (!decoder_) throw StringException("Could not create WMA reader.");
    // The decoder is released before the throw, so a failed open leaves `decoder_` null.
    if (!decoder_->open(name_)) {
        decoder_.reset();
        throw StringException("Could not open WMA file.");
    }
    decoderOpen_ = true;
}

void SampleDiskWMA::openAttributes() {
    attributes_ = attributesFactory() ? attributesFactory()() : platform::createAsfAttributes();
    // The decoder is closed and released here because the throw leaves the constructor, and the
    // destructor does not run for it.
    if (!attributes_ || !attributes_->open(name_)) {
        attributes_.reset();
        decoder_->close();
        decoder_.reset();
        throw StringException("Could not get WMA HeaderInfo3 interface.");
    }
}

float** SampleDiskWMA::read(std::int32_t position, std::int32_t count, bool readAhead) {
    if (!buffersMade_) fatalError("No buffers created.", __FILE__, __LINE__);
    if (count > capacity_) fatalError("Output buffer too small.", __FILE__, __LINE__);
    if (count <= 0) return channels_;
    // Silence before frame 0 and after the end, the song's frames between.
    const auto before = static_cast<std::int32_t>(std::clamp<std::int64_t>(-std::int64_t{position}, 0, count));
    const std::int64_t first = std::int64_t{position} + before;
    const auto inside = static_cast<std::int32_t>(std::clamp<std::int64_t>(length_ - first, 0, count - before));
    for (float* channel : channels_) {
        std::fill(channel, channel + before, 0.0f);
        std::fill(channel + before + inside, channel + count, 0.0f);
    }
    if (inside > 0) ring_->read(channels_, before, static_cast<std::int32_t>(first), inside, readAhead);
    return channels_;
}

// Whole blocks are written, so `produced` can exceed `count`. The loop stops early when the
// decoder returns no frames.
void SampleDiskWMA::readNext(float** destination, std::int32_t offset, std::int32_t wrapAt, std::int32_t count,
                             std::int32_t& produced) {
    produced = 0;
    if (!decoderOpen_) return;
    constexpr float kScale = 1.0f / 32768.0f;
    while (produced < count) {
        const int frames = decoder_->nextBlock(block_.data());
        if (frames <= 0) break;
        for (int i = 0; i < frames; ++i) {
            std::int32_t at = offset + produced + i;
            // One subtraction wraps the index, which covers indexes below twice `wrapAt`.
            if (at >= wrapAt) at -= wrapAt;
            destination[0][at] = static_cast<float>(block_[2 * static_cast<std::size_t>(i)]) * kScale;
            destination[1][at] = static_cast<float>(block_[2 * static_cast<std::size_t>(i) + 1]) * kScale;
        }
        produced += frames;
    }
}

void SampleDiskWMA::readAt(float** destination, std::int32_t offset, std::int32_t wrapAt, std::int32_t count,
                           std::int32_t& produced, std::int32_t position) {
    produced = 0;
    // A failed seek leaves `produced` at 0.
    if (!decoderOpen_ || !decoder_->seek(position)) return;
    readNext(destination, offset, wrapAt, count, produced);
}

std::int32_t SampleDiskWMA::maxBlockFrames() { return decoder_->maxBlockFrames(); }

bool SampleDiskWMA::qrtSize(std::int32_t& size) const {
    const std::vector<platform::AsfAttributes::Bytes> values = attributes_->values(kQrtAttribute);
    // Only the first value counts. A missing attribute gives size 0 and false.
    size = values.empty() ? 0 : static_cast<std::int32_t>(values.front().size());
    return !values.empty();
}

bool SampleDiskWMA::pngSize(std::int32_t& size) const {
    const std::vector<platform::AsfAttributes::Bytes> values = attributes_->values(kPngAttribute);
    size = values.empty() ? 0 : static_cast<std::int32_t>(values.front().size());
    return !values.empty();
}

void SampleDiskWMA::readAttributes(File* qrt, File* png) const {
    for (auto [name, target] : {std::pair{kQrtAttribute, qrt}, std::pair{kPngAttribute, png}}) {
        if (target == nullptr) continue;
        const std::vector<platform::AsfAttributes::Bytes> values = attributes_->values(name);
        // An attribute that is missing or whose first value is empty writes nothing to its file.
        if (values.empty() || values.front().empty()) continue;
        target->write(values.front().data(), static_cast<int>(values.front().size()));
    }
}

bool SampleDiskWMA::writeAttributes(File* qrt, File* png) {
    // The decoder is closed before the save, which rewrites the song file.
    decoder_->close();
    bool saved = false;
    try {
        for (auto [name, file] : {std::pair{kQrtAttribute, qrt}, std::pair{kPngAttribute, png}}) {
            if (file == nullptr) continue;
            attributes_->remove(name);
            // An unreadable side file throws here. That throw is caught below as an unsaved song,
            // and `reopen` then drops the edits made so far.
            attributes_->addBinary(name, contentOf(*file));
        }
        saved = attributes_->save();
    } catch (const StringException&) {
        saved = false;
    }
    if (!saved) {
        // One message is logged for each file that was given.
        if (qrt != nullptr) logMessage("Could not write QRT metadata in .wma file.", __FILE__, __LINE__);
        if (png != nullptr) logMessage("Could not write PNG metadata in .wma file.", __FILE__, __LINE__);
    }
    // The song may be a new file now: read it afresh (unsaved edits dropped).
    reopen();
    return saved;
}

bool SampleDiskWMA::removeAttributes() {
    decoder_->close();
    attributes_->remove(kQrtAttribute);
    attributes_->remove(kPngAttribute);
    const bool saved = attributes_->save();
    // Both messages are logged on any failure, since both attributes were edited.
    if (!saved) {
        logMessage("Could not remove QRT metadata from .wma file.", __FILE__, __LINE__);
        logMessage("Could not remove PNG metadata from .wma file.", __FILE__, __LINE__);
    }
    reopen();
    return saved;
}

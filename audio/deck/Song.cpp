/*
 * Places a song on a deck as fixed arrays of maximumSlots span and play records, of which slots 0
 * .. count() - 1 stand for deck beats firstBeat_ .. endBeat_ - 1. The constructors fill the slots
 * either from given spans or from a song file's meta-data. The edits reshape the slots by shifting
 * both arrays together with moveSlots, and some of them reset every play record. renderBeat hands
 * a held slot's span and record, with the frame source, to the renderer. beatImage draws a slot's
 * level envelope onto a shared canvas.
 */
#include "audio/deck/Song.h"

#include "audio/readers/SampleDisk.h"
#include "framework/image/Image.h"
#include "framework/Log.h"
#include "framework/StringException.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {
// The rate used by the tempo conversions in minimumBpm and maximumBpm.
constexpr double sampleRate = 44100.0;
}

Song::Song(const std::vector<SongSpan>& spans, std::int32_t firstBeat, bool fixedTempo,
           std::int32_t fixedBeatLength, SongTexts texts)
    : firstBeat_(firstBeat),
      endBeat_(firstBeat),
      firstSourcePosition_(0),
      fixedTempo_(fixedTempo),
      fixedBeatLength_(fixedBeatLength),
      texts_(std::move(texts)) {
    if (spans.empty()) throw StringException("A song must count at least one beat.");
    if (spans.size() > static_cast<std::size_t>(maximumSlots)) {
        throw StringException("Too many beats in this song.");
    }
    // Both arrays are sized to maximumSlots up front, so that the edits can write any slot below
    // 5000 without growing them.
    spans_.assign(maximumSlots, SongSpan{0, 0});
    play_.assign(maximumSlots, SongBeat{});
    std::copy(spans.begin(), spans.end(), spans_.begin());
    endBeat_ = firstBeat + static_cast<std::int32_t>(spans.size());
    firstSourcePosition_ = spans[0].position;
    // Every slot starts by playing its own source beat.
    resetRecords();
}

namespace {

// A song file's reader as the renderer's frame source.
class ReaderFrames : public SongFrameSource {
public:
    ReaderFrames(std::unique_ptr<AudioFileReader> reader, std::int32_t maximumRead)
        : reader_(std::move(reader)), maximumRead_(maximumRead) {}
    // Passes straight through to the reader, which returns one pointer per channel.
    float** read(std::int32_t position, std::int32_t count, bool readAhead) override {
        return reader_->read(position, count, readAhead);
    }
    std::int32_t channels() const override { return reader_->format()->channels; }
    std::int32_t maximumRead() const override { return maximumRead_; }

private:
    std::unique_ptr<AudioFileReader> reader_;
    std::int32_t maximumRead_;
};

// Applies the same limits as the span constructor, before any slot is filled.
std::vector<SongSpan> checkedSpans(const Beats& beats) {
    std::vector<SongSpan> spans = beats.beatLengths();
    if (spans.empty()) throw StringException("A song must count at least one beat.");
    if (spans.size() > static_cast<std::size_t>(Song::maximumSlots)) {
        throw StringException("Too many beats in this song.");
    }
    return spans;
}

}  // namespace

Song::Song(const std::string& path, std::int32_t firstBeat, Interpolator& interpolator, TimeScaler& timeScaler,
           float minimumTempo, bool fixedTempo, std::int32_t fixedBeatLength)
    : firstBeat_(firstBeat),
      endBeat_(firstBeat),
      firstSourcePosition_(0),
      fixedTempo_(fixedTempo),
      fixedBeatLength_(fixedBeatLength) {
    std::unique_ptr<Beats> beats;
    BTSettings settings;
    SongTags tags;
    bool hasTags = false;
    char label[songTextSize] = {};
    bool hasLabel = false;
    bool hasPoints = false;
    std::string pictureFailure;
    // These outputs point at locals and members, so that SampleDisk::open fills them while it
    // opens the file.
    SongFileOutputs outputs;
    outputs.beats = &beats;
    outputs.image = &overview_;
    outputs.imageFailure = &pictureFailure;
    outputs.records.settings = &settings;
    outputs.records.tags = &tags;
    outputs.records.hasTags = &hasTags;
    outputs.records.label = label;
    outputs.records.hasLabel = &hasLabel;
    outputs.records.points = &envelope_;
    outputs.records.hasPoints = &hasPoints;
    // The longest read the renderer may ask: a 3-second cache.
    const auto cacheFrames = static_cast<std::int32_t>(SongRenderer::cacheSeconds * 44100.0f);
    std::unique_ptr<AudioFileReader> reader;
    try {
        // The opened reader is kept in a local until every check has passed; if a check throws,
        // the local is destroyed.
        reader = SampleDisk::open(path, true, false, SongRenderer::cacheSeconds, outputs);
        if (!beats) throw NoMetadataAvailable();
        // A song drawn from its level envelope needs no overview; one drawn
        // from its overview needs it.
        if (settings.strip3 != 0) {
            envelope_.release();
        } else if (hasPoints) {
            overview_.reset();
            // This canvas is the one beatImage draws into and returns.
            beatCanvas_ = std::make_unique<Image>(200, 200, 255, 255, 255, 255);
        }
        // A picture that cannot be read refuses only a song that needs it;
        // one drawn from its envelope opens, and the log keeps the text.
        if (!beatCanvas_ && !overview_)
            throw StringException(pictureFailure.empty() ? "Cannot find the graphical meta-data." : pictureFailure);
        if (!pictureFailure.empty())
            logMessage(pictureFailure + " The song is drawn from its level envelope.", __FILE__, __LINE__);
        const std::vector<SongSpan> spans = checkedSpans(*beats);
        spans_.assign(maximumSlots, SongSpan{0, 0});
        play_.assign(maximumSlots, SongBeat{});
        std::copy(spans.begin(), spans.end(), spans_.begin());
        endBeat_ = firstBeat + static_cast<std::int32_t>(spans.size());
        firstSourcePosition_ = spans[0].position;
        // Overview pixels cover the song from the first span's start to the last span's end. For
        // example, spans from frame 1000 to 462000 on a 1000-pixel overview give 461 frames per
        // pixel.
        if (overview_) {
            const SongSpan& last = spans.back();
            samplesPerPixel_ = static_cast<float>(last.position + last.length - firstSourcePosition_) /
                               static_cast<float>(overview_->width());
        }
    } catch (...) {
        // A constructor that throws never reaches the destructor, so the envelope has to be
        // released here before the exception goes on.
        envelope_.release();
        throw;
    }
    if (hasTags) {
        texts_.title = tags.title;
        texts_.artist = tags.artist;
    }
    if (hasLabel) texts_.label = label;
    // The bar length is taken from the meta-data settings, replacing the default of 4.
    beatsPerBar_ = settings.strip[1];
    resetRecords();
    // The renderer and frame source are built last, once nothing more can throw; the reader moves
    // into the source.
    renderer_ = std::make_unique<SongRenderer>(interpolator, timeScaler, minimumTempo, cacheFrames);
    source_ = std::make_unique<ReaderFrames>(std::move(reader), cacheFrames);
}

// Releases the envelope, as the file constructor's catch does on failure.
Song::~Song() { envelope_.release(); }

const Image& Song::beatImage(std::int32_t beat, int width, int height, bool highlight, bool barStart) {
    if (!beatCanvas_ || width > beatCanvas_->width() || height > beatCanvas_->height() || width < 1 ||
        height < 1) {
        // The arrays below hold 202 values, which is 200 columns plus their two neighbours, so a
        // wider request must never reach them.
        fatalError("This is not happening.", __FILE__, __LINE__);
    }
    Image& canvas = *beatCanvas_;
    SongSpan span{0, 0};
    SongBeat play{};
    const bool held = spanAt(beat, &span, &play, nullptr);
    // A bar count from a damaged file must not divide by zero.
    const std::int32_t bar = std::max(beatsPerBar_, 1);
    // With 4 beats to the bar, source beats 16 to 31 of every 32 get the dark shade.
    const std::int32_t s = play.sourceBeat;
    if (s % (8 * bar) >= 4 * bar) {
        canvas.fillRect(100, 100, 127, 255, 0, 0, width - 1, height - 1);
    } else {
        canvas.fillRect(200, 200, 255, 255, 0, 0, width - 1, height - 1);
    }
    // A beat outside the song has no span to draw and keeps the bare shade.
    if (!held) return canvas;

    // Value j covers the levels from g = span start - e + j * e on; column
    // x shows value x + 1, so values 0 and width + 1 are the neighbours of
    // the edge columns.
    const PointsRecord& points = envelope_;
    // Without usable levels every h stays 0, and each column becomes a single pixel on the middle
    // row.
    const bool levels = points.levels != nullptr && points.levelCount > 0 && points.samplesPerLevel > 0;
    const float perLevel = static_cast<float>(points.samplesPerLevel);
    // e is the number of levels per column. For example, a 22050-frame span at width 100 with 441
    // frames per level gives e = 0.5, so each value scans k = 1 level.
    const float e = levels ? static_cast<float>(span.length) / static_cast<float>(width) / perLevel : 0.0f;
    const auto k = static_cast<std::int64_t>(std::ceil(e));
    std::array<std::int32_t, 202> top{};
    std::array<std::int32_t, 202> bottom{};
    float g = levels ? static_cast<float>(span.position) / perLevel - e : 0.0f;
    for (int j = 0; j <= width + 1; ++j, g += e) {
        float h = 0.0f;
        if (levels) {
            const auto first = static_cast<std::int64_t>(g);
            // The scan is clipped to the stored levels, so the neighbour values before the first
            // level and past the last one read as 0.
            const std::int64_t from = std::max<std::int64_t>(first, 0);
            const std::int64_t to = std::min<std::int64_t>(first + k, points.levelCount);
            for (std::int64_t i = from; i < to; ++i) h = std::max(h, points.levels[i]);
        }
        // Levels from a file are not trusted to stay within 0..1.
        h = std::clamp(h, 0.0f, 1.0f);
        // The line is symmetric about the middle. At height 100, h = 0.5 gives top row 24 and
        // bottom row 74, and h = 1 fills rows 0 to 99.
        top[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(static_cast<float>(height - 1) * (1.0f - h) * 0.5f);
        bottom[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(static_cast<float>(height - 1) * (1.0f + h) * 0.5f);
    }
    for (int x = 0; x < width; ++x) {
        const auto j = static_cast<std::size_t>(x + 1);
        const std::int32_t t = top[j], b = bottom[j];
        if (highlight) {
            canvas.fillRect(220, 100, 0, 255, x, t, x, b);
        } else {
            canvas.fillRect(220, 0, 0, 255, x, t, x, b);
        }
        // The part of the column that rises above both neighbours' tops is drawn black, outlining
        // the edge; the bottom is handled the same way just below.
        const std::int32_t lowerTop = std::max(top[j - 1], top[j + 1]);
        if (lowerTop > t) canvas.fillRect(0, 0, 0, 255, x, t, x, lowerTop - 1);
        const std::int32_t higherBottom = std::min(bottom[j - 1], bottom[j + 1]);
        if (higherBottom < b) canvas.fillRect(0, 0, 0, 255, x, higherBottom + 1, x, b);
        canvas.fillRect(0, 0, 0, 255, x, t, x, t);
        canvas.fillRect(0, 0, 0, 255, x, b, x, b);
    }
    // The bar test uses the slot's source beat, so a reordered song marks the bars of the song
    // file rather than of the deck.
    if (barStart && s % bar == 0) canvas.fillRect(255, 255, 255, 255, 0, 0, 0, height - 1);
    return canvas;
}

Song::Song(const std::vector<SongSpan>& spans, std::int32_t firstBeat, bool fixedTempo,
           std::int32_t fixedBeatLength, SongTexts texts, std::unique_ptr<SongFrameSource> source,
           Interpolator& interpolator, TimeScaler& timeScaler, float minimumTempo)
    : Song(spans, firstBeat, fixedTempo, fixedBeatLength, std::move(texts)) {
    // The maximum read must be taken from source before the next line moves it away.
    renderer_ = std::make_unique<SongRenderer>(interpolator, timeScaler, minimumTempo, source->maximumRead());
    source_ = std::move(source);
}

void Song::renderBeat(std::int32_t beat, const DeckRings& rings, std::int32_t b, std::int32_t count,
                      std::int32_t n, std::int32_t /*interpolationPoints*/, bool timeScaling, float knee) {
    SongSpan span{};
    SongBeat play{};
    // A song built from spans alone has no renderer and plays silence on each beat; n is capped at
    // count for that call.
    if (!renderer_ || !spanAt(beat, &span, &play, nullptr)) {
        SongRenderer::renderSilence(rings, b, count, std::min(n, count));
        return;
    }
    renderer_->renderBeat(*source_, span, play, rings, b, count, n, timeScaling, knee);
}

void Song::resetRecords() {
    // Slot i is reset to index i with both flags false and gains 1.0, which undoes any pause,
    // reverse, repeat or fade.
    for (std::int32_t i = 0; i < maximumSlots; ++i) play_[static_cast<std::size_t>(i)] = SongBeat{i, false, false, 1.0f, 1.0f};
}

// memmove allows the ranges to overlap. Both arrays move by the same amount, so each span stays
// paired with its record. Callers keep to + n within maximumSlots.
void Song::moveSlots(std::int32_t from, std::int32_t to, std::int32_t n) {
    if (n <= 0 || from == to) return;
    std::memmove(&spans_[static_cast<std::size_t>(to)], &spans_[static_cast<std::size_t>(from)],
                 sizeof(SongSpan) * static_cast<std::size_t>(n));
    std::memmove(&play_[static_cast<std::size_t>(to)], &play_[static_cast<std::size_t>(from)],
                 sizeof(SongBeat) * static_cast<std::size_t>(n));
}

bool Song::spanAt(std::int32_t beat, SongSpan* span, SongBeat* play, std::int32_t* firstSourcePosition) const {
    if (!holds(beat)) return false;
    const auto slot = static_cast<std::size_t>(beat - firstBeat_);
    if (span != nullptr) *span = spans_[slot];
    if (play != nullptr) *play = play_[slot];
    if (firstSourcePosition != nullptr) *firstSourcePosition = firstSourcePosition_;
    return true;
}

float Song::beatLengthAt(std::int32_t beat) const {
    // A fixed tempo answers even for a beat outside the song, because it is checked before holds.
    if (fixedTempo_) return static_cast<float>(fixedBeatLength_);
    if (!holds(beat)) return 0.0f;
    return static_cast<float>(spans_[static_cast<std::size_t>(beat - firstBeat_)].length);
}

float Song::minimumBpm() const {
    std::int32_t longest = 0;
    for (std::int32_t i = 0; i < count(); ++i) longest = std::max(longest, spans_[static_cast<std::size_t>(i)].length);
    // The longest span gives the lowest tempo. For example, 22050 frames is 0.5 s, which gives 120
    // BPM.
    return longest > 0 ? static_cast<float>(60.0 / (longest / sampleRate)) : 0.0f;
}

float Song::maximumBpm() const {
    std::int32_t shortest = 1000000;
    for (std::int32_t i = 0; i < count(); ++i) shortest = std::min(shortest, spans_[static_cast<std::size_t>(i)].length);
    // The shortest span gives the highest tempo. For example, 11025 frames gives 240 BPM.
    return count() > 0 && shortest > 0 ? static_cast<float>(60.0 / (shortest / sampleRate)) : 0.0f;
}

bool Song::tagsAtBeat(std::int32_t beat, std::string* title, std::string* artist, std::string* label) const {
    if (!holds(beat)) return false;
    if (title != nullptr) *title = texts_.title;
    if (artist != nullptr) *artist = texts_.artist;
    if (label != nullptr) *label = texts_.label;
    return true;
}

bool Song::beatsLeft(std::int32_t beat, std::int32_t& n) const {
    if (!holds(beat)) return false;
    // The count includes the beat itself, so the last held beat gives 1.
    n = endBeat_ - beat;
    return true;
}

std::int32_t Song::halveBeats() {
    const std::int32_t old = count();
    // Halving one slot would leave none: a song with no beats.
    if (old < 2) return 0;
    const std::int32_t halved = old / 2;
    // Slot i is written only after slots 2i and 2i + 1 have been read, and i is never above 2i.
    // For example, 5 slots become 2: the fifth is dropped, and the call returns -3.
    for (std::int32_t i = 0; i < halved; ++i) {
        const SongSpan a = spans_[static_cast<std::size_t>(2 * i)];
        const SongSpan b = spans_[static_cast<std::size_t>(2 * i + 1)];
        spans_[static_cast<std::size_t>(i)] = SongSpan{a.position, a.length + b.length};
    }
    resetRecords();
    endBeat_ = firstBeat_ + halved;
    return halved - old;
}

std::int32_t Song::doubleBeats() {
    const std::int32_t old = count();
    if (2 * old > maximumSlots) throw StringException("Too many beats in this song.");
    // The loop runs backwards so that slot i is read before slots 2i and 2i + 1 overwrite it. For
    // example, a 1001-frame span at 5000 splits into 500 frames at 5000 and 501 frames at 5500.
    for (std::int32_t i = old - 1; i >= 0; --i) {
        const SongSpan s = spans_[static_cast<std::size_t>(i)];
        const std::int32_t half = s.length / 2;
        spans_[static_cast<std::size_t>(2 * i)] = SongSpan{s.position, half};
        spans_[static_cast<std::size_t>(2 * i + 1)] = SongSpan{s.position + half, half + s.length % 2};
    }
    resetRecords();
    endBeat_ = firstBeat_ + 2 * old;
    return old;
}

bool Song::deleteBeats(std::int32_t beat, const std::string& type, std::int32_t& firstAffected) {
    if (type != "all" && type != "allBefore" && type != "allAfter") {
        fatalError("Unknown type of delete.", __FILE__, __LINE__);
    }
    if (!holds(beat)) return false;
    if (type == "all") {
        // The song keeps its first deck beat but holds no slots.
        endBeat_ = firstBeat_;
        firstAffected = firstBeat_;
    } else if (type == "allBefore") {
        const std::int32_t slot = beat - firstBeat_;
        // The beat's slot and those after it move to the front, and firstBeat_ becomes the beat,
        // so the surviving slots keep their deck beats.
        moveSlots(slot, 0, count() - slot);
        firstAffected = firstBeat_;
        firstBeat_ = beat;
    } else {
        // The beat itself stays as the last slot.
        endBeat_ = beat + 1;
        firstAffected = beat + 1;
    }
    return true;
}

bool Song::skipBeats(std::int32_t beat, std::int32_t n) {
    if (!holds(beat)) return false;
    // For example, with 10 slots, the beat in slot 3 and n = 4, slots 7 to 9 move down to slots 3
    // to 5 and the song ends 4 beats earlier.
    n = std::clamp(n, 0, endBeat_ - beat);
    const std::int32_t slot = beat - firstBeat_;
    moveSlots(slot + n, slot, count() - slot - n);
    endBeat_ -= n;
    return true;
}

bool Song::pauseBeats(std::int32_t beat, std::int32_t n) {
    if (!holds(beat) || n < 0 || count() + n > maximumSlots) return false;
    const std::int32_t slot = beat - firstBeat_;
    // The beat and everything after it move up by n. Each gap slot then copies the beat's record
    // from its new place at slot + n and is marked paused.
    moveSlots(slot, slot + n, count() - slot);
    for (std::int32_t i = slot; i < slot + n; ++i) {
        spans_[static_cast<std::size_t>(i)] = spans_[static_cast<std::size_t>(slot + n)];
        play_[static_cast<std::size_t>(i)] = play_[static_cast<std::size_t>(slot + n)];
        play_[static_cast<std::size_t>(i)].paused = true;
    }
    endBeat_ += n;
    return true;
}

bool Song::repeatBeats(std::int32_t beat, std::int32_t n, std::int32_t times, bool overwrite) {
    if (n < 1 || times < 1) return false;
    // The n slots before the beat must be held. The beat itself may equal endBeat_, in which case
    // the repeats are appended at the end.
    if (beat - n < firstBeat_ || beat - 1 >= endBeat_) return false;
    const std::int64_t added = static_cast<std::int64_t>(n) * times;
    const std::int32_t slot = beat - firstBeat_;
    if (!overwrite) {
        if (count() + added > maximumSlots) return false;
        moveSlots(slot, slot + static_cast<std::int32_t>(added), count() - slot);
        endBeat_ += static_cast<std::int32_t>(added);
    } else {
        const std::int64_t end = slot + added;
        if (end > maximumSlots) return false;
        if (end > count()) endBeat_ = firstBeat_ + static_cast<std::int32_t>(end);
    }
    // The copied run lies before slot and is never overwritten.
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(added); ++k) {
        // k % n cycles through the copied run. For example, n = 2 and times = 3 write slots slot -
        // 2 and slot - 1 three times each, alternating.
        const auto from = static_cast<std::size_t>(slot - n + k % n);
        spans_[static_cast<std::size_t>(slot + k)] = spans_[from];
        play_[static_cast<std::size_t>(slot + k)] = play_[from];
    }
    return true;
}

bool Song::reverseBeats(std::int32_t beat, std::int32_t n) {
    if (!holds(beat)) return false;
    n = std::clamp(n, 0, endBeat_ - beat);
    const auto first = static_cast<std::ptrdiff_t>(beat - firstBeat_);
    std::reverse(spans_.begin() + first, spans_.begin() + first + n);
    std::reverse(play_.begin() + first, play_.begin() + first + n);
    // The slot order is reversed and each slot's flag is flipped rather than set, so reversing the
    // same run twice restores it.
    for (std::ptrdiff_t i = first; i < first + n; ++i) {
        play_[static_cast<std::size_t>(i)].reversed = !play_[static_cast<std::size_t>(i)].reversed;
    }
    return true;
}

void Song::moveByBeats(std::int32_t n) {
    // Only the deck placement moves; the slots themselves are unchanged.
    firstBeat_ += n;
    endBeat_ += n;
}

bool Song::fade(std::int32_t beat, const std::string& type, std::int32_t n) {
    if (type != "in" && type != "out") fatalError("Unknown type of fade.", __FILE__, __LINE__);
    if (!holds(beat)) return false;
    const float from = type == "in" ? 0.0f : 1.0f;
    const float to = 1.0f - from;
    const std::int32_t slot = beat - firstBeat_;
    n = std::clamp(n, 0, count() - slot);
    std::int64_t total = 0;
    for (std::int32_t i = slot; i < slot + n; ++i) total += spans_[static_cast<std::size_t>(i)].length;
    // With no frames to spread over (for example n = 0), no gains are changed.
    if (total <= 0) return true;
    const float step = (to - from) / static_cast<float>(total);
    std::int64_t before = 0;
    // Gains run linearly across the frames of the whole run and overwrite any earlier ones. For
    // example, a fade in over slots of 100 and 300 frames gives 0 to 0.25 and then 0.25 to 1.
    for (std::int32_t i = slot; i < slot + n; ++i) {
        SongBeat& play = play_[static_cast<std::size_t>(i)];
        play.gainStart = from + step * static_cast<float>(before);
        before += spans_[static_cast<std::size_t>(i)].length;
        play.gainEnd = from + step * static_cast<float>(before);
    }
    return true;
}

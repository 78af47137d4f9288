/*
 * Carries out the mapper's beat editing and saving: it rebuilds the beat list from the markers,
 * estimates and cycles tempo candidates, and writes the meta-data. The BeatMapperEdit helpers are
 * single steps that save chains in order. phraseAlignment decides how many beats go in front, and
 * prependBeats adds them under lock 1. The records are then built from the texts, key, tempo and
 * beat map, and writeSideFiles writes them beside the song with the overview image. Last,
 * placeMetaData merges them into the audio file or strips them from it while the mapper's reader
 * is closed. Any change to the beat list happens under lock 1, because render reads the list while
 * playing.
 */
#include "tools/BeatMapperEdit.h"
#include "tools/BeatMapper.h"

#include "audio/AlignedFloats.h"
#include "audio/readers/AudioFileReader.h"
#include "audio/readers/MetaDataFile.h"
#include "audio/readers/Mp3MetaDataTools.h"
#include "audio/units/MusicalKey.h"
#include "audio/readers/SampleDisk.h"
#include "audio/readers/SampleDiskMP3.h"
#include "audio/readers/WavMetaDataTools.h"
#include "audio/readers/WmaMetaDataTools.h"
#include "framework/gui/Color.h"
#include "framework/files/FileUtilities.h"
#include "framework/gui/Font.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIButtonManager.h"
#include "framework/gui/GUIMarkerMap.h"
#include "framework/gui/GUINumberSlider.h"
#include "framework/gui/GUISliderVertical.h"
#include "framework/gui/GUITextHorizontal.h"
#include "framework/image/Image.h"
#include "framework/StringException.h"
#include "framework/Support.h"
#include "framework/gui/Window.h"
#include "tools/Browser.h"
#include "tools/BrowserData.h"
#include "tools/GUIBeatMap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// ---- Phrase alignment -------------------------------------------------------

BeatMapperEdit::PhraseAlignment BeatMapperEdit::phraseAlignment(std::int32_t firstSetBeat, std::int32_t beatInBar,
                                                                std::int32_t barInPhrase, std::int32_t beatsPerBar) {
    // A default result is returned for a bar length that is not positive, which would otherwise
    // divide by zero below.
    PhraseAlignment result;
    if (beatsPerBar <= 0) return result;
    // The distance in beats from the first set beat to the chosen beat in the bar and bar in the
    // phrase. For example, first set beat 5 and beat 1 of bar 2 at four beats per bar gives 1 + 8
    // - 5 = 4.
    std::int64_t offset = static_cast<std::int64_t>(beatInBar) + static_cast<std::int64_t>(beatsPerBar) * barInPhrase -
                          firstSetBeat;
    // Whole bars moved into 0..beatsPerBar - 1; only the bar within the
    // four-bar phrase matters, so the count is taken modulo 4 (-1 is 3).
    std::int64_t bars = 0;
    if (offset < 0) {
        // Ceiling division makes the offset non-negative in one step: offset -10 at four per bar
        // adds 3 bars, leaving offset 2 and bars -3.
        const std::int64_t add = (-offset + beatsPerBar - 1) / beatsPerBar;
        offset += add * beatsPerBar;
        bars -= add;
    } else if (offset >= beatsPerBar) {
        // In the first example, offset 4 becomes 0 with one bar, so 4 beats are prepended.
        const std::int64_t subtract = offset / beatsPerBar;
        offset -= subtract * beatsPerBar;
        bars += subtract;
    }
    result.offset = static_cast<std::int32_t>(offset);
    // Masking with 3 is the modulo 4 that also maps negatives: -3 & 3 is 1, so the second example
    // prepends 2 + 4 = 6 beats.
    result.bars = static_cast<std::int32_t>(bars & 3);
    result.prepended = result.offset + result.bars * beatsPerBar;
    return result;
}

void BeatMapperEdit::prependBeats(Beats& beats, std::int32_t count) {
    // The spacing comes from the first two beats, so with fewer than two, or with a gap that is
    // not positive, the list is left unchanged.
    if (beats.count() < 2) return;
    const std::int32_t gap = beats[1].position - beats[0].position;
    if (gap <= 0) return;
    for (std::int32_t i = 0; i < count; ++i) {
        // beats[0] is read again on each pass, so every new beat sits one gap before the beat
        // added last.
        const std::int64_t position = static_cast<std::int64_t>(beats[0].position) - gap;
        // Positions far before the song cannot be held; the list then keeps
        // what it has (a save at a sane tempo never gets near).
        if (position < INT32_MIN) return;
        const std::int32_t before = beats.count();
        beats.prependBeat(static_cast<std::int32_t>(position), true);
        if (beats.count() == before) return;  // full
    }
}

// ---- Records ----------------------------------------------------------------

BTSettings BeatMapperEdit::tempoSettings(float bpm, const PhraseAlignment& alignment, std::int32_t beatsPerBar,
                                         bool usePng) {
    BTSettings settings;
    settings.bpm = bpm;
    settings.tempoFixed2 = 1;
    // The offset and the bar count are stored one-based, so offset 0 is written as 1.
    settings.strip[0] = alignment.offset + 1;
    settings.strip[1] = beatsPerBar;
    settings.strip[2] = 1;
    settings.strip[3] = 0;
    settings.strip2[0] = alignment.bars + 1;
    settings.strip2[1] = 0;
    settings.strip3 = usePng ? 1 : 0;
    return settings;
}

void BeatMapperEdit::copyText(char (&field)[songTextSize], const std::string& text) {
    // The text is cut to songTextSize - 1 bytes and the rest of the field is zeroed, so the field
    // is always terminated and keeps no bytes from before.
    const std::size_t length = std::min<std::size_t>(text.size(), songTextSize - 1);
    std::memset(field, 0, songTextSize);
    std::memcpy(field, text.data(), length);
}

void BeatMapperEdit::identificationRecords(const Identification& texts, const Beats& beats, SongTags& tags,
                                           SongTag2& label) {
    // Both records are reset first, so their fields other than these texts start from their
    // defaults.
    tags = SongTags();
    copyText(tags.title, texts.track);
    copyText(tags.artist, texts.artist);
    copyText(tags.album, texts.album);
    copyText(tags.comment, texts.comments);
    copyText(tags.year, texts.year);
    // The tag's tempo is the beats' median, not the BPM slider's tempo.
    tags.bpm = beats.medianBpm();
    label = SongTag2();
    copyText(label.label, texts.label);
}

PointsRecord BeatMapperEdit::pointsRecord(GUIBeatMap& map, float bpm, std::int32_t beatsPerBar,
                                          std::int32_t firstPosition) {
    std::int32_t levelCount = 0;
    const float* levels = map.envelope(&levelCount);
    std::int32_t columns = 0;
    // The folded profile is released below once its bits are copied into values. The envelope is
    // handed to the record as returned.
    float* profile = map.foldedProfile(bpm, beatsPerBar, firstPosition, &columns);
    // The record's values are int32: each holds the float's bits, the one
    // reading that keeps the profile whole.
    std::vector<std::int32_t> values(static_cast<std::size_t>(columns));
    for (std::int32_t i = 0; i < columns; ++i) values[static_cast<std::size_t>(i)] = std::bit_cast<std::int32_t>(profile[i]);
    releaseAligned(profile);
    PointsRecord record;
    record.fromValues(map.samplesPerValue(), levelCount, levels, columns, values.data());
    return record;
}

// ---- Overview image ---------------------------------------------------------

bool BeatMapperEdit::hasOverview(const Beats& beats) {
    if (beats.count() < 2) return false;
    const std::int64_t span =
        static_cast<std::int64_t>(beats[beats.count() - 1].position) - beats[0].position;
    // Requiring at least one overview pixel's worth of frames between the first and last beat
    // keeps the image width at one or more.
    return span >= framesPerOverviewPixel;
}

std::unique_ptr<Image> BeatMapperEdit::overviewImage(const Beats& beats, std::int32_t barStep, bool notice) {
    if (!hasOverview(beats)) return nullptr;
    // The font is built once and shared by every later call.
    static const Font font(0);
    const std::int32_t count = beats.count();
    const std::int64_t first = beats[0].position;
    const std::int64_t span = static_cast<std::int64_t>(beats[count - 1].position) - first;
    const int width = static_cast<int>(span / framesPerOverviewPixel);
    auto image = std::make_unique<Image>(width, overviewHeight, 150, 150, 255, 255);
    // The width is truncated from the span, so samplesPerPixel is taken from the final width. The
    // last beat then maps to x = width, which the min below pulls back to width - 1.
    const float samplesPerPixel = static_cast<float>(span) / static_cast<float>(width);
    const Color white(255, 255, 255, 255);
    // A bar step below one is treated as one, so the index always advances.
    const std::int32_t step = std::max(barStep, 1);
    for (std::int32_t bar = 1;; ++bar) {
        const std::int64_t index = static_cast<std::int64_t>(bar - 1) * step;
        const float offset = static_cast<float>(beats[static_cast<std::int32_t>(index)].position - first);
        const int x = std::min(static_cast<int>(offset / samplesPerPixel), width - 1);
        image->fillRect(255, 255, 255, 255, x, 0, x, overviewHeight - 1);
        // A number that would start past the right edge is left out.
        if (x + 5 < width) image->drawText(std::to_string(bar), x + 5, 40, &font, white);
        // The loop stops once the next bar line would reach the last beat or pass it. With 9 beats
        // and step 4, lines are drawn at beats 0 and 4, since 4 + 4 is not below 8.
        if (index + step >= count - 1) break;
    }
    if (notice && width > 5) image->drawText(upgradeNotice, 5, 10, &font, Color(0, 0, 0, 255));
    return image;
}

bool BeatMapperEdit::writeOverviewImage(const Beats& beats, std::int32_t barStep, bool notice,
                                        const std::string& songPath, std::string* failure) {
    std::unique_ptr<Image> image = overviewImage(beats, barStep, notice);
    // No overview gives false with no failure reported.
    if (image == nullptr) return false;
    try {
        image->writePng(withExtension(songPath, "png"));
    } catch (const StringException& error) {
        tellToolFailure(failure, "Could not save .png file.", error.message());
        return false;
    }
    return true;
}

bool BeatMapperEdit::writeSideFiles(const std::string& songPath, const Beats& beats, const BeatsWriteSources& sources,
                                    std::int32_t barStep, bool notice) {
    try {
        // The .qrt meta-data goes first. If it fails, the failure is shown and the save ends
        // before any image is written.
        beats.writeMetaData(withExtension(songPath, "qrt"), sources);
    } catch (const StringException& error) {
        showMessage("Could not save .qrt file.", error.message());
        return false;
    }
    // The overview is written whole or not at all: one that fails is told
    // and the save goes on with the records (the old picture, if any,
    // stays beside the song).
    if (hasOverview(beats)) writeOverviewImage(beats, barStep, notice, songPath);
    return true;
}

// ---- Beat-map export ------------------------------------------------------------

BeatMapperEdit::ExportLayout BeatMapperEdit::exportLayout(std::int32_t beatsPerBar, float bpm, std::int32_t songLength,
                                                          float zoom, std::int32_t samplesPerValue) {
    ExportLayout layout;
    // The row length of the map and the marker map, so that all three agree.
    const double perBeat = std::trunc(2646000.0 / bpm + 0.5);
    const double perRow = perBeat * beatsPerBar;
    // The negated test also rejects NaN and infinity from a zero or negative BPM. Any rejection
    // returns the empty layout, which dumpImage treats as nothing to export.
    if (!(perRow >= 1.0 && perRow <= 2147483647.0) || songLength <= 0 || samplesPerValue <= 0) return layout;
    layout.samplesPerRow = static_cast<std::int32_t>(perRow);
    layout.valuesPerRow = layout.samplesPerRow / samplesPerValue;
    // Continuing the trace: 88200 / 153 gives 576 values, so the width is 577. A song of 441000
    // frames gives exactly 5 rows; a partial last row would add one more.
    layout.rows = songLength / layout.samplesPerRow + (songLength % layout.samplesPerRow != 0 ? 1 : 0);
    // Zoom 0 gives rows 20 pixels high, zoom 1 gives rows 1 pixel high, and zoom 0.5 gives 10
    // after truncation.
    const float height = (1.0f - std::clamp(zoom, 0.0f, 1.0f)) * 19.0f + 1.0f;
    layout.rowHeight = static_cast<std::int32_t>(height);
    layout.width = layout.valuesPerRow + 1;
    const std::int64_t total = static_cast<std::int64_t>(layout.rowHeight) * layout.rows;
    // A picture too large for memory is not made.
    if (total > 1000000 || static_cast<std::int64_t>(layout.width) * total > 200000000) return ExportLayout();
    layout.height = static_cast<std::int32_t>(total);
    return layout;
}

std::unique_ptr<Image> BeatMapperEdit::exportImage(const GUIBeatMap& map, GUIMarkerMap& markers,
                                                   const ExportLayout& layout) {
    if (layout.width <= 0 || layout.height <= 0) return nullptr;
    auto image = std::make_unique<Image>(layout.width, layout.height, 0, 0, 0, 0);
    map.copyImageTo(*image);
    // The markers are drawn after the map, so they land over it.
    markers.renderTo(*image);
    return image;
}

void BeatMapperEdit::addFrameTable(const AudioFileReader& song, BeatsWriteSources& sources) {
    // Only MP3 readers supply a frame table; for any other song the sources' frame fields are left
    // as they were.
    if (const auto* mp3 = dynamic_cast<const SampleDiskMP3*>(&song); mp3 != nullptr) {
        sources.frames = mp3->frameIndex().data();
        sources.frameCount = mp3->frameCount();
    }
}

void BeatMapperEdit::placeMetaData(const std::string& songPath, bool merge, std::string* failure) {
    // The extension picks the format. Merge writes the records into the audio file, otherwise they
    // are stripped from it, and other extensions are left alone.
    if (hasWavExtension(songPath)) {
        if (merge) mergeWavMetaData(songPath, failure);
        else stripWavMetaData(songPath, failure);
    } else if (hasMp3Extension(songPath)) {
        if (merge) mergeMp3MetaData(songPath, failure);
        else stripMp3MetaData(songPath, failure);
    } else if (hasWmaExtension(songPath)) {
        if (merge) mergeWmaMetaData(songPath, failure);
        else stripWmaMetaData(songPath, failure);
    }
}

// ---- The beat mapper's editing and saving ------------------------------------

namespace {

constexpr const char* cannotSave = "Cannot Save";

std::string withTempo(const char* format, float bpm) {
    char text[96];
    // snprintf cuts text longer than the 96-byte buffer and still terminates it.
    std::snprintf(text, sizeof text, format, static_cast<double>(bpm));
    return text;
}

}  // namespace

void BeatMapper::rebuildBeats() {
    // With no song there is no length to lay the beats over.
    if (song_ == nullptr) return;
    {
        // Render reads the list while playing, so all three steps run under lock 1 and render
        // never sees a half-rebuilt list.
        PlaybackLock hold;
        beats_->fromMarkerMap(*markerMap_);
        beats_->regrid(song_->length(), tempo());
        beats_->interpolateGenerated();
    }
    // Refilling the marker map only reads the list, so it runs after the lock is released.
    beats_->fillMarkerMap(*markerMap_);
}

void BeatMapper::estimateTempo() {
    if (song_ == nullptr) return;
    std::int32_t count = 0;
    // Candidates come strongest first. Only the first is refined now; the rest are refined when
    // cycleTempo first reaches them.
    beatMap_->findTempoCandidates(beatsPerBar(), candidates_, &count, maximumCandidates);
    // A new estimate restarts the cycle at the first candidate, at full tempo.
    candidateIndex_ = 0;
    half_ = false;
    if (count <= 0) {
        // No peak (silence, a flat or too short envelope): the standard
        // tempo alone, so that refining and cycling have a real candidate.
        candidates_[0] = standardTempo_;
        refined_[0] = true;
        candidateCount_ = 1;
    } else {
        candidateCount_ = count;
        beatMap_->refineTempo(&candidates_[0], beatsPerBar());
        refined_[0] = true;
        for (int i = 1; i < candidateCount_; ++i) refined_[i] = false;
    }
    bpm_->setValue(candidates_[0]);
}

void BeatMapper::cycleTempo() {
    if (song_ == nullptr || candidateCount_ <= 0) return;
    // Each press alternates between halving the current candidate and moving to the next one. With
    // candidates 140, 120 and 100 (before refining), the presses give 70, 120, 60, 100, 50, 140.
    if (!half_) {
        half_ = true;
        bpm_->setValue(candidates_[candidateIndex_] * 0.5f);
        return;
    }
    half_ = false;
    // The index wraps to the first candidate after the last, and each candidate is refined at most
    // once.
    candidateIndex_ = (candidateIndex_ + 1) % candidateCount_;
    if (!refined_[candidateIndex_]) {
        beatMap_->refineTempo(&candidates_[candidateIndex_], beatsPerBar());
        refined_[candidateIndex_] = true;
    }
    bpm_->setValue(candidates_[candidateIndex_]);
}

void BeatMapper::clearMarkers() {
    markerMap_->clear();
    rebuildBeats();
    // Emptying the list takes lock 1, because render may be reading it.
    PlaybackLock hold;
    beats_->clear();
}

bool BeatMapper::save() {
    if (song_ == nullptr) return false;
    // Render reads the beat list while playing; a save never plays.
    stopPlayback();
    Beats& beats = *beats_;
    if (beats.count() < 2) {
        showMessage(cannotSave, "At least two beats (one opening, one closing) have to be identified.");
        return false;
    }
    // The minimum is strict, but the maximum allows half a BPM over, so a local 220.4 still saves.
    if (beats.minimumBpm() < minimumTempo_) {
        showMessage(cannotSave, withTempo("The minimum BPM (locally also) is %.0f.", minimumTempo_));
        return false;
    }
    if (beats.maximumBpm() > maximumTempo_ + 0.5f) {
        showMessage(cannotSave, withTempo("The maximum BPM (locally also) is %.0f.", maximumTempo_));
        return false;
    }

    // Beats in front of the first so that beat 0 starts a four-bar phrase.
    const std::int32_t barLength = beatsPerBar();
    // The beat group's and bar group's selections are passed as the beat in the bar and the bar in
    // the phrase.
    const BeatMapperEdit::PhraseAlignment alignment = BeatMapperEdit::phraseAlignment(
        beats.firstSetBeat(), beatGroup_->selectedIndex(), barGroup_->selectedIndex(), barLength);
    {
        PlaybackLock hold;
        // Prepending changes the list render reads, so it takes lock 1.
        BeatMapperEdit::prependBeats(beats, alignment.prepended);
    }
    // The map shows the beats again once they are as before the save (its
    // markers refilled, then laid out: new markers have no place until then).
    auto dropPrepended = [&] {
        {
            // Both return paths after the prepend run this lambda, so the mapper's list never
            // keeps the added beats.
            PlaybackLock hold;
            beats.dropNegativeBeats();
        }
        beats.fillMarkerMap(*markerMap_);
        refreshView();
    };

    // The settings record carries the slider's tempo, while the tags carry the beats' median.
    const float bpm = tempo();
    const bool usePng = usePng_->isDown();
    const BTSettings settings = BeatMapperEdit::tempoSettings(bpm, alignment, barLength, usePng);
    BeatMapperEdit::Identification texts;
    texts.track = track_->text();
    texts.artist = artist_->text();
    texts.album = album_->text();
    texts.label = label_->text();
    texts.comments = comments_->text();
    texts.year = year_->text();
    SongTags tags;
    SongTag2 label;
    BeatMapperEdit::identificationRecords(texts, beats, tags, label);
    MusicalKey key;
    try {
        // A key text that does not parse throws StringException, and the key is then saved as a
        // default MusicalKey.
        key = MusicalKey(keyText_->text());
    } catch (const StringException&) {
        // Only the key dialog's names reach the field; anything else is
        // saved as no key.
        key = MusicalKey();
    }
    {
        // beats[0] is now the first prepended beat, so the profile is folded from the start of the
        // phrase. The points record lives only for this block.
        const OwnedPoints points(BeatMapperEdit::pointsRecord(*beatMap_, bpm, barLength, beats[0].position));
        BeatsWriteSources sources;
        sources.settings = &settings;
        sources.tags = &tags;
        sources.label = label.label;
        sources.key = &key;
        sources.points = &points.record;
        BeatMapperEdit::addFrameTable(*song_, sources);
        // Records that could not be written end the save before the song
        // changes; the window stays changed.
        if (!BeatMapperEdit::writeSideFiles(songPath_, beats, sources, barLength, !usePng)) {
            dropPrepended();
            return false;
        }
    }
    dropPrepended();
    {
        // Playback is off, so render no longer reads the song.
        PlaybackLock hold;
        // The reader is dropped before the audio file's meta-data is merged or stripped, and
        // opened again afterwards.
        song_.reset();
    }

    // Selection 0 of the file group merges the records into the audio file; any other selection
    // strips them from it.
    BeatMapperEdit::placeMetaData(songPath_, fileGroup_->selectedIndex() == 0);

    reopenSong();
    // The window is marked saved even when reopening fails, since the files are already written.
    window_->setModified(false);
    if (application_ != nullptr) {
        // The browser's data for this song gets the new tags, and its rows are redrawn.
        if (BrowserData* data = application_->browserData(); data != nullptr) data->updateFromTags(songPath_, tags);
        if (Browser* browser = application_->browser(); browser != nullptr) browser->refreshRows();
    }
    return true;
}

void BeatMapper::reopenSong() {
    std::unique_ptr<AudioFileReader> reader;
    try {
        // If this fails, song_ stays null from the reset in save, so the mapper is left without a
        // song.
        reader = openSongFile(songPath_, SongFileOutputs());
    } catch (const StringException& error) {
        // The files are written; the mix goes on, and the mapper is left
        // without a song rather than stopping the program.
        showMessage("Could not load song.", error.message());
        return;
    }
    PlaybackLock hold;
    // The new reader is swapped in under lock 1, like every other change to song_.
    song_ = std::move(reader);
}

void BeatMapper::usePngPressed() {
    // The toggle is already down when this runs. Only Yes keeps it down, and that counts as an
    // unsaved change.
    if (askYesNo("Using the .png File",
                 "If you select this option, Velkarn will use the .png file to graphically represent this song "
                 "when dropped. You will have to edit the .png file with a bitmap editor to turn it into something "
                 "meaningful. Do you want to turn on this option?")) {
        window_->setModified(true);
    } else {
        usePng_->setUp();
    }
}

void BeatMapper::dumpImage() {
    // With no song the length is 0, so the layout comes back empty and no chooser is shown.
    const std::int32_t length = song_ != nullptr ? song_->length() : 0;
    const BeatMapperEdit::ExportLayout layout =
        BeatMapperEdit::exportLayout(beatsPerBar(), tempo(), length, zoom_->value(), samplesPerValue);
    std::string path;
    std::string title;
    // The chooser asks nothing: a file of the chosen name (another song's
    // overview, say) is replaced only when the user says so.
    if (layout.width > 0 && layout.height > 0 &&
        chooseFileToSave("PNG file", "png", window_->handle(), path, title) && mayReplaceFile(path)) {
        const std::unique_ptr<Image> image = BeatMapperEdit::exportImage(*beatMap_, *markerMap_, layout);
        try {
            image->writePng(path);
        } catch (const StringException& error) {
            showMessage("Could not save .png file.", error.message());
        }
    }
    // The button is put back up whatever the outcome, including a declined chooser or a failed
    // write.
    dumpImage_->setUp();
}

void BeatMapper::writeOverviewImage(const Beats& beats, int barStep, bool notice, const std::string& songPath) {
    // The returned flag is not passed on.
    BeatMapperEdit::writeOverviewImage(beats, barStep, notice, songPath);
}

/*
 * Builds the recorder panel and keeps the recorder and both playlist writers (text and CSV) in
 * step with its buttons. Record starts the recorder, then both writers at the application's
 * current sample time. Releasing the toggle, or setRecording finding that the recorder stopped on
 * its own, stops the writers at that same clock. Reset and set-file are momentary: each runs its
 * step, is put back up, and its step may end by matching the toggle to the recorder.
 */
#include "app/panels/PanelRecorder.h"

#include "app/ApplicationInterface.h"
#include "app/MainWindowLayout.h"
#include "app/panels/PanelRecorderLayout.h"
#include "app/recording/PlaylistWriter.h"
#include "app/recording/Recorder.h"
#include "framework/gui/Color.h"
#include "framework/files/FileUtilities.h"
#include "framework/gui/Font.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUINumberHorizontal.h"
#include "framework/gui/GUIPanelGroup.h"
#include "framework/gui/GUITextHorizontal.h"
#include "framework/Support.h"
#include "framework/gui/Window.h"
#include "platform/Paths.h"

namespace {

namespace layout = recorder_layout;

const Color textColour{226, 228, 232, 255};

const Font& narrowFont() {
    static const Font font(1);
    return font;
}

// Every recorder button starts up; its image name is "velkarn/button/recorder/" plus the layout
// row's word.
GUIButton* button(const PanelControl& place, ButtonClient* client, int mode) {
    return new GUIButton(place.x, place.y, std::string("velkarn/button/recorder/") + place.word, client, mode, false);
}

GUITextHorizontal* line(const PanelControl& place) {
    return new GUITextHorizontal(place.x, place.y, place.width, place.height, &narrowFont(), textColour, 0, nullptr);
}

}  // namespace

PanelRecorder::PanelRecorder(GUIPanelGroup* group, ApplicationInterface* application)
    : GUIPanel(main_layout::functionPanel.x, main_layout::functionPanel.y, "velkarn/panelGroup/recorder", true),
      application_(application),
      record_(button(findControl(layout::buttons, "record"), this, GUIButton::toggle)),
      reset_(button(findControl(layout::buttons, "reset"), this, GUIButton::momentary)),
      setFile_(button(findControl(layout::buttons, "setFile"), this, GUIButton::momentary)),
      recordingText_(line(layout::recordingLine)),
      listText_(line(layout::listLine)) {
    add(record_);
    add(reset_);
    add(setFile_);
    add(recordingText_);
    add(listText_);
    // Side by side: three cells each.
    for (std::size_t i = 0; i < time_.size(); ++i) {
        // Cell i lies timeCellWidth further right. With x 327 and width 30, the cells start at
        // 327, 357, 387 and 417, filling the 120-wide well.
        time_[i] = new GUINumberHorizontal(layout::time.x + layout::timeCellWidth * static_cast<int>(i), layout::time.y,
                                           layout::timeCellWidth, layout::time.height, "scope/font/arial13grey/", 0,
                                           nullptr);
        add(time_[i]);
    }
    group->add(this);
}

PanelRecorder::~PanelRecorder() = default;

void PanelRecorder::buttonPressed(GUIButton* button) {
    if (button == record_) {
        record();
    } else if (button == reset_) {
        resetRecording();
        reset_->setUp();
    } else if (button == setFile_) {
        chooseFile();
        setFile_->setUp();
    }
}

void PanelRecorder::buttonReleased(GUIButton* button) {
    if (button == record_) stopRecording();
}

void PanelRecorder::record() {
    // When the recorder does not start, the toggle is put back up and neither list is started.
    if (!application_->recorder()->start()) {
        record_->setUp();
        return;
    }
    const std::int64_t now = application_->currentSampleTime();
    application_->playlistWriterText()->start(now);
    application_->playlistWriterCsv()->start(now);
}

void PanelRecorder::stopRecording() {
    // When the recorder's stop returns false, the lists are left as they are.
    if (!application_->recorder()->stop()) return;
    const std::int64_t now = application_->currentSampleTime();
    application_->playlistWriterText()->stop(now);
    application_->playlistWriterCsv()->stop(now);
}

void PanelRecorder::resetRecording() {
    Recorder* recorder = application_->recorder();
    // With no frames written there is nothing to erase, so no question is asked.
    if (recorder->framesWritten() == 0) return;
    if (!askYesNo("Reset Recorder", "Do you want to erase the recording?")) return;
    if (!recorder->reset()) return;
    application_->playlistWriterText()->reset();
    application_->playlistWriterCsv()->reset();
    // The toggle is matched to the recorder again; if the recorder is no longer recording while
    // the toggle is down, setRecording also stops both lists.
    setRecording(recorder->isRecording());
}

void PanelRecorder::chooseFile() {
    std::string path;
    std::string title;
    Window* owner = application_->mainWindow();
    if (!chooseFileToSave("WAV Files", "wav", owner != nullptr ? owner->handle() : platform::noWindow, path, title)) {
        return;
    }
    // An existing file must be confirmed before it is replaced. The recorder is renamed first, and
    // the texts and lists change only if it accepts the name.
    if (!mayReplaceFile(path)) return;
    Recorder* recorder = application_->recorder();
    if (!recorder->setFileName(path, true)) return;
    setRecordingText(path);
    // For example, "C:/mix/set1.wav" gives the base "C:/mix/set1", and the lists' line shows
    // "C:/mix/set1.txt (.csv)" in native form.
    const std::string base = listBaseName(path);
    application_->playlistWriterText()->setBaseName(base);
    application_->playlistWriterCsv()->setBaseName(base);
    setListText(base + ".txt (.csv)");
    setRecording(recorder->isRecording());
}

std::string PanelRecorder::listBaseName(const std::string& recordingName) {
    // Four characters is the length of an extension such as ".wav": "x.wav" becomes "x", while
    // "abc" stays "abc".
    return recordingName.size() < 4 ? recordingName : recordingName.substr(0, recordingName.size() - 4);
}

void PanelRecorder::setTime(int hours, int minutes, int seconds, int centiseconds) {
    const int values[4] = {hours, minutes, seconds, centiseconds};
    for (std::size_t i = 0; i < time_.size(); ++i) {
        // Only changed values are set, so refreshes that repeat the same time leave the displays
        // untouched.
        if (time_[i]->value() != static_cast<float>(values[i])) time_[i]->setValue(static_cast<float>(values[i]));
    }
}

void PanelRecorder::setRecording(bool recording) {
    // Nothing is done when the toggle already matches the recorder.
    if (recording == record_->isDown()) return;
    if (recording) {
        record_->setDown();
        return;
    }
    record_->setUp();
    // The recorder stopped without the toggle (its limit): so do the lists.
    const std::int64_t now = application_->currentSampleTime();
    application_->playlistWriterText()->stop(now);
    application_->playlistWriterCsv()->stop(now);
}

void PanelRecorder::setRecordingText(const std::string& name) { recordingText_->setText(platform::nativePath(name)); }

void PanelRecorder::setListText(const std::string& text) { listText_->setText(platform::nativePath(text)); }

std::string PanelRecorder::recordingText() const { return recordingText_->text(); }

std::string PanelRecorder::listText() const { return listText_->text(); }

// Index 0 to 3 follows setTime's order; the array's operator[] does not check the range.
float PanelRecorder::timeValue(int index) const { return time_[static_cast<std::size_t>(index)]->value(); }

/*
 * Runs the browser window. The constructor builds the widgets and fills 25 rows from the database;
 * each listener then changes the database's root, sort column, filter or first shown row and
 * redraws the rows and scrollbar to match. Pre-listening goes to a previewer window when the track
 * can be shown, and otherwise plays directly from a file reader. In direct play, render serves the
 * output device from the read-ahead source, and the read-ahead thread refills that source from the
 * reader at position_. Choosing a root rebuilds the database inside a progress dialog, and the old
 * database is put back if the build is aborted before it finishes.
 */
#include "tools/Browser.h"

#include "audio/readers/AudioFileReader.h"
#include "audio/readers/MetaDataFile.h"
#include "audio/FloatVectors.h"
#include "audio/output/FormatAudio.h"
#include "audio/readers/SampleDisk.h"
#include "audio/buffers/SourceReadAhead.h"
#include "framework/gui/DialogProgress.h"
#include "framework/files/FileUtilities.h"
#include "framework/gui/GUIButton.h"
#include "framework/gui/GUIMouseArea.h"
#include "framework/gui/GUIScrollbarVertical.h"
#include "framework/gui/GUITextHorizontal.h"
#include "framework/Log.h"
#include "framework/StringException.h"
#include "framework/Support.h"
#include "framework/gui/Window.h"
#include "platform/EventLoop.h"
#include "platform/FileSystem.h"
#include "platform/NativeWindow.h"
#include "tools/BrowserData.h"
#include "tools/Previewer.h"
#include "tools/SongLoadCheck.h"

#include <algorithm>
#include <cstdio>

namespace {

// Black is the normal text colour; red marks the current root and the sorted column's header.
constexpr Color black{0, 0, 0, 255};
constexpr Color red{255, 0, 0, 255};

// The names are also the sort keys given to and compared with the database, and their order is the
// column order of cells_ and of fillColumns' arguments.
constexpr const char* columnNames[Browser::columnCount] = {"BPM", "Track", "Artist", "Comments", "Filename"};

struct ColumnPlace {
    int x;
    int width;
};
// Header and row text places of the five columns.
constexpr ColumnPlace headerPlaces[Browser::columnCount] = {{20, 30}, {60, 30}, {260, 30}, {493, 60}, {726, 60}};
// Each cell starts at its header's x and is wider than the header.
constexpr ColumnPlace cellPlaces[Browser::columnCount] = {{20, 30}, {60, 190}, {260, 190}, {493, 190}, {726, 240}};
constexpr int headerY = 117;
// The play buttons sit in the gap between the Artist and Comments cells (450 to 493), and the
// select buttons in the gap between Comments and Filename (683 to 726).
constexpr int playButtonX = 462;
constexpr int selectButtonX = 695;

// The read-ahead source: two seconds ahead, filled a fifth of a second at a
// time; the reader's cache holds a whole fill.
constexpr std::int32_t readAheadFrames = 88200;
constexpr std::int32_t readAheadStep = 8820;
constexpr float readerCacheSeconds = 1.0f;
// Both output channels get the source samples times this gain.
constexpr float directGain = 0.5f;

// Adapts the progress dialog to what the database's build reports.
class BuildProgress : public BrowserData::Progress {
public:
    // The dialog is not owned and is only used while the build runs.
    explicit BuildProgress(DialogProgress* dialog) : dialog_(dialog) {}
    void setRange(int low, int high) override { dialog_->setRange(low, high); }
    void setPosition(int value) override { dialog_->setPosition(value); }
    bool isAborted() const override { return dialog_->isAborted(); }

private:
    DialogProgress* dialog_;
};

}  // namespace

Browser::Browser(void* instance, int showCommand, BrowserData* database, ApplicationInterface* application)
    : instance_(instance), showCommand_(showCommand), database_(database), application_(application) {
    // The fonts must exist before the texts that draw with them, and they are reset only after the
    // window in the destructor.
    font1_ = std::make_unique<Font>(1);
    font2_ = std::make_unique<Font>(1);

    WindowParameters parameters;
    parameters.instance = instance;
    parameters.showCommand = showCommand;
    parameters.backgroundKey = "browser/background/main";
    parameters.title = "Browser";
    parameters.client = this;
    window_ = std::make_unique<Window>(parameters);

    // The list area first, so that a press on a row's button selects the
    // row before the button acts.
    listArea_ = new GUIMouseArea(listX, listY, listWidth, listHeight, this);
    window_->add(listArea_);
    for (std::size_t i = 0; i < rootButtons_.size(); ++i) {
        // The four root rows sit at y 17, 37, 57 and 77.
        const int y = 17 + 20 * static_cast<int>(i);
        rootButtons_[i] = new GUIButton(16, y, "browser/button/rootSet", this, 0, false);
        window_->add(rootButtons_[i]);
        // Root texts report clicks to this object, so clicking one enters that root (see clicked).
        rootTexts_[i] = new GUITextHorizontal(60, y, 590, 20, font1_.get(), black, 0, this);
        window_->add(rootTexts_[i]);
    }
    tempoButton_ = new GUIButton(664, 13, "browser/button/tempo", this, 0, false);
    window_->add(tempoButton_);
    // With no client, a click on the tempo text reports nothing.
    tempoText_ = new GUITextHorizontal(750, 22, 20, 20, font1_.get(), black, 2, nullptr);
    window_->add(tempoText_);
    stopButton_ = new GUIButton(803, 13, "beatMapper/button/stopPlaying", this, 0, false);
    window_->add(stopButton_);
    deleteButton_ = new GUIButton(865, 13, "browser/button/deleteRecord", this, 0, false);
    window_->add(deleteButton_);
    editButton_ = new GUIButton(937, 13, "browser/button/editRecord", this, 0, false);
    window_->add(editButton_);
    // Starting from the database's filter keeps the last filter when the window is made again.
    filter_ = database_->filterText();
    filterText_ = new GUITextHorizontal(755, 66, 160, 20, font1_.get(), black, 0, nullptr, filter_);
    window_->add(filterText_);
    clearFilterButton_ = new GUIButton(937, 58, "browser/button/clearFilter", this, 0, false);
    window_->add(clearFilterButton_);
    for (int c = 0; c < columnCount; ++c) {
        // Headers report clicks, which sort by that column.
        headers_[static_cast<std::size_t>(c)] = new GUITextHorizontal(
            headerPlaces[c].x, headerY, headerPlaces[c].width, 20, font2_.get(), black, 0, this, columnNames[c]);
        window_->add(headers_[static_cast<std::size_t>(c)]);
    }
    // The range is only provisional; setScrollbar below sets it from the shown count.
    scrollbar_ = new GUIScrollbarVertical(970, 150, 24, 509, "browser/slider/scrollbar", 0, rowCount, 0, this);
    window_->add(scrollbar_);
    for (int r = 0; r < rowCount; ++r) {
        // Row r's top is 154 + 20r, so row 24 is at 634.
        const int y = firstRowY + rowHeight * r;
        const auto row = static_cast<std::size_t>(r);
        for (int c = 0; c < columnCount; ++c) {
            cells_[static_cast<std::size_t>(c)][row] =
                new GUITextHorizontal(cellPlaces[c].x, y, cellPlaces[c].width, 20, font2_.get(), black, 0, nullptr);
            window_->add(cells_[static_cast<std::size_t>(c)][row]);
        }
        // Play buttons use mode 1 and are left pressed by buttonPressed, so a playing row's button
        // stays down; select buttons use mode 0 and pop back up.
        playButtons_[row] = new GUIButton(playButtonX, y, "browser/button/playSmall", this, 1, false);
        // Hidden until refreshRows finds a record for the row.
        playButtons_[row]->hide();
        window_->add(playButtons_[row]);
        selectButtons_[row] = new GUIButton(selectButtonX, y, "browser/button/selectSmall", this, 0, false);
        selectButtons_[row]->hide();
        window_->add(selectButtons_[row]);
    }

    wheelLines_ = platform::wheelScrollLines();
    database_->setVisibleRows(rowCount);
    // A negative current root means none is chosen, and rootPath_ stays empty.
    if (database_->currentRoot() >= 0) rootPath_ = database_->rootDirectory(database_->currentRoot());
    showCurrentTempo(currentTempo_);
    showRoots();
    showHeaders();
    refreshRows();
    setScrollbar();
    redrawAll();

    // Last: its thread calls render at once.
    readAhead_ = std::make_unique<SourceReadAhead>(this, nullptr, readAheadFrames, readAheadStep);
}

Browser::~Browser() {
    // The read-ahead thread renders through this object until it is joined;
    // with nothing playing it no longer reaches for the source meanwhile.
    {
        std::lock_guard<std::mutex> hold(lock_);
        playing_ = false;
    }
    // Resetting the read-ahead source ends its thread, so no render from it can follow.
    readAhead_.reset();
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The output device's thread may still be in render, so the previewer and reader are
        // dropped under the lock.
        previewer_.reset();
        reader_.reset();
    }
    // The window and its widgets go before the fonts they draw with.
    window_.reset();
    font1_.reset();
    font2_.reset();
}

Window* Browser::previewerWindow() const { return previewer_ ? previewer_->window() : nullptr; }

GUITextHorizontal* Browser::cell(int column, int row) const {
    // Every cell is made as a GUITextHorizontal in the constructor, so the downcast holds.
    return static_cast<GUITextHorizontal*>(cells_[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)]);
}

std::int64_t Browser::framesReadyAhead() const { return readAhead_->framesReady(); }

bool Browser::isDirectPlaying() {
    std::lock_guard<std::mutex> hold(lock_);
    return playing_;
}

// ---------------------------------------------------------------------------
// Showing

void Browser::showCurrentTempo(float tempo) {
    currentTempo_ = tempo;
    // Rounds half up for positive tempos: 127.6 shows as 128.
    tempoText_->setText(std::to_string(static_cast<int>(tempo + 0.5f)));
}

void Browser::showRoots() {
    for (int i = 0; i < BrowserData::rootCount; ++i) {
        // The current root is drawn red and the others black.
        rootTexts_[static_cast<std::size_t>(i)]->setTextAndColor(database_->rootDirectory(i),
                                                                 i == database_->currentRoot() ? red : black);
    }
}

void Browser::showHeaders() {
    for (int c = 0; c < columnCount; ++c) {
        // Only the header whose name equals the database's sort column turns red.
        headers_[static_cast<std::size_t>(c)]->setColor(database_->sortColumn() == columnNames[c] ? red : black);
    }
}

void Browser::refreshRows() {
    // The database writes the visible records' texts into the five columns' cells.
    database_->fillColumns(cells_[0].data(), cells_[1].data(), cells_[2].data(), cells_[3].data(), cells_[4].data());
    // The playing flag is read once under the lock, not once per row.
    const bool playing = isDirectPlaying();
    for (int r = 0; r < rowCount; ++r) {
        const auto row = static_cast<std::size_t>(r);
        // Rows map to shown indices from the first shown row: with first 30, row 0 is record 30.
        const int index = database_->firstShownRow() + r;
        if (index < database_->shownCount()) {
            playButtons_[row]->show();
            selectButtons_[row]->show();
            // Only the row that is playing directly keeps its play button down.
            if (playing && index == playingRow_) {
                playButtons_[row]->setDown();
            } else {
                playButtons_[row]->setUp();
            }
        } else {
            playButtons_[row]->hide();
            selectButtons_[row]->hide();
        }
    }
}

void Browser::setScrollbar() {
    // The thumb cannot stand past the last full page.
    const int count = database_->shownCount();
    // With 40 shown records the first row is clamped to 0..15; with 25 or fewer it is 0.
    const int first = count <= rowCount ? 0 : std::clamp(database_->firstShownRow(), 0, count - rowCount);
    scrollbar_->setRange(count, rowCount, first);
}

void Browser::redrawAll() {
    window_->redraw(GUIRectangle(0, 0, window_->width() - 1, window_->height() - 1));
    window_->present();
}

void Browser::keepSelectionInPlace(int selectedBefore) {
    bool found = false;
    const int selectedAfter = database_->selectedIndex(found);
    // The first row moves by as much as the selection moved. For example, if the selection goes
    // from 50 to 80 with the first row at 40, the first row becomes 70, so the selection stays on
    // screen row 10.
    int first = database_->firstShownRow() + (selectedAfter - selectedBefore);
    if (first < 0) {
        first = 0;
    } else {
        // The result is clamped to the last full page, or to 0 when everything fits.
        first = std::min(first, std::max(0, database_->shownCount() - rowCount));
    }
    database_->setFirstShownRow(first);
}

// ---------------------------------------------------------------------------
// Pre-listen

void Browser::releasePlayButtons(GUIButton* except) {
    for (GUIButton* button : playButtons_) {
        // Leaving out the clicked button lets it stay down while the others pop up.
        if (button != except) button->setUp();
    }
}

void Browser::stopPrelisten() {
    std::unique_ptr<AudioFileReader> closing;
    {
        std::lock_guard<std::mutex> hold(lock_);
        playing_ = false;
        // The reader leaves lock_ inside closing and is deleted when the function returns, outside
        // the lock. From then on render sees no reader and writes silence.
        closing = std::move(reader_);
    }
}

void Browser::prelisten(int row) {
    GUIButton* clicked = playButtons_[static_cast<std::size_t>(row)];
    // Without that output there is nothing to play on, so the button is popped back up.
    if (!application_->hasOutputDevice(1)) {
        clicked->setUp();
        showMessage("Cannot Play", "Audio device 2 is not active.");
        return;
    }
    application_->noticePrelistening();
    // Direct play is stopped before anything new starts, and only the clicked button stays down.
    stopPrelisten();
    releasePlayButtons(clicked);
    // openPreviewer disables this window, so a play press while a previewer exists is treated as
    // fatal.
    if (previewer_) fatalError("Ugh!", __FILE__, __LINE__);
    const int index = database_->firstShownRow() + row;
    if (index >= database_->shownCount()) return;
    // The clicked row's record is the one to play, as a click on the row
    // would have selected it.
    if (!database_->filteredRecord(index).selected) {
        database_->select(index);
        // refreshRows sets every play button up because playing is now false, so the clicked one
        // is pressed again.
        refreshRows();
        clicked->setDown();
    }
    if (openPreviewer(database_->filteredRecord(index).fileName)) {
        // The previewer plays on its own, so only the row is recorded here.
        playingRow_ = index;
        return;
    }
    playDirectly(index);
}

bool Browser::openPreviewer(const std::string& path) {
    if (previewer_) fatalError("Ugh!", __FILE__, __LINE__);
    try {
        // The previewer is built before the lock is taken; only the pointer move is locked. A
        // StringException from it leaves previewer_ null.
        auto previewer = std::make_unique<Previewer>(instance_, showCommand_, path, window_->handle());
        {
            std::lock_guard<std::mutex> hold(lock_);
            previewer_ = std::move(previewer);
        }
        // The browser takes no input until closePreviewer enables it again.
        window_->disable();
        return true;
    } catch (const StringException& error) {
        // Tracks that cannot be shown are played directly.
        logMessage(error.message(), __FILE__, __LINE__);
        return false;
    }
}

void Browser::playDirectly(int index) {
    // A second press during direct play does nothing.
    if (isDirectPlaying()) return;
    bool found = false;
    // The file comes from the selected record, which prelisten has just made the clicked row. The
    // index only marks the playing row.
    const int selected = database_->selectedIndex(found);
    if (!found) {
        showMessage("Cannot Play", "There is no record selected.");
        releasePlayButtons();
        return;
    }
    std::unique_ptr<AudioFileReader> reader;
    try {
        // The reader's cache covers readerCacheSeconds of audio; an open failure ends with a
        // message and all play buttons up.
        reader = SampleDisk::open(database_->filteredRecord(selected).fileName, true, false, readerCacheSeconds);
    } catch (const StringException& error) {
        showMessage("Cannot play track.", error.message());
        releasePlayButtons();
        return;
    }
    {
        // The song and the reset together under the lock: the reader thread,
        // woken by the reset, begins its next chunk on the song's first
        // frame, and a chunk it began before is dropped (render leaves the
        // song alone for it).
        std::lock_guard<std::mutex> hold(lock_);
        reader_ = std::move(reader);
        position_ = 0;
        playing_ = true;
        readAhead_->reset();
    }
    // playingRow_ is only touched on this thread, so it stays outside the lock.
    playingRow_ = index;
}

void Browser::closePreviewer() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The output thread may be inside previewer_->render, so the previewer is deleted under
        // the lock.
        previewer_.reset();
    }
    releasePlayButtons();
    window_->enable();
    window_->bringToFront();
}

void Browser::render(Motor* device, float** channels, std::int32_t frames) {
    // Counted before the lock, so renderCount includes device blocks that turn out silent.
    if (device != nullptr) deviceRenders_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(lock_);
    // The read-ahead thread never advances the previewer: only the output's
    // own blocks play it.
    if (previewer_ && device != nullptr) {
        previewer_->render(device, channels, frames);
        return;
    }
    // Nor does a chunk that a reset has dropped move the song on.
    if (previewer_ || !playing_ || !reader_ || (device == nullptr && readAhead_->isChunkDropped())) {
        zeroFloats(channels[0], frames);
        zeroFloats(channels[1], frames);
        return;
    }
    if (device != nullptr) {
        // A device block is served from what the read-ahead thread has buffered, not from the
        // file.
        readAhead_->render(device, channels, frames);
        return;
    }
    // Only the read-ahead thread gets here; it reads the song at position_ and moves position_ on
    // by the block, so two 8820-frame chunks leave it at 17640.
    float** samples = reader_->read(position_, frames, true);
    // A mono file sends its single channel to both outputs.
    const bool mono = reader_->format()->channels < 2;
    copyScaled(samples[0], directGain, channels[0], frames);
    copyScaled(samples[mono ? 0 : 1], directGain, channels[1], frames);
    position_ += frames;
}

// ---------------------------------------------------------------------------
// The list

void Browser::selectRoot(int index) {
    stopPrelisten();
    releasePlayButtons();
    // If the root cannot be entered, nothing else changes beyond the stopped playback.
    if (!database_->enterRoot(index)) {
        showMessage("Cannot Select Root", "This root cannot be selected. The directory is not accessible.");
        return;
    }
    const std::string previousPath = rootPath_;
    rootPath_ = database_->rootDirectory(index);
    // A copy of the database as it was, to restore if the build is aborted.
    const BrowserData previous(*database_);
    bool aborted = false;
    // Cleared so that a success left over from an earlier build cannot count for this one.
    buildSucceeded_ = false;
    {
        // The dialog runs the build through run while it exists; this thread waits here until it
        // closes.
        DialogProgress progress(window_.get(), this, buildTitle, &aborted, 0, 100);
    }
    // An abort that arrives after the build finished keeps the new database.
    if (aborted && !buildSucceeded_) {
        rootPath_ = previousPath;
        *database_ = previous;
    } else {
        database_->setCurrentRoot(index);
        // The chooser's music folder follows the root that is now entered.
        setChooserMusicDirectory(database_->musicRoot());
    }
    showRoots();
    showHeaders();
    refreshRows();
    setScrollbar();
    redrawAll();
}

void Browser::run(DialogProgress* dialog, const std::string& title) {
    // Other progress dialogs that call back here are ignored; only the build dialog's title
    // rebuilds.
    if (title != buildTitle) return;
    BuildProgress progress(dialog);
    // Runs on the dialog's job thread; selectRoot reads the result after the dialog closes.
    buildSucceeded_ = database_->build(rootPath_, &progress);
}

void Browser::sortBy(int column) {
    // Play is stopped before the rows reorder, so no button stays down on a row that now holds
    // another record.
    stopPrelisten();
    releasePlayButtons();
    bool found = false;
    const int before = database_->selectedIndex(found);
    // The database orders by the column's name.
    database_->setSortColumn(columnNames[column]);
    showHeaders();
    keepSelectionInPlace(before);
    refreshRows();
    setScrollbar();
}

void Browser::setFilter(const std::string& text) {
    filter_ = text;
    bool found = false;
    const int before = database_->selectedIndex(found);
    // The database keeps the filter; filter_ holds the same text for typing into.
    database_->setFilter(filter_);
    keepSelectionInPlace(before);
    refreshRows();
    setScrollbar();
    filterText_->setText(filter_);
}

void Browser::jumpToTempo() {
    stopPrelisten();
    releasePlayButtons();
    database_->setSortColumn("BPM");
    showHeaders();
    const int count = database_->shownCount();
    // The nearest tempo is put in the middle of the page. With 200 shown records, index 100 gives
    // a first row of 88.
    int first = database_->nearestTempoIndex(currentTempo_) - (rowCount / 2);
    // Index 5 would give -7, so the list starts at 0; with 25 or fewer records it always starts at
    // 0.
    if (first < 0 || count <= rowCount) first = 0;
    // Index 195 gives 183, which leaves only 17 rows, so the last full page, 175, is shown
    // instead.
    if (count - first <= rowCount) first = std::max(0, count - rowCount);
    database_->setFirstShownRow(first);
    refreshRows();
    setScrollbar();
}

void Browser::scrolled(GUIScrollbar* /*scrollbar*/, int first) {
    // The scrollbar has already moved itself, so it is not set again.
    database_->setFirstShownRow(first);
    refreshRows();
}

void Browser::mouseWheel(GUIMouseArea* /*area*/, const GUIPoint& /*point*/, int notches) {
    const int count = database_->shownCount();
    if (count <= rowCount) return;
    const int old = database_->firstShownRow();
    // Positive notches scroll up by wheelLines_ rows each: 2 notches at 3 lines move the first row
    // 6 up.
    int first = old - notches * wheelLines_;
    if (first < 0) {
        first = 0;
    } else if (first >= count - rowCount) {
        // The first row stops at the last full page.
        first = count - rowCount;
    }
    // At either end the rows are not redrawn.
    if (first == old) return;
    database_->setFirstShownRow(first);
    refreshRows();
    setScrollbar();
}

void Browser::mouseDown(GUIMouseArea* area, const GUIPoint& point, bool doubleClick) {
    // The scrollbar's strip at the right end is not part of the rows.
    if (point.x > area->x1 - rowHeight) return;
    // The screen row is the offset from the area's top divided by 20: 45 pixels down is row 2.
    const int index = database_->firstShownRow() + (point.y - area->y0) / rowHeight;
    if (index >= database_->shownCount()) return;
    // The first click selects an unselected row; only a double click on an already selected row
    // loads it.
    if (!database_->filteredRecord(index).selected) {
        database_->select(index);
        refreshRows();
        return;
    }
    if (doubleClick) load(index);
}

void Browser::character(Window* /*window*/, int code) {
    constexpr int backspace = 8;
    constexpr int escape = 27;
    std::string text = filter_;
    if (code == backspace) {
        // Backspace on an empty filter changes nothing.
        if (text.empty()) return;
        text.pop_back();
    } else if (code == escape) {
        // As in the desktop's search fields: Escape empties the filter.
        if (text.empty()) return;
        text.clear();
    } else if (code < 32 || code == 127) {
        // Tab, Return and other control characters type nothing.
        return;
    } else {
        // Typing stops at filterCapacity characters.
        if (text.size() >= filterCapacity) return;
        text.push_back(static_cast<char>(code));
    }
    setFilter(text);
}

// ---------------------------------------------------------------------------
// Actions on a record

void Browser::load(int index) {
    stopPrelisten();
    releasePlayButtons();
    const std::string path = database_->filteredRecord(index).fileName;
    // A song that fails the load check is not loaded and nothing else changes.
    if (!songPassesLoadCheck(path, *application_)) return;
    application_->loadSongFile(path);
    // The record is marked loaded, and refreshRows shows it.
    database_->markLoaded(index);
    refreshRows();
    application_->selectDropTool();
    if (application_->isExitOnLoad()) {
        // The close request is posted, so the window closes through its normal message handling
        // after this handler returns.
        platform::postMessage(window_->handle(), platform::closeRequestMessage, 0, 0);
    }
}

int Browser::selectedFreeRecord(const std::string& refusal, const std::string& action) {
    bool found = false;
    const int index = database_->selectedIndex(found);
    if (!found) {
        showMessage("Cannot Do Action", "There is no record selected.");
        return -1;
    }
    // A file that cannot be opened exclusively is in use, and it is neither edited nor deleted.
    if (!canOpenExclusively(database_->filteredRecord(index).fileName)) {
        showMessage(refusal, "The file is in use (maybe playing), so you cannot " + action + " it.");
        return -1;
    }
    return index;
}

void Browser::edit() {
    const int index = selectedFreeRecord("Cannot Edit", "edit");
    if (index < 0) return;
    const std::string path = database_->filteredRecord(index).fileName;
    // Playback is stopped only after the user agrees.
    if (!askYesNo("Launching BeatMapper", "Do you want to launch the BeatMapper? [This will interrupt playback.]")) {
        return;
    }
    stopPrelisten();
    releasePlayButtons();
    application_->openBeatMapper(path);
}

void Browser::remove() {
    const int index = selectedFreeRecord("Cannot Delete", "delete");
    if (index < 0) return;
    const std::string path = database_->filteredRecord(index).fileName;
    const std::string qrt = withExtension(path, "qrt");
    const std::string png = withExtension(path, "png");
    // The metadata files are looked up before asking; only those that existed are deleted.
    const bool hasQrt = platform::pathExists(qrt);
    const bool hasPng = platform::pathExists(png);
    if (!askYesNo("Are You Sure?", "Are you sure you want to permanently delete this audio file and its metadata?")) {
        return;
    }
    // A failed deletion is only logged, and the record is still removed from the list.
    if (!platform::removeFile(path)) logMessage("Cannot delete " + path + ".", __FILE__, __LINE__);
    if (hasQrt && !platform::removeFile(qrt)) logMessage("Cannot delete " + qrt + ".", __FILE__, __LINE__);
    if (hasPng && !platform::removeFile(png)) logMessage("Cannot delete " + png + ".", __FILE__, __LINE__);
    database_->removeShown(index);
    const int first = database_->firstShownRow();
    // When the last page falls short, the list moves up a row. With 40 records and the first row
    // at 15, one removal leaves 24 rows, so the first row becomes 14.
    if (first > 0 && database_->shownCount() - first < rowCount) database_->setFirstShownRow(first - 1);
    refreshRows();
    setScrollbar();
}

// ---------------------------------------------------------------------------
// Listeners

void Browser::buttonPressed(GUIButton* button) {
    handlePress(button);
    // A box or chooser opened by the press may have taken the release.
    if (button->mode() == 0) button->setUp();
}

void Browser::handlePress(GUIButton* button) {
    for (std::size_t i = 0; i < rootButtons_.size(); ++i) {
        if (button != rootButtons_[i]) continue;
        std::string path;
        // A root button only sets the root's directory; entering a root is done by clicking its
        // text.
        if (chooseDirectory(window_->handle(), "Select the root directory for the browser.", path)) {
            database_->setRootDirectory(static_cast<int>(i), path);
            setChooserMusicDirectory(database_->musicRoot());
            showRoots();
        }
        return;
    }
    for (int r = 0; r < rowCount; ++r) {
        if (button == playButtons_[static_cast<std::size_t>(r)]) {
            prelisten(r);
            return;
        }
        if (button == selectButtons_[static_cast<std::size_t>(r)]) {
            const int index = database_->firstShownRow() + r;
            // The select button loads the row's record at once, without selecting it first.
            if (index < database_->shownCount()) load(index);
            return;
        }
    }
    if (button == tempoButton_) {
        jumpToTempo();
    } else if (button == stopButton_) {
        // Stopping also pops up every play button.
        stopPrelisten();
        releasePlayButtons();
    } else if (button == deleteButton_) {
        remove();
    } else if (button == editButton_) {
        edit();
    } else if (button == clearFilterButton_) {
        setFilter("");
    }
}

void Browser::buttonReleased(GUIButton* button) {
    for (GUIButton* play : playButtons_) {
        // Letting go of a pressed play button ends direct pre-listening.
        if (button == play) {
            stopPrelisten();
            return;
        }
    }
}

void Browser::clicked(GUITextHorizontal* text, bool /*doubleClick*/) {
    for (std::size_t i = 0; i < rootTexts_.size(); ++i) {
        if (text == rootTexts_[i]) {
            // Clicking a root's text enters that root and rebuilds the database.
            selectRoot(static_cast<int>(i));
            return;
        }
    }
    for (int c = 0; c < columnCount; ++c) {
        if (text == headers_[static_cast<std::size_t>(c)]) {
            // Clicking a header sorts by that column; double clicks are treated like single ones.
            sortBy(c);
            return;
        }
    }
}

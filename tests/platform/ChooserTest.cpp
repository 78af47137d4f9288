/*
 * Tests the file chooser while it is open. Each test pushes a scripted answer whose callback runs
 * with the chooser showing, looks at the QFileDialog that is the active modal widget, and records
 * what it sees into locals. After runChooser returns, the test checks those locals and the
 * outcome. Every scripted answer here is a Cancel, so runChooser reports Cancelled unless a pushed
 * path is accepted. SetUp and TearDown turn the UI script off and on around each test, so each one
 * starts with scripting enabled.
 */
#include "QtTestSupport.h"

#include "TestEnvironment.h"
#include "platform/FileChooser.h"
#include "platform/UiScript.h"

#include <QFileDialog>
#include <QLabel>
#include <QHeaderView>
#include <QListView>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using testing_support::TemporaryDirectory;

class Choosers : public ::testing::Test {
protected:
    void SetUp() override {
        platform::uiScript::disable();
        platform::uiScript::enable();
    }
    void TearDown() override { platform::uiScript::disable(); }

    // The names the open chooser lists in a folder, once it has read it.
    std::vector<std::string> listed(const std::string& folder, std::size_t expected) {
        std::vector<std::string> names;
        // The callback is the only point where the dialog and its list view exist, so all
        // inspection happens inside it; the Cancel answer then closes the chooser without a path.
        platform::uiScript::push({platform::ScriptedAnswer::Kind::Cancel, {}, [&](platform::OpenUi& ui) {
                                      ui.selectPath(folder + "/");
                                      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                                      ASSERT_NE(dialog, nullptr);
                                      auto* view = dialog->findChild<QListView*>("listView");
                                      ASSERT_NE(view, nullptr);
                                      // The model reads the folder after the dialog opens, so rows
                                      // appear later. The wait's result is not asserted: on
                                      // timeout the loop below lists whatever arrived, and the
                                      // caller's comparison shows the shortfall.
                                      qt_test_support::processEventsUntil([&] {
                                          // Rows under rootIndex are the entries of the shown
                                          // folder only, not of its parents.
                                          return static_cast<std::size_t>(view->model()->rowCount(view->rootIndex())) >= expected;
                                      });
                                      for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
                                          names.push_back(view->model()->index(row, 0, view->rootIndex()).data().toString().toStdString());
                                      }
                                  }});
        platform::ChooserRequest request;
        request.kind = platform::ChooserKind::Open;
        request.description = "Audio";
        request.extensions = {"wav", "mp3"};
        std::string path;
        platform::runChooser(request, path);
        // Sorting makes the comparison independent of the order the view lists entries in.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Choosers, TheOpenFilterIgnoresTheCaseOfExtensions) {
    TemporaryDirectory folder;
    // Expects three entries: the two wav names in any case and Mixed.Mp3. notes.txt has another
    // extension, and "wav" has the extension's letters but no dot before them.
    for (const char* name : {"LOUD.WAV", "quiet.wav", "Mixed.Mp3", "notes.txt", "wav"}) testing_support::writeFile(folder.file(name), "");
    EXPECT_EQ(listed(folder.path(), 3), (std::vector<std::string>{"LOUD.WAV", "Mixed.Mp3", "quiet.wav"}));
}

TEST_F(Choosers, TheFolderChooserShowsItsInstruction) {
    std::string title;
    std::vector<std::string> labels;
    // Nothing is selected in this callback; it only reads the title and every label's text for the
    // checks after the chooser closes.
    platform::uiScript::push({platform::ScriptedAnswer::Kind::Cancel, {}, [&](platform::OpenUi&) {
                                  QWidget* dialog = QApplication::activeModalWidget();
                                  ASSERT_NE(dialog, nullptr);
                                  title = dialog->windowTitle().toStdString();
                                  for (QLabel* label : dialog->findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
                              }});
    platform::ChooserRequest request;
    request.kind = platform::ChooserKind::Folder;
    request.instruction = "Choose the root directory of your music.";
    std::string path;
    EXPECT_EQ(platform::runChooser(request, path), platform::ChooserOutcome::Cancelled);
    EXPECT_EQ(title, "Browse For Folder");
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Choose the root directory of your music."), labels.end());
}

TEST_F(Choosers, AnOpenAnswerMustNameAnExistingFile) {
    TemporaryDirectory folder;
    // The answer names a file that was never written, so the chooser must report Cancelled and
    // leave the output path empty rather than return it.
    platform::uiScript::pushPath(folder.file("missing.wav"));
    platform::ChooserRequest request;
    request.kind = platform::ChooserKind::Open;
    request.description = "Audio";
    request.extensions = {"wav"};
    std::string path;
    EXPECT_EQ(platform::runChooser(request, path), platform::ChooserOutcome::Cancelled);
    EXPECT_TRUE(path.empty());
}

// Every column of the list shows its entries whole: a long name, the size
// of an 18 MiB song, its type and date; and the start may be a folder. The
// toolkit's chooser restores the column widths it saved last: here narrow
// ones, which the list must not keep.
TEST_F(Choosers, TheListsColumnsFitTheirEntries) {
    {
        // This is a non-native dialog in Detail view, built and destroyed inside its own scope.
        // Its header sections are narrowed to 30 pixels, which gives the chooser opened later
        // narrow saved widths to start from.
        QFileDialog narrow;
        narrow.setOption(QFileDialog::DontUseNativeDialog);
        narrow.setViewMode(QFileDialog::Detail);
        auto* view = narrow.findChild<QTreeView*>("treeView");
        ASSERT_NE(view, nullptr);
        for (int column = 0; column < view->header()->count(); ++column) view->header()->resizeSection(column, 30);
    }  // saves its state
    TemporaryDirectory folder;
    const std::string song = folder.file("an evening set recorded live at the club.wav");
    testing_support::writeFile(song, "");
    // 18 MiB plus 123 bytes is 18874491 bytes, a size whose text fills more of the size column
    // than a small file's would.
    std::filesystem::resize_file(song, 18 * 1024 * 1024 + 123);
    std::vector<std::string> clipped;
    std::string startedIn;
    platform::uiScript::push({platform::ScriptedAnswer::Kind::Cancel, {}, [&](platform::OpenUi& ui) {
                                  startedIn = ui.currentPath();
                                  ui.selectPath(song);
                                  auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                                  ASSERT_NE(dialog, nullptr);
                                  auto* view = dialog->findChild<QTreeView*>("treeView");
                                  ASSERT_NE(view, nullptr);
                                  // Without the detail tree visible there would be no columns to
                                  // measure, and the test would pass vacuously.
                                  ASSERT_TRUE(view->isVisible()) << "the list shows no columns";
                                  qt_test_support::processEventsUntil(
                                      [&] { return view->model()->rowCount(view->rootIndex()) >= 1; });
                                  ASSERT_GE(view->model()->rowCount(view->rootIndex()), 1);
                                  QHeaderView* header = view->header();
                                  for (int column = 0; column < header->count(); ++column) {
                                      if (header->isSectionHidden(column)) continue;
                                      // Needed is the larger of the widest cell and the header
                                      // label's hint. The cast reaches QAbstractItemView's public
                                      // sizeHintForColumn, which QTreeView redeclares as
                                      // protected.
                                      const int needed = std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column),
                                                                  header->sectionSizeHint(column));
                                      if (header->sectionSize(column) < needed) {
                                          // Each clipped column is recorded as its header text,
                                          // its width and the width needed, for example "Size 30 <
                                          // 64".
                                          clipped.push_back(
                                              header->model()->headerData(column, Qt::Horizontal).toString().toStdString() +
                                              " " + std::to_string(header->sectionSize(column)) + " < " +
                                              std::to_string(needed));
                                      }
                                  }
                              }});
    platform::ChooserRequest request;
    request.kind = platform::ChooserKind::Open;
    request.description = "Audio";
    request.extensions = {"wav"};
    // The start is a folder, not a file; the callback's currentPath checks that the chooser opened
    // inside it.
    request.initialPath = folder.path();
    std::string path;
    EXPECT_EQ(platform::runChooser(request, path), platform::ChooserOutcome::Cancelled);
    EXPECT_EQ(startedIn, folder.path());
    // The message streamed after a gtest expectation is evaluated only on failure, so
    // clipped.front() is read only when clipped is non-empty.
    EXPECT_TRUE(clipped.empty()) << clipped.front();
}

}  // namespace

// Which window a box, dialog or chooser stacks above (its transient parent),
// seen from inside it while it is open: the window whose input asked for
// it, else the modal window open, else the active window; a window kept
// above the whole program takes the boxes of the others; while a window
// stays on top, so do they. An owner the caller names is kept.
#include "QtTestSupport.h"

#include "platform/Dialog.h"
#include "platform/FileChooser.h"
#include "platform/MessageBox.h"
#include "platform/UiScript.h"

#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>

namespace {

using qt_test_support::RecordingEvents;

const char* const ownedDialogText =
    "dialog 902\n"
    "caption \"Edit ID\"\n"
    "size 120 40\n"
    "button 2 \"Cancel\" 5 20 40 14\n";

// What the open box stacks above: the title of its transient parent
// (empty for none), and whether it stays on top.
struct OpenBoxPlacement {
    std::string owner;
    bool onTop = false;
};

OpenBoxPlacement placementOfOpenBox() {
    OpenBoxPlacement seen;
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr || box->windowHandle() == nullptr) return {"(no box open)", false};
    if (const QWindow* owner = box->windowHandle()->transientParent()) seen.owner = owner->title().toStdString();
    seen.onTop = (box->windowFlags() & Qt::WindowStaysOnTopHint) != 0;
    return seen;
}

// A window whose mouse press runs the test's action (a box asked for by
// the window's input).
class PressEvents final : public RecordingEvents {
public:
    void mouseDown(platform::Point point) override {
        RecordingEvents::mouseDown(point);
        if (onPress) onPress();
    }
    std::function<void()> onPress;
};

struct ShownWindow {
    PressEvents events;
    std::unique_ptr<platform::NativeWindow> native;
};

enum class Asked { Box, Dialog, Chooser };

struct OwnerCase {
    const char* name;
    const char* what;
    std::vector<const char*> alsoShown;  // "BeatMapper" is kept above the program, "Scope" on top
    const char* pressed;                 // the window whose press asks
    const char* named;                   // the owner the caller names, or null
    const char* owner;
    bool onTop;
};

void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.what; }

class BoxOwners : public ::testing::TestWithParam<OwnerCase> {
protected:
    void SetUp() override {
        platform::uiScript::disable();
        platform::uiScript::enable();
        std::string error;
        ASSERT_TRUE(platform::parseDialogTemplate(ownedDialogText, dialog, error)) << error;
        for (const char* title : {"Main", "Browser"}) show(title);
    }
    void TearDown() override {
        windows.clear();
        platform::uiScript::disable();
        qt_test_support::drainQueue();
    }

    ShownWindow& show(const std::string& title) {
        platform::WindowSpec spec;
        spec.clientWidth = 80;
        spec.clientHeight = 60;
        spec.title = title;
        spec.aboveProgram = title == "BeatMapper";
        spec.topmost = title == "Scope";
        auto shown = std::make_unique<ShownWindow>();
        shown->native.reset(platform::createNativeWindow(spec, &shown->events));
        EXPECT_TRUE(shown->native);
        shown->native->show();
        ShownWindow& kept = *shown;
        windows[title] = std::move(shown);
        return kept;
    }

    // A left-button press and release on the window, through Qt's delivery,
    // long after the last (never a double click).
    void press(const std::string& title) {
        QWidget* widget = qt_test_support::widgetTitled(title);
        ASSERT_NE(widget, nullptr) << title;
        pressTime += 10000;
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent event(type, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            event.setTimestamp(pressTime);
            QApplication::sendEvent(widget, &event);
        }
    }

    // Asks for a box, a dialog or a chooser and tells where it stood while open.
    OpenBoxPlacement ask(Asked asked, platform::WindowHandle named = platform::noWindow) {
        OpenBoxPlacement seen{"(never shown)", false};
        const auto look = [&seen](platform::OpenUi&) { seen = placementOfOpenBox(); };
        switch (asked) {
        case Asked::Box:
            platform::uiScript::push({platform::ScriptedAnswer::Kind::Ok, {}, look});
            platform::showMessageBox({"Cannot Save", "At least two beats.", platform::BoxButtons::Ok,
                                      platform::BoxIcon::None});
            break;
        case Asked::Dialog: {
            platform::uiScript::setDialogResponder(902, [&seen](platform::Dialog& shown) {
                seen = placementOfOpenBox();
                shown.end(platform::cancelButton);
            });
            platform::DialogHandler handler;
            platform::runDialog(named, dialog, handler);
            platform::uiScript::setDialogResponder(902, {});
            break;
        }
        case Asked::Chooser: {
            platform::uiScript::push({platform::ScriptedAnswer::Kind::Cancel, {}, look});
            platform::ChooserRequest request;
            request.owner = named;
            request.description = "Audio Files";
            request.extensions = {"wav"};
            std::string path;
            platform::runChooser(request, path);
            break;
        }
        }
        return seen;
    }

    platform::DialogTemplate dialog;
    std::map<std::string, std::unique_ptr<ShownWindow>> windows;
    unsigned long pressTime = 0;
};

TEST_P(BoxOwners, EachAskedFromAWindowsPressStacksAboveItsOwner) {
    const OwnerCase& c = GetParam();
    for (const char* title : c.alsoShown) show(title);
    const platform::WindowHandle named = c.named != nullptr ? windows.at(c.named)->native->handle() : platform::noWindow;
    for (Asked asked : {Asked::Box, Asked::Dialog, Asked::Chooser}) {
        // Boxes never take an owner from their caller.
        if (asked == Asked::Box && c.named != nullptr) continue;
        OpenBoxPlacement seen{"(never asked)", false};
        windows.at(c.pressed)->events.onPress = [&] { seen = ask(asked, named); };
        press(c.pressed);
        windows.at(c.pressed)->events.onPress = nullptr;
        const char* kind = asked == Asked::Box ? "box" : asked == Asked::Dialog ? "dialog" : "chooser";
        EXPECT_EQ(seen.owner, c.owner) << kind;
        EXPECT_EQ(seen.onTop, c.onTop) << kind;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, BoxOwners,
    ::testing::Values(
        OwnerCase{"Pressed", "the pressed window", {}, "Main", nullptr, "Main", false},
        OwnerCase{"AnotherPressed", "another pressed window", {}, "Browser", nullptr, "Browser", false},
        OwnerCase{"Named", "the owner named by the caller", {}, "Main", "Browser", "Browser", false},
        OwnerCase{"UnderAWindowAboveTheProgram", "a window kept above the program takes the others' boxes",
                  {"BeatMapper"}, "Main", nullptr, "BeatMapper", false},
        OwnerCase{"AboveTheProgram", "the window kept above the program, its own boxes", {"BeatMapper"},
                  "BeatMapper", nullptr, "BeatMapper", false},
        OwnerCase{"WhileAWindowStaysOnTop", "boxes stay on top while a window of the program does", {"Scope"},
                  "Main", nullptr, "Main", true},
        OwnerCase{"StayingOnTop", "the topmost window's own boxes", {"Scope"}, "Scope", nullptr, "Scope", true}),
    [](const ::testing::TestParamInfo<OwnerCase>& info) { return std::string(info.param.name); });

class BoxOwnersWithoutInput : public BoxOwners {};

// Asked for by no window's input (a timer, a posted message): above the
// active window; asked for from inside an open dialog: above that dialog.
TEST_F(BoxOwnersWithoutInput, TheActiveWindowOrTheOpenDialogOwnsTheBox) {
    QWidget* browser = qt_test_support::widgetTitled("Browser");
    ASSERT_NE(browser, nullptr);
    for (Asked asked : {Asked::Box, Asked::Chooser}) {
        browser->activateWindow();
        ASSERT_TRUE(qt_test_support::processEventsUntil([&] { return QApplication::activeWindow() == browser; }));
        EXPECT_EQ(ask(asked).owner, "Browser");
    }

    OpenBoxPlacement nested{"(never shown)", false};
    platform::uiScript::setDialogResponder(902, [&](platform::Dialog& shown) {
        nested = ask(Asked::Box);
        shown.end(platform::cancelButton);
    });
    platform::DialogHandler handler;
    platform::runDialog(platform::noWindow, dialog, handler);
    platform::uiScript::setDialogResponder(902, {});
    EXPECT_EQ(nested.owner, "Edit ID");
}

}  // namespace

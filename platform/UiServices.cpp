// The portable side of boxes, choosers, dialogs and windows: scripting,
// records, and the choice between the backend, the companion program and
// the default answer.
#include "platform/CompanionProtocol.h"
#include "platform/EventLoop.h"
#include "platform/LastError.h"
#include "platform/PlatformLog.h"
#include "platform/Process.h"
#include "platform/UiBackend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// True only when QT_QPA_PLATFORM is exactly "offscreen".
bool headlessEnvironment() {
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    return platformName != nullptr && std::strcmp(platformName, "offscreen") == 0;
}

// Words passed to the companion program; any value other than YesNo counts as "ok".
const char* buttonsName(BoxButtons buttons) { return buttons == BoxButtons::YesNo ? "yesno" : "ok"; }

const char* iconName(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Exclamation: return "exclamation";
    case BoxIcon::Error: return "error";
    case BoxIcon::None: break;
    }
    return "none";
}

// Text written into the record and the log note.
std::string answerName(BoxAnswer answer) {
    switch (answer) {
    case BoxAnswer::Yes: return "yes";
    case BoxAnswer::No: return "no";
    case BoxAnswer::Ok: break;
    }
    return "ok";
}

// Whether a scripted answer fits the box; a wrong kind counts as none.
std::optional<BoxAnswer> scriptedBoxAnswer(BoxButtons buttons, const ScriptedAnswer& answer) {
    using Kind = ScriptedAnswer::Kind;
    // An Ok box accepts only a scripted Ok, a Yes/No box only Yes or No: a scripted Yes for an Ok
    // box gives nullopt.
    if (buttons == BoxButtons::Ok) return answer.kind == Kind::Ok ? std::optional(BoxAnswer::Ok) : std::nullopt;
    if (answer.kind == Kind::Yes) return BoxAnswer::Yes;
    if (answer.kind == Kind::No) return BoxAnswer::No;
    return std::nullopt;
}

// Takes the default answer and writes the note both to stderr and to the platform log, so a box
// nobody saw still leaves a trace.
BoxAnswer unshownBox(const BoxRequest& request, const char* reason) {
    BoxAnswer answer = defaultAnswer(request.buttons);
    std::string note = std::string("Message box not shown (") + reason + "), answered " + answerName(answer) +
                       ": " + request.caption + ": " + request.text;
    std::fprintf(stderr, "%s\n", note.c_str());
    PLATFORM_NOTE(note);
    return answer;
}

// Runs the companion program as a separate process and blocks until it exits; its exit status is
// the answer. unscripted is written only on the paths that fail to show the box.
BoxAnswer boxThroughCompanion(const BoxRequest& request, const std::optional<ScriptedAnswer>& answer,
                              bool& unscripted) {
    std::string companion = companionPath();
    if (companion.empty()) {
        // Counts as unscripted only when no scripted answer was given.
        unscripted = !answer;
        return unshownBox(request, "no companion program");
    }
    EnvironmentEdits edits;
    edits["VELKARN_UI_RECORD"] = std::nullopt;  // this process keeps the record
    // The scripted answer is passed on as one line of script text; without one, the variable is
    // dropped from the child's environment.
    edits["VELKARN_UI_SCRIPT"] = answer ? std::optional(uiScript::answerText(*answer) + "\n") : std::nullopt;
    // Above the active window of the program, as a box of its own would be.
    const ForeignOwner owner = uiBackend() != nullptr ? uiBackend()->ownerForCompanion() : ForeignOwner{};
    // Arguments: "box", buttons, icon, caption, text, the owner's window id in decimal, and
    // "above" or "normal".
    pid_t process = startProcess({companion, "box", buttonsName(request.buttons), iconName(request.icon),
                                  request.caption, request.text, std::to_string(owner.window),
                                  owner.stayOnTop ? "above" : "normal"},
                                 edits);
    if (process < 0) {
        unscripted = !answer;
        return unshownBox(request, "the companion program cannot start");
    }
    int status = waitForProcess(process);
    // An exit status equal to a BoxAnswer value is that answer; any other status is one of the
    // companion's own codes or a failure.
    if (status == static_cast<int>(BoxAnswer::Ok) || status == static_cast<int>(BoxAnswer::Yes) ||
        status == static_cast<int>(BoxAnswer::No)) {
        return static_cast<BoxAnswer>(status);
    }
    // Only the companion's nobodyAnswers status counts as unscripted; no display and other
    // failures do not.
    unscripted = status == companion::nobodyAnswers;
    return unshownBox(request, status == companion::cannotShow ? "no display" : "the companion program failed");
}

// The caller fills in the rest and passes the record to uiScript::record.
UiRequest newRecord(UiRequestKind kind) {
    UiRequest record;
    record.kind = kind;
    record.thread = std::this_thread::get_id();
    record.onUiThread = onUiThread();
    return record;
}

// One mutex guards both the configured work area and the frame extents.
std::mutex workAreaMutex;
Rect configuredWorkArea;
FrameExtents configuredFrame;

}  // namespace

// An unanswered Yes/No box counts as No, every other box as Ok.
BoxAnswer defaultAnswer(BoxButtons buttons) { return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok; }

BoxAnswer showMessageBox(const BoxRequest& request) {
    UiRequest record = newRecord(UiRequestKind::MessageBox);
    record.caption = request.caption;
    record.text = request.text;

    const bool scripting = uiScript::enabled();
    std::optional<ScriptedAnswer> scripted = scripting ? uiScript::take() : std::nullopt;
    // A scripted answer that does not fit has already been taken from the script, and is dropped.
    if (scripted && !scriptedBoxAnswer(request.buttons, *scripted)) scripted.reset();

    BoxAnswer answer;
    UiBackend* ui = uiBackend();
    // While scripting, a box without a fitting answer is never shown, even when a user interface
    // exists.
    if (scripting && !scripted) {
        record.unscripted = true;
        answer = unshownBox(request, "no scripted answer");
    } else if (ui != nullptr && record.onUiThread) {
        if (!scripted && ui->headless()) {
            record.unscripted = true;
            answer = unshownBox(request, "headless screen");
        } else {
            answer = ui->messageBox(request, scripted);
        }
    } else if (!scripted && headlessEnvironment()) {
        record.unscripted = true;
        answer = unshownBox(request, "headless screen");
    } else {
        answer = boxThroughCompanion(request, scripted, record.unscripted);
    }
    record.answer = answerName(answer);
    // The record is written whichever path gave the answer.
    uiScript::record(record);
    return answer;
}

// Description "Songs" with extensions "mid" and "kar" gives "Songs (*.mid *.kar)"; no extensions
// give "Songs ()".
std::string chooserFilterText(const ChooserRequest& request) {
    std::string patterns;
    for (const auto& extension : request.extensions) {
        if (!patterns.empty()) patterns += ' ';
        patterns += "*." + extension;
    }
    return request.description + " (" + patterns + ")";
}

ChooserOutcome runChooser(const ChooserRequest& request, std::string& path) {
    UiRequest record = newRecord(request.kind == ChooserKind::Open   ? UiRequestKind::OpenChooser
                                 : request.kind == ChooserKind::Save ? UiRequestKind::SaveChooser
                                                                     : UiRequestKind::FolderChooser);
    record.text = request.instruction;
    if (request.kind != ChooserKind::Folder) {
        record.filter = chooserFilterText(request);
        // The first extension, or empty when there are none.
        record.extension = request.extensions.empty() ? std::string() : request.extensions.front();
        record.caption = request.kind == ChooserKind::Open ? "Open" : "Save As";
    } else {
        record.caption = "Browse For Folder";
    }

    const bool scripting = uiScript::enabled();
    std::optional<ScriptedAnswer> scripted = scripting ? uiScript::take() : std::nullopt;
    // Only Path and Cancel fit a chooser; any other scripted answer is dropped.
    if (scripted && scripted->kind != ScriptedAnswer::Kind::Path && scripted->kind != ScriptedAnswer::Kind::Cancel) {
        scripted.reset();
    }

    ChooserOutcome outcome;
    UiBackend* ui = uiBackend();
    // Choosers have no companion path: without a backend or off the UI thread they report
    // CannotShow and set the last error.
    if (ui == nullptr || !record.onUiThread) {
        setLastErrorText("The chooser cannot be shown here.");
        outcome = ChooserOutcome::CannotShow;
    } else if (!scripted && (scripting || ui->headless())) {
        record.unscripted = true;
        outcome = ChooserOutcome::Cancelled;
    } else {
        outcome = ui->chooseFile(request, scripted, path);
    }
    // path is read only when the outcome is Chosen.
    record.answer = outcome == ChooserOutcome::Chosen      ? "path " + path
                    : outcome == ChooserOutcome::Cancelled ? "cancel"
                                                           : "cannot show";
    uiScript::record(record);
    return outcome;
}

// The dialog is recorded before it is shown, even when it then cannot be; -1 reports that case.
int runDialog(WindowHandle owner, const DialogTemplate& dialog, DialogHandler& handler) {
    UiRequest record = newRecord(UiRequestKind::Dialog);
    record.caption = dialog.caption;
    record.templateId = dialog.id;
    DialogResponder responder = uiScript::dialogResponder(dialog.id);
    // Unscripted only when scripting is on and no responder exists for this template.
    record.unscripted = uiScript::enabled() && !responder;
    uiScript::record(record);

    UiBackend* ui = uiBackend();
    if (ui == nullptr || !record.onUiThread) {
        setLastErrorText("The dialog cannot be shown here.");
        return -1;
    }
    return ui->runDialog(owner, dialog, handler, responder);
}

NativeWindow* createNativeWindow(const WindowSpec& spec, WindowEvents* events) {
    UiBackend* ui = uiBackend();
    if (ui == nullptr) {
        setLastErrorText("There is no user interface to show windows on.");
        return nullptr;
    }
    return ui->createWindow(spec, events);
}

bool sendClose(WindowHandle window) {
    UiBackend* ui = uiBackend();
    return ui != nullptr && ui->sendClose(window);
}

void invalidateWindow(WindowHandle window, const Rect& area) {
    // A null area asks the backend to repaint the whole window, as requestPaint does.
    if (UiBackend* ui = uiBackend()) ui->invalidate(window, &area);
}

void requestPaint(WindowHandle window) {
    if (UiBackend* ui = uiBackend()) ui->invalidate(window, nullptr);
}

// A configured non-empty area comes first, then the backend's screen unless it is headless, else a
// fixed 1280 by 1024 area.
Rect workArea() {
    {
        std::lock_guard lock(workAreaMutex);
        if (!configuredWorkArea.empty()) return configuredWorkArea;
    }
    UiBackend* ui = uiBackend();
    if (ui != nullptr && !ui->headless()) return ui->screenWorkArea();
    return {0, 0, 1280, 1024};
}

void setWorkArea(const Rect& area) {
    std::lock_guard lock(workAreaMutex);
    configuredWorkArea = area;
}

// Returns only the configured extents; the backend is never asked.
FrameExtents frameExtents() {
    std::lock_guard lock(workAreaMutex);
    return configuredFrame;
}

void setFrameExtents(const FrameExtents& frame) {
    std::lock_guard lock(workAreaMutex);
    configuredFrame = frame;
}

void setCursorShape(CursorShape shape) {
    if (UiBackend* ui = uiBackend()) ui->setCursorShape(shape);
}

int wheelScrollLines() {
    UiBackend* ui = uiBackend();
    // Without a backend, a wheel notch scrolls 3 lines.
    return ui != nullptr ? ui->wheelScrollLines() : 3;
}

}  // namespace platform

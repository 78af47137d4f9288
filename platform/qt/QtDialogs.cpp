// Message boxes, template dialogs and file choosers on Qt widgets.
#include "platform/EventLoop.h"
#include "platform/qt/QtBackend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <map>
#include <memory>

namespace platform::qt {
namespace {

// ---- Controls of a template ---------------------------------------------------

class TemplatePanel;

// Takes the messages posted to one control.
class ControlTarget final : public MessageTarget {
public:
    // Holds the widget without owning it; the widget has the panel's host as its Qt parent, and
    // the kind decides which messages it answers.
    ControlTarget(ControlKind kind, QWidget* control) : kind_(kind), control_(control) {}
    // Only a progress control reacts, and only to clientMessage, whose wParam is the new position
    // clamped to the bar's 0 to 100 range: a wParam of 250 sets 100. Every other message to any
    // control is dropped.
    void handleMessage(const Message& message) override {
        if (kind_ == ControlKind::Progress && message.id == clientMessage) {
            auto position = static_cast<int>(std::min<std::uintptr_t>(message.wParam, 100));
            // The cast relies on build creating a QProgressBar for every Progress control.
            static_cast<QProgressBar*>(control_)->setValue(position);
        }
    }

private:
    ControlKind kind_;
    QWidget* control_;
};

// The controls of a template laid out on a host widget, reached by id.
class TemplatePanel : public Dialog {
public:
    // Sets the template's font on the host, derives the base units that dialog units scale by,
    // fixes the host's size and then builds the controls in template order. The one radios pointer
    // is shared by every build call.
    TemplatePanel(const DialogTemplate& dialog, QWidget* host, DialogHandler* handler)
        : templateId_(dialog.id), host_(host), handler_(handler) {
        QFont font = QApplication::font();
        font.setPointSize(dialog.fontPointSize);
        host->setFont(font);
        QFontMetrics metrics(font);
        // The font's base units: the average width of the 52 letters, and the height.
        int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // Dividing the advance of all 52 letters by 26 gives twice the average width, and the +1
        // before halving rounds to nearest: an advance of 312 px gives 312/26 = 12, then (12+1)/2
        // = 6.
        averageWidth_ = (letters / 26 + 1) / 2;
        height_ = metrics.height();
        // The host gets a fixed size, so the template's layout is never stretched.
        host->setFixedSize(dialogUnitsToPixelsX(dialog.width, averageWidth_), dialogUnitsToPixelsY(dialog.height, height_));
        // Starts empty so the first radio button opens a group.
        QButtonGroup* radios = nullptr;
        for (const auto& control : dialog.controls) build(control, radios);
    }

    // Unregisters each control's handle here; the ControlTargets in targets_ are destroyed only
    // after this body runs, so no registered handle points at a deleted target.
    ~TemplatePanel() override {
        for (auto& [id, handle] : handles_) unregisterWindow(handle);
    }

    QWidget* host() const { return host_; }
    int defaultButton() const { return defaultButton_; }

    // A panel built without a handler, as for the chooser's child template, ignores clicks.
    void command(int id) {
        if (handler_ != nullptr) handler_->command(*this, id);
    }

    // Dialog
    int templateId() const override { return templateId_; }
    // Goes through host_->window(), so a panel embedded in a file chooser sets the chooser's
    // title.
    void setCaption(const std::string& caption) override { host_->window()->setWindowTitle(QString::fromStdString(caption)); }
    std::string caption() const override { return host_->window()->windowTitle().toStdString(); }
    // Only controls with an id other than -1 are stored, so those with -1 are never reported.
    bool hasControl(int id) const override { return controls_.count(id) != 0; }

    // The casts are tried in order, and QAbstractButton covers push, check and radio buttons. An
    // unknown id or a progress bar returns false.
    bool setText(int id, const std::string& text) override {
        QWidget* control = find(id);
        if (control == nullptr) return false;
        QString value = QString::fromStdString(text);
        if (auto* label = qobject_cast<QLabel*>(control)) label->setText(value);
        else if (auto* line = qobject_cast<QLineEdit*>(control)) line->setText(value);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) plain->setPlainText(value);
        else if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(value);
        else if (auto* group = qobject_cast<QGroupBox*>(control)) group->setTitle(value);
        else return false;
        return true;
    }

    // An unknown id or a progress bar yields an empty string, because every cast of a null or
    // unmatched widget fails and value stays empty.
    std::string text(int id, std::size_t maximum) const override {
        QWidget* control = find(id);
        QString value;
        if (auto* label = qobject_cast<QLabel*>(control)) value = label->text();
        else if (auto* line = qobject_cast<QLineEdit*>(control)) value = line->text();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) value = plain->toPlainText();
        else if (auto* button = qobject_cast<QAbstractButton*>(control)) value = button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(control)) value = group->title();
        std::string bytes = value.toStdString();
        // maximum counts room for a terminator, so at most maximum - 1 bytes come back. Returning
        // early on zero also keeps maximum - 1 from wrapping.
        if (maximum == 0) return {};
        // With "abé" (61 62 C3 A9) and maximum 4, cut starts at 3 on the continuation byte A9,
        // steps back to 2, and "ab" is returned.
        if (bytes.size() > maximum - 1) {
            // Cut at a character boundary, never inside a UTF-8 sequence.
            std::size_t cut = maximum - 1;
            while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
            bytes.resize(cut);
        }
        return bytes;
    }

    // Ignored for anything but a button; in an exclusive radio group, checking one unchecks the
    // others.
    void setChecked(int id, bool checked) override {
        if (auto* button = qobject_cast<QAbstractButton*>(find(id))) button->setChecked(checked);
    }
    bool checked(int id) const override {
        auto* button = qobject_cast<QAbstractButton*>(find(id));
        return button != nullptr && button->isChecked();
    }
    void enableControl(int id, bool enabled) override {
        if (QWidget* control = find(id)) control->setEnabled(enabled);
    }
    bool controlEnabled(int id) const override {
        QWidget* control = find(id);
        return control != nullptr && control->isEnabled();
    }
    // Zero for an unknown id or a control that is not a progress bar.
    int progressPosition(int id) const override {
        auto* bar = qobject_cast<QProgressBar*>(find(id));
        return bar != nullptr ? bar->value() : 0;
    }
    // noWindow for an unknown id or a control built with id -1.
    WindowHandle controlHandle(int id) const override {
        auto found = handles_.find(id);
        return found == handles_.end() ? noWindow : found->second;
    }
    // A plain panel has no loop to end and no key handling; ShownDialog overrides both.
    void end(int /*result*/) override {}
    // click() emits clicked, so the handler's command runs through the connection made in build,
    // as for a click by the user.
    void press(int id) override {
        if (auto* button = qobject_cast<QAbstractButton*>(find(id))) button->click();
    }
    void pressKey(DialogKey /*key*/) override {}

private:
    QWidget* find(int id) const {
        auto found = controls_.find(id);
        return found == controls_.end() ? nullptr : found->second;
    }

    // Horizontal values scale by the average width and vertical ones by the font height.
    QRect place(const ControlTemplate& control) const {
        return QRect(dialogUnitsToPixelsX(control.x, averageWidth_), dialogUnitsToPixelsY(control.y, height_),
                     dialogUnitsToPixelsX(control.width, averageWidth_), dialogUnitsToPixelsY(control.height, height_));
    }

    // Button kinds are built into button so they all get the clicked connection below; the other
    // kinds go straight into widget.
    void build(const ControlTemplate& control, QButtonGroup*& radios) {
        QString text = QString::fromStdString(control.text);
        QWidget* widget = nullptr;
        QAbstractButton* button = nullptr;
        switch (control.kind) {
        case ControlKind::Static: {
            auto* label = new QLabel(text, host_);
            if (control.style & controlStyle::border) label->setFrameStyle(QFrame::Box | QFrame::Plain);
            // A multi-line static wraps its text at word ends within its width.
            if (control.style & controlStyle::multiline) label->setWordWrap(true);
            widget = label;
            break;
        }
        case ControlKind::Edit:
            if (control.style & controlStyle::multiline) {
                auto* plain = new QPlainTextEdit(text, host_);
                plain->setReadOnly(control.style & controlStyle::readOnly);
                widget = plain;
            } else {
                auto* line = new QLineEdit(text, host_);
                line->setReadOnly(control.style & controlStyle::readOnly);
                // The number style accepts only integers from 0 up to the largest 32-bit int.
                if (control.style & controlStyle::number) line->setValidator(new QIntValidator(0, 2147483647, line));
                widget = line;
            }
            break;
        case ControlKind::Button: {
            auto* push = new QPushButton(text, host_);
            // Keeps a focused button from taking over Return; only the template's default-styled
            // button is default.
            push->setAutoDefault(false);
            if (control.style & controlStyle::defaultButton) {
                push->setDefault(true);
                // If several buttons carry the style, the last one wins; with none, defaultButton_
                // stays okButton.
                defaultButton_ = control.id;
            }
            button = push;
            break;
        }
        case ControlKind::Check:
            button = new QCheckBox(text, host_);
            button->setChecked(control.style & controlStyle::checked);
            break;
        case ControlKind::Radio:
            // Because radios survives across build calls, a radio button placed after other
            // controls still joins the previous group unless it carries groupStart.
            if (radios == nullptr || (control.style & controlStyle::groupStart)) {
                radios = new QButtonGroup(host_);
                radios->setExclusive(true);
            }
            button = new QRadioButton(text, host_);
            radios->addButton(button);
            button->setChecked(control.style & controlStyle::checked);
            break;
        case ControlKind::Group:
            widget = new QGroupBox(text, host_);
            widget->lower();  // a frame behind the controls it surrounds
            break;
        case ControlKind::Progress: {
            auto* bar = new QProgressBar(host_);
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            widget = bar;
            break;
        }
        }
        if (button != nullptr) {
            int id = control.id;
            // The host is the connection's context, so the connection ends with the host; id is
            // captured by value so each button reports its own template id.
            QObject::connect(button, &QAbstractButton::clicked, host_, [this, id] { command(id); });
            widget = button;
        }
        widget->setGeometry(place(control));
        if (control.style & controlStyle::disabled) widget->setEnabled(false);
        if (control.kind == ControlKind::Group) widget->lower();
        // Controls with id -1 are placed and shown but cannot be reached by id, get no target and
        // no handle.
        if (control.id != -1) {
            controls_[control.id] = widget;
            targets_.push_back(std::make_unique<ControlTarget>(control.kind, widget));
            // Each addressable control is registered as a window with its own target, so messages
            // posted to its handle reach ControlTarget::handleMessage; targets_ keeps the targets
            // alive for as long as they stay registered.
            handles_[control.id] = registerWindow(targets_.back().get());
        }
    }

    int templateId_;
    QWidget* host_;
    DialogHandler* handler_;
    // Replaced in the constructor by values measured from the template's font.
    int averageWidth_ = 6;
    int height_ = 13;
    int defaultButton_ = okButton;
    std::map<int, QWidget*> controls_;
    std::map<int, WindowHandle> handles_;
    std::vector<std::unique_ptr<ControlTarget>> targets_;
};

// ---- Dialogs ---------------------------------------------------------------------

class DialogWindow;

// A panel on a QDialog that can end its modal loop and feed keys through the dialog's own key
// handling.
class ShownDialog final : public TemplatePanel {
public:
    ShownDialog(const DialogTemplate& dialog, QDialog* window, DialogHandler* handler)
        : TemplatePanel(dialog, window, handler), window_(window) {}
    void end(int result) override;
    // Sent synchronously to the dialog, so a scripted Escape or Return takes the same path through
    // DialogWindow::keyPressEvent as a real key.
    void pressKey(DialogKey key) override {
        QKeyEvent event(QEvent::KeyPress, key == DialogKey::Escape ? Qt::Key_Escape : Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(window_, &event);
    }

private:
    QDialog* window_;
};

// Routes keys and caption closes to the panel's handler instead of QDialog's own accept or reject;
// panel_ is null before setPanel and after runDialog clears it, so late events do nothing.
class DialogWindow final : public QDialog {
public:
    explicit DialogWindow(QWidget* owner) : QDialog(owner) {}
    void setPanel(ShownDialog* panel) { panel_ = panel; }

protected:
    // Escape and Return only send commands; the dialog closes only when the handler calls end.
    void keyPressEvent(QKeyEvent* event) override {
        if (panel_ == nullptr) return;
        switch (event->key()) {
        case Qt::Key_Escape: panel_->command(cancelButton); return;
        case Qt::Key_Return:
        case Qt::Key_Enter: panel_->command(panel_->defaultButton()); return;
        default: QDialog::keyPressEvent(event);
        }
    }
    // Ignoring the event keeps the window open, so the handler still decides through end.
    void closeEvent(QCloseEvent* event) override {
        // Closing from the caption is the same as cancelling.
        event->ignore();
        if (panel_ != nullptr) panel_->command(cancelButton);
    }

private:
    ShownDialog* panel_ = nullptr;
};

// Queued, so done runs from the event loop even when end is called from inside a command; window_
// is the context object, so the call is dropped if the dialog is gone first.
void ShownDialog::end(int result) {
    // From any thread: ends the dialog's loop on the UI thread.
    QMetaObject::invokeMethod(window_, [window = window_, result] { window->done(result); }, Qt::QueuedConnection);
}

// ---- Scripted sessions -------------------------------------------------------

class NoOpenUi final : public OpenUi {
public:
    // A message box has no paths or controls, so every scripted query is a no-op or returns empty.
    void selectPath(const std::string& /*path*/) override {}
    std::string controlText(int /*id*/) override { return {}; }
    std::string currentPath() override { return {}; }
};

class ChooserUi final : public OpenUi {
public:
    // Lets a scripted answer act on a running chooser and read its child template panel.
    ChooserUi(QFileDialog& dialog, TemplatePanel* child) : dialog_(dialog), child_(child) {}
    // As a click on the file in the list: it becomes the current item, so
    // the dialog reports the change of selection.
    void selectPath(const std::string& path) override {
        QFileInfo info(QString::fromStdString(path));
        dialog_.setDirectory(info.absolutePath());
        dialog_.selectFile(info.fileName());
        // If no list named listView is found, only the directory and file name are set.
        if (auto* view = dialog_.findChild<QListView*>("listView")) {
            if (auto* model = qobject_cast<QFileSystemModel*>(view->model())) {
                view->setCurrentIndex(model->index(info.absoluteFilePath()));
            }
        }
        // Runs pending events so the change of selection, and any selectionChanged reaction, is
        // handled before the script goes on.
        QCoreApplication::processEvents();
    }
    // Empty when the chooser has no child template; otherwise at most 4095 bytes of the control's
    // text.
    std::string controlText(int id) override { return child_ != nullptr ? child_->text(id, 4096) : std::string(); }
    std::string currentPath() override {
        // The first selected file, or the shown directory when nothing is selected.
        const QString selected = dialog_.selectedFiles().value(0);
        return (selected.isEmpty() ? dialog_.directory().absolutePath() : selected).toStdString();
    }

private:
    QFileDialog& dialog_;
    TemplatePanel* child_;
};

// The chooser's list shows every column whole: the name takes the width
// the size, type and date leave, each of which is as wide as its longest
// entry; the dialog starts wide enough for a long name beside them.
void fitColumns(QFileDialog& dialog) {
    dialog.setViewMode(QFileDialog::Detail);
    // Only ever grows the dialog, to at least 860 by 480.
    dialog.resize(std::max(dialog.width(), 860), std::max(dialog.height(), 480));
    auto* view = dialog.findChild<QTreeView*>("treeView");
    // Without a tree view named treeView the columns keep their defaults.
    if (view == nullptr) return;
    QHeaderView* header = view->header();
    // The last column must not take the slack, so column 0 stretches and every later column fits
    // its contents.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) {
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

// True only when a dot lies in the last path component and is not its first character: "a/b.txt"
// is true, "a/.profile" and "a.d/file" are false.
bool hasExtension(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

// A window that captured the pointer for a press (a button that opens a
// modal window from its press) would keep every later click away from the
// modal window: the release that ends the capture never reaches it while
// the modal window runs.
void releasePointerCapture() {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

}  // namespace

BoxAnswer QtBackend::messageBox(const BoxRequest& request, const std::optional<ScriptedAnswer>& answer) {
    // Exclamation maps to Warning, Error to Critical, and any other icon to none.
    QMessageBox::Icon icon = request.icon == BoxIcon::Exclamation ? QMessageBox::Warning
                             : request.icon == BoxIcon::Error     ? QMessageBox::Critical
                                                                  : QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons =
        request.buttons == BoxButtons::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok;
    QMessageBox box(icon, QString::fromStdString(request.caption), QString::fromStdString(request.text), buttons);
    box.setWindowModality(Qt::ApplicationModal);
    // A message box has no requested owner window.
    placeAboveOwner(box, noWindow);
    if (answer) {
        QMessageBox::StandardButton choice = answer->kind == ScriptedAnswer::Kind::Yes  ? QMessageBox::Yes
                                             : answer->kind == ScriptedAnswer::Kind::No ? QMessageBox::No
                                                                                         : QMessageBox::Ok;
        // The zero-delay timer fires once exec's loop is running: the script runs against a
        // NoOpenUi, then the chosen button is clicked as a user would. The box is the context, so
        // the timer goes with it.
        QTimer::singleShot(0, &box, [&box, &answer, choice] {
            NoOpenUi ui;
            if (answer->whileOpen) answer->whileOpen(ui);
            box.button(choice)->click();
        });
    }
    ModalScope modal;
    // Released just before exec, so the box can take clicks.
    releasePointerCapture();
    int result = box.exec();
    // An Ok box always answers Ok however it was closed; for Yes/No, every result other than Yes
    // counts as No.
    if (request.buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    return result == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

int QtBackend::runDialog(WindowHandle owner, const DialogTemplate& dialog, DialogHandler& handler,
                         const DialogResponder& responder) {
    // The owner's widget becomes the Qt parent; with noWindow the dialog has none and is
    // application modal.
    DialogWindow window(widget(owner));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // Without a system menu the dialog has a title but no close button.
    if (dialog.systemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    window.setWindowFlags(flags);
    window.setWindowModality(owner != noWindow ? Qt::WindowModal : Qt::ApplicationModal);
    window.setWindowTitle(QString::fromStdString(dialog.caption));
    placeAboveOwner(window, owner);
    ShownDialog shown(dialog, &window, &handler);
    window.setPanel(&shown);
    // The dialog gets a handle of its own, and addDialogWidget lets widget(self) find it for the
    // time of exec.
    WindowHandle self = registerWindow(nullptr);
    addDialogWidget(self, &window);
    // init runs before the dialog is shown, so the handler can fill controls first.
    handler.init(shown);
    // The responder runs once the modal loop has started; the references it captures stay valid
    // because the timer fires inside exec below.
    if (responder) QTimer::singleShot(0, &window, [&responder, &shown] { responder(shown); });
    int result;
    {
        ModalScope modal;
        releasePointerCapture();
        result = window.exec();
    }
    // shown is destroyed before window, so clearing the panel first keeps events during window
    // teardown away from a destroyed panel.
    window.setPanel(nullptr);
    removeDialogWidget(self);
    unregisterWindow(self);
    // The value the handler passed to end.
    return result;
}

ChooserOutcome QtBackend::chooseFile(const ChooserRequest& request, const std::optional<ScriptedAnswer>& answer,
                                     std::string& path) {
    QFileDialog dialog(widget(request.owner));
    // The widget-based dialog is used, so the listView, treeView and grid layout looked up below
    // exist as Qt widgets.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(request.owner != noWindow ? Qt::WindowModal : Qt::ApplicationModal);
    switch (request.kind) {
    case ChooserKind::Open:
        dialog.setWindowTitle("Open");
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QString::fromStdString(chooserFilterText(request)));
        break;
    case ChooserKind::Save:
        dialog.setWindowTitle("Save As");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // No overwrite prompt is shown; the chosen path is returned as is.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setNameFilter(QString::fromStdString(chooserFilterText(request)));
        // The first extension is the default suffix; the check on the result appends it too, so
        // scripted paths get it as well.
        if (!request.extensions.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.extensions.front()));
        break;
    case ChooserKind::Folder:
        dialog.setWindowTitle("Browse For Folder");
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::LookIn, QString::fromStdString(request.instruction));
        break;
    }
    if (!request.initialPath.empty()) {
        QFileInfo info(QString::fromStdString(request.initialPath));
        // A directory is opened; any other path opens its parent and preselects the name, whether
        // or not the file exists.
        if (info.isDir()) {
            dialog.setDirectory(info.absoluteFilePath());
        } else {
            dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
    }
    fitColumns(dialog);
    placeAboveOwner(dialog, request.owner);

    std::unique_ptr<TemplatePanel> child;
    // Only Open choosers take a child template. Its host is added as a new row spanning every
    // column of the dialog's grid; without a grid it is still a child of the dialog but not laid
    // out.
    if (request.kind == ChooserKind::Open && request.childTemplate != nullptr) {
        auto* host = new QWidget(&dialog);
        child = std::make_unique<TemplatePanel>(*request.childTemplate, host, nullptr);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            grid->addWidget(host, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    if (request.selectionChanged) {
        // Reports only while the child panel exists, so a chooser without a child template never
        // calls selectionChanged.
        QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [&request, &child](const QString& selected) {
            if (child) request.selectionChanged(selected.toStdString(), *child);
        });
    }

    std::string scriptedPath;
    if (answer) {
        // After the script runs, a Path answer accepts with the scripted path and any other kind
        // cancels.
        QTimer::singleShot(0, &dialog, [&] {
            ChooserUi ui(dialog, child.get());
            if (answer->whileOpen) answer->whileOpen(ui);
            if (answer->kind == ScriptedAnswer::Kind::Path) {
                scriptedPath = answer->path;
                static_cast<QDialog&>(dialog).done(QDialog::Accepted);
            } else {
                static_cast<QDialog&>(dialog).done(QDialog::Rejected);
            }
        });
    }
    int result;
    {
        ModalScope modal;
        releasePointerCapture();
        result = dialog.exec();
    }
    // Any result other than Accepted, including a cancelled scripted answer, counts as Cancelled.
    if (result != QDialog::Accepted) return ChooserOutcome::Cancelled;
    // A scripted answer uses its own path instead of the dialog's selection, so the checks below
    // apply the same way.
    std::string chosen = answer ? scriptedPath : dialog.selectedFiles().value(0).toStdString();
    QFileInfo info(QString::fromStdString(chosen));
    switch (request.kind) {
    case ChooserKind::Open:
        // Open needs an existing regular file and Folder an existing directory; otherwise the
        // choice counts as cancelled.
        if (!info.isFile()) return ChooserOutcome::Cancelled;  // the file must exist
        break;
    case ChooserKind::Save:
        // "/tmp/report" with extensions {"txt"} becomes "/tmp/report.txt"; "/tmp/.cfg" becomes
        // "/tmp/.cfg.txt", since a leading dot is not an extension.
        if (!hasExtension(chosen) && !request.extensions.empty()) chosen += "." + request.extensions.front();
        break;
    case ChooserKind::Folder:
        if (!info.isDir()) return ChooserOutcome::Cancelled;
        break;
    }
    // path is written only when something was chosen.
    path = chosen;
    return ChooserOutcome::Chosen;
}

}  // namespace platform::qt

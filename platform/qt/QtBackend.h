// The Qt user interface of the layer (internal to platform/qt).
#ifndef VELKARN_PLATFORM_QT_QTBACKEND_H
#define VELKARN_PLATFORM_QT_QTBACKEND_H

#include "platform/Clock.h"
#include "platform/PostRing.h"
#include "platform/UiBackend.h"

#include <QEvent>
#include <QObject>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

class QSocketNotifier;
class QWidget;
class QWindow;

namespace platform::qt {

class QtWindow;

// Events the backend posts to itself on the UI thread.
enum EventType : int {
    invalidateEvent = QEvent::User + 101,
    timerTickEvent,
};

class QtBackend final : public QObject, public UiBackend, public VirtualScheduler {
public:
    QtBackend();
    ~QtBackend() override;

    static QtBackend* instance();

    // UiBackend
    bool headless() const override { return headless_; }
    void wake() override;
    void waitForEvents() override;
    void processEvents() override;
    NativeWindow* createWindow(const WindowSpec& spec, WindowEvents* events) override;
    void invalidate(WindowHandle window, const Rect* area) override;
    bool sendClose(WindowHandle window) override;
    Rect screenWorkArea() override;
    void setCursorShape(CursorShape shape) override;
    int wheelScrollLines() override;
    BoxAnswer messageBox(const BoxRequest& request, const std::optional<ScriptedAnswer>& answer) override;
    ChooserOutcome chooseFile(const ChooserRequest& request, const std::optional<ScriptedAnswer>& answer,
                              std::string& path) override;
    int runDialog(WindowHandle owner, const DialogTemplate& dialog, DialogHandler& handler,
                  const DialogResponder& responder) override;
    ForeignOwner ownerForCompanion() const override;
    void setForeignOwner(const ForeignOwner& owner) override;

    // A box, dialog or chooser about to be shown: a transient of the window
    // it belongs to (see UiBackend), kept on top while a window of the
    // program stays on top. Before its first show.
    void placeAboveOwner(QWidget& box, WindowHandle requestedOwner);
    // The program handles input that the window system gave a window
    // (nested: a box opened meanwhile runs a loop of its own).
    void beginInput(WindowHandle window) { inputWindows_.push_back(window); }
    void endInput() { inputWindows_.pop_back(); }
    // A window was shown, destroyed or activated: what the companion's
    // boxes stack above may have changed.
    void refreshCompanionOwner();

    // Windows by handle (UI thread).
    void addWindow(WindowHandle handle, QtWindow* window);
    void removeWindow(WindowHandle handle);
    QtWindow* window(WindowHandle handle) const;
    QWidget* widget(WindowHandle handle) const;  // windows and dialogs
    void addDialogWidget(WindowHandle handle, QWidget* dialog);
    void removeDialogWidget(WindowHandle handle);

    // Window timers on the virtual clock.
    void scheduleVirtualTimer(WindowHandle window, int id, unsigned periodMs);
    void cancelVirtualTimer(WindowHandle window, int id);
    std::int64_t nextDeadlineNs() override;
    void fireDue(std::int64_t nowNs) override;

    void destroyAllWindows();

protected:
    bool event(QEvent* event) override;

private:
    struct VirtualTimer {
        std::int64_t deadlineNs;
        unsigned periodMs;
    };
    struct PendingInvalidate {
        WindowHandle window = noWindow;
        bool hasArea = false;
        Rect area;
    };

    void signalWake();
    void takeWake();
    void invalidateNow(WindowHandle window, const Rect* area);
    QWindow* ownerOf(WindowHandle requested) const;
    bool programStaysOnTop() const;

    bool headless_;
    std::thread::id uiThread_;
    // Other threads reach the UI thread without allocating: they write to
    // an event counter whose notifier runs takeWake. One write at a time.
    std::atomic<bool> wakePending_{false};
    int wakeFd_ = -1;
    QSocketNotifier* wakeNotifier_ = nullptr;
    std::mutex invalidateMutex_;
    PostRing<PendingInvalidate> pendingInvalidates_{64};
    std::map<WindowHandle, QtWindow*> windows_;
    std::mutex virtualMutex_;
    std::map<std::pair<WindowHandle, int>, VirtualTimer> virtualTimers_;
    std::set<std::pair<WindowHandle, int>> pendingTicks_;
    std::map<WindowHandle, QWidget*> dialogWidgets_;
    std::vector<WindowHandle> inputWindows_;
    WindowHandle lastActive_ = noWindow;
    std::atomic<std::uint64_t> companionOwner_{0};
    std::atomic<bool> companionOnTop_{false};
    // The companion: the program's window its boxes belong to.
    std::unique_ptr<QWindow> foreignOwner_;
    bool foreignOnTop_ = false;
};

}  // namespace platform::qt

#endif

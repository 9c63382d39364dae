#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <set>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif

// Watches every top-level window the process shows while it lives.  A
// message box is described as it appears and then answered with its OK
// button (or closed), from the box's own event loop, so that code that
// shows one can run to its end inside a test.  On Windows the boxes are the
// system's own: they are looked for every few milliseconds (the box's own
// message loop runs the program's timers) and answered with OK; what they
// show and whom they keep from input is read back from the system.
class WindowWatcher final : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        Qt::WindowModality modality = Qt::NonModal;
        bool hasOwner = false;
        QWindow* owner = nullptr;     // the window the box is a dialog of
        bool ownerTakesInput = true;  // while the box stands
        bool tookActivation = false;  // only looked at with waitForActivation
    };

    WindowWatcher()
    {
        qApp->installEventFilter(this);
#ifdef _WIN32
        QObject::connect(&poll_, &QTimer::timeout, this, &WindowWatcher::LookForSystemBoxes);
        poll_.start(5);
        // A window of the program's own that no box is a dialog of: a box
        // that keeps every window of the program from input (task-modal)
        // disables it too.
        probe_ = CreateWindowExW(0, L"STATIC", L"watcher probe", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
#endif
    }
    ~WindowWatcher() override
    {
        qApp->removeEventFilter(this);
#ifdef _WIN32
        if (probe_)
            DestroyWindow(probe_);
#endif
    }

    // The windows shown, in order: a message box as "QMessageBox", any
    // other window by its class name.
    QStringList shown;
    std::vector<Box> boxes;
    // Before answering a box, wait (boundedly) until it is the active window.
    bool waitForActivation = false;
    // Called as each message box appears, before it is answered.
    std::function<void(QMessageBox*)> onBox;
    // With waitForActivation: called from the box's own loop once it is the
    // active window, before it is answered.
    std::function<void(QMessageBox*)> whileActive;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        shown << QString::fromLatin1(widget->metaObject()->className());
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            Box seen;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.buttons = box->standardButtons();
            seen.modality = box->windowModality();
            seen.hasOwner = box->parentWidget() != nullptr;
            seen.owner = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
            boxes.push_back(seen);
            if (onBox)
                onBox(box);
            // Answered once the box's own loop runs.
            QPointer<QMessageBox> answer(box);
            QMetaObject::invokeMethod(
                this,
                [this, answer] {
                    if (!answer)
                        return;
                    if (waitForActivation) {
                        boxes.back().tookActivation = QTest::qWaitFor(
                            [&] { return !answer || QApplication::activeWindow() == answer; });
                        if (!answer)
                            return;
                        if (boxes.back().tookActivation && whileActive)
                            whileActive(answer);
                        if (!answer)
                            return;
                    }
                    if (QAbstractButton* ok = answer->button(QMessageBox::Ok))
                        ok->click();
                    else
                        answer->reject();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

#ifdef _WIN32
private:
    void LookForSystemBoxes()
    {
        std::vector<HWND> found;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND hwnd, LPARAM out) -> BOOL {
                wchar_t className[16] = {};
                GetClassNameW(hwnd, className, 16);
                if (wcscmp(className, L"#32770") == 0 && IsWindowVisible(hwnd))
                    reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        for (HWND hwnd : found) {
            if (!answered_.insert(hwnd).second)
                continue;
            Box seen;
            seen.title = WindowText(hwnd);
            seen.text = WindowText(GetDlgItem(hwnd, 0xFFFF));
            seen.icon = IconOf(hwnd);
            seen.buttons = ButtonsOf(hwnd);
            const HWND owner = GetWindow(hwnd, GW_OWNER);
            seen.hasOwner = owner != nullptr;
            // Task-modal: every window of the program is kept from input;
            // a box of an owner keeps only that one.
            if (probe_ && !IsWindowEnabled(probe_))
                seen.modality = Qt::ApplicationModal;
            else if (owner && !IsWindowEnabled(owner))
                seen.modality = Qt::WindowModal;
            else
                seen.modality = Qt::NonModal;
            for (QWindow* window : QGuiApplication::allWindows()) {
                if (owner && window->handle() && reinterpret_cast<HWND>(window->winId()) == owner)
                    seen.owner = window;
            }
            seen.ownerTakesInput = owner && IsWindowEnabled(owner);
            shown << QStringLiteral("QMessageBox");
            boxes.push_back(seen);
            if (onBox)
                onBox(nullptr);
            if (waitForActivation) {
                boxes.back().tookActivation =
                    QTest::qWaitFor([hwnd] { return !IsWindow(hwnd) || GetActiveWindow() == hwnd; });
            }
            PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
        }
    }

    // The box's push buttons, by the command each one gives (IDOK, ...).
    static QMessageBox::StandardButtons ButtonsOf(HWND box)
    {
        QMessageBox::StandardButtons buttons;
        const std::pair<int, QMessageBox::StandardButton> known[] = {
            {IDOK, QMessageBox::Ok},       {IDCANCEL, QMessageBox::Cancel}, {IDYES, QMessageBox::Yes},
            {IDNO, QMessageBox::No},       {IDRETRY, QMessageBox::Retry},   {IDABORT, QMessageBox::Abort},
            {IDIGNORE, QMessageBox::Ignore}};
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            wchar_t className[16] = {};
            GetClassNameW(child, className, 16);
            if (_wcsicmp(className, L"Button") != 0 || !IsWindowVisible(child))
                continue;
            for (const auto& [id, button] : known) {
                if (GetDlgCtrlID(child) == id)
                    buttons |= button;
            }
        }
        return buttons;
    }

    // The box's icon is one of the system's shared icons (its static
    // control is 20 on Windows, 1088 in Wine): told apart by its handle.
    static QMessageBox::Icon IconOf(HWND box)
    {
        HICON icon = nullptr;
        for (int id : {20, 1088}) {
            if (!icon)
                icon = reinterpret_cast<HICON>(SendDlgItemMessageW(box, id, STM_GETICON, 0, 0));
        }
        if (!icon)
            return QMessageBox::NoIcon;
        const std::pair<LPCWSTR, QMessageBox::Icon> known[] = {
            {IDI_ERROR, QMessageBox::Critical},
            {IDI_WARNING, QMessageBox::Warning},
            {IDI_INFORMATION, QMessageBox::Information},
            {IDI_QUESTION, QMessageBox::Question},
        };
        for (const auto& [name, kind] : known) {
            if (icon == LoadIconW(nullptr, name))
                return kind;
        }
        // An icon of its own, none of the system's.
        return QMessageBox::NoIcon;
    }

    static QString WindowText(HWND hwnd)
    {
        wchar_t text[1024] = {};
        if (hwnd)
            GetWindowTextW(hwnd, text, 1024);
        return QString::fromWCharArray(text);
    }

    QTimer poll_;
    std::set<HWND> answered_;
    HWND probe_ = nullptr;
#endif
};

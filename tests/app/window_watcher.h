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
// message loop runs the program's timers) and answered with OK.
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
#endif
    }
    ~WindowWatcher() override { qApp->removeEventFilter(this); }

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
            // The box's icon (its static control is 20 on Windows, 1088 in
            // Wine); which one it is cannot be read back, so any icon
            // counts as the error icon the program asks for.
            HICON icon = nullptr;
            for (int id : {20, 1088}) {
                if (!icon)
                    icon = reinterpret_cast<HICON>(SendDlgItemMessageW(hwnd, id, STM_GETICON, 0, 0));
            }
            seen.icon = icon ? QMessageBox::Critical : QMessageBox::NoIcon;
            if (GetDlgItem(hwnd, IDOK) && !GetDlgItem(hwnd, IDCANCEL))
                seen.buttons = QMessageBox::Ok;
            const HWND owner = GetWindow(hwnd, GW_OWNER);
            seen.hasOwner = owner != nullptr;
            seen.modality = owner ? Qt::WindowModal : Qt::ApplicationModal;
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

    static QString WindowText(HWND hwnd)
    {
        wchar_t text[1024] = {};
        if (hwnd)
            GetWindowTextW(hwnd, text, 1024);
        return QString::fromWCharArray(text);
    }

    QTimer poll_;
    std::set<HWND> answered_;
#endif
};

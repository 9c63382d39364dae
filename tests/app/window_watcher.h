#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <functional>
#include <vector>

// Watches every top-level window the process shows while it lives.  A
// message box is described as it appears and then answered with its OK
// button (or closed), from the box's own event loop, so that code that
// shows one can run to its end inside a test.
class WindowWatcher final : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        Qt::WindowModality modality = Qt::NonModal;
        bool hasOwner = false;
        bool tookActivation = false;  // only looked at with waitForActivation
    };

    WindowWatcher() { qApp->installEventFilter(this); }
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
};

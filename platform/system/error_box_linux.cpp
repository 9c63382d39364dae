#include "system/error_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QWindow>

#include "system/window_manager_hints_linux.h"

namespace {

// While an error box stands, input meant for any other window is dropped,
// as a modal box has it, and the focus goes back to the box whenever
// another of the program's windows takes it (a click on the window below
// makes Qt give that window the focus itself, past the window manager).
// The box is not made modal to Qt: Qt drops the window system's close
// requests for windows a modal box blocks, and a close request must still
// reach the main window (its Terminate ends the box's loop as well as the
// main one).
class InputForBoxOnly final : public QObject {
public:
    explicit InputForBoxOnly(QWidget* box) : box_(box)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
            if (focus && focus != box_->windowHandle() && box_->isVisible())
                box_->activateWindow();
        });
    }
    ~InputForBoxOnly() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
        }
        if (auto* widget = qobject_cast<QWidget*>(watched))
            return widget->window() != box_;
        if (auto* window = qobject_cast<QWindow*>(watched))
            return window != box_->windowHandle();
        return false;
    }

private:
    QWidget* box_;
};
}  // namespace

// A Qt message box, a dialog of its owner that the window manager is told
// is modal to it.
void ErrorBox::Show(QWidget* owner, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::NonModal);  // a message box is modal unless told
    WindowManagerHints::MarkModal(&box);
    InputForBoxOnly modal(&box);
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    box.activateWindow();
    loop.exec();  // the application's end ends it too
}

// Ending the application's event loop ends the box's as well.
void ErrorBox::Dismiss() {}

void ErrorBox::ShowUnowned(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

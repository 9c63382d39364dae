#include "tapplication.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QWindow>
#include <QTimer>
#include <cstdio>

#include "platform_errors.h"
#include "task_bar_entry.h"
#include "tform.h"
#include "window_manager_hints.h"

namespace {
TApplication* instance = nullptr;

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
}

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr)
{
    if (!QApplication::instance())
        ownApp_ = std::make_unique<QApplication>(argc, argv);
    // The program ends when its main window closes (Terminate), never
    // because an error box was the last window standing.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    instance = this;
}

TApplication::~TApplication()
{
    DestroyForms();
    if (instance == this)
        instance = nullptr;
}

TApplication* TApplication::Instance() { return instance; }

void TApplication::SetTitle(const QString& title) { title_ = title; }

void TApplication::AdoptForm(TForm* form)
{
    if (!mainForm_) {
        form->winId();  // the system window exists from now on, still hidden
        mainForm_ = form;
        taskBar_ = std::make_unique<TaskBarEntry>(form, title_);
    }
}

void TApplication::DestroyForms()
{
    taskBar_.reset();
    DestroyComponents();
    mainForm_ = nullptr;
}

void TApplication::Run()
{
    running_ = true;
    if (mainForm_ && !terminated_) {
        taskBar_->Show();
        switch (showCommand_) {
        case ShowCommand::Maximized: mainForm_->showMaximized(); break;
        case ShowCommand::Minimized: taskBar_->ShowMinimized(); break;
        case ShowCommand::Normal: mainForm_->show(); break;
        }
        if (showCommand_ != ShowCommand::Minimized)
            mainForm_->activateWindow();  // also where no window manager does it
    }
    if (!terminated_)
        QApplication::exec();
    running_ = false;
}

void TApplication::Terminate()
{
    terminated_ = true;
    QCoreApplication::exit(0);
}

QString TApplication::ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void TApplication::HandleException(const std::exception& error)
{
    for (TComponent* c : Components()) {
        if (auto* form = dynamic_cast<TForm*>(c))
            form->CancelMode();
    }
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (dynamic_cast<const EAbort*>(&error))
        return;
    ShowErrorBox(ErrorBoxText(QString::fromUtf8(error.what())));
}

void TApplication::ShowErrorBox(const QString& text)
{
    QPointer<QWidget> active = QApplication::activeWindow();
    {
        // The box is a dialog of the window that was active (else of the
        // main window), and the window manager is told that it is modal:
        // it keeps the box above that window whatever the player clicks.
        QWidget* owner = active ? active.data() : static_cast<QWidget*>(mainForm_);
        if (owner && (!owner->isVisible() || owner->isMinimized()))
            owner = nullptr;
        QMessageBox box(QMessageBox::Critical, title_, text, QMessageBox::Ok, owner);
        box.setWindowModality(Qt::NonModal);  // a message box is modal unless told
        WindowManagerHints::MarkModal(&box);
        InputForBoxOnly modal(&box);
        QEventLoop loop;
        QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        box.show();
        box.activateWindow();
        loop.exec();  // Terminate ends it too
    }
    if (active) {
        active->activateWindow();
        if (QWidget* focus = active->focusWidget())
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TApplication::ReportEscaped(const std::exception& error, Report when)
{
    if (!instance) {
        std::fprintf(stderr, "%s\n", error.what());
        return;
    }
    if (when == Report::Now) {
        instance->HandleException(error);
        return;
    }
    // The error object does not outlive the handler; its message and
    // whether it was the silent one are kept for the report.
    const bool silent = dynamic_cast<const EAbort*>(&error) != nullptr;
    const std::string message = error.what();
    QTimer::singleShot(0, QCoreApplication::instance(), [silent, message] {
        if (!instance)
            return;
        if (silent)
            instance->HandleException(EAbort(message));
        else
            instance->HandleException(Exception(message));
    });
}

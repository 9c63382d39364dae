#include "controls/tapplication.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <utility>

#include "controls/tform.h"
#include "platform_errors.h"
#include "system/error_box.h"
#include "system/event_loop.h"
#include "system/task_bar_entry.h"

namespace {
TApplication* instance = nullptr;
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

bool TApplication::Run(std::function<void()> whenTerminated)
{
    running_ = true;
    if (mainForm_ && !terminated_) {
        taskBar_->Show();
        switch (showCommand_) {
        case ShowCommand::Maximized: mainForm_->showMaximized(); break;
        case ShowCommand::Minimized: taskBar_->ShowMinimized(); break;
        // Shown in its own geometry, never in the system's default state
        // for a new window (the browser's is full-screen).
        case ShowCommand::Normal: mainForm_->showNormal(); break;
        }
        if (showCommand_ != ShowCommand::Minimized)
            mainForm_->activateWindow();  // also where no window manager does it
    }
    if (!terminated_ && !EventLoop::Exec()) {
        whenTerminated_ = std::move(whenTerminated);
        return false;
    }
    running_ = false;
    return true;
}

void TApplication::Terminate()
{
    terminated_ = true;
    QCoreApplication::exit(0);
    ErrorBox::Dismiss();
    // Where the loop does not return, what follows it runs once the event
    // being handled has been handled to its end, as after a loop's return.
    if (whenTerminated_) {
        QTimer::singleShot(0, qApp, [this] {
            running_ = false;
            if (auto then = std::exchange(whenTerminated_, {}))
                then();
        });
    }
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
    // The box belongs to the window that was active (else to the main
    // window), and the window manager keeps it above that window whatever
    // the player clicks.
    QPointer<QWidget> active = QApplication::activeWindow();
    QWidget* owner = active ? active.data() : static_cast<QWidget*>(mainForm_);
    if (owner && (!owner->isVisible() || owner->isMinimized()))
        owner = nullptr;
    ErrorBox::Show(owner, title_, text);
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

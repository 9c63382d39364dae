#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "controls/tcomponent.h"
#include "exception.h"

class QApplication;
class TForm;
class TaskBarEntry;

// The application object, one per process: the title, the windows it owns
// (the first one created is the main window), the event loop, and the
// report of errors that escape event handlers.
class TApplication final : public TComponent {
public:
    // How the program was asked to show its main window at start.
    enum class ShowCommand { Normal, Maximized, Minimized };

    // Creates the Qt application object (or adopts the one that exists).
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    static TApplication* Instance();

    const QString& Title() const { return title_; }
    void SetTitle(const QString& title);

    // Creates a window of class T owned by the application: the reference
    // is filled before construction starts and emptied again if it fails.
    // The first window created becomes the main window.
    template <class T>
    void CreateForm(T*& reference);

    TForm* MainForm() const { return mainForm_; }
    // The application's entry in the task bar (made with the main window).
    TaskBarEntry* TaskBar() const { return taskBar_.get(); }
    ShowCommand StartShowCommand() const { return showCommand_; }
    void SetStartShowCommand(ShowCommand command) { showCommand_ = command; }

    // Shows the main window and delivers events one at a time until
    // terminated.  Blocks while no event is waiting.  Returns true once
    // terminated; false where the system's own loop goes on delivering the
    // events after it returns (the browser's, system/event_loop.h): then
    // `whenTerminated` runs once the application is terminated, after the
    // event being handled, in place of what follows the loop.
    bool Run(std::function<void()> whenTerminated = {});
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Destroys the windows, last created first.
    void DestroyForms();

    // Reports an error that escaped an event handler: releases the mouse,
    // says nothing for EAbort, and otherwise shows the message box.
    void HandleException(const std::exception& error);
    // The text of the box for `message`: a "." is added when the message
    // is not empty and its last character sorts after ".".
    static QString ErrorBoxText(const QString& message);

    enum class Report { Now, Later };
    // Runs `handler`, reporting whatever error escapes it, now or once the
    // current event has been handled (for errors during a paint).
    template <class F>
    static void Guard(F&& handler, Report when = Report::Now);

private:
    static void ReportEscaped(const std::exception& error, Report when);
    void AdoptForm(TForm* form);
    void ShowErrorBox(const QString& text);

    std::unique_ptr<QApplication> ownApp_;
    QString title_;
    TForm* mainForm_ = nullptr;
    std::unique_ptr<TaskBarEntry> taskBar_;
    std::vector<TForm*> forms_;
    ShowCommand showCommand_ = ShowCommand::Normal;
    bool terminated_ = false;
    bool running_ = false;
    std::function<void()> whenTerminated_;
};

template <class T>
void TApplication::CreateForm(T*& reference)
{
    void* memory = ::operator new(sizeof(T));
    reference = static_cast<T*>(memory);
    try {
        new (memory) T(this);
    } catch (...) {
        reference = nullptr;
        ::operator delete(memory);
        throw;
    }
    AdoptForm(reference);
}

template <class F>
void TApplication::Guard(F&& handler, Report when)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ReportEscaped(error, when);
    }
}

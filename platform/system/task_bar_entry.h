#pragma once

#include <QString>
#include <memory>

class QWidget;

// The application's entry in the task bar and the task switcher: the
// application title with the program's icon.  It belongs to the
// application, not to the main window, whose title bar keeps its own
// caption.  Each system lists it in its own way (task_bar_entry_linux.cpp,
// task_bar_entry_win.cpp).
class TaskBarEntry {
public:
    // Made for the main window once its system window exists, still hidden.
    TaskBarEntry(QWidget* mainWindow, const QString& title);
    ~TaskBarEntry();
    TaskBarEntry(const TaskBarEntry&) = delete;
    TaskBarEntry& operator=(const TaskBarEntry&) = delete;

    // Shows the entry; the event loop then shows the main window.
    void Show();
    // Shows the main window minimised into the entry: only the entry is
    // on view.
    void ShowMinimized();

    // The system window that stands for the application in the task bar,
    // where the system has one (else 0).
    quintptr NativeWindow() const;

private:
    struct System;
    QWidget* mainWindow_;
    std::unique_ptr<System> system_;
};

#include "system/task_bar_entry.h"

#include <QApplication>
#include <QWidget>
#include <emscripten/val.h>

// In the browser the page's tab stands for the application: its title is
// the application title and its icon the program's (the page names the
// icon, which is beside it).  Nothing can be minimised into a tab, so a
// minimised start shows the window as usual.
struct TaskBarEntry::System {};

TaskBarEntry::TaskBarEntry(QWidget* mainWindow, const QString& title) : mainWindow_(mainWindow)
{
    emscripten::val::global("document").set("title", title.toStdString());
    QApplication::setWindowIcon(mainWindow_->windowIcon());
}

TaskBarEntry::~TaskBarEntry() = default;

void TaskBarEntry::Show() {}

void TaskBarEntry::ShowMinimized() { mainWindow_->showNormal(); }

quintptr TaskBarEntry::NativeWindow() const { return 0; }

#include "system/task_bar_entry.h"

#include <QApplication>
#include <QWidget>

// On the X11 and Wayland desktops a task bar lists windows, not
// applications: the main window stands for the application there.  Its
// icon name (_NET_WM_ICON_NAME) carries the application title, which task
// bars that show it use, and its icon is the program's.
struct TaskBarEntry::System {};

TaskBarEntry::TaskBarEntry(QWidget* mainWindow, const QString& title) : mainWindow_(mainWindow)
{
    mainWindow_->setWindowIconText(title);
    QApplication::setWindowIcon(mainWindow_->windowIcon());
}

TaskBarEntry::~TaskBarEntry() = default;

void TaskBarEntry::Show() {}

void TaskBarEntry::ShowMinimized() { mainWindow_->showMinimized(); }

quintptr TaskBarEntry::NativeWindow() const { return 0; }

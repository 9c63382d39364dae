#include "system/event_loop.h"

#include <QApplication>

// Qt's event loop, which blocks while no event is waiting and returns
// when the application quits; the process then ends with main's return.
bool EventLoop::Exec()
{
    QApplication::exec();
    return true;
}

int EventLoop::End(int exitCode) { return exitCode; }

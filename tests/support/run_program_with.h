#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

#include "controls/tapplication.h"
#include "project1.h"

// Runs the whole program in-process with no arguments.  `script` runs once
// its event loop has started; whatever happens in it, the program is ended
// afterwards.  Returns the program's exit code.
inline int RunProgramWith(const std::function<void()>& script)
{
    QTimer::singleShot(0, qApp, [&script] {
        struct EndsTheRun {
            ~EndsTheRun()
            {
                if (TApplication* app = TApplication::Instance(); app && !app->Terminated())
                    app->Terminate();
            }
        } endsTheRun;
        script();
    });
    char arg0[] = "melteshok";
    char* argv[] = {arg0, nullptr};
    return RunProgram(1, argv);
}

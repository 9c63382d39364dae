#include "system/event_loop.h"

#include <cstdio>
#include <emscripten.h>

// The browser calls the page's code for each event and takes control back
// after it: no loop of the program's may wait.  Qt's wasm platform
// delivers the events from those calls once the application object
// exists, with no exec() (which would leave the program's stack behind it
// half unwound), so there is nothing to run here.
bool EventLoop::Exec() { return false; }

// A page has no exit code to give anyone: it is written to the console,
// and the runtime stops, which tells the page (Module.onExit) that the
// program has ended.
int EventLoop::End(int exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
    emscripten_force_exit(exitCode);
    return exitCode;  // not reached
}

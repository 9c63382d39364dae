#include "session_end_watch.h"

#include "display_loss_linux.h"
#include "termination_signals_posix.h"

// The session ends with SIGTERM or SIGHUP, or with the X server or the
// Wayland compositor going away under the program.
SessionEndWatch::SessionEndWatch() : watcher_(std::make_unique<TerminationSignals>())
{
    DisplayLoss::Watch();
}

SessionEndWatch::~SessionEndWatch()
{
    watcher_.reset();
    DisplayLoss::EndWatching();
}

#include "session_end_watch.h"

#include "controls/tapplication.h"
#include "system/display_loss_linux.h"
#include "system/termination_signals_posix.h"

// The session ends with SIGTERM or SIGHUP, or with the X server or the
// Wayland compositor going away under the program.
SessionEndWatch::SessionEndWatch()
    : watcher_(std::make_unique<TerminationSignals>([] {
          if (TApplication* application = TApplication::Instance())
              application->Terminate();
      }))
{
    DisplayLoss::Watch();
}

SessionEndWatch::~SessionEndWatch()
{
    watcher_.reset();
    DisplayLoss::EndWatching();
}

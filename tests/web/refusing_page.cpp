// The game as the page ships it (the same start-up, windows and
// libraries), for the browser tests only: every timer it tries to arm is
// refused from the start, so that reading the game window's layout fails
// (Timer1's OnTimer) before the event loop runs, and the program ends
// through its last-resort box with exit code 1.

#include <QCoreApplication>

#include "controls/ttimer.h"
#include "project1.h"

namespace {
void RefuseTimers() { TTimer::SetArmingRefused(true); }
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(RefuseTimers)

int main(int argc, char** argv) { return RunProgram(argc, argv); }

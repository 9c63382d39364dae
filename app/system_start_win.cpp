#include "system_start.h"

#include <windows.h>

// Qt's Windows platform takes its settings from the environment; none of
// the command line is Qt's.
std::vector<char*> SystemStart::QtArguments(int argc, char** argv)
{
    static char fallback[] = "melteshok.exe";
    return {argc > 0 && argv[0] ? argv[0] : fallback};
}

// The launcher's show command, from the process's start-up information: a
// shortcut's "Run: Maximized" or `start /max` gives SW_SHOWMAXIMIZED, its
// "Minimized" or `start /min` gives SW_SHOWMINNOACTIVE.  Any other value
// leaves the window as its layout gives it.
TApplication::ShowCommand SystemStart::LauncherShowCommand(int, char**)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if (!(startup.dwFlags & STARTF_USESHOWWINDOW))
        return TApplication::ShowCommand::Normal;
    switch (startup.wShowWindow) {
    case SW_SHOWMAXIMIZED: return TApplication::ShowCommand::Maximized;
    case SW_SHOWMINNOACTIVE: return TApplication::ShowCommand::Minimized;
    default: return TApplication::ShowCommand::Normal;
    }
}

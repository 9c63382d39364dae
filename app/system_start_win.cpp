#include "system_start.h"

// Qt's Windows platform takes its settings from the environment; none of
// the command line is Qt's.
std::vector<char*> SystemStart::QtArguments(int argc, char** argv)
{
    static char fallback[] = "melteshok.exe";
    return {argc > 0 && argv[0] ? argv[0] : fallback};
}

TApplication::ShowCommand SystemStart::LauncherShowCommand(int, char**)
{
    return TApplication::ShowCommand::Normal;
}

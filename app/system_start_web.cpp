#include "system_start.h"

// A page has no command line: Qt is given the program's name alone (its
// platform is the browser's, the only one built in).
std::vector<char*> SystemStart::QtArguments(int argc, char** argv)
{
    static char fallback[] = "melteshok";
    return {argc > 0 && argv[0] ? argv[0] : fallback};
}

// Nor a launcher with a show command: the window opens as its layout has it.
TApplication::ShowCommand SystemStart::LauncherShowCommand(int, char**)
{
    return TApplication::ShowCommand::Normal;
}

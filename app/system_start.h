#pragma once

#include <vector>

#include "controls/tapplication.h"

// What start-up takes from the system it runs on, each system in its own
// way (system_start_linux.cpp, system_start_win.cpp).
class SystemStart {
public:
    // The arguments Qt's application object is given: the program's path,
    // then what of the command line is Qt's to see on this system.
    static std::vector<char*> QtArguments(int argc, char** argv);

    // How the launcher asked for the main window to be shown.
    static TApplication::ShowCommand LauncherShowCommand(int argc, char** argv);
};

#include "system_start.h"

#include <QtGlobal>
#include <cstring>

namespace {

// Qt's options that choose the display and its platform, each with its
// value, in the order given.  Qt's other options (-style, -reverse,
// -qwindowtitle, ...) would change the window behind the program's back.
std::vector<char*> QtPlatformOptions(int argc, char** argv)
{
    static const char* const withValue[] = {"-platform", "-platformpluginpath", "-platformtheme",
                                            "-display"};
    std::vector<char*> kept;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* option = argv[i][0] == '-' && argv[i][1] == '-' ? argv[i] + 1 : argv[i];
        for (const char* name : withValue) {
            if (std::strcmp(option, name) == 0) {
                kept.push_back(argv[i]);
                kept.push_back(argv[++i]);
                break;
            }
        }
    }
    return kept;
}

// The platform Qt is to use when the player names none.  Only an X11
// window manager lets a program choose where its window opens, so the
// game goes to an X display wherever there is one (on a Wayland desktop,
// its Xwayland) and to Wayland only when no X display can be opened.  A
// platform named with -platform or QT_QPA_PLATFORM is left as named.
const char* PlatformToChoose(const std::vector<char*>& qtOptions)
{
    bool displayNamed = !qEnvironmentVariableIsEmpty("DISPLAY");
    for (std::size_t i = 0; i + 1 < qtOptions.size(); i += 2) {
        const char* option = qtOptions[i][1] == '-' ? qtOptions[i] + 1 : qtOptions[i];
        if (std::strcmp(option, "-platform") == 0)
            return nullptr;
        if (std::strcmp(option, "-display") == 0)
            displayNamed = true;
    }
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return nullptr;
    return displayNamed ? "xcb;wayland" : "wayland";
}

}  // namespace

// Qt sees the program's path and the options that say where to show the
// window (-platform, -display, ...), and the platform the program chose
// where the player named none.
std::vector<char*> SystemStart::QtArguments(int argc, char** argv)
{
    static char fallback[] = "melteshok";
    std::vector<char*> qtArgs = QtPlatformOptions(argc, argv);
    if (const char* platform = PlatformToChoose(qtArgs)) {
        qtArgs.push_back(const_cast<char*>("-platform"));
        qtArgs.push_back(const_cast<char*>(platform));
    }
    qtArgs.insert(qtArgs.begin(), argc > 0 && argv[0] ? argv[0] : fallback);
    return qtArgs;
}

// The launcher's show command arrives as the X toolkit's start options;
// anything else on the command line means nothing to the program.
TApplication::ShowCommand SystemStart::LauncherShowCommand(int argc, char** argv)
{
    TApplication::ShowCommand command = TApplication::ShowCommand::Normal;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-iconic") == 0)
            command = TApplication::ShowCommand::Minimized;
        else if (std::strcmp(argv[i], "-maximized") == 0)
            command = TApplication::ShowCommand::Maximized;
    }
    return command;
}

// Мельтешок: start-up and shut-down.

#include "project1.h"

#include <QApplication>
#include <cstring>
#include <exception>
#include <vector>

#include "display_loss.h"
#include "exception.h"
#include "startup_guard.h"
#include "tapplication.h"
#include "termination_signals.h"
#include "tjpeg_image.h"
#include "unit1.h"
#include "unit2.h"

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;

namespace {

// The launcher's show command arrives as the X toolkit's start options;
// anything else on the command line means nothing to the program.
TApplication::ShowCommand ShowCommandFrom(int argc, char** argv)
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

// Qt's options that choose the display and its platform, each with its
// value, in the order given.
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

int RunProgram(int argc, char** argv)
{
    // The windows scale their layouts to the screen themselves; Qt's own
    // scaling would scale them twice, and the jump positions with them.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QCoreApplication::setApplicationName(QStringLiteral("melteshok"));
    QGuiApplication::setDesktopFileName(QStringLiteral(MELTESHOK_DESKTOP_ID));

    // Qt sees the program's name and the options that say where to show the
    // window (-platform, -display, ...); its other options (-style, -reverse,
    // -qwindowtitle, ...) would change the window behind the program's back.
    const char* programPath = argc > 0 && argv[0] ? argv[0] : "melteshok";
    std::vector<char*> qtArgs = QtPlatformOptions(argc, argv);
    if (const char* platform = PlatformToChoose(qtArgs)) {
        qtArgs.push_back(const_cast<char*>("-platform"));
        qtArgs.push_back(const_cast<char*>(platform));
    }
    qtArgs.insert(qtArgs.begin(), const_cast<char*>(programPath));
    int qtArgc = static_cast<int>(qtArgs.size());
    qtArgs.push_back(nullptr);
    char** qtArgv = qtArgs.data();

    int exitCode = 0;
    StartupGuard::WatchForNoDisplay();
    TApplication* Application = new TApplication(qtArgc, qtArgv);
    StartupGuard::EndWatchingDisplay();
    DisplayLoss::Watch();
    {
        TerminationSignals terminationSignals;
        TJPEGImage::RegisterFormat();
        try {
            Application->SetTitle(QStringLiteral("Мельтешок v 1.0"));
            Application->SetStartShowCommand(ShowCommandFrom(argc, argv));
            Application->CreateForm(Form1);
            Form1->setWindowIconText(Application->Title());
            QApplication::setWindowIcon(Form1->windowIcon());
            Application->CreateForm(Form2);
        } catch (const Exception& error) {
            StartupGuard::ShowLastResortBox(error.ClassName(), error.Message(), programPath);
            exitCode = 1;
        } catch (const std::exception& error) {
            StartupGuard::ShowLastResortBox("Exception", error.what(), programPath);
            exitCode = 1;
        }
        if (exitCode == 0)
            Application->Run();
        Application->DestroyForms();
        Form2 = nullptr;
        Form1 = nullptr;
        TJPEGImage::UnregisterFormat();
    }
    delete Application;
    DisplayLoss::EndWatching();
    return exitCode;
}

// Мельтешок: start-up and shut-down.

#include "project1.h"

#include <QApplication>
#include <exception>
#include <memory>
#include <vector>

#include "controls/tapplication.h"
#include "exception.h"
#include "picture/tjpeg_image.h"
#include "session_end_watch.h"
#include "system/event_loop.h"
#include "system/startup_guard.h"
#include "system_start.h"
#include "unit1.h"
#include "unit2.h"

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;

namespace {

// Shut-down, as the event loop's end or a failed start-up leaves it to:
// the windows, last created first, then the JPEG format's registration.
void DestroyWindows(TApplication* Application)
{
    Application->DestroyForms();
    Form2 = nullptr;
    Form1 = nullptr;
    TJPEGImage::UnregisterFormat();
}

}  // namespace

int RunProgram(int argc, char** argv)
{
    // The windows scale their layouts to the screen themselves; Qt's own
    // scaling would scale them twice, and the jump positions with them.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QCoreApplication::setApplicationName(QStringLiteral("melteshok"));
    QGuiApplication::setDesktopFileName(QStringLiteral(MELTESHOK_DESKTOP_ID));

    // Qt's application object keeps the arguments it was given for its
    // life, which in the browser outlasts this function.
    static std::vector<char*> qtArgs;
    static int qtArgc;
    qtArgs = SystemStart::QtArguments(argc, argv);
    const char* programPath = qtArgs.front();
    qtArgc = static_cast<int>(qtArgs.size());
    qtArgs.push_back(nullptr);
    char** qtArgv = qtArgs.data();

    int exitCode = 0;
    StartupGuard::WatchForNoDisplay();
    TApplication* Application = new TApplication(qtArgc, qtArgv);
    StartupGuard::EndWatchingDisplay();
    auto sessionEnd = std::make_unique<SessionEndWatch>();
    TJPEGImage::RegisterFormat();
    try {
        Application->SetTitle(QStringLiteral("Мельтешок v 1.0"));
        Application->SetStartShowCommand(SystemStart::LauncherShowCommand(argc, argv));
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
    } catch (const Exception& error) {
        StartupGuard::ShowLastResortBox(error.ClassName(), error.Message(), programPath);
        exitCode = 1;
    } catch (const std::exception& error) {
        StartupGuard::ShowLastResortBox("Exception", error.what(), programPath);
        exitCode = 1;
    }
    // In the browser the events go on after Run returns: the windows are
    // destroyed once the game window has closed, and the program ends
    // there (EventLoop::End; the application object goes with the page).
    if (exitCode == 0 && !Application->Run([Application] {
            DestroyWindows(Application);
            EventLoop::End(0);
        })) {
        (void)sessionEnd.release();  // nothing to end: the page goes with it
        return 0;
    }
    DestroyWindows(Application);
    sessionEnd.reset();
    delete Application;
    return EventLoop::End(exitCode);
}

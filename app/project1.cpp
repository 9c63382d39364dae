// Мельтешок: start-up and shut-down.

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "startup_guard.h"
#include "tapplication.h"
#include "termination_signals.h"
#include "tjpeg_image.h"
#include "unit1.h"
#include "unit2.h"

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;

namespace {

// The launcher's show command arrives as the X toolkit's start options.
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

}  // namespace

int main(int argc, char** argv)
{
    // The windows scale their layouts to the screen themselves; Qt's own
    // scaling would scale them twice, and the jump positions with them.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QCoreApplication::setApplicationName(QStringLiteral("melteshok"));
    QGuiApplication::setDesktopFileName(QStringLiteral(MELTESHOK_DESKTOP_ID));

    int exitCode = 0;
    StartupGuard::WatchForNoDisplay();
    TApplication* Application = new TApplication(argc, argv);
    StartupGuard::EndWatchingDisplay();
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
            StartupGuard::ShowLastResortBox(error.ClassName(), error.Message(), argv[0]);
            exitCode = 1;
        } catch (const std::exception& error) {
            StartupGuard::ShowLastResortBox("Exception", error.what(), argv[0]);
            exitCode = 1;
        }
        if (exitCode == 0)
            Application->Run();
        Application->DestroyForms();
        Form1 = nullptr;
        Form2 = nullptr;
        TJPEGImage::UnregisterFormat();
    }
    delete Application;
    return exitCode;
}

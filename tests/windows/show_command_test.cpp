// The launcher's show command, as Windows hands it to the program in its
// start-up information: the test starts itself again with a show command
// (as `start /max`, `start /min` or a shortcut's "Run" setting do) and the
// copy runs the program in-process and says how its window came up.  The
// test's own window is the one the player was working in: a minimised
// start leaves it active.

#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <windows.h>

#include "controls/tapplication.h"
#include "game_state.h"
#include "project1.h"
#include "system/task_bar_entry.h"
#include "unit1.h"

namespace {

// The copy: runs the program; once its event loop has shown the window,
// prints "<state> <window on view> <window maximised> <application
// minimised into its task-bar entry> <a window of the game active>" and
// ends it.
int ReportHowTheWindowCameUp()
{
    QTimer::singleShot(0, [] {
        TApplication* application = TApplication::Instance();
        const bool shown = QTest::qWaitFor(
            [] { return Form1 && Form1->windowHandle() && Form1->windowHandle()->isVisible(); }, 10000);
        if (!shown) {
            std::printf("never shown\n");
            application->Terminate();
            return;
        }
        QTest::qWait(100);  // the show command's own messages
        const auto hwnd = reinterpret_cast<HWND>(Form1->winId());
        const auto entry = reinterpret_cast<HWND>(application->TaskBar()->NativeWindow());
        const auto state = ClassifyState(Form1->Snapshot());
        DWORD foregroundProcess = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &foregroundProcess);
        std::printf("%s %d %d %d %d\n", state ? GameStateName(*state) : "none",
                    IsWindowVisible(hwnd) ? 1 : 0, IsZoomed(hwnd) ? 1 : 0, IsIconic(entry) ? 1 : 0,
                    foregroundProcess == GetCurrentProcessId() ? 1 : 0);
        std::fflush(stdout);
        application->Terminate();
    });
    char arg0[] = "melteshok";
    char* argv[] = {arg0, nullptr};
    return RunProgram(1, argv);
}

}  // namespace

class ShowCommandTest final : public QObject {
    Q_OBJECT

private slots:
    void windowComesUpAsTheLauncherAsks_data()
    {
        QTest::addColumn<int>("showCommand");  // -1: none given
        QTest::addColumn<QString>("expected");
        QTest::newRow("start /max (SW_SHOWMAXIMIZED)") << int(SW_SHOWMAXIMIZED) << "Ready 1 1 0 1";
        QTest::newRow("start /min (SW_SHOWMINNOACTIVE)") << int(SW_SHOWMINNOACTIVE) << "Ready 0 0 1 0";
        QTest::newRow("plain start (SW_SHOWNORMAL)") << int(SW_SHOWNORMAL) << "Ready 1 0 0 1";
        QTest::newRow("SW_SHOWMINIMIZED, not asked of the program") << int(SW_SHOWMINIMIZED)
                                                                     << "Ready 1 0 0 1";
        QTest::newRow("no show command") << -1 << "Ready 1 0 0 1";
    }

    void windowComesUpAsTheLauncherAsks()
    {
        QFETCH(int, showCommand);
        QFETCH(QString, expected);
        // The window the player is typing in when the game is started.
        const HWND working = CreateWindowExW(0, L"STATIC", L"the player's other window",
                                             WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                             nullptr, GetModuleHandleW(nullptr), nullptr);
        QVERIFY(working);
        const auto destroyWorking = qScopeGuard([working] { DestroyWindow(working); });
        SetForegroundWindow(working);
        QTRY_COMPARE(GetForegroundWindow(), working);

        QProcess copy;
        copy.setProgram(QCoreApplication::applicationFilePath());
        copy.setArguments({QStringLiteral("--report-how-the-window-came-up")});
        copy.setCreateProcessArgumentsModifier([showCommand](QProcess::CreateProcessArguments* args) {
            if (showCommand >= 0) {
                args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
                args->startupInfo->wShowWindow = WORD(showCommand);
            }
        });
        copy.start();
        // Waited for with the test's messages answered: the activation
        // moving between the processes asks this window too.
        QVERIFY(copy.waitForStarted(60000));
        QTRY_VERIFY_WITH_TIMEOUT(copy.state() == QProcess::NotRunning, 60000);
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
        QCOMPARE(QString::fromLatin1(copy.readAllStandardOutput()).trimmed(), expected);
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--report-how-the-window-came-up") == 0)
        return ReportHowTheWindowCameUp();
    QCoreApplication app(argc, argv);
    ShowCommandTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "show_command_test.moc"

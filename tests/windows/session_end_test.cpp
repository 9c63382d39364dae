// Logging off and shutting down, as Windows does them: it asks every
// top-level window of the process whether the session may end
// (WM_QUERYENDSESSION), then tells them that it ends (WM_ENDSESSION).  The
// test starts itself again; the copy runs the program in-process with a
// round going, and the test ends the copy's session.

#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <vector>
#include <windows.h>

#include "controls/tapplication.h"
#include "controls/tbutton.h"
#include "game_state.h"
#include "project1.h"
#include "unit1.h"

namespace {

// The copy: runs the program; once its window is on view, starts a round
// and prints the game's state.  The program then runs until something
// ends it.
int PlayUntilEnded()
{
    QTimer::singleShot(0, [] {
        const bool shown = QTest::qWaitFor(
            [] { return Form1 && Form1->windowHandle() && Form1->windowHandle()->isVisible(); }, 10000);
        if (!shown) {
            std::printf("never shown\n");
            std::fflush(stdout);
            TApplication::Instance()->Terminate();
            return;
        }
        QTest::mouseClick(Form1->btnStart, Qt::LeftButton);
        const auto state = ClassifyState(Form1->Snapshot());
        std::printf("%s\n", state ? GameStateName(*state) : "none");
        std::fflush(stdout);
    });
    char arg0[] = "melteshok";
    char* argv[] = {arg0, nullptr};
    return RunProgram(1, argv);
}

std::vector<HWND> TopLevelWindowsOf(qint64 processId)
{
    struct Search {
        DWORD process;
        std::vector<HWND> found;
    } search{DWORD(processId), {}};
    EnumWindows(
        [](HWND hwnd, LPARAM out) -> BOOL {
            auto* s = reinterpret_cast<Search*>(out);
            DWORD process = 0;
            GetWindowThreadProcessId(hwnd, &process);
            if (process == s->process)
                s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

class SessionEndTest final : public QObject {
    Q_OBJECT

private slots:
    void theProgramLetsTheSessionEndAndEndsWithIt_data()
    {
        QTest::addColumn<quintptr>("how");  // WM_QUERYENDSESSION's and WM_ENDSESSION's lParam
        QTest::newRow("log off") << quintptr(ENDSESSION_LOGOFF);
        QTest::newRow("shut down") << quintptr(0);
        QTest::newRow("shut down, forced") << quintptr(ENDSESSION_CRITICAL);
    }

    void theProgramLetsTheSessionEndAndEndsWithIt()
    {
        QFETCH(quintptr, how);
        QProcess copy;
        copy.setProgram(QCoreApplication::applicationFilePath());
        copy.setArguments({QStringLiteral("--play-until-ended")});
        copy.start();
        QVERIFY(copy.waitForStarted(60000));
        QTRY_VERIFY_WITH_TIMEOUT(copy.canReadLine() || copy.state() != QProcess::Running, 60000);
        QCOMPARE(QString::fromLatin1(copy.readLine()).trimmed(), QStringLiteral("Running"));

        const std::vector<HWND> windows = TopLevelWindowsOf(copy.processId());
        QVERIFY(!windows.empty());
        for (HWND hwnd : windows) {
            DWORD_PTR answer = 0;
            QVERIFY(SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, LPARAM(how), SMTO_ABORTIFHUNG, 5000,
                                        &answer));
            QVERIFY2(answer == TRUE, "a window objected to the end of the session");
        }
        QCOMPARE(copy.state(), QProcess::Running);  // asking ends nothing

        for (HWND hwnd : windows)
            SendMessageTimeoutW(hwnd, WM_ENDSESSION, TRUE, LPARAM(how), SMTO_ABORTIFHUNG, 5000, nullptr);
        QVERIFY(copy.waitForFinished(60000));
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--play-until-ended") == 0)
        return PlayUntilEnded();
    QCoreApplication app(argc, argv);
    SessionEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "session_end_test.moc"

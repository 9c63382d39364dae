// Logging off and shutting down, as Windows does them: it asks every
// top-level window of the process whether the session may end
// (WM_QUERYENDSESSION), then tells them whether it ends (WM_ENDSESSION):
// another program may object, or the user cancel.  And the same, or Task
// Manager's "End task", while the game's error box is open.  The test
// starts itself again; the copy runs the program in-process with a round
// going, and the test ends, or fails to end, the copy's session.

#include <QAbstractNativeEventFilter>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <vector>
#include <windows.h>

#include "controls/tapplication.h"
#include "controls/tbutton.h"
#include "platform_errors.h"
#include "game_state.h"
#include "process_windows.h"
#include "project1.h"
#include "unit1.h"

namespace {

// Asked of the copy's windows by the test: the answer is 1 while the game
// plays on (the round still going, the program not ending), 2 otherwise.
// Only the windows Qt runs answer.
const UINT kStillPlaying = RegisterWindowMessageW(L"melteshok session_end_test: still playing?");

class StillPlayingAnswer final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray&, void* message, qintptr* result) override
    {
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != kStillPlaying)
            return false;
        const TApplication* application = TApplication::Instance();
        const bool playing = application && !application->Terminated() && Form1 &&
                             ClassifyState(Form1->Snapshot()) == GameState::Running;
        *result = playing ? 1 : 2;
        return true;
    }
};

// The copy: runs the program; once its window is on view, starts a round
// and prints the game's state; with `errorBox`, an error during play then
// opens the game's error box.  The program then runs until something ends
// it.
int PlayUntilEnded(bool errorBox)
{
    StillPlayingAnswer answer;
    QTimer::singleShot(0, [&answer, errorBox] {
        QCoreApplication::instance()->installNativeEventFilter(&answer);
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
        if (errorBox) {
            QTimer::singleShot(0, [] {
                TApplication::Guard([] { throw Exception("Picture cannot be drawn"); });
            });
        }
    });
    char arg0[] = "melteshok";
    char* argv[] = {arg0, nullptr};
    return RunProgram(1, argv);
}

// Starts the copy and waits until its round is going.
bool StartPlaying(QProcess& copy, bool errorBox = false)
{
    copy.setProgram(QCoreApplication::applicationFilePath());
    copy.setArguments({errorBox ? QStringLiteral("--error-box-open") : QStringLiteral("--play-until-ended")});
    copy.start();
    if (!copy.waitForStarted(60000))
        return false;
    if (!QTest::qWaitFor([&copy] { return copy.canReadLine() || copy.state() != QProcess::Running; }, 60000))
        return false;
    return QString::fromLatin1(copy.readLine()).trimmed() == QStringLiteral("Running");
}

// Asks every window of the copy whether the session may end; true when
// each one lets it.
bool AllLetTheSessionEnd(const std::vector<HWND>& windows, LPARAM how)
{
    for (HWND hwnd : windows) {
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, how, SMTO_ABORTIFHUNG, 5000, &answer) ||
            answer != TRUE)
            return false;
    }
    return true;
}

void TellTheSessionEnds(const std::vector<HWND>& windows, bool ends, LPARAM how)
{
    for (HWND hwnd : windows)
        SendMessageTimeoutW(hwnd, WM_ENDSESSION, ends ? TRUE : FALSE, how, SMTO_ABORTIFHUNG, 5000, nullptr);
}

// The copy's window of the class, or nullptr.
HWND WindowOfClass(const std::vector<HWND>& windows, const wchar_t* className)
{
    for (HWND hwnd : windows) {
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (wcscmp(name, className) == 0 && IsWindowVisible(hwnd))
            return hwnd;
    }
    return nullptr;
}

enum class Ending { EndTask, LogOff };

}  // namespace

Q_DECLARE_METATYPE(Ending)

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
        QVERIFY(StartPlaying(copy));
        const std::vector<HWND> windows = TopLevelWindowsOf(DWORD(copy.processId()));
        QVERIFY(!windows.empty());
        QVERIFY2(AllLetTheSessionEnd(windows, LPARAM(how)), "a window objected to the end of the session");
        QCOMPARE(copy.state(), QProcess::Running);  // asking ends nothing

        TellTheSessionEnds(windows, true, LPARAM(how));
        QVERIFY(copy.waitForFinished(60000));
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
    }

    // Closed from outside while the game's error box is open ("End task",
    // which sends the application's window WM_CLOSE, or the end of the
    // session): the box goes, and the program ends with 0.
    void anOpenErrorBoxDoesNotKeepTheProgramFromEnding_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("End task") << Ending::EndTask;
        QTest::newRow("log off") << Ending::LogOff;
    }

    void anOpenErrorBoxDoesNotKeepTheProgramFromEnding()
    {
        QFETCH(Ending, ending);
        QProcess copy;
        QVERIFY(StartPlaying(copy, true));
        HWND box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = WindowOfClass(TopLevelWindowsOf(DWORD(copy.processId())), L"#32770")),
                                 60000);
        const std::vector<HWND> windows = TopLevelWindowsOf(DWORD(copy.processId()));
        switch (ending) {
        case Ending::EndTask:
            PostMessageW(WindowOfClass(windows, L"MelteshokApplicationWindow"), WM_CLOSE, 0, 0);
            break;
        case Ending::LogOff:
            QVERIFY2(AllLetTheSessionEnd(windows, ENDSESSION_LOGOFF), "a window objected to the end of the session");
            TellTheSessionEnds(windows, true, ENDSESSION_LOGOFF);
            break;
        }
        const bool boxGone = QTest::qWaitFor([box] { return !IsWindow(box); }, 60000);
        const bool ended = copy.waitForFinished(boxGone ? 60000 : 1000);
        if (!ended)
            copy.kill();
        QVERIFY2(boxGone, "the error box stayed open: it was not dismissed as the program was ended");
        QVERIFY2(ended, "the program did not end");
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
    }

    // Another program objected, or the user cancelled: Windows tells every
    // window that the session does not end after all, and the game goes on
    // as before.  It still ends with the session that does end later.
    void aCancelledEndOfTheSessionLeavesTheGamePlaying()
    {
        QProcess copy;
        QVERIFY(StartPlaying(copy));
        const std::vector<HWND> windows = TopLevelWindowsOf(DWORD(copy.processId()));
        QVERIFY(!windows.empty());
        QVERIFY(AllLetTheSessionEnd(windows, ENDSESSION_LOGOFF));
        TellTheSessionEnds(windows, false, ENDSESSION_LOGOFF);

        // Each window has taken the news before it answers this; the
        // program's own windows answer, the rest say nothing (0).
        int answered = 0;
        for (HWND hwnd : windows) {
            DWORD_PTR answer = 0;
            QVERIFY(SendMessageTimeoutW(hwnd, kStillPlaying, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer));
            QVERIFY2(answer != 2, "the game stopped playing");
            answered += answer == 1 ? 1 : 0;
        }
        QVERIFY(answered > 0);
        QCOMPARE(copy.state(), QProcess::Running);

        QVERIFY(AllLetTheSessionEnd(windows, ENDSESSION_LOGOFF));
        TellTheSessionEnds(windows, true, ENDSESSION_LOGOFF);
        QVERIFY(copy.waitForFinished(60000));
        QCOMPARE(copy.exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--play-until-ended") == 0)
        return PlayUntilEnded(false);
    if (argc > 1 && qstrcmp(argv[1], "--error-box-open") == 0)
        return PlayUntilEnded(true);
    QCoreApplication app(argc, argv);
    SessionEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "session_end_test.moc"

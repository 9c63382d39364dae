// The real program under a window manager (openbox): closed the ways a
// desktop closes windows, and started the ways a launcher starts it.

#include <QTest>
#include <csignal>

#include "places.h"
#include "program.h"
#include "x_client.h"

namespace {

enum class WmClose { AltF4, CloseButton };
// How the game goes on from an error box.
enum class AfterBox { OkThenInput, CloseRequest, Sigterm };

constexpr long kNormalState = 1;
constexpr long kIconicState = 3;

}  // namespace

Q_DECLARE_METATYPE(WmClose)
Q_DECLARE_METATYPE(AfterBox)

class WindowManagerTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(x_.Connected(), "no X server on DISPLAY (run under x_session.sh --openbox)");
    }

    // While the game runs, with a tick due.
    void closesAtOnce_data()
    {
        QTest::addColumn<WmClose>("how");
        QTest::newRow("Alt+F4") << WmClose::AltF4;
        QTest::newRow("close button") << WmClose::CloseButton;
    }

    void closesAtOnce()
    {
        QFETCH(WmClose, how);
        Program program(x_);
        QVERIFY2(program.StartAndPlayToFirstJump(), qPrintable(program.Why()));

        if (how == WmClose::AltF4)
            QVERIFY2(program.PressKeysInWindow(QStringLiteral("alt+F4")), qPrintable(program.Why()));
        else
            x_.RequestCloseFromWindowManager(program.Window());
        int exitCode = -1;
        QVERIFY(program.WaitForExit(exitCode));
        QCOMPARE(exitCode, 0);
    }

    void startsAsTheLauncherAsks_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<long>("wmState");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("no show command") << QStringList{} << kNormalState << false;
        QTest::newRow("-iconic") << QStringList{"-iconic"} << kIconicState << false;
        QTest::newRow("-maximized") << QStringList{"-maximized"} << kNormalState << true;
        QTest::newRow("other arguments ignored")
            << QStringList{"-qwindowtitle", "Other", "-reverse", "-geometry", "200x100+0+0",
                           "-style", "windows", "--help", "stray"}
            << kNormalState << false;
    }

    void startsAsTheLauncherAsks()
    {
        QFETCH(QStringList, arguments);
        QFETCH(long, wmState);
        QFETCH(bool, maximized);
        Program program(x_, arguments);
        QVERIFY2(program.Start(), qPrintable(program.Why()));
        const XClient::WindowId window = program.Window();
        QTRY_COMPARE_WITH_TIMEOUT(x_.WmState(window), wmState, Program::kPatienceMs);
        QCOMPARE(x_.WmName(window), QStringLiteral("Мельтешок"));
        const QStringList states = x_.AtomNames(window, "_NET_WM_STATE");
        QCOMPARE(states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")), maximized);
        QCOMPARE(states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ")), maximized);

        if (wmState == kIconicState) {
            // Restored, it shows the game ready to start, and it starts.
            QVERIFY(program.Activate());
            QVERIFY2(program.WaitUntilViewable(), qPrintable(program.Why()));
            QTRY_VERIFY_WITH_TIMEOUT(Pixels::IsButtonFace(program.GrabClient(places::kStartFace)),
                                     Program::kPatienceMs);
            QVERIFY(Pixels::IsButtonFace(program.GrabClient(places::kJumperAtRest)));
            QVERIFY(program.Click(places::kStart));
            QTRY_VERIFY_WITH_TIMEOUT(
                Pixels::IsButtonFace(program.GrabClient(places::kJumperOnCell3Only)),
                Program::kPatienceMs);
        } else if (!maximized) {
            // The layout's size, laid out left to right as designed.
            QVERIFY2(program.WaitUntilViewable(), qPrintable(program.Why()));
            QCOMPARE(x_.Size(window).width(), 688);
            QTRY_VERIFY_WITH_TIMEOUT(Pixels::IsButtonFace(program.GrabClient(places::kStartFace)),
                                     Program::kPatienceMs);
        }

        x_.RequestCloseFromWindowManager(window);
        int exitCode = -1;
        QVERIFY(program.WaitForExit(exitCode));
        QCOMPARE(exitCode, 0);
    }

    // "Старт" with the timer refused: the box is a modal dialog of the game
    // window as the window manager understands it, and stays above it and
    // keeps the focus whatever the player clicks; the program still ends
    // with 0 however it is ended while the box stands.
    void errorBoxStaysAboveTheGameWindow_data()
    {
        QTest::addColumn<AfterBox>("after");
        QTest::newRow("OK, then the game takes input") << AfterBox::OkThenInput;
        QTest::newRow("the window manager closes the game window") << AfterBox::CloseRequest;
        QTest::newRow("SIGTERM") << AfterBox::Sigterm;
    }

    void errorBoxStaysAboveTheGameWindow()
    {
        QFETCH(AfterBox, after);
        Program program(x_);
        const XClient::WindowId box = program.StartIntoErrorBox();
        QVERIFY2(box != 0, qPrintable(program.Why()));
        const XClient::WindowId game = program.Window();
        QCOMPARE(x_.TransientFor(box), game);
        QVERIFY2(x_.AtomNames(box, "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_MODAL")),
                 qPrintable(x_.AtomNames(box, "_NET_WM_STATE").join(QLatin1Char(' '))));
        auto boxAboveWithFocus = [&] {
            const QList<XClient::WindowId> stacking = x_.Stacking();
            return stacking.contains(game) && stacking.indexOf(box) > stacking.indexOf(game) &&
                   x_.FocusedWindow() == box;
        };
        QTRY_VERIFY_WITH_TIMEOUT(boxAboveWithFocus(), Program::kPatienceMs);

        // Where to click: "Выход" in the game's client area, and the middle
        // of its title bar; the box covers neither.
        const QRect boxOnScreen(x_.RootPosition(box), x_.Size(box));
        const QPoint gameOnScreen = x_.RootPosition(game);
        const QPoint closeOnScreen = gameOnScreen + places::kClose + QPoint(0, program.MenuHeight());
        const QList<long> frame = x_.Cardinals(game, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
        QCOMPARE(frame.size(), 4);
        const QPoint titleOnScreen = gameOnScreen + QPoint(x_.Size(game).width() / 2, -int(frame[2]) / 2);
        QVERIFY(!boxOnScreen.contains(closeOnScreen));
        QVERIFY(!boxOnScreen.contains(titleOnScreen));

        // The click on the client area reaches the game (which notes its
        // time) after the window manager has acted on it; the game's own
        // request for the focus is then handed back to the box.  "Выход"
        // itself takes no input while the box stands.
        const unsigned long before = x_.UserTime(game);
        QVERIFY(program.ClickOnScreen(closeOnScreen));
        QVERIFY2(QTest::qWaitFor([&] { return x_.UserTime(game) != before; }, Program::kPatienceMs),
                 "the click never reached the game window");
        QVERIFY(x_.SyncWithWindowManager(Program::kPatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(boxAboveWithFocus(), Program::kPatienceMs);

        // The title bar belongs to the window manager alone.
        QVERIFY(program.ClickOnScreen(titleOnScreen));
        QVERIFY(x_.SyncWithWindowManager(Program::kPatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(boxAboveWithFocus(), Program::kPatienceMs);
        QVERIFY(x_.Viewable(game));

        switch (after) {
        case AfterBox::OkThenInput:
            // OK (Enter on the box): the focus goes back to the game, which
            // takes input again: "Старт" enables "Пауза" (its caption turns
            // from grey to black), "Выход" ends the program.
            QVERIFY(program.PressKeys(QStringLiteral("Return")));
            QTRY_VERIFY_WITH_TIMEOUT(!x_.Viewable(box), Program::kPatienceMs);
            QTRY_COMPARE_WITH_TIMEOUT(x_.FocusedWindow(), game, Program::kPatienceMs);
            QVERIFY(Pixels::Darkest(program.GrabClient(places::kPauseFace)) >= 0x90);
            QVERIFY(program.Click(places::kStart));
            QTRY_VERIFY_WITH_TIMEOUT(Pixels::Darkest(program.GrabClient(places::kPauseFace)) < 0x90,
                                     Program::kPatienceMs);
            QVERIFY(program.Click(places::kClose));
            break;
        case AfterBox::CloseRequest: x_.RequestCloseFromWindowManager(game); break;
        case AfterBox::Sigterm: ::kill(pid_t(program.Pid()), SIGTERM); break;
        }
        int exitCode = -1;
        QVERIFY(program.WaitForExit(exitCode));
        QCOMPARE(exitCode, 0);
    }

private:
    XClient x_;
};

QTEST_GUILESS_MAIN(WindowManagerTest)
#include "window_manager_test.moc"

// The real program under a window manager (openbox): closed the ways a
// desktop closes windows, and started the ways a launcher starts it.

#include <QTest>

#include "places.h"
#include "program.h"
#include "x_client.h"

namespace {

enum class WmClose { AltF4, CloseButton };

constexpr long kNormalState = 1;
constexpr long kIconicState = 3;

}  // namespace

Q_DECLARE_METATYPE(WmClose)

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
            QVERIFY(program.PressKeysInWindow(QStringLiteral("alt+F4")));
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

private:
    XClient x_;
};

QTEST_GUILESS_MAIN(WindowManagerTest)
#include "window_manager_test.moc"

// The real program on a bare X server (no window manager): a round of the
// game, the ways it is asked to end, what it tells the desktop about its
// window, and what it does with no display at all.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <memory>

#include "places.h"
#include "program.h"
#include "x_client.h"

namespace {

enum class Ending { CloseRequest, Sigterm, Sighup };

// A display number nothing serves.
QString UnservedDisplay()
{
    for (int number = 90; number < 1000; ++number) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            return QStringLiteral(":%1").arg(number);
    }
    return {};
}

}  // namespace

Q_DECLARE_METATYPE(Ending)

class GameTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(x_.Connected(), "no X server on DISPLAY (run under x_session.sh)"); }

    void playsARoundAndEndsWithExitCode0()
    {
        Program program(x_);
        QVERIFY2(program.Start() && program.WaitUntilViewable(), qPrintable(program.Why()));
        QTRY_VERIFY_WITH_TIMEOUT(Pixels::IsButtonFace(program.GrabClient(places::kStartFace)),
                                 Program::kPatienceMs);
        QVERIFY(Pixels::IsButtonFace(program.GrabClient(places::kJumperAtRest)));
        QVERIFY(!Pixels::IsButtonFace(program.GrabClient(places::kJumperOnCell3Only)));

        QVERIFY(program.Click(places::kStart));
        QTRY_VERIFY_WITH_TIMEOUT(
            Pixels::IsButtonFace(program.GrabClient(places::kJumperOnCell3Only)),
            Program::kPatienceMs);
        const QImage resting = program.GrabClient(places::kJumperOnCell3);
        const int restingWidth = Pixels::TextWidth(resting);
        QVERIFY2(restingWidth > 20, qPrintable(QString::number(restingWidth)));
        QVERIFY(Pixels::Darkest(resting) < 0x90);  // "Мельтешок", enabled

        // The horse is caught: the button, disabled, now says "Браво!", a
        // word two thirds as wide as "Мельтешок".
        QVERIFY(program.Click(places::kHorseOnCell7));
        auto caught = [&] {
            const QImage button = program.GrabClient(places::kJumperOnCell3);
            const double ratio = double(Pixels::TextWidth(button)) / restingWidth;
            // Drawn disabled: light grey (Fusion), or grey with a white
            // relief (Windows' classic style), never the enabled black.
            return Pixels::Darkest(button) >= 0x60 && ratio > 0.45 && ratio < 0.85;
        };
        if (!QTest::qWaitFor(caught, Program::kPatienceMs)) {
            const QImage button = program.GrabClient(places::kJumperOnCell3);
            button.save(QDir::temp().filePath(QStringLiteral("melteshok-caught.png")));
            QFAIL(qPrintable(QStringLiteral("the button does not read Браво!: text %1 px wide "
                                            "(was %2), darkest %3")
                                 .arg(Pixels::TextWidth(button))
                                 .arg(restingWidth)
                                 .arg(Pixels::Darkest(button))));
        }

        QVERIFY(program.Click(places::kClose));
        int exitCode = -1;
        QVERIFY(program.WaitForExit(exitCode));
        QCOMPARE(exitCode, 0);
    }

    // While the game runs, with a tick due.
    void endsAtOnce_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("close request") << Ending::CloseRequest;
        QTest::newRow("SIGTERM") << Ending::Sigterm;
        QTest::newRow("SIGHUP") << Ending::Sighup;
    }

    void endsAtOnce()
    {
        QFETCH(Ending, ending);
        Program program(x_);
        QVERIFY2(program.StartAndPlayToFirstJump(), qPrintable(program.Why()));

        switch (ending) {
        case Ending::CloseRequest: x_.SendDeleteWindow(program.Window()); break;
        case Ending::Sigterm: ::kill(pid_t(program.Pid()), SIGTERM); break;
        case Ending::Sighup: ::kill(pid_t(program.Pid()), SIGHUP); break;
        }
        int exitCode = -1;
        QVERIFY(program.WaitForExit(exitCode));
        QCOMPARE(exitCode, 0);
    }

    // The client area below the menu bar is the layout's, 688 x 426, at
    // the screen's 96 pixels per inch.
    void opensAtItsDesignedSize()
    {
        Program program(x_);
        QVERIFY2(program.Start() && program.WaitUntilViewable(), qPrintable(program.Why()));
        // The client area as the window shows it, below the menu bar.
        QCOMPARE(program.ClientSize(), QSize(688, 426));
        QVERIFY2(program.MenuHeight() >= 15 && program.MenuHeight() <= 30,
                 qPrintable(QString::number(program.MenuHeight())));
    }

    void namesItsWindowForTheDesktop()
    {
        Program program(x_);
        QVERIFY2(program.Start() && program.WaitUntilViewable(), qPrintable(program.Why()));
        const XClient::WindowId window = program.Window();
        QCOMPARE(x_.WmName(window), QStringLiteral("Мельтешок"));
        QCOMPARE(x_.Utf8Property(window, "_NET_WM_NAME"), QStringLiteral("Мельтешок"));
        QVERIFY2(x_.WmClass(window).contains(QStringLiteral("melteshok")),
                 qPrintable(x_.WmClass(window).join(QLatin1Char(','))));
        QCOMPARE(x_.Utf8Property(window, "_NET_WM_ICON_NAME"), QStringLiteral("Мельтешок v 1.0"));
        // Width, height, then the pixels of at least one picture.
        QVERIFY(x_.PropertyLength(window, "_NET_WM_ICON") > 2);

        QVERIFY(program.Click(places::kClose));
        int exitCode = -1;
        QVERIFY(program.WaitForExit(exitCode));
        QCOMPARE(exitCode, 0);
    }

    void withoutADisplaySaysSoInOneLine_data()
    {
        QTest::addColumn<QString>("display");
        QTest::newRow("no display set") << QString();
        QTest::newRow("display without a server") << UnservedDisplay();
    }

    void withoutADisplaySaysSoInOneLine()
    {
        QFETCH(QString, display);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("DISPLAY"));
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);

        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(MELTESHOK_PROGRAM), QStringList{});
        QVERIFY(process.waitForFinished(Program::kPatienceMs));
        const QByteArray error = process.readAllStandardError();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        QVERIFY2(error.count('\n') == 1 && error.endsWith('\n'), error.constData());
        QVERIFY2(error.toLower().contains("display"), error.constData());
    }

private:
    XClient x_;
};

QTEST_GUILESS_MAIN(GameTest)
#include "game_test.moc"

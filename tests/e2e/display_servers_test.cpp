// The real program on the display servers of today's desktops, each the
// test's own: weston's headless compositor with Xwayland and without, and
// Xvfb; and what the program does when its display server goes away.

#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <csignal>
#include <memory>

#include "display_server.h"
#include "program.h"
#include "x_client.h"

namespace {

const QString kGameTitle = QStringLiteral("Мельтешок");

// Where the game's window turns up.
enum class Opens { OnX11, OnWayland, NotAtAll };

// Which X display the game is given.
enum class XDisplay { None, Xwayland, Unserved };

// How the player names a platform or the X display, if at all: Qt's
// -platform option (also written with two dashes, which Qt accepts),
// QT_QPA_PLATFORM, or Qt's -display option with DISPLAY unset.
enum class Named { Nothing, PlatformOption, PlatformOptionTwoDashes, Environment, DisplayOption };

// What is there when the display goes away.
enum class Loss { XvfbUnderPlay, XvfbUnderErrorBox, WestonUnderWaylandWindow, WestonUnderXwaylandWindow };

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

// The game's environment on the compositor `server`, with `xDisplay` as
// its X display (none when empty).
void PointAt(Program& program, DisplayServer& server, const QString& xDisplay)
{
    program.SetEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), server.RuntimeDir());
    program.SetEnvironment(QStringLiteral("WAYLAND_DISPLAY"), server.WaylandDisplay());
    program.SetEnvironment(QStringLiteral("DISPLAY"), xDisplay);
}

bool WaitForWaylandWindow(DisplayServer& server, const Program& program)
{
    return QTest::qWaitFor([&] { return server.WaylandWindowOwners(kGameTitle).contains(program.Pid()); },
                           Program::kPatienceMs);
}

// The graphics drivers a process has mapped: Mesa's DRI drivers and its
// EGL and GLX vendors, and Qt's EGL integration for Wayland, which loads
// them.  (The dispatch libraries libEGL, libGLX and libOpenGL come with Qt's
// GUI library itself and load no driver.)
QStringList GraphicsDriversOf(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(cannot read %1)").arg(maps.fileName())};
    QStringList drivers;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (!line.contains('/'))
            continue;
        const QString name = QString::fromLocal8Bit(line.mid(line.lastIndexOf('/') + 1));
        if (!drivers.contains(name) &&
            (name.endsWith(QLatin1String("_dri.so")) || name.startsWith(QLatin1String("libEGL_")) ||
             name.startsWith(QLatin1String("libGLX_")) || name.startsWith(QLatin1String("libgallium")) ||
             name.contains(QLatin1String("WaylandEglClientHwIntegration"))))
            drivers << name;
    }
    return drivers;
}

}  // namespace

Q_DECLARE_METATYPE(XDisplay)
Q_DECLARE_METATYPE(Opens)
Q_DECLARE_METATYPE(Named)
Q_DECLARE_METATYPE(Loss)

class DisplayServersTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char* tool : {"weston", "weston-debug", "Xwayland", "Xvfb", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("'%1' is not installed (make test-deps installs it)").arg(tool)));
        }
        weston_ = std::make_unique<DisplayServer>(DisplayServer::Kind::WestonWithXwayland);
        QVERIFY2(weston_->Start(), qPrintable(weston_->Why()));
    }

    void cleanupTestCase() { weston_.reset(); }

    // On a Wayland desktop with Xwayland the game goes to the X display,
    // where it can open at its place; on Wayland only when no X display
    // can be opened; where the player names a platform, there.
    void opensWhereItCanKeepItsPlace_data()
    {
        QTest::addColumn<XDisplay>("xDisplay");
        QTest::addColumn<Named>("named");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<Opens>("opens");
        // Words the one line says where the game cannot open.
        QTest::addColumn<QString>("says");
        QTest::newRow("Xwayland running")
            << XDisplay::Xwayland << Named::Nothing << QString() << Opens::OnX11 << QString();
        QTest::newRow("no X display") << XDisplay::None << Named::Nothing << QString() << Opens::OnWayland
                                      << QString();
        QTest::newRow("an X display nothing serves")
            << XDisplay::Unserved << Named::Nothing << QString() << Opens::OnWayland << QString();
        QTest::newRow("-platform wayland beside Xwayland")
            << XDisplay::Xwayland << Named::PlatformOption << "wayland" << Opens::OnWayland << QString();
        QTest::newRow("--platform wayland beside Xwayland")
            << XDisplay::Xwayland << Named::PlatformOptionTwoDashes << "wayland" << Opens::OnWayland << QString();
        QTest::newRow("-display naming Xwayland, DISPLAY unset")
            << XDisplay::Xwayland << Named::DisplayOption << QString() << Opens::OnX11 << QString();
        QTest::newRow("QT_QPA_PLATFORM=wayland beside Xwayland")
            << XDisplay::Xwayland << Named::Environment << "wayland" << Opens::OnWayland << QString();
        QTest::newRow("QT_QPA_PLATFORM=xcb with no X display")
            << XDisplay::None << Named::Environment << "xcb" << Opens::NotAtAll << "cannot open a display";
        QTest::newRow("QT_QPA_PLATFORM naming a plugin Qt does not have")
            << XDisplay::Xwayland << Named::Environment << "nosuchplatform" << Opens::NotAtAll
            << "platform plugin \"nosuchplatform\" is not installed";
    }

    void opensWhereItCanKeepItsPlace()
    {
        QFETCH(XDisplay, xDisplay);
        QFETCH(Named, named);
        QFETCH(QString, platform);
        QFETCH(Opens, opens);
        QFETCH(QString, says);

        const QString display = xDisplay == XDisplay::Xwayland   ? weston_->XDisplay()
                                : xDisplay == XDisplay::Unserved ? UnservedDisplay()
                                                                 : QString();
        XClient x(opens == Opens::OnX11 ? display : QStringLiteral(":none"));
        QStringList arguments;
        if (named == Named::PlatformOption)
            arguments << QStringLiteral("-platform") << platform;
        if (named == Named::PlatformOptionTwoDashes)
            arguments << QStringLiteral("--platform") << platform;
        if (named == Named::DisplayOption)
            arguments << QStringLiteral("-display") << display;
        Program program(x, arguments);
        PointAt(program, *weston_, named == Named::DisplayOption ? QString() : display);
        if (named == Named::Environment)
            program.SetEnvironment(QStringLiteral("QT_QPA_PLATFORM"), platform);

        switch (opens) {
        case Opens::OnX11: {
            QVERIFY2(x.Connected(), "Xwayland took no X client");
            QVERIFY2(program.Start(), qPrintable(program.Why()));
            // weston's X window manager puts a window's frame where the
            // window asks it to stand.  On the output, the game's window
            // lies as far from a window of our own that asks for (400, 300)
            // as (192, 114) lies from there: its designed place is kept.
            x.CreateWindowAt(QPoint(400, 300), QSize(200, 100), QStringLiteral("reference"));
            auto offset = [&] {
                QPoint game, reference;
                for (const DisplayServer::View& view : weston_->Views()) {
                    if (view.title == kGameTitle)
                        game = view.place;
                    else if (view.title == QLatin1String("reference"))
                        reference = view.place;
                }
                return game - reference;
            };
            QTRY_COMPARE_WITH_TIMEOUT(offset(), QPoint(192 - 400, 114 - 300), Program::kPatienceMs);
            QVERIFY(!weston_->WaylandWindowOwners(kGameTitle).contains(program.Pid()));
            x.SendDeleteWindow(program.Window());
            break;
        }
        case Opens::OnWayland:
            QVERIFY2(program.Launch(), qPrintable(program.Why()));
            QVERIFY2(WaitForWaylandWindow(*weston_, program),
                     qPrintable(QStringLiteral("no Wayland window of the game; it said: ") +
                                QString::fromLocal8Bit(program.StandardError())));
            ::kill(pid_t(program.Pid()), SIGTERM);
            break;
        case Opens::NotAtAll: {
            QVERIFY2(program.Launch(), qPrintable(program.Why()));
            int exitCode = -1;
            QVERIFY(program.WaitForExit(exitCode));
            QCOMPARE(exitCode, 1);
            const QByteArray error = program.StandardError();
            QVERIFY2(error.count('\n') == 1 && error.startsWith("melteshok: ") && error.contains(says.toUtf8()),
                     error.constData());
            return;
        }
        }
        int exitCode = -1;
        QVERIFY(program.WaitForExit(exitCode));
        QCOMPARE(exitCode, 0);
    }

    // The display server ends under the running game, as it does at the
    // end of a session: the game ends as it does then, with 0, saying so
    // in one line.
    // On Wayland the game draws with Qt's raster engine into shared memory:
    // by the time its window is on the screen it has loaded no graphics
    // driver, and the window wears the title bar Qt draws for it.  Qt 6.4
    // decorates a window only through its EGL integration, which loads
    // Mesa: there the game keeps the driver for the title bar, and has
    // neither where the player switched that integration off (as the
    // sanitized runs do).
    void waylandWindowNeedsNoGraphicsDriver()
    {
        XClient x(QStringLiteral(":none"));
        Program program(x, {});
        PointAt(program, *weston_, QString());
        QVERIFY2(program.Launch(), qPrintable(program.Why()));
        QVERIFY2(WaitForWaylandWindow(*weston_, program),
                 qPrintable(QStringLiteral("no Wayland window of the game; it said: ") +
                            QString::fromLocal8Bit(program.StandardError())));
        const QStringList drivers = GraphicsDriversOf(program.Pid());
        int titleBar = -1;
        for (const DisplayServer::View& view : weston_->Views()) {
            if (view.pid == program.Pid() && view.title == kGameTitle)
                titleBar = view.opaqueFromTop;
        }
        ::kill(pid_t(program.Pid()), SIGTERM);
        const bool decorated = titleBar >= 20;
        const QByteArray seen = QStringLiteral("graphics drivers: [%1]; title bar with its border: %2 px")
                                    .arg(drivers.join(QStringLiteral(", ")))
                                    .arg(titleBar)
                                    .toUtf8();
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        QVERIFY2(drivers.isEmpty() && decorated, seen.constData());
#else
        const bool switchedOff = qgetenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION") == "none";
        QVERIFY2(drivers.isEmpty() == switchedOff && decorated == !switchedOff, seen.constData());
#endif
    }

    void endsWith0WhenItsDisplayGoesAway_data()
    {
        QTest::addColumn<Loss>("loss");
        QTest::newRow("Xvfb killed during a round") << Loss::XvfbUnderPlay;
        QTest::newRow("Xvfb killed while an error box stands") << Loss::XvfbUnderErrorBox;
        QTest::newRow("weston killed under the game on Wayland") << Loss::WestonUnderWaylandWindow;
        QTest::newRow("weston killed under the game on Xwayland") << Loss::WestonUnderXwaylandWindow;
    }

    void endsWith0WhenItsDisplayGoesAway()
    {
        QFETCH(Loss, loss);
        const bool xvfb = loss == Loss::XvfbUnderPlay || loss == Loss::XvfbUnderErrorBox;
        DisplayServer server(xvfb                                     ? DisplayServer::Kind::Xvfb
                             : loss == Loss::WestonUnderWaylandWindow ? DisplayServer::Kind::Weston
                                                                      : DisplayServer::Kind::WestonWithXwayland);
        QVERIFY2(server.Start(), qPrintable(server.Why()));

        // The test's own X connection is closed before the server goes:
        // Xlib ends any program whose display breaks under it.
        auto x = std::make_unique<XClient>(server.XDisplay().isEmpty() ? QStringLiteral(":none")
                                                                       : server.XDisplay());
        Program program(*x);
        PointAt(program, server, server.XDisplay());
        switch (loss) {
        case Loss::XvfbUnderPlay:
            QVERIFY2(program.StartAndPlayToFirstJump(), qPrintable(program.Why()));
            break;
        case Loss::XvfbUnderErrorBox:
            QVERIFY2(program.StartIntoErrorBox() != 0, qPrintable(program.Why()));
            break;
        case Loss::WestonUnderWaylandWindow:
            QVERIFY2(program.Launch(), qPrintable(program.Why()));
            QVERIFY2(WaitForWaylandWindow(server, program), "no Wayland window of the game");
            break;
        case Loss::WestonUnderXwaylandWindow:
            QVERIFY2(program.Start() && program.WaitUntilViewable(), qPrintable(program.Why()));
            break;
        }
        x.reset();
        QVERIFY(server.Kill());

        int exitCode = -1;
        QVERIFY2(program.WaitForExit(exitCode), "the game did not end by itself");
        const QByteArray error = program.StandardError();
        QCOMPARE(exitCode, 0);
        const QList<QByteArray> lines = error.trimmed().split('\n');
        QVERIFY2(lines.last().contains("display") && !error.contains("connection broke"), error.constData());
    }

private:
    std::unique_ptr<DisplayServer> weston_;
};

QTEST_GUILESS_MAIN(DisplayServersTest)
#include "display_servers_test.moc"

/*
 * Runs an Xvfb or weston process for a test and reads back what weston shows. Start() launches the
 * kind chosen at construction and polls until clients can connect, filling in the display names
 * that the clearing up and the queries rely on later. Kill() and the destructor both end the
 * process first and then clear the X lock and socket it may have left. Views() parses the text
 * weston-debug prints, and WaylandWindowOwners() filters that by title.
 */
#include "display_server.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <sys/stat.h>

#include "program.h"

namespace {

constexpr int kPatienceMs = Program::kPatienceMs;

bool Alive(qint64 pid)
{
    // A process that has ended but is not reaped yet counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The process name stands in parentheses and may itself contain ')', so the last one is
    // sought; the state letter comes two characters on. In "12 (a) b) Z 1" the last ')' is at
    // index 8 and the Z at 10.
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && line.size() > end + 2 && line[end + 2] != 'Z';
}

}  // namespace

DisplayServer::DisplayServer(Kind kind) : kind_(kind) {}

DisplayServer::~DisplayServer()
{
    if (server_.state() != QProcess::NotRunning) {
        // Asked politely first, so that the server can remove its own files; killed only if it
        // outlasts the wait.
        server_.terminate();
        if (!server_.waitForFinished(kPatienceMs)) {
            server_.kill();
            server_.waitForFinished(kPatienceMs);
        }
    }
    // Must come after the process has ended: the files are left alone while server_ still runs.
    ClearStaleXFiles();
}

bool DisplayServer::Start()
{
    if (!runtime_.isValid()) {
        why_ = QStringLiteral("no runtime folder could be made");
        return false;
    }
    switch (kind_) {
    case Kind::Xvfb: return StartXvfb();
    case Kind::Weston: return StartWeston(false);
    case Kind::WestonWithXwayland: return StartWeston(true);
    }
    return false;
}

bool DisplayServer::StartXvfb()
{
    // Xvfb chooses a free display and writes its number once it takes
    // clients.
    server_.setProgram(QStringLiteral("Xvfb"));
    // Descriptor 1 is the server's standard output, which QProcess pipes to the test. With
    // -noreset the server does not reset when its last client leaves.
    server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1280x1024x24")});
    server_.start();
    QByteArray number;
    const bool ready = QTest::qWaitFor(
        [&] {
            // The number may arrive in pieces, so they are gathered until the newline shows it is
            // complete. A server that has ended stops the wait early.
            number += server_.readAllStandardOutput();
            return number.contains('\n') || server_.state() == QProcess::NotRunning;
        },
        kPatienceMs);
    // The wait also succeeds when the server ended, so the newline is what proves that it started.
    if (!ready || !number.contains('\n')) {
        why_ = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(server_.readAllStandardError());
        return false;
    }
    // "42" and its newline become ":42".
    xDisplay_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

bool DisplayServer::StartWeston(bool xwayland)
{
    // weston binds Xwayland's socket itself, in the X servers' socket folder;
    // on a machine where no X server has run yet, the folder is made here,
    // as an X server makes it (sticky, writable by all).
    if (xwayland && ::mkdir("/tmp/.X11-unix", 01777) == 0)
        ::chmod("/tmp/.X11-unix", 01777);
    waylandDisplay_ = QStringLiteral("wayland-test");
    const QString log = runtime_.filePath(QStringLiteral("weston.log"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    // The session's own displays are taken out, so that weston does not inherit them.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    server_.setProcessEnvironment(environment);
    server_.setProgram(QStringLiteral("weston"));
    // --debug lets weston-debug read the scene graph.
    QStringList arguments{QStringLiteral("--backend=headless-backend.so"),
                          QStringLiteral("--socket=") + waylandDisplay_,
                          QStringLiteral("--no-config"),
                          QStringLiteral("--debug"),
                          QStringLiteral("--width=1280"),
                          QStringLiteral("--height=1024"),
                          QStringLiteral("--log=") + log};
    if (xwayland)
        arguments << QStringLiteral("--xwayland");
    server_.setArguments(arguments);
    // Puts weston's error output into the same stream, so that readAll() below reports both.
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start();

    // Ready once its socket is there and, with Xwayland, it has said on
    // which display Xwayland takes X clients (Xwayland itself starts with
    // the first of them).
    static const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    const bool ready = QTest::qWaitFor(
        [&] {
            // Ends the wait at once when weston has died; the state is checked again afterwards to
            // tell this from success.
            if (server_.state() == QProcess::NotRunning)
                return true;
            if (!QFile::exists(runtime_.filePath(waylandDisplay_)))
                return false;
            if (!xwayland)
                return true;
            // Opened and read whole at each poll, since weston is still writing to it.
            QFile file(log);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(file.readAll()));
            // The capture includes the colon, as in ":1", the form XDisplay() returns.
            if (match.hasMatch())
                xDisplay_ = match.captured(1);
            return match.hasMatch();
        },
        kPatienceMs);
    if (!ready || server_.state() == QProcess::NotRunning) {
        QFile file(log);
        file.open(QIODevice::ReadOnly);
        why_ = QStringLiteral("weston did not start: ") + QString::fromLocal8Bit(server_.readAll()) +
               QString::fromUtf8(file.readAll());
        return false;
    }
    return true;
}

bool DisplayServer::Kill()
{
    server_.kill();
    // Without this wait the state could still be running, and ClearStaleXFiles() would then leave
    // the files in place.
    if (!server_.waitForFinished(kPatienceMs))
        return false;
    ClearStaleXFiles();
    return true;
}

void DisplayServer::ClearStaleXFiles()
{
    // A server killed cannot remove its lock and socket; the lock names
    // the process that held the display (Xvfb, or weston's Xwayland).
    if (xDisplay_.isEmpty())
        return;
    // Drops the colon: ":1" gives "1", and so the lock /tmp/.X1-lock.
    const QString number = xDisplay_.mid(1);
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
    if (!lock.open(QIODevice::ReadOnly))
        return;
    const qint64 holder = lock.readAll().trimmed().toLongLong();
    lock.close();
    // Text that is no number reads as 0, and the files then stay. Xwayland may outlive weston for
    // a moment, so its end is waited for; if it does not come, nothing is removed.
    if (holder == 0 || !QTest::qWaitFor([&] { return !Alive(holder); }, kPatienceMs))
        return;
    // The holder may be an Xwayland that ended while weston runs on, and weston bound that socket
    // itself.
    if (server_.state() != QProcess::NotRunning)
        return;
    QFile::remove(lock.fileName());
    QFile::remove(QStringLiteral("/tmp/.X11-unix/X%1").arg(number));
}

QList<DisplayServer::View> DisplayServer::Views()
{
    QList<View> views;
    // Xvfb has no Wayland socket to ask. An empty list also stands for a weston-debug that did not
    // finish in time, so callers cannot tell that from having no windows.
    if (waylandDisplay_.isEmpty())
        return views;
    QProcess debug;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay_);
    debug.setProcessEnvironment(environment);
    debug.start(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")});
    if (!debug.waitForFinished(kPatienceMs))
        return views;
    // View 0 (role xdg_toplevel, PID 1234, surface ID 7, top-level window 'Title' of app.id, ...):
    //         position: (160, 82) -> (924, 623)
    //         [opaque: (163, 112) -> (921, 620)]     or  [fully opaque]
    static const QRegularExpression view(QStringLiteral(
        "PID (\\d+),[^\\n]*top-level window '([^'\\n]*)'[^\\n]*\\n\\s*position: \\((-?\\d+), (-?\\d+)\\)"
        "[^\\n]*\\n(?:\\s*\\[opaque: \\((-?\\d+), (-?\\d+)\\))?"));
    const QString graph = QString::fromUtf8(debug.readAllStandardOutput());
    for (const QRegularExpressionMatch& match : view.globalMatch(graph)) {
        const QPoint place(match.captured(3).toInt(), match.captured(4).toInt());
        // In the sample above the frame's top is 82 and the opaque part's 112, which gives 30. The
        // opaque group is optional in the pattern: a fully opaque window leaves it empty and gets
        // 0.
        const int opaqueFromTop = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt() - place.y();
        views << View{match.captured(1).toLongLong(), match.captured(2), place, opaqueFromTop};
    }
    return views;
}

QList<qint64> DisplayServer::WaylandWindowOwners(const QString& title)
{
    QList<qint64> owners;
    // A process with two windows of this title is listed twice.
    for (const View& view : Views()) {
        if (view.title == title)
            owners << view.pid;
    }
    return owners;
}

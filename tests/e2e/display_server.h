#pragma once

#include <QList>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A display server of the test's own on a display nobody else uses: Xvfb,
// or weston's headless compositor, with Xwayland or without, in a runtime
// folder of its own.  It is stopped when the object goes.
class DisplayServer {
public:
    enum class Kind { Xvfb, Weston, WestonWithXwayland };

    explicit DisplayServer(Kind kind);
    ~DisplayServer();
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    // Starts it and waits until it takes clients; false with Why().
    bool Start();
    QString Why() const { return why_; }

    // ":N" of its X server (Xvfb, Xwayland); empty when it has none.
    QString XDisplay() const { return xDisplay_; }
    // Its Wayland socket's name in RuntimeDir(); empty for Xvfb.
    QString WaylandDisplay() const { return waylandDisplay_; }
    QString RuntimeDir() const { return runtime_.path(); }

    // Takes the server away at once (SIGKILL), as when it dies or the
    // session ends under its clients; true once it has gone, with
    // whatever it leaves behind cleared.
    bool Kill();

    // A top-level window as the compositor shows it: the process whose
    // connection it came through (Xwayland for X11 windows), its title and
    // the top-left corner of its frame on the output (weston's frame of an
    // X11 window includes a margin for its shadow); and how far below the
    // frame's top the window's opaque part starts (0 when it is opaque
    // throughout): the height of a title bar the window draws itself,
    // with its border.
    struct View {
        qint64 pid = 0;
        QString title;
        QPoint place;
        int opaqueFromTop = 0;
    };
    // weston's scene graph, read with weston-debug.
    QList<View> Views();
    // The processes that have a top-level window titled `title` on it.
    QList<qint64> WaylandWindowOwners(const QString& title);

private:
    bool StartXvfb();
    bool StartWeston(bool xwayland);
    void ClearStaleXFiles();

    Kind kind_;
    QTemporaryDir runtime_;
    QProcess server_;
    QString xDisplay_;
    QString waylandDisplay_;
    QString why_;
};

#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>

#include "x_client.h"

// The real program, run as a player runs it, on the X server `x` talks to,
// (MELTESHOK_E2E_PROGRAM names another build of it to run instead, started
// through MELTESHOK_E2E_LAUNCHER where one is given),
// its UTC clock frozen at 2026-01-01 12:00:00.000 (libfaketime; the
// monotonic clock its timers use runs on).  Places are given in the game
// window's client coordinates, as in its layout: below the menu bar.
class Program {
public:
    // Longest wait for anything the program is expected to do.
    static constexpr int kPatienceMs = 20000;

    explicit Program(XClient& x, QStringList arguments = {});
    // A program still running at the end of a test is killed.
    ~Program();

    // Before Start: a variable of its environment, removed when `value`
    // is empty.  It runs on the X display of `x`; WAYLAND_DISPLAY and
    // QT_QPA_PLATFORM are removed unless set here.
    void SetEnvironment(const QString& name, const QString& value);

    // Starts it without waiting for any window; false with Why().
    bool Launch();
    // Starts it and waits until its game window exists; false (with
    // Why() saying what went wrong) if it does not appear.
    bool Start();
    // Waits until the window is viewable and drawn, and finds where its
    // client area begins (see MenuHeight).
    bool WaitUntilViewable();
    QString Why() const { return why_; }
    // Starts it, waits until "Старт" can be seen, presses it and waits for
    // the first jump (the jumping button in cell 3, as the frozen clock has
    // it); false with Why() at the first step that fails.
    bool StartAndPlayToFirstJump();
    // Starts the game with its first timer refused (the refusing launcher),
    // presses "Старт" and waits for the error box; the box's window, or 0
    // with Why().
    XClient::WindowId StartIntoErrorBox();

    qint64 Pid() const { return process_.processId(); }
    // The process whose windows are the game's: the one launched, or 0
    // (any on the test's display) when MELTESHOK_E2E_LAUNCHER_DETACHES is
    // set: its launcher has the game started in a process of its own, as
    // Windows' shell does for a shortcut, and passes on its exit code.
    qint64 WindowOwner() const { return launcherDetaches_ ? 0 : Pid(); }
    XClient::WindowId Window() const { return window_; }
    // The height of the menu bar above the client area, as the window
    // shows it: the X window holds the menu bar and the client area below
    // it, and the client area begins where the horse, still at its place in
    // the layout, is seen drawn.
    int MenuHeight() const { return menuHeight_; }
    // The client area: the window's width, and its height below the menu
    // bar.
    QSize ClientSize();

    // A left click at a client point (xdotool: pointer moved, then clicked
    // with XTEST, as a real mouse does).
    bool Click(const QPoint& client);
    // A left click at a point of the screen (the root window).
    bool ClickOnScreen(const QPoint& root);
    // Key presses through XTEST while the window has the focus, so that a
    // window manager's key bindings see them.
    bool PressKeysInWindow(const QString& keys);
    // Key presses through XTEST to whichever window has the focus.
    bool PressKeys(const QString& keys);
    bool Activate();

    QImage GrabClient(const QRect& client);
    // Waits for the program to end; true with its exit code when it ended
    // normally within the patience.
    bool WaitForExit(int& exitCode);
    QByteArray StandardError() { return process_.readAllStandardError(); }

private:
    // Start, WaitUntilViewable, then a click on "Старт" once it shows.
    bool StartAndPressStart();
    bool Xdotool(const QStringList& arguments);

    XClient& x_;
    QStringList arguments_;
    QString executable_ = QStringLiteral(MELTESHOK_PROGRAM);
    QProcessEnvironment environment_;
    bool launcherDetaches_ = false;
    QProcess process_;
    XClient::WindowId window_ = 0;
    int menuHeight_ = 0;
    QString why_;
};

// Reading the window's pixels.
namespace Pixels {
// True when the area is a drawn push button's face: mostly light grey,
// neither the window's white surface nor unpainted black.
bool IsButtonFace(const QImage& area);
// The span in pixels from the first to the last column holding text
// (pixels clearly darker than a button's face); 0 when there is none.
int TextWidth(const QImage& area);
// The luminance of the darkest pixel: text drawn enabled is dark, text
// drawn disabled is light grey.
int Darkest(const QImage& area);
}  // namespace Pixels

#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QRect>
#include <QString>
#include <QStringList>

// What the end-to-end tests need of the X server, straight through Xlib:
// finding the program's window, reading its properties and its pixels,
// and asking it to close.  Input goes through xdotool (see Program).
class XClient {
public:
    using WindowId = unsigned long;

    // Connects to `display`, or to DISPLAY; Connected() says whether that
    // worked.
    explicit XClient(const QString& display = {});
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool Connected() const { return display_ != nullptr; }
    // The display's name, as DISPLAY gives it (":3").
    QString DisplayName() const;

    // The top-level client window of process `pid` (of any process when
    // `pid` is 0) titled `title`, or 0.
    WindowId FindWindow(qint64 pid, const QString& title);

    // WM_NAME (in whatever encoding it is stored), decoded.
    QString WmName(WindowId window);
    // A UTF8_STRING property such as _NET_WM_NAME; empty when missing.
    QString Utf8Property(WindowId window, const char* name);
    // WM_CLASS: instance name and class name.
    QStringList WmClass(WindowId window);
    // The atom names of an ATOM list property such as _NET_WM_STATE.
    QStringList AtomNames(WindowId window, const char* name);
    // How many 32-bit items a property holds (0 when missing).
    long PropertyLength(WindowId window, const char* name);
    // WM_STATE's state: 0 withdrawn, 1 normal, 3 iconic; -1 when missing.
    long WmState(WindowId window);

    // WM_TRANSIENT_FOR: the window it belongs to, or 0.
    WindowId TransientFor(WindowId window);
    // The window manager's stacking order of the managed windows, bottom
    // first (_NET_CLIENT_LIST_STACKING).
    QList<WindowId> Stacking();
    // The window holding the keyboard focus, as the server has it.
    WindowId FocusedWindow();
    // The last user time the window's client noted (_NET_WM_USER_TIME, on
    // the window or on its _NET_WM_USER_TIME_WINDOW); 0 when missing.
    unsigned long UserTime(WindowId window);
    // The 32-bit items of a CARDINAL property such as _NET_FRAME_EXTENTS.
    QList<long> Cardinals(WindowId window, const char* name);
    // Returns once the window manager has handled every event that reached
    // it before this call (it answers a request for frame extents in its
    // turn); false when it does not answer.
    bool SyncWithWindowManager(int patienceMs);

    // A plain window of our own that asks for its outer top-left corner to
    // stand at `place` (USPosition), mapped.
    WindowId CreateWindowAt(const QPoint& place, const QSize& size, const QString& title);

    bool Viewable(WindowId window);
    // Where the window's top-left pixel is on the screen.
    QPoint RootPosition(WindowId window);
    QSize Size(WindowId window);
    // The window's pixels in `rect` (window coordinates); a null image when
    // they cannot be read (not viewable).
    QImage Grab(WindowId window, const QRect& rect);

    // The window system's close request: WM_DELETE_WINDOW to the window.
    void SendDeleteWindow(WindowId window);
    // Asks the window manager to close the window (_NET_CLOSE_WINDOW), as
    // its title bar's close button does.
    void RequestCloseFromWindowManager(WindowId window);

private:
    unsigned long Atom(const char* name);
    QString DecodeTextProperty(WindowId window, unsigned long property);

    struct _XDisplay* display_ = nullptr;
};

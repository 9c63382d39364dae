#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

// What the end-to-end tests need of the X server, straight through Xlib:
// finding the program's window, reading its properties and its pixels,
// and asking it to close.  Input goes through xdotool (see Program).
class XClient {
public:
    using WindowId = unsigned long;

    // Connects to DISPLAY; Connected() says whether that worked.
    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool Connected() const { return display_ != nullptr; }

    // The top-level client window of process `pid` titled `title`, or 0.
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

    bool Viewable(WindowId window);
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

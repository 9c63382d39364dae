/*
 * Looks at and acts on other programs' windows through plain Xlib, over a connection of its own.
 * Most queries read one window property through ReadProperty, whose Property object frees the
 * buffer, and turn a missing property or a vanished window into an empty or default result. Grab
 * converts a window's pixels to a QImage by way of the visual's colour masks. Requests to close a
 * window and the round trip with the window manager travel as client messages, flushed at once
 * because no later call is certain to push them out. Apart from DisplayName and the destructor,
 * the methods need an open display_.
 */
#include "x_client.h"

// Qt first: Xlib's macros (Bool, Status, ...) break its headers.
#include <QTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

namespace {

// Windows come and go under the tests' feet; an X error is no reason to
// end the test program, the call that met it simply finds nothing.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Reads a whole property; `format` 32 items come back as longs.
struct Property {
    // Stays None when the window lacks the property, which is how ReadProperty tells absence from
    // an empty value.
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned char* data = nullptr;

    // Xlib allocated the buffer, so XFree must release it. The object is passed by reference: a
    // copy would free the same buffer twice.
    ~Property()
    {
        if (data)
            XFree(data);
    }
};

// Expects a fresh `out`, since a buffer already in it would be overwritten without being freed.
// The length limit counts 32-bit units, so 1 << 20 allows 4 MiB. Success alone is not enough: Xlib
// also returns it for a property that does not exist, with the type None.
bool ReadProperty(Display* display, Window window, Atom property, Property& out)
{
    unsigned long after = 0;
    return XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType,
                              &out.type, &out.format, &out.items, &after, &out.data) == Success &&
           out.type != None;
}

// Moves the channel down to bit 0 and stretches it to 0..255. With mask 0xF800 and pixel 0x8000
// the shift is 11, the mask becomes 31, the value is 16, and 16 * 255 / 31 gives 131.
int ChannelOf(unsigned long pixel, unsigned long mask)
{
    // Without this the loop below would never meet a set bit and never end.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return int(((pixel >> shift) & mask) * 255 / mask);
}

}  // namespace

XClient::XClient(const QString& display)
{
    // A null name makes Xlib use the DISPLAY variable. The converted bytes live until the end of
    // the full expression, long enough for the call.
    display_ = XOpenDisplay(display.isEmpty() ? nullptr : display.toLocal8Bit().constData());
    // The handler is global to the process, not tied to this connection. Xlib's default one would
    // exit the test program on an error.
    if (display_)
        XSetErrorHandler(IgnoreErrors);
}

QString XClient::DisplayName() const
{
    return display_ ? QString::fromLocal8Bit(DisplayString(display_)) : QString();
}

XClient::~XClient()
{
    if (display_)
        XCloseDisplay(display_);
}

// False has the server create the atom if nobody has named it yet, so a new name still yields a
// usable atom.
unsigned long XClient::Atom(const char* name) { return XInternAtom(display_, name, False); }

XClient::WindowId XClient::FindWindow(qint64 pid, const QString& title)
{
    // The member function Atom hides Xlib's type of that name inside the class, hence the `::`.
    const ::Atom pidAtom = Atom("_NET_WM_PID");
    WindowId found = 0;
    // Walks the tree depth first, a window before its children. The recursion is needed because a
    // window manager usually puts a client's window inside a frame, so it is no longer a direct
    // child of the root.
    std::function<void(Window)> visit = [&](Window window) {
        if (found)
            return;
        Property property;
        // Format and count are checked before the data is read as a long. A pid of 0 accepts any
        // owner, but the window must still carry a _NET_WM_PID.
        if (ReadProperty(display_, window, pidAtom, property) && property.format == 32 &&
            property.items == 1 && (pid == 0 || reinterpret_cast<long*>(property.data)[0] == pid) &&
            Utf8Property(window, "_NET_WM_NAME") == title) {
            found = window;
            return;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // A window destroyed during the walk fails here, and its branch is skipped.
        if (!XQueryTree(display_, window, &root, &parent, &children, &count))
            return;
        for (unsigned int i = 0; i < count && !found; ++i)
            visit(children[i]);
        if (children)
            XFree(children);
    };
    visit(DefaultRootWindow(display_));
    return found;
}

QString XClient::DecodeTextProperty(WindowId window, unsigned long property)
{
    XTextProperty text{};
    if (!XGetTextProperty(display_, window, &text, property) || !text.value)
        return {};
    char** list = nullptr;
    int count = 0;
    QString result;
    // Negative results are errors, while a positive one counts characters that could not be
    // converted. `>= Success` therefore keeps a partly converted title; only the first string of
    // the list is used.
    if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && count > 0)
        result = QString::fromUtf8(list[0]);
    if (list)
        XFreeStringList(list);
    XFree(text.value);
    return result;
}

QString XClient::WmName(WindowId window) { return DecodeTextProperty(window, Atom("WM_NAME")); }

QString XClient::Utf8Property(WindowId window, const char* name)
{
    Property property;
    // Format 8 means plain bytes, so `items` is the length in bytes. The declared type of the
    // property is not checked.
    if (!ReadProperty(display_, window, Atom(name), property) || property.format != 8)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(property.data), qsizetype(property.items));
}

QStringList XClient::WmClass(WindowId window)
{
    XClassHint hint{};
    // On success Xlib allocates both strings, and each has to be freed on its own.
    if (!XGetClassHint(display_, window, &hint))
        return {};
    QStringList result{QString::fromLatin1(hint.res_name), QString::fromLatin1(hint.res_class)};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return result;
}

QStringList XClient::AtomNames(WindowId window, const char* name)
{
    Property property;
    QStringList names;
    // Format 32 items arrive as C longs, 8 bytes each on 64-bit Linux, which is the size of an
    // Atom, so the buffer can be read as an array of atoms.
    if (!ReadProperty(display_, window, Atom(name), property) || property.format != 32)
        return names;
    const auto* atoms = reinterpret_cast<const ::Atom*>(property.data);
    for (unsigned long i = 0; i < property.items; ++i) {
        if (char* atomName = XGetAtomName(display_, atoms[i])) {
            names << QString::fromLatin1(atomName);
            XFree(atomName);
        }
    }
    return names;
}

long XClient::PropertyLength(WindowId window, const char* name)
{
    Property property;
    // A missing property and one with no items both give 0.
    if (!ReadProperty(display_, window, Atom(name), property) || property.format != 32)
        return 0;
    return long(property.items);
}

long XClient::WmState(WindowId window)
{
    Property property;
    // -1 stands for a window without a WM_STATE, such as one no window manager has taken up yet.
    // The first item is the state: 1 normal, 3 iconic.
    if (!ReadProperty(display_, window, Atom("WM_STATE"), property) || property.format != 32 ||
        property.items < 1)
        return -1;
    return reinterpret_cast<const long*>(property.data)[0];
}

XClient::WindowId XClient::TransientFor(WindowId window)
{
    Window owner = 0;
    // 0 means the window names no owner.
    return XGetTransientForHint(display_, window, &owner) ? owner : 0;
}

QList<XClient::WindowId> XClient::Stacking()
{
    Property property;
    QList<WindowId> windows;
    // The window manager keeps this list on the root window from bottom to top, so a larger index
    // means nearer the viewer. Without such a window manager the list is empty.
    if (!ReadProperty(display_, DefaultRootWindow(display_), Atom("_NET_CLIENT_LIST_STACKING"),
                      property) ||
        property.format != 32)
        return windows;
    const auto* ids = reinterpret_cast<const Window*>(property.data);
    for (unsigned long i = 0; i < property.items; ++i)
        windows << ids[i];
    return windows;
}

XClient::WindowId XClient::FocusedWindow()
{
    Window focus = 0;
    int revert = 0;
    // The server may answer None or PointerRoot, which are not windows; they simply compare
    // unequal to a real one.
    XGetInputFocus(display_, &focus, &revert);
    return focus;
}

QList<long> XClient::Cardinals(WindowId window, const char* name)
{
    Property property;
    QList<long> values;
    if (!ReadProperty(display_, window, Atom(name), property) || property.format != 32)
        return values;
    const auto* items = reinterpret_cast<const long*>(property.data);
    for (unsigned long i = 0; i < property.items; ++i)
        values << items[i];
    return values;
}

unsigned long XClient::UserTime(WindowId window)
{
    Property timeWindow;
    // A client may keep its user time on a separate window, so that updates do not wake everyone
    // watching the main one. Where that window is named, the time is read from there.
    if (ReadProperty(display_, window, Atom("_NET_WM_USER_TIME_WINDOW"), timeWindow) &&
        timeWindow.format == 32 && timeWindow.items == 1)
        window = reinterpret_cast<const Window*>(timeWindow.data)[0];
    const QList<long> time = Cardinals(window, "_NET_WM_USER_TIME");
    return time.isEmpty() ? 0 : static_cast<unsigned long>(time.first());
}

bool XClient::SyncWithWindowManager(int patienceMs)
{
    // A window of our own, never mapped, whose frame extents the window
    // manager is asked for: it answers in the order of its events.
    const Window probe = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe;
    event.xclient.message_type = Atom("_NET_REQUEST_FRAME_EXTENTS");
    event.xclient.format = 32;
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
    // The answer comes as a property set on the probe, so polling for it needs no event loop. Once
    // it is there, the window manager has handled the events it received before the request.
    const bool answered =
        QTest::qWaitFor([&] { return !Cardinals(probe, "_NET_FRAME_EXTENTS").isEmpty(); }, patienceMs);
    XDestroyWindow(display_, probe);
    XFlush(display_);
    return answered;
}

XClient::WindowId XClient::CreateWindowAt(const QPoint& place, const QSize& size, const QString& title)
{
    const Window window =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), place.x(), place.y(),
                            unsigned(size.width()), unsigned(size.height()), 0, 0,
                            WhitePixel(display_, DefaultScreen(display_)));
    XSizeHints hints{};
    // The US flags mark place and size as the user's choice, which window managers tend to honour
    // where they might override a program's own.
    hints.flags = USPosition | PPosition | USSize | PSize;
    hints.x = place.x();
    hints.y = place.y();
    hints.width = size.width();
    hints.height = size.height();
    XSetWMNormalHints(display_, window, &hints);
    const QByteArray name = title.toUtf8();
    XStoreName(display_, window, name.constData());
    // This is the title FindWindow compares, stored as UTF-8. No _NET_WM_PID is set, so FindWindow
    // does not report this window.
    XChangeProperty(display_, window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name.constData()), int(name.size()));
    XMapWindow(display_, window);
    XFlush(display_);
    return window;
}

QPoint XClient::RootPosition(WindowId window)
{
    int x = 0, y = 0;
    Window child = 0;
    // Translates the window's own corner, (0, 0), to the root, whatever frames lie between. On
    // failure the result is also (0, 0).
    if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child))
        return {};
    return {x, y};
}

bool XClient::Viewable(WindowId window)
{
    XWindowAttributes attributes{};
    // IsViewable requires every ancestor to be mapped too, so a window mapped inside a hidden
    // frame does not count.
    return XGetWindowAttributes(display_, window, &attributes) &&
           attributes.map_state == IsViewable;
}

QSize XClient::Size(WindowId window)
{
    XWindowAttributes attributes{};
    // The default QSize is -1 x -1, so a vanished window differs from one of zero size.
    if (!XGetWindowAttributes(display_, window, &attributes))
        return {};
    return {attributes.width, attributes.height};
}

QImage XClient::Grab(WindowId window, const QRect& rect)
{
    XWindowAttributes attributes{};
    // The server refuses to read pixels from a window that is not viewable, so this is settled
    // first.
    if (!XGetWindowAttributes(display_, window, &attributes) ||
        attributes.map_state != IsViewable || !attributes.visual)
        return {};
    XImage* image = XGetImage(display_, window, rect.x(), rect.y(), unsigned(rect.width()),
                              unsigned(rect.height()), AllPlanes, ZPixmap);
    // A rectangle reaching outside the window makes the request fail; with errors ignored, that
    // shows up as a null image.
    if (!image)
        return {};
    const Visual* visual = attributes.visual;
    QImage result(rect.size(), QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y) {
        for (int x = 0; x < rect.width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // The masks come from the window's own visual, so this works for any channel order or
            // depth that has colour masks.
            result.setPixel(x, y,
                            qRgb(ChannelOf(pixel, visual->red_mask),
                                 ChannelOf(pixel, visual->green_mask),
                                 ChannelOf(pixel, visual->blue_mask)));
        }
    }
    XDestroyImage(image);
    return result;
}

void XClient::SendDeleteWindow(WindowId window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(Atom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    // Goes straight to the window's client, bypassing the window manager: an empty event mask
    // delivers the event to whoever created the window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

void XClient::RequestCloseFromWindowManager(WindowId window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Atom("_NET_CLOSE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // a request from a pager or task bar
    // Sent to the root with these masks so that the window manager receives it and decides how to
    // close the window, unlike SendDeleteWindow, which addresses the client directly.
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
}

#include "system/window_manager_hints_linux.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_intern_atom_cookie_t AskForAtom(xcb_connection_t* connection, const char* name)
{
    return xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
}

xcb_atom_t AtomOf(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

void WindowManagerHints::MarkModal(QWidget* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    // Both asked for before either answer is awaited: one round trip.
    const xcb_intern_atom_cookie_t stateCookie = AskForAtom(connection, "_NET_WM_STATE");
    const xcb_intern_atom_cookie_t modalCookie = AskForAtom(connection, "_NET_WM_STATE_MODAL");
    const xcb_atom_t state = AtomOf(connection, stateCookie);
    const xcb_atom_t modal = AtomOf(connection, modalCookie);
    if (state == XCB_ATOM_NONE || modal == XCB_ATOM_NONE)
        return;
    // Qt adds its own states to what a window that is not mapped yet holds,
    // so the state set here stays when the window is shown.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window->winId()),
                        state, XCB_ATOM_ATOM, 32, 1, &modal);
}

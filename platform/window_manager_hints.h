#pragma once

class QWidget;

// What the program tells the window manager about its windows beyond what
// Qt tells it.  Each system has its own (window_manager_hints_linux.cpp,
// window_manager_hints_win.cpp).
class WindowManagerHints {
public:
    // Marks a window that has not been shown yet as modal to its transient
    // parent, without making it modal to Qt.  The window manager then keeps
    // it above that window and gives it the focus when the player clicks
    // the window below.  On X11 this is _NET_WM_STATE_MODAL; on Wayland the
    // transient parent alone says where the window belongs; on Windows an
    // owned window stays above its owner by itself.
    static void MarkModal(QWidget* window);
};

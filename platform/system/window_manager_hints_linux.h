#pragma once

class QWidget;

// What the program tells the X11 window manager about its windows beyond
// what Qt tells it.
class WindowManagerHints {
public:
    // Marks a window that has not been shown yet as modal to its transient
    // parent (_NET_WM_STATE_MODAL), without making it modal to Qt.  The
    // window manager then keeps it above that window and gives it the focus
    // when the player clicks the window below.  Nothing happens where the
    // windows are not X11 windows: on Wayland the transient parent alone
    // says where the window belongs.
    static void MarkModal(QWidget* window);
};

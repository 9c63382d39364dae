#pragma once

// The program's one event loop, each system's own (event_loop_linux.cpp,
// event_loop_win.cpp, event_loop_web.cpp).
class EventLoop {
public:
    // Delivers the application's events until it quits.  Returns true
    // once the loop has ended.  In the browser the page's own loop delivers
    // the events, and nothing may wait in it: there this returns false at
    // once, the events going on after it, and what follows the loop is up
    // to the caller to run when the application quits.
    static bool Exec();

    // Ends the program with `exitCode` after its shut-down: on the desktops
    // it is returned (main returns it); in the browser the page is told
    // that the program has ended, and this does not return.
    static int End(int exitCode);
};

#pragma once

#include <QString>

// The display going away under the running program: the X server or the
// Wayland compositor has ended, as it does when the player's session ends
// (or when it dies).  Qt then says so and ends the process with exit code
// 1.  While the watch is on, the program ends instead as at any other end
// of a session: one line on standard error and exit code 0.  Nothing is
// lost: the game keeps no state, and nothing can be shown any more.
class DisplayLoss {
public:
    static void Watch();
    static void EndWatching();

    // Whether one of Qt's messages says that the connection to the display
    // has been lost.  Other broken connections (a protocol error, a request
    // the server refused) are faults, and Qt's own end stands for them.
    static bool MeansDisplayGone(const QString& message);
};

#include "system/display_loss_linux.h"

#include <QtGlobal>
#include <cstdio>
#include <unistd.h>

namespace {

QtMessageHandler previous = nullptr;

void EndIfDisplayGone(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (DisplayLoss::MeansDisplayGone(message)) {
        // Qt ends the process as soon as this message has been written,
        // from inside its event loop; the process ends here instead, at
        // once: the windows cannot be taken down on a display that is gone.
        std::fprintf(stderr, "melteshok: the display has gone away; the game ends\n");
        std::fflush(stderr);
        ::_exit(0);
    }
    if (previous)
        previous(type, context, message);
}

}  // namespace

void DisplayLoss::Watch() { previous = qInstallMessageHandler(EndIfDisplayGone); }

void DisplayLoss::EndWatching()
{
    qInstallMessageHandler(previous);
    previous = nullptr;
}

bool DisplayLoss::MeansDisplayGone(const QString& message)
{
    // Qt's words for it: the X11 connection's error 1 (the socket failed,
    // from Qt or from Xlib under it) and Wayland's broken pipe or reset.
    static const char* const gone[] = {
        "The X11 connection broke (error 1)",
        "The X11 connection broke: I/O error (code 1)",
        "The Wayland connection broke.",
    };
    for (const char* words : gone) {
        if (message.startsWith(QLatin1String(words)))
            return true;
    }
    return false;
}

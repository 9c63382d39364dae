#include "session_end_watch.h"

#include <QObject>

// Logging off and shutting down reach the main window through Qt's
// Windows platform, which closes it; nothing more to watch.
SessionEndWatch::SessionEndWatch() = default;

SessionEndWatch::~SessionEndWatch() = default;

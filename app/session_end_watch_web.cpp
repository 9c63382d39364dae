#include "session_end_watch.h"

#include <QObject>

// A page's session is its tab: closing it, or leaving the page, ends the
// program with the page, and no code of the program runs then.  There is
// nothing to watch.
SessionEndWatch::SessionEndWatch() = default;

SessionEndWatch::~SessionEndWatch() = default;

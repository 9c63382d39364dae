#pragma once

#include <memory>

class QObject;

// While it lives, the end of the player's session ends the program
// quietly, as "Выход" does, with exit code 0; each system says in its own
// way that the session is ending (session_end_watch_linux.cpp,
// session_end_watch_win.cpp).  Made after the application object, gone
// before it.
class SessionEndWatch {
public:
    SessionEndWatch();
    ~SessionEndWatch();
    SessionEndWatch(const SessionEndWatch&) = delete;
    SessionEndWatch& operator=(const SessionEndWatch&) = delete;

private:
    std::unique_ptr<QObject> watcher_;
};

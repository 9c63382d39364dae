#include "session_end_watch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QObject>
#include <windows.h>

#include "controls/tapplication.h"

namespace {

// Logging off and shutting down ask every top-level window first
// (WM_QUERYENDSESSION), then tell them (WM_ENDSESSION).  The program
// raises no objection, and when the session does end it stops as after
// "Выход": the terminated flag is set and shut-down runs.
class SessionEndFilter final : public QObject, public QAbstractNativeEventFilter {
public:
    SessionEndFilter() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~SessionEndFilter() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        switch (msg->message) {
        case WM_QUERYENDSESSION:
            *result = TRUE;
            return true;
        case WM_ENDSESSION:
            if (msg->wParam) {
                if (TApplication* application = TApplication::Instance())
                    application->Terminate();
            }
            *result = 0;
            return true;
        default:
            return false;
        }
    }
};

}  // namespace

SessionEndWatch::SessionEndWatch() : watcher_(std::make_unique<SessionEndFilter>()) {}

SessionEndWatch::~SessionEndWatch() = default;

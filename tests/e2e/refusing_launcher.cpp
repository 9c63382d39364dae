// The game as it ships (the same start-up, windows and libraries), for the
// end-to-end tests only: once the game window has been shown, the first
// timer it tries to arm is refused, so that "Старт" raises "Not enough
// timers available" in a real process under a real window manager.  The
// refusal ends as the error box appears; after OK the game plays as usual.

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QWidget>

#include "controls/ttimer.h"
#include "project1.h"

namespace {

class RefuseOneTimer final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        if (qobject_cast<QMessageBox*>(widget)) {
            TTimer::SetArmingRefused(false);
            deleteLater();
        } else if (!armed_) {
            armed_ = true;
            TTimer::SetArmingRefused(true);
        }
        return false;
    }

private:
    bool armed_ = false;
};

void InstallRefusal() { qApp->installEventFilter(new RefuseOneTimer(qApp)); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallRefusal)

int main(int argc, char** argv) { return RunProgram(argc, argv); }

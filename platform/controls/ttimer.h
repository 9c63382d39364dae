#pragma once

#include <QObject>

#include "controls/tcomponent.h"
#include "timer_rules.h"

// The jump timer over the event loop.  A precise Qt timer, started and
// stopped by the re-arm rules of TimerRules: a setting given the value it
// holds leaves a pending wait alone, any other change starts one full
// interval afresh.  Ticks are events in the same queue as clicks.
class TTimer final : public QObject, public TComponent, public TimerRules {
    Q_OBJECT
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    void SetProperty(const std::string& name, const LayoutValue& value) override;
    void SetEvent(const std::string& name, TNotifyEvent handler) override;

    // True while a wait is running in the event loop.
    bool Armed() const { return timerId_ != 0; }

    // While set, the system refuses every timer to every TTimer, as when it
    // has none left to give.
    static void SetArmingRefused(bool refused);

protected:
    bool Arm(std::uint32_t interval) override;
    void Disarm() override;
    void timerEvent(QTimerEvent* event) override;

private:
    int timerId_ = 0;
};

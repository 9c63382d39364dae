/*
 * Applies changes to the timer's settings: a setter stores its value and then goes through Rearm,
 * the one place that starts a wait.
 */
#include "timer_rules.h"

#include "exception.h"

void TimerRules::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Rearm();
}

void TimerRules::SetInterval(std::uint32_t interval)
{
    if (interval == interval_)
        return;
    interval_ = interval;
    Rearm();
}

void TimerRules::SetOnTimer(Handler handler)
{
    // std::function objects cannot be compared, so this setter re-arms even when given the same
    // handler.
    onTimer_ = std::move(handler);
    Rearm();
}

void TimerRules::Rearm()
{
    // Dropping the wait first also covers a timer that may no longer tick, as after disabling.
    Disarm();
    if (enabled_ && interval_ != 0 && onTimer_ && !Arm(interval_))
        throw EOutOfResources("Not enough timers available");
}

void TimerRules::Fire()
{
    if (enabled_ && onTimer_)
        onTimer_();
}

void TimerRules::Release()
{
    // With no handler left, a later change of Enabled or Interval cannot arm the timer again.
    onTimer_ = nullptr;
    Disarm();
}

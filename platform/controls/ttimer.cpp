/*
 * Carries out the decisions of TimerRules with Qt timers. Arm() starts one and keeps its id,
 * Disarm() kills it, and timerEvent() passes its ticks to Fire() inside TApplication::Guard.
 */
#include "controls/ttimer.h"

#include <QTimerEvent>

#include "controls/tapplication.h"

namespace {
bool armingRefused = false;
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() { Release(); }

void TTimer::SetArmingRefused(bool refused) { armingRefused = refused; }

void TTimer::SetProperty(const std::string& name, const LayoutValue& value)
{
    // Left and Top are read only for the check in AsInt(): a text there raises EReadError, a whole
    // number changes nothing.
    if (name == "Enabled")
        SetEnabled(value.AsBool());
    else if (name == "Interval")
        SetInterval(static_cast<std::uint32_t>(value.AsInt()));
    else if (name == "Left" || name == "Top")
        value.AsInt();  // a design-time place; nothing in the running window
    else
        TComponent::SetProperty(name, value);
}

void TTimer::SetEvent(const std::string& name, TNotifyEvent handler)
{
    if (name != "OnTimer")
        TComponent::SetEvent(name, handler);
    if (handler)
        SetOnTimer([this, handler] { handler(this); });
    else
        SetOnTimer(nullptr);
}

bool TTimer::Arm(std::uint32_t interval)
{
    if (armingRefused)
        return false;
    timerId_ = startTimer(static_cast<int>(interval), Qt::PreciseTimer);
    // startTimer() returns 0 on failure, the same value that stands for no wait, so Armed() is
    // right in both cases.
    return timerId_ != 0;
}

void TTimer::Disarm()
{
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

void TTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId_)
        return;
    TApplication::Guard([this] { Fire(); });
}

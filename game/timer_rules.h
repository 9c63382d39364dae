#pragma once

#include <cstdint>
#include <functional>

// How the jump timer behaves when its settings change.  Both timers of the
// program, the one over the real event loop and the virtual one of the
// windowless game, keep these rules through this one class:
//  - setting Enabled or Interval to the value it holds does nothing at all,
//    and a pending wait runs on;
//  - any other change stores the new value, then re-arms: the current wait
//    is dropped and, if the timer can tick, a new full interval begins;
//  - the timer ticks only while it is enabled, has a non-zero interval and a
//    handler is bound to OnTimer;
//  - when no system timer can be had, the new value stays stored and the
//    change raises EOutOfResources "Not enough timers available".
class TimerRules {
public:
    using Handler = std::function<void()>;

    virtual ~TimerRules() = default;

    bool Enabled() const { return enabled_; }
    std::uint32_t Interval() const { return interval_; }
    bool HasOnTimer() const { return static_cast<bool>(onTimer_); }

    void SetEnabled(bool enabled);
    void SetInterval(std::uint32_t interval);
    void SetOnTimer(Handler handler);

protected:
    // Starts a fresh wait of `interval` milliseconds; false if refused.
    virtual bool Arm(std::uint32_t interval) = 0;
    // Drops the current wait, if any; no tick of it is delivered.
    virtual void Disarm() = 0;

    // Called by the implementation when a wait has run out.
    void Fire();

    // Disarms the timer for good (the owner is going away).
    void Release();

private:
    void Rearm();

    bool enabled_ = true;
    std::uint32_t interval_ = 1000;
    Handler onTimer_;
};

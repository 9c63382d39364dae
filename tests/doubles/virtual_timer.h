#pragma once

#include <cstdint>
#include <optional>

#include "timer_rules.h"

// The jump timer of the windowless game: it runs on a virtual clock that
// only moves when the caller advances it.
class VirtualTimer final : public TimerRules {
public:
    ~VirtualTimer() override { Release(); }

    // Moves the virtual clock on by `ms`, delivering every tick that falls
    // due on the way, each at its own moment.
    void Advance(std::uint64_t ms);

    std::uint64_t Now() const { return now_; }
    // The moment of the next tick, if a wait is running.
    std::optional<std::uint64_t> Due() const { return due_; }

    // While set, every attempt to arm the timer is refused.
    bool refuseArming = false;

protected:
    bool Arm(std::uint32_t interval) override;
    void Disarm() override { due_.reset(); }

private:
    std::uint64_t now_ = 0;
    std::optional<std::uint64_t> due_;
};

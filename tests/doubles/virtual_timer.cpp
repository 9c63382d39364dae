/*
 * Simulates a periodic timer by stepping the clock from one due time to the next.
 */
#include "virtual_timer.h"

bool VirtualTimer::Arm(std::uint32_t interval)
{
    if (refuseArming)
        return false;
    due_ = now_ + interval;
    return true;
}

void VirtualTimer::Advance(std::uint64_t ms)
{
    const std::uint64_t target = now_ + ms;
    while (due_ && *due_ <= target) {
        now_ = *due_;
        // Set before Fire(), so that a handler's disarming or re-arming holds.
        due_ = now_ + Interval();  // the timer is periodic
        Fire();
    }
    now_ = target;
}

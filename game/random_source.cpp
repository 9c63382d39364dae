/*
 * Seeds a linear congruential generator from the time of day and scales its state down to the
 * wanted range.
 */
#include "random_source.h"

#include "clock.h"

void RandomSource::ReseedFromClock(const Clock& clock)
{
    const TimeOfDay t = clock.Now();
    RandomState = static_cast<std::uint32_t>(
        ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond);
}

int RandomSource::RandomBelow(int n)
{
    RandomState = RandomState * 0x08088405u + 1u;  // modulo 2^32 by unsigned wrap-around
    // The high half of the 64-bit product is n * RandomState / 2^32 rounded down, so it stays
    // below n: state 0x80000000 with n = 20 gives 10.
    return static_cast<int>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(n)) * RandomState) >> 32);
}

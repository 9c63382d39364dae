#pragma once

#include <cstdint>

class Clock;

// The program's own 32-bit generator.  Each jump reseeds it from the clock
// before it draws, so the draws depend on the millisecond of the day alone.
class RandomSource {
public:
    // RandomState := milliseconds since midnight UTC.
    void ReseedFromClock(const Clock& clock);

    // Advances RandomState one step and returns a number in 0..n-1.
    int RandomBelow(int n);

    std::uint32_t RandomState = 0;
};

#pragma once

#include <cstddef>
#include <vector>

#include "clock.h"

// A clock for tests: it gives `reading` every time, or, when `sequence` is
// not empty, its readings one after the other (the last one repeating).
// It counts its reads; a jump reads it twice.
class ScriptedClock final : public Clock {
public:
    ScriptedClock() = default;
    explicit ScriptedClock(TimeOfDay r) : reading(r) {}

    TimeOfDay Now() const override
    {
        const std::size_t i = reads++;
        if (sequence.empty())
            return reading;
        return sequence[i < sequence.size() ? i : sequence.size() - 1];
    }

    TimeOfDay reading;
    std::vector<TimeOfDay> sequence;
    mutable std::size_t reads = 0;
};

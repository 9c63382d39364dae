#pragma once

#include "time_of_day.h"

// Where the jumps take their seed from.  The program reads the real UTC
// clock; tests hand in readings of their own.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimeOfDay Now() const = 0;
};

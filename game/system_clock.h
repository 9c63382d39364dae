#pragma once

#include "clock.h"

// The system's real-time clock, read as the UTC time of day (POSIX:
// clock_gettime; Windows: GetSystemTime).  The date and
// the local time zone play no part.
class SystemClock final : public Clock {
public:
    TimeOfDay Now() const override;
};

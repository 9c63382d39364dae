#pragma once

// A reading of the clock: the UTC time of day to the millisecond.
struct TimeOfDay {
    int hour = 0;         // 0..23
    int minute = 0;       // 0..59
    int second = 0;       // 0..59
    int millisecond = 0;  // 0..999
};

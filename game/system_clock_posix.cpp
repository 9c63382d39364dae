/*
 * Reduces the system's real time to milliseconds since midnight UTC, then splits that number into
 * the fields of a TimeOfDay.
 */
#include "system_clock.h"

#include <ctime>

TimeOfDay SystemClock::Now() const
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The remainder by 86400 seconds drops the whole days.
    const long long msOfDay =
        (static_cast<long long>(ts.tv_sec) % 86400) * 1000 + ts.tv_nsec / 1000000;
    TimeOfDay t;
    // An msOfDay of 3661005 gives 1, 1, 1 and 5.
    t.hour = static_cast<int>(msOfDay / 3600000);
    t.minute = static_cast<int>(msOfDay / 60000 % 60);
    t.second = static_cast<int>(msOfDay / 1000 % 60);
    t.millisecond = static_cast<int>(msOfDay % 1000);
    return t;
}

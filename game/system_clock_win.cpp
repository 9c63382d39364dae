/*
 * Copies the system's UTC time into a TimeOfDay, leaving out the date fields.
 */
#include "system_clock.h"

#include <windows.h>

TimeOfDay SystemClock::Now() const
{
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    TimeOfDay t;
    t.hour = utc.wHour;
    t.minute = utc.wMinute;
    t.second = utc.wSecond;
    t.millisecond = utc.wMilliseconds;
    return t;
}

#pragma once

// Whether the system the program runs on writes right to left, judged once
// at start-up the way each system has it (system_direction_linux.cpp,
// system_direction_win.cpp).
class SystemDirection {
public:
    static bool RightToLeft();

#ifdef _WIN32
    // Whether the ANSI code page has right-to-left letters among its
    // characters 128 to 255 (Hebrew 1255 and Arabic 1256 do).
    static bool CodePageIsRightToLeft(unsigned codePage);
#endif
};

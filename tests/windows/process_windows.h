/*
 * Filters every top-level window by owning process id, hidden ones included; the handles can go
 * stale afterwards.
 */
#pragma once
// The top-level windows of another process, as Windows lists them.

#include <windows.h>

#include <vector>

inline std::vector<HWND> TopLevelWindowsOf(DWORD processId)
{
    struct Search {
        DWORD process;
        std::vector<HWND> found;
    } search{processId, {}};
    // The callbacks all run before EnumWindows returns, so the pointer to this local stays valid.
    EnumWindows(
        [](HWND hwnd, LPARAM out) -> BOOL {
            auto* s = reinterpret_cast<Search*>(out);
            DWORD process = 0;
            GetWindowThreadProcessId(hwnd, &process);
            if (process == s->process)
                s->found.push_back(hwnd);
            // FALSE would end the enumeration and miss later windows.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

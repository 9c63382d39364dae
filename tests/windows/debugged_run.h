#pragma once
// A program run as a debugger runs it, which sees every DLL loaded into it,
// also one loaded and let go again: what it had loaded by a moment the
// caller waits for (its first frame, say).

#include <windows.h>

#include <string>
#include <vector>

#include "process_windows.h"

struct DebuggedRun {
    std::vector<std::wstring> loaded;  // the DLLs loaded by the moment, their files
    bool reached = false;              // whether the moment came
    int exitCode = -1;                 // the program's, -1 when it did not end
    std::wstring failure;              // why it could not be run, if so
};

// Runs `program` (in its own folder) as a debugger until `moment(processId)`
// holds (asked between the debugger's events), then calls
// `then(processId)` and waits for the program to end; three minutes in
// all, after which it is ended.
template <typename Moment, typename Then>
DebuggedRun RunAsDebugger(const std::wstring& program, Moment moment, Then then)
{
    DebuggedRun run;
    std::wstring command = L"\"" + program + L"\"";
    const std::wstring folder = program.substr(0, program.find_last_of(L"\\/"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                        folder.c_str(), &startup, &process)) {
        run.failure = L"the program could not be started: " + program;
        return run;
    }
    std::vector<std::wstring> seen;
    bool ended = false;
    for (const ULONGLONG end = GetTickCount64() + 180000; !ended && GetTickCount64() < end;) {
        DEBUG_EVENT event{};
        if (WaitForDebugEvent(&event, 50)) {
            DWORD status = DBG_CONTINUE;
            switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                if (event.u.CreateProcessInfo.hFile)
                    CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile) {
                    wchar_t path[MAX_PATH * 2] = {};
                    const DWORD length = GetFinalPathNameByHandleW(event.u.LoadDll.hFile, path, MAX_PATH * 2, 0);
                    std::wstring file(path, length < MAX_PATH * 2 ? length : 0);
                    if (file.rfind(L"\\\\?\\", 0) == 0)
                        file = file.substr(4);
                    seen.push_back(file);
                    CloseHandle(event.u.LoadDll.hFile);
                }
                break;
            case EXCEPTION_DEBUG_EVENT:
                // The program's own handlers take every exception but the
                // first breakpoint, which the system raises for a debugger.
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                    status = DBG_EXCEPTION_NOT_HANDLED;
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                ended = true;
                run.exitCode = int(event.u.ExitProcess.dwExitCode);
                break;
            default:
                break;
            }
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        }
        if (!run.reached && !ended && moment(process.dwProcessId)) {
            run.reached = true;
            run.loaded = seen;
            then(process.dwProcessId);
        }
    }
    if (!ended) {
        TerminateProcess(process.hProcess, 1);
        DebugActiveProcessStop(process.dwProcessId);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!run.reached)
        run.loaded = seen;
    return run;
}

// The moment a visible top-level window of the program titled `title` has
// been painted: nothing of it is left to paint.
inline auto FirstPainted(std::wstring title)
{
    return [title](DWORD processId) {
        for (HWND hwnd : TopLevelWindowsOf(processId)) {
            wchar_t text[128] = {};
            GetWindowTextW(hwnd, text, 128);
            if (IsWindowVisible(hwnd) && title == text && !GetUpdateRect(hwnd, nullptr, FALSE))
                return true;
        }
        return false;
    };
}

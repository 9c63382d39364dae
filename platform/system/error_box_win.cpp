#include "system/error_box.h"

#include <QWidget>
#include <windows.h>

namespace {

// The boxes standing, innermost last.
HWND standing[8];
int standingCount = 0;

BOOL CALLBACK RecordBox(HWND hwnd, LPARAM)
{
    wchar_t className[16] = {};
    GetClassNameW(hwnd, className, 16);
    if (wcscmp(className, L"#32770") == 0 && standingCount < 8)
        standing[standingCount++] = hwnd;
    return TRUE;
}

}  // namespace

// The system's message box.  With an owner, Windows disables that window
// while the box stands and gives it the activation back afterwards; with
// none, the box is task-modal: every window of the program is disabled.
// The box's own message loop goes on dispatching the program's timers and
// posted events, so the game keeps ticking.
void ErrorBox::Show(QWidget* owner, const QString& caption, const QString& text)
{
    const HWND ownerHwnd = owner ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
    MessageBoxW(ownerHwnd, reinterpret_cast<const wchar_t*>(text.utf16()),
                reinterpret_cast<const wchar_t*>(caption.utf16()),
                MB_OK | MB_ICONERROR | (ownerHwnd ? 0 : MB_TASKMODAL));
}

// Answers every message box of the program's thread as OK would.
void ErrorBox::Dismiss()
{
    standingCount = 0;
    EnumThreadWindows(GetCurrentThreadId(), RecordBox, 0);
    for (int i = 0; i < standingCount; ++i)
        PostMessageW(standing[i], WM_COMMAND, IDOK, 0);
}

void ErrorBox::ShowUnowned(const QString& caption, const QString& text)
{
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.utf16()),
                reinterpret_cast<const wchar_t*>(caption.utf16()), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

#include "system/task_bar_entry.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>
#include <windows.h>
#include <commctrl.h>

// Windows lists in the task bar the visible top-level windows that have no
// owner.  The application gets a window of its own for that: titled with
// the application title, bearing the program's icon, of no size, so that
// nothing of it shows but its entry.  The main window is owned by it and
// so has no entry of its own.  Minimising the main window minimises the
// application window instead, which hides the windows it owns; restoring
// the entry shows them again; Close on the entry closes the main window.

namespace {

constexpr wchar_t kClassName[] = L"MelteshokApplicationWindow";
// Posted to the application window: give the main window the activation.
constexpr UINT kActivateMainWindow = WM_APP + 1;

HWND mainHwnd = nullptr;

void MinimiseApplication(HWND application, int command);

LRESULT CALLBACK ApplicationWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            if (mainHwnd)
                PostMessageW(mainHwnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE:
            // The task bar's click on the entry of the active game.
            MinimiseApplication(hwnd, SW_MINIMIZE);
            return 0;
        case SC_RESTORE:
            DefWindowProcW(hwnd, message, wParam, lParam);
            if (mainHwnd)
                ShowWindow(mainHwnd, SW_SHOWNA);
            PostMessageW(hwnd, kActivateMainWindow, 0, 0);
            return 0;
        default:
            break;
        }
        break;
    case WM_CLOSE:
        if (mainHwnd)
            PostMessageW(mainHwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_ACTIVATE:
        // Chosen in the task bar or the task switcher: the main window is
        // the one to work in.
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd))
            PostMessageW(hwnd, kActivateMainWindow, 0, 0);
        return 0;
    case kActivateMainWindow:
        if (mainHwnd && IsWindowVisible(mainHwnd) && !IsIconic(hwnd))
            SetActiveWindow(mainHwnd);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Minimises the application window; the main window it owns goes out of
// sight with it (Windows hides owned windows with their owner; Wine does
// not always, so it is hidden here too).
void MinimiseApplication(HWND application, int command)
{
    if (mainHwnd)
        ShowWindow(mainHwnd, SW_HIDE);
    ShowWindow(application, command);
}

// Keeps the main window owned by the application window, and makes its
// minimise command minimise the application.  The main window's own
// window procedure is wrapped: the minimise command comes to it straight
// from the title bar's button and the system menu, never through the
// message queue, so Qt's native event filters never see it.
constexpr UINT_PTR kMainWindowSubclass = 1;

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR applicationWindow)
{
    const auto application = reinterpret_cast<HWND>(applicationWindow);
    switch (message) {
    case WM_SHOWWINDOW:
        // Qt gives a window the owner it knows of (none) as it shows it;
        // before it comes on view it is the application window's again.
        if (wParam && GetWindow(hwnd, GW_OWNER) != application)
            SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(application));
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            MinimiseApplication(application, SW_MINIMIZE);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(hwnd, MainWindowProc, kMainWindowSubclass);
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

HICON IconOf(const QIcon& icon)
{
    const QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty())
        return nullptr;
    return icon.pixmap(sizes.first()).toImage().toHICON();
}

}  // namespace

struct TaskBarEntry::System {
    HWND window = nullptr;
    QWindow* owner = nullptr;  // the same window, as Qt knows it
    HICON icon = nullptr;
};

TaskBarEntry::TaskBarEntry(QWidget* mainWindow, const QString& title)
    : mainWindow_(mainWindow), system_(std::make_unique<System>())
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ApplicationWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);  // fails harmlessly when already there

    const RECT work = [] {
        RECT r{0, 0, 0, 0};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
        return r;
    }();
    system_->window = CreateWindowExW(
        0, kClassName, reinterpret_cast<const wchar_t*>(title.utf16()),
        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
        (work.left + work.right) / 2, (work.top + work.bottom) / 2, 0, 0, nullptr, nullptr, instance,
        nullptr);
    if (!system_->window)
        return;

    // The program's icon, as the main window's layout gives it.
    system_->icon = IconOf(mainWindow_->windowIcon());
    if (system_->icon) {
        SendMessageW(system_->window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(system_->icon));
        SendMessageW(system_->window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(system_->icon));
    }

    // The main window is owned by it: Qt makes a window's transient parent
    // its owner each time it shows the window.
    mainHwnd = reinterpret_cast<HWND>(mainWindow_->winId());
    system_->owner = QWindow::fromWinId(reinterpret_cast<WId>(system_->window));
    mainWindow_->windowHandle()->setTransientParent(system_->owner);
    SetWindowLongPtrW(mainHwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(system_->window));
    const LONG_PTR exStyle = GetWindowLongPtrW(mainHwnd, GWL_EXSTYLE);
    SetWindowLongPtrW(mainHwnd, GWL_EXSTYLE, exStyle & ~LONG_PTR(WS_EX_APPWINDOW));
    SetWindowSubclass(mainHwnd, MainWindowProc, kMainWindowSubclass,
                      reinterpret_cast<DWORD_PTR>(system_->window));
}

TaskBarEntry::~TaskBarEntry()
{
    if (system_->window) {
        if (mainWindow_->windowHandle())
            mainWindow_->windowHandle()->setTransientParent(nullptr);
        if (mainHwnd && IsWindow(mainHwnd)) {
            RemoveWindowSubclass(mainHwnd, MainWindowProc, kMainWindowSubclass);
            SetWindowLongPtrW(mainHwnd, GWLP_HWNDPARENT, 0);
        }
        delete system_->owner;
        DestroyWindow(system_->window);
    }
    if (system_->icon)
        DestroyIcon(system_->icon);
    mainHwnd = nullptr;
}

// Shown without ShowWindow, whose first call in the process would take the
// launcher's show command for itself.
void TaskBarEntry::Show()
{
    if (system_->window)
        SetWindowPos(system_->window, nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

void TaskBarEntry::ShowMinimized()
{
    // Shown to Qt, never activated: a minimised start leaves the keyboard
    // with the window the player is working in.  (Qt reads the widget's
    // WA_ShowWithoutActivating into its window only as it makes it; the
    // window exists already.)
    QWindow* window = mainWindow_->windowHandle();
    const QVariant withoutActivating = window->property("_q_showWithoutActivating");
    window->setProperty("_q_showWithoutActivating", true);
    mainWindow_->show();
    window->setProperty("_q_showWithoutActivating", withoutActivating);
    if (system_->window)
        MinimiseApplication(system_->window, SW_SHOWMINNOACTIVE);
    else
        mainWindow_->showMinimized();
}

quintptr TaskBarEntry::NativeWindow() const { return reinterpret_cast<quintptr>(system_->window); }

// The application's entry in the task bar, as Windows sees it: Windows
// lists the visible top-level windows that have no owner and are no tool
// windows.  The game runs in-process on Qt's Windows platform under Wine.

#include <QApplication>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>
#include <windows.h>

#include "controls/tapplication.h"
#include "controls/tbutton.h"
#include "game_state.h"
#include "project1.h"
#include "run_program_with.h"
#include "unit1.h"

namespace {

// Runs the program; `script` runs once the main window is on view, and
// whatever happens in it, the program is ended afterwards.
int RunWith(const std::function<void()>& script)
{
    return RunProgramWith([&script] {
        if (!QTest::qWaitFor([] { return Form1 && IsWindowVisible(reinterpret_cast<HWND>(Form1->winId())); },
                             10000))
            QFAIL("the game window never came up");
        script();
    });
}

std::vector<HWND> ListedWindows()
{
    std::vector<HWND> listed;
    EnumWindows(
        [](HWND hwnd, LPARAM out) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(hwnd, &process);
            const LONG_PTR exStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
            if (process == GetCurrentProcessId() && IsWindowVisible(hwnd) &&
                (!GetWindow(hwnd, GW_OWNER) || (exStyle & WS_EX_APPWINDOW)) &&
                !(exStyle & WS_EX_TOOLWINDOW))
                reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&listed));
    return listed;
}

QString Caption(HWND hwnd)
{
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return QString::fromWCharArray(text);
}

QSize IconSize(HICON icon)
{
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return {};
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return {bitmap.bmWidth, bitmap.bmHeight};
}

HWND MainHwnd() { return reinterpret_cast<HWND>(Form1->winId()); }

}  // namespace

class TaskBarTest final : public QObject {
    Q_OBJECT

private slots:
    // One entry, the application's: "Мельтешок v 1.0" with the horse; the
    // game window, titled "Мельтешок", is owned by it and not listed.
    void theApplicationIsListedNotTheGameWindow()
    {
        const int exitCode = RunWith([] {
            const std::vector<HWND> listed = ListedWindows();
            QStringList seen;
            for (HWND hwnd : listed) {
                wchar_t className[64] = {};
                GetClassNameW(hwnd, className, 64);
                seen << Caption(hwnd) + QLatin1Char('/') + QString::fromWCharArray(className);
            }
            QVERIFY2(listed.size() == 1, qPrintable(seen.join(QStringLiteral(", "))));
            const HWND entry = listed.front();
            QCOMPARE(Caption(entry), QStringLiteral("Мельтешок v 1.0"));
            const auto big = reinterpret_cast<HICON>(SendMessageW(entry, WM_GETICON, ICON_BIG, 0));
            QCOMPARE(IconSize(big), QSize(50, 39));
            QCOMPARE(GetWindow(MainHwnd(), GW_OWNER), entry);
            QCOMPARE(Caption(MainHwnd()), QStringLiteral("Мельтешок"));
            QVERIFY(!(GetWindowLongPtrW(MainHwnd(), GWL_EXSTYLE) & WS_EX_APPWINDOW));
            RECT rect{};
            GetWindowRect(entry, &rect);
            QCOMPARE(rect.right - rect.left, 0L);
            // Windows' task bar minimises a window from its entry only when
            // the window has a minimise box.
            QVERIFY2(GetWindowLongPtrW(entry, GWL_STYLE) & WS_MINIMIZEBOX,
                     "the application window has no minimise box (WS_MINIMIZEBOX): a click on its task-bar entry "
                     "would not minimise the game");
        });
        QCOMPARE(exitCode, 0);
    }

    // Minimising the game window, or a click on the entry of the active
    // game in the task bar (which sends the entry's window the minimise
    // command), minimises the application into its entry; the game goes
    // on ticking; restoring the entry brings the window back.
    void minimisingTheWindowMinimisesTheApplication_data()
    {
        QTest::addColumn<bool>("throughTheEntry");
        QTest::newRow("the game window's minimise box") << false;
        QTest::newRow("a click on the task-bar entry") << true;
    }

    void minimisingTheWindowMinimisesTheApplication()
    {
        QFETCH(bool, throughTheEntry);
        const int exitCode = RunWith([throughTheEntry] {
            const HWND entry = ListedWindows().front();
            QTest::mouseClick(Form1->btnStart, Qt::LeftButton);
            QCOMPARE(ClassifyState(Form1->Snapshot()), GameState::Running);

            SendMessageW(throughTheEntry ? entry : MainHwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
            QTRY_VERIFY(IsIconic(entry));
            QTRY_VERIFY(!IsWindowVisible(MainHwnd()));
            QVERIFY(!IsIconic(MainHwnd()));
            QCOMPARE(ClassifyState(Form1->Snapshot()), GameState::Running);

            SendMessageW(entry, WM_SYSCOMMAND, SC_RESTORE, 0);
            QTRY_VERIFY(!IsIconic(entry));
            QTRY_VERIFY(IsWindowVisible(MainHwnd()));
        });
        QCOMPARE(exitCode, 0);
    }

    // Choosing the entry in the task bar or the task switcher activates
    // the application's window; the game window is the one to work in: it
    // becomes active and the keyboard reaches it (Space presses "Старт",
    // which has the focus).
    void choosingTheEntryActivatesTheGameWindow()
    {
        const int exitCode = RunWith([] {
            const HWND entry = ListedWindows().front();
            QTRY_VERIFY(Form1->isActiveWindow());
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form1->btnStart));
            // The player works in another program's window meanwhile.
            const HWND other = CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                               0, 0, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            const auto destroyOther = qScopeGuard([other] { DestroyWindow(other); });
            SetForegroundWindow(other);
            QTRY_COMPARE(GetForegroundWindow(), other);
            QTRY_VERIFY(!Form1->isActiveWindow());

            SetForegroundWindow(entry);  // what the task bar does with the chosen entry
            QTRY_COMPARE(GetForegroundWindow(), MainHwnd());
            QTRY_VERIFY(Form1->isActiveWindow());
            QCOMPARE(ClassifyState(Form1->Snapshot()), GameState::Ready);
            INPUT press[2] = {};
            for (INPUT& input : press) {
                input.type = INPUT_KEYBOARD;
                input.ki.wVk = VK_SPACE;
            }
            press[1].ki.dwFlags = KEYEVENTF_KEYUP;
            QCOMPARE(SendInput(2, press, sizeof(INPUT)), 2u);
            QTRY_COMPARE(ClassifyState(Form1->Snapshot()), GameState::Running);
        });
        QCOMPARE(exitCode, 0);
    }

    // Close on the entry, and Task Manager's "End task" (which sends the
    // entry's window WM_CLOSE), close the main window: the program shuts
    // down as after "Выход", with its windows still its own until then, and
    // ends with 0.
    void closingTheEntryEndsTheProgram_data()
    {
        QTest::addColumn<uint>("message");
        QTest::addColumn<quintptr>("command");
        QTest::newRow("Close on the entry (SC_CLOSE)") << uint(WM_SYSCOMMAND) << quintptr(SC_CLOSE);
        QTest::newRow("End task (WM_CLOSE)") << uint(WM_CLOSE) << quintptr(0);
    }

    void closingTheEntryEndsTheProgram()
    {
        QFETCH(uint, message);
        QFETCH(quintptr, command);
        bool terminated = false;
        const int exitCode = RunWith([&terminated, message, command] {
            const HWND entry = ListedWindows().front();
            QTest::mouseClick(Form1->btnStart, Qt::LeftButton);
            PostMessageW(entry, message, command, 0);
            QTRY_VERIFY(TApplication::Instance()->Terminated());
            QVERIFY(IsWindow(entry));
            QVERIFY(IsWindow(MainHwnd()));
            terminated = true;
        });
        QVERIFY(terminated);
        QCOMPARE(exitCode, 0);
    }
};

QTEST_MAIN(TaskBarTest)
#include "task_bar_test.moc"

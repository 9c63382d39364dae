// What the installer's checks (tests/windows/installer/) ask Windows (Wine)
// about an installation, and how they walk a wizard, printed as UTF-8 lines
// "name=value" on standard output:
//
//   installer_probe folders          LocalAppData, RoamingAppData,
//                                    Programs (the user's Start menu),
//                                    Desktop, CommonPrograms (everyone's
//                                    Start menu), PublicDesktop,
//                                    ProgramFiles and Temp
//   installer_probe shortcut LNK     a shortcut's target, arguments,
//                                    working folder, icon and show command
//   installer_probe entry HIVE KEY   the values of an uninstall entry under
//                                    HKCU or HKLM\...\Uninstall (REG_DWORD
//                                    as #N), "missing" when there is none
//   installer_probe entries NAME     how many uninstall entries, under
//                                    HKCU and HKLM, show NAME
//   installer_probe resources FILE   a program's first icon (width x height,
//                                    bytes) and the strings of its version
//   installer_probe manifest FILE    the execution level and uiAccess that
//                                    Windows reads from a program's
//                                    manifest as it starts it
//   installer_probe subsystem FILE   the subsystem in a program's PE header
//                                    (windows: a GUI program; console)
//   installer_probe window CLASS     1 while a window of CLASS exists, else 0
//   installer_probe close CLASS      asks the window of CLASS to close, as
//                                    Task Manager's "End task" does, and
//                                    waits (a minute at most) until its
//                                    program has ended
//   installer_probe run [--limited] COMMAND
//                                    runs a command line as Windows runs an
//                                    entry's uninstall command (--limited:
//                                    with the token Windows gives an
//                                    administrator's programs under UAC,
//                                    without administrator rights), waits
//                                    for it, and prints its process id, its
//                                    exit code and how many processes of
//                                    the same program it ran meanwhile
//   installer_probe run --limited --held-at-first-plugin COMMAND
//                                    the same, each of its processes held
//                                    still at its first plug-in until the
//                                    test has taken its file away
//                                    ("paused=PROGRAM"): none can start an
//                                    elevated copy of itself
//   installer_probe started-by CLASS the process of the window of CLASS, the
//                                    process that started it, and whether
//                                    its token is elevated
//   installer_probe hold FILE        keeps FILE open, as a program using it
//                                    does, until ended; prints "held"
//   installer_probe open LNK         starts a shortcut's program as Explorer
//                                    does on a double click (its target,
//                                    arguments, working folder and show
//                                    command), waits for it and ends with
//                                    its exit code
//   installer_probe wizard TEXT      the visible dialogs whose title holds
//                                    TEXT (a wizard and its message boxes):
//                                    each window, its process, and each of
//                                    its controls as the system has it
//                                    (class, id, state, text; a tree's items
//                                    with their check boxes' states)
//   installer_probe walk TEXT STEP... walks the wizard whose title holds TEXT
//                                    through its pages as a person does
//                                    (WalkWizard below)
//   installer_probe keys TEXT KEY... brings the dialog whose title holds
//                                    TEXT to the front (a message box before
//                                    its wizard) and types KEY... to it as
//                                    the keyboard does: enter, space, tab,
//                                    up, down, left, right, escape
//
// Exit code 0, or 1 with a message on standard error.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "icon_group.h"

namespace {

void Print(const std::wstring& line)
{
    const std::wstring text = line + L"\n";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), bytes.data(), size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

int Fail(const char* what)
{
    std::fprintf(stderr, "installer_probe: %s (error %lu)\n", what, GetLastError());
    return 1;
}

int Folders()
{
    const struct {
        const wchar_t* name;
        const KNOWNFOLDERID& id;
    } folders[] = {{L"LocalAppData", FOLDERID_LocalAppData},
                   {L"RoamingAppData", FOLDERID_RoamingAppData},
                   {L"Programs", FOLDERID_Programs},
                   {L"Desktop", FOLDERID_Desktop},
                   {L"CommonPrograms", FOLDERID_CommonPrograms},
                   {L"PublicDesktop", FOLDERID_PublicDesktop},
                   {L"ProgramFiles", FOLDERID_ProgramFiles}};
    for (const auto& folder : folders) {
        PWSTR path = nullptr;
        if (FAILED(SHGetKnownFolderPath(folder.id, KF_FLAG_DONT_VERIFY, nullptr, &path)))
            return Fail("a known folder is missing");
        Print(std::wstring(folder.name) + L"=" + path);
        CoTaskMemFree(path);
    }
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    std::wstring folder = temp;
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    Print(L"Temp=" + folder);
    return 0;
}

struct Link {
    std::wstring target, arguments, folder, icon;
    int iconIndex = 0;
    int show = SW_SHOWNORMAL;
};

// What the shortcut in `file` says; false if it cannot be read.
bool ReadLink(const wchar_t* file, Link& link)
{
    IShellLinkW* shellLink = nullptr;
    IPersistFile* persist = nullptr;
    bool read = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&shellLink))) &&
                SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
                SUCCEEDED(persist->Load(file, STGM_READ));
    wchar_t text[MAX_PATH * 2] = {};
    if (read && SUCCEEDED(shellLink->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) {
        link.target = text;
        text[0] = 0;
        shellLink->GetArguments(text, MAX_PATH * 2);
        link.arguments = text;
        text[0] = 0;
        shellLink->GetWorkingDirectory(text, MAX_PATH * 2);
        link.folder = text;
        text[0] = 0;
        shellLink->GetIconLocation(text, MAX_PATH * 2, &link.iconIndex);
        link.icon = text;
        shellLink->GetShowCmd(&link.show);
        // The show command as the file keeps it (the header's ShowCommand,
        // at 0x3C), which Explorer starts the program with; Wine's
        // IShellLink gives SW_SHOWNORMAL whatever the file says.
        const HANDLE handle =
            CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            DWORD header[0x4C / 4] = {};
            DWORD read = 0;
            if (ReadFile(handle, header, sizeof header, &read, nullptr) && read == sizeof header &&
                header[0] == 0x4C)
                link.show = int(header[0x3C / 4]);
            CloseHandle(handle);
        }
    } else {
        read = false;
    }
    if (persist)
        persist->Release();
    if (shellLink)
        shellLink->Release();
    return read;
}

int Shortcut(const wchar_t* file)
{
    Link link;
    if (!ReadLink(file, link))
        return Fail("the shortcut cannot be read");
    Print(L"target=" + link.target);
    Print(L"arguments=" + link.arguments);
    Print(L"folder=" + link.folder);
    Print(L"icon=" + link.icon + L"," + std::to_wstring(link.iconIndex));
    Print(L"show=" + std::to_wstring(link.show));
    return 0;
}

std::wstring UninstallKey(const wchar_t* name)
{
    return std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + name;
}

int Entry(const std::wstring& hive, const wchar_t* name)
{
    HKEY root = hive == L"HKLM" ? HKEY_LOCAL_MACHINE : hive == L"HKCU" ? HKEY_CURRENT_USER : nullptr;
    if (!root)
        return Fail("the hive is HKCU or HKLM");
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, UninstallKey(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        Print(L"missing");
        return 0;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t value[256];
        DWORD valueSize = 256, type = 0, dataSize = 0;
        if (RegEnumValueW(key, i, value, &valueSize, nullptr, &type, nullptr, &dataSize) != ERROR_SUCCESS)
            break;
        std::vector<BYTE> data(dataSize + sizeof(wchar_t));
        valueSize = 256;
        RegEnumValueW(key, i, value, &valueSize, nullptr, &type, data.data(), &dataSize);
        if (type == REG_DWORD)
            Print(std::wstring(value) + L"=#" + std::to_wstring(*reinterpret_cast<DWORD*>(data.data())));
        else if (type == REG_SZ || type == REG_EXPAND_SZ)
            Print(std::wstring(value) + L"=" + reinterpret_cast<wchar_t*>(data.data()));
        else
            Print(std::wstring(value) + L"=(type " + std::to_wstring(type) + L")");
    }
    RegCloseKey(key);
    return 0;
}

int Entries(const wchar_t* displayName)
{
    int count = 0;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY uninstall = nullptr;
        if (RegOpenKeyExW(root, UninstallKey(L"").c_str(), 0, KEY_READ, &uninstall) != ERROR_SUCCESS)
            continue;
        for (DWORD i = 0;; ++i) {
            wchar_t sub[256];
            DWORD subSize = 256;
            if (RegEnumKeyExW(uninstall, i, sub, &subSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            wchar_t name[512];
            DWORD size = sizeof(name);
            if (RegGetValueW(uninstall, sub, L"DisplayName", RRF_RT_REG_SZ, nullptr, name, &size) ==
                    ERROR_SUCCESS &&
                std::wstring(name) == displayName)
                ++count;
        }
        RegCloseKey(uninstall);
    }
    Print(L"entries=" + std::to_wstring(count));
    return 0;
}

int Resources(const wchar_t* file)
{
    HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return Fail("the program cannot be read");
    const std::wstring group = FirstIconGroup(module);
    HRSRC found = group.empty() ? nullptr : FindResourceW(module, group.c_str(), RT_GROUP_ICON);
    if (!found)
        return Fail("the program has no icon");
    const auto* icons = static_cast<const IconGroupHeader*>(LockResource(LoadResource(module, found)));
    const auto* entries = reinterpret_cast<const IconGroupEntry*>(icons + 1);
    for (WORD i = 0; i < icons->count; ++i) {
        const IconGroupEntry& entry = entries[i];
        Print(L"icon=" + std::to_wstring(entry.width ? entry.width : 256) + L"x" +
              std::to_wstring(entry.height ? entry.height : 256) + L"," + std::to_wstring(entry.bytes));
    }
    // The version, in English and in Russian (a resource each), in
    // whichever code page it was written for (Unicode, Western, Cyrillic).
    const struct {
        const wchar_t* name;
        WORD id;
    } languages[] = {{L"0409", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)},
                     {L"0419", MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA)}};
    for (const auto& language : languages) {
        HRSRC resource = FindResourceExW(module, RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO), language.id);
        if (!resource)
            continue;
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, resource)));
        std::vector<BYTE> version(data, data + SizeofResource(module, resource));
        for (const wchar_t* codePage : {L"04b0", L"04e4", L"04e3"}) {
            for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription"}) {
                const std::wstring path =
                    std::wstring(L"\\StringFileInfo\\") + language.name + codePage + L"\\" + name;
                wchar_t* value = nullptr;
                UINT length = 0;
                if (VerQueryValueW(version.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
                    Print(std::wstring(language.name) + L":" + name + L"=" + value);
            }
        }
    }
    FreeLibrary(module);
    return 0;
}

// The execution level and uiAccess of a program's manifest, as Windows
// reads them into the program's activation context when it starts it.
int Manifest(const wchar_t* file)
{
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = file;
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    const HANDLE context = CreateActCtxW(&request);
    if (context == INVALID_HANDLE_VALUE) {
        Print(L"manifest=none");
        return 0;
    }
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
    SIZE_T size = 0;
    const BOOL read = QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &level,
                                   sizeof level, &size);
    ReleaseActCtx(context);
    if (!read)
        return Fail("the manifest's execution level cannot be read");
    const wchar_t* names[] = {L"unspecified", L"asInvoker", L"highestAvailable", L"requireAdministrator"};
    Print(std::wstring(L"level=") +
          (level.RunLevel >= 0 && level.RunLevel <= ACTCTX_RUN_LEVEL_REQUIRE_ADMIN ? names[level.RunLevel]
                                                                                 : L"?"));
    Print(std::wstring(L"uiAccess=") + (level.UiAccess ? L"true" : L"false"));
    return 0;
}

// The subsystem of a program, from its PE header as the loader reads it.
int Subsystem(const wchar_t* file)
{
    const HANDLE handle = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Fail("the program cannot be read");
    std::vector<BYTE> head(4096);
    DWORD read = 0;
    ReadFile(handle, head.data(), DWORD(head.size()), &read, nullptr);
    CloseHandle(handle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(head.data());
    if (read < sizeof(IMAGE_DOS_HEADER) || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 ||
        DWORD(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64) > read)
        return Fail("not a program");
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(head.data() + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return Fail("not a 64-bit program");
    switch (nt->OptionalHeader.Subsystem) {
    case IMAGE_SUBSYSTEM_WINDOWS_GUI: Print(L"subsystem=windows"); break;
    case IMAGE_SUBSYSTEM_WINDOWS_CUI: Print(L"subsystem=console"); break;
    default: Print(L"subsystem=" + std::to_wstring(nt->OptionalHeader.Subsystem)); break;
    }
    return 0;
}

std::wstring FileNameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    CharLowerBuffW(name.data(), DWORD(name.size()));
    return name;
}

// The token Windows gives the programs an administrator starts under UAC:
// the filtered one, without administrator rights.  nullptr when this
// process has no such token (it was started that way already).
HANDLE LimitedToken()
{
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY, &own))
        return nullptr;
    TOKEN_ELEVATION_TYPE type{};
    DWORD size = 0;
    HANDLE limited = nullptr;
    if (GetTokenInformation(own, TokenElevationType, &type, sizeof type, &size) &&
        type == TokenElevationTypeFull) {
        TOKEN_LINKED_TOKEN linked{};
        if (GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size)) {
            if (!DuplicateTokenEx(linked.LinkedToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                                  &limited))
                limited = nullptr;
            CloseHandle(linked.LinkedToken);
        }
    }
    CloseHandle(own);
    return limited;
}

// The processes of the program `program` in the job, counted into `seen`.
void CountInstances(HANDLE job, const std::wstring& program, std::set<DWORD>& seen)
{
    union {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        BYTE bytes[sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + 64 * sizeof(ULONG_PTR)];
    } ids{};
    ids.list.NumberOfAssignedProcesses = 64;
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr))
        return;
    for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList && i < 64; ++i) {
        const DWORD id = DWORD(ids.list.ProcessIdList[i]);
        if (seen.count(id))
            continue;
        const HANDLE other = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
        if (!other)
            continue;
        wchar_t name[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(other, 0, name, &size) && FileNameOf(name) == program)
            seen.insert(id);
        CloseHandle(other);
    }
}

std::wstring PathOfHandle(HANDLE file)
{
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD length = GetFinalPathNameByHandleW(file, path, MAX_PATH * 2, 0);
    std::wstring text(path, length < MAX_PATH * 2 ? length : 0);
    if (text.rfind(L"\\\\?\\", 0) == 0)
        text = text.substr(4);
    return text;
}

// Runs the command and its processes as a debugger, so that each is held
// still once it has begun to run its own code (its first plug-in,
// System.dll, loaded): then "paused=PROGRAM" is printed, and the process
// goes on once PROGRAM's file is gone (taken away by the test).  A program
// whose file is gone cannot be started again: an elevated copy of it does
// not start, as when Windows' prompt is refused.  Returns when the first
// process has ended.
void RunHeldAtFirstPlugin(const PROCESS_INFORMATION& first, HANDLE job, const std::wstring& program,
                          std::set<DWORD>& instances)
{
    std::map<DWORD, std::wstring> images;
    std::set<DWORD> held, running;
    for (bool ended = false; !ended;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, 20)) {
            CountInstances(job, program, instances);
            continue;
        }
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT: {
            wchar_t name[MAX_PATH * 2] = {};
            DWORD size = MAX_PATH * 2;
            if (QueryFullProcessImageNameW(event.u.CreateProcessInfo.hProcess, 0, name, &size))
                images[event.dwProcessId] = name;
            running.insert(event.dwProcessId);
            if (event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        }
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile) {
                const std::wstring dll = FileNameOf(PathOfHandle(event.u.LoadDll.hFile));
                CloseHandle(event.u.LoadDll.hFile);
                if (dll == L"system.dll" && !held.count(event.dwProcessId)) {
                    held.insert(event.dwProcessId);
                    const std::wstring image = images[event.dwProcessId];
                    Print(L"paused=" + image);
                    for (int tries = 0; tries < 6000 && GetFileAttributesW(image.c_str()) != INVALID_FILE_ATTRIBUTES;
                         ++tries)
                        Sleep(10);
                }
            }
            break;
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            running.erase(event.dwProcessId);
            ended = event.dwProcessId == first.dwProcessId;
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    for (DWORD id : running)
        DebugActiveProcessStop(id);
}

int Run(wchar_t* commandLine, bool limited, bool heldAtFirstPlugin)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // Every process it starts stays in the job: counted, and waited for.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    const HANDLE token = limited ? LimitedToken() : nullptr;
    if (limited && !token)
        return Fail("no token without administrator rights");
    const DWORD flags = CREATE_SUSPENDED | (heldAtFirstPlugin ? DEBUG_PROCESS : 0);
    const BOOL started =
        token ? CreateProcessAsUserW(token, nullptr, commandLine, nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                                     &startup, &process)
              : CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                               &process);
    if (token)
        CloseHandle(token);
    if (!started)
        return Fail("the command cannot be started");
    if (heldAtFirstPlugin)
        DebugSetProcessKillOnExit(FALSE);
    AssignProcessToJobObject(job, process.hProcess);
    std::wstring image(MAX_PATH, L'\0');
    DWORD length = MAX_PATH;
    if (QueryFullProcessImageNameW(process.hProcess, 0, image.data(), &length))
        image.resize(length);
    const std::wstring program = FileNameOf(image);
    Print(L"pid=" + std::to_wstring(process.dwProcessId));
    ResumeThread(process.hThread);
    // The processes of the same program seen in the job, until it ends.
    std::set<DWORD> instances{process.dwProcessId};
    if (heldAtFirstPlugin)
        RunHeldAtFirstPlugin(process, job, program, instances);
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT)
        CountInstances(job, program, instances);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(job);
    Print(L"exit=" + std::to_wstring(exitCode));
    Print(L"instances=" + std::to_wstring(instances.size()));
    return 0;
}

// Who started the program whose window has the class `className`, and
// with what rights: its process, the process that started it, and whether
// its token is elevated.
int StartedBy(const wchar_t* className)
{
    const HWND window = FindWindowW(className, nullptr);
    if (!window)
        return Fail("no such window");
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    Print(L"pid=" + std::to_wstring(processId));
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == processId)
            Print(L"parent=" + std::to_wstring(entry.th32ParentProcessID));
    CloseHandle(snapshot);
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    HANDLE token = nullptr;
    if (process && OpenProcessToken(process, TOKEN_QUERY, &token)) {
        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        if (GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size))
            Print(std::wstring(L"elevated=") + (elevation.TokenIsElevated ? L"1" : L"0"));
        CloseHandle(token);
    }
    if (process)
        CloseHandle(process);
    return 0;
}

// A message to another program's window, answered within two seconds or
// taken as 0: a program whose window does not answer (an installer
// waiting for its elevated copy) never holds the probe up.
LRESULT Ask(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &result))
        return 0;
    return LRESULT(result);
}

std::wstring TextOf(HWND hwnd)
{
    std::wstring text(4096, L'\0');
    text.resize(Ask(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    std::wstring flat;
    for (wchar_t c : text) {
        if (c == L'\r')
            continue;
        flat += c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
    }
    return flat;
}

std::wstring ClassOf(HWND hwnd)
{
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// The visible dialogs whose titles hold `title`, message boxes first.
std::vector<HWND> Dialogs(const std::wstring& title)
{
    struct Search {
        std::wstring title;
        std::vector<HWND> boxes, wizards;
    } search{title, {}, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM out) -> BOOL {
            auto* s = reinterpret_cast<Search*>(out);
            if (!IsWindowVisible(hwnd) || ClassOf(hwnd) != L"#32770")
                return TRUE;
            wchar_t caption[256] = {};
            GetWindowTextW(hwnd, caption, 256);
            if (std::wstring(caption).find(s->title) == std::wstring::npos)
                return TRUE;
            // A wizard holds its page, a dialog of its own.
            if (FindWindowExW(hwnd, nullptr, L"#32770", nullptr))
                s->wizards.push_back(hwnd);
            else
                s->boxes.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    search.boxes.insert(search.boxes.end(), search.wizards.begin(), search.wizards.end());
    return search.boxes;
}

// The items of another process's tree view: their texts, read through a
// buffer in that process, and their check boxes' state images.
void PrintTreeItems(HWND tree)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(tree, &processId);
    const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    BYTE* remote = process ? static_cast<BYTE*>(VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE))
                           : nullptr;
    for (auto item = reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); item;
         item = reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                         reinterpret_cast<LPARAM>(item)))) {
        std::wstring text;
        if (remote) {
            TVITEMW request{};
            request.mask = TVIF_TEXT | TVIF_HANDLE;
            request.hItem = item;
            request.pszText = reinterpret_cast<wchar_t*>(remote + 512);
            request.cchTextMax = 1024;
            WriteProcessMemory(process, remote, &request, sizeof request, nullptr);
            if (Ask(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote))) {
                wchar_t buffer[1024] = {};
                ReadProcessMemory(process, remote + 512, buffer, sizeof buffer - sizeof(wchar_t), nullptr);
                text = buffer;
            }
        }
        const LRESULT state = Ask(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item),
                                           TVIS_STATEIMAGEMASK | TVIS_SELECTED);
        Print(L"item=" + std::to_wstring((state & TVIS_STATEIMAGEMASK) >> 12) +
              ((state & TVIS_SELECTED) ? L" selected " : L" ") + text);
    }
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    if (process)
        CloseHandle(process);
}

int Wizard(const std::wstring& title)
{
    for (HWND dialog : Dialogs(title)) {
        DWORD processId = 0;
        const DWORD thread = GetWindowThreadProcessId(dialog, &processId);
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        GetGUIThreadInfo(thread, &gui);
        Print(L"window=" + TextOf(dialog));
        Print(L"process=" + std::to_wstring(processId));
        std::vector<HWND> controls;
        EnumChildWindows(
            dialog,
            [](HWND hwnd, LPARAM out) -> BOOL {
                reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&controls));
        for (HWND control : controls) {
            if (!IsWindowVisible(control))
                continue;
            const std::wstring kind = ClassOf(control);
            std::wstring state;
            if (!IsWindowEnabled(control))
                state += L" disabled";
            if (control == gui.hwndFocus)
                state += L" focused";
            if (kind == L"Button" && Ask(control, BM_GETCHECK, 0, 0) == BST_CHECKED)
                state += L" checked";
            Print(L"control=" + kind + L" " + std::to_wstring(GetDlgCtrlID(control)) + state + L" " +
                  TextOf(control));
            if (kind == WC_TREEVIEWW)
                PrintTreeItems(control);
        }
    }
    return 0;
}

// Types KEYS to the dialog `target` as the keyboard does, once it is in
// front and a control of it has the keyboard focus, as a person waits for a
// window to come up (the elevated copy's wizard comes up behind).
bool Type(HWND target, const std::vector<std::wstring>& keys)
{
    const std::map<std::wstring, WORD> names = {
        {L"enter", VK_RETURN}, {L"space", VK_SPACE}, {L"tab", VK_TAB},     {L"up", VK_UP},
        {L"down", VK_DOWN},    {L"left", VK_LEFT},   {L"right", VK_RIGHT}, {L"escape", VK_ESCAPE}};
    for (int tries = 0; GetForegroundWindow() != target; ++tries) {
        if (tries == 600 || !IsWindow(target))
            return false;
        SetForegroundWindow(target);
        Sleep(10);
    }
    const DWORD thread = GetWindowThreadProcessId(target, nullptr);
    for (int tries = 0;; ++tries) {
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        if (GetGUIThreadInfo(thread, &gui) && gui.hwndFocus &&
            (gui.hwndFocus == target || IsChild(target, gui.hwndFocus)))
            break;
        if (tries == 600)
            return false;
        Sleep(10);
    }
    for (const std::wstring& name : keys) {
        const auto key = names.find(name);
        if (key == names.end())
            return false;
        INPUT press[2] = {};
        for (INPUT& input : press) {
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = key->second;
        }
        press[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, press, sizeof(INPUT));
    }
    return true;
}

int Keys(const std::wstring& title, int count, wchar_t** keys)
{
    const std::vector<HWND> dialogs = Dialogs(title);
    if (dialogs.empty())
        return Fail("no such dialog");
    return Type(dialogs.front(), std::vector<std::wstring>(keys, keys + count)) ? 0 : Fail("the keys were not typed");
}

// --- The wizard walked as a person walks it ------------------------------------------

// A control of a dialog as the system has it.
struct Control {
    HWND hwnd = nullptr;
    std::wstring kind, text;
    int id = 0;
    bool enabled = true, focused = false, checked = false;
};

// The dialogs whose titles hold a text: a wizard's page, or a message box.
struct Dialog {
    HWND hwnd = nullptr;
    std::wstring title;
    bool box = false;
    std::vector<Control> controls;

    const Control* Find(const std::wstring& kind, int id) const
    {
        for (const Control& control : controls)
            if (control.kind == kind && control.id == id)
                return &control;
        return nullptr;
    }
    bool Has(const std::wstring& kind, int id) const { return Find(kind, id) != nullptr; }
    std::wstring Text(const std::wstring& kind, int id) const
    {
        const Control* control = Find(kind, id);
        return control ? control->text : L"";
    }
};

std::vector<Dialog> Look(const std::wstring& title)
{
    std::vector<Dialog> found;
    for (HWND hwnd : Dialogs(title)) {
        Dialog dialog;
        dialog.hwnd = hwnd;
        dialog.title = TextOf(hwnd);
        dialog.box = !FindWindowExW(hwnd, nullptr, L"#32770", nullptr);
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &gui);
        std::vector<HWND> children;
        EnumChildWindows(
            hwnd,
            [](HWND child, LPARAM out) -> BOOL {
                reinterpret_cast<std::vector<HWND>*>(out)->push_back(child);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&children));
        for (HWND child : children) {
            if (!IsWindowVisible(child))
                continue;
            Control control;
            control.hwnd = child;
            control.kind = ClassOf(child);
            control.id = GetDlgCtrlID(child);
            control.text = TextOf(child);
            control.enabled = IsWindowEnabled(child);
            control.focused = child == gui.hwndFocus;
            control.checked = control.kind == L"Button" && Ask(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
            dialog.controls.push_back(control);
        }
        found.push_back(dialog);
    }
    return found;
}

// The pages, told by their controls (the same in every language).
enum class Page { None, Box, Welcome, Scope, Components, Folder, Stopped, Finish, Confirm, Done, Other };

Page PageOf(const Dialog& dialog)
{
    if (dialog.box)
        return Page::Box;
    const Control* next = dialog.Find(L"Button", 1);
    const Control* cancel = dialog.Find(L"Button", 2);
    // (The scope page's labels follow its choices' 1200 and 1201.)
    if (dialog.Has(L"Button", 1200) && dialog.Has(L"Button", 1201))
        return Page::Scope;
    if (dialog.Has(L"Button", 1203))
        return Page::Finish;
    if (dialog.Has(L"Static", 1202))
        return Page::Welcome;
    if (dialog.Has(WC_TREEVIEWW, 1032))
        return Page::Components;
    if (dialog.Has(L"Edit", 1019))
        return Page::Folder;
    if (dialog.Has(L"Edit", 1000))
        return Page::Confirm;
    if (dialog.Has(L"msctls_progress32", 1004) && next && cancel) {
        if (next->enabled && !cancel->enabled)
            return Page::Done;
        if (cancel->enabled && cancel->focused)
            return Page::Stopped;
    }
    return Page::Other;
}

class Walk {
public:
    explicit Walk(std::wstring title) : title_(std::move(title)) {}

    // The first dialog (message boxes first) showing `page`, waited for a
    // minute at most; nullptr and what was shown otherwise.
    bool WaitFor(Page page, Dialog& out, bool (*ready)(const Dialog&) = nullptr)
    {
        for (const ULONGLONG end = GetTickCount64() + 60000; GetTickCount64() < end; Sleep(100))
            for (const Dialog& dialog : Look(title_))
                if (PageOf(dialog) == page && (!ready || ready(dialog))) {
                    out = dialog;
                    return true;
                }
        return false;
    }

    // Keys typed to the dialog; pressed again should it still show `page` ten
    // seconds later (a key lost as a wizard came up).
    bool Press(const Dialog& dialog, Page page, const std::vector<std::wstring>& keys)
    {
        if (!Type(dialog.hwnd, keys))
            return false;
        for (const ULONGLONG end = GetTickCount64() + 10000; GetTickCount64() < end;) {
            Sleep(100);
            if (!IsWindow(dialog.hwnd) || !StillShows(dialog.hwnd, page))
                return true;
        }
        Type(dialog.hwnd, keys);
        return true;
    }

    void Shown() const
    {
        for (const Dialog& dialog : Look(title_)) {
            Print(L"shown-window=" + dialog.title);
            for (const Control& control : dialog.controls)
                if (!control.text.empty())
                    Print(L"shown-control=" + control.kind + L" " + std::to_wstring(control.id) + L" " + control.text);
        }
    }

private:
    bool StillShows(HWND hwnd, Page page) const
    {
        for (const Dialog& dialog : Look(title_))
            if (dialog.hwnd == hwnd)
                return PageOf(dialog) == page;
        return false;
    }
    std::wstring title_;
};

bool NextReady(const Dialog& dialog)
{
    const Control* next = dialog.Find(L"Button", 1);
    return next && next->enabled;
}
bool NextDisabled(const Dialog& dialog)
{
    const Control* next = dialog.Find(L"Button", 1);
    return next && !next->enabled;
}
bool NextFocused(const Dialog& dialog)
{
    const Control* next = dialog.Find(L"Button", 1);
    return next && next->enabled && next->focused;
}
bool ScopeChosen(const Dialog& dialog)
{
    for (int id : {1200, 1201}) {
        const Control* choice = dialog.Find(L"Button", id);
        if (choice && choice->checked)
            return true;
    }
    return false;
}
bool RunBoxFocused(const Dialog& dialog)
{
    const Control* box = dialog.Find(L"Button", 1203);
    return box && box->focused;
}

void PrintItems(const Dialog& dialog, const std::wstring& name)
{
    for (const Control& control : dialog.controls) {
        if (control.kind != WC_TREEVIEWW)
            continue;
        // PrintTreeItems prints "item=STATE [selected ]TEXT".
        Print(name + L"=begin");
        PrintTreeItems(control.hwnd);
    }
}

// Walks the wizard whose title holds TITLE through STEPS, each waiting for
// its page, printing what the page shows, and typing what a person types:
//   welcome            the welcome page: "caption=", "welcome=" its text; Next
//   read-welcome       the same, without leaving it
//   scope=me|everyone  the scope page: "scope-start=" the choice it starts
//                      at, "scope-text=" each of its texts; the choice made
//                      with the arrow keys, Next
//   read-scope         "scope-choice=" each choice's text, without leaving
//   yes | no           a question: "question=" its text, answered
//   ok | cancel        a message: "message=" its text; Enter, or Escape
//   components[=space] the components: their items; Space on the first and
//                      down to the next, then their items again; Next
//   folder             the folder page: "folder=" the folder proposed; Next
//   read-folder        the same, and "next=enabled|disabled" (waiting up to a
//                      minute for it to be disabled), without leaving
//   finish=play|leave  the finish page: "run-box=checked|unchecked"; the box
//                      left ticked (play) or unticked (leave); Finish
//   stopped            an installation that stopped: "header=" what it says;
//                      Cancel, and Enter on the question that may follow
//   confirm            the uninstaller's first page; Uninstall
//   done               the uninstaller's last page; Close
// Each step that is not shown within a minute fails the walk: "failed=STEP"
// and what was shown instead.
int WalkWizard(const std::wstring& title, int count, wchar_t** steps)
{
    Walk walk(title);
    for (int i = 0; i < count; ++i) {
        const std::wstring step = steps[i];
        const size_t equals = step.find(L'=');
        const std::wstring name = step.substr(0, equals);
        const std::wstring how = equals == std::wstring::npos ? L"" : step.substr(equals + 1);
        Dialog dialog;
        bool done = false;
        if (name == L"welcome" || name == L"read-welcome") {
            if (walk.WaitFor(Page::Welcome, dialog, NextFocused)) {
                Print(L"caption=" + dialog.title);
                Print(L"welcome=" + dialog.Text(L"Static", 1202));
                done = name == L"read-welcome" || walk.Press(dialog, Page::Welcome, {L"enter"});
            }
        } else if (name == L"scope" || name == L"read-scope") {
            if (walk.WaitFor(Page::Scope, dialog, ScopeChosen)) {
                Print(std::wstring(L"scope-start=") + (dialog.Find(L"Button", 1201)->checked ? L"everyone" : L"me"));
                for (const Control& control : dialog.controls)
                    if (control.kind == L"Static" && !control.text.empty() && control.id >= 1200 &&
                        control.id < 1250)
                        Print(L"scope-text=" + control.text);
                Print(L"scope-choice=" + dialog.Text(L"Button", 1200));
                Print(L"scope-choice=" + dialog.Text(L"Button", 1201));
                if (name == L"read-scope") {
                    done = true;
                } else {
                    const int wanted = how == L"everyone" ? 1201 : 1200;
                    // The arrow keys move the choice once one of the two has
                    // the focus (Tab brings it there from the buttons).
                    for (const ULONGLONG end = GetTickCount64() + 60000; !done && GetTickCount64() < end;) {
                        for (const Dialog& now : Look(title)) {
                            if (now.hwnd != dialog.hwnd || !now.Find(L"Button", wanted))
                                continue;
                            const Control* other = now.Find(L"Button", wanted == 1201 ? 1200 : 1201);
                            if (now.Find(L"Button", wanted)->checked)
                                done = true;
                            else if (other && other->focused)
                                Type(dialog.hwnd, {wanted == 1201 ? L"down" : L"up"});
                            else
                                Type(dialog.hwnd, {L"tab"});
                        }
                        if (!done)
                            Sleep(200);
                    }
                    done = done && walk.Press(dialog, Page::Scope, {L"enter"});
                }
            }
        } else if (name == L"yes" || name == L"no") {
            if (walk.WaitFor(Page::Box, dialog)) {
                Print(L"question=" + dialog.Text(L"Static", 65535));
                // Yes has the focus at first; Tab moves it to No.
                std::vector<std::wstring> keys;
                if (name == L"no")
                    keys.push_back(L"tab");
                keys.push_back(L"enter");
                done = walk.Press(dialog, Page::Box, keys);
            }
        } else if (name == L"ok" || name == L"cancel") {
            if (walk.WaitFor(Page::Box, dialog)) {
                Print(L"message=" + dialog.Text(L"Static", 65535));
                done = walk.Press(dialog, Page::Box, {name == L"ok" ? L"enter" : L"escape"});
            }
        } else if (name == L"components") {
            if (walk.WaitFor(Page::Components, dialog, NextReady)) {
                PrintItems(dialog, L"components");
                if (how == L"space") {
                    Type(dialog.hwnd, {L"space", L"down"});
                    Sleep(500);
                    for (Dialog& now : walk.WaitFor(Page::Components, dialog, NextReady) ? std::vector<Dialog>{dialog}
                                                                                          : std::vector<Dialog>{})
                        PrintItems(now, L"components-after-space");
                }
                done = walk.Press(dialog, Page::Components, {L"enter"});
            }
        } else if (name == L"folder") {
            if (walk.WaitFor(Page::Folder, dialog, NextReady)) {
                Print(L"folder=" + dialog.Text(L"Edit", 1019));
                done = walk.Press(dialog, Page::Folder, {L"enter"});
            }
        } else if (name == L"read-folder") {
            if (walk.WaitFor(Page::Folder, dialog)) {
                // The page weighs the folder it shows a moment after it
                // comes up: Next is read once it has been disabled, or as
                // it stands when that never comes.
                if (!walk.WaitFor(Page::Folder, dialog, NextDisabled))
                    walk.WaitFor(Page::Folder, dialog);
                Print(L"folder=" + dialog.Text(L"Edit", 1019));
                const Control* next = dialog.Find(L"Button", 1);
                Print(std::wstring(L"next=") + (next && next->enabled ? L"enabled" : L"disabled"));
                done = true;
            }
        } else if (name == L"finish") {
            if (walk.WaitFor(Page::Finish, dialog, RunBoxFocused)) {
                const bool ticked = dialog.Find(L"Button", 1203)->checked;
                Print(std::wstring(L"run-box=") + (ticked ? L"checked" : L"unchecked"));
                if (ticked != (how == L"play"))
                    Type(dialog.hwnd, {L"space"});
                done = walk.Press(dialog, Page::Finish, {L"enter"});
            }
        } else if (name == L"stopped") {
            if (walk.WaitFor(Page::Stopped, dialog)) {
                Print(L"header=" + dialog.Text(L"Static", 1037));
                done = walk.Press(dialog, Page::Stopped, {L"enter"});
                // Leaving may be asked about.
                for (int tries = 0; tries < 50; ++tries) {
                    const std::vector<Dialog> now = Look(title);
                    if (now.empty())
                        break;
                    if (PageOf(now.front()) == Page::Box) {
                        Type(now.front().hwnd, {L"enter"});
                        break;
                    }
                    Sleep(100);
                }
            }
        } else if (name == L"confirm") {
            if (walk.WaitFor(Page::Confirm, dialog, NextFocused))
                done = walk.Press(dialog, Page::Confirm, {L"enter"});
        } else if (name == L"done") {
            if (walk.WaitFor(Page::Done, dialog, NextFocused))
                done = walk.Press(dialog, Page::Done, {L"enter"});
        }
        if (!done) {
            Print(L"failed=" + step);
            walk.Shown();
            return 1;
        }
        Print(L"passed=" + step);
    }
    return 0;
}

int Close(const wchar_t* className)
{
    const HWND window = FindWindowW(className, nullptr);
    if (!window)
        return Fail("no such window");
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    PostMessageW(window, WM_CLOSE, 0, 0);
    const bool ended = process && WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
    if (process)
        CloseHandle(process);
    return ended ? 0 : Fail("the program did not end");
}

int Hold(const wchar_t* file)
{
    const HANDLE handle = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Fail("the file cannot be opened");
    Print(L"held");
    Sleep(INFINITE);
    return 0;
}

int Open(const wchar_t* file)
{
    Link link;
    if (!ReadLink(file, link))
        return Fail("the shortcut cannot be read");
    std::wstring commandLine = L"\"" + link.target + L"\"";
    if (!link.arguments.empty())
        commandLine += L" " + link.arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = WORD(link.show);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(link.target.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        link.folder.empty() ? nullptr : link.folder.c_str(), &startup, &process))
        return Fail("the shortcut's program cannot be started");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    return int(exitCode);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"folders" && argc == 2)
        return Folders();
    if (command == L"shortcut" && argc == 3)
        return Shortcut(argv[2]);
    if (command == L"entry" && argc == 4)
        return Entry(argv[2], argv[3]);
    if (command == L"entries" && argc == 3)
        return Entries(argv[2]);
    if (command == L"resources" && argc == 3)
        return Resources(argv[2]);
    if (command == L"manifest" && argc == 3)
        return Manifest(argv[2]);
    if (command == L"subsystem" && argc == 3)
        return Subsystem(argv[2]);
    if (command == L"window" && argc == 3) {
        Print(FindWindowW(argv[2], nullptr) ? L"1" : L"0");
        return 0;
    }
    if (command == L"close" && argc == 3)
        return Close(argv[2]);
    if (command == L"run" && argc == 3)
        return Run(argv[2], false, false);
    if (command == L"run" && argc == 4 && std::wstring(argv[2]) == L"--limited")
        return Run(argv[3], true, false);
    if (command == L"run" && argc == 5 && std::wstring(argv[2]) == L"--limited" &&
        std::wstring(argv[3]) == L"--held-at-first-plugin")
        return Run(argv[4], true, true);
    if (command == L"started-by" && argc == 3)
        return StartedBy(argv[2]);
    if (command == L"hold" && argc == 3)
        return Hold(argv[2]);
    if (command == L"open" && argc == 3)
        return Open(argv[2]);
    if (command == L"wizard" && argc == 3)
        return Wizard(argv[2]);
    if (command == L"walk" && argc >= 4)
        return WalkWizard(argv[2], argc - 3, argv + 3);
    if (command == L"keys" && argc >= 4)
        return Keys(argv[2], argc - 3, argv + 3);
    std::fprintf(stderr, "usage: installer_probe folders | shortcut LNK | entry HIVE KEY | entries NAME | "
                         "resources FILE | manifest FILE | subsystem FILE | window CLASS | close CLASS | "
                         "run [--limited [--held-at-first-plugin]] COMMAND | started-by CLASS | hold FILE | "
                         "open LNK | wizard TEXT | walk TEXT STEP... | keys TEXT KEY...\n");
    return 1;
}

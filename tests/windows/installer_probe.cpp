// What installer_test.sh asks Windows (Wine) about an installation, printed
// as UTF-8 lines "name=value" on standard output:
//
//   installer_probe folders          LocalAppData, Programs (the Start
//                                    menu's) and Desktop of the user
//   installer_probe shortcut LNK     a shortcut's target, arguments,
//                                    working folder and icon
//   installer_probe entry KEY        the values of an uninstall entry under
//                                    HKCU\...\Uninstall (REG_DWORD as #N),
//                                    "missing" when there is no such key
//   installer_probe entries NAME     how many uninstall entries, under
//                                    HKCU and HKLM, show NAME
//   installer_probe resources FILE   a program's first icon (width x height,
//                                    bytes) and the strings of its version
//   installer_probe window CLASS     1 while a window of CLASS exists, else 0
//   installer_probe run COMMAND      runs a command line as Windows runs an
//                                    entry's uninstall command, waits, and
//                                    prints its exit code
//   installer_probe hold FILE        keeps FILE open, as a program using it
//                                    does, until ended; prints "held"
//   installer_probe open LNK         starts a shortcut's program as Explorer
//                                    does on a double click (its target,
//                                    arguments, working folder and show
//                                    command), waits for it and ends with
//                                    its exit code
//
// Exit code 0, or 1 with a message on standard error.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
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
                   {L"Programs", FOLDERID_Programs},
                   {L"Desktop", FOLDERID_Desktop}};
    for (const auto& folder : folders) {
        PWSTR path = nullptr;
        if (FAILED(SHGetKnownFolderPath(folder.id, KF_FLAG_DONT_VERIFY, nullptr, &path)))
            return Fail("a known folder is missing");
        Print(std::wstring(folder.name) + L"=" + path);
        CoTaskMemFree(path);
    }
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
    return 0;
}

std::wstring UninstallKey(const wchar_t* name)
{
    return std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + name;
}

int Entry(const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, UninstallKey(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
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

int Run(wchar_t* commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return Fail("the command cannot be started");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    Print(L"exit=" + std::to_wstring(exitCode));
    return 0;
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
    if (command == L"entry" && argc == 3)
        return Entry(argv[2]);
    if (command == L"entries" && argc == 3)
        return Entries(argv[2]);
    if (command == L"resources" && argc == 3)
        return Resources(argv[2]);
    if (command == L"window" && argc == 3) {
        Print(FindWindowW(argv[2], nullptr) ? L"1" : L"0");
        return 0;
    }
    if (command == L"run" && argc == 3)
        return Run(argv[2]);
    if (command == L"hold" && argc == 3)
        return Hold(argv[2]);
    if (command == L"open" && argc == 3)
        return Open(argv[2]);
    std::fprintf(stderr, "usage: installer_probe folders | shortcut LNK | entry KEY | entries NAME | "
                         "resources FILE | window CLASS | run COMMAND | hold FILE | open LNK\n");
    return 1;
}

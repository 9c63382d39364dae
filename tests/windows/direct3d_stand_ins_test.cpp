// The program's stand-ins for Direct3D's entry points
// (app/windows/direct3d_on_demand.cpp, linked into every program with Qt
// linked in) load Direct3D 11 and DXGI only when called, and then only
// from the system folder: a d3d11.dll and a dxgi.dll planted in the
// program's own folder (this test's folder has such; Windows looks there
// first for a plain LoadLibraryW) are never loaded.  A program of its own,
// without Qt: it needs nothing but the stand-ins.  Exit code 0, or 1 with
// each fault named on standard error.
#include <windows.h>
#include <d3d11.h>
#include <dxgi1_3.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

#include "planted_direct3d.h"

namespace {

int faults = 0;

void Fault(const std::wstring& what)
{
    std::fwprintf(stderr, L"FAIL: %ls\n", what.c_str());
    ++faults;
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& letter : text)
        letter = wchar_t(std::towlower(letter));
    return text;
}

// The files of the modules named `name` loaded into this process.
std::vector<std::wstring> ModulesNamed(const std::wstring& name)
{
    std::vector<std::wstring> found;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module))
        if (Lower(module.szModule) == name)
            found.push_back(module.szExePath);
    CloseHandle(snapshot);
    return found;
}

std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

}  // namespace

int wmain()
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    const std::wstring own = Folder(program);
    for (const wchar_t* name : {L"d3d11.dll", L"dxgi.dll"})
        if (GetFileAttributesW((own + L"\\" + name).c_str()) == INVALID_FILE_ATTRIBUTES) {
            Fault(std::wstring(L"no planted ") + name + L" beside the test in " + own);
            return 1;
        }

    // Nothing of Direct3D at start.
    for (const wchar_t* name : {L"d3d11.dll", L"dxgi.dll"})
        for (const std::wstring& module : ModulesNamed(name))
            Fault(std::wstring(name) + L" was loaded before anything called it: " + module);

    IDXGIFactory1* factory1 = nullptr;
    const HRESULT answer1 = CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory1));
    if (answer1 != kPlantedAnswer && SUCCEEDED(answer1) && factory1)
        factory1->Release();
    IDXGIFactory2* factory2 = nullptr;
    const HRESULT answer2 = CreateDXGIFactory2(0, __uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory2));
    if (answer2 != kPlantedAnswer && SUCCEEDED(answer2) && factory2)
        factory2->Release();
    // (No device is asked for: only which DLL answers matters.)
    const HRESULT answer3 = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0,
                                              D3D11_SDK_VERSION, nullptr, nullptr, nullptr);
    if (answer1 == kPlantedAnswer)
        Fault(L"CreateDXGIFactory1 was answered by the dxgi.dll planted beside the program");
    if (answer2 == kPlantedAnswer)
        Fault(L"CreateDXGIFactory2 was answered by the dxgi.dll planted beside the program");
    if (answer3 == kPlantedAnswer)
        Fault(L"D3D11CreateDevice was answered by the d3d11.dll planted beside the program");

    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    for (const wchar_t* name : {L"d3d11.dll", L"dxgi.dll"}) {
        const std::vector<std::wstring> loaded = ModulesNamed(name);
        if (loaded.empty())
            Fault(std::wstring(name) + L" was not loaded when called");
        for (const std::wstring& module : loaded)
            if (Lower(Folder(module)) != Lower(system))
                Fault(std::wstring(name) + L" was loaded from " + module + L", not from the system folder " + system);
    }
    if (faults == 0)
        std::fwprintf(stderr, L"PASS: Direct3D 11 and DXGI loaded when called, from %ls\n", system);
    return faults == 0 ? 0 : 1;
}

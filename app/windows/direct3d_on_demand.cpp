// Direct3D for a program with Qt linked in, which paints with Qt's raster
// engine and never with Direct3D or OpenGL: none of it is loaded at start.
//
// Qt's Windows platform asks Direct3D 9 which graphics card drives the
// screen each time it creates the first top-level window (a work-around for
// OpenGL windows on machines with an AMD and an Intel card, QTBUG-50371).
// This Qt is built without OpenGL, so the answer changes nothing; but the
// question sets up the graphics driver, and under Wine all of OpenGL with
// it (Mesa's software renderer and its threads), before the first frame.
// Direct3DCreate9 here answers it with "no Direct3D 9".
//
// Qt Gui can also draw a window with Direct3D 11 (its RHI), which a widget
// asks for only when it renders with a graphics API itself; the game has
// none.  Its entry points here load d3d11.dll and dxgi.dll from the system
// folder when first called, instead of at start.
//
// Linked into the program as an object file, these definitions come before
// the system's import libraries, whose functions of the same names would
// otherwise make Windows load the DLLs with the program.
#include <windows.h>
#include <d3d11.h>
#include <d3d9.h>
#include <dxgi1_2.h>

namespace {

FARPROC SystemFunction(const wchar_t* library, const char* name)
{
    const HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? GetProcAddress(module, name) : nullptr;
}

template <typename Function>
Function Resolve(const wchar_t* library, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(SystemFunction(library, name)));
}

}  // namespace

extern "C" {

IDirect3D9* WINAPI Direct3DCreate9(UINT)
{
    return nullptr;
}

HRESULT WINAPI D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                                 UINT flags, const D3D_FEATURE_LEVEL* featureLevels, UINT levels,
                                 UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                 ID3D11DeviceContext** context)
{
    static const auto real = Resolve<PFN_D3D11_CREATE_DEVICE>(L"d3d11.dll", "D3D11CreateDevice");
    if (!real)
        return E_NOINTERFACE;
    return real(adapter, driverType, software, flags, featureLevels, levels, sdkVersion, device, featureLevel,
                context);
}

HRESULT WINAPI CreateDXGIFactory1(REFIID id, void** factory)
{
    using Function = HRESULT(WINAPI*)(REFIID, void**);
    static const auto real = Resolve<Function>(L"dxgi.dll", "CreateDXGIFactory1");
    return real ? real(id, factory) : E_NOINTERFACE;
}

HRESULT WINAPI CreateDXGIFactory2(UINT flags, REFIID id, void** factory)
{
    using Function = HRESULT(WINAPI*)(UINT, REFIID, void**);
    static const auto real = Resolve<Function>(L"dxgi.dll", "CreateDXGIFactory2");
    return real ? real(flags, id, factory) : E_NOINTERFACE;
}

}  // extern "C"

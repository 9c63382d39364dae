// A DLL planted beside a program under the names of Direct3D 11's and
// DXGI's (built as d3d11.dll and as dxgi.dll, direct3d_stand_ins_test):
// its entry points answer with a code that no system DLL gives, so a
// program that called it instead of the system's can tell.
#include "planted_direct3d.h"

extern "C" {

__declspec(dllexport) long D3D11CreateDevice(void*, int, void*, unsigned, const void*, unsigned, unsigned, void**,
                                             void*, void**)
{
    return kPlantedAnswer;
}

__declspec(dllexport) long CreateDXGIFactory1(const void*, void**)
{
    return kPlantedAnswer;
}

__declspec(dllexport) long CreateDXGIFactory2(unsigned, const void*, void**)
{
    return kPlantedAnswer;
}

}  // extern "C"

#pragma once
// What the planted d3d11.dll and dxgi.dll answer (planted_direct3d.cpp).
constexpr long kPlantedAnswer = 0x2BAD0D11;

#pragma once
// Windows' layout of an icon group resource, and of an .ico file's
// directory: a header of three words, then an entry per image.  The first
// icon group of a program is the one Explorer, shortcuts and the Start
// menu show.

#include <windows.h>

#include <string>

#pragma pack(push, 2)
struct IconGroupHeader {
    WORD reserved, type, count;
};
// An image in an icon group resource: its icon resource's id.
struct IconGroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
// An image in an .ico file: where in the file it is.
struct IconFileEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    DWORD offset;
};
#pragma pack(pop)

// The name of the module's first icon group as FindResourceW takes it
// ("#7" for a number), or "" when it has none.
inline std::wstring FirstIconGroup(HMODULE module)
{
    std::wstring first;
    EnumResourceNamesW(
        module, RT_GROUP_ICON,
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) -> BOOL {
            auto* result = reinterpret_cast<std::wstring*>(out);
            *result = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name))
                                           : std::wstring(name);
            return FALSE;
        },
        reinterpret_cast<LONG_PTR>(&first));
    return first;
}

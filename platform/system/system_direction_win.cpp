#include "system/system_direction.h"

#include <QChar>
#include <windows.h>

// Windows NT writes right to left where the ANSI code page in force for
// the program holds right-to-left letters.
bool SystemDirection::RightToLeft() { return CodePageIsRightToLeft(GetACP()); }

bool SystemDirection::CodePageIsRightToLeft(unsigned codePage)
{
    char upper[128];
    for (int i = 0; i < 128; ++i)
        upper[i] = static_cast<char>(128 + i);
    wchar_t decoded[128];
    const int count = MultiByteToWideChar(codePage, 0, upper, 128, decoded, 128);
    for (int i = 0; i < count; ++i) {
        const QChar::Direction direction = QChar(static_cast<char16_t>(decoded[i])).direction();
        if (direction == QChar::DirR || direction == QChar::DirAL)
            return true;
    }
    return false;
}

#include "system/screen_metrics.h"

#include <windows.h>

// The logical pixels per inch Windows gives the screen (96 at 100 %, 120
// at 125 %, ...), as a program that draws its own layouts reads it.
int ScreenMetrics::SystemPixelsPerInch()
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return 96;
    const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return ppi > 0 ? ppi : 96;
}

// The layouts' faces are Windows' own ("MS Sans Serif" is the system's
// bitmap sans serif); the font mapper finds them by name.
QFont ScreenMetrics::LayoutFont(const QString& face, int pixelHeight)
{
    QFont font(face);
    font.setPixelSize(pixelHeight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

#include "system/screen_metrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

// The desktop's logical density, as Qt reads it from the display server
// (on X11, Xft.dpi or the screen's size).
int ScreenMetrics::SystemPixelsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

QFont ScreenMetrics::LayoutFont(const QString& face, int pixelHeight)
{
    QFont font(face == QLatin1String("MS Sans Serif") ? QStringLiteral("DejaVu Sans") : face);
    font.setPixelSize(pixelHeight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

#include "system/screen_metrics.h"

// A page's pixels are CSS pixels, 96 to the inch by the definition of
// CSS, whatever the screen beneath: the layout is never scaled for the
// screen's density here (the browser scales the whole page itself).
int ScreenMetrics::SystemPixelsPerInch() { return 96; }

// The layouts' face is Windows' own; DejaVu Sans, pinned by name and
// carried in the program (the page has no system fonts), stands in for it
// with the same text height as on Linux.
QFont ScreenMetrics::LayoutFont(const QString& face, int pixelHeight)
{
    QFont font(face == QLatin1String("MS Sans Serif") ? QStringLiteral("DejaVu Sans") : face);
    font.setPixelSize(pixelHeight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

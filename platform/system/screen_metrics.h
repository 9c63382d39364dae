#pragma once

#include <QFont>
#include <QString>

// What the layout's scaling on load measures: the screen's pixel density
// and the height of a text in a font.
class ScreenMetrics {
public:
    // The screen's logical pixels per inch, or the value set by Override.
    static int PixelsPerInch();
    // Makes PixelsPerInch answer `ppi` (0 returns to the screen's value).
    static void OverridePixelsPerInch(int ppi);
    // The screen's logical pixels per inch as the system reports it
    // (screen_metrics_linux.cpp, screen_metrics_win.cpp).
    static int SystemPixelsPerInch();

    // The font a layout's font face stands for on this system at a
    // character height of `pixelHeight` pixels.  On Windows the face itself;
    // the face the layouts were designed with is not on Linux, where DejaVu
    // Sans, pinned by name, stands in for it with the same text height.
    static QFont LayoutFont(const QString& face, int pixelHeight);

    // The height of the text "0" in `font`, as the layout scaling measures it.
    static int TextHeight(const QFont& font);

    // x * numerator / denominator, rounded to the nearest whole number with
    // halves away from zero.
    static int MulDiv(int x, int numerator, int denominator);
};

#include "system/screen_metrics.h"

#include <QFontMetrics>
#include <cstdlib>

namespace {
int overridePpi = 0;
}

int ScreenMetrics::PixelsPerInch()
{
    return overridePpi > 0 ? overridePpi : SystemPixelsPerInch();
}

void ScreenMetrics::OverridePixelsPerInch(int ppi) { overridePpi = ppi; }

int ScreenMetrics::TextHeight(const QFont& font)
{
    // A line of text is as high as the font's cell: ascent plus descent,
    // whatever the characters.
    return QFontMetrics(font).height();
}

int ScreenMetrics::MulDiv(int x, int numerator, int denominator)
{
    const long long p = static_cast<long long>(x) * numerator;
    if (denominator == 0)
        return -1;  // as the system's MulDiv answers
    const long long q = denominator;
    const long long r = (std::llabs(p) * 2 + std::llabs(q)) / (std::llabs(q) * 2);
    return static_cast<int>(((p < 0) != (q < 0)) ? -r : r);
}

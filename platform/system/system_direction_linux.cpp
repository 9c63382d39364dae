#include "system/system_direction.h"

#include <QLocale>

// The locale's script: Hebrew, Arabic, ... locales write right to left.
bool SystemDirection::RightToLeft() { return QLocale().textDirection() == Qt::RightToLeft; }

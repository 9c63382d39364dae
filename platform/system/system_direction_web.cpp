#include "system/system_direction.h"

#include <QLocale>

// The browser's language (Qt takes its locale from navigator.language):
// Hebrew, Arabic, ... write right to left.
bool SystemDirection::RightToLeft() { return QLocale().textDirection() == Qt::RightToLeft; }

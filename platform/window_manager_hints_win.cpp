#include "window_manager_hints.h"

// Windows keeps an owned window above its owner and activates it when the
// owner is clicked; there is nothing to add.
void WindowManagerHints::MarkModal(QWidget*) {}

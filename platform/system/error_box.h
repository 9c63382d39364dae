#pragma once

#include <QString>

class QWidget;

// The program's message boxes: the error icon, the text and one OK button,
// each system's own (error_box_linux.cpp, error_box_win.cpp).
class ErrorBox {
public:
    // While the event loop runs: a box of `owner` (the window that was
    // active), or of the application when there is none.  The program's
    // windows take no input while it stands; ticks and the rest of the
    // event loop go on.  Returns once OK is pressed or the application is
    // terminated (Dismiss).
    static void Show(QWidget* owner, const QString& caption, const QString& text);
    // Ends the boxes that stand, as the application terminates.
    static void Dismiss();

    // Before the event loop: a box with no owner that blocks all of the
    // program's windows until OK.
    static void ShowUnowned(const QString& caption, const QString& text);
};

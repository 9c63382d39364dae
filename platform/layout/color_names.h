#pragma once

#include <QColor>
#include <string>

// The colour names a stored layout uses: fixed colours (clWhite, ...) and
// the system's colours (clBtnFace, clBtnHighlight, clWindowText, ...),
// which follow the desktop's palette.
class ColorNames {
public:
    // Raises EReadError "Invalid property value" for an unknown name.
    static QColor ToColor(const std::string& name);
};

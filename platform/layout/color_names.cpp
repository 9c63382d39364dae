/*
 * Looks a name up first among fixed colours, then among palette roles, and raises an error if
 * neither table has it. Names must match exactly, upper and lower case included.
 */
#include "layout/color_names.h"

#include <QApplication>
#include <QPalette>

#include "platform_errors.h"

QColor ColorNames::ToColor(const std::string& name)
{
    struct Fixed {
        const char* name;
        QRgb rgb;
    };
    static const Fixed fixed[] = {
        {"clWhite", 0xffffff}, {"clBlack", 0x000000}, {"clSilver", 0xc0c0c0},
        {"clGray", 0x808080},  {"clRed", 0xff0000},   {"clLime", 0x00ff00},
        {"clBlue", 0x0000ff},
    };
    for (const Fixed& f : fixed) {
        // fromRgb() ignores the alpha bits, so 0xffffff gives an opaque white.
        if (name == f.name)
            return QColor::fromRgb(f.rgb);
    }
    struct System {
        const char* name;
        QPalette::ColorRole role;
    };
    static const System system[] = {
        {"clBtnFace", QPalette::Button},       {"clBtnHighlight", QPalette::Light},
        {"clBtnShadow", QPalette::Dark},       {"clBtnText", QPalette::ButtonText},
        {"clWindow", QPalette::Base},          {"clWindowText", QPalette::WindowText},
        {"clHighlight", QPalette::Highlight},  {"clHighlightText", QPalette::HighlightedText},
    };
    for (const System& s : system) {
        // The palette is asked on each call, so a later call sees a changed palette; a colour
        // already returned does not change.
        if (name == s.name)
            return QApplication::palette().color(QPalette::Active, s.role);
    }
    throw EReadError("Invalid property value");
}

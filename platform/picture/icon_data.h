#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

// A window icon as a layout stores it: an icon file (.ico) holding one
// image of 8 bits per pixel with its palette and mask.
class IconData {
public:
    // The icon's image; raises EReadError for data that is no such icon.
    static QImage ToImage(const QByteArray& ico);
    static QIcon ToIcon(const QByteArray& ico) { return QIcon(QPixmap::fromImage(ToImage(ico))); }
};

// Build-time helper: turns the program's window icon (a Windows .ico holding
// one palette DIB) into the square PNG icons a desktop menu shows.
//
//   melteshok_icon_tool <in.ico> <size> <out.png> [<size> <out.png> ...]
//
// Every PNG is a size x size white square with the picture scaled to fit,
// aspect kept, centred, smooth scaling.  The .ico is read here, not through
// Qt's image plugins, so only the PNG writer built into Qt Gui is needed.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "ico_image.h"

using ico::decodeIco;
using ico::readFile;

namespace {

QImage squareIcon(const QImage& picture, int size) {
    const QImage scaled = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage square(size, size, QImage::Format_RGB32);
    square.fill(Qt::white);
    QPainter painter(&square);
    painter.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    painter.end();
    return square;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: %s <in.ico> <size> <out.png> [<size> <out.png> ...]\n", argv[0]);
        return 2;
    }
    try {
        const QImage picture = decodeIco(readFile(argv[1]));
        for (int i = 2; i < argc; i += 2) {
            const int size = std::stoi(argv[i]);
            if (size < 1 || size > 1024) throw std::runtime_error(std::string("bad icon size ") + argv[i]);
            if (!squareIcon(picture, size).save(QString::fromLocal8Bit(argv[i + 1]), "PNG"))
                throw std::runtime_error(std::string("cannot write ") + argv[i + 1]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], e.what());
        return 1;
    }
    return 0;
}

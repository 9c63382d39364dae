// Build-time helper: draws the picture on the left of the Windows
// installer's welcome and finish pages from the program's window icon.
//
//   melteshok_side_picture <horse.ico> <out.bmp>
//
// The picture is 164 x 314 pixels, the size of that place in NSIS's Modern
// UI at 96 pixels per inch, a 24-bit BMP: a field under a pale sky, the
// horse three times its size galloping over it, and a smaller horse and a
// grey push button up in the air, as in the game, where the horse and the
// button jump about the window.  Every pixel is worked out with integers,
// with no font, no smoothing and no time stamp: the same icon always gives
// the same bytes.

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "../install/ico_image.h"

namespace {

constexpr int kWidth = 164;
constexpr int kHeight = 314;

// Linear blend of two colours, `part` out of `whole` of the way to `to`.
QRgb Blend(QRgb from, QRgb to, int part, int whole)
{
    auto mix = [&](int a, int b) { return a + (b - a) * part / whole; };
    return qRgb(mix(qRed(from), qRed(to)), mix(qGreen(from), qGreen(to)), mix(qBlue(from), qBlue(to)));
}

// The sky from top to the horizon, then the field to the bottom.
void DrawBackground(QImage& image, int horizon)
{
    const QRgb skyTop = qRgb(176, 208, 236);
    const QRgb skyLow = qRgb(232, 242, 250);
    const QRgb fieldNear = qRgb(196, 222, 160);
    const QRgb fieldFar = qRgb(222, 236, 196);
    for (int y = 0; y < kHeight; ++y) {
        const QRgb colour = y < horizon ? Blend(skyTop, skyLow, y, horizon)
                                        : Blend(fieldFar, fieldNear, y - horizon, kHeight - horizon);
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, colour);
    }
}

// The horse (dark on white in the icon) laid over the picture at `scale`
// times its size, each icon pixel a square: white leaves the picture as it
// is, black paints `ink`, grey lies between.
void DrawHorse(QImage& image, const QImage& horse, int left, int top, int scale, QRgb ink)
{
    for (int y = 0; y < horse.height() * scale; ++y) {
        for (int x = 0; x < horse.width() * scale; ++x) {
            const QRgb source = horse.pixel(x / scale, y / scale);
            if (qAlpha(source) == 0)
                continue;
            const int px = left + x;
            const int py = top + y;
            if (px < 0 || py < 0 || px >= kWidth || py >= kHeight)
                continue;
            const int dark = 255 - qGray(source);
            image.setPixel(px, py, Blend(image.pixel(px, py), ink, dark, 255));
        }
    }
}

// A push button as Windows' classic look draws one: a light grey face, a
// white edge to the top and left, dark grey and black to the bottom and
// right.
void DrawButton(QImage& image, int left, int top, int width, int height)
{
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            QRgb colour = qRgb(240, 240, 240);
            if (x == left + width - 1 || y == top + height - 1)
                colour = qRgb(0, 0, 0);
            else if (x == left + width - 2 || y == top + height - 2)
                colour = qRgb(160, 160, 160);
            else if (x == left || y == top)
                colour = qRgb(255, 255, 255);
            image.setPixel(x, y, colour);
        }
    }
}

QImage SidePicture(const QImage& horse)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const int horizon = 196;
    DrawBackground(image, horizon);
    // The big horse with its ground line on the field, centred.
    const int scale = 3;
    DrawHorse(image, horse, (kWidth - horse.width() * scale) / 2, kHeight - 30 - horse.height() * scale, scale,
              qRgb(40, 32, 24));
    // Up in the air: the button and a smaller horse, as after a jump.
    // (The small horse without the icon's ground line: its lowest rows.)
    DrawButton(image, 14, 44, 60, 24);
    DrawHorse(image, horse.copy(0, 0, horse.width(), horse.height() - 4), kWidth - 14 - horse.width(), 104, 1,
              qRgb(40, 32, 24));
    // 96 pixels per inch, whatever the machine that draws it.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <horse.ico> <out.bmp>\n", argv[0]);
        return 2;
    }
    try {
        const QImage picture = SidePicture(ico::decodeIco(ico::readFile(argv[1])));
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || !picture.save(&out, "BMP"))
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], e.what());
        return 1;
    }
    return 0;
}

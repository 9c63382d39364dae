/*
 * Decodes the first image of an icon file into ARGB pixels. The directory entry leads to the
 * bitmap header, and from its sizes follow the places of palette, pixels and mask, which lie one
 * after another. Header fields are read with bounds checks in U16() and U32(); the pixel loop
 * relies on the size check before it.
 */
#include "picture/icon_data.h"

#include "platform_errors.h"

namespace {

[[noreturn]] void Bad() { throw EReadError("Invalid icon data"); }

// Little-endian values read byte by byte through at(): GCC 12 cannot tell
// that the size check excludes the shared empty array constData() points to
// when the data is empty, and warns about reads past it (-Warray-bounds).
quint16 U16(const QByteArray& d, qsizetype at)
{
    if (at < 0 || at + 2 > d.size())
        Bad();
    return static_cast<quint16>(static_cast<uchar>(d.at(at)) | static_cast<uchar>(d.at(at + 1)) << 8);
}

quint32 U32(const QByteArray& d, qsizetype at)
{
    if (at < 0 || at + 4 > d.size())
        Bad();
    // The low half comes first: bytes 01 02 03 04 give 0x04030201.
    return U16(d, at) | static_cast<quint32>(U16(d, at + 2)) << 16;
}

}  // namespace

QImage IconData::ToImage(const QByteArray& ico)
{
    if (U16(ico, 0) != 0 || U16(ico, 2) != 1 || U16(ico, 4) < 1)
        Bad();
    const quint32 offset = U32(ico, 6 + 12);
    const qsizetype dib = offset;
    const quint32 headerSize = U32(ico, dib);
    const qint32 width = static_cast<qint32>(U32(ico, dib + 4));
    // The stored height counts the image and the mask together: 64 means an icon 32 rows high.
    const qint32 height = static_cast<qint32>(U32(ico, dib + 8)) / 2;  // image and mask
    const quint16 bits = U16(ico, dib + 14);
    if (headerSize < 40 || bits != 8 || width <= 0 || height <= 0 || width > 256 || height > 256)
        Bad();
    quint32 colours = U32(ico, dib + 32);
    if (colours == 0 || colours > 256)
        colours = 256;
    const qsizetype palette = dib + headerSize;
    const qsizetype pixels = palette + 4 * static_cast<qsizetype>(colours);
    // Rows are padded to whole groups of four bytes: a width of 33 takes 36 bytes of pixels and 8
    // of mask.
    const qsizetype stride = (width + 3) / 4 * 4;
    const qsizetype maskStride = ((width + 31) / 32) * 4;
    const qsizetype mask = pixels + stride * height;
    // The mask comes last, so this one test covers palette and pixels as well.
    if (mask + maskStride * height > ico.size())
        Bad();

    QImage image(width, height, QImage::Format_ARGB32);
    const auto* bytes = reinterpret_cast<const uchar*>(ico.constData());
    for (qint32 y = 0; y < height; ++y) {
        const qint32 row = height - 1 - y;  // rows are stored bottom-up
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (qint32 x = 0; x < width; ++x) {
            const uchar index = bytes[pixels + row * stride + x];
            // With a palette shorter than 256, a larger index would take pixel bytes for a colour.
            if (index >= colours)
                Bad();
            const uchar* p = bytes + palette + 4 * index;
            // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1.
            const bool transparent = bytes[mask + row * maskStride + x / 8] & (0x80 >> (x % 8));
            out[x] = transparent ? qRgba(0, 0, 0, 0) : qRgb(p[2], p[1], p[0]);
        }
    }
    return image;
}

/*
 * Loads an icon file into memory and decodes one of its images, throwing std::runtime_error on
 * input it cannot use. Header, directory and palette fields go through le, which checks the range
 * on each read. decodeIco picks a directory entry, validates its bitmap header and builds a colour
 * table, then checks the full extent once, because the pixel loop indexes the bytes directly.
 */
#pragma once
// Reads the program's window icon (a Windows .ico holding palette DIBs)
// into a QImage, without Qt's image plugins: used by the build-time tools
// that draw the desktop menu's PNG icons (icon_tool.cpp) and the Windows
// installer's side picture (app/windows/side_picture_tool.cpp).

#include <QColor>
#include <QImage>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace ico {

using Bytes = std::vector<std::uint8_t>;

// Little-endian: the loop starts at the highest byte, so bytes 01 02 give 0x0201. A width above 4
// would shift the high bytes out.
inline std::uint32_t le(const Bytes& b, std::size_t at, int width) {
    if (at + width > b.size()) throw std::runtime_error("file is truncated");
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}

inline Bytes readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot open ") + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Decodes the largest image of the icon: a BITMAPINFOHEADER DIB with 1, 4 or
// 8 bits per pixel, a palette, bottom-up rows, then the 1-bit AND mask
// (a set bit marks a transparent pixel).
inline QImage decodeIco(const Bytes& f) {
    if (le(f, 0, 2) != 0 || le(f, 2, 2) != 1) throw std::runtime_error("not an icon file");
    const std::uint32_t count = le(f, 4, 2);
    if (count == 0) throw std::runtime_error("icon holds no image");

    std::size_t best = 0;
    std::uint32_t bestArea = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t e = 6 + 16 * i;
        // One byte cannot hold 256, so the directory stores that side as 0.
        const std::uint32_t w = le(f, e, 1) ? le(f, e, 1) : 256;
        const std::uint32_t h = le(f, e + 1, 1) ? le(f, e + 1, 1) : 256;
        // Strictly greater, so among entries of equal area the first one wins.
        if (w * h > bestArea) {
            bestArea = w * h;
            best = e;
        }
    }
    const std::size_t dib = le(f, best + 12, 4);

    const std::uint32_t headerSize = le(f, dib, 4);
    const auto width = static_cast<std::int32_t>(le(f, dib + 4, 4));
    const auto twiceHeight = static_cast<std::int32_t>(le(f, dib + 8, 4));
    const std::uint32_t bits = le(f, dib + 14, 2);
    const std::uint32_t compression = le(f, dib + 16, 4);
    std::uint32_t colours = le(f, dib + 32, 4);
    // The stored height counts colour rows plus mask rows, 64 for a 32-pixel icon, so it must be
    // even.
    if (headerSize < 40 || width <= 0 || twiceHeight <= 0 || twiceHeight % 2 != 0)
        throw std::runtime_error("unsupported bitmap header");
    if (compression != 0 || (bits != 1 && bits != 4 && bits != 8))
        throw std::runtime_error("only uncompressed 1, 4 or 8 bit icons are supported");
    // Zero means a full palette, 16 entries at 4 bits.
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    const std::int32_t height = twiceHeight / 2;

    const std::size_t palette = dib + headerSize;
    // Sized for every possible index; entries the palette does not supply stay black.
    std::vector<QRgb> rgb(1u << bits, qRgb(0, 0, 0));
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::size_t p = palette + 4 * i;
        rgb[i] = qRgb(int(le(f, p + 2, 1)), int(le(f, p + 1, 1)), int(le(f, p, 1)));
    }

    // Rows are padded to 4 bytes: 20 pixels at 4 bits take 12 bytes, their mask row 4.
    const std::size_t stride = ((std::size_t(width) * bits + 31) / 32) * 4;
    const std::size_t maskStride = ((std::size_t(width) + 31) / 32) * 4;
    const std::size_t pixels = palette + 4 * std::size_t(colours);
    const std::size_t mask = pixels + stride * std::size_t(height);
    if (mask + maskStride * std::size_t(height) > f.size()) throw std::runtime_error("icon image is truncated");

    QImage image(width, height, QImage::Format_ARGB32);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::size_t row = pixels + stride * std::size_t(height - 1 - y);
        const std::size_t maskRow = mask + maskStride * std::size_t(height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t bit = std::size_t(x) * bits;
            // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 reads byte 1 with
            // shift 0, its low half.
            const unsigned index = (f[row + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            const bool clear = (f[maskRow + x / 8] >> (7 - x % 8)) & 1;
            image.setPixel(x, y, clear ? qRgba(0, 0, 0, 0) : rgb[index]);
        }
    }
    return image;
}

}  // namespace ico

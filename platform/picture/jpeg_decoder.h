#pragma once

#include <array>
#include <cstddef>
#include <vector>

// A small C-style wrapper around libjpeg(-turbo), called directly.
//
// libjpeg reports fatal errors by calling an error routine that must not
// return.  Ours records the libjpeg message code and jumps back (longjmp) into
// the wrapper function, which cleans up and returns that code.  No C++
// exception ever travels through libjpeg's frames: the functions below return
// a status, and only their C++ callers raise errors, after they have returned.
// Warnings (for example "Premature end of JPEG file", after which libjpeg
// fills the rest of the picture with grey) are ignored.

// Status returned by the wrapper functions: 0, or the libjpeg message code.
constexpr int kJpegOk = 0;

// What the header of a JPEG datastream tells.
struct JpegHeader {
    int width = 0;
    int height = 0;
    bool grayscale = false;       // one component / JCS_GRAYSCALE
    bool multipleScans = false;   // progressive or non-interleaved
};

// How a picture is decoded.  Every mode decodes at full size (scale 1/1) with
// the floating-point inverse DCT and block smoothing on.
enum class JpegOutput {
    Grey236,    // greyscale, quantised in one pass to a 236-level grey palette
    Colour236,  // colour, quantised in one pass to a 236-entry palette
    Rgb24,      // colour, 24 bits per pixel (R, G, B), no palette
};

// A decoded picture.
struct JpegPicture {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;  // 1 (a palette index) or 3 (R, G, B)
    // Rows from top to bottom, each width * bytesPerPixel bytes, no padding.
    std::vector<unsigned char> pixels;
    // The palette for 1-byte pixels (entry i is the colour of index i, as
    // R, G, B); empty for 24-bit output.
    std::vector<std::array<unsigned char, 3>> colormap;
};

// The most pixels a picture may have: its bitmap stays within 256 MB at 4
// bytes a pixel, the most Qt's own image readers allocate.  A bigger one is
// refused as JERR_IMAGE_TOO_BIG when its header is read.
constexpr unsigned long long kJpegMostPixels = 64ull * 1024 * 1024;

// The number of palette entries asked of libjpeg's one-pass quantiser.
constexpr int kJpegPaletteColors = 236;

// Reads only the header of the JPEG datastream data[0..size).
// Returns kJpegOk and fills *header, or returns the libjpeg message code.
int JpegReadHeader(const unsigned char* data, std::size_t size, JpegHeader* header);

// Decodes the whole JPEG datastream data[0..size).
// Returns kJpegOk and fills *picture, or returns the libjpeg message code and
// leaves *picture empty.
int JpegDecode(const unsigned char* data, std::size_t size, JpegOutput output,
               JpegPicture* picture);

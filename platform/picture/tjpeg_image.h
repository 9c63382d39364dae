#pragma once

#include <QByteArray>
#include <QImage>

#include "picture/tgraphic.h"

// The colour depth a colour JPEG picture is decoded to.  A greyscale picture
// always decodes to an 8-bit, 236-level grey palette, whatever this says.
enum class TJPEGPixelFormat {
    Palette8,  // 8 bits per pixel, a palette of 236 colours
    Rgb24,     // 24 bits per pixel
};

// A JPEG picture.  Loading reads only the header; the picture itself is
// decoded (with libjpeg, directly) the first time it is drawn, and the decoded
// bitmap is kept for every later draw.  If that decoding fails, the error is
// raised once and from then on the picture draws as nothing.
class TJPEGImage : public TGraphic {
public:
    static constexpr const char* kClassName = "TJPEGImage";

    TJPEGImage();
    ~TJPEGImage() override;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool Empty() const override { return data_.isEmpty(); }

    // Keeps the bytes and reads the header (size, greyscale, scans).
    // Raises EJPEG("JPEG error #N") when libjpeg finds a fatal error; the
    // picture is then empty.
    void LoadFromBytes(const QByteArray& data) override;

    // Decodes the picture on its first draw (raising EJPEG if that fails),
    // then draws the kept bitmap.  Draws nothing when empty or when decoding
    // has failed before.
    void Draw(QPainter& painter, const QPoint& topLeft) override;

    bool Grayscale() const { return grayscale_; }
    bool MultipleScans() const { return multipleScans_; }
    // The colour depth this picture decodes a colour JPEG to: the default at
    // the time the picture was made.
    TJPEGPixelFormat PixelFormat() const { return pixelFormat_; }

    // The decoded bitmap, decoding first if that has not been tried yet (and
    // raising EJPEG if that fails).  A null image when empty or undecodable.
    // Greyscale: QImage::Format_Indexed8 with 236 grey levels, ascending.
    const QImage& Bitmap();

    // How many times this picture has been decoded (at most once per load).
    int DecodeCount() const { return decodeCount_; }
    // How many JPEG pictures this process has decoded.
    static int TotalDecodes();

    // The JPEG unit's start-up: chooses the default colour depth from the
    // screen (8-bit palette for a screen of 8 bits or fewer, else 24-bit; 24-bit
    // when there is no screen yet) and registers the extensions "jpeg" and
    // "jpg" as "JPEG Image File" of class TJPEGImage, in that order.
    static void RegisterFormat();
    // The JPEG unit's shut-down: removes every registry entry of class
    // TJPEGImage.
    static void UnregisterFormat();

    // The colour depth new pictures decode colour JPEGs to.
    static TJPEGPixelFormat DefaultPixelFormat();
    static void SetDefaultPixelFormat(TJPEGPixelFormat format);

private:
    enum class DecodeState { NotTried, Decoded, Failed };

    void Clear();
    void DecodeOnce();

    QByteArray data_;
    int width_ = 0;
    int height_ = 0;
    bool grayscale_ = false;
    bool multipleScans_ = false;
    TJPEGPixelFormat pixelFormat_;
    DecodeState state_ = DecodeState::NotTried;
    QImage bitmap_;
    QImage screenCopy_;  // the same pixels, ready for the screen
    int decodeCount_ = 0;
};

/*
 * Turns JPEG bytes into a bitmap that a QPainter can draw. LoadFromBytes checks the header and
 * keeps the bytes; Bitmap and Draw both go through DecodeOnce, which runs the decoder over those
 * bytes, converts the result with ToQImage and records the outcome in state_. Loading again resets
 * that state, so the next use decodes anew. Each picture copies the process-wide default format
 * when it is constructed, so RegisterFormat has to run first for the screen's depth to count.
 */
#include "picture/tjpeg_image.h"

#include <atomic>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QList>
#include <QPainter>
#include <QScreen>

#include <jpeglib.h>
#include <jerror.h>

#include "picture/jpeg_decoder.h"
#include "picture/picture_registry.h"
#include "platform_errors.h"

namespace {

// Failed attempts count too, since DecodeOnce raises this before the decoder runs.
std::atomic<int> totalDecodes{0};
TJPEGPixelFormat defaultPixelFormat = TJPEGPixelFormat::Rgb24;

[[noreturn]] void RaiseJpegError(int code)
{
    throw EJPEG("JPEG error #" + std::to_string(code));
}

QImage ToQImage(const JpegPicture& picture)
{
    const bool indexed = picture.bytesPerPixel == 1;
    QImage image(picture.width, picture.height,
                 indexed ? QImage::Format_Indexed8 : QImage::Format_RGB888);
    // QImage reports a failed allocation by being null, not by throwing, and scanLine would then
    // give nothing to copy into.
    if (image.isNull()) {
        RaiseJpegError(JERR_OUT_OF_MEMORY);
    }
    const std::size_t rowBytes =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.bytesPerPixel);
    // Copied row by row because QImage pads each scan line to a multiple of four bytes while the
    // source rows are packed: 5 RGB pixels take 15 bytes there and 16 here.
    for (int y = 0; y < picture.height; ++y) {
        std::memcpy(image.scanLine(y), picture.pixels.data() + rowBytes * static_cast<std::size_t>(y),
                    rowBytes);
    }
    if (indexed) {
        QList<QRgb> colors;
        colors.reserve(static_cast<qsizetype>(picture.colormap.size()));
        for (const auto& entry : picture.colormap) {
            colors.append(qRgb(entry[0], entry[1], entry[2]));
        }
        image.setColorTable(colors);
    }
    return image;
}

}  // namespace

TJPEGImage::TJPEGImage() : pixelFormat_(defaultPixelFormat) {}

TJPEGImage::~TJPEGImage() = default;

// Leaves pixelFormat_ and decodeCount_ alone: the format is fixed at construction, and the count
// runs on across loads.
void TJPEGImage::Clear()
{
    data_.clear();
    width_ = 0;
    height_ = 0;
    grayscale_ = false;
    multipleScans_ = false;
    state_ = DecodeState::NotTried;
    bitmap_ = QImage();
    screenCopy_ = QImage();
}

void TJPEGImage::LoadFromBytes(const QByteArray& data)
{
    Clear();
    JpegHeader header;
    const int code = JpegReadHeader(reinterpret_cast<const unsigned char*>(data.constData()),
                                    static_cast<std::size_t>(data.size()), &header);
    if (code != kJpegOk) {
        RaiseJpegError(code);
    }
    // Empty() looks at data_ alone, so the bytes are kept only once the header has been accepted.
    data_ = data;
    width_ = header.width;
    height_ = header.height;
    grayscale_ = header.grayscale;
    multipleScans_ = header.multipleScans;
}

void TJPEGImage::DecodeOnce()
{
    // Either outcome is final until Clear: after a failure, later calls return here with bitmap_
    // still null. An empty picture stays NotTried and counts no decode.
    if (state_ != DecodeState::NotTried || Empty()) {
        return;
    }
    // Marked failed first: whatever goes wrong below, it is raised this once.
    state_ = DecodeState::Failed;
    ++decodeCount_;
    ++totalDecodes;

    JpegOutput output = JpegOutput::Grey236;
    if (!grayscale_) {
        output = pixelFormat_ == TJPEGPixelFormat::Palette8 ? JpegOutput::Colour236
                                                             : JpegOutput::Rgb24;
    }
    JpegPicture picture;
    const int code = JpegDecode(reinterpret_cast<const unsigned char*>(data_.constData()),
                                static_cast<std::size_t>(data_.size()), output, &picture);
    if (code != kJpegOk) {
        RaiseJpegError(code);
    }
    bitmap_ = ToQImage(picture);
    // Painting converts an 8-bit picture every time; convert it once.
    screenCopy_ = bitmap_.convertToFormat(QImage::Format_RGB32);
    // Set last, so an error raised in ToQImage leaves the state at Failed as well.
    state_ = DecodeState::Decoded;
}

const QImage& TJPEGImage::Bitmap()
{
    DecodeOnce();
    return bitmap_;
}

void TJPEGImage::Draw(QPainter& painter, const QPoint& topLeft)
{
    DecodeOnce();
    if (state_ == DecodeState::Decoded) {
        painter.drawImage(topLeft, screenCopy_);
    }
}

int TJPEGImage::TotalDecodes()
{
    return totalDecodes.load();
}

TJPEGPixelFormat TJPEGImage::DefaultPixelFormat()
{
    return defaultPixelFormat;
}

void TJPEGImage::SetDefaultPixelFormat(TJPEGPixelFormat format)
{
    defaultPixelFormat = format;
}

void TJPEGImage::RegisterFormat()
{
    // primaryScreen() is null when there is no application or no screen yet.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A screen depth of 8 gives Palette8, 16 gives Rgb24; pictures that already exist keep their
    // format.
    defaultPixelFormat = screen != nullptr && screen->depth() <= 8 ? TJPEGPixelFormat::Palette8
                                                                   : TJPEGPixelFormat::Rgb24;

    auto make = [] { return std::unique_ptr<TGraphic>(std::make_unique<TJPEGImage>()); };
    PictureRegistry& registry = PictureRegistry::Instance();
    registry.Register(QStringLiteral("jpeg"), QStringLiteral("JPEG Image File"), kClassName, make);
    registry.Register(QStringLiteral("jpg"), QStringLiteral("JPEG Image File"), kClassName, make);
}

void TJPEGImage::UnregisterFormat()
{
    PictureRegistry::Instance().UnregisterClass(kClassName);
}

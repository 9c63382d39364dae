// Fuzz target: any bytes as a picture, two ways.
//  - As a JPEG file: loading reads the header, Bitmap() decodes.  Each ends
//    in a picture or in EJPEG "JPEG error #N"; a failed decode is raised
//    once, and the picture then stays without a bitmap.
//  - As a picture's stored form: TPicture::LoadFromStoredData ends in a
//    picture (maybe empty) or in EReadError / EJPEG; a picture that loaded
//    is drawn twice, raising at most once.
// A picture is refused at loading when decoding it would take more than
// kMostPixels pixels: a file of a few hundred bytes may announce 65500 x 65500,
// and decoding that takes gigabytes and minutes with the window frozen.
// The size's parity picks the colour depth colour JPEGs decode to, so that
// both the palette and the 24-bit decoder are fuzzed.

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <string>
#include <typeinfo>

#include "fuzz_support.h"
#include "picture/tjpeg_image.h"
#include "picture/tpicture.h"
#include "platform_errors.h"

namespace {

// 64 Mi pixels: a bitmap of 256 MB at 4 bytes a pixel, the most Qt itself
// lets an image reader allocate.
constexpr std::uint64_t kMostPixels = 64ull * 1024 * 1024;

void CheckSize(int width, int height)
{
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMostPixels)
        fuzz::Violation("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels was accepted; decoding it would take too much memory and time");
}

void CheckJpegMessage(const EJPEG& error)
{
    static const QRegularExpression form(QStringLiteral("^JPEG error #-?[0-9]+$"));
    if (!form.match(QString::fromStdString(error.Message())).hasMatch())
        fuzz::Violation("EJPEG with an unexpected message: " + error.Message());
}

template <class F>
void Unexpected(const char* where, F&& step)
{
    try {
        step();
    } catch (const EJPEG& error) {
        CheckJpegMessage(error);
        throw;
    } catch (const EReadError&) {
        throw;
    } catch (const std::exception& error) {
        fuzz::Violation(std::string(where) + " raised " + typeid(error).name() + ": " + error.what());
    } catch (...) {
        fuzz::Violation(std::string(where) + " raised something that is no std::exception");
    }
}

void AsJpegFile(const QByteArray& bytes)
{
    TJPEGImage image;
    try {
        Unexpected("TJPEGImage::LoadFromBytes", [&] { image.LoadFromBytes(bytes); });
    } catch (const EJPEG&) {
        if (!image.Empty() || image.Width() != 0 || image.Height() != 0)
            fuzz::Violation("a JPEG that failed to load is not empty");
        return;
    } catch (const EReadError&) {
        fuzz::Violation("TJPEGImage::LoadFromBytes raised EReadError");
    }
    if (image.Empty() || image.Width() <= 0 || image.Height() <= 0)
        fuzz::Violation("a JPEG that loaded has no size");
    CheckSize(image.Width(), image.Height());

    bool decoded = false;
    try {
        Unexpected("TJPEGImage::Bitmap", [&] {
            const QImage& bitmap = image.Bitmap();
            if (bitmap.size() != QSize(image.Width(), image.Height()))
                fuzz::Violation("the decoded bitmap's size is not the header's");
            decoded = true;
        });
    } catch (const EJPEG&) {
    } catch (const EReadError&) {
        fuzz::Violation("TJPEGImage::Bitmap raised EReadError");
    }
    // Decoded at most once, and a failure is not raised again.
    try {
        const QImage& again = image.Bitmap();
        if (again.isNull() == decoded)
            fuzz::Violation("a second Bitmap() disagrees with the first");
    } catch (...) {
        fuzz::Violation("a second Bitmap() raised");
    }
    if (image.DecodeCount() != 1)
        fuzz::Violation("the picture was decoded " + std::to_string(image.DecodeCount()) + " times");
}

void AsStoredPicture(const QByteArray& bytes)
{
    TPicture picture;
    try {
        Unexpected("TPicture::LoadFromStoredData", [&] { picture.LoadFromStoredData(bytes); });
    } catch (const Exception&) {
        if (!picture.Empty())
            fuzz::Violation("a stored picture that failed to load is not empty");
        return;
    }
    CheckSize(picture.Width(), picture.Height());
    QImage canvas(64, 48, QImage::Format_RGB32);
    int raised = 0;
    for (int i = 0; i < 2; ++i) {
        QPainter painter(&canvas);
        try {
            Unexpected("TPicture::Draw", [&] { picture.Draw(painter, QPoint(-3, -2)); });
        } catch (const EJPEG&) {
            ++raised;
        } catch (const EReadError&) {
            fuzz::Violation("TPicture::Draw raised EReadError");
        }
    }
    if (raised > 1)
        fuzz::Violation("a picture that failed to decode raised on every draw");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartOffscreenApplication();
    TJPEGImage::RegisterFormat();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TJPEGImage::SetDefaultPixelFormat(size % 2 ? TJPEGPixelFormat::Palette8
                                               : TJPEGPixelFormat::Rgb24);
    const QByteArray bytes = fuzz::Bytes(data, size);
    AsJpegFile(bytes);
    AsStoredPicture(bytes);
    return 0;
}

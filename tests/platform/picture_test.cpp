// The picture part of the layer: JPEG pictures decoded with libjpeg, the
// registry of picture formats, and pictures read from their stored form.
//
// Fixture JPEGs are made here with Qt's JPEG writer; the product decodes them
// with its own libjpeg wrapper.

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QtTest>

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "picture/picture_registry.h"
#include "picture/tjpeg_image.h"
#include "picture/tpicture.h"
#include "platform_errors.h"

namespace {

// --- Fixture pictures -----------------------------------------------------

constexpr int kGreyWidth = 40;
constexpr int kGreyHeight = 24;

// The grey fixture: a ramp rising left to right in the top 16 rows and
// falling in the bottom 8, so a picture turned over or mirrored shows.
int GreyAt(int x, int y)
{
    const int ramp = x * 6;
    return y < 16 ? ramp : 234 - ramp;
}

QImage GreySource()
{
    QImage image(kGreyWidth, kGreyHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < kGreyHeight; ++y) {
        for (int x = 0; x < kGreyWidth; ++x) {
            image.setPixel(x, y, qRgb(GreyAt(x, y), GreyAt(x, y), GreyAt(x, y)));
        }
    }
    return image;
}

// Four flat 16x16 blocks: red, green / blue, yellow.
QImage ColourSource()
{
    QImage image(32, 32, QImage::Format_RGB32);
    const QRgb colours[2][2] = {{qRgb(220, 30, 30), qRgb(30, 200, 40)},
                                {qRgb(40, 40, 210), qRgb(230, 220, 30)}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            image.setPixel(x, y, colours[y / 16][x / 16]);
        }
    }
    return image;
}

// Compressed with libjpeg itself, at quality 95: greyscale pictures with
// one component, the others as RGB.
QByteArray EncodeJpeg(const QImage& image, bool progressive)
{
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const QImage source = grey ? image : image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(source.width());
    cinfo.image_height = JDIMENSION(source.height());
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(source.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(outSize));
    std::free(out);
    if (bytes.isEmpty())
        qFatal("cannot make a JPEG fixture");
    return bytes;
}

QByteArray HorseBytes()
{
    QFile file(QStringLiteral(MELTESHOK_ASSETS "/horse.jpg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the n-th (0-based) marker segment of the given kind starts (its 0xFF),
// walking the JPEG's segments and skipping entropy-coded scan data.
qsizetype SegmentOffset(const QByteArray& jpeg, unsigned char marker, int n = 0)
{
    auto at = [&](qsizetype i) { return static_cast<unsigned char>(jpeg[i]); };
    qsizetype i = 2;  // after SOI
    while (i + 4 <= jpeg.size() && at(i) == 0xFF && at(i + 1) != 0xD9) {
        const unsigned char kind = at(i + 1);
        if (kind == marker && n-- == 0) {
            return i;
        }
        i += 2 + (at(i + 2) << 8 | at(i + 3));
        if (kind == 0xDA) {  // scan data runs to the next marker that is no stuffing or restart
            while (i + 1 < jpeg.size() &&
                   !(at(i) == 0xFF && at(i + 1) != 0x00 && (at(i + 1) < 0xD0 || at(i + 1) > 0xD7))) {
                ++i;
            }
        }
    }
    qFatal("fixture JPEG has no such marker segment");
}

// The middle of the scan data that follows the n-th SOS segment.
qsizetype MiddleOfScan(const QByteArray& jpeg, int n)
{
    const qsizetype sos = SegmentOffset(jpeg, 0xDA, n);
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(jpeg[i]); };
    const qsizetype start = sos + 2 + (at(sos + 2) << 8 | at(sos + 3));
    qsizetype end = start;
    while (!(at(end) == 0xFF && at(end + 1) != 0x00)) {
        ++end;
    }
    return (start + end) / 2;
}

// --- libjpeg's own decode, to compare with -----------------------------------

struct LibjpegError {
    jpeg_error_mgr pub;  // first: libjpeg knows only this part
    std::jmp_buf jump;
};

extern "C" void JumpBack(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<LibjpegError*>(cinfo->err)->jump, 1);
}

extern "C" void Quiet(j_common_ptr, int) {}

// A greyscale picture as libjpeg gives it: palette indexes row by row, and
// the grey level of each palette entry.
struct LibjpegGrey {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> indexes;
    std::vector<unsigned char> levels;
};

// Decodes a greyscale JPEG the way the game's picture is to be decoded: at
// full size, floating-point inverse DCT, block smoothing, quantised in one
// pass to 236 grey levels.  False on a fatal error.  Between setjmp and
// longjmp nothing with a destructor is made; `out` lives in the caller.
bool DecodeWithLibjpeg(const QByteArray& bytes, LibjpegGrey* out)
{
    jpeg_decompress_struct cinfo;
    LibjpegError error;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = JumpBack;
    error.pub.emit_message = Quiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.do_block_smoothing = TRUE;
    cinfo.out_color_space = JCS_GRAYSCALE;
    cinfo.quantize_colors = TRUE;
    cinfo.two_pass_quantize = FALSE;
    cinfo.desired_number_of_colors = 236;
    jpeg_start_decompress(&cinfo);
    out->width = static_cast<int>(cinfo.output_width);
    out->height = static_cast<int>(cinfo.output_height);
    out->indexes.resize(static_cast<std::size_t>(out->width) * out->height);
    out->levels.assign(cinfo.colormap[0], cinfo.colormap[0] + cinfo.actual_number_of_colors);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->indexes.data() + std::size_t{cinfo.output_scanline} * out->width;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// --- Drawing ----------------------------------------------------------------

const QRgb kBackground = qRgb(255, 0, 255);  // no grey has this colour
const QPoint kDrawAt(9, 6);

QImage Canvas()
{
    QImage canvas(100, 80, QImage::Format_RGB32);
    canvas.fill(kBackground);
    return canvas;
}

template <typename Drawable>
void DrawOnto(QImage& canvas, Drawable& picture)
{
    QPainter painter(&canvas);
    picture.Draw(painter, kDrawAt);
}

// True when the canvas shows the bitmap at kDrawAt and background elsewhere.
bool ShowsExactly(const QImage& canvas, const QImage& bitmap)
{
    const QRect where(kDrawAt, bitmap.size());
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const QPoint p(x, y);
            const QRgb expected = where.contains(p) ? bitmap.pixel(p - kDrawAt) : kBackground;
            if (canvas.pixel(p) != expected) {
                qWarning("canvas pixel (%d,%d) is %08x, expected %08x", x, y, canvas.pixel(p),
                         expected);
                return false;
            }
        }
    }
    return true;
}

bool ShowsOnlyBackground(const QImage& canvas)
{
    return ShowsExactly(canvas, QImage());
}

// The 236-level grey palette: r == g == b, strictly rising from 0 to 255.
void CheckGreyPalette(const QImage& bitmap)
{
    QCOMPARE(bitmap.format(), QImage::Format_Indexed8);
    const QList<QRgb> table = bitmap.colorTable();
    QCOMPARE(table.size(), 236);
    for (qsizetype i = 0; i < table.size(); ++i) {
        QCOMPARE(qGreen(table[i]), qRed(table[i]));
        QCOMPARE(qBlue(table[i]), qRed(table[i]));
        if (i > 0) {
            QVERIFY2(qRed(table[i]) > qRed(table[i - 1]), qPrintable(QString::number(i)));
        }
    }
    QCOMPARE(qRed(table.first()), 0);
    QCOMPARE(qRed(table.last()), 255);
}

// The bitmap is exactly what libjpeg makes of the same bytes, decoded here:
// every palette entry and every pixel's index.
void CheckDecodedAsLibjpegDoes(const QImage& bitmap, const QByteArray& bytes)
{
    LibjpegGrey expected;
    QVERIFY(DecodeWithLibjpeg(bytes, &expected));
    QCOMPARE(QSize(expected.width, expected.height), bitmap.size());
    QList<QRgb> levels;
    for (const unsigned char level : expected.levels)
        levels << qRgb(level, level, level);
    QCOMPARE(bitmap.colorTable(), levels);
    for (int y = 0; y < bitmap.height(); ++y) {
        const uchar* row = bitmap.constScanLine(y);
        const unsigned char* want = expected.indexes.data() + std::size_t(y) * expected.width;
        for (int x = 0; x < bitmap.width(); ++x) {
            if (row[x] != want[x]) {
                QFAIL(qPrintable(QStringLiteral("(%1,%2): index %3, libjpeg's %4")
                                     .arg(x).arg(y).arg(row[x]).arg(want[x])));
            }
        }
    }
}

QString JpegError(int code)
{
    return QStringLiteral("EJPEG: JPEG error #%1").arg(code);
}

// Runs f and tells what it raised: "<error class>: <message>", or an empty
// string when it raised nothing.
template <typename F>
QString Raised(F&& f)
{
    try {
        f();
    } catch (const Exception& error) {
        return QStringLiteral("%1: %2").arg(error.ClassName(), QString::fromStdString(error.Message()));
    } catch (const std::exception& other) {
        return QStringLiteral("std::exception: %1").arg(other.what());
    }
    return QString();
}

// A graphic class of its own, to tell which registry entry made a graphic.
class FakeGraphic : public TGraphic {
public:
    explicit FakeGraphic(int tag) : tag_(tag) {}
    int Tag() const { return tag_; }
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    bool Empty() const override { return true; }
    void LoadFromBytes(const QByteArray&) override {}
    void Draw(QPainter&, const QPoint&) override {}

private:
    int tag_;
};

PictureRegistry::Factory MakesFake(int tag)
{
    return [tag] { return std::unique_ptr<TGraphic>(std::make_unique<FakeGraphic>(tag)); };
}

QStringList ExtensionsOf(const QString& className)
{
    QStringList extensions;
    for (const auto& entry : PictureRegistry::Instance().Entries()) {
        if (entry.className == className) {
            extensions << entry.extension;
        }
    }
    return extensions;
}

}  // namespace

Q_DECLARE_METATYPE(TJPEGPixelFormat)

class PictureTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Every test starts with the JPEG unit registered once and no fake entries.
        TJPEGImage::UnregisterFormat();
        PictureRegistry::Instance().UnregisterClass(QStringLiteral("TOtherGraphic"));
        TJPEGImage::RegisterFormat();
    }

    // --- Decoding: header on load, picture on the first draw, only once ---

    void loadReadsHeaderAndFirstDrawDecodesOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("multipleScans");
        QTest::addColumn<QImage>("source");  // null when there is none to compare with

        QTest::newRow("horse") << HorseBytes() << QSize(73, 57) << false << QImage();
        QTest::newRow("grey baseline") << EncodeJpeg(GreySource(), false)
                                       << QSize(kGreyWidth, kGreyHeight) << false << GreySource();
        QTest::newRow("grey progressive") << EncodeJpeg(GreySource(), true)
                                          << QSize(kGreyWidth, kGreyHeight) << true << GreySource();
    }

    void loadReadsHeaderAndFirstDrawDecodesOnce()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(bool, multipleScans);
        QFETCH(QImage, source);
        QVERIFY2(!bytes.isEmpty(), "cannot read " MELTESHOK_ASSETS "/horse.jpg");

        const int totalBefore = TJPEGImage::TotalDecodes();
        TJPEGImage image;
        image.LoadFromBytes(bytes);
        QVERIFY(!image.Empty());
        QCOMPARE(QSize(image.Width(), image.Height()), size);
        QVERIFY(image.Grayscale());
        QCOMPARE(image.MultipleScans(), multipleScans);
        QCOMPARE(image.DecodeCount(), 0);
        QCOMPARE(TJPEGImage::TotalDecodes(), totalBefore);

        QImage canvas = Canvas();
        DrawOnto(canvas, image);
        QCOMPARE(image.DecodeCount(), 1);
        const QImage& bitmap = image.Bitmap();
        QCOMPARE(bitmap.size(), size);
        CheckGreyPalette(bitmap);
        QVERIFY(ShowsExactly(canvas, bitmap));

        CheckDecodedAsLibjpegDoes(bitmap, bytes);

        for (int i = 0; i < 5; ++i) {
            QImage again = Canvas();
            DrawOnto(again, image);
            QVERIFY(ShowsExactly(again, bitmap));
        }
        QCOMPARE(image.DecodeCount(), 1);
        QCOMPARE(TJPEGImage::TotalDecodes(), totalBefore + 1);

        if (!source.isNull()) {
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const int got = qRed(bitmap.pixel(x, y));
                    const int want = qGray(source.pixel(x, y));
                    QVERIFY2(qAbs(got - want) <= 12,
                             qPrintable(QStringLiteral("(%1,%2): %3, source %4")
                                            .arg(x).arg(y).arg(got).arg(want)));
                }
            }
        }
    }

    void decodedDepthFollowsDefaultExceptForGrey_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<TJPEGPixelFormat>("defaultFormat");
        QTest::addColumn<QImage::Format>("format");

        QTest::newRow("grey, 24-bit default")
            << GreySource() << TJPEGPixelFormat::Rgb24 << QImage::Format_Indexed8;
        QTest::newRow("grey, 8-bit default")
            << GreySource() << TJPEGPixelFormat::Palette8 << QImage::Format_Indexed8;
        QTest::newRow("colour, 24-bit default")
            << ColourSource() << TJPEGPixelFormat::Rgb24 << QImage::Format_RGB888;
        QTest::newRow("colour, 8-bit default")
            << ColourSource() << TJPEGPixelFormat::Palette8 << QImage::Format_Indexed8;
    }

    void decodedDepthFollowsDefaultExceptForGrey()
    {
        QFETCH(QImage, source);
        QFETCH(TJPEGPixelFormat, defaultFormat);
        QFETCH(QImage::Format, format);

        TJPEGImage::SetDefaultPixelFormat(defaultFormat);
        TJPEGImage image;
        image.LoadFromBytes(EncodeJpeg(source, false));
        const QImage& bitmap = image.Bitmap();
        QCOMPARE(bitmap.format(), format);
        QCOMPARE(bitmap.size(), source.size());
        if (image.Grayscale()) {
            CheckGreyPalette(bitmap);
        } else if (format == QImage::Format_Indexed8) {
            QVERIFY(bitmap.colorCount() >= 2 && bitmap.colorCount() <= 236);
        }
        // The mean colour of the middle of every flat block (or ramp) of the
        // source: the 8-bit palette dithers, so single pixels stray further.
        for (const QPoint centre : {QPoint(8, 8), QPoint(24, 8), QPoint(8, 24), QPoint(24, 24)}) {
            int got[3] = {0, 0, 0};
            int want[3] = {0, 0, 0};
            for (int dy = -3; dy < 3; ++dy) {
                for (int dx = -3; dx < 3; ++dx) {
                    const QPoint p = centre + QPoint(dx, dy);
                    if (!bitmap.rect().contains(p)) {
                        continue;
                    }
                    const QRgb a = bitmap.pixel(p);
                    const QRgb b = source.pixel(p);
                    got[0] += qRed(a), got[1] += qGreen(a), got[2] += qBlue(a);
                    want[0] += qRed(b), want[1] += qGreen(b), want[2] += qBlue(b);
                }
            }
            for (int c = 0; c < 3; ++c) {
                QVERIFY2(qAbs(got[c] - want[c]) <= 36 * 10,
                         qPrintable(QStringLiteral("around (%1,%2), channel %3: mean %4, source %5")
                                        .arg(centre.x()).arg(centre.y()).arg(c)
                                        .arg(got[c] / 36).arg(want[c] / 36)));
            }
        }
    }

    // --- Broken pictures ------------------------------------------------------

    void brokenPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("loadError");    // libjpeg code raised by loading, or 0
        QTest::addColumn<int>("decodeError");  // libjpeg code raised by the first draw, or 0
        QTest::addColumn<bool>("greyBottom");  // only warned about: the lost bottom is flat grey

        const QByteArray baseline = EncodeJpeg(GreySource(), false);
        const QByteArray progressive = EncodeJpeg(GreySource(), true);
        QByteArray random(200, '\0');
        QRandomGenerator generator(20240);
        for (char& byte : random) {
            byte = static_cast<char>(generator.bounded(256));
        }
        random[0] = 0x4D;  // not the 0xFF 0xD8 a JPEG starts with

        // Cut inside the code counts of the first Huffman table: libjpeg reads
        // its made-up end marker 0xFF 0xD9 as counts, too many codes.
        const qsizetype firstTable = SegmentOffset(baseline, 0xC4) + 4 + 8;
        // Cut inside a Huffman table that a progressive picture sends between
        // its scans: the header is whole, the first draw finds the fault.
        const qsizetype laterTable = SegmentOffset(progressive, 0xC4, 1) + 4 + 8;

        QTest::newRow("empty") << QByteArray() << int(JERR_INPUT_EMPTY) << 0 << false;
        QTest::newRow("random bytes") << random << int(JERR_NO_SOI) << 0 << false;
        QTest::newRow("cut in the header's Huffman table")
            << baseline.left(firstTable) << int(JERR_BAD_HUFF_TABLE) << 0 << false;
        QTest::newRow("cut before the scan")
            << baseline.left(SegmentOffset(baseline, 0xDA)) << int(JERR_SOF_NO_SOS) << 0 << false;
        QTest::newRow("progressive, cut in a Huffman table between scans")
            << progressive.left(laterTable) << 0 << int(JERR_BAD_HUFF_TABLE) << false;
        // libjpeg only warns about a short scan and fills in the rest: flat
        // grey when sequential; a progressive picture's block smoothing makes
        // the lost blocks merge into those above, so no flat grey there.
        QTest::newRow("cut in the middle of the scan data")
            << baseline.left(MiddleOfScan(baseline, 0)) << 0 << 0 << true;
        QTest::newRow("progressive, cut in the middle of the first scan")
            << progressive.left(MiddleOfScan(progressive, 0)) << 0 << 0 << false;
    }

    void brokenPicture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, loadError);
        QFETCH(int, decodeError);
        QFETCH(bool, greyBottom);

        TJPEGImage image;
        if (loadError != 0) {
            QCOMPARE(Raised([&] { image.LoadFromBytes(bytes); }), JpegError(loadError));
            QVERIFY(image.Empty());
            QCOMPARE(QSize(image.Width(), image.Height()), QSize(0, 0));
            QImage canvas = Canvas();
            DrawOnto(canvas, image);  // an empty picture draws nothing, quietly
            QVERIFY(ShowsOnlyBackground(canvas));
            QCOMPARE(image.DecodeCount(), 0);
            return;
        }

        image.LoadFromBytes(bytes);
        QCOMPARE(QSize(image.Width(), image.Height()), QSize(kGreyWidth, kGreyHeight));
        QCOMPARE(image.DecodeCount(), 0);

        QImage first = Canvas();
        if (decodeError != 0) {
            QCOMPARE(Raised([&] { DrawOnto(first, image); }), JpegError(decodeError));
            QVERIFY(ShowsOnlyBackground(first));
            QCOMPARE(image.DecodeCount(), 1);

            // Raised once: later repaints draw nothing and raise nothing.
            for (int i = 0; i < 3; ++i) {
                QImage later = Canvas();
                QCOMPARE(Raised([&] { DrawOnto(later, image); }), QString());
                QVERIFY(ShowsOnlyBackground(later));
            }
            QImage bitmap;
            QCOMPARE(Raised([&] { bitmap = image.Bitmap(); }), QString());
            QVERIFY(bitmap.isNull());
            QCOMPARE(image.DecodeCount(), 1);
            return;
        }

        // Only warned about: the picture is drawn, its lost part grey.
        DrawOnto(first, image);
        const QImage& bitmap = image.Bitmap();
        QCOMPARE(bitmap.size(), QSize(kGreyWidth, kGreyHeight));
        CheckGreyPalette(bitmap);
        CheckDecodedAsLibjpegDoes(bitmap, bytes);
        QVERIFY(ShowsExactly(first, bitmap));
        for (int x = 0; greyBottom && x < kGreyWidth; ++x) {
            const int bottom = qRed(bitmap.pixel(x, kGreyHeight - 1));
            QVERIFY2(qAbs(bottom - 128) <= 8,
                     qPrintable(QStringLiteral("bottom row at %1 is %2").arg(x).arg(bottom)));
        }
        QCOMPARE(image.DecodeCount(), 1);
    }

    // --- The registry of picture formats ------------------------------------

    void registerFormatAddsJpegThenJpg()
    {
        // init() has unregistered and registered the JPEG unit once.
        QList<QStringList> jpegEntries;
        for (const auto& entry : PictureRegistry::Instance().Entries()) {
            if (entry.className == QLatin1String("TJPEGImage")) {
                jpegEntries << QStringList{entry.extension, entry.description};
            }
        }
        QCOMPARE(jpegEntries, (QList<QStringList>{{"jpeg", "JPEG Image File"},
                                                  {"jpg", "JPEG Image File"}}));

        // The offscreen test screen is deeper than 8 bits.
        QVERIFY(QGuiApplication::primaryScreen() != nullptr);
        QVERIFY(QGuiApplication::primaryScreen()->depth() > 8);
        QCOMPARE(TJPEGImage::DefaultPixelFormat(), TJPEGPixelFormat::Rgb24);

        std::unique_ptr<TGraphic> made = PictureRegistry::Instance().Create("TJPEGImage");
        QVERIFY(dynamic_cast<TJPEGImage*>(made.get()) != nullptr);
    }

    void createFindsExactNameMostRecentFirst()
    {
        PictureRegistry& registry = PictureRegistry::Instance();
        registry.Register("BMP", "Bitmaps", "TOtherGraphic", MakesFake(1));
        QCOMPARE(ExtensionsOf("TOtherGraphic"), QStringList{"bmp"});  // stored lower-case

        for (const char* near : {"tjpegimage", "TJPEGIMAGE", "TJPEGImage ", "TJPEG", ""}) {
            QVERIFY2(registry.Create(near) == nullptr, near);
        }

        // A later entry under the same class name wins over the JPEG unit's.
        registry.Register("jfif", "Another JPEG", "TJPEGImage", MakesFake(7));
        std::unique_ptr<TGraphic> made = registry.Create("TJPEGImage");
        auto* fake = dynamic_cast<FakeGraphic*>(made.get());
        QVERIFY(fake != nullptr);
        QCOMPARE(fake->Tag(), 7);

        // The shut-down removes every TJPEGImage entry, the later one too,
        // and leaves the others alone.
        TJPEGImage::UnregisterFormat();
        QVERIFY(ExtensionsOf("TJPEGImage").isEmpty());
        QVERIFY(registry.Create("TJPEGImage") == nullptr);
        QCOMPARE(ExtensionsOf("TOtherGraphic"), QStringList{"bmp"});
        made = registry.Create("TOtherGraphic");
        QVERIFY(dynamic_cast<FakeGraphic*>(made.get()) != nullptr);
    }

    // --- Pictures in their stored form --------------------------------------

    void storedJpegPictureLoads()
    {
        const QByteArray jpeg = HorseBytes();
        QVERIFY2(!jpeg.isEmpty(), "cannot read " MELTESHOK_ASSETS "/horse.jpg");
        const QSize size(73, 57);

        // Built by hand: 10, "TJPEGImage", the length little-endian, the file.
        QByteArray blob;
        blob.append(char(10)).append("TJPEGImage");
        const auto length = static_cast<quint32>(jpeg.size());
        for (int shift = 0; shift < 32; shift += 8) {
            blob.append(static_cast<char>((length >> shift) & 0xFF));
        }
        blob.append(jpeg);
        QCOMPARE(TPicture::MakeStoredData("TJPEGImage", jpeg), blob);

        TPicture picture;
        picture.LoadFromStoredData(blob);
        QVERIFY(!picture.Empty());
        QCOMPARE(QSize(picture.Width(), picture.Height()), size);
        auto* image = dynamic_cast<TJPEGImage*>(picture.Graphic());
        QVERIFY(image != nullptr);
        QCOMPARE(image->DecodeCount(), 0);

        QImage canvas = Canvas();
        DrawOnto(canvas, picture);
        QVERIFY(ShowsExactly(canvas, image->Bitmap()));
        QCOMPARE(image->DecodeCount(), 1);
    }

    void storedPictureOfUnknownClassIsEmpty_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("jpegRegistered");

        QTest::newRow("a class never registered") << "TBitmap" << true;
        QTest::newRow("the JPEG class in other case") << "TJpegImage" << true;
        QTest::newRow("the JPEG class after the unit shut down") << "TJPEGImage" << false;
    }

    void storedPictureOfUnknownClassIsEmpty()
    {
        QFETCH(QString, className);
        QFETCH(bool, jpegRegistered);
        if (!jpegRegistered) {
            TJPEGImage::UnregisterFormat();
        }

        TPicture picture;
        picture.LoadFromStoredData(TPicture::MakeStoredData("TJPEGImage", EncodeJpeg(GreySource(), false)));
        QVERIFY(jpegRegistered ? !picture.Empty() : picture.Empty());

        // Loading again replaces what was there.
        picture.LoadFromStoredData(TPicture::MakeStoredData(className, EncodeJpeg(GreySource(), false)));
        QVERIFY(picture.Empty());
        QVERIFY(picture.Graphic() == nullptr);
        QCOMPARE(QSize(picture.Width(), picture.Height()), QSize(0, 0));
        QImage canvas = Canvas();
        DrawOnto(canvas, picture);
        QVERIFY(ShowsOnlyBackground(canvas));
    }

    void malformedStoredPictureRaisesReadError_data()
    {
        QTest::addColumn<QByteArray>("blob");

        const QByteArray good = TPicture::MakeStoredData("TJPEGImage", EncodeJpeg(GreySource(), false));
        QByteArray huge = good;
        huge[11] = huge[12] = huge[13] = huge[14] = char(0xFF);  // 4 GiB of data announced

        QTest::newRow("no bytes") << QByteArray();
        QTest::newRow("class name past the end") << QByteArray("\x0ATJPEGIm");
        QTest::newRow("no data length") << QByteArray("\x0ATJPEGImage");
        QTest::newRow("data length cut short") << QByteArray("\x0ATJPEGImage\x05\x00", 13);
        QTest::newRow("data past the end") << good.left(good.size() - 1);
        QTest::newRow("huge data length") << huge;
        QTest::newRow("bytes after the data") << good + QByteArray("\x00", 1);
        QTest::newRow("unknown class, data past the end") << QByteArray("\x07TBitmap\x09\x00\x00\x00" "abc", 15);
    }

    void malformedStoredPictureRaisesReadError()
    {
        QFETCH(QByteArray, blob);

        TPicture picture;
        picture.LoadFromStoredData(TPicture::MakeStoredData("TJPEGImage", EncodeJpeg(GreySource(), false)));
        const QString message = Raised([&] { picture.LoadFromStoredData(blob); });
        QVERIFY2(message.startsWith("EReadError: Stored picture is malformed: "), qPrintable(message));
        QVERIFY(picture.Empty());
    }

    void storedBrokenJpegRaisesAndLeavesPictureEmpty()
    {
        TPicture picture;
        const QByteArray notJpeg("GIF89a, not a JPEG at all");
        const QString message = Raised(
            [&] { picture.LoadFromStoredData(TPicture::MakeStoredData("TJPEGImage", notJpeg)); });
        QCOMPARE(message, JpegError(JERR_NO_SOI));
        QVERIFY(picture.Empty());
        QVERIFY(picture.Graphic() == nullptr);
    }
};

QTEST_MAIN(PictureTest)
#include "picture_test.moc"

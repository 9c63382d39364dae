/*
 * Runs layout text through the form reader and checks what comes out: scaled bounds, error
 * messages, pictures and the window icon. Small cases build their text with Layout and Hex and
 * load it into a LayoutForm, while the game's own layout is read by constructing a TForm1 on a
 * scripted clock. The picture class registration, the overridden pixels per inch and the refusal
 * to arm timers are shared by the whole process, so a test that changes one of them must not leave
 * it behind for the next.
 */
#include <QImageReader>
#include <QtTest>

#include <memory>

#include "controls/tbutton.h"
#include "controls/timage.h"
#include "controls/ttimer.h"
#include "picture/tjpeg_image.h"
#include "picture/tpicture.h"
#include "platform_errors.h"
#include "scripted_clock.h"
#include "system/screen_metrics.h"
#include "unit1.h"

namespace {

// A window that loads whatever layout a test hands it.
class LayoutForm final : public TForm {
public:
    LayoutForm() : TForm(nullptr) {}
    void Load(const QByteArray& text) { LoadLayoutText(text); }
    int created = 0;

protected:
    // The reader looks up here the handler that a layout names. Only Created is known; the null
    // for other names is what makes OnClick = Nowhere an invalid property value below.
    TNotifyEvent MethodAddress(const std::string& name) override
    {
        if (name == "Created")
            return [this](TObject*) { ++created; };
        return nullptr;
    }
};

QByteArray Layout(const QByteArray& formProps, const QByteArray& children = {})
{
    return "object Form9: TForm\n" + formProps + "\n" + children + "\nend\n";
}

QByteArray Hex(const QByteArray& bytes) { return "{" + bytes.toHex() + "}"; }

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    // The game layout stores its picture under this class name. Without the registration the
    // picture would load empty and no error would tell.
    void initTestCase() { TJPEGImage::RegisterFormat(); }
    void cleanupTestCase() { TJPEGImage::UnregisterFormat(); }
    // Runs after each test function, also when a failed check has left it early, so an overridden
    // density does not reach the next one.
    void cleanup() { ScreenMetrics::OverridePixelsPerInch(0); }

    void gameWindowGrowsWithTheTextAt120PixelsPerInch();
    void fontOfAnotherHeightScalesAt96PixelsPerInch();
    void readErrorsNameTheComponentAndProperty_data();
    void readErrorsNameTheComponentAndProperty();
    void refusedTimerWhileReadingTheGameWindow();
    void unregisteredPictureClassLoadsEmptyWithoutError_data();
    void unregisteredPictureClassLoadsEmptyWithoutError();
    void storedPicturesAreTheAssets();
};

// The window grows by measured text height over the 13 pixels of its design, not by 120 / 96: with
// text 16 high, 688 becomes 847, where the density alone would give 860.
void LayoutTest::gameWindowGrowsWithTheTextAt120PixelsPerInch()
{
    ScreenMetrics::OverridePixelsPerInch(120);
    ScriptedClock clock({12, 0, 0, 0});
    TForm1 form(nullptr, clock);
    QCOMPARE(form.font().pixelSize(), 14);
    const int measured = ScreenMetrics::TextHeight(form.font());
#ifndef _WIN32
    // "0" is 16 pixels high in DejaVu Sans at 14 pixels: every edge grows
    // by 16 / 13.  (Windows measures its own face.)
    QCOMPARE(measured, 16);
    QCOMPARE(form.ClientWidth(), 847);
    QCOMPARE(form.ClientHeight(), 524);
    // Edges are scaled, not sizes, and a width is the distance between two rounded edges. btnGet
    // runs from 64 to 145: these become 79 and 178, so it is 99 wide, although 81 scaled by itself
    // would round to 100.
    const std::pair<const char*, QRect> expected[] = {
        {"Image1", {246, 217, 90, 70}},  {"btnStart", {59, 473, 110, 50}},
        {"btnPause", {236, 473, 90, 50}}, {"btnGet", {79, 158, 99, 70}},
        {"btnClose", {453, 473, 169, 50}},
    };
#else
    QVERIFY2(measured > 13, qPrintable(QString::number(measured)));
    auto scaled = [measured](int x) { return ScreenMetrics::MulDiv(x, measured, 13); };
    // The same rule for a height known only at run time. A QRect made of two points includes its
    // last pixel, hence the 1 taken off the scaled right and bottom edges.
    auto edges = [&scaled](int left, int top, int width, int height) {
        return QRect(QPoint(scaled(left), scaled(top)), QPoint(scaled(left + width) - 1, scaled(top + height) - 1));
    };
    QCOMPARE(form.ClientWidth(), scaled(688));
    QCOMPARE(form.ClientHeight(), scaled(426));
    const std::pair<const char*, QRect> expected[] = {
        {"Image1", edges(200, 176, 73, 57)}, {"btnStart", edges(48, 384, 89, 41)},
        {"btnPause", edges(192, 384, 73, 41)}, {"btnGet", edges(64, 128, 81, 57)},
        {"btnClose", edges(368, 384, 137, 41)},
    };
#endif
    for (const auto& [name, rect] : expected)
        QCOMPARE(dynamic_cast<TControl*>(form.FindComponent(name))->BoundsRect(), rect);

    // The places the jumps go to are never scaled.
    form.btnStartClick(nullptr);
    // Calling both handlers directly makes the jumps happen at once, with no wait for a tick. At
    // 16 / 13 a scaled 225 would have come out as 277.
    form.Timer1Timer(nullptr);
    QCOMPARE(form.Image1->BoundsRect().topLeft(), QPoint(225, 225));
    QCOMPARE(form.btnGet->geometry().topLeft(), QPoint(15, 115));
}

// At the usual density the font alone can still cause scaling. TextHeight = 13 is the height the
// layout was designed with, and the ratio to the measured height applies to the children and the
// client area alike.
void LayoutTest::fontOfAnotherHeightScalesAt96PixelsPerInch()
{
    ScreenMetrics::OverridePixelsPerInch(96);
    const QByteArray children =
        "object b: TButton\n Left = 13\n Top = 26\n Width = 26\n Height = 13\n end";
    struct Case {
        QByteArray font;
        QRect bounds;
        QSize client;
    };
    // The first font measures 13, so nothing moves. The second measures 16: 13 becomes 16, 26
    // becomes 32, and the client area of 130 by 65 becomes 160 by 80.
    const Case cases[] = {
        {"Font.Name = 'MS Sans Serif'\n Font.Height = -11", {13, 26, 26, 13}, {130, 65}},
        {"Font.Name = 'DejaVu Sans'\n Font.Height = -14", {16, 32, 32, 16}, {160, 80}},
    };
    for (const Case& c : cases) {
        LayoutForm form;
        form.Load(Layout("ClientWidth = 130\n ClientHeight = 65\n TextHeight = 13\n " + c.font,
                         children));
        QCOMPARE(dynamic_cast<TControl*>(form.FindComponent("b"))->BoundsRect(), c.bounds);
        QCOMPARE(QSize(form.ClientWidth(), form.ClientHeight()), c.client);
    }
}

void LayoutTest::readErrorsNameTheComponentAndProperty_data()
{
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<QString>("message");
    const QByteArray button = "object b: TButton\n";
    QTest::newRow("a text where a number belongs")
        << Layout("", button + "Left = 'x'\nend") << "Error reading b.Left: Invalid property value";
    QTest::newRow("a property the class has not")
        << Layout("", button + "Colour = clWhite\nend")
        << "Error reading b.Colour: Property Colour does not exist";
    QTest::newRow("a handler the window has not")
        << Layout("", button + "OnClick = Nowhere\nend")
        << "Error reading b.OnClick: Invalid property value";
    QTest::newRow("an unknown colour")
        << Layout("Color = clPlaid") << "Error reading Form9.Color: Invalid property value";
    QTest::newRow("an unknown class")
        << Layout("", "object x: TGadget\nend") << "Class TGadget not found";
    QTest::newRow("a name twice")
        << Layout("", button + "end\n" + button + "end") << "A component named b already exists";
    QTest::newRow("a menu that is not there")
        << Layout("Menu = MainMenu9") << "Error reading Form9.Menu: Invalid property value";
    QTest::newRow("no end") << QByteArray("object Form9: TForm\n Left = 1\n")
                            << "Invalid layout at line 3: 'end' is missing";
    QTest::newRow("odd hex digits") << Layout("Icon.Data = {ABC}")
                                    << "Invalid layout at line 2: binary data has an odd number of digits";
    // Two digits are well-formed binary data, so this gets past the parser that stops {ABC} and
    // fails only when the icon itself is read. The message therefore names the property instead of
    // a line.
    QTest::newRow("not an icon") << Layout("Icon.Data = {00}")
                                 << "Error reading Form9.Icon.Data: Invalid icon data";
}

void LayoutTest::readErrorsNameTheComponentAndProperty()
{
    QFETCH(QByteArray, layout);
    QFETCH(QString, message);
    LayoutForm form;
    try {
        form.Load(layout);
        // Reached only if loading did not throw. An exception of a type other than EReadError is
        // not caught below and fails the test as well.
        QFAIL("no error");
    } catch (const EReadError& e) {
        QCOMPARE(QString::fromStdString(e.Message()), message);
    }
}

void LayoutTest::refusedTimerWhileReadingTheGameWindow()
{
    ScriptedClock clock;
    // The switch belongs to the class, not to one timer, so it also holds for the timer that
    // TForm1 creates while it reads its layout.
    TTimer::SetArmingRefused(true);
    std::unique_ptr<TForm1> form;
    QString message;
    QString className;
    try {
        form = std::make_unique<TForm1>(nullptr, clock);
    } catch (const Exception& e) {
        message = QString::fromStdString(e.Message());
        className = e.ClassName();
    }
    // Must come before the first check: a failing QVERIFY or QCOMPARE returns at once and would
    // leave timers refused for the later tests.
    TTimer::SetArmingRefused(false);
    QVERIFY(!form);
    QCOMPARE(className, QStringLiteral("EReadError"));
    QCOMPARE(message, QStringLiteral("Error reading Timer1.OnTimer: Not enough timers available"));
    // The constructor threw halfway. No top-level widget may survive that, neither the half-built
    // window nor one left by an earlier test.
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

void LayoutTest::unregisteredPictureClassLoadsEmptyWithoutError_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("registered") << "TJPEGImage" << true;
    QTest::newRow("names are case-sensitive") << "TJpegImage" << false;
    QTest::newRow("never registered") << "TBitmap" << false;
}

// The same JPEG bytes are stored in each row and only the class name in front of them differs, so
// the name alone decides whether a picture appears.
void LayoutTest::unregisteredPictureClassLoadsEmptyWithoutError()
{
    QFETCH(QString, className);
    QFETCH(bool, drawn);
    QFile jpeg(QStringLiteral(MELTESHOK_ASSETS "/horse.jpg"));
    QVERIFY(jpeg.open(QIODevice::ReadOnly));
    const QByteArray stored = TPicture::MakeStoredData(className, jpeg.readAll());
    LayoutForm form;
    form.Load(Layout("ClientWidth = 100\n ClientHeight = 80\n Color = clWhite\n OnCreate = Created",
                     "object i: TImage\n Width = 73\n Height = 57\n Picture.Data = " + Hex(stored) +
                         "\nend"));
    // OnCreate has run once, which shows that loading went through to its end even when the
    // picture was dropped.
    QCOMPARE(form.created, 1);
    auto* image = dynamic_cast<TImage*>(form.FindComponent("i"));
    QCOMPARE(!image->Picture().Empty(), drawn);
    const QImage shot = form.Client()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < 57; ++y)
        for (int x = 0; x < 73; ++x)
            dark += qGray(shot.pixel(x, y)) < 64;
    // The form is white, so dark pixels can only come from the picture. The limit of 100, out of
    // 73 * 57 = 4161 pixels, leaves room for differences in decoding and drawing.
    QCOMPARE(dark > 100, drawn);
}

// The layout carries the picture and icon that assets/ holds
// (tools/update_layout_pictures.py writes them in).
void LayoutTest::storedPicturesAreTheAssets()
{
    ScriptedClock clock;
    TForm1 form(nullptr, clock);
    QFile jpeg(QStringLiteral(MELTESHOK_ASSETS "/horse.jpg"));
    QVERIFY(jpeg.open(QIODevice::ReadOnly));
    auto* graphic = dynamic_cast<TJPEGImage*>(form.Image1->Picture().Graphic());
    QVERIFY(graphic);
    QCOMPARE(graphic->Width(), 73);
    QCOMPARE(graphic->Height(), 57);
    QVERIFY(graphic->Grayscale());
    QCOMPARE(graphic->DecodeCount(), 0);  // only the header is read on loading
    QFile dfm(QStringLiteral(":/ui/unit1.dfm"));
    QVERIFY(dfm.open(QIODevice::ReadOnly));
    const QByteArray layout = dfm.readAll();
    const QByteArray storedHex = TPicture::MakeStoredData("TJPEGImage", jpeg.readAll()).toHex().toUpper();
    // The layout breaks long hex data over several indented lines. With spaces and newlines gone
    // it is one run that can be searched, which also turns "Icon.Data = {" into the form looked
    // for below.
    QByteArray compact = layout;
    compact.replace(' ', "").replace('\n', "");
    QVERIFY(compact.contains(storedHex));
    QFile ico(QStringLiteral(MELTESHOK_ASSETS "/horse.ico"));
    QVERIFY(ico.open(QIODevice::ReadOnly));
    QVERIFY(compact.contains("Icon.Data={" + ico.readAll().toHex().toUpper() + "}"));
    // value(0) yields an invalid size when the icon is empty, so a missing icon fails the
    // comparison instead of reading past the list.
    QCOMPARE(form.windowIcon().availableSizes().value(0), QSize(50, 39));

    // The window icon shows the picture Qt's own .ico reader sees in the
    // file, pixel for pixel: not turned over, not mirrored, with its
    // palette and its mask.
#ifdef MELTESHOK_ICO_REFERENCE
    // (This Qt has no .ico reader: the picture Qt's reader saw on the
    // build machine, written as a PNG.)
    QImageReader reader(QStringLiteral(MELTESHOK_ICO_REFERENCE), "png");
#else
    QImageReader reader(ico.fileName(), "ico");
#endif
    // Converting a null image gives a null image, so the check for a failed read can wait until
    // after this. In premultiplied form fully transparent pixels are all zero, and colours hidden
    // under the mask do not count as differences.
    const QImage expected = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY2(!expected.isNull(), qPrintable(reader.errorString()));
    const QImage shown =
        form.windowIcon().pixmap(QSize(50, 39)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Also guards the loops, which read both images at the expected picture's coordinates.
    QCOMPARE(shown.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (shown.pixel(x, y) != expected.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("the window icon's pixel (%1, %2) is %3, the file's %4")
                                     .arg(x).arg(y)
                                     .arg(shown.pixel(x, y), 8, 16, QLatin1Char('0'))
                                     .arg(expected.pixel(x, y), 8, 16, QLatin1Char('0'))));
        }
    }
}

// The test class is declared in this source file, so the code moc generates for it has to be
// included here, after the class.
QTEST_MAIN(LayoutTest)
#include "layout_test.moc"

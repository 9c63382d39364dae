// The whole program, in-process, meeting faults while it runs:
//  - the horse picture in the game window's layout is corrupt: its header
//    reads, its decoding fails.  The first paint reports it in one error
//    box, no later paint reports it again, and the game plays on without a
//    horse to see;
//  - the window system asks the game window to close while an error box is
//    up.  Nothing crashes, and the close is not lost: the program ends, with
//    exit code 0, once the box is answered (or at once).

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <functional>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "controls/tapplication.h"
#include "controls/tbutton.h"
#include "controls/timage.h"
#include "controls/ttimer.h"
#include "game_state.h"
#include "picture/tjpeg_image.h"
#include "picture/tpicture.h"
#include "project1.h"
#include "unit1.h"

// The game window's layouts as built into the program (ui/CMakeLists.txt,
// resource "layouts").
int qInitResources_layouts();
int qCleanupResources_layouts();

namespace {

// Answers every message box the program shows with its OK button, from the
// box's own event loop, after running `whileShown` there.  Keeps the texts.
class BoxAnswerer final : public QObject {
public:
    BoxAnswerer() { qApp->installEventFilter(this); }
    ~BoxAnswerer() override { qApp->removeEventFilter(this); }

    QStringList texts;
    std::function<void(QMessageBox*)> whileShown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box || event->type() != QEvent::Show)
            return false;
        texts << box->text();
        QPointer<QMessageBox> shown(box);
        QMetaObject::invokeMethod(
            this,
            [this, shown] {
                if (shown && whileShown)
                    whileShown(shown);
                if (shown)
                    shown->button(QMessageBox::Ok)->click();
            },
            Qt::QueuedConnection);
        return false;
    }
};

// Runs the program; `script` runs once its event loop has started, and the
// program is ended after it if it has not ended by itself.
int RunWith(const std::function<void()>& script)
{
    QTimer::singleShot(0, qApp, [&script] {
        script();
        if (TApplication* app = TApplication::Instance(); app && !app->Terminated())
            app->Terminate();
    });
    char arg0[] = "melteshok";
    char* argv[] = {arg0, nullptr};
    return RunProgram(1, argv);
}

// The horse picture with its first Huffman table made impossible: two codes
// of length one (no code may be all ones), the number of codes unchanged.
// The header reads; decoding stops with "bad Huffman table".
QByteArray WithBadHuffmanTable(QByteArray jpeg)
{
    const qsizetype dht = jpeg.indexOf("\xFF\xC4");
    if (dht < 0)
        qFatal("the horse picture has no Huffman table");
    const qsizetype counts = dht + 5;  // marker, length, class and id
    const int codesOfLength3 = static_cast<unsigned char>(jpeg[counts + 2]);
    if (codesOfLength3 < 2)
        qFatal("the horse picture's first Huffman table is not the one expected");
    jpeg[counts] = 2;
    jpeg[counts + 2] = static_cast<char>(codesOfLength3 - 2);
    return jpeg;
}

// The game window's layout with the picture of Image1 replaced.
QByteArray LayoutWithPicture(const QByteArray& layout, const QByteArray& stored)
{
    const qsizetype image = layout.indexOf("object Image1: TImage");
    const qsizetype open = layout.indexOf("Picture.Data = {", image) + int(sizeof "Picture.Data = {") - 1;
    const qsizetype close = layout.indexOf('}', open);
    if (image < 0 || open < image || close < 0)
        qFatal("the game window's layout has no picture for Image1");
    QByteArray hex = stored.toHex().toUpper();
    for (qsizetype at = 64; at < hex.size(); at += 65)
        hex.insert(at, "\n      ");
    return layout.left(open) + "\n      " + hex + layout.mid(close);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// While it lives, the program's resource ":/ui/unit1.dfm" is `layout`, the
// other layouts as they are: the layouts built into the program are set
// aside (the first resource registered for a path is the one read) and a
// resource file made with rcc takes their place.
class LayoutOverride {
public:
    explicit LayoutOverride(const QByteArray& layout) : marker_(layout)
    {
        QByteArray qrc = "<RCC><qresource prefix=\"/ui\">";
        for (const QString& name : QDir(QStringLiteral(":/ui")).entryList(QDir::Files)) {
            QFile copy(dir_.filePath(name));
            const QByteArray content =
                name == QLatin1String("unit1.dfm") ? layout : ReadFile(":/ui/" + name);
            if (!dir_.isValid() || !copy.open(QIODevice::WriteOnly) || copy.write(content) != content.size())
                return;
            qrc += "<file>" + name.toUtf8() + "</file>";
        }
        qrc += "</qresource></RCC>\n";
        QFile qrcFile(dir_.filePath("layouts.qrc"));
        if (!qrcFile.open(QIODevice::WriteOnly) || qrcFile.write(qrc) != qrc.size())
            return;
        qrcFile.close();
        rcc_ = dir_.filePath("layouts.rcc");
        QProcess rcc;
        rcc.setWorkingDirectory(dir_.path());
        rcc.start(QStringLiteral(MELTESHOK_RCC), {"-binary", "layouts.qrc", "-o", rcc_});
        if (!rcc.waitForFinished(60000) || rcc.exitCode() != 0)
            return;
        qCleanupResources_layouts();
        registered_ = QResource::registerResource(rcc_);
    }
    ~LayoutOverride()
    {
        if (!registered_)
            return;
        QResource::unregisterResource(rcc_);
        qInitResources_layouts();
    }
    bool Ok() const { return registered_ && ReadFile(":/ui/unit1.dfm") == marker_; }

private:
    QTemporaryDir dir_;
    QString rcc_;
    bool registered_ = false;
    QByteArray marker_;
};

QByteArray CorruptLayout()
{
    const QByteArray layout = ReadFile(QStringLiteral(":/ui/unit1.dfm"));
    const QByteArray jpeg = ReadFile(QStringLiteral(MELTESHOK_ASSETS "/horse.jpg"));
    if (layout.isEmpty() || jpeg.isEmpty())
        qFatal("cannot read the game window's layout or the horse picture");
    return LayoutWithPicture(layout, TPicture::MakeStoredData("TJPEGImage", WithBadHuffmanTable(jpeg)));
}

const QString kBadHuffmanBox = QStringLiteral("JPEG error #%1.").arg(JERR_BAD_HUFF_TABLE);

// Dark pixels that the client area itself paints within `rect` (the
// buttons above it left out): the horse is black on white.
int DarkPixels(const QRect& rect)
{
    QWidget* client = Form1->Client();
    QImage shot(client->size(), QImage::Format_RGB32);
    shot.fill(Qt::white);
    client->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    int dark = 0;
    const QRect within = rect & shot.rect();
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x)
            dark += qGray(shot.pixel(x, y)) < 96;
    }
    return dark;
}

enum class BoxCause { CorruptPicture, RefusedTimer };

}  // namespace

Q_DECLARE_METATYPE(BoxCause)

class FaultsTest final : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { TTimer::SetArmingRefused(false); }

    void corruptPictureIsReportedOnceAndPlayGoesOnWithoutAHorse()
    {
        const QByteArray corrupt = CorruptLayout();
        LayoutOverride override(corrupt);
        QVERIFY(override.Ok());

        BoxAnswerer boxes;
        bool scriptRan = false;
        const int exitCode = RunWith([&] {
            scriptRan = true;
            QVERIFY(Form1);
            QVERIFY(QTest::qWaitForWindowExposed(Form1));
            // The first paint decodes the picture and reports the failure.
            QTRY_COMPARE(boxes.texts, QStringList{kBadHuffmanBox});
            auto* jpeg = dynamic_cast<TJPEGImage*>(Form1->Image1->Picture().Graphic());
            QVERIFY(jpeg);
            QCOMPARE(jpeg->DecodeCount(), 1);
            QCOMPARE(DarkPixels(Form1->Image1->BoundsRect()), 0);  // where the layout puts it

            // Play goes on: started, the horse jumps; it is never drawn, and
            // no paint reports the picture again.
            QTest::mouseClick(Form1->btnStart, Qt::LeftButton);
            QCOMPARE(ClassifyState(Form1->Snapshot()), GameState::Running);
            for (int tick = 0; tick < 6; ++tick) {
                Form1->Timer1Timer(Form1->Timer1);
                Form1->Client()->repaint();
                QCOMPARE(DarkPixels(Form1->Image1->BoundsRect()), 0);
            }
            QCOMPARE(ClassifyState(Form1->Snapshot()), GameState::Running);
            QTest::mouseClick(Form1->btnPause, Qt::LeftButton);
            QCOMPARE(ClassifyState(Form1->Snapshot()), GameState::Paused);
            QCoreApplication::processEvents();
            QCOMPARE(boxes.texts, QStringList{kBadHuffmanBox});
            QCOMPARE(jpeg->DecodeCount(), 1);
        });
        QVERIFY(scriptRan);
        QCOMPARE(exitCode, 0);
    }

    void closeRequestDuringAnErrorBox_data()
    {
        QTest::addColumn<BoxCause>("cause");
        QTest::newRow("box of the corrupt picture at the first paint") << BoxCause::CorruptPicture;
        QTest::newRow("box of a refused timer at Старт") << BoxCause::RefusedTimer;
    }

    void closeRequestDuringAnErrorBox()
    {
        QFETCH(BoxCause, cause);
        std::unique_ptr<LayoutOverride> override;
        if (cause == BoxCause::CorruptPicture) {
            override = std::make_unique<LayoutOverride>(CorruptLayout());
            QVERIFY(override->Ok());
        }

        BoxAnswerer boxes;
        bool closeRequested = false;
        bool endedBeforeTheAnswer = false;
        boxes.whileShown = [&](QMessageBox*) {
            if (closeRequested || !Form1)
                return;
            closeRequested = true;
            // As the window manager's close box, Alt+F4 or a "close window"
            // from the task bar arrive: a request from the window system.
            QWindowSystemInterface::handleCloseEvent(Form1->windowHandle());
            QCoreApplication::processEvents();
            endedBeforeTheAnswer = TApplication::Instance()->Terminated();
        };
        bool scriptRan = false;
        bool endedAfterTheAnswer = false;
        const int exitCode = RunWith([&] {
            scriptRan = true;
            QVERIFY(Form1);
            QVERIFY(QTest::qWaitForWindowExposed(Form1));
            if (cause == BoxCause::RefusedTimer) {
                TTimer::SetArmingRefused(true);
                QTest::mouseClick(Form1->btnStart, Qt::LeftButton);
                TTimer::SetArmingRefused(false);
            }
            QTRY_VERIFY(closeRequested);
            QTRY_VERIFY(!boxes.texts.isEmpty());
            endedAfterTheAnswer = QTest::qWaitFor([] { return TApplication::Instance()->Terminated(); });
        });
        QVERIFY(scriptRan);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(endedBeforeTheAnswer || endedAfterTheAnswer,
                 "the window system's close request made while the box stood was lost");
        QCOMPARE(exitCode, 0);
        QCOMPARE(Form1, nullptr);
    }
};

QTEST_MAIN(FaultsTest)
#include "faults_test.moc"

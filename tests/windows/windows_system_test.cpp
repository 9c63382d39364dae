// What the game takes from Windows itself, on Qt's Windows platform under
// Wine: the screen's density and the layout's own font face, the menu's
// direction from the ANSI code page, and the clock.  ctest runs it in
// prefixes of 96 and 120 pixels per inch and under a Russian and a Hebrew
// locale; MELTESHOK_EXPECTED_PPI and MELTESHOK_EXPECTED_RTL say which.

#include <QDateTime>
#include <QFontInfo>
#include <QTest>
#include <cstdlib>
#include <windows.h>

#include "controls/tbutton.h"
#include "controls/timage.h"
#include "controls/tmain_menu.h"
#include "game_state.h"
#include "jump_placement.h"
#include "picture/tjpeg_image.h"
#include "scripted_clock.h"
#include "system/screen_metrics.h"
#include "system/system_direction.h"
#include "system_clock.h"
#include "unit1.h"

namespace {

int Expected(const char* name, int otherwise)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? otherwise : value.toInt();
}

// The right-to-left directions among the upper 128 characters of a code
// page, as Windows decodes them: "R", "AL", "R AL" or "".
QString RightToLeftDirectionsOf(unsigned codePage)
{
    char upper[128];
    for (int i = 0; i < 128; ++i)
        upper[i] = static_cast<char>(128 + i);
    wchar_t decoded[128];
    const int count = MultiByteToWideChar(codePage, 0, upper, 128, decoded, 128);
    bool r = false;
    bool al = false;
    for (int i = 0; i < count; ++i) {
        const QChar::Direction direction = QChar(static_cast<char16_t>(decoded[i])).direction();
        r = r || direction == QChar::DirR;
        al = al || direction == QChar::DirAL;
    }
    QStringList found;
    if (r)
        found << QStringLiteral("R");
    if (al)
        found << QStringLiteral("AL");
    return found.join(QLatin1Char(' '));
}

}  // namespace

class WindowsSystemTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TJPEGImage::RegisterFormat(); }
    void cleanupTestCase() { TJPEGImage::UnregisterFormat(); }

    // The layout's "MS Sans Serif" at -11 is the system's face at 11
    // pixels at 96 pixels per inch, scaled with the density Windows
    // reports; the window grows by the measured height of "0" against the
    // designed 13, and the jumps still land on the unscaled cells.
    void layoutFollowsTheDensityWindowsReports()
    {
        const int ppi = Expected("MELTESHOK_EXPECTED_PPI", 96);
        QCOMPARE(ScreenMetrics::SystemPixelsPerInch(), ppi);
        QCOMPARE(ScreenMetrics::PixelsPerInch(), ppi);

        ScriptedClock clock({12, 0, 0, 0});
        TForm1 form(nullptr, clock);
        QCOMPARE(form.font().pixelSize(), ScreenMetrics::MulDiv(11, ppi, 96));
        QCOMPARE(QFontInfo(form.font()).family(), QStringLiteral("MS Sans Serif"));

        const int measured = ScreenMetrics::TextHeight(form.font());
        if (ppi == 96)
            QCOMPARE(measured, 13);
        else
            QVERIFY2(measured > 13, qPrintable(QString::number(measured)));
        auto scaled = [measured](int x) { return ScreenMetrics::MulDiv(x, measured, 13); };
        auto scaledRect = [&scaled](int left, int top, int width, int height) {
            return QRect(QPoint(scaled(left), scaled(top)),
                         QPoint(scaled(left + width) - 1, scaled(top + height) - 1));
        };
        QCOMPARE(form.ClientWidth(), scaled(688));
        QCOMPARE(form.ClientHeight(), scaled(426));
        QCOMPARE(form.btnStart->BoundsRect(), scaledRect(48, 384, 89, 41));
        QCOMPARE(form.btnClose->BoundsRect(), scaledRect(368, 384, 137, 41));
        QCOMPARE(form.Image1->BoundsRect(), scaledRect(200, 176, 73, 57));

        form.btnStartClick(nullptr);
        form.Timer1Timer(nullptr);
        QCOMPARE(form.Image1->BoundsRect().topLeft(), QPoint(225, 225));
        QCOMPARE(form.btnGet->geometry().topLeft(), QPoint(15, 115));
    }

    // Hebrew and Arabic code pages hold right-to-left letters among their
    // upper 128 characters; the others do not.  Hebrew letters are of the
    // direction R, Arabic ones AL; 1256 holds one R character (the right-
    // to-left mark) beside its letters, 720 only Arabic letters.
    void codePagesWithRightToLeftLetters_data()
    {
        QTest::addColumn<uint>("codePage");
        QTest::addColumn<QString>("directions");  // of the upper half: "R" and/or "AL", or ""
        QTest::newRow("1255 Hebrew") << 1255u << "R";
        QTest::newRow("1256 Arabic") << 1256u << "R AL";
        QTest::newRow("720 Arabic (DOS)") << 720u << "AL";
        QTest::newRow("862 Hebrew (DOS)") << 862u << "R";
        QTest::newRow("1251 Cyrillic") << 1251u << "";
        QTest::newRow("1252 Western") << 1252u << "";
        QTest::newRow("1253 Greek") << 1253u << "";
        QTest::newRow("874 Thai") << 874u << "";
    }

    void codePagesWithRightToLeftLetters()
    {
        QFETCH(uint, codePage);
        QFETCH(QString, directions);
        QCOMPARE(RightToLeftDirectionsOf(codePage), directions);
        QCOMPARE(SystemDirection::CodePageIsRightToLeft(codePage), !directions.isEmpty());
    }

    // The code page in force follows the locale Wine is started with; the
    // menu bar of the game window runs from the right only where it is a
    // right-to-left one.
    void menuRunsAsTheCodePageWrites()
    {
        const bool rtl = Expected("MELTESHOK_EXPECTED_RTL", 0) != 0;
        QCOMPARE(SystemDirection::RightToLeft(), rtl);
        QCOMPARE(TMainMenu::SystemIsRightToLeft(), rtl);
        ScriptedClock clock({12, 0, 0, 0});
        TForm1 form(nullptr, clock);
        QCOMPARE(form.MainMenu1->Bar()->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(form.layoutDirection(), Qt::LeftToRight);
    }

    // The clock is the UTC time of day to the millisecond, whatever the
    // time zone (ctest gives Wine one half an hour off any whole hour).
    void clockReadsUtcTimeOfDay()
    {
        TIME_ZONE_INFORMATION zone{};
        GetTimeZoneInformation(&zone);
        QVERIFY2(zone.Bias % 60 != 0, "the time zone must be off by a part of an hour (TZ=IST-5:30)");
        const SystemClock clock;
        const QTime before = QDateTime::currentDateTimeUtc().time();
        const TimeOfDay now = clock.Now();
        const QTime after = QDateTime::currentDateTimeUtc().time();
        const QTime read(now.hour, now.minute, now.second, now.millisecond);
        QVERIFY(read.isValid());
        // Around midnight the day may turn between the readings.
        if (before <= after) {
            QVERIFY2(before.msecsTo(read) >= -16 && read.msecsTo(after) >= -16,
                     qPrintable(read.toString(QStringLiteral("HH:mm:ss.zzz"))));
        }
    }
};

QTEST_MAIN(WindowsSystemTest)
#include "windows_system_test.moc"

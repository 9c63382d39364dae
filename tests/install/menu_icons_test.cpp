// The menu icons drawn at build time from assets/horse.ico must show that
// picture: scaled to fit the square, aspect kept, centred, on white.  The
// window icon is read here with Qt's own .ico reader, independent of the
// reader in app/install/icon_tool.cpp, so a picture decoded upside down,
// mirrored, shifted, with the wrong palette or scaled without smoothing is
// caught.

#include <QImage>
#include <QImageReader>
#include <QRect>
#include <QtTest>

#include <cstdlib>

class MenuIconsTest : public QObject {
    Q_OBJECT

private:
    // Mean difference of grey levels, 0..255, of two images of one size.
    static double meanGreyDifference(const QImage& a, const QImage& b) {
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        return sum / (a.width() * a.height());
    }

private slots:
    void iconShowsTheHorseCentredOnWhite_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("48x48") << 48;
        QTest::newRow("64x64") << 64;
        QTest::newRow("128x128") << 128;
    }

    void iconShowsTheHorseCentredOnWhite() {
        QFETCH(int, size);

        QImageReader icoReader(QStringLiteral(MELTESHOK_ASSETS "/horse.ico"), "ico");
        const QImage horse = icoReader.read().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!horse.isNull(), qPrintable(icoReader.errorString()));
        QCOMPARE(horse.size(), QSize(50, 39));

        const QString path = QStringLiteral(MELTESHOK_ICON_DIR "/%1x%1/apps/" MELTESHOK_APP_ID ".png").arg(size);
        QImage icon(path, "PNG");
        QVERIFY2(!icon.isNull(), qPrintable(path));
        QCOMPARE(icon.size(), QSize(size, size));
        icon = icon.convertToFormat(QImage::Format_ARGB32);

        // Where the picture goes: as large as fits, aspect kept, centred.
        const QSize fitted = horse.size().scaled(size, size, Qt::KeepAspectRatio);
        const QRect picture(QPoint((size - fitted.width()) / 2, (size - fitted.height()) / 2), fitted);

        // Outside it: opaque white.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (!picture.contains(x, y) && icon.pixel(x, y) != qRgb(255, 255, 255))
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) outside the picture is not white").arg(x).arg(y)));

        // Inside it: the window icon's horse, smoothly scaled to that size.
        // A picture turned over, mirrored, shifted by one pixel or scaled
        // without smoothing differs by 8 grey levels or more on average.
        const QImage expected = horse.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32);
        const double difference = meanGreyDifference(icon.copy(picture), expected);
        QVERIFY2(difference < 4, qPrintable(QStringLiteral("the picture in the icon differs from the window icon's "
                                                           "horse by %1 grey levels on average")
                                                .arg(difference)));
    }
};

QTEST_MAIN(MenuIconsTest)
#include "menu_icons_test.moc"

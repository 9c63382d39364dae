/*
 * Builds the author window without ever showing it and checks what construction alone sets up:
 * caption, client size, colours, menu and the one label with the credit text.
 */
#include <QtTest>

#include "controls/tlabel.h"
#include "unit2.h"

class AuthorWindowTest : public QObject {
    Q_OBJECT
private slots:
    void oneLineOfCreditCutOffAtTheEdge();
};

void AuthorWindowTest::oneLineOfCreditCutOffAtTheEdge()
{
    TForm2 form(nullptr);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.Caption(), QStringLiteral("Form2"));
    QCOMPARE(QSize(form.ClientWidth(), form.ClientHeight()), QSize(400, 200));
    QCOMPARE(form.Color(), QApplication::palette().color(QPalette::Button));
    QCOMPARE(form.Menu(), nullptr);

    TLabel* label = form.Label1;
    QVERIFY(label);
    QVERIFY(label->Caption().startsWith(QStringLiteral(
        "Автор программы: Зорбак. Со всеми вопросами и предложениями обращайтесь по адресу ")));
    QVERIFY(label->Caption().endsWith(QStringLiteral("@example.org.")));
    QVERIFY(!label->Caption().contains(QLatin1Char('&')));
    // The label starts at x = 0 and does not wrap, so being wider than the 400-pixel client area
    // means that the end of its line is cut off at the right edge.
    QCOMPARE(label->pos(), QPoint(0, 8));
    // Sized to its one line of text, which is wider than the window.
    QCOMPARE(label->size(), label->fontMetrics().size(Qt::TextSingleLine, label->Caption()));
    QVERIFY(label->width() > form.ClientWidth());
    QVERIFY(!label->wordWrap());
    QVERIFY(label->autoFillBackground());
    QCOMPARE(label->Color(), QApplication::palette().color(QPalette::Light));
    QVERIFY(label->Color() != form.Color());
}

QTEST_MAIN(AuthorWindowTest)
#include "author_window_test.moc"

#include <QtTest>
#include <QApplication>
#include <QMenuBar>
#include <QStyle>
#include "unit1.h"
#include "tmain_menu.h"
#include "tmenu_item.h"
#include "tbutton.h"
#include "tapplication.h"
#include "scripted_clock.h"

class Explore : public QObject {
    Q_OBJECT
private slots:
    void run()
    {
        ScriptedClock clock;
        auto* form = new TForm1(nullptr, clock);
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QMenuBar* bar = form->MainMenu1->Bar();
        qDebug() << "style" << qApp->style()->name() << "alt nav" << bar->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, bar);
        qDebug() << "focus" << QApplication::focusWidget() << form->focusWidget();
        form->btnStart->setFocus();
        qDebug() << "focus" << QApplication::focusWidget();
        QWindow* w = form->windowHandle();
        QTest::keyPress(w, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(w, Qt::Key_Alt, Qt::NoModifier);
        qApp->processEvents();
        qDebug() << "after alt: active" << bar->activeAction() << "focus" << QApplication::focusWidget();
        for (QAction* a : bar->actions()) qDebug() << a->text() << bar->actionGeometry(a);
        qDebug() << "bar" << bar->geometry() << bar->layoutDirection();
        delete form;
    }
};
QTEST_MAIN(Explore)
#include "menu_test.moc"

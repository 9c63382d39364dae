/*
 * Plays the game in a real, active window, rebuilt for each test and each data row, and reads the
 * result back from the controls' properties, mostly as a named state. Mouse and key events enter
 * through the native window, in client coordinates that are mapped first. Jumps do not wait for
 * the timer: Tick() sets the scripted clock and calls the timer's handler directly, so the reading
 * alone decides where the horse and the button land. Repaints are queued, so the test that counts
 * them has to run the event queue before it looks.
 */
#include <QtTest>

#include <memory>

#include "controls/tbutton.h"
#include "controls/timage.h"
#include "controls/ttimer.h"
#include "game_state.h"
#include "paint_counter.h"
#include "picture/tjpeg_image.h"
#include "scripted_clock.h"
#include "unit1.h"

namespace {

// One reading places both controls. At kCell7 they stand apart; at kCell0 the 81 x 57 button at
// (15, 15) lies over the horse from (25, 25) to (95, 71).
constexpr TimeOfDay kCell7{12, 0, 0, 0};    // horse cell 7 (225, 225), button cell 3 (15, 115)
constexpr TimeOfDay kCell0{0, 0, 0, 0};     // horse cell 0 (25, 25), button cell 0 (15, 15)

}  // namespace

// The game window as the player meets it: mouse input goes to the top-level
// window at a point, as the window system delivers it, so that which
// control lies on top decides where a click lands.
class GameWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Registered once, before init() builds the first form, whose Image1 holds a TJPEGImage.
    void initTestCase() { TJPEGImage::RegisterFormat(); }
    void cleanupTestCase() { TJPEGImage::UnregisterFormat(); }
    void init();
    void cleanup() { form_.reset(); }

    void layoutPlacesEveryControl_data();
    void layoutPlacesEveryControl();
    void startsReadyWithTheTimerStopped();
    void jumpingButtonCoversTheHorseAndLetsClicksThroughOnceDisabled();
    void disabledHorseLooksUnchangedAndClicksOnItOrTheBareAreaDoNothing();
    void pressTickRelease_data();
    void pressTickRelease();
    void doubleClickOnPauseIsTwoClicks();
    void enterRightAfterStartUpPressesStart();
    void tabSkipsDisabledButtonsAndWraps();
    void focusOrderInRunning_data();
    void focusOrderInRunning();
    void spaceOnTheJumpingButtonFreezesAndLeavesNoFocus();
    void horseIsDrawnBeneathTheButton();
    void landingOnTheCellsHeldRepaintsNothing();

private:
    // The menu bar lies above the client area, so a client point has to be shifted before it is
    // sent to the window; unshifted, a click would land too high.
    QPoint WindowPoint(QPoint client) const { return form_->Client()->mapTo(form_.get(), client); }
    void Click(QPoint client)
    {
        QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {}, WindowPoint(client));
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(form_->windowHandle(), key, mods);
    }
    // The reading is set before the handler runs, since the jump takes its cells from it. It stays
    // in force afterwards, so a tick of the real timer would land on the same cells.
    void Tick(TimeOfDay at)
    {
        clock_.reading = at;
        form_->Timer1Timer(form_->Timer1);
    }
    QString FocusedName() const
    {
        // The cast gives null both when nothing has the focus and when the focus is on something
        // that is no TComponent; both read "no control".
        const auto* focused = dynamic_cast<const TComponent*>(form_->focusWidget());
        return focused ? QString::fromStdString(focused->Name()) : QStringLiteral("no control");
    }
    // Runs the queued events, the repaints asked for among them; timers are
    // left out.
    static void Settle()
    {
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
        // Delivers whatever the first pass left posted, so that no repaint stays queued to be
        // counted later.
        QCoreApplication::sendPostedEvents();
    }
    QImage HorsePlaceShot() const
    {
        // Taken from the client area, not from Image1 alone, so it shows whatever lies over the
        // horse too. The fixed format matters because QImage counts images of different formats as
        // unequal.
        const QRect place = form_->Image1->BoundsRect();
        return form_->Client()->grab(place).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Empty when the properties form no named state, and then a comparison with any GameState
    // fails.
    std::optional<GameState> State() const { return ClassifyState(form_->Snapshot()); }

    // The form is given this clock when built and has to see the readings Tick() sets later, so
    // the clock must outlive it: declared before form_, it is destroyed after it.
    ScriptedClock clock_{kCell7};
    std::unique_ptr<TForm1> form_;
};

void GameWindowTest::init()
{
    form_ = std::make_unique<TForm1>(nullptr, clock_);
    form_->show();
    form_->activateWindow();
    // Key presses reach the focused control only while the window is active, so no test may begin
    // before that.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void GameWindowTest::layoutPlacesEveryControl_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Image1") << "Image1" << QRect(200, 176, 73, 57) << QString();
    QTest::newRow("btnStart") << "btnStart" << QRect(48, 384, 89, 41) << "Старт";
    QTest::newRow("btnPause") << "btnPause" << QRect(192, 384, 73, 41) << "Пауза";
    QTest::newRow("btnGet") << "btnGet" << QRect(64, 128, 81, 57) << "Мельтешок";
    QTest::newRow("btnClose") << "btnClose" << QRect(368, 384, 137, 41) << "Выход";
}

void GameWindowTest::layoutPlacesEveryControl()
{
    QFETCH(QString, name);
    QFETCH(QRect, bounds);
    QFETCH(QString, caption);
    QCOMPARE(form_->ClientWidth(), 688);
    QCOMPARE(form_->ClientHeight(), 426);
    QCOMPARE(form_->pos(), QPoint(192, 114));
    QCOMPARE(form_->Caption(), QStringLiteral("Мельтешок"));
    QVERIFY(form_->Client()->y() > 0);  // the menu bar lies above the client area
    TComponent* c = form_->FindComponent(name.toStdString());
    QVERIFY(c);
    QCOMPARE(dynamic_cast<TControl*>(c)->BoundsRect(), bounds);
    // Image1 is no TButton, so the empty caption in its row is not compared.
    if (auto* button = dynamic_cast<TButton*>(c))
        QCOMPARE(button->Caption(), caption);
}

void GameWindowTest::startsReadyWithTheTimerStopped()
{
    QCOMPARE(State(), GameState::Ready);
    QCOMPARE(form_->Timer1->Interval(), 1000u);
    // The state covers only the Enabled flag, which can read true on a timer that could not be
    // started; Armed() is checked separately.
    QVERIFY(!form_->Timer1->Armed());
    QCOMPARE(form_->focusWidget(), form_->btnStart);
    QCOMPARE(form_->Image1->Picture().Width(), 73);
    QCOMPARE(form_->Image1->Picture().Height(), 57);
}

void GameWindowTest::jumpingButtonCoversTheHorseAndLetsClicksThroughOnceDisabled()
{
    Click({92, 404});  // "Старт"
    QCOMPARE(State(), GameState::Running);
    Tick(kCell0);
    QCOMPARE(form_->btnGet->geometry().topLeft(), QPoint(15, 15));
    QCOMPARE(form_->Image1->BoundsRect().topLeft(), QPoint(25, 25));

    // Inside both controls: the button covers x 15 to 95 and y 15 to 71, the horse x 25 to 97 and
    // y 25 to 81. The first click takes the button, which Frozen disables; the second, at the same
    // point, must reach the horse.
    const QPoint overlap(40, 40);
    Click(overlap);
    QCOMPARE(State(), GameState::Frozen);
    QCOMPARE(form_->btnGet->Caption(), QStringLiteral("Лови коня!"));
    Click(overlap);
    QCOMPARE(State(), GameState::Caught);
    QCOMPARE(form_->btnGet->Caption(), QStringLiteral("Браво!"));
}

void GameWindowTest::disabledHorseLooksUnchangedAndClicksOnItOrTheBareAreaDoNothing()
{
    const BoardSnapshot ready = form_->Snapshot();
    QCOMPARE(form_->Image1->BoundsRect(), QRect(200, 176, 73, 57));
    // Kept as the reference for the shot after the start. The horse has not moved by then, so only
    // a difference in how an enabled picture is drawn could make the two differ.
    const QImage disabled = HorsePlaceShot();
    int dark = 0;
    for (int y = 0; y < disabled.height(); ++y)
        for (int x = 0; x < disabled.width(); ++x)
            dark += qGray(disabled.pixel(x, y)) < 64;
    // 73 * 57 / 5 is 832 pixels. Without this check two blank pictures would pass the comparison
    // below.
    QVERIFY(dark > 73 * 57 / 5);  // the horse is drawn there
    Click({236, 204});  // the disabled horse where the layout puts it
    Click({100, 150});  // the disabled jumping button
    Click({600, 300});  // bare white area
    QCOMPARE(form_->Snapshot(), ready);

    Click({92, 404});
    QCOMPARE(State(), GameState::Running);
    QCOMPARE(HorsePlaceShot(), disabled);  // enabled, before the first tick
    Tick(kCell7);
    Click({92, 404});  // "Старт" in Running changes nothing
    Click({650, 50});
    QCOMPARE(State(), GameState::Running);
}

void GameWindowTest::pressTickRelease_data()
{
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<bool>("caught");
    // Pressed on the horse in cell 7; a tick moves it to cell 0.
    QTest::newRow("release where it stood") << QPoint(240, 240) << false;
    // In cell 0 the horse covers x 25 to 97 and y 25 to 81, so (90, 78) is on it, and below the
    // button, whose last row is 71. (240, 240) is outside.
    QTest::newRow("release within its new place") << QPoint(90, 78) << true;
}

void GameWindowTest::pressTickRelease()
{
    QFETCH(QPoint, release);
    QFETCH(bool, caught);
    Click({92, 404});
    Tick(kCell7);
    // The pressed control keeps the mouse until the release, wherever that happens, so the tick in
    // between can move the horse away and its bounds at the release decide whether it was a click.
    QTest::mousePress(form_->windowHandle(), Qt::LeftButton, {}, WindowPoint({240, 240}));
    Tick(kCell0);
    QTest::mouseRelease(form_->windowHandle(), Qt::LeftButton, {}, WindowPoint(release));
    QCOMPARE(State(), caught ? GameState::Caught : GameState::Running);
}

void GameWindowTest::doubleClickOnPauseIsTwoClicks()
{
    Click({92, 404});
    Tick(kCell7);
    const QPoint pause = WindowPoint({228, 404});
    QTest::mouseDClick(form_->windowHandle(), Qt::LeftButton, {}, pause);
    // The first click pauses and the second resumes. Had the second been lost as a mere double
    // click, the state would be Paused.
    QCOMPARE(State(), GameState::Running);
    QVERIFY(form_->Timer1->Armed());
    Click({228, 404});
    QCOMPARE(State(), GameState::Paused);
}

void GameWindowTest::enterRightAfterStartUpPressesStart()
{
    Key(Qt::Key_Return);
    QCOMPARE(State(), GameState::Running);
}

void GameWindowTest::tabSkipsDisabledButtonsAndWraps()
{
    QCOMPARE(form_->focusWidget(), form_->btnStart);
    QVERIFY(form_->btnStart->isDefault());
    Key(Qt::Key_Tab);
    QCOMPARE(form_->focusWidget(), form_->btnClose);
    QVERIFY(form_->btnClose->isDefault());
    QVERIFY(!form_->btnStart->isDefault());
    Key(Qt::Key_Tab);
    QCOMPARE(form_->focusWidget(), form_->btnStart);
    // With only two buttons enabled, forward and back both lead to the other one, so this shows
    // that arrows move the focus and wrap, not their direction; focusOrderInRunning tells the
    // directions apart.
    Key(Qt::Key_Left);
    QCOMPARE(form_->focusWidget(), form_->btnClose);
    Key(Qt::Key_Down);
    QCOMPARE(form_->focusWidget(), form_->btnStart);
}

void GameWindowTest::focusOrderInRunning_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("reaches");
    // All four buttons are enabled: from "Старт" forward is "Пауза", back
    // (wrapping) is "Выход".
    QTest::newRow("Tab") << int(Qt::Key_Tab) << false << "btnPause";
    QTest::newRow("Right") << int(Qt::Key_Right) << false << "btnPause";
    QTest::newRow("Down") << int(Qt::Key_Down) << false << "btnPause";
    // Qt reports Shift+Tab as Key_Backtab with the shift modifier, not as Key_Tab.
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << true << "btnClose";
    QTest::newRow("Left") << int(Qt::Key_Left) << false << "btnClose";
    QTest::newRow("Up") << int(Qt::Key_Up) << false << "btnClose";
}

void GameWindowTest::focusOrderInRunning()
{
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(QString, reaches);
    Key(Qt::Key_Return);
    QCOMPARE(State(), GameState::Running);
    QCOMPARE(form_->focusWidget(), form_->btnStart);
    Key(Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(FocusedName(), reaches);
}

void GameWindowTest::spaceOnTheJumpingButtonFreezesAndLeavesNoFocus()
{
    Key(Qt::Key_Space);
    QCOMPARE(State(), GameState::Running);
    Key(Qt::Key_Tab);
    Key(Qt::Key_Tab);
    QCOMPARE(form_->focusWidget(), form_->btnGet);
    Key(Qt::Key_Space);
    QCOMPARE(State(), GameState::Frozen);
    // Frozen disables the button that has the focus. Qt by itself would pass the focus on to the
    // next control; here it must end up nowhere.
    QCOMPARE(form_->focusWidget(), nullptr);
    Key(Qt::Key_Tab);
    QCOMPARE(form_->focusWidget(), form_->btnStart);
    form_->btnClose->setFocus();
    // btnPause goes first, while btnClose holds the focus, so that disabling btnClose is what
    // takes it away. The jumping button is already disabled by Frozen, which leaves btnStart as
    // the one button that a step back from no focus can find.
    form_->btnPause->SetEnabled(false);
    form_->btnClose->SetEnabled(false);
    QCOMPARE(form_->focusWidget(), nullptr);
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(form_->focusWidget(), form_->btnStart);
}

void GameWindowTest::horseIsDrawnBeneathTheButton()
{
    Click({92, 404});
    Tick(kCell7);
    QImage shot = form_->Client()->grab().toImage();
    // Holds shot by reference, so after the second grab it counts in the new picture. Both loops
    // include the last row and column, as QRect's bottom() and right() lie inside the rectangle.
    auto darkIn = [&shot](QRect r) {
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                dark += qGray(shot.pixel(x, y)) < 64;
        return dark;
    };
    // The horse stands in cell 7: a good part of its 73 x 57 is black.
    QVERIFY(darkIn({225, 225, 73, 57}) > 73 * 57 / 5);
    // Cell 0 is still empty here, so dark pixels found there after the next tick come from that
    // jump.
    QCOMPARE(darkIn({25, 25, 73, 57}), 0);

    Tick(kCell0);
    shot = form_->Client()->grab().toImage();
    // The button covers all of the horse but a strip 2 pixels wide at its
    // right and one 10 pixels high at its bottom, where the ground line is.
    // (The button's rounded corners let the white through; compare within.)
    const QRect inner = QRect(QPoint(0, 0), form_->btnGet->size()).adjusted(3, 3, -3, -3);
    // The button drawn alone must equal the same part of the window; any of the horse showing
    // through would make them differ. The margin of 3 leaves 75 x 51 of its 81 x 57 pixels.
    const QImage button = form_->btnGet->grab(inner).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage seen = shot.copy(inner.translated(form_->btnGet->pos())).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(seen, button);
    QVERIFY(darkIn({25, 72, 73, 10}) > 20);
    // More paints of the same picture must not decode it again: the count below stays at 1.
    for (int i = 0; i < 5; ++i)
        form_->Client()->grab();
    auto* jpeg = dynamic_cast<TJPEGImage*>(form_->Image1->Picture().Graphic());
    QVERIFY(jpeg);
    QCOMPARE(jpeg->DecodeCount(), 1);
    QCOMPARE(jpeg->Bitmap().colorCount(), 236);
}

// With the clock standing still, each tick draws the cells the controls
// already hold: nothing moves and nothing is painted again.
void GameWindowTest::landingOnTheCellsHeldRepaintsNothing()
{
    PaintCounter surface(form_->Client());
    PaintCounter button(form_->btnGet);
    Click({92, 404});
    Tick(kCell7);
    // The jump's own repaints have to be delivered before the counters are cleared, or they would
    // be counted against the two ticks that move nothing.
    Settle();
    QVERIFY(surface.paints > 0);  // the jump itself is painted
    surface.paints = 0;
    button.paints = 0;
    Tick(kCell7);
    Tick(kCell7);
    Settle();
    QCOMPARE(form_->Image1->BoundsRect().topLeft(), QPoint(225, 225));
    QCOMPARE(form_->btnGet->geometry().topLeft(), QPoint(15, 115));
    QCOMPARE(surface.paints, 0);
    QCOMPARE(button.paints, 0);
}

QTEST_MAIN(GameWindowTest)
#include "game_window_test.moc"

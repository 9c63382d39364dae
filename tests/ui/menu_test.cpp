/*
 * Drives the game window's menu with mouse and key events sent to its top-level window, and judges
 * the outcome by comparing snapshots of the board. Before each case a fresh window is opened, made
 * active and given a timer interval that belongs to no command. A case then acts and expects
 * either an unchanged snapshot or one in which only the interval differs. Most cases end by
 * pressing Space, which must reach the focused start button, to show that the menu has let go of
 * the keyboard.
 */
#include <QtTest>

#include <QLocale>
#include <algorithm>
#include <functional>
#include <memory>

#include "controls/tbutton.h"
#include "controls/tmain_menu.h"
#include "controls/tmenu_item.h"
#include "controls/ttimer.h"
#include "picture/tjpeg_image.h"
#include "scripted_clock.h"
#include "unit1.h"

// Declared early because the alias below needs the name. The metatype declaration has to stand
// outside any namespace and lets a std::function be stored in a test data column.
class MenuTest;
// Something done to the window in the middle of a case.
using WindowAction = std::function<void(MenuTest*)>;
Q_DECLARE_METATYPE(WindowAction)

namespace {

// An interval none of the three commands sets, so that each one shows.
constexpr std::uint32_t kNeutralInterval = 450;

// One system that reads from the left and one that reads from the right.
const QLocale kRussian(QLocale::Russian, QLocale::Russia);
const QLocale kHebrew(QLocale::Hebrew, QLocale::Israel);

// The values index kIntervals, the items in Action and the image lists in
// selectedCommandIsHighlighted, so the order of all of these must agree. NoCommand has no entry in
// them and must not be used as an index.
enum Command { Easy, Normal, Hard, NoCommand };
constexpr std::uint32_t kIntervals[] = {1000, 600, 300};

}  // namespace

// The menu bar of the game window as the player meets it: input goes to
// the top-level window, as the window system delivers it.
class MenuTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TJPEGImage::RegisterFormat(); }
    void cleanupTestCase() { TJPEGImage::UnregisterFormat(); }
    // Runs before each data row too, so no row sees the interval, the running timer or the menu
    // state that another row left.
    void init() { Open(kRussian); }
    void cleanup() { form_.reset(); }

    void oneClickRunsACommand_data();
    void oneClickRunsACommand();
    void keyboardModeRunsTheSelectedCommandOnly_data();
    void keyboardModeRunsTheSelectedCommandOnly();
    void waysOutOfKeyboardModeRunNothing_data();
    void waysOutOfKeyboardModeRunNothing();
    void otherKeysLeaveTheBarAlone_data();
    void otherKeysLeaveTheBarAlone();
    void selectedCommandIsHighlighted();
    void barRunsFromTheRightOnlyOnRightToLeftSystems_data();
    void barRunsFromTheRightOnlyOnRightToLeftSystems();

private:
    void Open(const QLocale& locale);
    // Null until the window has been created natively, which Open brings about by showing it.
    QWindow* Window() const { return form_->windowHandle(); }
    MenuBar* Bar() const { return form_->MainMenu1->Bar(); }
    QAction* Action(Command c) const
    {
        TMenuItem* items[] = {form_->mnuEasy, form_->mnuNormal, form_->mnuHard};
        return items[c]->Action();
    }
    QRect CommandRect(Command c) const { return Bar()->actionGeometry(Action(c)); }
    // actionGeometry counts from the bar's corner, while the clicks are sent to the window, so the
    // point has to be carried over.
    QPoint WindowPointOf(Command c) const { return Bar()->mapTo(form_.get(), CommandRect(c).center()); }
    void ClickAt(QPoint windowPoint) { QTest::mouseClick(Window(), Qt::LeftButton, {}, windowPoint); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(Window(), key, mods); }
    // Press and release with nothing in between: this is what switches keyboard mode. With another
    // key or modifier involved Alt must not do so, as otherKeysLeaveTheBarAlone checks.
    void AltAlone()
    {
        QTest::keyPress(Window(), Qt::Key_Alt);
        QTest::keyRelease(Window(), Qt::Key_Alt);
    }
    void Keys(const QList<int>& keys)
    {
        for (int k : keys) {
            if (k == Qt::Key_Alt)
                AltAlone();
            else
                Key(Qt::Key(k));
        }
    }
    // Share of the pixels of `rect` in the bar's highlight colour.
    double HighlightShare(const QImage& bar, const QRect& rect) const;
    // The focused button is "Старт": a key that reached it would start the game.
    void ExpectKeysReachTheButtonAgain();

    // Declared before the window that is built with it, so that on destruction the window goes
    // first.
    ScriptedClock clock_;
    std::unique_ptr<TForm1> form_;
};

// Replaces the current window, so a test may call it again for another system, and pointers or
// snapshots taken earlier no longer describe the window in use.
void MenuTest::Open(const QLocale& locale)
{
    form_.reset();
    // The direction is process-wide state and has to be judged before the window and its menu are
    // built. It stays set until the next Open.
    TMainMenu::JudgeSystemDirection(locale);
    form_ = std::make_unique<TForm1>(nullptr, clock_);
    form_->show();
    form_->activateWindow();
    // Focus and key events depend on the window being active, which the window system grants only
    // after some time.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->Timer1->SetInterval(kNeutralInterval);
    QCOMPARE(QApplication::focusWidget(), form_->btnStart);
}

// Counts exact matches only, so the command's text lowers the share: 500 hits in a rectangle of 40
// by 20 give 0.625. The rectangle must not be empty and must lie inside the image.
double MenuTest::HighlightShare(const QImage& bar, const QRect& rect) const
{
    const QRgb highlight = Bar()->palette().color(QPalette::Highlight).rgb();
    int hits = 0;
    // bottom() and right() of a QRect are the last row and column inside it, hence the inclusive
    // loops.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            hits += bar.pixel(x, y) == highlight;
    }
    return double(hits) / (rect.width() * rect.height());
}

// Space presses the focused button, and the timer going from off to on proves that the key
// arrived. This starts the game, so snapshots have to be compared before the call.
void MenuTest::ExpectKeysReachTheButtonAgain()
{
    QCOMPARE(QApplication::focusWidget(), form_->btnStart);
    QVERIFY(!form_->Snapshot().timerEnabled);
    Key(Qt::Key_Space);
    QVERIFY(form_->Snapshot().timerEnabled);
}

void MenuTest::oneClickRunsACommand_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("Легко") << int(Easy);
    QTest::newRow("Средне") << int(Normal);
    QTest::newRow("Сложно") << int(Hard);
}

void MenuTest::oneClickRunsACommand()
{
    QFETCH(int, command);
    // A copy of the present state with one field changed. Comparing all of it shows that the click
    // set the interval, for Hard from 450 to 300, and disturbed nothing else in the snapshot.
    BoardSnapshot expected = form_->Snapshot();
    expected.timerInterval = kIntervals[command];

    ClickAt(WindowPointOf(Command(command)));
    QCOMPARE(form_->Snapshot(), expected);
    QCOMPARE(QApplication::focusWidget(), form_->btnStart);
    // KeyboardSelection gives the selected action, and null when keyboard mode is off.
    QVERIFY(!Bar()->KeyboardSelection());
}

// Entering the mode selects the first command, Easy, and the arrows move from there with wrapping.
// Three times Right goes through Normal and Hard back to Easy; Left at once lands on Hard.
void MenuTest::keyboardModeRunsTheSelectedCommandOnly_data()
{
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("command");
    using K = Qt::Key;
    QTest::newRow("F10, Right, Enter") << false << QList<int>{K::Key_F10, K::Key_Right, K::Key_Enter}
                                       << int(Normal);
    QTest::newRow("Alt, Left wraps, Space") << false << QList<int>{K::Key_Alt, K::Key_Left, K::Key_Space}
                                            << int(Hard);
    QTest::newRow("F10, Return: the first") << false << QList<int>{K::Key_F10, K::Key_Return} << int(Easy);
    QTest::newRow("Right wraps") << false
                                 << QList<int>{K::Key_F10, K::Key_Right, K::Key_Right, K::Key_Right,
                                               K::Key_Space}
                                 << int(Easy);
    // Tab, Down and X are swallowed without moving the selection: it is still on Easy when Right
    // comes, so Normal runs.
    QTest::newRow("keys between are the bar's")
        << false << QList<int>{K::Key_Alt, K::Key_Tab, K::Key_Down, K::Key_X, K::Key_Right, K::Key_Return}
        << int(Normal);
    // The next command lies to the left here, so Left leads from Easy to Normal, and Right wraps
    // from Easy to Hard.
    QTest::newRow("right to left: F10, Left, Enter")
        << true << QList<int>{K::Key_F10, K::Key_Left, K::Key_Enter} << int(Normal);
    QTest::newRow("right to left: Alt, Right wraps, Space")
        << true << QList<int>{K::Key_Alt, K::Key_Right, K::Key_Space} << int(Hard);
}

void MenuTest::keyboardModeRunsTheSelectedCommandOnly()
{
    QFETCH(bool, rightToLeft);
    QFETCH(QList<int>, keys);
    QFETCH(int, command);
    // Before the snapshot is taken, since this throws away the window that init opened.
    if (rightToLeft)
        Open(kHebrew);
    BoardSnapshot expected = form_->Snapshot();
    expected.timerInterval = kIntervals[command];

    Keys(keys);
    // The command ran, and no key of the way pressed the focused button.
    QCOMPARE(form_->Snapshot(), expected);
    QVERIFY(!Bar()->KeyboardSelection());
    ExpectKeysReachTheButtonAgain();
}

// Each row leaves keyboard mode in its own way while Normal is selected. The clicks among them are
// spent on leaving: what lies under the mouse must not react.
void MenuTest::waysOutOfKeyboardModeRunNothing_data()
{
    using Way = WindowAction;
    QTest::addColumn<Way>("wayOut");
    QTest::newRow("Escape") << Way([](MenuTest* t) { t->Key(Qt::Key_Escape); });
    QTest::newRow("Alt") << Way([](MenuTest* t) { t->AltAlone(); });
    QTest::newRow("F10") << Way([](MenuTest* t) { t->Key(Qt::Key_F10); });
    QTest::newRow("click on the selected command")
        << Way([](MenuTest* t) { t->ClickAt(t->WindowPointOf(Normal)); });
    QTest::newRow("click on another command")
        << Way([](MenuTest* t) { t->ClickAt(t->WindowPointOf(Hard)); });
    QTest::newRow("click on the focused button") << Way([](MenuTest* t) {
        t->ClickAt(t->form_->btnStart->mapTo(t->form_.get(), t->form_->btnStart->rect().center()));
    });
    // Had the click got through, this button would have closed the window, which is why the test
    // also checks that it is still visible.
    QTest::newRow("click on another button") << Way([](MenuTest* t) {
        t->ClickAt(t->form_->btnClose->mapTo(t->form_.get(), t->form_->btnClose->rect().center()));
    });
    QTest::newRow("click on the bare window") << Way([](MenuTest* t) {
        // Bare ground: in the unscaled layout btnClose, the button furthest to the right, ends at
        // x = 505.
        t->ClickAt(t->form_->Client()->mapTo(t->form_.get(), QPoint(600, 300)));
    });
    // Activation goes to another window and comes back, because the checks that follow need the
    // game window active to receive keys. The mode must not return with it.
    QTest::newRow("window goes inactive") << Way([](MenuTest* t) {
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        other.close();
        t->form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(t->form_.get()));
    });
}

void MenuTest::waysOutOfKeyboardModeRunNothing()
{
    using Way = WindowAction;
    QFETCH(Way, wayOut);
    const BoardSnapshot before = form_->Snapshot();

    Keys({Qt::Key_F10, Qt::Key_Right});
    // Makes sure that the mode was really on, otherwise a way out that does nothing would pass.
    QCOMPARE(Bar()->KeyboardSelection(), Action(Normal));
    wayOut(this);
    // A failed check inside the action returns only from the action itself, so the test has to
    // stop here on its own.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!Bar()->KeyboardSelection());
    QCOMPARE(form_->Snapshot(), before);
    QVERIFY(form_->isVisible());

    // Back to normal: one click runs a command, keys go to the button.
    ClickAt(WindowPointOf(Hard));
    // This click must not be swallowed like the one that may have ended the mode: the interval
    // goes from 450 to 300.
    QCOMPARE(form_->Timer1->Interval(), kIntervals[Hard]);
    ExpectKeysReachTheButtonAgain();
}

void MenuTest::otherKeysLeaveTheBarAlone_data()
{
    using Press = WindowAction;
    QTest::addColumn<Press>("press");
    QTest::newRow("Alt+X") << Press([](MenuTest* t) { t->Key(Qt::Key_X, Qt::AltModifier); });
    QTest::newRow("Shift+F10") << Press([](MenuTest* t) { t->Key(Qt::Key_F10, Qt::ShiftModifier); });
    // Control is already down when Alt is pressed and still down when it is released. The
    // modifiers passed with the Alt events say so, as real events would.
    QTest::newRow("Ctrl+Alt") << Press([](MenuTest* t) {
        QTest::keyPress(t->Window(), Qt::Key_Control);
        QTest::keyPress(t->Window(), Qt::Key_Alt, Qt::ControlModifier);
        QTest::keyRelease(t->Window(), Qt::Key_Alt, Qt::ControlModifier);
        QTest::keyRelease(t->Window(), Qt::Key_Control);
    });
}

void MenuTest::otherKeysLeaveTheBarAlone()
{
    using Press = WindowAction;
    QFETCH(Press, press);
    const BoardSnapshot before = form_->Snapshot();

    press(this);
    QVERIFY(!Bar()->KeyboardSelection());
    QCOMPARE(form_->Snapshot(), before);
    ExpectKeysReachTheButtonAgain();
    // Checked after the game has started: neither the keys nor the start itself may have set a
    // command's interval.
    QCOMPARE(form_->Timer1->Interval(), kNeutralInterval);
}

void MenuTest::selectedCommandIsHighlighted()
{
    // Which commands look other than they do with nothing selected: the
    // style decides how a selection is drawn (Fusion fills it with the
    // highlight colour, Windows' classic style frames it).
    const auto looks = [this] {
        const QImage bar = Bar()->grab().toImage();
        return QList<QImage>{bar.copy(CommandRect(Easy)), bar.copy(CommandRect(Normal)),
                             bar.copy(CommandRect(Hard))};
    };
    // Taken before any key, as the later pictures are compared with these. The images are in the
    // order of Command, so its values serve as indices.
    const QList<QImage> plain = looks();
    const auto marked = [&] {
        const QList<QImage> now = looks();
        return QList<bool>{now[Easy] != plain[Easy], now[Normal] != plain[Normal], now[Hard] != plain[Hard]};
    };
#ifndef _WIN32
    const QImage bar = Bar()->grab().toImage();
    // Shows that the highlight colour does not occur in an unselected command, so that the shares
    // measured later mean something.
    QCOMPARE(HighlightShare(bar, CommandRect(Easy)), 0.0);
#endif

    Key(Qt::Key_F10);
    QCOMPARE(marked(), (QList<bool>{true, false, false}));
#ifndef _WIN32
    QVERIFY(HighlightShare(Bar()->grab().toImage(), CommandRect(Easy)) > 0.5);
#endif

    // The mouse passing over another command does not move the mark.
    QTest::mouseMove(Window(), WindowPointOf(Hard));
    // Normal must follow, one step from Easy. If the mouse had moved the selection to Hard, Right
    // would have wrapped round to Easy.
    Key(Qt::Key_Right);
    QCOMPARE(marked(), (QList<bool>{false, true, false}));
#ifndef _WIN32
    QVERIFY(HighlightShare(Bar()->grab().toImage(), CommandRect(Normal)) > 0.5);
#endif

    Key(Qt::Key_Escape);
    QCOMPARE(marked(), (QList<bool>{false, false, false}));
}

void MenuTest::barRunsFromTheRightOnlyOnRightToLeftSystems_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("Hebrew") << kHebrew << true;
    QTest::newRow("Arabic") << QLocale(QLocale::Arabic, QLocale::Egypt) << true;
    QTest::newRow("Persian") << QLocale(QLocale::Persian, QLocale::Iran) << true;
    QTest::newRow("Urdu") << QLocale(QLocale::Urdu, QLocale::Pakistan) << true;
    QTest::newRow("Russian") << kRussian << false;
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << false;
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << false;
}

// Opens the window anew for the row's locale and compares where the commands are drawn, with Easy
// nearest to the edge where reading begins.
void MenuTest::barRunsFromTheRightOnlyOnRightToLeftSystems()
{
    QFETCH(QLocale, locale);
    QFETCH(bool, rightToLeft);
    Open(locale);

    const QRect easy = CommandRect(Easy);
    const QRect normal = CommandRect(Normal);
    const QRect hard = CommandRect(Hard);
    // Some margin at the edge is left to the style, but less than the narrowest command is wide,
    // so the commands cannot merely be in the right order at the wrong end of the bar.
    const int slack = std::min({easy.width(), normal.width(), hard.width()});
    QCOMPARE(Bar()->width(), form_->width());
    if (rightToLeft) {
        QVERIFY(easy.left() > normal.right());
        QVERIFY(normal.left() > hard.right());
        // right() is the last pixel inside, so with a bar 688 wide and easy ending at 683 the gap
        // is 4 pixels.
        QVERIFY(Bar()->width() - 1 - easy.right() < slack);
    } else {
        QVERIFY(easy.right() < normal.left());
        QVERIFY(normal.right() < hard.left());
        QVERIFY(easy.left() < slack);
    }
    // Nothing else of the window turns round.
    QCOMPARE(form_->layoutDirection(), Qt::LeftToRight);
    QCOMPARE(form_->Client()->layoutDirection(), Qt::LeftToRight);

    // A click still finds each command where it is drawn.
    ClickAt(WindowPointOf(Normal));
    // From 450 to 600: the point clicked was computed from the drawn geometry, so drawing and hit
    // testing agree in both directions.
    QCOMPARE(form_->Timer1->Interval(), kIntervals[Normal]);
}

QTEST_MAIN(MenuTest)
#include "menu_test.moc"

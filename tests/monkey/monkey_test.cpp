// The game window under a long run of random input from a seeded generator:
// clicks and double-clicks anywhere in the client area, presses held across
// a tick, the keyboard, the menu, ticks at random clock readings, and now and
// then a system that refuses the timer.  After every event the window must
// still make sense:
//  - its properties form one of the named states, or, after a refused timer,
//    show exactly the value stored and nothing of the steps after it;
//  - the jump timer runs exactly when it is enabled (save after a refusal,
//    until its settings change again), with one system timer at most;
//  - the horse and the jumping button stand on their grid cells or on their
//    places in the layout;
//  - no disabled button holds the focus, and no window comes or goes;
//  - the client area is painted when the horse moves in sight, a few times
//    at most for one event, and not at all while nothing happens.
// Memory after the run is within a small margin of memory after the first
// 1,000 events.
//
// MELTESHOK_MONKEY_EVENTS sets the number of events (20,000 unless set),
// MELTESHOK_MONKEY_SEED the generator's seed.  A failure names the seed, the
// event and the events before it.
//
// Input reaches the top-level window at a point, as the window system
// delivers it (the calls QTest's mouse and key functions make), and the
// event queue is then run without timers: the jump timer never ticks by
// itself, so a seed replays the same run.

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QMenuBar>
#include <QtTest>

#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "controls/tbutton.h"
#include "controls/timage.h"
#include "controls/tmain_menu.h"
#include "controls/tmenu_item.h"
#include "controls/ttimer.h"
#include "game_controller.h"
#include "game_state.h"
#include "paint_counter.h"
#include "picture/tjpeg_image.h"
#include "scripted_clock.h"
#include "unit1.h"

#if defined(__SANITIZE_ADDRESS__)
#define MELTESHOK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MELTESHOK_ASAN 1
#endif
#endif

namespace {

constexpr std::uint32_t kDefaultSeed = 20240611;
constexpr long kDefaultEvents = 20000;
constexpr long kBaselineEvents = 1000;
constexpr long kMemoryMarginKb = 2048;
// A click paints the client area beneath the button pressed and released,
// a tick where the horse left and landed; a double-click or a press held
// across two ticks does a few of those.  More would be a paint storm.
constexpr int kMostPaintsPerEvent = 12;
constexpr QPoint kHorseHome(200, 176);
constexpr QPoint kButtonHome(64, 128);

long EnvNumber(const char* name, long fallback)
{
    bool ok = false;
    const long value = qEnvironmentVariable(name).toLong(&ok);
    return ok ? value : fallback;
}

long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The jump grids: three cells to a row, 200 pixels apart across and 100
// down, the horse's 20 cells 25 pixels in from the corner, the button's 10
// cells 15 in.  Or the control's place in the layout.
bool OnCell(QPoint at, QPoint home, int cells, int offset)
{
    if (at == home)
        return true;
    for (int i = 0; i < cells; ++i) {
        if (at == QPoint(i % 3 * 200 + offset, i / 3 * 100 + offset))
            return true;
    }
    return false;
}

std::string Describe(const BoardSnapshot& s)
{
    const auto state = ClassifyState(s);
    return std::string(state ? GameStateName(*state) : "no named state") +
           " {timer " + (s.timerEnabled ? "on" : "off") + " " + std::to_string(s.timerInterval) +
           " ms, get " + (s.getEnabled ? "on" : "off") + " '" + s.getCaption + "' at " +
           std::to_string(s.getLeft) + "," + std::to_string(s.getTop) + ", horse " +
           (s.imageEnabled ? "on" : "off") + " at " + std::to_string(s.imageLeft) + "," +
           std::to_string(s.imageTop) + ", pause " + (s.pauseEnabled ? "on" : "off") + "}";
}

}  // namespace

class MonkeyTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void randomInputKeepsTheWindowSound();

private:
    enum class Target { Start, Pause, Get, Close, Horse, Anywhere };

    // One event of the run; its description goes into the failure report.
    void RandomEvent(bool refusing);
    void ClickAt(QPoint client, bool twice);
    void PressTickRelease();
    void RandomKey();
    void RandomMenuCommand();
    void ClickOnTheMenuBar();
    void Tick();

    QPoint PointOn(Target target);
    QPoint Window(QPoint client) const { return form_->Client()->mapTo(form_.get(), client); }
    void Mouse(QPoint window, QEvent::Type type);
    void Key(int key, Qt::KeyboardModifiers mods, const QString& text);
    // Runs the event queue, timers left out; returns the client's paints.
    int Settle();
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    std::optional<std::string> Check(const BoardSnapshot& before, bool refused, int paints);
    QString Failure(long event, const std::string& what) const;

    std::uint32_t seed_ = kDefaultSeed;
    std::mt19937 random_;
    ScriptedClock clock_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<PaintCounter> paints_;
    std::deque<std::string> log_;  // the latest events, newest last
    std::string event_;            // what the current event did so far
    ulong timestamp_ = 0;
    bool timerDead_ = false;       // enabled, but its arming was refused
    bool afterRefusal_ = false;    // a refusal left the properties in no named state
    qsizetype topLevels_ = 0;
    std::set<GameState> visited_;
    long refusalsTaken_ = 0;       // refusals that stopped an operation
    int mostPaints_ = 0;
};

void MonkeyTest::initTestCase()
{
    TJPEGImage::RegisterFormat();
    seed_ = static_cast<std::uint32_t>(EnvNumber("MELTESHOK_MONKEY_SEED", kDefaultSeed));
    random_.seed(seed_);
    form_ = std::make_unique<TForm1>(nullptr, clock_);
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    paints_ = std::make_unique<PaintCounter>(form_->Client());
    Settle();
    topLevels_ = QApplication::topLevelWidgets().size();
    QCOMPARE(ClassifyState(form_->Snapshot()), GameState::Ready);
    visited_.insert(GameState::Ready);
}

void MonkeyTest::cleanupTestCase()
{
    TTimer::SetArmingRefused(false);
    paints_.reset();
    form_.reset();
    TJPEGImage::UnregisterFormat();
}

int MonkeyTest::Settle()
{
    const int before = paints_ ? paints_->paints : 0;
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    QCoreApplication::sendPostedEvents();
    return (paints_ ? paints_->paints : 0) - before;
}

void MonkeyTest::Mouse(QPoint window, QEvent::Type type)
{
    const bool press = type == QEvent::MouseButtonPress;
    qt_handleMouseEvent(form_->windowHandle(), window, form_->windowHandle()->mapToGlobal(window),
                        press ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton, type,
                        Qt::NoModifier, static_cast<int>(timestamp_));
}

void MonkeyTest::Key(int key, Qt::KeyboardModifiers mods, const QString& text)
{
    qt_handleKeyEvent(form_->windowHandle(), QEvent::KeyPress, key, mods, text);
    qt_handleKeyEvent(form_->windowHandle(), QEvent::KeyRelease, key,
                      key == Qt::Key_Alt ? Qt::NoModifier : mods, text);
}

QPoint MonkeyTest::PointOn(Target target)
{
    QRect area;
    switch (target) {
    case Target::Start: area = form_->btnStart->geometry(); event_ += "Старт"; break;
    case Target::Pause: area = form_->btnPause->geometry(); event_ += "Пауза"; break;
    case Target::Get: area = form_->btnGet->geometry(); event_ += "jumping button"; break;
    case Target::Close: area = form_->btnClose->geometry(); event_ += "Выход"; break;
    case Target::Horse: area = form_->Image1->BoundsRect(); event_ += "horse"; break;
    case Target::Anywhere: area = form_->Client()->rect(); event_ += "client"; break;
    }
    area &= form_->Client()->rect();
    if (area.isEmpty()) {  // the horse below the window's edge
        area = form_->Client()->rect();
        event_ += " (out of sight, so anywhere)";
    }
    const QPoint at(area.left() + Below(area.width()), area.top() + Below(area.height()));
    event_ += " at " + std::to_string(at.x()) + "," + std::to_string(at.y());
    return at;
}

void MonkeyTest::ClickAt(QPoint client, bool twice)
{
    timestamp_ += 1000;  // never a double-click with the event before
    const QPoint at = Window(client);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
        Mouse(at, QEvent::MouseButtonPress);
        timestamp_ += 10;
        Mouse(at, QEvent::MouseButtonRelease);
        timestamp_ += 10;
    }
}

void MonkeyTest::PressTickRelease()
{
    timestamp_ += 1000;
    event_ += "press on ";
    const QPoint pressed = PointOn(static_cast<Target>(Below(6)));
    Mouse(Window(pressed), QEvent::MouseButtonPress);
    Settle();
    for (int ticks = 1 + Below(2); ticks > 0; --ticks) {
        event_ += ", ";
        Tick();
    }
    QPoint released = pressed;
    switch (Below(4)) {
    case 0: event_ += ", release on "; released = PointOn(Target::Horse); break;
    case 1: event_ += ", release on "; released = PointOn(Target::Anywhere); break;
    default: event_ += ", release where pressed"; break;
    }
    timestamp_ += 10;
    Mouse(Window(released), QEvent::MouseButtonRelease);
}

void MonkeyTest::RandomKey()
{
    struct KeyCase {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        const char* name;
    };
    static const KeyCase keys[] = {
        {Qt::Key_Tab, Qt::NoModifier, "\t", "Tab"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", "Shift+Tab"},
        {Qt::Key_Space, Qt::NoModifier, " ", "Space"},
        {Qt::Key_Return, Qt::NoModifier, "\r", "Return"},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", "Enter"},
        {Qt::Key_Left, Qt::NoModifier, "", "Left"},
        {Qt::Key_Right, Qt::NoModifier, "", "Right"},
        {Qt::Key_Up, Qt::NoModifier, "", "Up"},
        {Qt::Key_Down, Qt::NoModifier, "", "Down"},
        {Qt::Key_F10, Qt::NoModifier, "", "F10"},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", "Escape"},
        {Qt::Key_Alt, Qt::AltModifier, "", "Alt"},
    };
    const KeyCase& k = keys[Below(static_cast<int>(std::size(keys)))];
    event_ += std::string("key ") + k.name;
    Key(k.key, k.mods, QString::fromLatin1(k.text));
}

void MonkeyTest::RandomMenuCommand()
{
    TMenuItem* const items[] = {form_->mnuEasy, form_->mnuNormal, form_->mnuHard};
    TMenuItem* item = items[Below(3)];
    event_ += "menu command " + item->Caption().toStdString();
    item->Action()->trigger();
}

void MonkeyTest::ClickOnTheMenuBar()
{
    const QRect bar = form_->Menu()->Bar()->geometry();
    const QPoint at(bar.left() + Below(bar.width()), bar.top() + Below(bar.height()));
    event_ += "click on the menu bar at " + std::to_string(at.x()) + "," + std::to_string(at.y());
    timestamp_ += 1000;
    Mouse(at, QEvent::MouseButtonPress);
    timestamp_ += 10;
    Mouse(at, QEvent::MouseButtonRelease);
}

void MonkeyTest::Tick()
{
    clock_.reading = TimeOfDay{Below(24), Below(60), Below(60), Below(1000)};
    // Only an armed timer ticks.
    if (!form_->Timer1->Armed()) {
        event_ += "no tick (timer not running)";
        return;
    }
    event_ += "tick at ms " + std::to_string(clock_.reading.millisecond);
    form_->Timer1Timer(form_->Timer1);
}

void MonkeyTest::RandomEvent(bool refusing)
{
    // With the timer refused, one action at a time, so that a refusal can be
    // told from what came after it; mostly on the controls that start, resume
    // or pace the timer.
    if (refusing) {
        switch (Below(5)) {
        case 0: event_ += "click on "; ClickAt(PointOn(Target::Start), false); break;
        case 1: event_ += "click on "; ClickAt(PointOn(Target::Pause), false); break;
        case 2: RandomMenuCommand(); break;
        case 3: RandomKey(); break;
        default:
            event_ += "click on ";
            ClickAt(PointOn(static_cast<Target>(Below(6))), false);
            break;
        }
        return;
    }
    const int kind = Below(100);
    if (kind < 30) {
        event_ += "click on ";
        ClickAt(PointOn(static_cast<Target>(Below(6))), false);
    } else if (kind < 38) {
        event_ += "double-click on ";
        ClickAt(PointOn(static_cast<Target>(Below(6))), true);
    } else if (kind < 46) {
        PressTickRelease();
    } else if (kind < 61) {
        RandomKey();
    } else if (kind < 68) {
        RandomMenuCommand();
    } else if (kind < 72) {
        ClickOnTheMenuBar();
    } else {
        Tick();
    }
}

std::optional<std::string> MonkeyTest::Check(const BoardSnapshot& before, bool refused, int paints)
{
    const BoardSnapshot now = form_->Snapshot();
    TTimer* timer = form_->Timer1;
    const bool timerChanged =
        now.timerEnabled != before.timerEnabled || now.timerInterval != before.timerInterval;
    const bool armingTried = timerChanged && now.timerEnabled && now.timerInterval != 0;

    if (refused && armingTried) {
        // The new value is stored; nothing after that step ran.
        BoardSnapshot expected = before;
        expected.timerEnabled = now.timerEnabled;
        expected.timerInterval = now.timerInterval;
        if (now != expected)
            return "after a refused timer the steps after it ran: " + Describe(now);
        if (timer->Armed())
            return "the jump timer runs although it was refused";
        timerDead_ = true;
        ++refusalsTaken_;
        afterRefusal_ = !ClassifyState(now).has_value();
    } else {
        if (const auto state = ClassifyState(now)) {
            visited_.insert(*state);
            afterRefusal_ = false;
        }
        else if (!afterRefusal_)
            return "no named state: " + Describe(now);
    }

    // Running exactly while enabled; an enabled timer stands still only
    // after its arming was refused, until a change of its settings arms it
    // again (or stops it).
    if (timer->Armed() && !now.timerEnabled)
        return "the jump timer runs while disabled: " + Describe(now);
    if (timer->Armed() || !now.timerEnabled)
        timerDead_ = false;
    else if (!timerDead_)
        return "the jump timer is enabled and not running: " + Describe(now);
    const auto systemTimers = QAbstractEventDispatcher::instance()->registeredTimers(timer).size();
    if (systemTimers != (timer->Armed() ? 1 : 0))
        return "the jump timer holds " + std::to_string(systemTimers) + " system timers";
    if (now.timerInterval != GameController::kEasyInterval &&
        now.timerInterval != GameController::kNormalInterval &&
        now.timerInterval != GameController::kHardInterval)
        return "interval " + std::to_string(now.timerInterval);

    if (!OnCell({now.imageLeft, now.imageTop}, kHorseHome, 20, 25))
        return "the horse is off its grid: " + Describe(now);
    if (!OnCell({now.getLeft, now.getTop}, kButtonHome, 10, 15))
        return "the jumping button is off its grid: " + Describe(now);
    if (form_->Image1->BoundsRect().size() != QSize(73, 57) || form_->btnGet->size() != QSize(81, 57))
        return "a jumping control changed its size";

    if (QApplication::topLevelWidgets().size() != topLevels_)
        return "the number of top-level windows went from " + std::to_string(topLevels_) + " to " +
               std::to_string(QApplication::topLevelWidgets().size());

    if (auto* focused = qobject_cast<TButton*>(QApplication::focusWidget()); focused && !focused->Enabled())
        return "the disabled button " + focused->Name() + " holds the focus";

    const QRect client = form_->Client()->rect();
    const QRect horseBefore(before.imageLeft, before.imageTop, 73, 57);
    const QRect horseNow(now.imageLeft, now.imageTop, 73, 57);
    if (horseBefore != horseNow && (horseBefore.intersects(client) || horseNow.intersects(client)) &&
        paints == 0)
        return "the horse moved in sight and the client area was not painted";
    if (paints > kMostPaintsPerEvent)
        return "the client area was painted " + std::to_string(paints) + " times for one event";
    if (const int idle = Settle(); idle != 0)
        return "the client area was painted " + std::to_string(idle) + " more times with nothing to do";
    return std::nullopt;
}

QString MonkeyTest::Failure(long event, const std::string& what) const
{
    QString report = QStringLiteral("seed %1 (MELTESHOK_MONKEY_SEED), event %2: %3\nevents before it:")
                         .arg(seed_)
                         .arg(event)
                         .arg(QString::fromStdString(what));
    for (const std::string& line : log_)
        report += QStringLiteral("\n  ") + QString::fromStdString(line);
    return report;
}

void MonkeyTest::randomInputKeepsTheWindowSound()
{
    const long events = EnvNumber("MELTESHOK_MONKEY_EVENTS", kDefaultEvents);
    QVERIFY(events > kBaselineEvents);
    long baselineKb = -1;
    for (long i = 1; i <= events; ++i) {
        event_.clear();
        const BoardSnapshot before = form_->Snapshot();
        const int paintsBefore = paints_->paints;
        const bool refusing = Below(100) == 0;
        if (refusing) {
            event_ += "[timer refused] ";
            TTimer::SetArmingRefused(true);
        }
        RandomEvent(refusing);
        TTimer::SetArmingRefused(false);
        Settle();
        const int paints = paints_->paints - paintsBefore;
        mostPaints_ = std::max(mostPaints_, paints);

        if (!form_->isVisible()) {  // "Выход" hides a window that is not the main one
            event_ += "; window hidden, shown again";
            form_->show();
            Settle();
        }
        log_.push_back(std::to_string(i) + ": " + event_ + " -> " + Describe(form_->Snapshot()));
        if (log_.size() > 12)
            log_.pop_front();
        if (const auto fault = Check(before, refusing, paints))
            QFAIL(qPrintable(Failure(i, *fault)));
        if (i == kBaselineEvents)
            baselineKb = ResidentKb();
    }

    const long endKb = ResidentKb();
    qInfo("%ld events, seed %u; %ld refusals stopped an operation; at most %d paints of the "
          "client for one event; resident memory %ld kB after %ld events, %ld kB at the end",
          events, seed_, refusalsTaken_, mostPaints_, baselineKb, kBaselineEvents, endKb);
    // A run that never reached a state or never had an operation refused
    // has not tried what it is for.
    QCOMPARE(visited_.size(), std::size_t{5});
    QVERIFY(refusalsTaken_ > 0);
    QVERIFY(baselineKb > 0 && endKb > 0);
#ifndef MELTESHOK_ASAN
    // (Under AddressSanitizer freed memory stays in quarantine, so the
    // resident size says nothing there; LeakSanitizer checks instead.)
    QVERIFY2(endKb - baselineKb <= kMemoryMarginKb,
             qPrintable(QStringLiteral("resident memory grew by %1 kB").arg(endKb - baselineKb)));
#endif
}

QTEST_MAIN(MonkeyTest)
#include "monkey_test.moc"

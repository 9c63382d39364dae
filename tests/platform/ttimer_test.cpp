#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include "controls/ttimer.h"
#include "exception.h"
#include "timer_rule_cases.h"

// The real timer against the same scripts as the virtual one.  Ticks may
// come late on a busy machine, never early: each must fall within
// [due, due + slack].
class TTimerTest : public QObject {
    Q_OBJECT
private slots:
    void keepsTheSharedRules_data();
    void keepsTheSharedRules();
    void refusedArmingStoresTheValueAndRaises();
    void releasedTimerDeliversNothing();
};

void TTimerTest::keepsTheSharedRules_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < TimerRuleCases().size(); ++i)
        QTest::newRow(TimerRuleCases()[i].name) << static_cast<int>(i);
}

void TTimerTest::keepsTheSharedRules()
{
    QFETCH(int, index);
    const TimerRuleCase& c = TimerRuleCases()[index];
    // How late a tick may come on a loaded machine (173 ms has been seen
    // with a build running beside the test).  A wrong rule is off by more:
    // it makes a tick early, or late by a whole wait of at least 300 ms
    // (a wait not restarted, restarted where it must not be, or one
    // interval too many), which no script here mistakes for lateness.
    constexpr qint64 slack = 250;

    TTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetInterval(c.startInterval);
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    timer.SetOnTimer([&] { ticks.push_back(clock.elapsed()); });

    clock.start();
    std::vector<qint64> actedAt;
    for (const TimerAction& a : c.actions) {
        auto act = [&timer, &actedAt, &clock, a] {
            actedAt.push_back(clock.elapsed());
            switch (a.kind) {
            case TimerAction::Enable: timer.SetEnabled(true); break;
            case TimerAction::Disable: timer.SetEnabled(false); break;
            case TimerAction::SetInterval: timer.SetInterval(a.interval); break;
            }
        };
        if (a.at == 0)
            act();
        else
            QTimer::singleShot(std::chrono::milliseconds(a.at), Qt::PreciseTimer, &timer, act);
    }
    // The timer may tick on after the script's end; the ticks' own times
    // say which belong to the script.  Waited for: every tick the script
    // expects, and the end of the script.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= c.ticks.size() && clock.elapsed() >= qint64(c.end),
                             int(c.end) + 10000);

    // Actions are never early but may come late; a tick may be as late as
    // the latest action before it, plus the slack.
    for (std::size_t i = 0; i < c.ticks.size(); ++i) {
        qint64 lateness = 0;
        for (std::size_t k = 0; k < c.actions.size(); ++k) {
            if (c.actions[k].at <= c.ticks[i])
                lateness = std::max(lateness, actedAt[k] - qint64(c.actions[k].at));
        }
        const qint64 due = c.ticks[i];
        QVERIFY2(ticks[i] >= due - 1 && ticks[i] <= due + lateness + slack,
                 qPrintable(QStringLiteral("tick %1 at %2 ms, due at %3 ms")
                                .arg(i).arg(ticks[i]).arg(due)));
    }
    // Any tick beyond those came after the script's end: none was due
    // before it.
    for (std::size_t i = c.ticks.size(); i < ticks.size(); ++i) {
        QVERIFY2(ticks[i] >= qint64(c.end),
                 qPrintable(QStringLiteral("tick %1 at %2 ms, none due before the end at %3 ms")
                                .arg(i).arg(ticks[i]).arg(c.end)));
    }
}

void TTimerTest::refusedArmingStoresTheValueAndRaises()
{
    struct Case {
        const char* name;
        bool refusedByQt;  // else the system's timers are all taken
        bool enabledBefore;
        void (*change)(TTimer&);
        bool enabledAfter;
        std::uint32_t intervalAfter;
    };
    const Case cases[] = {
        {"start", false, false, [](TTimer& t) { t.SetEnabled(true); }, true, 1000},
        {"interval change while running", false, true, [](TTimer& t) { t.SetInterval(300); }, true,
         300},
        // Qt counts a wait in int milliseconds and refuses a negative one:
        // the upper half of the unsigned intervals.
        {"an interval Qt refuses", true, true, [](TTimer& t) { t.SetInterval(0x80000000u); }, true,
         0x80000000u},
    };
    for (const Case& c : cases) {
        TTimer timer(nullptr);
        timer.SetOnTimer([] {});
        timer.SetEnabled(c.enabledBefore);
        if (c.refusedByQt)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^QObject::startTimer: "));
        else
            TTimer::SetArmingRefused(true);
        bool raised = false;
        try {
            c.change(timer);
        } catch (const EOutOfResources& e) {
            raised = e.Message() == "Not enough timers available";
        }
        TTimer::SetArmingRefused(false);
        QVERIFY2(raised, c.name);
        QCOMPARE(timer.Enabled(), c.enabledAfter);
        QCOMPARE(timer.Interval(), c.intervalAfter);
        QVERIFY2(!timer.Armed(), c.name);
        // The flag reads true: setting it again does not retry ...
        timer.SetEnabled(true);
        QVERIFY(!timer.Armed());
        // ... a change does.
        if (c.refusedByQt) {
            timer.SetInterval(600);
        } else {
            timer.SetEnabled(false);
            timer.SetEnabled(true);
        }
        QVERIFY(timer.Armed());
    }
}

void TTimerTest::releasedTimerDeliversNothing()
{
    int ticks = 0;
    {
        TTimer timer(nullptr);
        timer.SetInterval(10);
        timer.SetOnTimer([&] { ++ticks; });
        QVERIFY(timer.Armed());
    }
    bool later = false;
    QTimer::singleShot(100, [&] { later = true; });
    QTRY_VERIFY(later);
    QCOMPARE(ticks, 0);
}

QTEST_GUILESS_MAIN(TTimerTest)
#include "ttimer_test.moc"

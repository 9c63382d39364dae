#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <vector>

#include "controls/ttimer.h"
#include "exception.h"
#include "timer_rule_cases.h"

// The real timer against the same scripts as the virtual one, all scripts
// at once, each on a timer of its own: the test takes the longest script's
// time, not the sum of them.  Ticks may come late on a busy machine, never
// early: each must fall within [due, due + slack].
class TTimerTest : public QObject {
    Q_OBJECT
private slots:
    void keepsTheSharedRules();
    void refusedArmingStoresTheValueAndRaises();
    void releasedTimerDeliversNothing();
};

namespace {

// One script played on a real timer.
struct ScriptRun {
    const TimerRuleCase* script = nullptr;
    std::unique_ptr<TTimer> timer;
    std::vector<qint64> ticks;    // when each tick came, ms from the start
    std::vector<qint64> actedAt;  // when each action was made, in the script's order

    bool Done(qint64 now) const { return ticks.size() >= script->ticks.size() && now >= qint64(script->end); }

    // What went wrong, or an empty string.
    QString Fault() const
    {
        // How late a tick may come on a loaded machine (173 ms has been
        // seen with a build running beside the test).  A wrong rule is off
        // by more: it makes a tick early, or late by a whole wait of at
        // least 300 ms (a wait not restarted, restarted where it must not
        // be, or one interval too many), which no script here mistakes for
        // lateness.
        constexpr qint64 slack = 250;
        const TimerRuleCase& c = *script;
        // Actions are never early but may come late; a tick may be as late
        // as the latest action before it, plus the slack.
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            qint64 lateness = 0;
            for (std::size_t k = 0; k < c.actions.size(); ++k) {
                if (c.actions[k].at <= c.ticks[i])
                    lateness = std::max(lateness, actedAt[k] - qint64(c.actions[k].at));
            }
            const qint64 due = c.ticks[i];
            if (ticks[i] < due - 1 || ticks[i] > due + lateness + slack)
                return QStringLiteral("%1: tick %2 at %3 ms, due at %4 ms").arg(c.name).arg(i).arg(ticks[i]).arg(due);
        }
        // Any tick beyond those came after the script's end: none was due
        // before it.
        for (std::size_t i = c.ticks.size(); i < ticks.size(); ++i) {
            if (ticks[i] < qint64(c.end))
                return QStringLiteral("%1: tick %2 at %3 ms, none due before the end at %4 ms")
                    .arg(c.name).arg(i).arg(ticks[i]).arg(c.end);
        }
        return {};
    }
};

}  // namespace

void TTimerTest::keepsTheSharedRules()
{
    QElapsedTimer clock;
    std::vector<ScriptRun> runs(TimerRuleCases().size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        ScriptRun& run = runs[r];
        run.script = &TimerRuleCases()[r];
        run.timer = std::make_unique<TTimer>(nullptr);
        run.timer->SetEnabled(false);
        run.timer->SetInterval(run.script->startInterval);
        run.timer->SetOnTimer([&run, &clock] { run.ticks.push_back(clock.elapsed()); });
        run.actedAt.assign(run.script->actions.size(), -1);
    }

    clock.start();
    qint64 longest = 0;
    for (ScriptRun& run : runs) {
        longest = std::max(longest, qint64(run.script->end));
        for (std::size_t k = 0; k < run.script->actions.size(); ++k) {
            const TimerAction a = run.script->actions[k];
            TTimer* timer = run.timer.get();
            auto act = [timer, &run, &clock, a, k] {
                run.actedAt[k] = clock.elapsed();
                switch (a.kind) {
                case TimerAction::Enable: timer->SetEnabled(true); break;
                case TimerAction::Disable: timer->SetEnabled(false); break;
                case TimerAction::SetInterval: timer->SetInterval(a.interval); break;
                }
            };
            if (a.at == 0)
                act();
            else
                QTimer::singleShot(std::chrono::milliseconds(a.at), Qt::PreciseTimer, timer, act);
        }
    }
    // A timer may tick on after its script's end; the ticks' own times say
    // which belong to the script.  Waited for: every tick each script
    // expects, and the end of every script.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(runs.begin(), runs.end(),
                                         [&](const ScriptRun& run) { return run.Done(clock.elapsed()); }),
                             int(longest) + 10000);

    QStringList faults;
    for (const ScriptRun& run : runs) {
        const QString fault = run.Fault();
        if (!fault.isEmpty())
            faults << fault;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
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

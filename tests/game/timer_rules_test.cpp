/*
 * Checks when the jump timer ticks, using virtual time that moves only when a test advances it.
 * TimedGame counts ticks through the clock's reads, and NextTickIn pins a tick to an exact
 * millisecond. The tests cover starting, pausing, changing the interval and a timer that refuses
 * to be armed, where the stored properties and the real ticking part ways. The last test runs
 * shared scripts on a bare VirtualTimer without the game.
 */
#include <gtest/gtest.h>

#include "exception.h"
#include "game_state.h"
#include "headless_game.h"
#include "scripted_clock.h"
#include "timer_rule_cases.h"

namespace {

// The windowless game on its virtual clock; a tick reads the clock twice, so
// the clock's reads count the ticks.
struct TimedGame {
    ScriptedClock clock{TimeOfDay{12, 0, 0, 0}};
    HeadlessGame game{clock};
    // Both references point into game, so they must be declared after it.
    VirtualTimer& timer = game.Board().JumpTimer();
    GameController& rules = game.Rules();

    std::size_t Ticks() const { return clock.reads / 2; }
    // Advances to just before `ms` from now and then onto it, and says
    // whether the first tick came exactly then.
    bool NextTickIn(std::uint64_t ms)
    {
        const std::size_t before = Ticks();
        // Stops one millisecond short, so a tick that comes early is caught: for 600 it advances
        // 599, then 1. ms must be at least 1, since 0 would wrap around. On success, time stands
        // exactly on the tick, so calls can be chained.
        timer.Advance(ms - 1);
        if (Ticks() != before)
            return false;
        timer.Advance(1);
        return Ticks() == before + 1;
    }
};

TEST(TimerRules, FirstTickComesOneIntervalAfterStart)
{
    for (auto [command, interval] : {std::pair{&GameController::mnuEasyClick, 1000u},
                                     std::pair{&GameController::mnuNormalClick, 600u},
                                     std::pair{&GameController::mnuHardClick, 300u}}) {
        SCOPED_TRACE(interval);
        TimedGame g;
        (g.rules.*command)();
        g.timer.Advance(5000);
        EXPECT_EQ(g.Ticks(), 0u) << "a difficulty command in Ready brings no tick";
        g.rules.btnStartClick();
        EXPECT_TRUE(g.NextTickIn(interval));
        // The second call shows that the timer repeats with the same interval instead of ticking
        // once.
        EXPECT_TRUE(g.NextTickIn(interval));
    }
}

TEST(TimerRules, NewIntervalRestartsTheWaitFromTheCommand)
{
    TimedGame g;
    g.rules.btnStartClick();
    g.timer.Advance(1000);
    ASSERT_EQ(g.Ticks(), 1u);
    g.timer.Advance(400);
    // This is at 1400 ms, with the old tick due at 2000. The command drops that wait and starts a
    // new one, so the next tick comes at 1700.
    g.rules.mnuHardClick();
    EXPECT_TRUE(g.NextTickIn(300));  // 700 ms after the last tick
    EXPECT_TRUE(g.NextTickIn(300));
}

TEST(TimerRules, SameValueLeavesTheDueTickWhereItWas)
{
    for (auto action : {&GameController::btnStartClick, &GameController::mnuEasyClick}) {
        TimedGame g;
        g.rules.btnStartClick();
        // The next tick is due at 2000 ms, 600 from here. Starting a running game or choosing the
        // interval it already has must not push it back to 2400.
        g.timer.Advance(1000 + 400);
        const BoardSnapshot before = g.game.Snapshot();
        (g.rules.*action)();
        EXPECT_EQ(g.game.Snapshot(), before);
        EXPECT_TRUE(g.NextTickIn(600));
    }
}

TEST(TimerRules, PauseTwiceKeepsTheControlsStillForOneFullInterval)
{
    TimedGame g;
    g.rules.btnStartClick();
    g.timer.Advance(1000 + 700);
    g.rules.btnPauseClick();
    g.timer.Advance(5000);
    EXPECT_EQ(g.Ticks(), 1u);
    // The pause came with 300 ms left to wait. The resume does not take up that remainder but
    // waits a full 1000 ms.
    g.rules.btnPauseClick();
    EXPECT_EQ(ClassifyState(g.game.Snapshot()), GameState::Running);
    EXPECT_EQ(g.game.Snapshot().getCaption, "Мельтешок");
    EXPECT_TRUE(g.NextTickIn(1000));
}

TEST(TimerRules, NoTickAfterEveryWayOutOfRunning)
{
    for (auto action : {&GameController::btnPauseClick, &GameController::btnGetClick,
                        &GameController::Image1Click}) {
        TimedGame g;
        g.rules.btnStartClick();
        // One millisecond before the first tick, so a wait that survived the action would show at
        // once.
        g.timer.Advance(999);
        (g.rules.*action)();
        g.timer.Advance(60000);
        EXPECT_EQ(g.Ticks(), 0u);
        EXPECT_FALSE(g.timer.Due().has_value());
    }
}

TEST(TimerRules, IntervalChangeOnAStoppedTimerLeavesItStopped)
{
    TimedGame g;
    g.rules.btnStartClick();
    g.rules.btnPauseClick();
    // The new interval is stored, but only enabling the timer may arm it.
    g.rules.mnuHardClick();
    g.timer.Advance(60000);
    EXPECT_EQ(g.Ticks(), 0u);
    EXPECT_EQ(g.game.Snapshot().timerInterval, 300u);
}

// Every operation that can arm the timer, refused: the new value is stored,
// the steps after the timer's have not run, and no tick comes.
TEST(TimerRules, RefusedTimerStopsTheOperationAfterStoringTheValue)
{
    struct Case {
        const char* name;
        void (*bringUp)(TimedGame&);
        void (GameController::*action)();
        bool timerAfter;
        unsigned intervalAfter;
    };
    // timerAfter is true in all three cases because the enabled flag is stored before the arming
    // fails. The interval change starts from a running timer, the other two from a stopped one.
    const Case cases[] = {
        {"start", [](TimedGame&) {}, &GameController::btnStartClick, true, 1000},
        {"resume", [](TimedGame& g) { g.rules.btnStartClick(); g.rules.btnPauseClick(); },
         &GameController::btnPauseClick, true, 1000},
        {"interval change", [](TimedGame& g) { g.rules.btnStartClick(); },
         &GameController::mnuNormalClick, true, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimedGame g;
        c.bringUp(g);
        // Taken after bringUp and before the action, so apart from the two timer fields everything
        // must stay as it was: a refused resume still shows the caption "Пауза".
        BoardSnapshot expected = g.game.Snapshot();
        expected.timerEnabled = c.timerAfter;
        expected.timerInterval = c.intervalAfter;
        // Set only after bringUp, whose own start has to succeed.
        g.timer.refuseArming = true;
        try {
            (g.rules.*c.action)();
            ADD_FAILURE() << "no error raised";
        } catch (const EOutOfResources& e) {
            EXPECT_EQ(e.Message(), "Not enough timers available");
        }
        EXPECT_EQ(g.game.Snapshot(), expected);
        g.timer.refuseArming = false;
        // In the interval case this also shows that the earlier 1000 ms wait is gone and not left
        // running beside the failed one.
        g.timer.Advance(60000);
        EXPECT_EQ(g.Ticks(), 0u);
    }
}

TEST(TimerRules, AfterARefusalStartDoesNotRetryPausePausesResumeRetries)
{
    TimedGame g;
    g.timer.refuseArming = true;
    EXPECT_THROW(g.rules.btnStartClick(), EOutOfResources);
    g.timer.refuseArming = false;

    // The flag reads true: "Старт" does not retry, yet does its other steps.
    g.rules.btnStartClick();
    // The state is judged by the properties alone, so the game counts as Running although no tick
    // will come.
    EXPECT_EQ(ClassifyState(g.game.Snapshot()), GameState::Running);
    g.timer.Advance(60000);
    EXPECT_EQ(g.Ticks(), 0u);

    // "Пауза" takes the pause branch, then the resume tries again.
    g.rules.btnPauseClick();
    EXPECT_EQ(ClassifyState(g.game.Snapshot()), GameState::Paused);
    // The pause set the flag to false, so enabling is a real change again and arms the timer.
    g.rules.btnPauseClick();
    EXPECT_TRUE(g.NextTickIn(1000));
}

TEST(TimerRules, RefusedArmingWhileStoppedRaisesNothing)
{
    TimedGame g;
    g.timer.refuseArming = true;
    g.rules.mnuHardClick();
    // The check below comes after this call, so it also shows that FormCreate leaves the chosen
    // interval alone.
    g.rules.FormCreate();
    EXPECT_EQ(g.game.Snapshot().timerInterval, 300u);
}

}  // namespace

namespace {

TEST(TimerRules, SharedScriptsOnTheVirtualTimer)
{
    for (const TimerRuleCase& c : TimerRuleCases()) {
        SCOPED_TRACE(c.name);
        VirtualTimer timer;
        // Stopped before the interval is set, so nothing is armed until the script enables the
        // timer.
        timer.SetEnabled(false);
        timer.SetInterval(c.startInterval);
        std::vector<std::uint32_t> ticks;
        timer.SetOnTimer([&] { ticks.push_back(static_cast<std::uint32_t>(timer.Now())); });
        for (const TimerAction& a : c.actions) {
            // Script times are absolute while Advance takes a distance, so the actions must stand
            // in time order. A tick due exactly at a.at comes before the action is applied.
            timer.Advance(a.at - timer.Now());
            switch (a.kind) {
            case TimerAction::Enable: timer.SetEnabled(true); break;
            case TimerAction::Disable: timer.SetEnabled(false); break;
            case TimerAction::SetInterval: timer.SetInterval(a.interval); break;
            }
        }
        // Runs on past the last action, so ticks due up to and including c.end are recorded too.
        timer.Advance(c.end - timer.Now());
        EXPECT_EQ(ticks, c.ticks);
    }
}

}  // namespace

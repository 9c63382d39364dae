/*
 * Drives a windowless game through its controls and compares board snapshots taken before and
 * after an event. Game brings a fresh board into a chosen state by feeding it events, and Feed
 * turns an Event into a handler call or, for Tick, into time passing on the virtual timer. The
 * tests then check how the states look, where events lead and what must stay unchanged. Where a
 * tick puts the controls depends on the scripted clock, so its reading has to be set before that
 * tick.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "captions.h"
#include "game_state.h"
#include "headless_game.h"
#include "scripted_clock.h"

namespace {

// EventName uses the value as an index into its names, so both lists must keep the same order and
// length: Hard is 7 and picks the eighth name.
enum class Event { Start, Pause, Get, Horse, Tick, Easy, Normal, Hard, Close };

const char* EventName(Event e)
{
    static const char* const names[] = {"Start", "Pause", "Get",  "Horse", "Tick",
                                        "Easy",  "Normal", "Hard", "Close"};
    return names[static_cast<int>(e)];
}

// A game brought into `state` the way a player gets there, after at least
// one tick so that the controls stand on grid cells, not where the layout
// put them.  In Running the interval is Normal (600 ms), so every difficulty
// command is a change except "Средне".
struct Game {
    ScriptedClock clock{TimeOfDay{12, 0, 0, 0}};  // horse cell 7, button cell 3
    // Declared after clock because it is built from it and reads it on later ticks: a new
    // clock.reading set by the constructor or a test takes effect at the next tick.
    HeadlessGame game{clock};

    void Feed(Event e)
    {
        GameController& r = game.Rules();
        switch (e) {
        case Event::Start: r.btnStartClick(); break;
        case Event::Pause: r.btnPauseClick(); break;
        case Event::Get: r.btnGetClick(); break;
        case Event::Horse: r.Image1Click(); break;
        // Advances by exactly one interval, so a running timer whose wait has just begun ticks
        // once. On a stopped timer the time passes without a tick.
        case Event::Tick: game.Board().JumpTimer().Advance(game.Board().JumpTimer().Interval()); break;
        case Event::Easy: r.mnuEasyClick(); break;
        case Event::Normal: r.mnuNormalClick(); break;
        case Event::Hard: r.mnuHardClick(); break;
        case Event::Close: r.btnCloseClick(); break;
        }
    }

    explicit Game(GameState state)
    {
        // Ready is the state right after creation, so no event is fed: the interval stays at 1000
        // ms, the controls keep their layout places and the clock stays unread.
        if (state == GameState::Ready)
            return;
        // Set while the timer is still stopped, so the wait that Start begins is already 600 ms
        // long and one Tick completes it.
        game.Rules().mnuNormalClick();
        Feed(Event::Start);
        Feed(Event::Tick);
        // The controls now stand on cells 7 and 3, so a tick at this reading must move both: the
        // horse from (225, 225) to (25, 25), the button from (15, 115) to (15, 15).
        clock.reading = {0, 0, 0, 0};  // the next tick, if any, goes to horse cell 0
        switch (state) {
        case GameState::Paused: Feed(Event::Pause); break;
        case GameState::Frozen: Feed(Event::Get); break;
        case GameState::Caught: Feed(Event::Horse); break;
        // Running is already reached by the start and the tick above.
        default: break;
        }
    }
};

TEST(GameController, NamedStatesAreTheseCombinations)
{
    struct Row {
        GameState state;
        bool timer, get;
        const char* caption;
        bool image, pause;
    };
    // Paused and Caught differ in nothing but the caption, so the caption is what tells them
    // apart. Ready is the one state with the pause button disabled.
    const Row rows[] = {
        {GameState::Ready, false, false, "Мельтешок", false, false},
        {GameState::Running, true, true, "Мельтешок", true, true},
        {GameState::Paused, false, false, "Пауза", false, true},
        {GameState::Frozen, false, false, "Лови коня!", true, true},
        {GameState::Caught, false, false, "Браво!", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(GameStateName(row.state));
        const BoardSnapshot s = Game(row.state).game.Snapshot();
        EXPECT_EQ(s.timerEnabled, row.timer);
        EXPECT_EQ(s.getEnabled, row.get);
        EXPECT_EQ(s.getCaption, row.caption);
        EXPECT_EQ(s.imageEnabled, row.image);
        EXPECT_EQ(s.pauseEnabled, row.pause);
        EXPECT_EQ(ClassifyState(s), row.state);
    }
}

TEST(GameController, AfterCreationNothingMovesHoweverLongOneWaits)
{
    Game g(GameState::Ready);
    g.game.Board().JumpTimer().Advance(24ull * 3600 * 1000);
    const BoardSnapshot s = g.game.Snapshot();
    EXPECT_EQ(ClassifyState(s), GameState::Ready);
    EXPECT_EQ(s.timerInterval, 1000u);
    EXPECT_EQ(std::tie(s.getLeft, s.getTop, s.imageLeft, s.imageTop), std::make_tuple(64, 128, 200, 176));
    // A tick reads the clock twice, so an unread clock shows that no tick came, not merely that
    // the controls ended where they began.
    EXPECT_EQ(g.clock.reads, 0u);
}

// Every event that can occur in every state.  Apart from what the state
// names, only a tick moves the controls and only a difficulty command
// changes the interval.
TEST(GameController, TransitionTable)
{
    using S = GameState;
    struct Row {
        S from;
        Event event;
        S to;
    };
    // A click is listed only where its control is enabled: Get for Running alone, Horse for
    // Running and Frozen, Pause for all states but Ready. Difficulty commands and Close have tests
    // of their own.
    const Row table[] = {
        {S::Ready, Event::Start, S::Running},  {S::Running, Event::Start, S::Running},
        {S::Paused, Event::Start, S::Running}, {S::Frozen, Event::Start, S::Running},
        {S::Caught, Event::Start, S::Running},
        {S::Running, Event::Pause, S::Paused}, {S::Paused, Event::Pause, S::Running},
        {S::Frozen, Event::Pause, S::Running}, {S::Caught, Event::Pause, S::Running},
        {S::Running, Event::Get, S::Frozen},
        {S::Running, Event::Horse, S::Caught}, {S::Frozen, Event::Horse, S::Caught},
        {S::Running, Event::Tick, S::Running},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(std::string(GameStateName(row.from)) + " + " + EventName(row.event));
        Game g(row.from);
        const BoardSnapshot before = g.game.Snapshot();
        g.Feed(row.event);
        const BoardSnapshot after = g.game.Snapshot();
        EXPECT_EQ(ClassifyState(after), row.to);
        EXPECT_EQ(after.timerInterval, before.timerInterval);
        EXPECT_FALSE(g.game.Board().Closed());
        const bool moved = after.imageLeft != before.imageLeft || after.imageTop != before.imageTop ||
                           after.getLeft != before.getLeft || after.getTop != before.getTop;
        // Fails both ways: when a tick leaves the controls in place and when another event shifts
        // one of them.
        EXPECT_EQ(moved, row.event == Event::Tick);
        if (row.event == Event::Tick) {
            EXPECT_EQ(std::tie(after.imageLeft, after.imageTop), std::make_tuple(25, 25));
            EXPECT_EQ(std::tie(after.getLeft, after.getTop), std::make_tuple(15, 15));
        }
    }
}

TEST(GameController, DifficultyCommandsSetTheIntervalAndNothingElseInEveryState)
{
    const std::pair<Event, unsigned> commands[] = {
        {Event::Easy, 1000u}, {Event::Normal, 600u}, {Event::Hard, 300u}};
    for (GameState state : {GameState::Ready, GameState::Running, GameState::Paused,
                            GameState::Frozen, GameState::Caught}) {
        for (auto [command, interval] : commands) {
            SCOPED_TRACE(std::string(GameStateName(state)) + " + " + EventName(command));
            Game g(state);
            BoardSnapshot expected = g.game.Snapshot();
            // Comparing whole snapshots also catches a command that touches a caption or a flag.
            // In Ready the interval is already 1000, so there Easy is the command that changes
            // nothing.
            expected.timerInterval = interval;
            g.Feed(command);
            EXPECT_EQ(g.game.Snapshot(), expected);
        }
    }
}

TEST(GameController, CloseEndsTheGameFromEveryState)
{
    for (GameState state : {GameState::Ready, GameState::Running, GameState::Paused,
                            GameState::Frozen, GameState::Caught}) {
        SCOPED_TRACE(GameStateName(state));
        Game g(state);
        const BoardSnapshot before = g.game.Snapshot();
        g.Feed(Event::Close);
        EXPECT_TRUE(g.game.Board().Closed());
        // Closing must not stop or reset the board: a game closed while Running still shows its
        // timer enabled.
        EXPECT_EQ(g.game.Snapshot(), before);
    }
}

TEST(GameController, JumpingButtonThenHorseGivesFrozenThenCaughtWithoutMoving)
{
    Game g(GameState::Running);
    g.Feed(Event::Get);
    EXPECT_EQ(g.game.Snapshot().getCaption, "Лови коня!");
    const BoardSnapshot frozen = g.game.Snapshot();
    // Long enough for 16 intervals of 600 ms. The clock now reads midnight, so a single tick would
    // take the horse from cell 7 to cell 0 and break the comparison.
    g.game.Board().JumpTimer().Advance(10000);
    EXPECT_EQ(g.game.Snapshot(), frozen);
    g.Feed(Event::Horse);
    EXPECT_EQ(g.game.Snapshot().getCaption, "Браво!");
    EXPECT_EQ(ClassifyState(g.game.Snapshot()), GameState::Caught);
}

}  // namespace

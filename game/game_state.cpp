/*
 * Recognises the game's state by comparing a snapshot with a table that has one row per state. The
 * interval and the positions take no part in the match, since they vary within a state.
 */
#include "game_state.h"

#include "board_snapshot.h"
#include "captions.h"

namespace {

struct StateRow {
    GameState state;
    bool timer;
    bool get;
    const char* caption;
    bool image;
    bool pause;
};

// No two rows are equal, so their order does not matter; Ready and Paused, for instance, differ in
// caption and pause flag.
constexpr StateRow kStates[] = {
    {GameState::Ready,   false, false, captions::kGetResting, false, false},
    {GameState::Running, true,  true,  captions::kGetResting, true,  true},
    {GameState::Paused,  false, false, captions::kGetPaused,  false, true},
    {GameState::Frozen,  false, false, captions::kGetFrozen,  true,  true},
    {GameState::Caught,  false, false, captions::kGetCaught,  false, true},
};

}  // namespace

std::optional<GameState> ClassifyState(const BoardSnapshot& b)
{
    for (const StateRow& row : kStates) {
        if (b.timerEnabled == row.timer && b.getEnabled == row.get && b.getCaption == row.caption &&
            b.imageEnabled == row.image && b.pauseEnabled == row.pause)
            return row.state;
    }
    // A first start refused by the timer ends here: the timer flag is already true while the
    // jumping button is still disabled, which fits no row.
    return std::nullopt;
}

const char* GameStateName(GameState state)
{
    switch (state) {
    case GameState::Ready: return "Ready";
    case GameState::Running: return "Running";
    case GameState::Paused: return "Paused";
    case GameState::Frozen: return "Frozen";
    case GameState::Caught: return "Caught";
    }
    return "?";
}

#pragma once

#include <optional>

#include "board_snapshot.h"
#include "captions.h"

// Names for the combinations of properties that the game's operations
// produce, for the tests to read a board by.  The game keeps no state
// variable: the state is read off the properties.
enum class GameState { Ready, Running, Paused, Frozen, Caught };

// The named state the properties form, or nothing when they form none
// (as after a refused timer).
inline std::optional<GameState> ClassifyState(const BoardSnapshot& b)
{
    struct Row {
        GameState state;
        bool timer;
        bool get;
        const char* caption;
        bool image;
        bool pause;
    };
    static constexpr Row kStates[] = {
        {GameState::Ready,   false, false, captions::kGetResting, false, false},
        {GameState::Running, true,  true,  captions::kGetResting, true,  true},
        {GameState::Paused,  false, false, captions::kGetPaused,  false, true},
        {GameState::Frozen,  false, false, captions::kGetFrozen,  true,  true},
        {GameState::Caught,  false, false, captions::kGetCaught,  false, true},
    };
    for (const Row& row : kStates) {
        if (b.timerEnabled == row.timer && b.getEnabled == row.get && b.getCaption == row.caption &&
            b.imageEnabled == row.image && b.pauseEnabled == row.pause)
            return row.state;
    }
    return std::nullopt;
}

inline const char* GameStateName(GameState state)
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

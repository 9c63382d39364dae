#pragma once

#include <optional>

struct BoardSnapshot;

// Names for the combinations of properties that the game's operations
// produce.  The game keeps no state variable: the state is read off the
// properties.
enum class GameState { Ready, Running, Paused, Frozen, Caught };

// The named state the properties form, or nothing when they form none
// (as after a refused timer).
std::optional<GameState> ClassifyState(const BoardSnapshot& board);

const char* GameStateName(GameState state);

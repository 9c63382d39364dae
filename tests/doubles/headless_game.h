#pragma once

#include "game_controller.h"
#include "memory_board.h"

class Clock;

// The game without a window: the board, the rules and the timer's handler
// bound together the way the game window binds them, created and ready.
// Feed it events through Rules() and time through Board().JumpTimer().Advance().
class HeadlessGame {
public:
    explicit HeadlessGame(const Clock& clock);

    MemoryBoard& Board() { return board_; }
    GameController& Rules() { return rules_; }
    BoardSnapshot Snapshot() const { return board_.Snapshot(); }

private:
    MemoryBoard board_;
    GameController rules_;
};

#pragma once

#include "random_source.h"

class Clock;
class GameBoard;

// Where a jumping control lands: the top-left corner of a grid cell.
struct CellPosition {
    int left = 0;
    int top = 0;
    bool operator==(const CellPosition&) const = default;
};

// Moves the horse and the jumping button on every tick of the timer to cells
// of two grids, three cells to a row, 200 pixels apart across and 100 down.
class JumpPlacement {
public:
    static constexpr int kHorseCells = 20;   // offset 25 from the grid's corner
    static constexpr int kButtonCells = 10;  // offset 15

    static CellPosition HorseCell(int cell);
    static CellPosition ButtonCell(int cell);

    JumpPlacement(GameBoard& board, const Clock& clock) : board_(board), clock_(clock) {}

    // One tick: reseed, draw the horse's cell and move it there, reseed,
    // draw the button's cell and move it there.  Enables both controls.
    void Timer1Timer();

    RandomSource& Random() { return random_; }

private:
    GameBoard& board_;
    const Clock& clock_;
    RandomSource random_;
};

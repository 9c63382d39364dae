/*
 * Maps cell numbers to pixel positions and, on a tick, moves both controls to cells drawn just
 * after a reseed.
 */
#include "jump_placement.h"

#include "game_board.h"

namespace {

// The column is cell % 3 and the row cell / 3: horse cell 19 gives left 1 * 200 + 25 = 225 and top
// 6 * 100 + 25 = 625.
CellPosition Cell(int cell, int offset)
{
    return {cell % 3 * 200 + offset, cell / 3 * 100 + offset};
}

}  // namespace

CellPosition JumpPlacement::HorseCell(int cell) { return Cell(cell, 25); }
CellPosition JumpPlacement::ButtonCell(int cell) { return Cell(cell, 15); }

void JumpPlacement::Timer1Timer()
{
    random_.ReseedFromClock(clock_);
    const CellPosition horse = HorseCell(random_.RandomBelow(kHorseCells));
    board_.SetImage1Enabled(true);
    board_.SetImage1Top(horse.top);
    board_.SetImage1Left(horse.left);

    // If both clock readings fall in the same millisecond, the two draws start from the same state
    // and the button's cell is half the horse's, rounded down: 13 gives 6.
    random_.ReseedFromClock(clock_);
    const CellPosition button = ButtonCell(random_.RandomBelow(kButtonCells));
    board_.SetBtnGetEnabled(true);
    board_.SetBtnGetTop(button.top);
    board_.SetBtnGetLeft(button.left);
}

/*
 * Connects the board's jump timer to the rules, then runs FormCreate.
 */
#include "headless_game.h"

HeadlessGame::HeadlessGame(const Clock& clock) : rules_(board_, clock)
{
    board_.JumpTimer().SetOnTimer([this] { rules_.Timer1Timer(); });
    rules_.FormCreate();
}

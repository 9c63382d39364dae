#pragma once

#include "jump_placement.h"

class Clock;
class GameBoard;

// The rules of the game window: what each click, command and tick does to
// the controls and the timer.  Every operation that touches the timer does
// so first; that is the only step that can fail (EOutOfResources), and the
// steps after it then do not run.
class GameController {
public:
    GameController(GameBoard& board, const Clock& clock) : board_(board), jumps_(board, clock) {}

    void FormCreate();
    void btnStartClick();
    void btnPauseClick();
    void btnGetClick();
    void Image1Click();
    void mnuEasyClick();
    void mnuNormalClick();
    void mnuHardClick();
    void btnCloseClick();
    void Timer1Timer() { jumps_.Timer1Timer(); }

    RandomSource& Random() { return jumps_.Random(); }

    static constexpr unsigned kEasyInterval = 1000;
    static constexpr unsigned kNormalInterval = 600;
    static constexpr unsigned kHardInterval = 300;

private:
    void Play(bool running);

    GameBoard& board_;
    JumpPlacement jumps_;
};

#pragma once

#include <string>

class TimerRules;

// The controls and the timer that the game rules act on.  The game window
// implements it over its real controls; the tests' MemoryBoard over plain
// values (tests/doubles).
// A setter given the value the control already holds changes nothing.
class GameBoard {
public:
    virtual ~GameBoard() = default;

    virtual TimerRules& JumpTimer() = 0;

    virtual void SetBtnGetEnabled(bool enabled) = 0;
    virtual void SetBtnGetCaption(const std::string& caption) = 0;
    virtual void SetBtnGetLeft(int left) = 0;
    virtual void SetBtnGetTop(int top) = 0;

    virtual void SetImage1Enabled(bool enabled) = 0;
    virtual void SetImage1Left(int left) = 0;
    virtual void SetImage1Top(int top) = 0;

    virtual void SetBtnPauseEnabled(bool enabled) = 0;

    // Closes the game window, which ends the program.
    virtual void CloseForm() = 0;
};

#pragma once

#include "board_snapshot.h"
#include "game_board.h"
#include "virtual_timer.h"

// The game's controls as plain values, with a virtual timer: the whole game
// plays without a window.  It starts where the window's layout puts things
// (every control enabled, the timer enabled at 1000 ms).
class MemoryBoard final : public GameBoard {
public:
    MemoryBoard();

    VirtualTimer& JumpTimer() override { return timer_; }

    void SetBtnGetEnabled(bool enabled) override { state_.getEnabled = enabled; }
    void SetBtnGetCaption(const std::string& caption) override { state_.getCaption = caption; }
    void SetBtnGetLeft(int left) override { state_.getLeft = left; }
    void SetBtnGetTop(int top) override { state_.getTop = top; }
    void SetImage1Enabled(bool enabled) override { state_.imageEnabled = enabled; }
    void SetImage1Left(int left) override { state_.imageLeft = left; }
    void SetImage1Top(int top) override { state_.imageTop = top; }
    void SetBtnPauseEnabled(bool enabled) override { state_.pauseEnabled = enabled; }
    void CloseForm() override { closed_ = true; }

    BoardSnapshot Snapshot() const;

    bool Closed() const { return closed_; }

private:
    VirtualTimer timer_;
    BoardSnapshot state_;  // all but the timer's two fields
    bool closed_ = false;
};

/*
 * Snapshot() copies the stored values and takes the timer's two fields from the timer itself,
 * because the setters do not keep those in state_.
 */
#include "memory_board.h"

#include "captions.h"

MemoryBoard::MemoryBoard()
{
    state_.getEnabled = true;
    state_.getCaption = captions::kGetResting;
    state_.getLeft = 64;
    state_.getTop = 128;
    state_.imageEnabled = true;
    state_.imageLeft = 200;
    state_.imageTop = 176;
    state_.pauseEnabled = true;
}

BoardSnapshot MemoryBoard::Snapshot() const
{
    BoardSnapshot s = state_;
    s.timerEnabled = timer_.Enabled();
    s.timerInterval = timer_.Interval();
    return s;
}

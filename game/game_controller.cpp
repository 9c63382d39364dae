/*
 * Turns clicks and commands into changes of the board's properties. Starting, pausing and resuming
 * go through Play, while freezing and catching set their properties directly.
 */
#include "game_controller.h"

#include "captions.h"
#include "game_board.h"
#include "timer_rules.h"

void GameController::FormCreate()
{
    board_.JumpTimer().SetEnabled(false);
    board_.SetBtnGetCaption(captions::kGetResting);
    board_.SetBtnGetEnabled(false);
    board_.SetImage1Enabled(false);
    board_.SetBtnPauseEnabled(false);
}

void GameController::btnStartClick()
{
    Play(true);
    board_.SetBtnPauseEnabled(true);
}

void GameController::btnPauseClick()
{
    // The timer's flag alone decides, so after a freeze or a catch, when the timer is off, this
    // click resumes the game.
    Play(!board_.JumpTimer().Enabled());
}

// Starting and resuming share their first four steps; pausing mirrors them.
void GameController::Play(bool running)
{
    board_.JumpTimer().SetEnabled(running);
    board_.SetBtnGetEnabled(running);
    board_.SetBtnGetCaption(running ? captions::kGetResting : captions::kGetPaused);
    board_.SetImage1Enabled(running);
}

void GameController::btnGetClick()
{
    // Image1 keeps its enabled flag here, so the horse can still be clicked while it stands still.
    board_.JumpTimer().SetEnabled(false);
    board_.SetBtnGetCaption(captions::kGetFrozen);
    board_.SetBtnGetEnabled(false);
}

void GameController::Image1Click()
{
    board_.JumpTimer().SetEnabled(false);
    board_.SetImage1Enabled(false);
    board_.SetBtnGetEnabled(false);
    board_.SetBtnGetCaption(captions::kGetCaught);
}

// While the timer runs, a changed interval starts a new full wait; while it is stopped, the value
// is just stored.
void GameController::mnuEasyClick() { board_.JumpTimer().SetInterval(kEasyInterval); }
void GameController::mnuNormalClick() { board_.JumpTimer().SetInterval(kNormalInterval); }
void GameController::mnuHardClick() { board_.JumpTimer().SetInterval(kHardInterval); }

void GameController::btnCloseClick() { board_.CloseForm(); }

/*
 * Copies the present state of the form's timer, buttons and image into a plain BoardSnapshot,
 * which stays unchanged when the controls move on.
 */
#include "controls/tbutton.h"
#include "controls/timage.h"
#include "controls/ttimer.h"
#include "unit1.h"

BoardSnapshot TForm1::Snapshot() const
{
    BoardSnapshot s;
    s.timerEnabled = Timer1->Enabled();
    s.timerInterval = Timer1->Interval();
    s.getEnabled = btnGet->Enabled();
    s.getCaption = btnGet->Caption().toStdString();
    s.getLeft = btnGet->Left();
    s.getTop = btnGet->Top();
    s.imageEnabled = Image1->Enabled();
    s.imageLeft = Image1->Left();
    s.imageTop = Image1->Top();
    s.pauseEnabled = btnPause->Enabled();
    return s;
}

#pragma once

class TForm1;
class TForm2;

// The program's two windows while it runs; empty before start-up and after
// shut-down.
extern TForm1* Form1;
extern TForm2* Form2;

// The whole run of the program: start-up, the event loop, shut-down.
// Of the arguments only the launcher's show command counts ("-iconic",
// "-maximized"); the rest are ignored.  Returns the exit code: 0, or 1 when
// start-up failed (after the "Application Error" box).
int RunProgram(int argc, char** argv);

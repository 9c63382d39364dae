/*
 * Hands the command line to RunProgram and returns its exit code.
 */
#include "project1.h"

int main(int argc, char** argv) { return RunProgram(argc, argv); }

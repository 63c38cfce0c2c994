// The program's start-up and shutdown, in one place: the program's entry
// runs them around the game's start routine, and so does the tests' game
// harness, so that what the tests start is the program's own start.
#pragma once
#include "core/cpu_state.h"

// The name the program runs under (window title, "<name>.log", "<name>.dmp")
// and the disc image it reads from the folder it is started in.
constexpr const char* PROGRAM_NAME = "Duskmoor";
constexpr const char* DISC_IMAGE_NAME = "Duskmoor.bin";
// Beside it: the size and time of change of the image last checked whole
// and found sound or mendable (a new copy is checked again).
constexpr const char* DISC_CHECK_RECORD_NAME = "Duskmoor.bin.checked";

// Everything before the game's start routine, in order: the first crash
// handler, the one register file (cpu, zeroed, kept as the global one), the
// disc image and its console executable, the function map, the start
// registers, the platform layer, the pads' first values and a black
// screen. True when the game can run: its start routine is then called with
// (ConsoleRAM, cpu), and Program_Shutdown follows it.
//
// False when the program cannot start: the log lines of the step that
// failed, then a report for the person who started it, an error box
// (ZerI_Sys_ShowErrorBox) and the same words on standard error, naming the
// disc image and its folder and what is wrong with it; nothing is left
// running.
//
// A sector damaged beyond what its ECC mends, met by a read or by the
// check of the whole image in the background, is reported the same way,
// once a run, and the game goes on.
//
// From a good start on, a disc image that fails the game in play (sectors
// its own directory places in it cannot be read, a file the game needs is
// not on it) is reported the same way, and the program ends with exit code
// 1 through the platform's shutdown.
bool Program_Start(CpuState& cpu);

// The shutdown after the game's start routine returns: the platform layer's
// (sound device, GL, window, SDL, log).
void Program_Shutdown();

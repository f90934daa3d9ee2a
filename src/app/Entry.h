#pragma once

/// The main program from its argument vector to its exit code: 0 after a normal run, 1 when there is no display
/// to open, and the run's failures (-1 no resource bundle, -2 no OpenGL for the main window, -255 an exception)
/// as the low byte. Every failure is said on standard error and in the log.
int RunTintara(int argc, char** argv);

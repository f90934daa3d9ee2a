#pragma once

/// SIGTERM, SIGINT and SIGHUP (the terminal it was started from closed) end the program the way the quit action
/// does, saving the session: their handler only notes the signal, and the run loop, which looks on every tick, quits.
void InstallQuitSignalHandlers();
/// The signal that asked to quit, 0 while none has; the note is cleared by reading it.
[[nodiscard]] int TakeQuitSignal();

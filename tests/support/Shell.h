#pragma once

#include <string>

/// Runs a command through the shell (the reference tools: ffmpeg, ffprobe) and returns its standard output;
/// empty when it could not start or exited with an error.
[[nodiscard]] std::string Shell(const std::string& command);

/// The Python interpreter that can import numpy, for the reference scripts; empty when there is none. Debian's
/// numpy serves the system's interpreter, which another one earlier on the path may hide.
[[nodiscard]] std::string NumpyPython();

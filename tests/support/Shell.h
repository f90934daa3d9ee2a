#pragma once

#include <string>

/// Runs a command through the shell (the reference tools: ffmpeg, ffprobe) and returns its standard output;
/// empty when it could not start or exited with an error.
[[nodiscard]] std::string Shell(const std::string& command);

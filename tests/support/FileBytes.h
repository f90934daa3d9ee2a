#pragma once

#include <string>

/// The bytes of the file at `path`, empty when it cannot be read.
[[nodiscard]] std::string ReadFileBytes(const std::string& path);

/// Turns a 32-bit float WAV that ffmpeg wrote in the extensible form (format tag 0xFFFE, its first chunk "fmt ")
/// into the plain float form (tag 3) in place; the extension stays, as the plain form allows. False when the
/// file is not of that form.
[[nodiscard]] bool MakePlainFloatWav(const std::string& path);

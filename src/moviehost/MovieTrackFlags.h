#pragma once

#include <string>

/// Marks the time-code track of the finished QuickTime movie at `path` as enabled, so that players show its time
/// code: FFmpeg's muxer writes that track present but disabled. False when the file cannot be read or written, or
/// holds no time-code track.
[[nodiscard]] bool EnableTimeCodeTrack(const std::string& path);

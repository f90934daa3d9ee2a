#pragma once

#include <string>
#include <vector>

/// Marks the time-code track of the finished QuickTime movie at `path` as enabled, so that players show its time
/// code: FFmpeg's muxer writes that track present but disabled. False when the file cannot be read or written, or
/// holds no time-code track.
[[nodiscard]] bool EnableTimeCodeTrack(const std::string& path);

/// Gives the time-code track of the finished QuickTime movie at `path` one sample per run of consecutive frame
/// numbers in `frames` (one per frame of the movie, in order), so that each shot of a render shows its own source's
/// time code: FFmpeg's muxer writes a single sample, counted on from the first frame. The samples go in a media
/// data atom in place of the movie resource, which follows them with the track's tables rewritten; a movie of one
/// run is left as it is. False when the file cannot be read or written, or is not laid out as the muxer writes.
[[nodiscard]] bool WriteTimeCodeRuns(const std::string& path, const std::vector<std::uint32_t>& frames);

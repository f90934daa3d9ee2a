#pragma once

#include <string>

// The movie host's log: one file for the process, which the command loop and the movies opened for it write.
// Safe from any thread.

/// Lines go to `path` from now on; an empty path keeps no log.
void KvSetMovieHostLog(std::string path);
/// Appends one line, taken literally, after the date, the time and "MovieHost".
void KvMovieHostLog(const std::string& text);

#pragma once

#include <string>
#include <vector>

/// Runs one test of this test program (a "Suite.Name" filter) in a fresh process whose environment is this one's
/// with one entry more ("NAME=value"), and waits for it. For a test whose working half needs a limit that must bind
/// that half alone, such as a file-size limit standing for a full disk. Returns the child's exit code, or -1 when
/// it could not be started or did not exit by itself (a signal ended it). A `launcher` (a program and its
/// arguments, such as valgrind's) runs the test program in the child instead of the child being it.
[[nodiscard]] int RunTestInChild(const std::string& testName, const std::string& environmentEntry,
                                 const std::vector<std::string>& launcher = {});

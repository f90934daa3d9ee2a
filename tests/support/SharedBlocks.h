#pragma once

// The programs' shared memory blocks, for tests that check that none is left behind.

#include <filesystem>
#include <set>
#include <string>

// The program's shared blocks in /dev/shm, by name.
inline std::set<std::string> SharedBlocks() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        if (entry.path().filename().string().rfind("Tintara", 0) == 0) names.insert(entry.path().filename());
    return names;
}

// None but those that other programs held before the test began (a Tintara of someone else's on this machine).
inline bool NoSharedBlocksLeft(const std::set<std::string>& before = {}) {
    for (const std::string& name : SharedBlocks())
        if (before.count(name) == 0) return false;
    return true;
}

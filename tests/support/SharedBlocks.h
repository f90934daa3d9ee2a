#pragma once

// The programs' shared memory blocks, for tests that check that none is left behind.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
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

// Whether a live process still holds the block: its maker keeps a shared lock on it while it lives, so a block
// whose maker died (or that nobody holds) takes an exclusive lock.
inline bool HeldByALiveProcess(const std::string& name) {
    const int fd = shm_open(("/" + name).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return true;  // gone meanwhile: not left behind
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

// None left behind: none but those that other programs held before the test began (a Tintara of someone else's
// on this machine) and those that live programs hold (tests running beside this one).
inline bool NoSharedBlocksLeft(const std::set<std::string>& before = {}) {
    for (const std::string& name : SharedBlocks())
        if (before.count(name) == 0 && !HeldByALiveProcess(name)) return false;
    return true;
}

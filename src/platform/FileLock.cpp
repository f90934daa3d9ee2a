#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/FileIo.h"

namespace platform {

Status FileLock::TryLock(const std::string& path) {
    m_fd.Reset();
    UniqueFd fd(OpenCloseOnExec(path, O_RDWR | O_CREAT, 0600));
    if (!fd.IsOpen()) return Status::Failure(errno, "open", path);
    // flock, not fcntl: its lock belongs to this descriptor, so no other open of the file in this process (a
    // read of it, say) can drop it by closing.
    int locked = -1;
    do {
        locked = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return Status::Failure(errno, "lock", path);
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.Get(), 0) != 0 || WriteFullyAt(fd.Get(), pid.data(), pid.size(), 0) != pid.size())
        return Status::Failure(errno, "write", path);
    m_fd = std::move(fd);
    return Status::Success();
}

pid_t FileLock::ReadHolder(const std::string& path) {
    std::string text;
    if (!ReadFileStart(path, 32, text)) return 0;
    const long pid = std::atol(text.c_str());
    return pid > 0 ? pid_t(pid) : 0;
}

}  // namespace platform

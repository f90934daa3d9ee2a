#pragma once

#include <sys/types.h>

#include <string>

#include "platform/Descriptor.h"
#include "platform/Status.h"

namespace platform {

/// An exclusive lock on a file, held while the object lives: one process at a time may hold it. The system drops
/// it when the holder ends, however it ends, so a crash or a kill never leaves it behind. The holder's process id
/// stands in the file, for a message that names the holder.
class FileLock {
public:
    FileLock() = default;

    /// Takes the lock on `path` (created with mode 0600 when missing) without waiting. Fails with EWOULDBLOCK
    /// while another holder has it; a lock already held here is given up first.
    Status TryLock(const std::string& path);
    [[nodiscard]] bool IsHeld() const { return m_fd.IsOpen(); }

    /// The process id that the file at `path` names, 0 when it names none.
    [[nodiscard]] static pid_t ReadHolder(const std::string& path);

private:
    UniqueFd m_fd;
};

}  // namespace platform

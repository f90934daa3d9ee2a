#include "SharedBlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/SharedPages.h"

namespace {

constexpr int kNames = 1000;

std::string NameOf(int n) {
    return "Tintara" + std::to_string(n);
}

/// True while `name` still names the file open at `fd`: the main program removes the name once it has opened
/// the block, and the name may since have been taken by another block.
bool NamesFile(const std::string& name, int fd) {
    struct stat ours {
    }, named{};
    return fstat(fd, &ours) == 0 && stat(("/dev/shm/" + name).c_str(), &named) == 0 && ours.st_dev == named.st_dev &&
           ours.st_ino == named.st_ino;
}

}  // namespace

CKvHostSharedBlock::~CKvHostSharedBlock() {
    if (m_data != nullptr) munmap(m_data, m_size);
    if (m_fd >= 0) {
        if (NamesFile(m_name, m_fd)) shm_unlink(("/" + m_name).c_str());
        close(m_fd);  // also ends the lock that marks the block as in use
    }
}

bool CKvHostSharedBlock::Create(std::size_t bytes, std::size_t populated) {
    if (bytes == 0) return false;
    for (int n = 0; n < kNames; ++n) {
        const std::string name = NameOf(n);
        const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // Held while this process lives: a block whose maker died before the main program took it can be told
        // from a live one, and removed (see `RemoveOrphans`).
        (void)flock(fd, LOCK_SH);
        const bool sized = posix_fallocate(fd, 0, static_cast<off_t>(bytes)) == 0;
        // The pages exist now; mapping them at once spares the first picture a fault on each.
        void* view = sized ? platform::MapSharedPages(fd, bytes, populated) : nullptr;
        if (view == nullptr) {
            shm_unlink(("/" + name).c_str());
            close(fd);
            return false;
        }
        m_name = name;
        m_fd = fd;
        m_size = bytes;
        m_data = static_cast<std::uint8_t*>(view);
        return true;
    }
    return false;
}

void CKvHostSharedBlock::RemoveOrphans() {
    for (int n = 0; n < kNames; ++n) {
        const std::string name = "/" + NameOf(n);
        const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (fd < 0) continue;
        // No process holds its lock: its maker was killed before the main program opened it.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && NamesFile(NameOf(n), fd)) shm_unlink(name.c_str());
        close(fd);
    }
}

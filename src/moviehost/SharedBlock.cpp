#include "SharedBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

CKvHostSharedBlock::~CKvHostSharedBlock() {
    if (m_data != nullptr) munmap(m_data, m_size);
    if (!m_name.empty()) shm_unlink(("/" + m_name).c_str());
}

bool CKvHostSharedBlock::Create(std::size_t bytes) {
    if (bytes == 0) return false;
    for (int n = 0; n < 1000; ++n) {
        const std::string name = "Tintara" + std::to_string(n);
        const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool sized = posix_fallocate(fd, 0, static_cast<off_t>(bytes)) == 0;
        void* view = sized ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        close(fd);
        if (view == MAP_FAILED) {
            shm_unlink(("/" + name).c_str());
            return false;
        }
        m_name = name;
        m_size = bytes;
        m_data = static_cast<std::uint8_t*>(view);
        return true;
    }
    return false;
}

#include "platform/Descriptor.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

void UniqueFd::Reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);  // Linux frees the descriptor even when close reports EINTR
    m_fd = fd;
}

bool UniqueFd::Close() {
    if (m_fd < 0) return true;
    const int result = ::close(std::exchange(m_fd, -1));
    return result == 0 || errno == EINTR;
}

int OpenCloseOnExec(const std::string& path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

namespace {

// One loop for the four transfers: op moves at most count bytes at offset done and returns what ::read does.
template <typename Op>
std::size_t Transfer(std::size_t count, Op op) {
    std::size_t done = 0;
    errno = 0;
    while (done < count) {
        const ssize_t n = op(done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;  // end of file; a write of 0 bytes makes no progress either
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

// Writes go in pieces of at most this, as a render hands over each frame file in one call. The file cache takes
// blocks as large as each write, and the larger the block, the more often the kernel must find it in memory that
// it has to fault in afresh (on a virtual machine, the free blocks it has handed back to the host): with 96 frames
// of 8.8 MB on ext4 the writes cost 0.65 to 1.05 s of system time in one piece a frame, 0.24 to 0.91 s in pieces
// of 1 MiB and 0.25 to 0.43 s in pieces of 256 KiB.
constexpr std::size_t kWritePiece = std::size_t{256} << 10;

std::size_t ReadFully(int fd, void* buffer, std::size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    return Transfer(count, [&](std::size_t done) { return ::read(fd, bytes + done, count - done); });
}

std::size_t WriteFully(int fd, const void* data, std::size_t count) {
    const auto* bytes = static_cast<const char*>(data);
    return Transfer(count,
                    [&](std::size_t done) { return ::write(fd, bytes + done, std::min(count - done, kWritePiece)); });
}

std::size_t ReadFullyAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(buffer);
    return Transfer(count, [&](std::size_t done) {
        return ::pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    });
}

std::size_t WriteFullyAt(int fd, const void* data, std::size_t count, std::uint64_t offset) {
    const auto* bytes = static_cast<const char*>(data);
    return Transfer(count, [&](std::size_t done) {
        return ::pwrite(fd, bytes + done, std::min(count - done, kWritePiece), static_cast<off_t>(offset + done));
    });
}

}  // namespace platform

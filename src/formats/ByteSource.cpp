#include "formats/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/Status.h"

std::uint64_t CKvMemorySource::ReadAt(std::uint64_t offset, void* buffer, std::uint64_t count) {
    if (offset >= m_bytes.size()) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(count, m_bytes.size() - offset);
    std::memcpy(buffer, m_bytes.data() + offset, static_cast<std::size_t>(n));
    return n;
}

bool CKvFileSource::Open(const std::string& path, std::string& error) {
    m_fd.Reset(platform::OpenCloseOnExec(path, O_RDONLY));
    if (!m_fd.IsOpen()) {
        error = platform::Status::Failure(errno, "open", path).message;
        return false;
    }
    struct stat info {};
    if (fstat(m_fd.Get(), &info) != 0) {
        error = platform::Status::Failure(errno, "read the size of", path).message;
        m_fd.Reset();
        return false;
    }
    m_size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

std::uint64_t CKvFileSource::ReadAt(std::uint64_t offset, void* buffer, std::uint64_t count) {
    if (!m_fd.IsOpen()) return 0;
    return platform::ReadFullyAt(m_fd.Get(), buffer, static_cast<std::size_t>(count), offset);
}

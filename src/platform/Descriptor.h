#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace platform {

/// Owns one file descriptor and closes it when it ends. Every descriptor we open is close-on-exec.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    [[nodiscard]] int Get() const { return m_fd; }
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    /// Gives the descriptor up without closing it.
    [[nodiscard]] int Release() { return std::exchange(m_fd, -1); }
    /// Closes the held descriptor (if any) and holds fd instead.
    void Reset(int fd = -1);
    /// Closes now and reports whether close succeeded: a write-back error can show only here.
    [[nodiscard]] bool Close();

private:
    int m_fd = -1;
};

/// Opens path with O_CLOEXEC added to flags, retrying on EINTR. -1 with errno set on failure.
[[nodiscard]] int OpenCloseOnExec(const std::string& path, int flags, mode_t mode = 0666);

/// These loop over short transfers and EINTR. They return the bytes moved; fewer than asked means end of file
/// (reads) or an error, which is left in errno (0 after a plain end of file).
[[nodiscard]] std::size_t ReadFully(int fd, void* buffer, std::size_t count);
[[nodiscard]] std::size_t WriteFully(int fd, const void* data, std::size_t count);
[[nodiscard]] std::size_t ReadFullyAt(int fd, void* buffer, std::size_t count, std::uint64_t offset);
[[nodiscard]] std::size_t WriteFullyAt(int fd, const void* data, std::size_t count, std::uint64_t offset);

}  // namespace platform

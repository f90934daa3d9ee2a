#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/Status.h"

namespace platform {

/// The bytes of a file mapped read-only: a whole frame file reaches its decoder without being copied out of the
/// system's file cache (a read copies every byte once more, which for a render of 2K frames was a third of the
/// process's system time).
///
/// A mapped file that another program cuts short would stop the process at the first read past its new end.
/// Instead the pages from there on read as zeros and `WasCut` turns true, so that the reader can refuse what it
/// decoded; an I/O error under the mapping counts the same. A fault anywhere else still stops the process as
/// it would have without a mapping. Move-only; one thread at a time, though the bytes may be read from many.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() { Reset(); }

    /// Maps the first `bytes` bytes of the regular file open for reading on `fd` (which may be closed afterwards)
    /// and reads them in, so that the pages are in memory when it returns, as after a read. Zero bytes give an
    /// empty view. A failure leaves it empty: a file that cannot be mapped (a pipe, a file system without
    /// mappings) is one to read instead. `path` only names the file in the message.
    [[nodiscard]] Status Map(int fd, std::size_t bytes, const std::string& path);
    /// Unmaps; empty afterwards.
    void Reset();

    [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return {m_view, m_bytes}; }
    /// True once a read of the view found no bytes of the file behind it: the file was cut short while mapped,
    /// or its storage failed. The bytes from that page on then read as zeros.
    [[nodiscard]] bool WasCut() const;

private:
    const std::uint8_t* m_view = nullptr;
    std::size_t m_bytes = 0;
    int m_slot = -1;  // in the table that the bus-error handler looks faults up in; -1 for an empty view
};

}  // namespace platform

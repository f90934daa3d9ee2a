#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/Descriptor.h"

/// Random-access bytes for the container readers: a file read with `pread`, or memory.
class IKvByteSource {
public:
    virtual ~IKvByteSource() = default;
    /// Copies up to `count` bytes from `offset`; the number copied (fewer at the end).
    [[nodiscard]] virtual std::uint64_t ReadAt(std::uint64_t offset, void* buffer, std::uint64_t count) = 0;
    [[nodiscard]] virtual std::uint64_t Size() const = 0;
};

/// Bytes that the caller keeps alive for the source's lifetime.
class CKvMemorySource final : public IKvByteSource {
public:
    explicit CKvMemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    [[nodiscard]] std::uint64_t ReadAt(std::uint64_t offset, void* buffer, std::uint64_t count) override;
    [[nodiscard]] std::uint64_t Size() const override { return m_bytes.size(); }

private:
    std::span<const std::uint8_t> m_bytes;
};

/// A file opened for reading; its size is taken once, at opening.
class CKvFileSource final : public IKvByteSource {
public:
    /// False, with the reason in `error`, when the file cannot be opened.
    [[nodiscard]] bool Open(const std::string& path, std::string& error);
    [[nodiscard]] bool IsOpen() const { return m_fd.IsOpen(); }
    [[nodiscard]] std::uint64_t ReadAt(std::uint64_t offset, void* buffer, std::uint64_t count) override;
    [[nodiscard]] std::uint64_t Size() const override { return m_size; }

private:
    platform::UniqueFd m_fd;
    std::uint64_t m_size = 0;
};

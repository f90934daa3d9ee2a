#pragma once

#include <cstdint>
#include <memory>

/// A source of random bytes. `Generate` hands out a buffer that the source owns and reuses.
class CKvRandomSource {
public:
    virtual ~CKvRandomSource() = default;

    /// True when the source can deliver bytes.
    [[nodiscard]] virtual bool IsValid() const = 0;
    /// Writes `length` random bytes to `buffer`; true on success.
    [[nodiscard]] virtual bool Fill(void* buffer, std::uint32_t length) = 0;
    /// `size` fresh bytes in the source's own buffer, valid until the next call; null when filling fails.
    [[nodiscard]] virtual const std::uint8_t* Generate(std::uint32_t size);

private:
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::uint32_t m_bufferSize = 0;
};

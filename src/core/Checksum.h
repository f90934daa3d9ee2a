#pragma once

#include <cstdint>

#include "core/String.h"

/// A running checksum or digest: reset, feed bytes, read the digest.
class CKvChecksum {
public:
    virtual ~CKvChecksum() = default;

    /// Starts a new computation.
    virtual void Reset() = 0;
    virtual void Update(const void* data, std::uint32_t length) = 0;
    /// Adds the four bytes of `value`, low byte first.
    virtual void UpdateUInt32(std::uint32_t value) = 0;
    virtual void UpdateByte(std::uint8_t value) = 0;
    [[nodiscard]] virtual int GetDigestSize() const = 0;
    /// `GetDigestSize` bytes, valid until the next update.
    [[nodiscard]] virtual const std::uint8_t* GetDigest() const = 0;

    /// The digest as two upper-case hexadecimal digits per byte, in memory order.
    [[nodiscard]] CKvString GetDigestText() const;
};

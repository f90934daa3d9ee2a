#pragma once

#include <cstdint>

#include "core/StringMap.h"

/// A map from strings, compared byte for byte, to 64-bit values, in the hash order of the string maps. 0 is
/// "absent": `Get` answers it for a missing key and `Set` with it removes the key. Counts of thread names, the
/// per-name cache of the OpenGL extension query. Not thread-safe.
class CKvExactStringMap : public CKvBasicStringMap<std::uint64_t> {
public:
    explicit CKvExactStringMap(std::uint32_t growthStep = 128) noexcept
        : CKvBasicStringMap<std::uint64_t>(growthStep, EKvKeyCase::Sensitive) {}

    /// The value stored under `key`, 0 when absent.
    [[nodiscard]] std::uint64_t Get(const CKvString& key) const noexcept { return Find(key); }
};

#pragma once

#include "core/RandomSource.h"

/// Random bytes from the operating system's cryptographic source. Safe to use from any thread.
class CKvSystemRandom final : public CKvRandomSource {
public:
    CKvSystemRandom() = default;

    [[nodiscard]] bool IsValid() const override { return true; }
    [[nodiscard]] bool Fill(void* buffer, std::uint32_t length) override;
};

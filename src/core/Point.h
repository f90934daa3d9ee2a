#pragma once

#include <cstdint>

/// An integer point: x to the right, y downwards.
struct CKvPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const CKvPoint&, const CKvPoint&) = default;
};

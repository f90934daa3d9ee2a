#pragma once

#include <cstdint>

/// Size checks of the library-backed readers, made before a picture is allocated.
namespace kvlimits {

/// Pictures of up to 2^25 samples (64 MiB) are always allocated; a larger one only when the file is large
/// enough to describe it: `samplesPerByte` is a generous bound on what one byte of the format can decode to
/// (deflate, for one, stops near 1032 bytes a byte). A few hundred bytes that claim a gigabyte of pixels are
/// a damaged or hostile file, refused before anything is allocated.
[[nodiscard]] constexpr bool ClaimsMoreThanItHolds(std::uint64_t samples, std::uint64_t fileBytes,
                                                   std::uint64_t samplesPerByte) {
    constexpr std::uint64_t kAlwaysAllowed = std::uint64_t{1} << 25;
    return samples > kAlwaysAllowed && samples / samplesPerByte > fileBytes;
}

}  // namespace kvlimits

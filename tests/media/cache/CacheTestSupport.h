#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/String.h"
#include "media/cache/IFrameCache.h"

class CKvFrameCacheEntry;

namespace cachetest {

/// The temporary folder that stands in as the user's configuration home for the whole test program.
[[nodiscard]] const std::string& ScratchFolder();

/// Writes a 10-bit RGB DPX frame whose every pixel is (red, green, blue) in 10-bit units.
void WriteDpx(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint16_t red,
              std::uint16_t green, std::uint16_t blue);
void WriteBytes(const std::string& path, const std::string& bytes);

/// Locks the key, retrying every millisecond while it is not loaded; null after the time-out.
[[nodiscard]] CKvFrameCacheEntry* LockWhenLoaded(IKvFrameCache& cache, const CKvString& key,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(20));

/// The first pixel of the entry's picture as floats from 0 to 1, red first.
struct Rgba {
    float red, green, blue, alpha;
};
[[nodiscard]] Rgba FirstPixel(const CKvFrameCacheEntry& entry);

}  // namespace cachetest

#pragma once

#include <cstddef>
#include <cstdint>

/// How integer samples lie in the lines of a DPX or Cineon file.
enum class ESamplePacking {
    Bytes,              ///< 8 bits, one byte each
    Words,              ///< 12 or 16 bits in 16-bit words; 12-bit samples in the high bits (method A)
    WordsLow,           ///< 12 bits in the low bits of 16-bit words (method B)
    Filled10A,          ///< three 10-bit samples to a 32-bit word, the first in bits 31-22, bits 1-0 unused
    Filled10B,          ///< three 10-bit samples to a 32-bit word, the first in bits 29-20, bits 31-30 unused
    Filled10AReversed,  ///< as Filled10A with the first sample in bits 11-2: how single-channel files are filled
    Filled10BReversed,  ///< as Filled10B with the first sample in bits 9-0
    Packed,             ///< a stream of samples filled into 32-bit words from their low bits up, without gaps
};

namespace kvpacking {

/// Bytes that `count` samples of `bits` take in one line, before any end-of-line padding. Packed and filled
/// lines end on a 32-bit word. 0 when the packing does not fit the depth.
[[nodiscard]] std::uint64_t LineBytes(ESamplePacking packing, std::uint32_t bits, std::uint64_t count);

/// Unpacks `count` samples of one line. `source` holds at least `LineBytes` bytes.
void UnpackLine(ESamplePacking packing, std::uint32_t bits, bool bigEndian, const std::uint8_t* source,
                std::uint16_t* samples, std::size_t count);

/// Packs `count` samples of one line into `LineBytes` bytes at `target`; unused bits are 0.
void PackLine(ESamplePacking packing, std::uint32_t bits, bool bigEndian, const std::uint16_t* samples,
              std::uint8_t* target, std::size_t count);

/// Rescales samples from one depth to another, rounding to nearest: v × (2^to - 1) / (2^from - 1).
void Rescale(std::uint16_t* samples, std::size_t count, std::uint32_t fromBits, std::uint32_t toBits);

}  // namespace kvpacking

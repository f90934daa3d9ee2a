#include "formats/SamplePacking.h"

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "formats/ByteOrder.h"

namespace kvpacking {
namespace {

inline std::uint32_t Word(const std::uint8_t* p, bool bigEndian) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    if (bigEndian != (std::endian::native == std::endian::big)) w = __builtin_bswap32(w);
    return w;
}

inline void PutWord(std::uint8_t* p, std::uint32_t w, bool bigEndian) {
    if (bigEndian != (std::endian::native == std::endian::big)) w = __builtin_bswap32(w);
    std::memcpy(p, &w, 4);
}

inline std::uint16_t Half(const std::uint8_t* p, bool bigEndian) {
    std::uint16_t h;
    std::memcpy(&h, p, 2);
    if (bigEndian != (std::endian::native == std::endian::big)) h = __builtin_bswap16(h);
    return h;
}

inline void PutHalf(std::uint8_t* p, std::uint16_t h, bool bigEndian) {
    if (bigEndian != (std::endian::native == std::endian::big)) h = __builtin_bswap16(h);
    std::memcpy(p, &h, 2);
}

// Every line of every frame of a sequence passes through these: vectorised fully (-O2 alone keeps such loops
// scalar). Integer shifts and masks only, so the bits are those of the plain loops.
#pragma GCC push_options
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")

// Three samples per word, the first at bit kFirstShift, each next one kStep bits further (down: -10, up: 10).
template <int kFirstShift, int kStep>
void UnpackFilled10(const std::uint8_t* source, std::uint16_t* samples, std::size_t count, bool bigEndian) {
    const std::size_t whole = count / 3;
    for (std::size_t i = 0; i < whole; ++i) {
        const std::uint32_t w = Word(source + 4 * i, bigEndian);
        samples[3 * i] = static_cast<std::uint16_t>(w >> kFirstShift & 0x3FF);
        samples[3 * i + 1] = static_cast<std::uint16_t>(w >> (kFirstShift + kStep) & 0x3FF);
        samples[3 * i + 2] = static_cast<std::uint16_t>(w >> (kFirstShift + 2 * kStep) & 0x3FF);
    }
    if (const std::size_t rest = count - 3 * whole; rest > 0) {
        const std::uint32_t w = Word(source + 4 * whole, bigEndian);
        for (std::size_t k = 0; k < rest; ++k) {
            samples[3 * whole + k] =
                static_cast<std::uint16_t>(w >> (kFirstShift + kStep * static_cast<int>(k)) & 0x3FF);
        }
    }
}

template <int kFirstShift, int kStep>
void PackFilled10(const std::uint16_t* samples, std::uint8_t* target, std::size_t count, bool bigEndian) {
    // Whole words first, in a loop without tests, so that it vectorises: a render packs every line of every frame.
    const std::size_t whole = count / 3;
    for (std::size_t i = 0; i < whole; ++i) {
        const std::uint32_t w = std::uint32_t{samples[3 * i] & 0x3FFu} << kFirstShift |
                                std::uint32_t{samples[3 * i + 1] & 0x3FFu} << (kFirstShift + kStep) |
                                std::uint32_t{samples[3 * i + 2] & 0x3FFu} << (kFirstShift + 2 * kStep);
        PutWord(target + 4 * i, w, bigEndian);
    }
    if (const std::size_t rest = count - 3 * whole; rest > 0) {
        std::uint32_t w = 0;
        for (std::size_t k = 0; k < rest; ++k)
            w |= std::uint32_t{samples[3 * whole + k] & 0x3FFu} << (kFirstShift + kStep * static_cast<int>(k));
        PutWord(target + 4 * whole, w, bigEndian);
    }
}

#pragma GCC pop_options

}  // namespace

std::uint64_t LineBytes(ESamplePacking packing, std::uint32_t bits, std::uint64_t count) {
    switch (packing) {
        case ESamplePacking::Bytes:
            return bits == 8 ? count : 0;
        case ESamplePacking::Words:
        case ESamplePacking::WordsLow:
            return bits == 12 || bits == 16 ? 2 * count : 0;
        case ESamplePacking::Filled10A:
        case ESamplePacking::Filled10B:
        case ESamplePacking::Filled10AReversed:
        case ESamplePacking::Filled10BReversed:
            return bits == 10 ? (count + 2) / 3 * 4 : 0;
        case ESamplePacking::Packed:
            return bits >= 1 && bits <= 16 ? (count * bits + 31) / 32 * 4 : 0;
    }
    return 0;
}

void UnpackLine(ESamplePacking packing, std::uint32_t bits, bool bigEndian, const std::uint8_t* source,
                std::uint16_t* samples, std::size_t count) {
    switch (packing) {
        case ESamplePacking::Bytes:
            for (std::size_t i = 0; i < count; ++i) samples[i] = source[i];
            return;
        case ESamplePacking::Words: {
            const int shift = bits == 12 ? 4 : 0;
            for (std::size_t i = 0; i < count; ++i) samples[i] = Half(source + 2 * i, bigEndian) >> shift;
            return;
        }
        case ESamplePacking::WordsLow:
            for (std::size_t i = 0; i < count; ++i) samples[i] = Half(source + 2 * i, bigEndian) & 0x0FFF;
            return;
        case ESamplePacking::Filled10A:
            UnpackFilled10<22, -10>(source, samples, count, bigEndian);
            return;
        case ESamplePacking::Filled10B:
            UnpackFilled10<20, -10>(source, samples, count, bigEndian);
            return;
        case ESamplePacking::Filled10AReversed:
            UnpackFilled10<2, 10>(source, samples, count, bigEndian);
            return;
        case ESamplePacking::Filled10BReversed:
            UnpackFilled10<0, 10>(source, samples, count, bigEndian);
            return;
        case ESamplePacking::Packed: {
            // A 64-bit window over the stream: whole words go in at the top as the low bits run out.
            const std::uint32_t mask = (1u << bits) - 1;
            std::uint64_t window = 0;
            std::uint32_t held = 0;
            const std::uint8_t* word = source;
            for (std::size_t i = 0; i < count; ++i) {
                if (held < bits) {
                    window |= std::uint64_t{Word(word, bigEndian)} << held;
                    word += 4;
                    held += 32;
                }
                samples[i] = static_cast<std::uint16_t>(window & mask);
                window >>= bits;
                held -= bits;
            }
            return;
        }
    }
}

void PackLine(ESamplePacking packing, std::uint32_t bits, bool bigEndian, const std::uint16_t* samples,
              std::uint8_t* target, std::size_t count) {
    switch (packing) {
        case ESamplePacking::Bytes:
            for (std::size_t i = 0; i < count; ++i) target[i] = static_cast<std::uint8_t>(samples[i]);
            return;
        case ESamplePacking::Words: {
            const int shift = bits == 12 ? 4 : 0;
            for (std::size_t i = 0; i < count; ++i) {
                PutHalf(target + 2 * i, static_cast<std::uint16_t>(samples[i] << shift), bigEndian);
            }
            return;
        }
        case ESamplePacking::WordsLow:
            for (std::size_t i = 0; i < count; ++i) PutHalf(target + 2 * i, samples[i] & 0x0FFF, bigEndian);
            return;
        case ESamplePacking::Filled10A:
            PackFilled10<22, -10>(samples, target, count, bigEndian);
            return;
        case ESamplePacking::Filled10B:
            PackFilled10<20, -10>(samples, target, count, bigEndian);
            return;
        case ESamplePacking::Filled10AReversed:
            PackFilled10<2, 10>(samples, target, count, bigEndian);
            return;
        case ESamplePacking::Filled10BReversed:
            PackFilled10<0, 10>(samples, target, count, bigEndian);
            return;
        case ESamplePacking::Packed: {
            const std::uint32_t mask = (1u << bits) - 1;
            std::uint64_t window = 0;
            std::uint32_t held = 0;
            std::uint8_t* word = target;
            for (std::size_t i = 0; i < count; ++i) {
                window |= std::uint64_t{samples[i] & mask} << held;
                held += bits;
                if (held >= 32) {
                    PutWord(word, static_cast<std::uint32_t>(window), bigEndian);
                    word += 4;
                    window >>= 32;
                    held -= 32;
                }
            }
            if (held > 0) PutWord(word, static_cast<std::uint32_t>(window), bigEndian);
            return;
        }
    }
}

namespace {

// The rescaling of the table below with the depths fixed, so that the division becomes a multiplication and the
// loop vectorises: a render of 16-bit working pictures into 8, 10 or 12-bit files rescales every sample here.
// The products stay below 2^32 for every target depth below 16.
#pragma GCC push_options
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
template <std::uint32_t kToBits>
void RescaleFrom16(std::uint16_t* samples, std::size_t count) {
    constexpr std::uint32_t kFromMax = 0xFFFF;
    constexpr std::uint32_t kToMax = (1u << kToBits) - 1;
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::uint16_t>((std::uint32_t{samples[i]} * kToMax * 2 + kFromMax) / (2 * kFromMax));
}
#pragma GCC pop_options

}  // namespace

void Rescale(std::uint16_t* samples, std::size_t count, std::uint32_t fromBits, std::uint32_t toBits) {
    if (fromBits == toBits || fromBits == 0 || fromBits > 16 || toBits > 16) return;
    if (fromBits == 16 && toBits == 10) return RescaleFrom16<10>(samples, count);
    if (fromBits == 16 && toBits == 12) return RescaleFrom16<12>(samples, count);
    if (fromBits == 16 && toBits == 8) return RescaleFrom16<8>(samples, count);
    // Every code of the depth pair, computed once: a render rescales every sample of every frame.
    static std::mutex mutex;
    static std::array<std::array<std::shared_ptr<const std::vector<std::uint16_t>>, 17>, 17> tables;
    std::shared_ptr<const std::vector<std::uint16_t>> table;
    {
        std::lock_guard lock(mutex);
        table = tables[fromBits][toBits];
        if (!table) {
            const std::uint64_t fromMax = (std::uint64_t{1} << fromBits) - 1;
            const std::uint64_t toMax = (std::uint64_t{1} << toBits) - 1;
            auto codes = std::make_shared<std::vector<std::uint16_t>>(65536);
            for (std::uint64_t v = 0; v < codes->size(); ++v) {
                const std::uint64_t clamped = v < fromMax ? v : fromMax;
                (*codes)[v] = static_cast<std::uint16_t>((clamped * toMax * 2 + fromMax) / (2 * fromMax));
            }
            tables[fromBits][toBits] = table = std::move(codes);
        }
    }
    const std::uint16_t* codes = table->data();
    for (std::size_t i = 0; i < count; ++i) samples[i] = codes[samples[i]];
}

}  // namespace kvpacking

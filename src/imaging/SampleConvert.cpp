#include "imaging/SampleConvert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>

#include "imaging/HalfFloat.h"
#include "imaging/SampleIo.h"

namespace {

bool IsInteger(EPlanarSample type) {
    return SampleBits(type) != 0;
}

// The half tables, built on first use and kept for the life of the process.
const std::uint16_t* ByteToHalf() {
    static const auto table = ByteToHalfTable();
    return table.get();
}
const std::uint32_t* HalfToFloatBits() {
    static const auto table = HalfToFloatTable();
    return table.get();
}
const std::uint8_t* HalfToByte() {
    static const auto table = HalfToByteTable();
    return table.get();
}
const std::uint16_t* IntToHalf(EPlanarSample type) {
    static std::array<std::once_flag, 12> once;
    static std::array<std::unique_ptr<std::uint16_t[]>, 12> tables;
    const auto index = static_cast<std::size_t>(type);
    std::call_once(once[index], [&] { tables[index] = IntToHalfTable(static_cast<int>(type)); });
    return tables[index].get();
}
const std::uint16_t* HalfToInt(EPlanarSample type) {
    static std::array<std::once_flag, 12> once;
    static std::array<std::unique_ptr<std::uint16_t[]>, 12> tables;
    const auto index = static_cast<std::size_t>(type);
    std::call_once(once[index], [&] { tables[index] = HalfToIntTable(static_cast<int>(type)); });
    return tables[index].get();
}

std::uint32_t LoadInteger(const std::uint8_t* row, std::uint64_t i, EPlanarSample type) {
    if (type == EPlanarSample::UInt8) return row[i];
    return sampleio::Load<std::uint16_t>(row + 2 * i, false);
}

void StoreInteger(std::uint8_t* row, std::uint64_t i, EPlanarSample type, std::uint32_t value) {
    if (type == EPlanarSample::UInt8) {
        row[i] = static_cast<std::uint8_t>(value);
    } else {
        sampleio::Store(row + 2 * i, static_cast<std::uint16_t>(value), false);
    }
}

}  // namespace

std::uint32_t SampleBits(EPlanarSample type) {
    if (type == EPlanarSample::UInt8) return 8;
    if (type == EPlanarSample::UInt16) return 16;
    // Bits15 (5) down to Bits9 (11): one bit fewer each.
    const auto code = static_cast<std::int32_t>(type);
    return type >= EPlanarSample::Bits15 && type <= EPlanarSample::Bits9 ? static_cast<std::uint32_t>(20 - code) : 0;
}

std::uint32_t RescaleSample(std::uint32_t value, std::uint32_t fromBits, std::uint32_t toBits) {
    if (toBits <= fromBits) return value >> (fromBits - toBits);
    std::uint32_t result = 0;
    for (int shift = static_cast<int>(toBits) - static_cast<int>(fromBits);; shift -= static_cast<int>(fromBits)) {
        result |= shift >= 0 ? value << shift : value >> -shift;
        if (shift <= 0) break;
    }
    return result & ((1u << toBits) - 1);
}

void ConvertSampleRow(EPlanarSample from, const std::uint8_t* source, EPlanarSample to, std::uint8_t* destination,
                      std::uint64_t count) {
    using S = EPlanarSample;
    if (from == to) {
        if (source != destination) std::copy(source, source + count * BytesPerSample(from), destination);
        return;
    }
    // Equal sample sizes may run in place: every loop reads sample i before it writes sample i.
    if (IsInteger(from) && IsInteger(to)) {
        const std::uint32_t fromBits = SampleBits(from), toBits = SampleBits(to), mask = SampleMaxValue(from);
        if (BytesPerSample(to) > BytesPerSample(from)) {
            for (std::uint64_t i = count; i-- > 0;)
                StoreInteger(destination, i, to, RescaleSample(LoadInteger(source, i, from) & mask, fromBits, toBits));
        } else {
            for (std::uint64_t i = 0; i < count; ++i)
                StoreInteger(destination, i, to, RescaleSample(LoadInteger(source, i, from) & mask, fromBits, toBits));
        }
        return;
    }
    if (IsInteger(from)) {
        const std::uint32_t mask = SampleMaxValue(from);
        if (to == S::Half) {
            const std::uint16_t* table = from == S::UInt8 ? ByteToHalf() : IntToHalf(from);
            if (from == S::UInt8) {
                for (std::uint64_t i = count; i-- > 0;) sampleio::Store(destination + 2 * i, table[source[i]], false);
            } else {
                for (std::uint64_t i = 0; i < count; ++i) {
                    sampleio::Store(destination + 2 * i, table[LoadInteger(source, i, from) & mask], false);
                }
            }
        } else {  // to float: always wider, so from the end
            const float scale = 1.0f / static_cast<float>(mask);
            for (std::uint64_t i = count; i-- > 0;) {
                sampleio::StoreFloat(destination + 4 * i,
                                     static_cast<float>(LoadInteger(source, i, from) & mask) * scale, false);
            }
        }
        return;
    }
    if (from == S::Half) {
        if (to == S::Float) {
            const std::uint32_t* table = HalfToFloatBits();
            for (std::uint64_t i = count; i-- > 0;) {
                sampleio::Store(destination + 4 * i, table[sampleio::Load<std::uint16_t>(source + 2 * i, false)],
                                false);
            }
        } else if (to == S::UInt8) {
            const std::uint8_t* table = HalfToByte();
            for (std::uint64_t i = 0; i < count; ++i)
                destination[i] = table[sampleio::Load<std::uint16_t>(source + 2 * i, false)];
        } else {
            const std::uint16_t* table = HalfToInt(to);
            for (std::uint64_t i = 0; i < count; ++i) {
                sampleio::Store(destination + 2 * i, table[sampleio::Load<std::uint16_t>(source + 2 * i, false)],
                                false);
            }
        }
        return;
    }
    // From float: narrower or equal everywhere, so from the start.
    if (to == S::Half) {
        for (std::uint64_t i = 0; i < count; ++i)
            sampleio::Store(destination + 2 * i, HalfFromFloat(sampleio::LoadFloat(source + 4 * i, false)), false);
        return;
    }
    const auto full = static_cast<float>(SampleMaxValue(to));
    for (std::uint64_t i = 0; i < count; ++i) {
        const float value = sampleio::ClampUnit(sampleio::LoadFloat(source + 4 * i, false));
        StoreInteger(destination, i, to, static_cast<std::uint32_t>(value * full + 0.5f));
    }
}

void RgbToHls(float& r, float& g, float& b) {
    const float cr = sampleio::ClampUnit(r), cg = sampleio::ClampUnit(g), cb = sampleio::ClampUnit(b);
    const float max = std::max({cr, cg, cb}), min = std::min({cr, cg, cb});
    const float d = max - min, sum = max + min;
    float hue = 0, saturation = 0;
    if (d >= 1e-10f) {
        saturation = sum <= 1.0f ? d / sum : d / (2.0f - sum);
        if (max == cr) {
            hue = (cg - cb) / (6 * d);
        } else if (max == cg) {
            hue = (cb - cr) / (6 * d) + 1.0f / 3;
        } else {
            hue = (cr - cg) / (6 * d) + 2.0f / 3;
        }
        hue -= std::floor(hue);
    }
    r = hue;
    g = sum / 2;
    b = saturation;
}

#pragma once

// What the parts of one analysis pass share: the picture's codes, a thread's lane, the waveform's pass and the
// small helpers of the scales. Only the analysis's own files include it.

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "imaging/HalfFloat.h"
#include "imaging/ImageBuffer.h"
#include "playback/display/ImageAnalysis.h"
#include "playback/display/ScopeKernels.h"
#include "playback/display/WaveformCount.h"

namespace kvanalysis {

/// The rows of the bands a pass hands to its threads: a multiple of every subsampling factor.
constexpr std::uint32_t kBandRows = 16;

// The serials of both instances change together under this mutex; the condition wakes a pass that waits for its
// partner's waveform range.
inline std::mutex& SerialMutex() {
    static std::mutex mutex;
    return mutex;
}
inline std::condition_variable& RangeReady() {
    static std::condition_variable ready;
    return ready;
}

constexpr bool IsNonFiniteHalf(std::uint32_t code) {
    return (code & 0x7c00u) == 0x7c00u;
}

// Half codes turned into floats once; infinities and NaN count as 0.
inline const std::vector<float>& FiniteHalfValues() {
    static const std::vector<float> values = [] {
        std::vector<float> table(65536);
        for (std::uint32_t code = 0; code < 65536; ++code)
            table[code] = IsNonFiniteHalf(code) ? 0.0f : HalfToFloat(static_cast<std::uint16_t>(code));
        return table;
    }();
    return values;
}

// Where the vectorscope's odd grid starts, in counters from the even one's start: past its end, 2 KiB off a
// multiple of 4 KiB, since neighbouring blocks often share a cell and the processor takes a count's load for one
// of the stores before it at an address a multiple of 4 KiB away, and waits.
constexpr std::size_t OddGridStart(std::size_t cells) {
    constexpr std::size_t kAliasCounters = 1024;  // 4 KiB
    return cells + (kAliasCounters / 2 + kAliasCounters - cells % kAliasCounters) % kAliasCounters;
}

inline std::uint16_t HalfCodeOf(float value) {
    return value == 0.0f ? std::uint16_t{0} : HalfFromFloat(value);
}

inline std::uint16_t Swap16(std::uint16_t word) {
    return static_cast<std::uint16_t>((word >> 8) | (word << 8));
}

// One base-10 logarithmic intensity scale: maps `a` (the logarithm of a cell) onto 0..255 given `b` (that of the
// largest cell), so that the largest cell gives 255.
inline std::uint32_t LogIntensity(double a, double b) {
    const double value = ((a - 1.0) / (b - 1.0) * (255.0 / b - 1.0) + 1.0) * a;
    if (!(value > 0.0)) return 0;
    return value >= 255.0 ? 255u : static_cast<std::uint32_t>(value);
}

// The intensities of one pass's small keys, each worked out once: most cells of a grid share a handful of counts.
template <typename Intensity>
class CKvIntensityMemo {
public:
    explicit CKvIntensityMemo(Intensity intensity) : m_intensity(intensity) { m_known.fill(kUnknown); }
    std::uint32_t operator()(std::uint32_t key) {
        if (key >= kKeys) return m_intensity(key);
        if (m_known[key] == kUnknown) m_known[key] = static_cast<std::uint16_t>(m_intensity(key));
        return m_known[key];
    }

private:
    static constexpr std::uint32_t kKeys = 4096;
    static constexpr std::uint16_t kUnknown = 0xFFFF;  // intensities are 0 to 255
    Intensity m_intensity;
    std::array<std::uint16_t, kKeys> m_known;
};
}  // namespace kvanalysis

// The picture's samples as codes: bytes for 8-bit pictures, 16-bit words for 16-bit integers, half codes for
// float pictures; R, G, B per pixel whatever the picture's channel order.
struct CKvImageAnalysis::Codes {
    enum class EKind { Bits8, Int16, Half };
    EKind kind = EKind::Bits8;
    std::uint32_t width = 0, height = 0;
    /// 3 per pixel, row after row from the top: the whole picture's when a pass needs them after its bands (the
    /// waveform on several threads), else unused.
    std::vector<std::uint16_t> samples;

    /// What one thread needs to read rows.
    struct Scratch {
        std::vector<float> rgba;              // one row through the buffer's own reader
        std::vector<std::uint16_t> rowCodes;  // one row of four-channel or BGR float codes
    };

    [[nodiscard]] std::uint32_t CodeCount() const { return kind == EKind::Bits8 ? 256u : 65536u; }
    [[nodiscard]] bool IsFloat() const { return kind == EKind::Half; }

    /// Takes the picture's size and kind, and makes room for all its codes when `whole`; false for an empty
    /// picture.
    bool Prepare(const CKvImageBuffer& image, bool whole) {
        width = image.GetWidth();
        height = image.GetHeight();
        switch (image.GetFormat().GetPrecision()) {
            case EPixelPrecision::Bits8:
                kind = EKind::Bits8;
                break;
            case EPixelPrecision::Half:
            case EPixelPrecision::Float:
                kind = EKind::Half;
                break;
            default:
                kind = EKind::Int16;
                break;
        }
        const std::size_t pixels = std::size_t(width) * height;
        if (pixels == 0 || image.GetRows() == nullptr) return false;
        try {
            if (whole) samples.resize(pixels * 3);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    /// The codes of rows `first` to `end` (exclusive) into `codes`, row after row, after `Prepare`. Threads may
    /// read different rows at once, each with its own scratch.
    void ReadRows(const CKvImageBuffer& image, std::uint32_t first, std::uint32_t end, Scratch& scratch,
                  std::uint16_t* codes) const {
        std::vector<float>& rgba = scratch.rgba;
        std::vector<std::uint16_t>& rowCodes = scratch.rowCodes;
        const CKvPixelFormat& format = image.GetFormat();
        const std::uint32_t layout = static_cast<std::uint32_t>(format.GetLayout());
        const std::uint32_t elements = layout / 256;
        const bool direct = elements == 3 || elements == 4;
        const bool bgr = format.GetChannelOrder() == EChannelOrder::Bgr;
        const bool swap = format.IsBigEndian();
        const std::size_t r = bgr ? 2 : 0, b = bgr ? 0 : 2;
        for (std::uint32_t y = first; y < end; ++y) {
            std::uint16_t* out = codes + std::size_t(y - first) * width * 3;
            const std::uint8_t* row = image.GetRows()[y];
            const EPixelPrecision precision = format.GetPrecision();
            if (direct && precision == EPixelPrecision::Bits8) {
                for (std::uint32_t x = 0; x < width; ++x, row += elements, out += 3) {
                    out[0] = row[r];
                    out[1] = row[1];
                    out[2] = row[b];
                }
            } else if (direct && (precision == EPixelPrecision::Int16 || precision == EPixelPrecision::Half)) {
                for (std::uint32_t x = 0; x < width; ++x, row += 2 * elements, out += 3) {
                    std::uint16_t words[3];
                    std::memcpy(words, row, sizeof words);
                    if (swap)
                        for (std::uint16_t& word : words) word = kvanalysis::Swap16(word);
                    out[0] = words[r];
                    out[1] = words[1];
                    out[2] = words[b];
                }
            } else if (direct && precision == EPixelPrecision::Float && !swap) {
                const std::size_t count = std::size_t(width) * elements;
                if (elements == 3 && !bgr) {
                    KvHalfCodes(reinterpret_cast<const float*>(row), out, count);
                } else {
                    rowCodes.resize(count);
                    KvHalfCodes(reinterpret_cast<const float*>(row), rowCodes.data(), count);
                    const std::uint16_t* in = rowCodes.data();
                    for (std::uint32_t x = 0; x < width; ++x, in += elements, out += 3) {
                        out[0] = in[r];
                        out[1] = in[1];
                        out[2] = in[b];
                    }
                }
            } else {
                // Packed and other formats: through the buffer's own reader, as floats.
                rgba.resize(std::size_t(width) * 4);
                image.ReadRowRgbaF(y, 0, width, rgba.data());
                for (std::uint32_t x = 0; x < width; ++x, out += 3) {
                    for (std::size_t c = 0; c < 3; ++c) {
                        const float value = rgba[x * 4 + c];
                        out[c] = kind == EKind::Half
                                     ? kvanalysis::HalfCodeOf(value)
                                     : static_cast<std::uint16_t>(std::clamp(value, 0.0f, 1.0f) * 65535.0f + 0.5f);
                    }
                }
            }
        }
    }
};

// One thread's share of a pass: the counters it adds to (the first lane's are the pass's own; the others are added
// into them at the end) and its scratch.
struct CKvImageAnalysis::Lane {
    std::uint32_t* bins = nullptr;               // 3 x the code count: R, G, B
    std::uint32_t* vectorscopeCounts = nullptr;  // two grids, even and odd blocks, the odd at `OddGridStart`
    std::vector<std::uint32_t> ownBins, ownCounts;
    std::vector<float> blockSums;      // one block row: R, then G, then B
    std::vector<std::uint32_t> cells;  // one block row's cells
    Codes::Scratch scratch;
    std::vector<std::uint16_t> band;  // one band's codes, unless the picture's are kept whole
};

// The waveform of one pass: its size as the pass took it, its scale, and the counting into the pass's counts.
struct CKvImageAnalysis::WaveformPass {
    std::uint32_t width = 0, height = 0, bandWidth = 0;
    std::uint32_t zeroRow = 0, oneRow = 0;
    float low = 0.0f, high = 1.0f;  // the value range of the scale
    std::uint32_t rowsInSums = 0;   // rows counted since the sums were last added into the counts
    SKvWaveformCount count{};       // over the pass's table, columns, sums and counts
};

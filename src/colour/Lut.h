#pragma once

#include "core/String.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

class IKvSettings;

/// Which table a caller can use: any, only a per-channel 1D table, or only a cube. The numbers are those that
/// callers have always passed.
enum class ELutKind : int { Any = 0, OneD = 1, Cube = 2 };

/// The colour look-up table of the whole system: a 1D table of three independent curves, or an RGB cube, held as
/// 16-byte aligned RGBA floats (alpha 1 wherever a reader fills it), with an input domain per channel and an
/// optional chained 1D pre-LUT whose outputs are coordinates in this table's domain.
///
/// A cube entry (r, g, b) lies at float offset 4r + strideG·g + strideB·b: red varies fastest, which is the layout
/// that the GL upload and the processor's 3D texture units take as it is. Not thread-safe: one owner at a time.
class CKvLut {
public:
    static constexpr std::uint32_t kMaxCubeSize = 256;
    static constexpr std::uint32_t kMaxSize = 65536;
    /// The largest file `Load` reads into memory.
    static constexpr std::uint64_t kMaxFileBytes = 0xC800000;

    CKvLut();
    virtual ~CKvLut();
    CKvLut(const CKvLut&) = delete;
    CKvLut& operator=(const CKvLut&) = delete;

    /// Frees the table: size 0, 1D. The domain and the pre-LUT stay.
    void Clear();
    /// Sizes the table for `size` entries per axis. A cube of more than 256 or any table of more than 65,536 entries
    /// is refused and nothing changes. The same size and dimension again keep table, domain and scales; otherwise the
    /// contents are unspecified and the domain becomes [0, 1]. False when memory cannot be had (the table is empty).
    [[nodiscard]] bool Resize(std::uint32_t size, bool is3D);

    void SetDomain(const std::array<float, 4>& min, const std::array<float, 4>& max);
    void SetUniformDomain(float min, float max);

    /// Maps R, G, B through this table alone (not the pre-LUT). Inputs at or above the domain maximum give the last
    /// entry; inputs less than one cell below the minimum extrapolate from the first cell; further below, the first
    /// entry. A not-a-number input reads the first entry.
    void Lookup(float* rgb) const;
    /// The pre-LUT chain first, then `Lookup`.
    void Apply(float* rgb) const;
    /// `Apply` over `count` RGBA pixels in place (alpha untouched); the same values, for whole rows.
    void ApplyToPixels(float* rgba, std::size_t count) const;

    /// Resamples the table to `count` entries per axis through Catmull-Rom curves, keeping the domain (its scales
    /// follow the new size). A table of one
    /// entry is repeated. False, with the table unchanged, for 0, for a size that `Resize` would refuse, or when
    /// memory cannot be had.
    [[nodiscard]] bool Resample(std::uint32_t count);
    /// `Resample` to the smallest power of two at least the size, at most `limit`; true at once for a power of two.
    [[nodiscard]] bool UpsampleToPowerOfTwo(std::uint32_t limit);
    /// The cube's three axes through (domain minimum) as a 1D table of max(size, minimumSize) entries with this
    /// table's domain; null for a 1D table.
    [[nodiscard]] std::unique_ptr<CKvLut> ExtractCurves(std::uint32_t minimumSize) const;

    /// Reads a LUT file, recognised by its content: `ReadLutFile` (LutReader.h) with the user settings. False, with
    /// the reason in `error` when one is given, when it cannot be read or no format accepts it.
    [[nodiscard]] bool Load(const CKvString& path, bool upsample, ELutKind kind, bool allowLookupTable,
                            CKvString* error = nullptr);

    [[nodiscard]] bool Is3D() const { return m_is3D; }
    [[nodiscard]] std::uint32_t GetSize() const { return m_size; }
    [[nodiscard]] bool IsEmpty() const { return m_size == 0; }
    /// Floats between entries whose green (blue) index differs by one: 4·size (4·size²) for a cube, 0 for 1D.
    [[nodiscard]] std::uint32_t GetStrideG() const { return m_strideG; }
    [[nodiscard]] std::uint32_t GetStrideB() const { return m_strideB; }
    /// Entries in the table: size³ for a cube, size for 1D.
    [[nodiscard]] std::size_t GetEntryCount() const;
    /// The RGBA floats of every entry, 16-byte aligned; empty while the table is.
    [[nodiscard]] std::span<float> GetData() { return {m_data, GetEntryCount() * 4}; }
    [[nodiscard]] std::span<const float> GetData() const { return {m_data, GetEntryCount() * 4}; }
    [[nodiscard]] float* GetEntry(std::size_t index) { return m_data + 4 * index; }
    [[nodiscard]] const float* GetEntry(std::size_t index) const { return m_data + 4 * index; }
    /// Entry (r, g, b) of a cube.
    [[nodiscard]] float* GetEntry(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return m_data + 4 * std::size_t(r) + std::size_t(m_strideG) * g + std::size_t(m_strideB) * b;
    }

    [[nodiscard]] const std::array<float, 4>& GetDomainMin() const { return m_domainMin; }
    [[nodiscard]] const std::array<float, 4>& GetDomainMax() const { return m_domainMax; }
    /// v·scale + offset puts the domain minimum on the centre of the first texel and the maximum on the last.
    [[nodiscard]] const std::array<float, 4>& GetTexScale() const { return m_texScale; }
    [[nodiscard]] const std::array<float, 4>& GetTexOffset() const { return m_texOffset; }
    [[nodiscard]] const std::array<float, 3>& GetIndexScale() const { return m_indexScale; }

    /// The chained pre-LUT, applied before this table; null when there is none. This table owns it.
    [[nodiscard]] CKvLut* GetNext() const { return m_next.get(); }
    void SetNext(std::unique_ptr<CKvLut> next) { m_next = std::move(next); }
    [[nodiscard]] std::unique_ptr<CKvLut> TakeNext() { return std::move(m_next); }

private:
    struct AlignedFree {
        void operator()(float* block) const;
    };
    using Block = std::unique_ptr<float, AlignedFree>;

    [[nodiscard]] static Block Allocate(std::size_t entries);
    void Adopt(Block block, std::uint32_t size, bool is3D);
    [[nodiscard]] bool ResampleCube(std::uint32_t count);
    [[nodiscard]] bool Resample1D(std::uint32_t count);

    bool m_is3D = false;
    std::uint32_t m_size = 0;
    std::uint32_t m_strideG = 0;
    std::uint32_t m_strideB = 0;
    Block m_block;
    float* m_data = nullptr;  // m_block's memory
    std::array<float, 4> m_domainMin{0, 0, 0, 0};
    std::array<float, 4> m_domainMax{1, 1, 1, 1};
    std::array<float, 4> m_texScale{};
    std::array<float, 4> m_texOffset{};
    std::array<float, 3> m_indexScale{};
    std::unique_ptr<CKvLut> m_next;
};

#pragma once

#include <cstdint>
#include <memory>

#include "imaging/PlanarFormat.h"
#include "imaging/ScaleSpec.h"

/// Colour depths a frame may be requested in. The numbers cross to the movie host child.
enum class EDepthKind : std::uint32_t { Default = 0, Bits8 = 1, Max16f = 2, Float32 = 3, Transparent = 4 };

#pragma pack(push, 4)
/// The quality of a frame request: resolution level (0 to 3, each halving the size), colour depth, an optional
/// size and a draft flag. The in-memory form (36 bytes) crosses to the movie host child.
class CKvRenderQuality {
public:
    CKvRenderQuality() = default;
    /// A level above 3 becomes 0; the size text is read as a scale specification.
    CKvRenderQuality(std::uint32_t level, EDepthKind depth, const CKvString& sizeText, bool draft);

    void Assign(const CKvRenderQuality& other) { *this = other; }
    /// The size becomes 100 × 0.5^level percent on both axes.
    void ApplyLevelScale();

    /// "level[,8|,max16f|,32f|,trans][[size]][,draft]", e.g. "1,max16f" or "0,32f[W50% H50%],draft".
    [[nodiscard]] CKvString ToText() const;
    /// Reads the text form (the size may also stand before the depth); blanks around it are ignored. Null when
    /// it does not read.
    [[nodiscard]] static std::unique_ptr<CKvRenderQuality> Parse(const CKvString& text);

    /// The sample type a decoder should deliver for a request of `requested`.
    [[nodiscard]] EPlanarSample ChoosePrecision(EPlanarSample requested) const;

    [[nodiscard]] std::uint32_t GetLevel() const { return m_level; }
    [[nodiscard]] EDepthKind GetDepth() const { return m_depth; }
    [[nodiscard]] const CKvScaleSpec& GetSize() const { return m_size; }
    [[nodiscard]] CKvScaleSpec& GetSize() { return m_size; }
    [[nodiscard]] bool IsDraft() const { return m_draft; }

private:
    std::uint32_t m_level = 0;
    EDepthKind m_depth = EDepthKind::Default;
    CKvScaleSpec m_size;
    bool m_draft = false;
};
#pragma pack(pop)

static_assert(sizeof(CKvRenderQuality) == 36);

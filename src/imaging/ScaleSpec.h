#pragma once

#include <cfloat>
#include <cstdint>

#include "core/String.h"

#pragma pack(push, 4)
/// A resize request: each side absolute or a percentage of the input, or unset; with `fit` both sides scale
/// by the smaller ratio. The in-memory form (24 bytes, doubles at 0 and 12) crosses to the movie host child
/// inside a render quality.
class CKvScaleSpec {
public:
    static constexpr double kUnset = DBL_MAX;

    CKvScaleSpec() = default;
    void Clear() { *this = CKvScaleSpec(); }
    void Assign(const CKvScaleSpec& other) { *this = other; }
    void SetWidth(double value, bool percent) { m_width = value, m_widthPercent = percent; }
    void SetHeight(double value, bool percent) { m_height = value, m_heightPercent = percent; }
    void SetFit(bool fit) { m_fit = fit; }

    [[nodiscard]] double GetWidth() const { return m_width; }
    [[nodiscard]] double GetHeight() const { return m_height; }
    [[nodiscard]] bool IsWidthPercent() const { return m_widthPercent; }
    [[nodiscard]] bool IsHeightPercent() const { return m_heightPercent; }
    [[nodiscard]] bool IsFit() const { return m_fit; }

    /// Each side unset or 100 percent.
    [[nodiscard]] bool IsIdentity() const;
    /// The output size for an input of `width` × `height`: with `fit`, both sides by the smaller ratio; else each
    /// given side, a single given side keeping the aspect ratio, and a side that comes out as 0 following the other.
    void Apply(std::uint32_t width, std::uint32_t height, std::uint32_t& outWidth, std::uint32_t& outHeight) const;
    /// Reads "fit", and numbers with an optional W or H in front and "%" behind, split at blanks; stops before
    /// a token that begins with "-". False with the offset and the reason on a syntax error.
    [[nodiscard]] bool Parse(const CKvString& text, int* errorOffset = nullptr, CKvString* errorText = nullptr);
    /// The form `Parse` reads back, e.g. "fit W1920 H1080" or "W50% H50%"; empty for an unset spec.
    [[nodiscard]] CKvString ToText() const;

    [[nodiscard]] bool operator==(const CKvScaleSpec&) const = default;

private:
    double m_width = kUnset;
    bool m_widthPercent = false;
    double m_height = kUnset;
    bool m_heightPercent = false;
    bool m_fit = false;
};
#pragma pack(pop)

static_assert(sizeof(CKvScaleSpec) == 24);

/// A number as the texts of this system write it: up to six decimals, trailing zeros dropped.
[[nodiscard]] CKvString SpecNumberText(double value);

#pragma once

#include <array>
#include <memory>

#include "core/Rect.h"
#include "core/String.h"

/// A crop request: left, top, right and bottom margins, width and height, each unset, in pixels or a
/// percentage of the picture's side; with the aspect flag width and height are a ratio ("16:9") and the crop is
/// the largest centred rectangle of that shape. Specifications can chain (safe-area guides).
class CKvCropSpec {
public:
    enum EValue { Left = 0, Top, Right, Bottom, Width, Height };
    struct Entry {
        double value = kUnset;
        bool percent = false;
    };
    static constexpr double kUnset = 1.7976931348623157e308;

    CKvCropSpec() = default;
    void Clear() { *this = CKvCropSpec(); }
    void Assign(const CKvCropSpec& other) { *this = other; }

    /// Reads crop text: numbers with an optional "%" named by a letter L, T, R, B, W or H in front (either
    /// case); two bare numbers are width and height, four are left, top, right, bottom; "W:H" sets an aspect
    /// crop. The spec is cleared first; on an error it holds what was read before it.
    [[nodiscard]] bool Parse(const CKvString& text, CKvString* errorText = nullptr);
    /// A new spec from crop text, or null when it does not read.
    [[nodiscard]] static std::unique_ptr<CKvCropSpec> FromText(const CKvString& text);
    /// The set values in the order L, T, W, H, R, B ("L10 W50%"); an aspect crop as "W:H".
    [[nodiscard]] CKvString ToText() const;

    /// The rectangle the spec selects in an area of `width` × `height`; with `clamp` kept inside it. False
    /// when the result is empty.
    bool GetRect(std::int32_t width, std::int32_t height, CKvRect& rect, bool clamp = true) const;
    /// True when this spec, or one of its chain, crops anything.
    [[nodiscard]] bool IsActive() const;
    /// Values within 1e-9 and flags equal (the chain is not compared).
    [[nodiscard]] bool Equals(const CKvCropSpec& other) const;

    void Set(EValue which, double value, bool percent) { m_entries[which] = {value, percent}; }
    [[nodiscard]] const Entry& Get(EValue which) const { return m_entries[which]; }
    [[nodiscard]] bool IsAspect() const { return m_aspect; }
    /// The next spec of a chain; shared by copies.
    [[nodiscard]] const std::shared_ptr<CKvCropSpec>& GetNext() const { return m_next; }
    void SetNext(std::shared_ptr<CKvCropSpec> next) { m_next = std::move(next); }

private:
    bool CropsAnything() const;

    std::array<Entry, 6> m_entries{};
    bool m_aspect = false;
    std::shared_ptr<CKvCropSpec> m_next;
};

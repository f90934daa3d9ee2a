#pragma once

#include <cstdint>

#include "core/Point.h"
#include "core/Rect.h"
#include "core/String.h"

class CKvRasterImage;

/// Something that stands in a text like one large character: a picture, or a window embedded in a page. The
/// document that places it owns it.
class CKvMarkupObject {
public:
    virtual ~CKvMarkupObject() = default;
    [[nodiscard]] virtual CKvString GetName() const = 0;
    /// True when the layout gives it the full width of its text box.
    [[nodiscard]] virtual bool StretchesToWidth() const = 0;
    virtual void SetWidth(std::int32_t width) = 0;
    [[nodiscard]] virtual std::int32_t GetWidth() const = 0;
    [[nodiscard]] virtual std::int32_t GetHeight() const = 0;
    /// Draws (or moves) the object with its top-left corner at `point`, within `clip`.
    virtual void Draw(CKvRasterImage& image, const CKvPoint& point, const CKvRect& clip) = 0;
};

/// A picture of the UI resource bundle, placed by an IMG tag under the name written in the markup.
class CKvMarkupImageObject final : public CKvMarkupObject {
public:
    /// `image` is borrowed from the bundle, which outlives every document.
    CKvMarkupImageObject(const CKvString& name, const CKvRasterImage* image) : m_name(name), m_image(image) {}

    [[nodiscard]] CKvString GetName() const override { return m_name; }
    [[nodiscard]] bool StretchesToWidth() const override { return false; }
    void SetWidth(std::int32_t) override {}
    [[nodiscard]] std::int32_t GetWidth() const override;
    [[nodiscard]] std::int32_t GetHeight() const override;
    /// The whole picture, blended.
    void Draw(CKvRasterImage& image, const CKvPoint& point, const CKvRect& clip) override;

private:
    CKvString m_name;
    const CKvRasterImage* m_image;
};

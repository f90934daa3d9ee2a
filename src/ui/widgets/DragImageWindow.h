#pragma once

#include <cstdint>

#include "ui/core/Window.h"

class CKvRasterImage;

/// Shows, beside the pointer, the picture of what is being dragged, fading out to the right, with an icon that
/// tells whether the window under the pointer would take the drop, and how. An overlay that the pointer passes
/// through; hidden while no picture is set. Main thread only.
class CKvDragImageWindow : public CKvWindow {
public:
    static constexpr std::int32_t kMaximumSide = 256;

    explicit CKvDragImageWindow(CKvWindowContainer* parent);

    /// Null hides the window; a picture is shown at most 256 pixels a side, keeping the top-left corner.
    void SetImage(const CKvRasterImage* image, std::int32_t dropKind);
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    [[nodiscard]] const CKvRasterImage* GetImage() const { return m_image; }
    [[nodiscard]] std::int32_t GetDropKind() const { return m_dropKind; }

private:
    [[nodiscard]] const CKvRasterImage* KindIcon() const;

    const CKvRasterImage* m_image = nullptr;  // not owned
    std::int32_t m_dropKind = 0;
    const CKvRasterImage* m_reject;  // the UI resources'
    const CKvRasterImage* m_accept;
    const CKvRasterImage* m_copy;
    const CKvRasterImage* m_replace;
};

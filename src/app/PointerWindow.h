#pragma once

#include "core/Point.h"
#include "ui/core/Window.h"

class CKvRasterImage;

/// The mouse pointer drawn into the picture, for a monitor that only the SDI output feeds, where the system's
/// cursor never shows. A 16 x 24 overlay that the pointer passes through; hidden until relative mouse mode shows
/// it. Main thread only.
class CKvPointerWindow : public CKvWindow {
public:
    static constexpr std::int32_t kWidth = 16;
    static constexpr std::int32_t kHeight = 24;

    explicit CKvPointerWindow(CKvWindowContainer* parent);

    /// Puts the pointer's tip at the point, in the parent's coordinates.
    void MoveTo(const CKvPoint& point);
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    const CKvRasterImage* m_image;  // the UI resources' "MouseCursor"; null without it
};

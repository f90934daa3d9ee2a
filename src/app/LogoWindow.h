#pragma once

#include "core/Rect.h"
#include "ui/core/Window.h"

class CKvRasterImage;

/// The program's logo, centred in the picture area while there is no composition to show. It lies behind every
/// other window, and the pointer passes through it. Main thread only.
class CKvLogoWindow : public CKvWindow {
public:
    /// Hidden until `Follow` shows it; `imageName` names a picture of the UI resources.
    CKvLogoWindow(CKvWindowContainer* parent, const char* imageName);

    /// Shown and centred in `area` (the parent's coordinates) while `shown`, else hidden.
    void Follow(bool shown, const CKvRect& area);
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    const CKvRasterImage* m_image;  // the UI resources'; null without it
};

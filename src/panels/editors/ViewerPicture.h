#pragma once

#include <functional>

#include "core/Rect.h"
#include "playback/display/DisplayBlitter.h"

/// Where the current playhead's picture lies on the display: the whole picture's rectangle (window pixels, as
/// the display draws the editors' marks over it) and its display size (pixels after the pixel aspect).
struct SKvViewerPicture {
    std::uint32_t view = 0;
    CKvRect rect;
    double displayWidth = 0;
    double displayHeight = 0;

    /// A display point in picture pixels.
    [[nodiscard]] double ToPictureX(double x) const { return displayWidth * (x - rect.left) / rect.Width(); }
    [[nodiscard]] double ToPictureY(double y) const { return displayHeight * (y - rect.top) / rect.Height(); }
    /// Display pixels per picture pixel.
    [[nodiscard]] double ScaleX() const { return rect.Width() / displayWidth; }
    [[nodiscard]] double ScaleY() const { return rect.Height() / displayHeight; }
};

/// The picture of the cell that shows the current playhead; false without a layout, when that cell is not among
/// the shown views, or when the view shows nothing or one of the display's placeholders.
[[nodiscard]] bool FindViewerPicture(const CKvDisplayBlitter& display, SKvViewerPicture& picture);

/// The installed display, or null (tests and a program without a display output).
[[nodiscard]] CKvDisplayBlitter* FindDisplay();

/// Tells an editor before each drawn frame, after the display laid its views out, so that its marks follow the
/// frame on screen. Registered with the display for its life; the display outlives it.
class CKvEditorDisplayHook final : public CKvDisplayListener {
public:
    CKvEditorDisplayHook(CKvDisplayBlitter& display, std::function<void()> updated)
        : CKvDisplayListener(display), m_updated(std::move(updated)) {}
    void OnBeforeDrawViews() override { m_updated(); }

private:
    std::function<void()> m_updated;
};

#pragma once

#include <array>
#include <memory>

#include "panels/grading/ScopeWindow.h"
#include "raster/RasterImage.h"

/// The vectorscope: the analyses' grid of chroma intensities over a dark hue wheel, each cell brightened towards
/// white by its intensity. Hue runs counter-clockwise from the right, or from the top when red points up.
class CKvVectorscopeWindow final : public CKvScopeWindow {
public:
    CKvVectorscopeWindow(CKvWindowContainer* parent, CKvDesktopPage& owner, CKvDisplayBlitter& display,
                         CKvPlaybackEngine* engine, IKvSettings& store);

    /// The side of one scope: the smaller of the width (halved in stereo) and the height below the title.
    [[nodiscard]] std::int32_t GetScopeSize() const;
    void OnSizeChanged(std::int32_t newHeight) override;
    /// 258 (the wheel's orientation changed) rebuilds the wheel; every other code is ignored.
    void OnNotify(std::int32_t code) override;
    /// The hue wheel of side `size`, as the scope draws it under the grid.
    [[nodiscard]] static std::unique_ptr<CKvRasterImage> MakeWheel(std::int32_t size, bool redPointsUp,
                                                                   std::uint32_t background);

protected:
    void PaintScope(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    std::unique_ptr<CKvRasterImage> m_wheel;
    std::array<std::unique_ptr<CKvRasterImage>, 2> m_eyes;
    bool m_wheelRedUp = true;
};

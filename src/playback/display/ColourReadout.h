#pragma once

#include <array>
#include <cstdint>

#include "core/Point.h"
#include "core/String.h"
#include "playback/display/DisplayBlitter.h"
#include "ui/core/Window.h"

class CKvRasterImage;

/// Hue in degrees [0, 360), lightness and saturation of a colour whose channels are clamped to [0, 1] first, as
/// the readout shows them.
struct SKvHls {
    double hue = 0;
    double lightness = 0;
    double saturation = 0;
};
[[nodiscard]] SKvHls KvReadoutHls(double red, double green, double blue);

/// A readout value: three decimals, without the leading zero of a value below one (.500, 1.000).
[[nodiscard]] CKvString KvReadoutValueText(double value);

/// The pixel values under a point of the display for the two compared views A and B: the source pixel as red,
/// green, blue and alpha with its hue, lightness and saturation, and below it the colour that the compositing
/// engine rendered there, with swatches. A column shows a view whose picture lies under the point, white where
/// that view is the one shown there and light grey where another is; without any the surface hides while the
/// window stays visible. It renders itself once after each display pass that follows a new point, when that
/// pass's probes have been read. The display outlives it. Main thread only.
class CKvColourReadout final : public CKvWindow, public CKvDisplayListener {
public:
    CKvColourReadout(CKvWindowContainer* parent, const CKvRect& rect, CKvDisplayBlitter& display);

    /// The display point to read; the window moves to the top centre of the display.
    void SetValues(const CKvPoint& point);
    [[nodiscard]] const CKvPoint& GetProbePoint() const { return m_probe; }

    void SetVisible(bool visible) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// Before the views are drawn: asks the engine for the rendered colour under the point in each view.
    void OnBeforeDrawViews() override;
    /// After they are drawn: renders the readout when a new point waits.
    void OnViewsDrawn() override;

private:
    struct Column {
        std::uint32_t view = 0;
        const char* label = "A";
        std::int32_t x = 0, y = 0;
        std::int32_t kind = 0;  // 0 outside the picture, 1 another view is shown there, 2 this one is
        bool picture = false;
        [[nodiscard]] bool Valid() const { return kind != 0 && picture; }
    };
    [[nodiscard]] Column ColumnFor(std::uint32_t view, const char* label) const;
    void DrawColumn(CKvPaintScope& scope, CKvRect area, const Column& column, bool left);

    CKvDisplayBlitter& m_display;
    CKvPoint m_probe;
    bool m_repaintWanted = false;
    CKvRasterImage* m_arrow = nullptr;  // the bundle's
};

#include "playback/display/ColourReadout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "colour/ColourMaths.h"
#include "compositing/CompositingEngine.h"
#include "imaging/FrameBuffer.h"
#include "imaging/ImageBuffer.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "raster/UIResources.h"
#include "ui/paint/PaintScope.h"

namespace {

constexpr std::uint32_t kShownBackground = 0xFFFFFFFF;  // colours 0xAABBGGRR
constexpr std::uint32_t kOtherBackground = 0xFFCCCCCC;
constexpr std::uint32_t kFrame = 0xFFAAAAAA;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kRed = 0xFF0000AA, kGreen = 0xFF00AA00, kBlue = 0xFFAA0000;
constexpr float kTextSize = 10.0f;

double Clamp01(double value) {
    return value <= 0 ? 0 : value >= 1 ? 1 : value;
}

std::uint32_t Opaque(const std::array<double, 4>& rgba) {
    const auto byte = [&rgba](int k) { return static_cast<std::uint32_t>(Clamp01(rgba[k]) * 255.0); };
    return 0xFF000000u | byte(2) << 16 | byte(1) << 8 | byte(0);
}

CKvString WholeText(double value) {
    CKvString text;
    text.Format("%u", static_cast<unsigned>(std::lround(value)));
    return text;
}

CKvString PixelText(std::int32_t value) {
    CKvString text;
    text.Format("%u", static_cast<unsigned>(value));
    return text;
}

}  // namespace

SKvHls KvReadoutHls(double red, double green, double blue) {
    SKvHls hls;
    RgbToHls(Clamp01(red), Clamp01(green), Clamp01(blue), hls.hue, hls.lightness, hls.saturation);
    return hls;
}

CKvString KvReadoutValueText(double value) {
    CKvString text;
    text.Format("%.3f", value);
    if (text.StartsWith(CKvString("0"))) text = text.Mid(1);
    return text;
}

CKvColourReadout::CKvColourReadout(CKvWindowContainer* parent, const CKvRect& rect, CKvDisplayBlitter& display)
    : CKvWindow(parent, rect, {.visible = false}, CKvString()), CKvDisplayListener(display), m_display(display) {
    SetOnSecondaryDisplay(true);
    if (g_UIResources) m_arrow = g_UIResources->GetImage("ArrowDownWhite");
}

void CKvColourReadout::SetValues(const CKvPoint& point) {
    m_probe = point;
    m_repaintWanted = true;
    Move({m_display.GetViewRect(false).Width() / 2, 24}, 2, 3);
}

void CKvColourReadout::SetVisible(bool visible) {
    if (visible == IsVisible()) return;
    CKvWindow::SetVisible(visible);
    if (!visible) SetSurfaceShown(false);
    RequestRecompose();
}

void CKvColourReadout::OnBeforeDrawViews() {
    if (!IsVisible()) return;
    IKvCompositingEngine* engine = m_display.GetCompositingEngine();
    if (!engine) return;
    auto& probes = engine->GetColourProbes();
    for (std::uint32_t v = 0; v < CKvDisplayBlitter::kViewCount && v < m_display.GetViewCount(); ++v) {
        std::int32_t x = 0, y = 0, kind = 0;
        m_display.HitTest(v, m_probe.x, m_probe.y, &x, &y, &kind);
        if (kind == 0) continue;
        CKvColourProbe& probe = probes[v];
        probe.x = x;
        probe.y = y;
        probe.layer = nullptr;
        probe.ready = false;
        probe.requested = true;
    }
}

void CKvColourReadout::OnViewsDrawn() {
    if (!m_repaintWanted) return;
    Render(true);
    m_repaintWanted = false;
}

CKvColourReadout::Column CKvColourReadout::ColumnFor(std::uint32_t view, const char* label) const {
    Column column;
    column.view = view;
    column.label = label;
    column.picture = view < m_display.GetViewCount() && !m_display.IsPlaceholder(m_display.GetView(view).image);
    m_display.HitTest(view, m_probe.x, m_probe.y, &column.x, &column.y, &column.kind);
    return column;
}

void CKvColourReadout::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    if (!IsVisible()) return;
    // Without a swap the left column is view 0 ("A"), with it view 1 ("B").
    const bool swap = m_display.IsSwapSides();
    const Column left = ColumnFor(swap ? 1 : 0, swap ? "B" : "A");
    const Column right = ColumnFor(swap ? 0 : 1, swap ? "A" : "B");
    const CKvRect& rect = GetRect();
    const std::int32_t w = rect.Width(), h = rect.Height(), half = w / 2;
    CKvPainterSurface* surface = GetSurface();
    if (!surface) return;
    if (!left.Valid() && !right.Valid()) {
        SetSurfaceShown(false);
        return;
    }
    // One column alone shows centred, or beside the other view's picture that the point misses.
    CKvRect shown = rect;
    CKvPoint scroll{0, 0};
    if (!right.Valid()) {
        const std::int32_t at = right.picture ? rect.left : rect.left + half / 2;
        shown = {at, rect.top, at + half, rect.top + h};
    } else if (!left.Valid()) {
        const std::int32_t at = left.picture ? rect.left + half : rect.left + half / 2;
        shown = {at, rect.top, at + half, rect.top + h};
        scroll = {half, 0};
    }
    SetSurfaceShown(true);
    surface->SetRect(shown);
    surface->SetScrollPosition(scroll);
    SetSurfaceRect(shown);
    scope.Clear(0);
    if (left.Valid()) DrawColumn(scope, {0, 0, half, h}, left, true);
    if (right.Valid()) DrawColumn(scope, {half, 0, w, h}, right, false);
}

void CKvColourReadout::DrawColumn(CKvPaintScope& scope, CKvRect area, const Column& column, bool left) {
    CKvFont& font = CKvUIPreferences::Instance().GetRegularFont();
    scope.FillRect(area, column.kind == 2 ? kShownBackground : kOtherBackground, true);
    // The label box at the column's inner edge.
    CKvRect box = left ? CKvRect{area.right - 20, area.top + 2, area.right, area.top + 16}
                       : CKvRect{area.left, area.top + 2, area.left + 20, area.top + 16};
    if (left)
        area.right = box.left - 2;
    else
        area.left = box.right + 2;
    scope.DrawTextClipped(column.label, {(box.left + box.right) / 2, (box.top + box.bottom) / 2}, box, font, 14.0f,
                          kFrame, 2, 2, nullptr);

    // The source pixel, as floats where the frame holds them.
    std::array<double, 4> source{};
    const CKvFrameBuffer* frame = m_display.GetView(column.view).image;
    if (const auto* image = dynamic_cast<const CKvImageBuffer*>(frame)) {
        float rgba[4] = {};
        image->ReadPixelRgbaF(std::uint32_t(column.x), std::uint32_t(column.y), rgba);
        for (int k = 0; k < 4; ++k) source[k] = rgba[k];
    } else if (frame) {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        frame->GetPixelRgba8(std::uint32_t(column.x), std::uint32_t(column.y), r, g, b, a);
        source = {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
    }
    const SKvHls sourceHls = KvReadoutHls(source[0], source[1], source[2]);
    // The rendered pixel, once the engine read it in this pass.
    bool rendered = false;
    std::array<double, 4> result{};
    if (IKvCompositingEngine* engine = m_display.GetCompositingEngine()) {
        CKvColourProbe& probe = engine->GetColourProbes()[column.view];
        if (probe.ready) {
            probe.ready = false;
            rendered = true;
            for (int k = 0; k < 4; ++k) result[k] = probe.rgba[k];
        }
    }
    const SKvHls resultHls = KvReadoutHls(result[0], result[1], result[2]);

    const CKvRect swatch{box.left, box.top + 14, box.right, box.top + 34};
    scope.FillRect(swatch, Opaque(source), true);
    if (rendered) {
        const CKvRect second{swatch.left, swatch.top + 21, swatch.right, swatch.bottom + 21};
        scope.FillRect(second, Opaque(result), true);
        if (m_arrow) scope.DrawImageAt(*m_arrow, {(box.left + box.right) / 2 - 3, second.top - 4}, 256, true);
    }

    area = {area.left + 2, area.top + 2, area.right - 2, area.bottom - 2};
    scope.DrawRect(area, kFrame);
    const CKvRect text{area.left + 2, area.top + 2, area.right - 2, area.bottom - 2};
    const std::int32_t pitch = font.LinePitch(kTextSize);
    // Four columns of labels, each with its values right-aligned 45 pixels on; a value pair is the source value
    // and, two rows lower, the rendered one.
    struct Cell {
        std::int32_t row;
        CKvString value;
        std::uint32_t colour;
    };
    struct TextColumn {
        std::vector<const char*> labels;
        std::int32_t firstRow;
        std::vector<Cell> cells;
    };
    const auto pair = [rendered](std::int32_t row, const CKvString& a, const CKvString& b, std::uint32_t colour) {
        std::vector<Cell> cells{{row, a, colour}};
        if (rendered) cells.push_back({row + 2, b, colour});
        return cells;
    };
    const auto join = [](std::vector<Cell> a, const std::vector<Cell>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const TextColumn columns[] = {
        {{"x", "r", "h", "r", "h"},
         0,
         join(join({{0, PixelText(column.x), kBlack}},
                   pair(1, KvReadoutValueText(source[0]), KvReadoutValueText(result[0]), kRed)),
              pair(2, WholeText(sourceHls.hue), WholeText(resultHls.hue), kBlack))},
        {{"y", "g", "l", "g", "l"},
         0,
         join(join({{0, PixelText(column.y), kBlack}},
                   pair(1, KvReadoutValueText(source[1]), KvReadoutValueText(result[1]), kGreen)),
              pair(2, KvReadoutValueText(sourceHls.lightness), KvReadoutValueText(resultHls.lightness), kBlack))},
        {{"b", "s", "b", "s"},
         1,
         join(pair(1, KvReadoutValueText(source[2]), KvReadoutValueText(result[2]), kBlue),
              pair(2, KvReadoutValueText(sourceHls.saturation), KvReadoutValueText(resultHls.saturation), kBlack))},
        // The alpha fills two rows of each set: the source's on rows 1 and 2, the rendered one's on 3 and 4.
        {{"a", "a", "a"},
         1,
         join(pair(1, KvReadoutValueText(source[3]), KvReadoutValueText(result[3]), kBlack),
              pair(2, KvReadoutValueText(source[3]), KvReadoutValueText(result[3]), kBlack))},
    };
    std::int32_t x = text.left + 5;
    for (const TextColumn& labels : columns) {
        for (std::size_t i = 0; i < labels.labels.size(); ++i)
            scope.DrawTextClipped(labels.labels[i], {x, text.top + 2 + (labels.firstRow + std::int32_t(i)) * pitch},
                                  text, font, kTextSize, kBlack, 0, 3, nullptr);
        const std::int32_t valuesRight = x + 45;
        for (const Cell& cell : labels.cells)
            scope.DrawTextClipped(cell.value.GetText(), {valuesRight, text.top + 2 + cell.row * pitch}, text, font,
                                  kTextSize, cell.colour, 1, 3, nullptr);
        x = valuesRight + 6;
    }
}

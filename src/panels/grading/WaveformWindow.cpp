#include "panels/grading/WaveformWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/settings/SettingsInterface.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kBackground = 0xff1e1e1eu;
constexpr std::uint32_t kDarkLine = 0xff141414u, kLine = 0xff282828u, kLabel = 0xff808080u;

const CKvScopeWindow::SKind kKind{
    EDesktopScope::Waveform, EAnalysisScope::Waveform, "$$$/Waveform/Header/Waveform=Waveform",
    "RGBParade.Detached",    "RGBParade.Position",     {220, 20, 500, 260}};

std::uint32_t* PixelRow(CKvRasterImage& image, std::int32_t row) {
    return reinterpret_cast<std::uint32_t*>(image.GetWritableRows()[row]);
}

}  // namespace

CKvWaveformWindow::CKvWaveformWindow(CKvWindowContainer* parent, CKvDesktopPage& owner, CKvDisplayBlitter& display,
                                     CKvPlaybackEngine* engine, IKvSettings& store)
    : CKvScopeWindow(parent, owner, display, engine, store, kKind) {
    AddTypeId<CKvWaveformWindow>();
    m_showWhite = store.GetBool("Waveform.ShowWhite", false);
}

void CKvWaveformWindow::OnSizeChanged(std::int32_t newHeight) {
    std::int32_t w = Width() - (IsFloating() ? 16 : 0), h = Height() - (IsFloating() ? 16 : 0);
    if (IsStereo()) w /= 2;
    const auto wv = static_cast<std::uint32_t>(std::max(w - 30, 1)),
               hv = static_cast<std::uint32_t>(std::max(h - 40, 1));
    for (CKvImageAnalysis* analysis : {&CKvImageAnalysis::FirstInstance(), &CKvImageAnalysis::SecondInstance()})
        analysis->SetWaveformSize(wv, hv);
    CKvScopeWindow::OnSizeChanged(newHeight);
}

void CKvWaveformWindow::SetShowWhite(bool white) {
    m_showWhite = white;
    GetStore().Set("Waveform.ShowWhite", white);
    Invalidate();
}

std::unique_ptr<CKvRasterImage> CKvWaveformWindow::Compose(const SKvWaveformData& data, bool white,
                                                           std::uint32_t background) {
    const std::int32_t wv = std::int32_t(data.width), hv = std::int32_t(data.height);
    if (data.grid.size() != std::size_t(wv) * std::size_t(hv) || wv == 0) return nullptr;
    auto picture = CKvRasterImage::Create(std::uint32_t(wv + 30), std::uint32_t(hv), 4, true);
    if (!picture) return nullptr;
    for (std::int32_t y = 0; y < hv; ++y) std::fill_n(PixelRow(*picture, y), wv + 30, background);
    const std::int32_t top = std::max(0, hv - std::int32_t(data.oneRow) - 1);
    const std::int32_t bottom = std::min(hv, hv - std::int32_t(data.zeroRow));
    for (std::int32_t y = top; y < bottom; ++y) std::fill_n(PixelRow(*picture, y) + kPlotLeft, wv, 0xff000000u);
    const std::int32_t d = bottom - top;
    if (d > 20) {
        const std::int32_t lines = d <= 90 ? 4 : 9;
        const double step = double(d + 1) / double(lines + 1);
        for (std::int32_t k = 0; k < lines; ++k) {
            const auto y = static_cast<std::int32_t>(std::floor(double(bottom) - (k + 1) * step + 0.5));
            if (y < 0 || y >= hv) continue;
            std::fill_n(PixelRow(*picture, y) + kPlotLeft, wv, lines == 9 && k % 2 == 0 ? kDarkLine : kLine);
        }
    }
    // The traces: each cell's intensity is the opacity of its band's colour over the plot.
    const std::uint32_t band = data.bandWidth;
    for (std::int32_t r = 0; r < hv; ++r) {
        const std::uint32_t* cells = data.grid.data() + std::size_t(hv - 1 - r) * std::size_t(wv);
        std::uint32_t* out = PixelRow(*picture, r) + kPlotLeft;
        for (std::int32_t c = 0; c < wv; ++c) {
            const std::uint32_t bandIndex = band ? std::uint32_t(c) / band : 3;
            if (bandIndex > 2 || cells[c] == 0) continue;
            const std::uint32_t tint = white            ? 0xffffffu
                                       : bandIndex == 0 ? 0x0000ffu
                                       : bandIndex == 1 ? 0x00ff00u
                                                        : 0xff0000u;
            const std::int32_t a = std::int32_t(std::min<std::uint32_t>(cells[c], 255)) + 1;
            std::uint32_t pixel = out[c], blended = 0;
            for (std::uint32_t shift = 0; shift < 24; shift += 8) {
                const std::int32_t dst = std::int32_t((pixel >> shift) & 0xff),
                                   src = std::int32_t((tint >> shift) & 0xff);
                blended |= std::uint32_t(dst + (((src - dst) * a) >> 8)) << shift;
            }
            out[c] = blended | (pixel & 0xff000000u);
        }
    }
    return picture;
}

std::vector<CKvWaveformWindow::SLabel> CKvWaveformWindow::Labels(const SKvWaveformData& data) {
    const std::int32_t hv = std::int32_t(data.height);
    const std::int32_t top = std::max(0, hv - std::int32_t(data.oneRow) - 1);
    const std::int32_t bottom = std::min(hv, hv - std::int32_t(data.zeroRow));
    const std::int32_t d = bottom - top;
    if (d <= 20) return {};
    const std::int32_t count = d > 180 ? 11 : d > 90 ? 6 : 2, step = d > 180 ? 10 : d > 90 ? 20 : 100;
    std::vector<SLabel> labels;
    for (std::int32_t k = 0; k < count; ++k) {
        const auto y = static_cast<std::int32_t>(std::floor(double(bottom) - k * double(d + 1) / (count - 1) + 0.5));
        labels.push_back({std::uint32_t(k * step), y});
    }
    return labels;
}

CKvPoint CKvWaveformWindow::LabelPoint(std::int32_t row, const CKvSize& picture, const CKvRect& destination) {
    if (picture.width <= 0 || picture.height <= 0) return {destination.left, destination.top};
    // The middle of the destination rows that show picture row `row`, as the scaled drawing picks them.
    const std::int64_t y = (std::int64_t(2 * row + 1) * destination.Height()) / (2 * std::int64_t(picture.height));
    const std::int64_t x = (std::int64_t(kLabelRight) * destination.Width()) / picture.width;
    return {destination.left + std::int32_t(x), destination.top + std::int32_t(y)};
}

void CKvWaveformWindow::PaintScope(CKvPaintScope& scope, const CKvRect& paintRect) {
    // The options dialog changes the key while the window lives: the bands take their colour at each paint.
    m_showWhite = GetStore().GetBool("Waveform.ShowWhite", false);
    CKvRect destination =
        IsFloating() ? CKvRect{paintRect.left + 8, paintRect.top + 27, paintRect.right - 8, paintRect.bottom - 8}
                     : CKvRect{paintRect.left, paintRect.top + 19, paintRect.right, paintRect.bottom};
    for (std::int32_t eye = 0; eye < (IsStereo() ? 2 : 1); ++eye) {
        CKvImageAnalysis& source = SourceOf(eye);
        CKvMutexLock lock(&source.GetMutex(EAnalysisScope::Waveform));
        if (auto picture = Compose(source.GetWaveform(), m_showWhite, kBackground)) {
            m_eyes[std::size_t(eye)] = std::move(picture);
            m_labels[std::size_t(eye)] = Labels(source.GetWaveform());
        }
        const auto& picture = m_eyes[std::size_t(eye)];
        CKvRect target = destination;
        if (IsStereo()) {
            const std::int32_t middle = destination.left + destination.Width() / 2;
            target = eye == 0
                         ? CKvRect{destination.left, destination.top, middle, destination.bottom}
                         : CKvRect{middle, destination.top, middle + (middle - destination.left), destination.bottom};
        }
        target.top += 20;
        target.bottom -= 20;
        if (ShowsNoPicture() || !picture || picture->GetHeight() <= 1 || target.IsEmpty()) continue;
        scope.DrawImageScaled(*picture, target, picture->Bounds(), false, false);
        const CKvSize size{std::int32_t(picture->GetWidth()), std::int32_t(picture->GetHeight())};
        CKvRect clip = target;
        if (!clip.Intersect(paintRect)) continue;
        for (const SLabel& label : m_labels[std::size_t(eye)]) {
            char text[12];
            std::snprintf(text, sizeof text, "%u", label.percent);
            scope.DrawTextClipped(text, LabelPoint(label.row, size, target), clip, WidgetText::Font(), 10.0f, kLabel, 1,
                                  2, nullptr);
        }
    }
}

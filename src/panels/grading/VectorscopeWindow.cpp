#include "panels/grading/VectorscopeWindow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "colour/ColourMaths.h"
#include "raster/UIPreferences.h"
#include "ui/paint/PaintScope.h"

namespace {

constexpr std::uint32_t kBackground = 0xff1e1e1eu;
constexpr std::int32_t kWheelOrientationChanged = 258;

const CKvScopeWindow::SKind kKind{
    EDesktopScope::Vectorscope, EAnalysisScope::Vectorscope, "$$$/Vectorscope/Header/Vectorscope=Vectorscope",
    "Vectorscope.Detached",     "Vectorscope.Position",      {500, 20, 740, 260}};

std::uint32_t* PixelRow(CKvRasterImage& image, std::int32_t row) {
    return reinterpret_cast<std::uint32_t*>(image.GetWritableRows()[row]);
}

}  // namespace

CKvVectorscopeWindow::CKvVectorscopeWindow(CKvWindowContainer* parent, CKvDesktopPage& owner,
                                           CKvDisplayBlitter& display, CKvPlaybackEngine* engine, IKvSettings& store)
    : CKvScopeWindow(parent, owner, display, engine, store, kKind) {
    AddTypeId<CKvVectorscopeWindow>();
}

std::int32_t CKvVectorscopeWindow::GetScopeSize() const {
    std::int32_t width = Width() - (IsFloating() ? 16 : 0);
    if (IsStereo()) width /= 2;
    const std::int32_t height = Height() - kTitleHeight - (IsFloating() ? 16 : 0);
    return std::min(width, height);
}

void CKvVectorscopeWindow::OnSizeChanged(std::int32_t newHeight) {
    const auto size = static_cast<std::uint32_t>(std::max(GetScopeSize(), 1));
    for (CKvImageAnalysis* analysis : {&CKvImageAnalysis::FirstInstance(), &CKvImageAnalysis::SecondInstance()})
        analysis->SetVectorscopeSize(size);
    CKvScopeWindow::OnSizeChanged(newHeight);
}

void CKvVectorscopeWindow::OnNotify(std::int32_t code) {
    if (code != kWheelOrientationChanged) return;
    m_wheel.reset();
    Invalidate();
}

std::unique_ptr<CKvRasterImage> CKvVectorscopeWindow::MakeWheel(std::int32_t size, bool redPointsUp,
                                                                std::uint32_t background) {
    auto wheel = CKvRasterImage::Create(std::uint32_t(size), std::uint32_t(size), 4, true);
    if (!wheel) return nullptr;
    const double m = size / 2.0;
    for (std::int32_t i = 0; i < size; ++i) {
        std::uint32_t* row = PixelRow(*wheel, i);
        for (std::int32_t j = 0; j < size; ++j) {
            const double u = (j - m) * (j - m) + (i - m) * (i - m);
            if (u >= m * m) {
                row[j] = background;
                continue;
            }
            double hue = std::atan2(-(i - m), j - m) / (2.0 * std::numbers::pi) * 360.0;
            if (hue < 0) hue += 360.0;
            if (redPointsUp) hue = hue >= 90.0 ? hue - 90.0 : hue + 270.0;
            double r = 0, g = 0, b = 0;
            HlsToRgb(hue, 0.1, 0.25 * u / (m * m), r, g, b);
            const std::uint32_t colour = 0xff000000u | (std::uint32_t(b * 255.0) << 16) |
                                         (std::uint32_t(g * 255.0) << 8) | std::uint32_t(r * 255.0);
            if (u < (m - 1) * (m - 1)) {
                row[j] = colour;
                continue;
            }
            // The outermost ring fades into the background.
            const std::int32_t a = static_cast<std::int32_t>(std::floor((m - std::sqrt(u)) * 255.0 + 0.5));
            std::uint32_t pixel = background;
            if (a > 1) {
                std::uint32_t blended = 0;
                for (std::uint32_t shift = 0; shift < 32; shift += 8) {
                    const std::int32_t c = std::int32_t((background >> shift) & 0xff);
                    const std::int32_t target = std::int32_t((colour >> shift) & 0xff);
                    blended |= std::uint32_t(c + ((a * (target - c)) >> 8)) << shift;
                }
                pixel = blended;
            }
            row[j] = pixel;
        }
    }
    return wheel;
}

void CKvVectorscopeWindow::PaintScope(CKvPaintScope& scope, const CKvRect& paintRect) {
    const bool redUp = CKvUIPreferences::Instance().GetColorWheelRedPointsUp();
    for (CKvImageAnalysis* analysis : {&CKvImageAnalysis::FirstInstance(), &CKvImageAnalysis::SecondInstance()})
        analysis->SetRedPointsUp(redUp);
    const auto n = static_cast<std::int32_t>(CKvImageAnalysis::FirstInstance().GetVectorscopeSize());
    if (n <= 1) return;
    if (!m_wheel || std::int32_t(m_wheel->GetWidth()) != n || m_wheelRedUp != redUp) {
        m_wheel = MakeWheel(n, redUp, kBackground);
        m_wheelRedUp = redUp;
        if (!m_wheel) return;
    }
    const std::int32_t side = GetScopeSize();
    for (std::int32_t eye = 0; eye < (IsStereo() ? 2 : 1); ++eye) {
        CKvImageAnalysis& source = SourceOf(eye);
        {
            CKvMutexLock lock(&source.GetMutex(EAnalysisScope::Vectorscope));
            const SKvVectorscopeData& data = source.GetVectorscope();
            if (data.size == std::uint32_t(n) && data.grid.size() == std::size_t(n) * n) {
                auto& picture = m_eyes[std::size_t(eye)];
                if (!picture || std::int32_t(picture->GetWidth()) != n)
                    picture = CKvRasterImage::Create(std::uint32_t(n), std::uint32_t(n), 4, true);
                if (!picture) return;
                for (std::int32_t y = 0; y < n; ++y) {
                    const std::uint32_t* wheel = PixelRow(*m_wheel, y);
                    std::uint32_t* out = PixelRow(*picture, y);
                    const std::uint32_t* cells = data.grid.data() + std::size_t(y) * n;
                    for (std::int32_t x = 0; x < n; ++x) {
                        const std::uint32_t e = cells[x] & 0xffffu;
                        std::uint32_t pixel = wheel[x];
                        if (e > 1) {
                            std::uint32_t brightened = 0;
                            for (std::uint32_t shift = 0; shift < 32; shift += 8) {
                                const std::uint32_t c = (pixel >> shift) & 0xff;
                                brightened |= (c + ((e * (255 - c)) >> 8)) << shift;
                            }
                            pixel = brightened;
                        }
                        out[x] = pixel;
                    }
                }
            }
        }
        const auto& picture = m_eyes[std::size_t(eye)];
        if (ShowsNoPicture() || !picture || picture->GetWidth() <= 1) continue;
        CKvPoint centre{(paintRect.left + paintRect.right) / 2, (paintRect.top + kTitleHeight + paintRect.bottom) / 2};
        if (IsStereo()) centre.x += eye == 0 ? -side / 2 : side / 2;
        const CKvRect destination{centre.x - side / 2, centre.y - side / 2, centre.x - side / 2 + side,
                                  centre.y - side / 2 + side};
        scope.DrawImageScaled(*picture, destination, picture->Bounds(), false, false);
    }
}

#include "ui/widgets/SplashWindow.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "core/Dictionary.h"
#include "raster/RasterImage.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowTimers.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kNoticeColour = 0xFF6E7324u;
constexpr std::uint32_t kBarFrame = 0xFF6E7324u;
constexpr std::uint32_t kBarFill = 0xFF8DA831u;
// Where the picture's light band leaves room for the notice and the bar.
constexpr CKvPoint kNoticeAt{226, 409};
constexpr CKvPoint kBarCentre{351, 391};

CKvRect CentredOn(const CKvPoint& centre, std::int32_t width, std::int32_t height) {
    CKvRect rect{0, 0, width, height};
    rect.Align(centre.x, centre.y, 2, 2);
    return rect;
}

}  // namespace

CKvSplashWindow::CKvSplashWindow(CKvWindowContainer* parent, const char* imageName)
    : CKvWindow(parent, {}, {.visible = true, .noSurface = false}, CKvString()),
      CKvThread("SplashWnd"),
      m_image(WidgetImage(imageName)) {
    AddTypeId<CKvSplashWindow>();
    GetWindowTimers().SetTimer(this, kRepaintTimer, kRepaintInterval);
    (void)Start();
}

CKvSplashWindow::~CKvSplashWindow() {
    RequestStop();
    Wait(500);
    if (HasUIHost()) GetWindowTimers().KillTimer(this, kRepaintTimer);
}

void CKvSplashWindow::CentreInRect(const CKvRect& rect) {
    const std::int32_t width = m_image ? static_cast<std::int32_t>(m_image->GetWidth()) : 0;
    const std::int32_t height = m_image ? static_cast<std::int32_t>(m_image->GetHeight()) : 0;
    SetGeometry(CentredOn({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, width, height), true);
}

void CKvSplashWindow::Advance() {
    double progress = m_progress.load(std::memory_order_relaxed) + kStep;
    if (progress > 1) progress = 0;
    m_progress.store(progress, std::memory_order_relaxed);
}

void CKvSplashWindow::Run() {
    while (!IsStopRequested()) {
        Advance();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void CKvSplashWindow::OnTimer(std::int32_t id) {
    if (id != kRepaintTimer) {
        CKvWindow::OnTimer(id);
        return;
    }
    const double progress = GetProgress();
    if (progress >= 0 && progress != m_paintedProgress) Invalidate();
}

void CKvSplashWindow::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    if (m_image) scope.DrawImageAt(*m_image, {paintRect.left, paintRect.top}, 256, false);
    const CKvString notice = CKvDictionary::Instance().Translate(
        CKvString("$$$/Splash/LegalNotice=Copyright (c) Velmora. All rights reserved.\n"
                  "Tintara is protected by copyright law and international treaties.\n"
                  "Unauthorised copying or distribution may result in severe penalties."));
    scope.DrawText(notice.GetText(), kNoticeAt, WidgetText::Font(), WidgetText::kSize, kNoticeColour);
    const double progress = GetProgress();
    m_paintedProgress = progress;
    if (progress < 0) return;
    scope.FillRect(CentredOn(kBarCentre, 250, 15), kBarFrame, true);
    scope.FillRect(CentredOn(kBarCentre, static_cast<std::int32_t>(std::floor(progress * 246 + 0.5)), 11), kBarFill,
                   true);
}

#include "app/KvosApp.h"

#include "app/LogoWindow.h"

#include "core/settings/ObservableSettings.h"
#include "raster/UIResources.h"
#include "ui/core/Event.h"
#include "ui/core/WindowContainer.h"
#include "ui/widgets/CaptionWindow.h"
#include "ui/widgets/DragImageWindow.h"
#include "ui/widgets/PointerOverlays.h"
#include "ui/widgets/SplashWindow.h"

void KvosApp::ForgetTarget(CKvEventTarget* target) {
    if (m_hoverTracker) m_hoverTracker->Forget(target);
    if (m_pointerOverlays) m_pointerOverlays->Forget(target);
}

void KvosApp::AfterDispatch(CKvEvent& event, bool handled) {
    (void)handled;
    if (event.GetType() == EEventType::Key) {
        if (m_pointerOverlays) m_pointerOverlays->OnKeyEvent(static_cast<const CKvKeyEvent&>(event));
        return;
    }
    if (event.GetType() != EEventType::Mouse) return;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    m_hoverTracker->AfterMouseEvent(mouse, GetCaptureTarget());
    // The pen near the tablet keeps the cross.
    if (!m_pen.IsInProximity()) SetCursorShape(std::int32_t(m_hoverTracker->GetCursorShape(GetCaptureTarget())));
    if (m_pointerOverlays) m_pointerOverlays->OnMouseEvent(mouse, m_hoverTracker->GetHoverWindow());
}

void KvosApp::CancelDrag() {
    if (!m_pointerOverlays) {
        CKvEventQueue::CancelDrag();
        return;
    }
    const CKvMouseEvent like(nullptr, EMouseKind::Move, m_pointer.x, m_pointer.y);
    m_pointerOverlays->CancelDrag(like, m_hoverTracker->GetHoverWindow());
}

void KvosApp::CreateOverlayWindows() {
    IKvSettings& settings = GetSettings();
    m_caption = std::make_unique<CKvCaptionWindow>(m_root.get());
    m_caption->SetEnabled(settings.GetOrInitBool("Application.Tooltips.Enable", true));
    const std::int32_t delay = settings.GetOrInitInt("Application.Tooltips.Delay", 1000);
    const std::int32_t timeOut = settings.GetOrInitInt("Application.Tooltips.TimeOut", 5000);
    m_caption->SetDelays(std::uint32_t(std::max(0, delay)), std::uint32_t(std::max(0, timeOut)));
    m_dragImage = std::make_unique<CKvDragImageWindow>(m_root.get());
    m_pointerOverlays =
        std::make_unique<CKvPointerOverlays>(*this, *m_caption, *m_dragImage, g_UIResources->GetImage("DropDefault"));
    m_splash = std::make_unique<CKvSplashWindow>(m_root.get(), "Tintara");
    m_logo = std::make_unique<CKvLogoWindow>(m_root.get(), "TintaraWM");
    m_splash->CentreInRect(GetViewRect(false));
}

#include "panels/grading/ScopeWindow.h"

#include <algorithm>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/Dictionary.h"
#include "core/settings/SettingsInterface.h"
#include "timeline/Timeline.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kBackground = 0xff1e1e1eu;
constexpr std::uint32_t kTitleFill = 0xff202020u;  // (32, 32, 32)
constexpr std::uint32_t kTitleLine = 0xff121212u;  // (18, 18, 18)
constexpr const char* kReadyMessage = "ScopeDataReady";

const CKvTimeline* CurrentTimeline(const CKvComposition& composition) {
    const CKvPlayhead* current = composition.GetCurrentPlayhead();
    return current ? current->GetTimeline() : nullptr;
}

}  // namespace

CKvScopeWindow::CKvScopeWindow(CKvWindowContainer* parent, CKvDesktopPage& owner, CKvDisplayBlitter& display,
                               CKvPlaybackEngine* engine, IKvSettings& store, const SKind& kind)
    : CKvWindow(parent, {0, 0, 1, 1}, CKvWindowFlags{.visible = false}, CKvString()),
      CKvDisplayListener(display),
      m_kind(kind),
      m_home(parent),
      m_owner(owner),
      m_display(display),
      m_engine(engine),
      m_store(store) {
    AddTypeId<CKvScopeWindow>();
    SetMouseTransparent(false);
    m_stereo = DecideStereo(true);
    if (m_engine) {
        m_noPicture = !HasPicture(m_engine->GetComposition());
        (void)m_engine->GetEditListeners().Add(this);
    }
    const auto button = [this](const char* icon) {
        return new CKvButton(&GetChildren(), {0, 0, 1, 1},
                             {.iconName = CKvString(icon), .style = EButtonStyle::TintedIcon, .commandTarget = this});
    };
    m_hide = button("HideWindow");
    m_attach = button("Padlock");
    m_side = button(m_owner.IsScopeAlignedLeft(kind.scope) ? "ArrowRight" : "ArrowLeft");
    m_hide->SetToolTip(Tr("$$$/AnalysisTools/Buttons/Hide/Tooltip=Hide"));
    m_attach->SetToolTip(Tr("$$$/AnalysisTools/Buttons/Detach/Tooltip=Detach from window edge"));
    m_side->SetToolTip(Tr("$$$/AnalysisTools/Buttons/ChangeSide/Tooltip=Attach to opposite window edge"));
    const CKvRect stored = m_store.GetRect(kind.positionKey, kind.defaultPosition);
    m_floatingRect = SanitiseStoredRect(stored, GetUIHost().GetViewRect(false));
    for (CKvImageAnalysis* analysis : {&CKvImageAnalysis::FirstInstance(), &CKvImageAnalysis::SecondInstance()})
        analysis->SetListener(kind.analysis, this);
    Restack();
    if (m_store.GetBool(kind.detachedKey, false)) ToggleAttach();
}

void CKvScopeWindow::StopListening() {
    // No pass may call into the window once this returns: the slots are cleared after any call under way.
    for (CKvImageAnalysis* analysis : {&CKvImageAnalysis::FirstInstance(), &CKvImageAnalysis::SecondInstance()}) {
        analysis->SetListener(m_kind.analysis, nullptr);
        analysis->SetActive(m_kind.analysis, false);
    }
}

CKvScopeWindow::~CKvScopeWindow() {
    if (m_engine) (void)m_engine->GetEditListeners().Remove(this);
    StopListening();
    m_store.Set(m_kind.detachedKey, m_floating);
    m_store.Set(m_kind.positionKey, m_floating ? GetRect() : m_floatingRect);
}

CKvImageAnalysis& CKvScopeWindow::SourceOf(std::int32_t eye) {
    CKvImageAnalysis& first = CKvImageAnalysis::FirstInstance();
    CKvImageAnalysis& second = CKvImageAnalysis::SecondInstance();
    return eye == 1 && first.GetGeneration() == second.GetGeneration() ? second : first;
}

CKvRect CKvScopeWindow::LimitFloatingRect(const CKvRect& current, const CKvRect& proposed) {
    CKvRect limited = proposed;
    if (limited.Width() > kMaximumFloatingSide) {
        if (proposed.left == current.left) {
            limited.right = limited.left + kMaximumFloatingSide;
        } else {
            limited.left = current.right - kMaximumFloatingSide;
            limited.right = current.right;
        }
    }
    if (limited.Height() > kMaximumFloatingSide) {
        if (proposed.top == current.top) {
            limited.bottom = limited.top + kMaximumFloatingSide;
        } else {
            limited.top = current.bottom - kMaximumFloatingSide;
            limited.bottom = current.bottom;
        }
    }
    return limited;
}

CKvRect CKvScopeWindow::SanitiseStoredRect(const CKvRect& stored, const CKvRect& bounds) {
    if (stored.left >= stored.right || stored.top >= stored.bottom) return stored;
    const std::int32_t width = std::clamp(stored.Width(), kMinimumFloatingSide, kMaximumFloatingSide);
    const std::int32_t height = std::clamp(stored.Height(), kMinimumFloatingSide, kMaximumFloatingSide);
    std::int32_t left = stored.left, top = stored.top;
    if (bounds.Width() >= width) left = std::clamp(left, bounds.left, bounds.right - width);
    if (bounds.Height() >= height) top = std::clamp(top, bounds.top, bounds.bottom - height);
    return {left, top, left + width, top + height};
}

bool CKvScopeWindow::HasPicture(const CKvComposition* composition) {
    if (!composition || composition->GetTimelineCount() == 0) return false;
    const CKvTimeline* timeline = CurrentTimeline(*composition);
    return timeline && timeline->GetTrackCount() > 0;
}

bool CKvScopeWindow::CompositionAgrees(const CKvComposition* composition, bool noTimeline) {
    if (!composition || composition->GetTimelineCount() == 0) return noTimeline;
    const CKvTimeline* timeline = CurrentTimeline(*composition);
    return timeline && timeline->IsStereo();
}

bool CKvScopeWindow::DecideStereo(bool construction) const {
    // Two eyes on screen: a stereo layout (the one-eye layouts left out), the side-by-side view, a dual-link output.
    const bool display = m_display.NeedsTwoEyes(false);
    if (!display || !m_engine) return display;
    const bool noTimeline = construction ? m_store.GetBool("Timeline.DefaultStereo", false) : true;
    return CompositionAgrees(m_engine->GetComposition(), noTimeline);
}

bool CKvScopeWindow::UpdateNoPicture() {
    if (!m_engine) return false;
    const bool noPicture = !HasPicture(m_engine->GetComposition());
    if (noPicture == m_noPicture) return false;
    m_noPicture = noPicture;
    return true;
}

void CKvScopeWindow::OnEngineNotification() {
    if (UpdateNoPicture()) Invalidate();
}

void CKvScopeWindow::OnEditEnded(CKvPlaybackEngine* engine) {
    (void)engine;
    OnStereoStateChanged();
    OnEngineNotification();
}

void CKvScopeWindow::OnCurrentPlayheadChanged(CKvPlayhead* playhead) {
    (void)playhead;
    OnStereoStateChanged();
    OnEngineNotification();
}

void CKvScopeWindow::OnStateRestored(IKvSharedDataHolder* object) {
    (void)object;
    if (!m_engine) return;
    OnStereoStateChanged();
    OnEngineNotification();
}

void CKvScopeWindow::LinkPartners() {
    CKvImageAnalysis& first = CKvImageAnalysis::FirstInstance();
    CKvImageAnalysis& second = CKvImageAnalysis::SecondInstance();
    first.SetPartner(m_stereo ? &second : nullptr);
    second.SetPartner(m_stereo ? &first : nullptr);
}

void CKvScopeWindow::ToggleAttach() {
    if (!m_floating) {
        SetParent(&m_home->GetRoot());
        SetMovable(true);
        SetResizable(true);
        SetSnapTarget(true);
        SetMinimumSize({kMinimumFloatingSide, kMinimumFloatingSide});
        m_attach->SetToolTip(Tr("$$$/AnalysisTools/Buttons/Attach/Tooltip=Attach to window edge"));
        m_floating = true;
        if (m_floatingRect.left < m_floatingRect.right && m_floatingRect.top < m_floatingRect.bottom)
            SetGeometry(m_floatingRect, true);
    } else {
        m_floatingRect = GetRect();
        SetParent(m_home);
        SetMovable(false);
        SetResizable(false);
        SetSnapTarget(false);
        SetMinimumSize({0, 0});
        m_attach->SetToolTip(Tr("$$$/AnalysisTools/Buttons/Detach/Tooltip=Detach from window edge"));
        m_floating = false;
    }
    Restack();
    m_side->SetVisible(!m_floating);
    OnSizeChanged(Height());
    Invalidate();
    // The page lays out its panes: a floating scope leaves its pane to the picture, an attached one fills it again.
    // The container the scope docks in is the root beside the page, which has no owner to ask.
    if (IsVisible()) m_owner.OnSizeChanged(m_owner.Height());
}

void CKvScopeWindow::Restack() {
    // Docked, the scope is part of the page's edge, which lies beneath every floating window: a docked scope shares
    // the root container with the floating ones, so it keeps to the bottom and neither a press nor being shown
    // raises it over a floating scope that overlaps its pane.
    SetNoRaise(!m_floating);
    if (m_floating) {
        BringToFront();
    } else {
        SendToBack();
    }
}

void CKvScopeWindow::UpdateAttachArrow(bool alignedLeft) {
    m_side->SetIcon(CKvString(alignedLeft ? "ArrowRight" : "ArrowLeft"));
}

bool CKvScopeWindow::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Message) {
        const auto& message = static_cast<const CKvMessageEvent&>(event);
        if (!message.IsNamed(kReadyMessage)) return false;
        m_readyPosted.store(false, std::memory_order_release);
        // The readout has been taken: a single readout asked for while paused is not taken again on every redraw.
        if (m_engine) m_engine->ReadoutConsumed();
        OnDataReady();
        return true;
    }
    if (event.GetType() != EEventType::Button) return false;
    const auto& click = static_cast<const CKvButtonEvent&>(event);
    if (click.kind != EButtonEventKind::Click) return true;
    if (click.source == m_hide) {
        m_owner.ToggleScope(m_kind.scope);
    } else if (click.source == m_attach) {
        ToggleAttach();
    } else if (click.source == m_side) {
        m_owner.ToggleScopeAlignment(m_kind.scope);
    } else {
        return false;
    }
    return true;
}

void CKvScopeWindow::LayoutButtons() {
    const std::int32_t w = Width();
    m_hide->SetGeometry({w - 18, 2, w - 2, 18}, true);
    m_attach->SetGeometry({w - 34, 2, w - 18, 18}, true);
    m_side->SetGeometry({w - 50, 2, w - 34, 18}, true);
}

void CKvScopeWindow::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    LayoutButtons();
}

void CKvScopeWindow::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    if (m_floating) newRect = LimitFloatingRect(oldRect, newRect);
}

void CKvScopeWindow::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    // A scope that starts floating took its rect while only this part of it existed, so its kind has not told the
    // analyses its size yet; nor does the rect change on its way onto the screen.
    if (visible) {
        OnSizeChanged(Height());
        LinkPartners();
    }
    for (CKvImageAnalysis* analysis : {&CKvImageAnalysis::FirstInstance(), &CKvImageAnalysis::SecondInstance()})
        analysis->SetActive(m_kind.analysis, visible);
}

void CKvScopeWindow::OnAnalysisDone(CKvImageAnalysis& analysis) {
    (void)analysis;
    // On the analysis thread: one message at a time is enough, the paint reads the newest data.
    if (m_readyPosted.exchange(true, std::memory_order_acq_rel)) return;
    GetUIHost().GetEventQueue().PostEvent(std::make_unique<CKvMessageEvent>(this, nullptr, CKvString(kReadyMessage)));
}

void CKvScopeWindow::OnStereoStateChanged() {
    const bool stereo = DecideStereo(false);
    if (stereo == m_stereo) return;
    m_stereo = stereo;
    LinkPartners();
    OnStereoChanged();
    Invalidate();
}

void CKvScopeWindow::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(kBackground);
    const CKvRect strip{paintRect.left, paintRect.top, paintRect.right, paintRect.top + kTitleHeight};
    scope.FillRect(strip, kTitleFill, false);
    scope.DrawHLine({paintRect.left, paintRect.top + kTitleHeight}, paintRect.Width(), kTitleLine, false);
    scope.DrawTextClipped(Tr(m_kind.title).GetText(), {(strip.left + strip.right) / 2, strip.top + 9}, strip,
                          WidgetText::Font(), 10.0f, WidgetText::kColour, 2, 2, nullptr);
    // A composition replaced as a whole (a session loaded) tells no edit listener: look again.
    if (UpdateNoPicture()) OnEngineNotification();
    PaintScope(scope, paintRect);
}

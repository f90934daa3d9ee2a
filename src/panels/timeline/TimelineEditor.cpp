// The timeline window: its construction, toolbar, the stacking of the views, its own mouse handling and the
// player's notifications.

#include "panels/timeline/TimelineEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "compositing/CompositingEngine.h"
#include "compositing/gl/GLContext.h"
#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/Dictionary.h"
#include "core/settings/SettingsInterface.h"
#include "grading/Grading.h"
#include "grading/Mask.h"
#include "media/cache/PlaceholderFrameCache.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/GradingPrecache.h"
#include "panels/timeline/InOutHandle.h"
#include "panels/timeline/TimeRuler.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackView.h"
#include "playback/display/DisplayBlitter.h"
#include "raster/UIPreferences.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "ui/core/Event.h"
#include "ui/core/RectMath.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"

namespace {

constexpr std::uint32_t kViewMarkerColour = 0xff1d98f8u;
constexpr std::int32_t kToolbarTop = 6;
constexpr std::int32_t kToolbarBottom = 27;

/// Re-centres the followed playhead after each drawn frame.
class CDisplayFollower final : public CKvDisplayListener {
public:
    CDisplayFollower(CKvDisplayBlitter& blitter, CKvTimelineEditor& editor)
        : CKvDisplayListener(blitter), m_editor(editor) {}
    void OnViewsDrawn() override {
        if (m_editor.GetPlaybackEngine() != nullptr) m_editor.CentreOnPlayhead(false);
    }

private:
    CKvTimelineEditor& m_editor;
};

CKvButton* MakeButton(CKvWindowContainer* parent, const CKvRect& rect, const CKvString& text, const char* toolTip) {
    CKvButtonOptions options;
    options.text = text;
    auto* button = new CKvButton(parent, rect, options);
    button->SetToolTip(Tr(toolTip));
    return button;
}

/// Renders the timeline at the frame once, 4 x 4 from placeholder pictures, through the display's engine: what
/// stays behind is the engine's programs and tables for the frame's gradings.
void PrecacheFrame(CKvDisplayBlitter& display, CKvTimeline& timeline, std::int32_t frame) {
    IKvCompositingEngine* engine = display.GetCompositingEngine();
    CKvGLContext* context = display.GetGLContext();
    if (engine == nullptr || context == nullptr || !context->MakeCurrent()) return;
    CKvPlaceholderFrameCache cache;
    CKvPlayhead playhead;
    playhead.SetTimeline(&timeline);
    playhead.SetOffset(frame);
    playhead.Invalidate();
    CKvFrameRequest request;
    request.readAhead = false;
    bool ready = false;
    (void)playhead.RequestFrame(cache, request, ready);
    const CKvString composition = playhead.GetCompositionString(false, 0, true);
    if (composition.Find("|") >= 0) {
        CKvRenderRequest render;
        render.composition = composition;
        render.source = &playhead;
        render.canvasWidth = render.canvasHeight = 4;
        render.outputWidth = render.outputHeight = 4;
        render.outputRect = {0, 0, 4, 4};
        render.inputsAtPixelSize = true;
        (void)engine->Render(render);
    }
    playhead.SetTimeline(nullptr);
}

}  // namespace

void CKvTimelineEditor::CRootElement::Layout() {
    m_editor.StackViews();
}

void CKvTimelineEditor::CRootElement::Update() {
    m_editor.Invalidate();
    // The update pass runs before the window is placed again: have the layout run on the next pass.
    if (CKvWindowContainer* parent = m_editor.GetParent()) parent->GetRoot().SetNeedsLayout(true);
}

CKvTimelineEditor::CKvTimelineEditor(CKvWindowContainer* parent, const SKvTimelineEditorServices& services)
    : CKvWindow(parent, CKvRect{0, 0, 1, 1}, CKvWindowFlags{}, CKvString("TimelineEditor")),
      m_settings(*services.settings),
      m_display(services.display),
      m_host(services.host),
      m_report(services.report),
      m_post(services.post),
      m_saveTimeline(services.saveTimeline),
      m_reportClipEdit(services.reportClipEdit) {
    AddTypeId<CKvTimelineEditor>();
    if (m_display != nullptr) m_displayListener = std::make_unique<CDisplayFollower>(*m_display, *this);
    CKvDisplayBlitter* display = m_display;
    m_precache = std::make_unique<CKvGradingPrecache>(
        GetQueue(), m_settings, parent != nullptr ? &parent->GetRoot() : nullptr,
        [display] {
            return display != nullptr && display->GetGLContext() != nullptr &&
                   display->GetCompositingEngine() != nullptr;
        },
        [display](CKvTimeline& timeline, std::int32_t frame) {
            if (display != nullptr) PrecacheFrame(*display, timeline, frame);
        });
    SetBackground(CKvUIPreferences::Instance().GetThemeColour(1));

    CKvWindowContainer* children = &GetChildren();
    m_viewList = new CKvDropDown(children, CKvRect{7, kToolbarTop, 167, kToolbarBottom}, true, false,
                                 CKvString("TimelineViewList"));
    m_viewList->SetToolTip(Tr("$$$/Timeline/Dropdownlist/TimelineView/Tooltip=Timeline view"));
    m_sixSeconds =
        MakeButton(children, CKvRect{175, kToolbarTop, 210, kToolbarBottom}, Tr("$$$/Timeline/Buttons/Zoom6seconds=6s"),
                   "$$$/Timeline/Buttons/Zoom6Seconds/Tooltip=Show 6 seconds");
    m_inOutButton = MakeButton(children, CKvRect{210, kToolbarTop, 245, kToolbarBottom}, CKvString("l...l"),
                               "$$$/Timeline/Buttons/ZoomInOut/Tooltip=Show area from in point to out point");
    m_allButton = MakeButton(children, CKvRect{245, kToolbarTop, 280, kToolbarBottom},
                             Tr("$$$/Timeline/Buttons/ZoomAll=All"), "$$$/Timeline/Buttons/ZoomAll/Tooltip=Show all");

    m_showFrames = m_settings.GetBool(CKvString("Timeline.ShowTimeInFrames"), false);
    m_masterAutoselect = m_settings.GetBool(CKvString("Timeline.MasterAutoselect"), true);
    m_followDissolves = m_settings.GetBool(CKvString("Timeline.FollowDissolves"), true);

    m_ruler = new CKvTimeRuler(*this, CKvRect{0, 0, 8, 14});
    m_inBar = new CKvInOutHandle(*this, *m_ruler, false);
    m_outBar = new CKvInOutHandle(*this, *m_ruler, true);
    m_inBar->SetPartner(m_outBar);
    m_outBar->SetPartner(m_inBar);
    m_ruler->SetShowTimeInFrames(m_showFrames);
    m_inBar->SetShowTimeInFrames(m_showFrames);
    m_outBar->SetShowTimeInFrames(m_showFrames);
    m_viewMarker = new CKvWindow(children, CKvRect{0, 0, 2, 20}, CKvWindowFlags{}, CKvString());
    m_viewMarker->SetBackground(kViewMarkerColour);
    m_viewMarker->SetMouseTransparent(true);
    m_viewMarker->SetVisible(false);
}

CKvTimelineEditor::~CKvTimelineEditor() {
    m_precache.reset();
    EndGestureEdit();
    CancelPreview(0);
    if (m_engine != nullptr && m_engine->GetPlaybackListener() == this) m_engine->SetPlaybackListener(nullptr);
    m_displayListener.reset();
    if (m_ruler != nullptr) m_ruler->SetCacheSource(nullptr);
    m_selectedClip = nullptr;
    m_currentTrack = nullptr;
    m_currentView = nullptr;
    m_views.clear();
    delete m_inBar;
    delete m_outBar;
    delete m_ruler;
    delete m_dropMarker;
    delete m_viewMarker;
    delete m_allButton;
    delete m_inOutButton;
    delete m_sixSeconds;
    delete m_viewList;
}

void CKvTimelineEditor::PostCommand(const char* qualifiedName) const {
    if (m_post) m_post(CKvString(qualifiedName));
}

CKvComposition* CKvTimelineEditor::GetComposition() const {
    return m_engine != nullptr ? m_engine->GetComposition() : nullptr;
}

void CKvTimelineEditor::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    CKvWindow::Paint(scope, paintRect);
    // The edge the transport toolbar draws along its top, so that the two read as one dock.
    scope.DrawHLine({paintRect.left, paintRect.top}, paintRect.Width(), 0xff191919u, false);
    scope.DrawHLine({paintRect.left, paintRect.top + 1}, paintRect.Width(), 0xff373737u, false);
}

void CKvTimelineEditor::OnParentResized(const CKvRect& parentRect, CKvWindow* movedSibling) {
    m_root.RunUpdatePass();
    CKvWindow::OnParentResized(parentRect, movedSibling);
}

void CKvTimelineEditor::OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
    if (oldRect.Width() != newRect.Width() && m_viewList != nullptr && m_engine != nullptr) ApplyViewList();
    const std::int32_t width = newRect.Width();
    if (m_ruler != nullptr) m_ruler->SetGeometry(CKvRect{8, 31, std::max(width - 8, 9), 56}, true);
    for (const auto& view : m_views) view->UpdateGeometry();
    PlaceViewMarker();
}

void CKvTimelineEditor::StackViews() {
    std::int32_t y = 67;
    if (!m_views.empty()) {
        y = kFixedLayoutSize + 1;
        for (auto it = m_views.rbegin(); it != m_views.rend(); ++it) {
            CKvTimelineView& view = **it;
            const std::int32_t height = view.Height();
            if (view.GetRect().top != y || view.GetRect().left != 0)
                view.SetGeometry(CKvRect{view.GetRect().left, y, view.GetRect().right, y + height}, true);
            y += height + 1;
        }
    }
    const CKvRect rect = GetRect();
    const std::int32_t height = y + 7;
    if (rect.Height() != height) {
        // Docked along the bottom the window grows upwards: its parent's layout keeps the bottom edge.
        if (GetDockSide() == EDockSide::Bottom)
            SetGeometry(CKvRect{rect.left, rect.bottom - height, rect.right, rect.bottom}, true);
        else
            SetGeometry(CKvRect{rect.left, rect.top, rect.right, rect.top + height}, true);
    }
    PlaceViewMarker();
    if (m_host != nullptr) m_host->RefreshSetupPage();
}

void CKvTimelineEditor::PlaceViewMarker() {
    if (m_viewMarker == nullptr) return;
    if (m_currentView == nullptr) {
        m_viewMarker->SetVisible(false);
        return;
    }
    const CKvRect& rect = m_currentView->GetRect();
    m_viewMarker->SetGeometry(CKvRect{3, rect.top, 5, rect.bottom}, true);
    m_viewMarker->SetVisible(true);
    m_viewMarker->BringToFront();
}

void CKvTimelineEditor::FillViewList(bool apply) {
    if (m_viewList == nullptr) return;
    while (m_viewList->GetCount() > 0) m_viewList->RemoveItem(m_viewList->GetCount() - 1);
    m_viewList->SetCurrentIndex(-1, false);
    m_viewList->AddItem(Tr("$$$/Timeline/ViewList/All=All"));
    m_viewList->AddItem(Tr("$$$/Timeline/ViewList/InOut=In / Out"));
    m_viewList->AddItem(Tr("$$$/Timeline/ViewList/Selected=Selected"));
    m_viewList->AddItem(Tr("$$$/Timeline/ViewList/Master=Master"));
    const CKvComposition* composition = GetComposition();
    const std::int32_t playheads = composition != nullptr ? composition->GetPlayheadCount() : 0;
    const CKvString prefix = Tr("$$$/Timeline/ViewList/Playhead=Playhead ");
    for (std::int32_t i = 0; i < playheads; ++i) m_viewList->AddItem(prefix + CKvString::FromInt(i + 1));
    const std::int64_t stored = composition != nullptr ? composition->GetCurrentView() : 0;
    m_viewList->SetCurrentIndex(static_cast<std::int32_t>(std::min<std::int64_t>(stored, m_viewList->GetCount() - 1)),
                                false);
    m_viewList->Invalidate();
    if (apply) ApplyViewList();
}

void CKvTimelineEditor::ForEachView(const std::function<void(CKvTimelineView&)>& body) const {
    for (const auto& view : m_views) body(*view);
}

bool CKvTimelineEditor::OnEvent(CKvEvent& event) {
    if (event.IsKindOf<CKvButtonEvent>()) {
        const auto& click = static_cast<const CKvButtonEvent&>(event);
        if (click.kind != EButtonEventKind::Click) return true;
        if (click.source == m_allButton) {
            FitAll();
        } else if (click.source == m_inOutButton) {
            FitInOut();
        } else if (click.source == m_sixSeconds) {
            ShowSixSeconds();
        } else {
            return false;
        }
        return true;
    }
    if (event.IsKindOf<CKvDropDownEvent>()) {
        const auto& drop = static_cast<const CKvDropDownEvent&>(event);
        if (drop.source != m_viewList) return false;
        if (drop.kind == EDropDownEventKind::SelectionChanged) ApplyViewList();
        return true;
    }
    if (!event.IsKindOf<CKvMouseEvent>()) return false;
    auto& mouse = static_cast<CKvMouseEvent&>(event);
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    switch (mouse.kind) {
        case EMouseKind::Move:
            if (m_dragging && (local.x != m_dragAnchor.x || local.y != m_dragAnchor.y)) {
                const std::int32_t d = m_dragAnchor.x - local.x;
                if (!mouse.control) {
                    m_dragAnchor = local;
                    // The drag scrolls even while the view list fits: it is the user's own move.
                    const bool allowed = m_scrollAllowed;
                    m_scrollAllowed = true;
                    ScrollByPixels(mouse.shift ? 10 * d : d);
                    m_scrollAllowed = allowed;
                } else if (m_zoomAllowed) {
                    ZoomBySteps(d, mouse.shift);
                    m_dragAnchor = local;
                }
                m_dragMoved = true;
                if (m_ruler != nullptr) m_ruler->Invalidate();
            }
            return true;
        case EMouseKind::Leave:
        case EMouseKind::LeaveAncestor:
            HideDropIndicator();
            ClearEdgeMarks();
            return true;
        case EMouseKind::LeftPress:
            SelectClip(nullptr, nullptr);
            return true;
        case EMouseKind::LeftRelease:
        case EMouseKind::MiddleRelease:
            if (m_dragging) {
                if (!m_dragMoved && m_engine != nullptr) m_engine->Seek(XToFrame(local.x));
                ReleaseCapture();
            }
            return true;
        case EMouseKind::MiddlePress:
            m_dragging = true;
            m_dragMoved = false;
            m_dragAnchor = local;
            // Held for the editor alone: the views under the pointer would take the drag's moves and release.
            SetCapture(true);
            return true;
        case EMouseKind::Wheel:
            if (!mouse.control) {
                if (m_engine != nullptr) {
                    if (mouse.wheelDelta < 1)
                        m_engine->StepBackward();
                    else
                        m_engine->StepForward();
                }
            } else if (m_zoomAllowed) {
                ZoomBySteps(mouse.wheelDelta / -2, mouse.shift);
            }
            return true;
        default:
            return true;
    }
}

void CKvTimelineEditor::ReleaseCapture() {
    m_dragging = false;
    CKvWindow::ReleaseCapture();
}

void CKvTimelineEditor::HideDropIndicator() {
    delete m_dropMarker;
    m_dropMarker = nullptr;
}

void CKvTimelineEditor::ShowEdgeMarks(const CKvPoint& point, std::int32_t frameA, std::int32_t frameB,
                                      const CKvClipView* excluded) {
    bool anywhere = false;
    for (const auto& view : m_views) anywhere = view->ShowEdgeMarks(point, frameA, frameB, excluded) || anywhere;
    if (m_ruler != nullptr) m_ruler->SetEdgeMarks(frameA, frameB, !anywhere);
}

std::int32_t CKvTimelineEditor::SnapFrame(std::int32_t start, std::int32_t length, const CKvPoint& point,
                                          bool neighbouringTracks, const CKvClipView* excluded, bool noSnap,
                                          bool& endSnapped) const {
    endSnapped = false;
    if (noSnap) return start;
    std::int32_t kept = start;
    std::int64_t keptDistance = INT64_MAX;
    const std::int64_t end = std::int64_t(start) + length;
    if (m_ruler != nullptr && RectContains(m_ruler->GetRect(), point) && m_ruler->GetTickSeconds() >= 1.0) {
        const double step = m_ruler->GetTickSeconds() * GetFrameRate();
        for (const std::int64_t edge : {std::int64_t(start), end}) {
            const double below = std::floor(double(edge) / step) * step;
            for (const double tick : {below, below + step}) {
                const std::int64_t distance = std::llabs(std::int64_t(tick) - edge);
                if (distance < keptDistance) {
                    keptDistance = distance;
                    kept = static_cast<std::int32_t>(
                        std::clamp<std::int64_t>(std::int64_t(tick) - (edge - start), INT32_MIN, INT32_MAX));
                    endSnapped = edge != start;
                }
            }
        }
    }
    if (point.y < kFixedLayoutSize) return kept;
    const std::int32_t tolerance = PixelsToFrames(10);
    for (const auto& view : m_views) {
        CKvPoint inView = point;
        inView.x -= view->GetRect().left;
        inView.y -= view->GetRect().top;
        const auto& tracks = view->GetTrackViews();
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            if (!RectContains(tracks[i]->GetRect(), inView)) continue;
            std::vector<const CKvTrackView*> asked{tracks[i].get()};
            if (neighbouringTracks) {
                if (i > 0) asked.push_back(tracks[i - 1].get());
                if (i + 1 < tracks.size()) asked.push_back(tracks[i + 1].get());
            }
            for (const CKvTrackView* track : asked) {
                bool isEnd = false;
                const std::int32_t answer = track->SnapToClipEdges(start, length, tolerance, excluded, isEnd);
                const std::int64_t distance = std::llabs(std::int64_t(answer) - start);
                if (distance < keptDistance) {
                    keptDistance = distance;
                    kept = answer;
                    endSnapped = isEnd;
                }
            }
        }
    }
    return kept;
}

void CKvTimelineEditor::SetShowTimeInFrames(bool frames) {
    if (frames == m_showFrames) return;
    m_showFrames = frames;
    if (m_ruler != nullptr) m_ruler->SetShowTimeInFrames(frames);
    if (m_inBar != nullptr) m_inBar->SetShowTimeInFrames(frames);
    if (m_outBar != nullptr) m_outBar->SetShowTimeInFrames(frames);
    for (const auto& view : m_views) view->UpdateHeads(true);
    if (m_host != nullptr) m_host->RefreshClipEditors();
}

// IKvPlaybackListener

void CKvTimelineEditor::FrameRateChanged() {
    UpdateTimeAxis();
}

int CKvTimelineEditor::CompositionReplaced(CKvPlaybackEngine& engine) {
    m_replacing = false;
    if (&engine != m_engine) return 0;
    RebuildViews();
    return 1;
}

void CKvTimelineEditor::PlayheadsChanged() {
    FillViewList(true);
    for (const auto& view : m_views) view->UpdateHeads(true);
}

void CKvTimelineEditor::PositionChanged(int soundAttached) {
    (void)soundAttached;
    CentreOnPlayhead(false);
}

void CKvTimelineEditor::CompositionReplacing() {
    m_replacing = true;
    m_precache->Stop();
    // The preview goes. Its timeline lets go of it first: a file that does not read replaces nothing, and the
    // timeline that stays would go on showing a grade and a mask that are freed. The preview outlives the views:
    // their keyframe strips may show its mask.
    const SPreview preview = std::move(m_preview);
    m_preview = {};
    if (preview.mask.Get() != nullptr) {
        LetGoOfPreview(preview);
        if (m_host != nullptr) {
            if (preview.grading.Get() != nullptr) m_host->SetPreviewShown(false);
            m_host->SetMaskPreviewShown(false);
        }
    }
    ForgetViews();
    EndGestureEdit();
    if (m_host != nullptr) m_host->ReleaseClip();
    // The step that a handle's drag recorded belongs to the composition that goes, or to the history that an
    // opened file starts afresh: the drag's points that still come record one of their own.
    m_pointGesture = 0;
}

void CKvTimelineEditor::BeginGestureEdit(const CKvString& name, bool hold) {
    if (m_engine == nullptr || m_gestureEdit) return;
    m_engine->BeginEdit(name, hold);
    m_gestureEdit = true;
}

void CKvTimelineEditor::EndGestureEdit() {
    if (!m_gestureEdit) return;
    m_gestureEdit = false;
    if (m_engine != nullptr) m_engine->EndEdit();
}

void CKvTimelineEditor::EditEnded(CKvPlaybackEngine& engine) {
    if (&engine != m_engine || m_replacing || m_ownListEdits > 0) return;
    // Timelines that others added or removed (the set-up thread, a remote command): the views follow. Timelines
    // added beside the one empty timeline of a fresh setup take its place, as an opened file does.
    if (!ViewsMatchComposition()) {
        CKvComposition* composition = GetComposition();
        if (m_views.size() == 1 && !m_views.front()->HasClips() && composition != nullptr &&
            composition->GetTimelineCount() > 1 && composition->IndexOfTimeline(&m_views.front()->GetTimeline()) >= 0) {
            const CKvTimeline* empty = &m_views.front()->GetTimeline();
            ForgetViews();
            m_keptThumbnails.erase(m_keptThumbnails.begin());
            const COwnListEdit own(*this);
            CKvPlaybackEditLock edit(*m_engine);
            composition->RemoveTimeline(empty);
        }
        RebuildViews();
        ZoomToFit(true);
        return;
    }
    for (const auto& view : m_views) {
        view->RefreshThumbnails();
        view->UpdateHeads(false);
    }
}

bool CKvTimelineEditor::ViewsMatchComposition() const {
    const CKvComposition* composition = GetComposition();
    if (composition == nullptr) return m_views.empty();
    if (std::int32_t(m_views.size()) != composition->GetTimelineCount()) return false;
    for (std::size_t i = 0; i < m_views.size(); ++i) {
        if (&m_views[i]->GetTimeline() != composition->GetTimeline(std::int32_t(i))) return false;
    }
    return true;
}

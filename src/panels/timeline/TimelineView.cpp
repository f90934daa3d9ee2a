// The view of one timeline: building its track views from the model, its vertical layout, painting what lies
// between the tracks, its header controls, and the services that the track views and the editor ask of it.

#include "panels/timeline/TimelineView.h"

#include <algorithm>
#include <optional>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/Dictionary.h"
#include "core/settings/Property.h"
#include "media/cache/IFrameCache.h"
#include "panels/browsers/desktop/SequenceBrowser.h"
#include "panels/browsers/desktop/TimelineDragMark.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/PlayheadHead.h"
#include "panels/timeline/ThumbnailStrip.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "panels/timeline/TrackGroupBrackets.h"
#include "panels/timeline/TrackView.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/Track.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/RectMath.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/menus/PopupMenu.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/ScrollBar.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kFrameColour = 0xff191919u;
constexpr std::uint32_t kHighlightLine = 0xff373737u;
constexpr std::uint32_t kBodyColour = 0xff242424u;
constexpr std::uint32_t kPanScanTint = 0x806e8c78u;
constexpr std::int32_t kHeaderHeight = 22;
constexpr std::int32_t kTrackTop = 24;
constexpr std::int32_t kMaxPreferredHeight = 200;

CKvButton* MakeHeaderButton(CKvWindowContainer* parent, const CKvRect& rect, const char* icon, bool toggle,
                            const char* toolTip, EButtonStyle style = EButtonStyle::Normal) {
    CKvButtonOptions options;
    options.iconName = CKvString(icon);
    options.toggle = toggle;
    options.style = style;
    auto* button = new CKvButton(parent, rect, options);
    button->SetToolTip(Tr(toolTip));
    return button;
}

}  // namespace

// The drag handle: a small framed picture that hands the view's payload over when dragged.
class CKvTimelineDragHandle final : public CKvWindow {
public:
    CKvTimelineDragHandle(CKvWindowContainer* parent, const CKvRect& rect, CKvTimelineView& view)
        : CKvWindow(parent, rect, CKvWindowFlags{}, CKvString()), m_view(view) {
        SetToolTip(Tr("$$$/Timeline/DragDropHotspot/Tootip=Drag & drop to reorder, hold Ctrl to copy"));
    }
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override {
        scope.Clear(0);
        if (const CKvRasterImage* image = WidgetImage("TrackDragDrop")) {
            const auto w = static_cast<std::int32_t>(image->GetWidth());
            const auto h = static_cast<std::int32_t>(image->GetHeight());
            scope.DrawImageAt(
                *image, {paintRect.left + (paintRect.Width() - w) / 2, paintRect.top + (paintRect.Height() - h) / 2},
                192, true);
        }
    }
    bool OnEvent(CKvEvent& event) override;

private:
    CKvTimelineView& m_view;
    bool m_pressed = false;
};

bool CKvTimelineDragHandle::OnEvent(CKvEvent& event) {
    if (!event.IsKindOf<CKvMouseEvent>()) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    if (mouse.kind == EMouseKind::LeftPress) {
        m_pressed = true;
        SetCapture(true);
    } else if (m_pressed && (mouse.kind == EMouseKind::Move || mouse.kind == EMouseKind::LeftRelease)) {
        m_pressed = false;
        ReleaseCapture();
        if (mouse.kind == EMouseKind::Move && GetQueue() != nullptr) {
            const CKvPoint at = GetAbsolutePosition();
            GetQueue()->SetDragPayload(&m_view.GetPayload(), CKvPoint{at.x - mouse.x, at.y - mouse.y});
        }
    }
    return true;
}

CKvTimelineView::CPayload::CPayload(CKvTimelineView& view) : m_view(view) {
    AddTypeId<CPayload>();
    AddTypeId<CKvTimelineDragMark>();
}

void CKvTimelineView::CPayload::OnDropFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers) {
    (void)modifiers;
    // A timeline let go over a desktop browser is saved: the save dialog asks where.
    if (target != nullptr && dropKind >= EDropKind::Accept && target->IsKindOf<CKvSequenceBrowser>()) {
        const CKvComposition* composition = m_view.GetEditor().GetComposition();
        std::int32_t index = -1;
        for (std::int32_t i = 0; composition != nullptr && i < composition->GetTimelineCount(); ++i)
            if (composition->GetTimeline(i) == &m_view.GetTimeline()) index = i;
        m_view.GetEditor().SaveTimelineAs(index);
        return;
    }
    if (m_view.m_removeAfterMove && !m_view.GetTimeline().IsLocked()) m_view.GetEditor().CloseTimelineView(&m_view);
}

CKvTimelineView::CKvTimelineView(CKvTimelineEditor& editor, CKvTimeline& timeline)
    : CKvWindow(&editor.GetChildren(), CKvRect{8, 63, std::max(editor.Width() - 8, 9), 63 + 82}, CKvWindowFlags{},
                CKvString("TimelineView")),
      m_editor(editor),
      m_timeline(&timeline),
      m_element(*this, &editor.GetRootElement()),
      m_thumbnails(std::make_unique<CKvThumbnailStrip>(*this)) {
    AddTypeId<CKvTimelineView>();
    CKvWindowContainer* children = &GetChildren();
    m_dragHandle = new CKvTimelineDragHandle(children, CKvRect{-1, 2, 17, 19}, *this);
    m_lockButton = MakeHeaderButton(children, CKvRect{17, 2, 36, 19}, "Padlock", true,
                                    "$$$/Timeline/Buttons/LockTimeline/Tooltip=Lock timeline");
    m_deleteButton =
        MakeHeaderButton(children, CKvRect{17, 2, 36, 19}, "TimeLineDelete", false,
                         "$$$/Timeline/Buttons/DeleteTimeline/Tooltip=Delete this timeline", EButtonStyle::Flat);
    m_thumbnailsButton = MakeHeaderButton(children, CKvRect{0, 0, 18, 16}, "FilmStrip", true,
                                          "$$$/Timeline/Buttons/FilmStrip/Tooltip=Toggle thumbnails preview");
    CKvEditBoxOptions nameOptions;
    nameOptions.visible = false;
    nameOptions.notifyMode = 1;
    m_nameEditor = new CKvEditBox(children, CKvRect{0, 0, 21, 21}, nameOptions);
    m_brackets = new CKvTrackGroupBrackets(*this);
    m_scrollBar = new CKvScrollBar(children, CKvRect{0, 22, 15, 37}, true, this);
    SetTimeline(timeline);
}

CKvTimelineView::~CKvTimelineView() {
    // A drag of the view ends with it: the machinery must not finish it on a payload that is gone.
    if (CKvEventQueue* queue = GetQueue(); queue != nullptr && queue->GetDragPayload() == &m_payload)
        queue->SetDragPayload(nullptr, {});
    if (m_editor.m_reconformSource == this) m_editor.m_reconformSource = nullptr;
    m_reconformMenu.reset();
    ClearThumbnails();
    m_heads.clear();
    m_tracks.clear();
    delete m_dropMarker;
    delete m_scrollBar;
    delete m_brackets;
    delete m_nameEditor;
    delete m_thumbnailsButton;
    delete m_deleteButton;
    delete m_lockButton;
    delete m_dragHandle;
}

bool CKvTimelineView::ShowsThumbnails() const {
    return m_timeline->HasThumbnails();
}

bool CKvTimelineView::HasClips() const {
    for (const auto& track : m_tracks) {
        for (const auto& clipView : track->GetClipViews()) {
            if (!clipView->IsEmptyMarker()) return true;
        }
    }
    return false;
}

std::int32_t CKvTimelineView::IndexOfTrackView(const CKvTrackView* trackView) const {
    for (std::size_t i = 0; i < m_tracks.size(); ++i) {
        if (m_tracks[i].get() == trackView) return std::int32_t(i);
    }
    return -1;
}

void CKvTimelineView::SetTimeline(CKvTimeline& timeline) {
    ClearThumbnails();
    m_timeline = &timeline;
    if (m_editor.GetHost() != nullptr) m_editor.GetHost()->RefreshSetupPage();
    m_tracks.clear();
    m_heads.clear();
    for (std::int32_t i = 0; i < m_timeline->GetPlayheadCount(); ++i) {
        if (auto* playhead = dynamic_cast<CKvPlayhead*>(m_timeline->GetPlayhead(i)))
            m_heads.push_back(std::make_unique<CKvPlayheadHead>(*this, *playhead));
    }
    BuildTracks();
    m_lockButton->SetChecked(m_timeline->IsLocked(), false);
    m_deleteButton->SetEnabled(!m_timeline->IsLocked());
    m_thumbnailsButton->SetChecked(m_timeline->HasThumbnails(), false);
    m_brackets->Update();
    m_element.Invalidate();
    UpdateHeads(false);
}

void CKvTimelineView::BuildTracks() {
    std::int32_t index = 0;
    while (index < m_timeline->GetTrackCount()) {
        CKvTrack& track = *m_timeline->GetTrack(index);
        std::unique_ptr<CKvTrackView> view = CKvTrackView::Create(*this, track);
        view->RebuildClipViews();
        const bool marker = view->GetViewKind() == EKvTrackViewKind::GroupMarker;
        if (view->GetClipViews().empty() && !marker) {
            // A track without clips has nothing to show or edit: it goes, and the next track takes its index.
            view.reset();
            if (CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine()) {
                CKvPlaybackEditLock edit(*engine, CKvString(), true);
                (void)m_timeline->RemoveTrackAt(std::uint32_t(index));
            } else {
                (void)m_timeline->RemoveTrackAt(std::uint32_t(index));
            }
            continue;
        }
        view->CKvTimelineElement::Invalidate();
        view->Layout();
        m_tracks.push_back(std::move(view));
        ++index;
    }
}

void CKvTimelineView::Relayout() {
    const bool thumbnails = ShowsThumbnails();
    // The insets bound the lines painted between the tracks; the header's controls lie outside them, so the
    // window's children are not cut to them.
    RequestRecompose();
    std::int32_t content = 42;
    if (!m_tracks.empty()) {
        content = kTrackTop + 1;
        for (const auto& track : m_tracks) {
            content += track->Height() - 1;
            if (track->GetViewKind() == EKvTrackViewKind::GroupMarker) content += 8;
        }
    }
    content += thumbnails ? 40 : 18;
    m_contentHeight = content;
    const std::int32_t minimum = thumbnails ? 99 : 77;
    const std::int32_t preferred = m_timeline->GetGuiHeight();
    const std::int32_t limit = preferred > minimum ? std::min(preferred, kMaxPreferredHeight) : minimum;
    const std::int32_t height = content < limit ? content : limit;
    const bool scrolls = height < content;
    m_scrollBar->SetVisible(scrolls);
    m_scrollBar->SetRange(std::uint64_t(content), std::uint64_t(height));
    const CKvRect rect = GetRect();
    if (height != rect.Height()) SetGeometry(CKvRect{rect.left, rect.bottom - height, rect.right, rect.bottom}, true);
    PlaceSideWindows();
    m_thumbnailsButton->SetGeometry(CKvRect{1, height - 17, 19, height - 1}, true);
    LayoutTracks();
    Invalidate();
    m_brackets->Invalidate();
    UpdateHeads(false);
}

void CKvTimelineView::PlaceSideWindows() {
    const std::int32_t width = Width();
    const std::int32_t height = Height();
    const std::int32_t hidden = ShowsThumbnails() ? 0 : 22;
    m_scrollBar->SetGeometry(CKvRect{width - 15, kTrackTop, width, std::max(height + hidden - 41, kTrackTop + 1)},
                             true);
    const std::int32_t right = m_scrollBar->IsVisible() ? width - 15 : width;
    const std::int32_t bracketWidth = m_brackets->Width();
    m_brackets->SetGeometry(CKvRect{right - bracketWidth, 0, right, std::max(m_contentHeight, 1)}, true);
}

void CKvTimelineView::UpdateGeometry() {
    m_thumbnails->DropRequests();
    const CKvRect rect = GetRect();
    SetGeometry(CKvRect{8, rect.top, std::max(m_editor.Width() - 8, 9), rect.bottom}, true);
    const std::int32_t width = Width();
    // A view is made before its editor has a width, and its children are cut to it then: place them again.
    m_dragHandle->SetGeometry(CKvRect{-1, 2, 17, 19}, true);
    m_lockButton->SetGeometry(CKvRect{17, 2, 36, 19}, true);
    m_deleteButton->SetGeometry(CKvRect{width - 19, 2, width - 2, 19}, true);
    if (width < CKvTimelineEditor::kAxisLeft) return;
    PlaceSideWindows();
    for (const auto& track : m_tracks) track->Relayout();
    UpdateHeads(false);
}

void CKvTimelineView::LayoutTracks() {
    std::int32_t y = kTrackTop - std::int32_t(m_scrollBar->IsVisible() ? m_scrollBar->GetPosition() : 0);
    const std::int32_t right = GetTrackAreaRight();
    for (auto it = m_tracks.rbegin(); it != m_tracks.rend(); ++it) {
        CKvTrackView& track = **it;
        const bool marker = track.GetViewKind() == EKvTrackViewKind::GroupMarker;
        if (marker) y += 4;
        const std::int32_t height = track.Height();
        const CKvRect& rect = track.GetRect();
        if (rect.top != y || rect.right != right || rect.left != 0)
            track.SetGeometry(CKvRect{0, y, right, y + height}, true);
        if (&track == m_editor.GetCurrentTrackView()) track.BringToFront();
        y += height - 1;
        if (marker) y += 4;
    }
}

std::int32_t CKvTimelineView::GetTrackAreaRight() const {
    if (m_brackets != nullptr && m_brackets->IsVisible()) return m_brackets->GetRect().left;
    if (m_scrollBar != nullptr && m_scrollBar->IsVisible()) return m_scrollBar->GetRect().left;
    return Width();
}

void CKvTimelineView::OnScrollBarChanged(CKvWindow* scrollBar) {
    if (scrollBar == m_scrollBar) LayoutTracks();
}

void CKvTimelineView::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    const CKvRect& r = paintRect;
    const bool thumbnails = ShowsThumbnails();
    scope.FillRect(r, kFrameColour, false);
    scope.DrawHLine({r.left + 1, r.top + 1}, r.Width() - 2, kHighlightLine, false);
    const std::uint32_t panel = CKvUIPreferences::Instance().GetThemeColour(1);
    scope.FillRect(CKvRect{r.left + 1, r.top + 2, r.right - 1, r.top + kHeaderHeight}, panel != 0 ? panel : 0xff2d2d2du,
                   false);
    CKvFont& font = WidgetText::Font();
    const CKvString& name = m_timeline->GetTitle();
    const CKvTextSize size = font.MeasureText(name.GetText(), 12.0f);
    const std::int32_t labelWidth = std::max<std::int32_t>(size.width, 60);
    const std::int32_t labelHeight = std::max<std::int32_t>(size.height, 21);
    m_nameRect = CKvRect{99, 11 - labelHeight / 2, 99 + labelWidth, 11 - labelHeight / 2 + labelHeight};
    const std::uint32_t text = (CKvUIPreferences::Instance().GetThemeColour(3) & 0x00ffffffu) | 0x80000000u;
    scope.DrawTextClipped(name.GetText(), {r.left + 99, r.top + 11},
                          CKvRect{r.left + 99, r.top + 2, r.right - 22, r.top + kHeaderHeight}, font, 12.0f, text, 0, 2,
                          nullptr);
    scope.DrawHLine({r.left, r.top + kHeaderHeight}, r.Width(), kFrameColour, false);
    scope.FillRect(CKvRect{r.left + 1, r.top + 23, r.right - 1, r.bottom - 1}, kBodyColour, false);
    scope.DrawHLine({r.left, r.top + 25}, r.Width(), kFrameColour, false);
    const std::int32_t stripTop = (r.bottom - 1) - (thumbnails ? 36 : 14) - 5;
    scope.DrawHLine({r.left, stripTop}, r.Width(), kFrameColour, false);
    if (thumbnails) m_thumbnails->Paint(scope, r);
    if (m_tracks.empty()) {
        const CKvString none = Tr("$$$/Timeline/Labels/NoTrack=No tracks");
        const CKvTextSize noneSize = font.MeasureText(none.GetText(), 10.0f);
        scope.DrawText(none.GetText(), {r.left + (r.Width() - std::int32_t(noneSize.width)) / 2, r.top + 33 - 6}, font,
                       10.0f, 0xff808080u);
        return;
    }
    const std::int32_t insetTop = r.top + 25;
    const std::int32_t insetBottom = r.bottom - (thumbnails ? 41 : 19);
    bool afterMarker = false;
    for (const auto& track : m_tracks) {
        const CKvRect tr = track->GetRect();
        const std::int32_t top = r.top + tr.top;
        const std::int32_t bottom = r.top + tr.bottom;
        if (track->GetViewKind() == EKvTrackViewKind::PanScan) {
            scope.BlendFillRect(CKvRect{r.left + tr.left + 1, std::max(top + 2, insetTop), r.left + tr.right + 1,
                                        std::min(bottom, insetBottom)},
                                kPanScanTint, false);
            continue;
        }
        if (track->GetViewKind() == EKvTrackViewKind::GroupMarker) {
            afterMarker = true;
            continue;
        }
        if (bottom >= insetTop && bottom < insetBottom)
            scope.DrawHLine({r.left, bottom}, r.Width(), kFrameColour, false);
        if (afterMarker && top + 1 >= insetTop && top + 1 < insetBottom)
            scope.DrawHLine({r.left, top + 1}, r.Width(), kFrameColour, false);
    }
}

bool CKvTimelineView::OnEvent(CKvEvent& event) {
    if (event.IsKindOf<CKvButtonEvent>()) {
        const auto& click = static_cast<const CKvButtonEvent&>(event);
        if (click.kind != EButtonEventKind::Click) return true;
        if (click.source == m_lockButton) {
            OnLockToggled();
        } else if (click.source == m_deleteButton) {
            AskDelete();
        } else if (click.source == m_thumbnailsButton) {
            OnThumbnailsToggled();
        } else {
            return false;
        }
        return true;
    }
    if (event.IsKindOf<CKvValueChangedEvent>()) {
        const auto& edit = static_cast<const CKvValueChangedEvent&>(event);
        if (edit.source != m_nameEditor) return false;
        CommitName(edit.committed && !edit.escaped);
        return true;
    }
    if (event.IsKindOf<CKvDialogResultEvent>()) {
        const auto& result = static_cast<const CKvDialogResultEvent&>(event);
        if (result.code == EDialogResult::Yes) DeleteTimeline();
        return true;
    }
    if (event.IsKindOf<CKvMenuSelectEvent>()) {
        const auto& choice = static_cast<const CKvMenuSelectEvent&>(event);
        if (!m_reconformMenu || choice.menu != m_reconformMenu.get()) return false;
        if (choice.kind == EMenuSelectKind::ItemChosen) ChooseReconformItem(choice.index);
        return true;
    }
    if (event.IsKindOf<CKvMessageEvent>()) {
        const auto& message = static_cast<const CKvMessageEvent&>(event);
        if (message.IsNamed("Thumbnail")) {
            Invalidate();
            return true;
        }
        return false;
    }
    if (!event.IsKindOf<CKvMouseEvent>()) return false;
    auto& mouse = static_cast<CKvMouseEvent&>(event);
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    const std::int32_t hidden = ShowsThumbnails() ? 0 : 22;
    switch (mouse.kind) {
        case EMouseKind::LeftPress:
            if (m_editor.GetSelectedTimelineView() != this) m_editor.SelectClip(this, nullptr);
            if (local.y < 21) {
                m_resizing = true;
                m_pressPoint = local;
                m_heightAtPress = Height();
                SetCapture(true);
            } else if (local.y > Height() + hidden - 36) {
                if (CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine()) engine->Seek(m_editor.XToFrame(local.x));
            }
            return true;
        case EMouseKind::Move:
            if (m_resizing) {
                const std::int32_t minimum = ShowsThumbnails() ? 99 : 77;
                std::int32_t height = std::max(m_heightAtPress + m_pressPoint.y - local.y, minimum);
                if (height >= kMaxPreferredHeight) height = INT_MAX;
                if (height != m_timeline->GetGuiHeight()) {
                    m_timeline->SetGuiHeight(height);
                    m_element.Invalidate();
                }
            }
            return true;
        case EMouseKind::LeftRelease:
            m_resizing = false;
            ReleaseCapture();
            return true;
        case EMouseKind::RightPress:
            OpenReconformMenu(local);
            return true;
        case EMouseKind::Leave:
        case EMouseKind::LeaveAncestor:
            delete m_dropMarker;
            m_dropMarker = nullptr;
            return true;
        case EMouseKind::LeftDoubleClick:
            if (RectContains(m_nameRect, local)) {
                m_nameEditor->SetGeometry(
                    CKvRect{m_nameRect.left - 1, m_nameRect.top - 1, m_nameRect.right - 1, m_nameRect.bottom - 1},
                    true);
                m_nameEditor->SetText(m_timeline->GetTitle(), false);
                m_nameEditor->SetVisible(true);
                if (GetQueue() != nullptr) GetQueue()->SetFocus(m_nameEditor);
            }
            return true;
        // The middle button and the wheel go on to the editor, which scrolls, zooms and steps over its views.
        case EMouseKind::MiddlePress:
        case EMouseKind::MiddleRelease:
        case EMouseKind::Wheel:
            return false;
        default:
            return true;
    }
}

void CKvTimelineView::CommitName(bool confirmed) {
    const CKvString text = m_nameEditor->GetText();
    if (confirmed && !text.IsEmpty() && text != m_timeline->GetTitle()) {
        // The name is saved with the timeline: a step of its own, as the switches are.
        std::optional<CKvPlaybackEditLock> edit;
        OpenSwitchStep(edit, true, "$$$/Timeline/UndoEntries/RenameTimeline=Rename timeline");
        // Pictures already cached carry the timeline's name for the overlays: they take the new one.
        if (CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine()) {
            const CKvString key("TimeLine.Name");
            engine->GetFrameCache().InvalidateReels(CKvProperty(key, m_timeline->GetTitle()), CKvProperty(key, text));
        }
        m_timeline->SetTitle(text);
        Invalidate();
    }
    m_nameEditor->ReleaseFocus();
    m_nameEditor->SetVisible(false);
}

void CKvTimelineView::SetLocked(bool locked) {
    if (SetCheckedQuietly(*m_lockButton, locked)) OnLockToggled();
}

void CKvTimelineView::SetThumbnailsShown(bool on) {
    if (SetCheckedQuietly(*m_thumbnailsButton, on)) OnThumbnailsToggled();
}

bool CKvTimelineView::SetCheckedQuietly(CKvButton& button, bool on) {
    if (button.IsChecked() == on) return false;
    button.SetChecked(on, false);
    return true;
}

void CKvTimelineView::OpenSwitchStep(std::optional<CKvPlaybackEditLock>& edit, bool changes, const char* name) const {
    // The file keeps the timeline's switches, so each change is an undo step of its own: outside the history, an
    // undo of an earlier step would give the timeline back the switch it had then.
    if (CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine(); engine != nullptr && changes)
        edit.emplace(*engine, Tr(name));
}

void CKvTimelineView::OnLockToggled() {
    const bool on = m_lockButton->IsChecked();
    std::optional<CKvPlaybackEditLock> edit;
    OpenSwitchStep(edit, on != m_timeline->IsLocked(),
                   on ? "$$$/Timeline/UndoEntries/LockTimeline=Lock timeline"
                      : "$$$/Timeline/UndoEntries/UnlockTimeline=Unlock timeline");
    m_timeline->SetLocked(on);
    m_deleteButton->SetEnabled(!m_timeline->IsLocked());
    UpdateLockState();
    if (m_editor.GetHost() != nullptr) m_editor.GetHost()->RefreshClipEditors();
}

void CKvTimelineView::OnThumbnailsToggled() {
    const bool on = m_thumbnailsButton->IsChecked();
    std::optional<CKvPlaybackEditLock> edit;
    OpenSwitchStep(edit, on != m_timeline->HasThumbnails(),
                   on ? "$$$/Timeline/UndoEntries/ShowThumbnails=Show thumbnails"
                      : "$$$/Timeline/UndoEntries/HideThumbnails=Hide thumbnails");
    m_timeline->SetThumbnails(on);
    if (!on) m_thumbnails->RequestStop();
    m_element.Invalidate();
}

void CKvTimelineView::UpdateLockState() {
    for (const auto& track : m_tracks) track->UpdateStates();
}

void CKvTimelineView::AskDelete() {
    GetChildren().ShowMessageDialog(
        this, Tr("$$$/Timeline/WarningWindow/Title/DeleteTimeline=Delete Timeline"),
        Tr("$$$/Timeline/WarningWindow/Text/DeleteTimeline=Do you really want to delete the timeline?"),
        EDialogButton::Yes | EDialogButton::No, 300);
}

void CKvTimelineView::DeleteTimeline() {
    CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine();
    if (engine == nullptr) return;
    CKvPlaybackEditLock edit(*engine, Tr("$$$/Timeline/UndoEntries/DeleteTimeline=Delete timeline"));
    m_editor.CloseTimelineView(this);
}

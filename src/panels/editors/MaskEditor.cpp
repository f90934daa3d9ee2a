#include "panels/editors/MaskEditor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "composition/Composition.h"
#include "core/Clock.h"
#include "core/Dictionary.h"
#include "grading/Keyframed.h"
#include "grading/Mask.h"
#include "grading/MaskContour.h"
#include "grading/TransformGizmo.h"
#include "media/assets/Asset.h"
#include "panels/editors/FalloffIndicator.h"
#include "panels/editors/MaskEditorShared.h"
#include "panels/editors/MaskTrackingWorker.h"
#include "panels/editors/ViewerPicture.h"
#include "panels/timeline/TimelineEditor.h"
#include "playback/PlaybackEngine.h"
#include "timeline/Timeline.h"
#include "timeline/clips/MaskHolder.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/Slider.h"

using namespace mask_editor;

CKvMaskEditor::CKvMaskEditor(CKvWindowContainer* parent, IKvClipEditorHost& host)
    : CKvClipEditorPanel(parent, host, {0, 0, 21, 21}, {.visible = true, .noSurface = false}, CKvString()) {
    SetBackground(0xFF1C1C1Cu);
    if (CKvDisplayBlitter* display = FindDisplay())
        m_displayHook = std::make_unique<CKvEditorDisplayHook>(*display, [this] { OnDisplayUpdated(); });
    CreateControls();
    PlaceControls();
    SetClip(nullptr);
}

CKvMaskEditor::~CKvMaskEditor() {
    // The worker goes first: its thread is stopped and joined before anything it reports to does.
    m_tracker.reset();
    if (m_tracking) FinishTracking();
    if (m_buttonDown) EndDrag();
    if (CKvDisplayBlitter* display = FindDisplay()) {
        if (display->GetMaskOverlay() == m_mask) display->SetMaskOverlay(nullptr, false);
        if (m_gizmoShown) display->SetGizmo(nullptr);
        display->SetEditorMarks({});
    }
}

void CKvMaskEditor::SetClock(CKvClock& clock) {
    m_merge.SetClock(clock);
}

// ---- Controls ----------------------------------------------------------------------------------------------------

void CKvMaskEditor::CreateControls() {
    CKvWindowContainer* children = &GetChildren();
    const auto place = [&](CKvWindow* window, const CKvRect& rect) { m_placed.push_back({window, rect}); };
    const struct {
        CKvRect rect;
        const char* icon;
        const char* text;
        bool toggle;
        const char* tooltip;
    } buttons[kButtonCount] = {
        {{0, 40, 21, 61},
         "MaskIconCircle",
         nullptr,
         false,
         "$$$/MaskEditor/Buttons/CircularMask/Tooltip=Circular Mask"},
        {{21, 40, 42, 61}, "MaskIconSquare", nullptr, false, "$$$/MaskEditor/Buttons/SquareMask/Tooltip=Square Mask"},
        {{42, 40, 63, 61},
         "MaskIconVignette",
         nullptr,
         false,
         "$$$/MaskEditor/Buttons/VignetteMask/Tooltip=Vignette Mask"},
        {{63, 40, 113, 61},
         nullptr,
         "$$$/MaskEditor/Buttons/Empty=Empty",
         false,
         "$$$/MaskEditor/Buttons/Empty/Tooltip=Empty mask"},
        {{0, 81, 21, 102}, "MaskEdit", nullptr, true, "$$$/MaskEditor/Buttons/EditTool/Tooltip=Select and edit points"},
        {{21, 81, 42, 102}, "MaskAddPoint", nullptr, true, "$$$/MaskEditor/Buttons/AddPoint/Tooltip=Add points"},
        {{42, 81, 63, 102},
         "MaskDeletePoint",
         nullptr,
         false,
         "$$$/MaskEditor/Buttons/DeletePoint/Tooltip=Delete points"},
        {{63, 81, 113, 102},
         nullptr,
         "$$$/MaskEditor/Buttons/Clear=Clear",
         false,
         "$$$/MaskEditor/Buttons/Clear/Tooltip=Delete all points"},
        {{0, 122, 21, 143},
         "MaskPointToCorner",
         nullptr,
         false,
         "$$$/MaskEditor/Buttons/CornerNode/Tooltip=Make selected points corners"},
        {{21, 122, 42, 143},
         "MaskPointToSpline",
         nullptr,
         false,
         "$$$/MaskEditor/Buttons/SplineNode/Tooltip=Make selected points spline"},
        {{42, 122, 63, 143},
         "MaskPointToSmoothSpline",
         nullptr,
         false,
         "$$$/MaskEditor/Buttons/SmoothSpline/Tooltip=Make selected points smooth spline"},
        {{0, 163, 21, 184}, "MaskWidget", nullptr, true, "$$$/MaskEditor/Buttons/Widget/Tooltip=Show widget"},
    };
    for (std::uint32_t i = 0; i < kButtonCount; ++i) {
        CKvButtonOptions options;
        if (buttons[i].icon != nullptr) options.iconName = CKvString(buttons[i].icon);
        if (buttons[i].text != nullptr) options.text = Tr(buttons[i].text);
        options.toggle = buttons[i].toggle;
        options.commandTarget = this;
        m_buttons[i] = new CKvButton(children, buttons[i].rect, options);
        m_buttons[i]->SetToolTip(Tr(buttons[i].tooltip));
        place(m_buttons[i], buttons[i].rect);
    }
    m_buttons[EditTool]->SetChecked(true, false);
    m_buttons[WidgetButton]->SetChecked(true, false);

    m_pointType = new CKvDropDown(children, {0, 204, 90, 225}, true, false, CKvString(), 1, this);
    (void)m_pointType->AddItem(Tr("$$$/MaskEditor/Dropdowns/PointType/Any=Any"), AnyPoints);
    (void)m_pointType->AddItem(Tr("$$$/MaskEditor/Dropdowns/PointType/Inner=Inner"), InnerPoints);
    (void)m_pointType->AddItem(Tr("$$$/MaskEditor/Dropdowns/PointType/Outer=Outer"), OuterPoints);
    m_pointType->SetCurrentIndex(0, false);
    m_pointType->SetToolTip(Tr("$$$/MaskEditor/Dropdowns/PointType/Tooltip=Select only points of this type"));
    place(m_pointType, {0, 204, 90, 225});

    m_indicator = new CKvFalloffIndicator(children, {240, 81, 261, 102});
    m_indicator->SetToolTip(Tr("$$$/MaskEditor/FalloffIndicator/Tooltip=Falloff curve"));
    place(m_indicator, {240, 81, 261, 102});
    m_average =
        new CKvLabel(children, {261 + 16, 91}, 0, 2, false, Tr("$$$/MaskEditor/Labels/Average=(average)"), 10.0f);

    const auto slider = [&](const CKvRect& rect, double value, const char* tooltip) {
        CKvSliderOptions options;
        options.value = value;
        options.defaultValue = value;
        options.keyStep = 0.1;
        options.commandTarget = this;
        auto* made = new CKvSlider(children, rect, options);
        made->SetEditLimits(true, true);
        made->SetToolTip(Tr(tooltip));
        place(made, rect);
        return made;
    };
    m_exponent = slider({240, 101, 450, 122}, 1.0, "$$$/MaskEditor/Sliders/FalloffExponent/Tooltip=Falloff exponent");
    m_weight = slider({240, 142, 450, 163}, 0.5, "$$$/MaskEditor/Sliders/FalloffWeight=Falloff weight");

    m_falloffPresets = new CKvDropDown(children, {240, 204, 450, 225}, true, false, CKvString(), 1, this);
    for (const char* item : {"$$$/MaskEditor/Dropdowns/FalloffPresets/Select=- Select Preset -",
                             "$$$/MaskEditor/Dropdowns/FalloffPresets/Linear=Linear",
                             "$$$/MaskEditor/Dropdowns/FalloffPresets/Quadratic=Quadratic",
                             "$$$/MaskEditor/Dropdowns/FalloffPresets/Cubic=Cubic",
                             "$$$/MaskEditor/Dropdowns/FalloffPresets/InverseQuadratic=Inverse Quadratic",
                             "$$$/MaskEditor/Dropdowns/FalloffPresets/InverseCubic=Inverse Cubic",
                             "$$$/MaskEditor/Dropdowns/FalloffPresets/Smooth=Smooth"})
        (void)m_falloffPresets->AddItem(Tr(item));
    m_falloffPresets->SetCurrentIndex(0, false);
    place(m_falloffPresets, {240, 204, 450, 225});

    const auto sizeBox = [&](const CKvRect& rect) {
        CKvEditBoxOptions options;
        options.type = EEditValueType::Float;
        options.listener = this;
        auto* box = new CKvEditBox(children, rect, options);
        place(box, rect);
        return box;
    };
    m_width = sizeBox({550, 122, 670, 143});
    m_height = sizeBox({550, 163, 670, 184});

    CKvButtonOptions track;
    track.text = Tr("$$$/MaskEditor/Buttons/TrackObject=Track Object");
    track.commandTarget = this;
    track.visible = false;
    m_track = new CKvButton(children, {550, 204, 670, 225}, track);
    m_track->SetToolTip(Tr("$$$/MaskEditor/Buttons/TrackObject/Tooltip=Track object position"));
    place(m_track, {550, 204, 670, 225});

    const struct {
        const char* text;
        CKvPoint anchor;
        bool left;
    } labels[] = {
        {"$$$/MaskEditor/Labels/Presets=Presets", {-20, 44}, false},
        {"$$$/MaskEditor/Labels/Edit=Edit", {-20, 85}, false},
        {"$$$/MaskEditor/Labels/NodeType=Node type", {-20, 126}, false},
        {"$$$/MaskEditor/Labels/Widget=Widget", {-20, 167}, false},
        {"$$$/MaskEditor/Labels/EditContour=Edit contour", {-20, 208}, false},
        {"$$$/MaskEditor/Labels/Falloff=Falloff", {220, 85}, false},
        {"$$$/MaskEditor/Labels/Exponent=Exponent", {220, 126}, false},
        {"$$$/MaskEditor/Labels/Weight=Weight", {220, 167}, false},
        {"$$$/MaskEditor/Labels/Preset=Preset", {220, 208}, false},
        {"$$$/MaskEditor/Labels/Scale=Scale relative to:", {550, 85}, true},
        {"$$$/MaskEditor/Labels/Width=Width", {530, 126}, false},
        {"$$$/MaskEditor/Labels/Height=Height", {530, 167}, false},
    };
    for (const auto& label : labels) {
        auto* made = new CKvLabel(children, label.anchor, label.left ? 0 : 1, 3, true, Tr(label.text), 10.0f);
        m_labels.push_back({made, label.anchor, !label.left});
    }
    m_previewLabel = new CKvLabel(children, {20, 6}, 0, 3, false, Tr("$$$/MaskEditor/Labels/Preview=PREVIEW"), 14.0f);
    m_previewLabel->SetTextColour(0xFF0000FFu);
}

void CKvMaskEditor::PlaceControls() {
    for (const Placed& placed : m_placed) {
        CKvRect rect = placed.rect;
        rect.left += m_columnX;
        rect.right += m_columnX;
        placed.window->SetGeometry(rect, true);
    }
    for (const PlacedLabel& placed : m_labels)
        placed.label->Move({placed.anchor.x + m_columnX, placed.anchor.y}, placed.right ? 1 : 0, 3);
    m_average->Move({m_columnX + 261 + 16, 91}, 0, 2);
}

void CKvMaskEditor::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    const CKvRect& rect = GetRect();
    const std::int32_t centre = (rect.left + rect.right) / 2;
    const std::int32_t column = centre < 450 ? 120 : centre - 330;
    if (column == m_columnX) return;
    m_columnX = column;
    PlaceControls();
}

// ---- The clip ----------------------------------------------------------------------------------------------------

bool CKvMaskEditor::IsAvailableFor(const CKvClip& clip) const {
    return dynamic_cast<const CKvMaskHolder*>(&clip) != nullptr;
}

bool CKvMaskEditor::IsEdited() const {
    return m_mask != nullptr && !m_mask->IsEmpty();
}

void CKvMaskEditor::SetClip(CKvClip* clip) {
    if (m_buttonDown) EndDrag();
    // Tracking works on the clip it started on: another selection, or an undo that replaced the clip, ends it.
    if (m_tracking && clip != m_clip) {
        if (m_tracker) m_tracker.reset();
        FinishTracking();
    }
    CKvMaskHolder* holder = HolderOf(clip);
    m_clip = holder != nullptr ? clip : nullptr;
    // The clip's own mask object, edited in place: the timeline's keyframe strip and the undo history name it,
    // so it must not be swapped for a copy. Its data is copied on write as the undo history needs.
    m_mask = holder != nullptr ? &holder->GetHeldMask() : nullptr;
    m_maskEmpty = m_mask == nullptr || m_mask->IsEmpty();
    UpdateReferenceBoxes();
    if (m_mask != nullptr) {
        EvaluateAt(MaskTime());
        PlaceGizmo();
    }
    UpdateFalloffControls();
    UpdateControlStates();
    UpdateOverlay();
    ShowInsertionMarker(m_mask != nullptr && m_buttons[AddPointTool]->IsChecked());
    m_previewLabel->SetVisible(m_preview && m_mask != nullptr);
    m_track->SetVisible(m_clip != nullptr);
}

double CKvMaskEditor::MaskTime() const {
    if (m_mask == nullptr) return 0;
    const CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    if (m_clip == nullptr || engine == nullptr) return 0;
    if (!m_mask->HasKeyframes() && !m_autoKeyframe) {
        // A mask without keys holds its one shape from the clip's start. Its first key time then says "none".
        const double first = m_mask->FirstKeyframeTime(nullptr);
        return first == DBL_MAX ? 0 : first;
    }
    return static_cast<double>(engine->GetCurrentFrame()) - m_clip->GetPosition();
}

const CKvMaskContour* CKvMaskEditor::ActiveContour() const {
    if (m_mask == nullptr) return nullptr;
    const CKvMaskData& data = m_mask->Data();
    if (data.activeContour < 0 || data.activeContour >= static_cast<std::int32_t>(data.contours.size())) return nullptr;
    return &data.contours[static_cast<std::size_t>(data.activeContour)];
}

void CKvMaskEditor::EvaluateAt(double time) {
    m_mask->SetCurrentTime(time);
    const CKvMaskContour* active = ActiveContour();
    if (active == nullptr || std::fabs(active->GetCurrentTime() - time) <= 1e-9) return;
    if (CKvMaskContour* contour = m_mask->GetEditingContour()) contour->SetCurrentTime(time);
}

void CKvMaskEditor::RecordStep(const char* description) const {
    RecordClipEditorStep(*m_mask, description);
}

void CKvMaskEditor::OnDisplayUpdated() {
    if (m_mask == nullptr || !IsShown()) return;
    const double time = MaskTime();
    const CKvMaskContour* active = ActiveContour();
    if (std::fabs(m_mask->GetCurrentTime() - time) > 1e-9 ||
        (active != nullptr && std::fabs(active->GetCurrentTime() - time) > 1e-9)) {
        EvaluateAt(time);
        if (!m_widgetDrag) PlaceGizmo();
        UpdateFalloffControls();
    }
    UpdateControlStates();
    UpdateOverlay(false);
}

// ---- Showing the mask --------------------------------------------------------------------------------------------

void CKvMaskEditor::UpdateControlStates() {
    const CKvMaskContour* contour = ActiveContour();
    const bool editable =
        m_mask != nullptr &&
        (m_autoKeyframe || (contour != nullptr && contour->HasKeyAtCurrentTime(contour->HasSelection())));
    m_exponent->SetEnabled(editable);
    m_weight->SetEnabled(editable);
    m_falloffPresets->SetEnabled(editable);
    const bool withMask = m_mask != nullptr;
    for (const EButton button : {EditTool, AddPointTool, DeletePoints, ClearPoints, CornerNode, SplineNode, SmoothNode})
        m_buttons[button]->SetEnabled(withMask);
    m_pointType->SetEnabled(withMask);
    m_width->SetEnabled(withMask);
    m_height->SetEnabled(withMask);
}

void CKvMaskEditor::UpdateFalloffControls() {
    double exponent = 0, weight = 0.5;
    bool differ = false;
    if (const CKvMaskContour* contour = ActiveContour())
        contour->GetSelectionCentre(exponent, weight, differ, contour->HasSelection());
    m_exponent->SetValue(exponent, false, true);
    m_weight->SetValue(weight, false, true);
    m_indicator->SetValues(exponent, weight);
    m_average->SetVisible(differ);
    if (IsShown()) UpdateWidgetEnabled();
}

void CKvMaskEditor::UpdateReferenceBoxes() {
    if (m_mask == nullptr || m_mask->GetReferenceWidth() <= 1e-9 || m_mask->GetReferenceHeight() <= 1e-9) {
        m_width->SetText(CKvString(), false);
        m_height->SetText(CKvString(), false);
        return;
    }
    m_width->SetDouble(m_mask->GetReferenceWidth(), false);
    m_height->SetDouble(m_mask->GetReferenceHeight(), false);
}

const CKvMask* CKvMaskEditor::OutlinedMask() const {
    const CKvTrack* track = m_clip != nullptr && m_mask != nullptr ? m_clip->GetTrack() : nullptr;
    const IKvTrackTimeline* timeline = track != nullptr ? track->GetTimeline() : nullptr;
    const CKvMask* shown = timeline != nullptr ? timeline->GetMaskReplacement(m_mask) : nullptr;
    return shown != nullptr ? shown : m_mask;
}

void CKvMaskEditor::UpdateOverlay(bool always) {
    CKvDisplayBlitter* display = FindDisplay();
    if (display == nullptr) return;
    const bool shown = m_mask != nullptr && (IsShown() || m_showAlways);
    if (shown) {
        const CKvMask* outlined = OutlinedMask();
        if (always || display->GetMaskOverlay() != outlined || display->IsMarkingUnkeyedPoints() == m_autoKeyframe)
            display->SetMaskOverlay(outlined, !m_autoKeyframe);
    } else if (display->GetMaskOverlay() != nullptr) {
        display->SetMaskOverlay(nullptr, false);
    }
    // The widget lives in the mask's data, which an edit or an undo may replace: its address is handed over
    // again each time, and only while it can move the selected points.
    const CKvMaskContour* active = shown && IsShown() ? ActiveContour() : nullptr;
    const bool widget = active != nullptr && active->HasSelection() && m_buttons[WidgetButton]->IsChecked() &&
                        m_buttons[EditTool]->IsChecked();
    if (widget) {
        const CKvTransformGizmo* gizmo = &m_mask->GetEditingContour()->GetGizmo();
        if (always || display->GetGizmo() != gizmo) display->SetGizmo(gizmo);
    } else if (m_gizmoShown) {
        display->SetGizmo(nullptr);
    }
    m_gizmoShown = widget;
}

void CKvMaskEditor::PlaceGizmo() {
    CKvMaskContour* contour = m_mask != nullptr ? m_mask->GetEditingContour() : nullptr;
    if (contour == nullptr) return;
    const std::vector<SKvMaskVertex> shape = contour->ShapeAt(contour->GetCurrentTime());
    const bool selectedOnly = contour->HasSelection();
    double left = DBL_MAX, top = DBL_MAX, right = -DBL_MAX, bottom = -DBL_MAX;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (selectedOnly && !contour->IsSelected(i)) continue;
        left = std::min(left, shape[i].x);
        right = std::max(right, shape[i].x);
        top = std::min(top, shape[i].y);
        bottom = std::max(bottom, shape[i].y);
    }
    if (left > right) return;
    CKvMaskContourGizmo& gizmo = contour->GetGizmo();
    const double angle = gizmo.GetAngle() == DBL_MAX ? 0 : gizmo.GetAngle();
    gizmo.SetCentre({(left + right) / 2, (top + bottom) / 2}, angle);
}

void CKvMaskEditor::UpdateWidgetEnabled() {
    SetTransformWidgetEnabled(m_buttons[WidgetButton]->IsChecked() && m_buttons[EditTool]->IsChecked());
}

void CKvMaskEditor::UpdateMaskState() {
    if (m_mask == nullptr) return;
    const bool empty = m_mask->IsEmpty();
    if (empty != m_maskEmpty && m_clip != nullptr) {
        m_clip->NotifyTrack();
        if (CKvTimelineEditor* editor = m_host.GetTimelineEditor()) editor->RefreshSelectedClip();
    }
    m_maskEmpty = empty;
    m_host.UpdateEditorTabs();
}

void CKvMaskEditor::FinishEdit() {
    UpdateMaskState();
    FinishClipEditorEdit(m_clip, m_host.GetTimelineEditor());
    if (CKvPlaybackEngine* engine = m_host.GetPlaybackEngine()) {
        engine->NotifyPositionChanged(false);
        engine->SetDirty();
    }
    if (CKvDisplayBlitter* display = FindDisplay()) display->OnSourceChanged(nullptr);
    UpdateOverlay();
    RequestRedraw();
}

void CKvMaskEditor::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (m_buttonDown && !visible) EndDrag();
    if (visible) OnDisplayUpdated();
    UpdateOverlay();
    ShowInsertionMarker(visible && m_mask != nullptr && m_buttons[AddPointTool]->IsChecked());
    if (visible) UpdateWidgetEnabled();
}

void CKvMaskEditor::OnShown(bool shown) {
    if (!shown && m_buttonDown) EndDrag();
    if (shown) OnDisplayUpdated();
    UpdateOverlay();
}

void CKvMaskEditor::OnStateRestored(IKvSharedDataHolder* object) {
    if (ClipGoneWithRestore(m_clip, object, m_host.GetPlaybackEngine())) {
        // The clip and its mask went with the composition an undo replaced; the host hands the new clip.
        if (m_tracking) {
            m_tracker.reset();
            FinishTracking();
        }
        m_clip = nullptr;
        m_mask = nullptr;
        SetClip(nullptr);
        m_host.UpdateEditorTabs();
        return;
    }
    if (m_mask == nullptr || object != static_cast<IKvSharedDataHolder*>(m_mask)) return;
    // An undo or redo of the mask while it is tracked puts back a state the tracking's step does not follow: the
    // keys of the steps still to come would be kept by no step.
    if (m_tracking) {
        m_tracker.reset();
        FinishTracking();
    }
    SetClip(m_clip);
    FinishEdit();
}

void CKvMaskEditor::SetShowMaskAlways(bool on) {
    m_showAlways = on;
    UpdateOverlay();
}

void CKvMaskEditor::SetPreview(bool on) {
    if (on == m_preview) return;
    m_preview = on;
    m_previewLabel->SetVisible(on && m_mask != nullptr);
    Invalidate();
}

void CKvMaskEditor::SetAutoKeyframe(bool on) {
    m_autoKeyframe = on;
    if (CKvDisplayBlitter* display = FindDisplay(); display != nullptr && display->GetMaskOverlay() == OutlinedMask())
        display->SetMaskOverlay(OutlinedMask(), !on);
    UpdateControlStates();
}

// ---- Edits -------------------------------------------------------------------------------------------------------

void CKvMaskEditor::KeyConsideredPoints() {
    CKvMaskContour& contour = m_mask->EditActiveContour();
    contour.SetCurrentTime(m_mask->GetCurrentTime());
    if (!contour.HasKeyAtCurrentTime(contour.HasSelection())) contour.SyncToShapeTime(contour.HasSelection());
}

void CKvMaskEditor::InsertPresetKeyframe(std::int32_t preset) {
    static const std::array<CKvString, 4> names{
        Tr("$$$/MaskEditor/MaskPreset/Empty=empty"), Tr("$$$/MaskEditor/MaskPreset/Square=square"),
        Tr("$$$/MaskEditor/MaskPreset/Circle=circle"), Tr("$$$/MaskEditor/MaskPreset/Vignette=vignette")};
    if (m_mask == nullptr || preset < 0 || preset > 3) return;
    CKvString description;
    description.Format(Tr("$$$/MaskEditor/UndoEntries/InsertMaskPreset=Insert %s preset keyframe").GetText(),
                       names[static_cast<std::size_t>(preset)].GetText());
    RecordClipEditorStep(*m_mask, description.GetText());
    const double time = MaskTime();
    EvaluateAt(time);
    if (m_mask->GetReferenceWidth() <= 1e-9 || m_mask->GetReferenceHeight() <= 1e-9) {
        SKvViewerPicture picture;
        if (CKvDisplayBlitter* display = FindDisplay(); display != nullptr && FindViewerPicture(*display, picture))
            EnsureReferenceSize(picture);
    }
    CKvMaskContour& contour = m_mask->EditActiveContour();
    contour.SetCurrentTime(time);
    (void)contour.SetPointPositions(preset, m_mask->GetReferenceWidth(), m_mask->GetReferenceHeight());
    contour.RebuildCurrentShape();
    PlaceGizmo();
    UpdateFalloffControls();
    FinishEdit();
}

void CKvMaskEditor::ResetMask() {
    if (m_mask == nullptr) return;
    RecordStep("$$$/MaskEditor/UndoEntries/Reset=Reset mask");
    // The reference size lies outside the undo step's state: it stays, so that the shapes an undo brings back keep
    // the size they were drawn at.
    const double width = m_mask->GetReferenceWidth(), height = m_mask->GetReferenceHeight();
    m_mask->Clear();
    m_mask->SetReferenceSize(width, height);
    UpdateFalloffControls();
    FinishEdit();
}

void CKvMaskEditor::RecordKeyframe() {
    if (m_mask == nullptr) return;
    RecordStep("$$$/MaskEditor/UndoEntries/RecordKeyframe=Record mask keyframe");
    const CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    const double time = engine != nullptr && m_clip != nullptr
                            ? static_cast<double>(engine->GetCurrentFrame()) - m_clip->GetPosition()
                            : 0;
    EvaluateAt(time);
    CKvMaskContour& contour = m_mask->EditActiveContour();
    contour.SetCurrentTime(time);
    contour.SyncToShapeTime(contour.HasSelection());
    if (CKvTimelineEditor* editor = m_host.GetTimelineEditor()) editor->RefreshSelectedClip();
    FinishEdit();
}

void CKvMaskEditor::DeleteKeyframes() {
    if (m_mask == nullptr) return;
    RecordStep("$$$/MaskEditor/UndoEntries/DeleteKeyframe=Delete mask keyframe(s)");
    IKvKeyframeListener* listener = m_mask->GetListener();
    if (listener != nullptr && listener->HasSelection()) {
        listener->DeleteSelected();
    } else {
        CKvMaskContour& contour = m_mask->EditActiveContour();
        contour.SetSmooth(contour.HasSelection());
    }
    if (CKvTimelineEditor* editor = m_host.GetTimelineEditor()) editor->RefreshSelectedClip();
    FinishEdit();
}

void CKvMaskEditor::DeleteAnimation() {
    if (m_mask == nullptr) return;
    RecordStep("$$$/MaskEditor/UndoEntries/DeleteAnimation=Delete mask animation");
    CKvMaskContour& contour = m_mask->EditActiveContour();
    contour.AddShapeKeyframe(contour.HasSelection());
    if (CKvTimelineEditor* editor = m_host.GetTimelineEditor()) editor->RefreshSelectedClip();
    FinishEdit();
}

void CKvMaskEditor::KeyframesFromSceneChanges() {
    auto* shot = dynamic_cast<CKvShotClip*>(m_clip);
    if (m_mask == nullptr || shot == nullptr) return;
    CKvAsset* asset = shot->GetReelAsset(false);
    if (asset == nullptr || !asset->LoadSceneChanges()) return;
    RecordStep("$$$/MaskEditor/UndoEntries/KeyframesFromSceneChange=Mask keyframes from scene changes");
    const double remembered = m_mask->GetCurrentTime();
    const std::int32_t first = asset->IndexToFrameNumber(0);
    for (std::int32_t frame = shot->GetSourceIn(); frame <= shot->GetSourceOut(); ++frame) {
        const std::int32_t index = frame - first;
        if (index < 0 || index >= asset->GetFrameCount() || (index != 0 && !asset->IsCut(index))) continue;
        EvaluateAt(shot->ReelIndexToClipFrame(index));
        KeyConsideredPoints();
    }
    EvaluateAt(remembered);
    if (CKvTimelineEditor* editor = m_host.GetTimelineEditor()) editor->RefreshSelectedClip();
    FinishEdit();
}

void CKvMaskEditor::SetFalloff(double exponent, double weight) {
    CKvMaskContour& contour = m_mask->EditActiveContour();
    (void)contour.ScaleRotateSelection(exponent, weight, contour.HasSelection(), m_autoKeyframe);
    m_indicator->SetValues(exponent, weight);
    m_falloffPresets->SetCurrentIndex(0, false);
}

void CKvMaskEditor::EditFromControlPanel(std::int32_t operation, double x, double y, bool flag) {
    if (m_mask == nullptr || m_mask->IsEmpty()) return;
    // The widget transforms the picked points (every point while keys are made automatically): with none picked
    // nothing would change, and no step is recorded for it.
    const CKvMaskContour* active = ActiveContour();
    if (active == nullptr || (!active->HasSelection() && !m_autoKeyframe)) return;
    CKvDisplayBlitter* display = FindDisplay();
    SKvViewerPicture picture;
    if (display == nullptr || !FindViewerPicture(*display, picture)) return;
    if (m_merge.NeedsStep(m_mask)) {
        RecordStep("$$$/MaskEditor/UndoEntries/ExternalHWEditing=Mask editing (external hardware)");
        m_merge.Noted();
    }
    if (operation != CKvTransformGizmo::CmdRotate) {
        EnsureReferenceSize(picture);
        x *= m_mask->GetReferenceWidth() / picture.rect.Width();
        y *= m_mask->GetReferenceHeight() / picture.rect.Height();
    }
    CKvMaskContour& contour = m_mask->EditActiveContour();
    contour.GetGizmo().ApplyCommand(operation, x, y, flag, contour.HasSelection(), m_autoKeyframe);
    FinishEdit();
}

bool CKvMaskEditor::OnEvent(CKvEvent& event) {
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        if (button->kind != EButtonEventKind::Click) return true;
        const auto is = [&](EButton which) { return button->source == m_buttons[which]; };
        if (is(EditTool) || is(AddPointTool)) {
            m_buttons[EditTool]->SetChecked(is(EditTool), false);
            m_buttons[AddPointTool]->SetChecked(is(AddPointTool), false);
            if (is(AddPointTool) && m_mask != nullptr) {
                if (CKvMaskContour* contour = m_mask->GetEditingContour()) contour->SelectAll(false);
            }
            ShowInsertionMarker(is(AddPointTool));
            UpdateWidgetEnabled();
            UpdateOverlay();
        } else if (is(WidgetButton)) {
            UpdateWidgetEnabled();
        } else if (is(CircleButton)) {
            InsertPresetKeyframe(Circle);
        } else if (is(SquareButton)) {
            InsertPresetKeyframe(Square);
        } else if (is(VignetteButton)) {
            InsertPresetKeyframe(Vignette);
        } else if (is(EmptyButton)) {
            InsertPresetKeyframe(Empty);
        } else if (button->source == m_track) {
            TrackObject();
        } else if (m_mask != nullptr && (is(CornerNode) || is(SplineNode) || is(SmoothNode))) {
            RecordStep(is(CornerNode) ? "$$$/MaskEditor/UndoEntries/PointToCorner=Mask point(s) to corner"
                       : is(SplineNode)
                           ? "$$$/MaskEditor/UndoEntries/PointToSpline=Mask point(s) to spline"
                           : "$$$/MaskEditor/UndoEntries/PointToSmoothSpline=Mask point(s) to smooth spline");
            (void)m_mask->EditActiveContour().ApplySelectionEdit(!is(CornerNode), is(SmoothNode), m_autoKeyframe);
            FinishEdit();
        } else if (m_mask != nullptr && (is(ClearPoints) || is(DeletePoints))) {
            RecordStep(is(ClearPoints) ? "$$$/MaskEditor/UndoEntries/DeleteAllPoints=Delete all mask points"
                                       : "$$$/MaskEditor/UndoEntries/DeletePoint=Delete mask point(s)");
            CKvMaskContour& contour = m_mask->EditActiveContour();
            if (is(ClearPoints)) contour.SelectAll(true);
            contour.DeleteSelected();
            m_falloffPresets->SetCurrentIndex(0, false);
            UpdateFalloffControls();
            FinishEdit();
        }
        return true;
    }
    if (const auto* slider = dynamic_cast<const CKvSliderEvent*>(&event)) {
        if (m_mask == nullptr || (slider->source != m_exponent && slider->source != m_weight)) return true;
        // A change after the history moved (an undo took the drag's step back) records anew.
        const bool change = slider->kind == ESliderEventKind::Change;
        if (slider->kind == ESliderEventKind::Begin || (change && !m_falloffStep.Joins())) {
            RecordStep("$$$/MaskEditor/UndoEntries/SetFalloff=Set mask falloff");
            m_falloffStep.Note();
        }
        if (change) {
            SetFalloff(m_exponent->GetValue(), m_weight->GetValue());
            FinishEdit();
        }
        return true;
    }
    if (const auto* drop = dynamic_cast<const CKvDropDownEvent*>(&event)) {
        if (drop->kind == EDropDownEventKind::SelectionChanged && drop->source == m_falloffPresets && drop->index > 0 &&
            drop->index <= static_cast<std::int32_t>(kFalloffPresets.size()) && m_mask != nullptr) {
            RecordStep("$$$/MaskEditor/UndoEntries/FalloffFromPreset=Set mask falloff (from preset)");
            const auto& [exponent, weight] = kFalloffPresets[static_cast<std::size_t>(drop->index - 1)];
            SetFalloff(exponent, weight);
            UpdateFalloffControls();
            FinishEdit();
        }
        return true;
    }
    if (const auto* value = dynamic_cast<const CKvValueChangedEvent*>(&event)) {
        if (value->source != m_width && value->source != m_height) return false;
        // The reference size is the mask's own setting, outside the undo history.
        if (m_mask != nullptr) {
            m_mask->SetReferenceSize(m_width->GetValue().GetDouble(0), m_height->GetValue().GetDouble(0));
            FinishEdit();
        }
        return true;
    }
    if (const auto* message = dynamic_cast<const CKvMessageEvent*>(&event); message && message->target == this) {
        if (!message->IsNamed(kTrackedMessage)) return false;
        OnTrackingStep(*message);
        return true;
    }
    if (const auto* mouse = dynamic_cast<const CKvMouseEvent*>(&event); mouse && mouse->target == this)
        return HandleViewerMouse(*mouse);
    return CKvWindow::OnEvent(event);
}

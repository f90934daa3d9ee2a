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

// ---- Editing in the viewer ---------------------------------------------------------------------------------------

int CKvMaskEditor::PointFilter(bool alt) const {
    return alt ? OuterPoints : static_cast<int>(m_pointType->GetCurrentData());
}

void CKvMaskEditor::EnsureReferenceSize(const SKvViewerPicture& picture) {
    if (m_mask->GetReferenceWidth() > 1e-9 && m_mask->GetReferenceHeight() > 1e-9) return;
    m_mask->SetReferenceSize(picture.displayWidth, picture.displayHeight);
    UpdateReferenceBoxes();
}

void CKvMaskEditor::ShowRubberBand(bool shown) {
    CKvDisplayBlitter* display = FindDisplay();
    if (display == nullptr) return;
    CKvDisplayBlitter::EditorMarks marks = display->GetEditorMarks();
    marks.centreCross = false;
    marks.marker = shown ? CKvRect{std::min(m_band.left, m_band.right), std::min(m_band.top, m_band.bottom),
                                   std::max(m_band.left, m_band.right) + 1, std::max(m_band.top, m_band.bottom) + 1}
                         : CKvRect::Empty();
    display->SetEditorMarks(std::move(marks));
}

void CKvMaskEditor::ShowInsertionMarker(bool shown) {
    CKvDisplayBlitter* display = FindDisplay();
    if (display == nullptr) return;
    CKvDisplayBlitter::EditorMarks marks = display->GetEditorMarks();
    marks.trackingPoints.clear();
    marks.selectedPoint = -1;
    if (shown) marks.trackingPoints.push_back(m_marker);
    display->SetEditorMarks(std::move(marks));
}

void CKvMaskEditor::EndDrag() {
    const bool wasDown = m_buttonDown;
    const bool widget = m_widgetDrag;
    m_buttonDown = m_pointDrag = m_tangentDrag = m_widgetDrag = false;
    if (!widget) PlaceGizmo();
    ShowRubberBand(false);
    if (!wasDown) return;
    if (CKvPlaybackEngine* engine = m_host.GetPlaybackEngine()) engine->RemoveStatusFlag(false);
    FinishEdit();
}

void CKvMaskEditor::StartPointDrag(CKvMaskContour& contour, double x, double y, double radius, int filter) {
    if (contour.HitTestPoint(x, y, radius, filter, true)) {
        RecordStep("$$$/MaskEditor/UndoEntries/PointEditing=Mask point editing");
        m_pointDrag = true;
    } else if (contour.HitTestOutline(x, y, radius, filter)) {
        RecordStep("$$$/MaskEditor/UndoEntries/TangentEditing=Mask tangent editing");
        m_tangentDrag = true;
    } else {
        (void)contour.SelectNear(x, y, radius, 0, filter);
        if (contour.HasSelection()) {
            RecordStep("$$$/MaskEditor/UndoEntries/PointEditing=Mask point editing");
            m_pointDrag = true;
        }
        m_falloffPresets->SetCurrentIndex(0, false);
        UpdateFalloffControls();
    }
}

bool CKvMaskEditor::HandleViewerMouse(const CKvMouseEvent& event) {
    // A drag ends at its release whatever the viewer shows by then, so that the capture and the engine's hold go.
    const bool release = event.Is(EMouseKind::LeftRelease);
    if (!IsShown() || m_mask == nullptr) {
        if (release && m_buttonDown) {
            EndDrag();
            return true;
        }
        return false;
    }
    CKvDisplayBlitter* display = FindDisplay();
    SKvViewerPicture picture;
    if (display == nullptr || !FindViewerPicture(*display, picture)) {
        if (release && m_buttonDown) {
            EndDrag();
            return true;
        }
        return false;
    }
    EnsureReferenceSize(picture);
    const double unitsWide = m_mask->GetReferenceWidth(), unitsHigh = m_mask->GetReferenceHeight();
    const double px = (event.x - picture.rect.left) * unitsWide / picture.rect.Width();
    const double py = (event.y - picture.rect.top) * unitsHigh / picture.rect.Height();
    // Eight pixels of the screen, in mask units.
    const double radius = 8 * unitsWide / picture.rect.Width();
    const int filter = PointFilter(event.alt);
    const bool addTool = m_buttons[AddPointTool]->IsChecked();
    const bool editTool = m_buttons[EditTool]->IsChecked();

    if (event.Is(EMouseKind::LeftPress)) {
        // A drag whose release went elsewhere (a modal window took it) ends first: its hold on the player goes.
        if (m_buttonDown) EndDrag();
        if (CKvPlaybackEngine* engine = m_host.GetPlaybackEngine()) engine->AddStatusFlag(false);
        if (addTool) {
            RecordStep("$$$/MaskEditor/UndoEntries/AddPoint=Add mask point");
            CKvMaskContour& contour = m_mask->EditActiveContour();
            contour.SetCurrentTime(m_mask->GetCurrentTime());
            (void)contour.InsertPointNear(px, py, radius, AnyPoints);
            UpdateMaskState();
        } else if (editTool) {
            // Shift and Control make a press a selection gesture: it picks, it does not drag.
            const bool picking = event.shift || event.control;
            CKvMaskContour* contour = m_mask->GetEditingContour();
            const CKvTransformGizmo::Vec scale{picture.rect.Width() / unitsWide, picture.rect.Height() / unitsHigh};
            if (contour != nullptr && m_gizmoShown && IsTransformWidgetEnabled() &&
                contour->GetGizmo().IsOverHandle({px, py}, scale)) {
                RecordStep("$$$/MaskEditor/UndoEntries/WidgetEditing=Mask editing (widget)");
                m_mask->EditActiveContour().GetGizmo().BeginDrag({px, py}, scale);
                m_widgetDrag = true;
            } else if (contour != nullptr && !picking) {
                StartPointDrag(*contour, px, py, radius, filter);
            }
        }
        m_lastX = m_pressX = px;
        m_lastY = m_pressY = py;
        m_band = {event.x, event.y, event.x, event.y};
        m_buttonDown = true;
        if (!addTool && !m_pointDrag && !m_tangentDrag && !m_widgetDrag) ShowRubberBand(true);
        UpdateOverlay();
        RequestRedraw();
        return true;
    }
    if (event.Is(EMouseKind::Move) && m_buttonDown) {
        m_band.right = event.x;
        m_band.bottom = event.y;
        if (m_widgetDrag) {
            CKvMaskContour& contour = m_mask->EditActiveContour();
            contour.GetGizmo().HandleDrag({px, py}, event.alt, contour.HasSelection(), m_autoKeyframe);
            if (display != nullptr) display->OnSourceChanged(nullptr);
        } else if (m_pointDrag || addTool || m_tangentDrag) {
            CKvMaskContour& contour = m_mask->EditActiveContour();
            if (m_tangentDrag && !addTool && !m_pointDrag)
                contour.MoveSelection(px - m_lastX, py - m_lastY, m_autoKeyframe);
            else
                contour.MoveSelectedPoints(px - m_lastX, py - m_lastY, m_autoKeyframe);
            m_lastX = px;
            m_lastY = py;
            if (display != nullptr) display->OnSourceChanged(nullptr);
        } else {
            ShowRubberBand(true);
        }
        UpdateOverlay();
        RequestRedraw();
        return true;
    }
    if (event.Is(EMouseKind::Move) && addTool) {
        double x = px, y = py;
        if (m_mask->TransformPoint(px, py, radius, filter, x, y)) {
            m_marker = {
                static_cast<std::int32_t>(std::floor(picture.rect.Width() * (x / unitsWide) + picture.rect.left + 0.5)),
                static_cast<std::int32_t>(
                    std::floor(picture.rect.Height() * (y / unitsHigh) + picture.rect.top + 0.5))};
            ShowInsertionMarker(true);
            RequestRedraw();
        }
        return true;
    }
    if (release && m_buttonDown) {
        if (editTool && !m_pointDrag && !m_tangentDrag && !m_widgetDrag) {
            if (CKvMaskContour* contour = m_mask->GetEditingContour()) {
                const int mode = (event.shift ? 1 : 0) + (event.control ? 2 : 0);
                if (std::abs(m_band.right - m_band.left) > 1 || std::abs(m_band.bottom - m_band.top) > 1)
                    contour->SelectInRect(m_pressX, m_pressY, px, py, mode, filter);
                else
                    (void)contour->SelectNear(px, py, radius, mode, filter);
            }
            m_falloffPresets->SetCurrentIndex(0, false);
            UpdateFalloffControls();
        }
        EndDrag();
        return true;
    }
    return false;
}

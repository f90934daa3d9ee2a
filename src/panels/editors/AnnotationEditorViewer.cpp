// The annotations tab's work on the picture: the three tools under the mouse, the text editor that floats over the
// selected text note, the hover selection and the control surfaces' transforms.
#include <algorithm>
#include <cmath>
#include <utility>

#include "composition/Composition.h"
#include "composition/ScreenLayout.h"
#include "core/Clock.h"
#include "imaging/FrameBuffer.h"
#include "panels/editors/AnnotationEditor.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/DisplayBlitter.h"
#include "raster/Font.h"
#include "raster/UIPreferences.h"
#include "timeline/clips/ShotClip.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"

namespace {

constexpr double kPickPixels = 8;
constexpr std::int32_t kGripWidth = 21;
constexpr std::int32_t kMinimumBoxWidth = 120;

/// The pick radius in drawing units at the view scale: none where the scale flattens the drawing.
double PickRadius(double scale) {
    return scale != 0 ? kPickPixels / std::fabs(scale) : 0;
}

std::int32_t Round(double v) {
    return std::int32_t(std::floor(v + 0.5));
}

/// A window of the in-viewer editor: it sits in the root container, but the panel deletes it.
template <class TWindow>
class CKvPanelOwned final : public TWindow {
public:
    template <class... TArgs>
    explicit CKvPanelOwned(TArgs&&... args) : TWindow(std::forward<TArgs>(args)...) {
        this->SetHeldByOwner();
    }
};

}  // namespace

/// The handle left of the selected text note, by which it is dragged. Its drags go to the panel as the viewer's.
class CKvAnnotationTextGrip final : public CKvLabel {
public:
    CKvAnnotationTextGrip(CKvWindowContainer* parent, CKvAnnotationPanel& panel)
        : CKvLabel(parent, {0, 0}, 2, 2, false, CKvString(), 10.0f, CKvString("PanAndScanOffset")), m_panel(panel) {
        AddTypeId<CKvAnnotationTextGrip>();
        SetHeldByOwner();            // the panel deletes it
        SetMouseTransparent(false);  // a label lets clicks through; this one is held
    }

    bool OnEvent(CKvEvent& event) override {
        if (event.GetType() != EEventType::Mouse) return false;
        auto& mouse = static_cast<CKvMouseEvent&>(event);
        CKvEventQueue* queue = GetQueue();
        if (mouse.Is(EMouseKind::LeftPress)) {
            if (queue) queue->SetCapture(this, true);
            m_dragging = true;
        } else if (!m_dragging) {
            return true;
        }
        const bool release = mouse.Is(EMouseKind::LeftRelease);
        if (release) {
            if (queue) queue->ReleaseCapture(this);
            m_dragging = false;
        }
        CKvMouseEvent copy(this, mouse.kind, mouse.x, mouse.y);
        copy.onSecondaryDisplay = mouse.onSecondaryDisplay;
        copy.shift = mouse.shift;
        copy.control = mouse.control;
        copy.alt = mouse.alt;
        copy.wheelDelta = mouse.wheelDelta;
        (void)m_panel.HandleViewerMouse(copy);
        return true;
    }

private:
    CKvAnnotationPanel& m_panel;
    bool m_dragging = false;
};

void CKvAnnotationPanel::CreateTextEditor() {
    CKvWindowContainer& root = GetParent()->GetRoot();
    m_grip = new CKvAnnotationTextGrip(&root, *this);
    CKvEditBoxOptions text;
    text.visible = false;
    text.listener = this;
    text.name = CKvString("AnnotationText");
    m_textBox = new CKvPanelOwned<CKvEditBox>(&root, CKvRect{0, 0, 21, 21}, text);
    CKvButtonOptions remove;
    remove.visible = false;
    remove.iconName = CKvString("TimeLineDelete");
    remove.style = EButtonStyle::Flat;
    remove.commandTarget = this;
    m_textDelete = new CKvPanelOwned<CKvButton>(&root, CKvRect{0, 0, 21, 21}, remove);
    m_textInfo = new CKvPanelOwned<CKvLabel>(&root, CKvPoint{0, 0}, 0, 3, false, CKvString(), 10.0f);
}

void CKvAnnotationPanel::DestroyTextEditor() {
    // They live in the root container, not in ours.
    delete m_textInfo;
    delete m_textDelete;
    delete m_textBox;
    delete m_grip;
    m_textInfo = nullptr;
    m_textDelete = nullptr;
    m_textBox = nullptr;
    m_grip = nullptr;
}

bool CKvAnnotationPanel::TextBoxHasFocus() const {
    const CKvEventQueue* queue = m_textBox->GetQueue();
    return queue != nullptr && queue->GetFocus() == m_textBox;
}

CKvWindow& CKvAnnotationPanel::GetTextGrip() const {
    return *m_grip;
}

// ---- The viewer --------------------------------------------------------------------------------------------------

std::optional<SKvAnnotationViewer> CKvAnnotationPanel::FindViewer() const {
    return m_viewer ? m_viewer() : DefaultViewer();
}

std::optional<SKvAnnotationViewer> CKvAnnotationPanel::DefaultViewer() const {
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    if (engine == nullptr || !HasDisplayBlitter()) return std::nullopt;
    const CKvDisplayBlitter& display = GetDisplayBlitter();
    const CKvComposition* composition = engine->GetComposition();
    const CKvScreenLayout* layout = display.GetScreenLayout();
    if (composition == nullptr || layout == nullptr) return std::nullopt;
    const std::int32_t cell = layout->FindCell(composition->IndexOfPlayhead(composition->GetCurrentPlayhead()));
    if (cell < 0 || std::uint32_t(cell) >= display.GetViewCount()) return std::nullopt;
    const CKvDisplayBlitter::View& view = display.GetView(std::uint32_t(cell));
    if (view.image == nullptr || display.IsPlaceholder(view.image) || view.viewRect.IsEmpty()) return std::nullopt;
    // The notes are laid out on the picture the display draws them over: its output frame at the picture's size.
    SKvAnnotationViewer viewer;
    viewer.cell = view.viewRect;
    viewer.frameWidth = view.pictureSize.width > 0 ? double(view.pictureSize.width) : view.image->GetDisplayWidth();
    viewer.frameHeight = view.pictureSize.height > 0 ? double(view.pictureSize.height) : view.image->GetDisplayHeight();
    viewer.zoom = display.GetZoomX() > 0 ? display.GetZoomX() : 1.0;
    viewer.pictureArea = display.GetPictureRect();
    return viewer;
}

bool CKvAnnotationPanel::PlayheadOnShot() const {
    const CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    if (m_annotations == nullptr || !m_annotations->frameMode || m_shot == nullptr || engine == nullptr) return true;
    const std::int64_t t = std::int64_t(engine->GetCurrentFrame()) - m_shot->GetPosition();
    return t >= 0 && t < m_shot->GetDuration();
}

void CKvAnnotationPanel::CheckReferenceSize(const SKvAnnotationViewer& viewer) {
    if (m_annotations == nullptr) return;
    if (std::fabs(m_annotations->GetReferenceWidth()) >= 1e-9 && std::fabs(m_annotations->GetReferenceHeight()) >= 1e-9)
        return;
    m_annotations->MoveDrawing(viewer.frameWidth, viewer.frameHeight);
    m_widthBox->SetDouble(viewer.frameWidth, false);
    m_heightBox->SetDouble(viewer.frameHeight, false);
}

SKvVec2 CKvAnnotationPanel::ToReference(const SKvAnnotationViewer& viewer, std::int32_t x, std::int32_t y) const {
    const double w = m_annotations->GetReferenceWidth(), h = m_annotations->GetReferenceHeight();
    return {double(x - viewer.cell.left) * w / double(viewer.cell.Width()),
            double(y - viewer.cell.top) * h / double(viewer.cell.Height())};
}

std::array<double, 2> CKvAnnotationPanel::ScaleOf(const SKvAnnotationViewer& viewer) const {
    return {double(viewer.cell.Width()) / m_annotations->GetReferenceWidth(),
            double(viewer.cell.Height()) / m_annotations->GetReferenceHeight()};
}

SKvContourMapping CKvAnnotationPanel::PlaceActiveContour(const CKvRect& cell, SKvVec2 picture) const {
    const CKvAnnotation* note = ShownNote();  // read: the notes stay shared
    const SKvVec2 reference{m_annotations != nullptr ? m_annotations->GetReferenceWidth() : 0,
                            m_annotations != nullptr ? m_annotations->GetReferenceHeight() : 0};
    if (note != nullptr) return note->GetDrawing().MapActiveToView(cell, picture, reference);
    // No stroke: the reference's plain scale.
    return {{reference.x != 0 ? cell.Width() / reference.x : 1, reference.y != 0 ? cell.Height() / reference.y : 1},
            {double(cell.left), double(cell.top)}};
}

// ---- Mouse -------------------------------------------------------------------------------------------------------

bool CKvAnnotationPanel::HandleViewerMouse(const CKvMouseEvent& event) {
    const bool onGrip = event.target == static_cast<CKvEventTarget*>(m_grip);
    const bool release = event.Is(EMouseKind::LeftRelease);
    if (!IsShown() || m_annotations == nullptr) {
        // A gesture always ends with its release, whatever became of the page meanwhile.
        if (release && m_pressed) {
            EndGesture();
            return true;
        }
        return false;
    }
    const std::optional<SKvAnnotationViewer> viewer = FindViewer();
    if (!viewer || viewer->cell.IsEmpty() || !(viewer->frameWidth > 0) || !(viewer->frameHeight > 0)) {
        if (release && m_pressed) {
            EndGesture();
            return true;
        }
        return false;
    }
    FollowPlayhead();
    // Frame notes belong to the shot's frame under the playhead. With the playhead on another shot the picture
    // is not this shot's, and a note made now would land on a frame the user never saw: the viewer is not ours.
    if (!PlayheadOnShot()) {
        if (release && m_pressed) {
            EndGesture();
            return true;
        }
        return false;
    }
    CheckReferenceSize(*viewer);
    if (!(m_annotations->GetReferenceWidth() > 0) || !(m_annotations->GetReferenceHeight() > 0)) return false;
    // The edit tool works on the active contour where it is drawn; text notes and strokes being drawn lie on
    // the reference size as it stands.
    if (event.Is(EMouseKind::LeftPress))
        m_editMapping = GetTool() == ETool::Edit && !onGrip
                            ? std::optional(PlaceActiveContour(viewer->cell, {viewer->frameWidth, viewer->frameHeight}))
                            : std::nullopt;
    const SKvVec2 p = m_editMapping ? m_editMapping->Invert({double(event.x), double(event.y)})
                                    : ToReference(*viewer, event.x, event.y);

    if (event.Is(EMouseKind::LeftPress)) {
        PressInViewer(event, p, *viewer, onGrip);
        return true;
    }
    if (!m_pressed && !onGrip) {
        if (!event.Is(EMouseKind::Move)) return false;
        const ETool tool = GetTool();
        if (tool == ETool::Freehand || TextBoxHasFocus()) return true;
        const auto [s, t] = ScaleOf(*viewer);
        (void)SelectTextNoteAt(p, s, t);
        return true;
    }
    if (event.Is(EMouseKind::Move)) {
        MoveInViewer(event, p, *viewer, onGrip);
        return true;
    }
    if (release) {
        ReleaseInViewer(event, p, *viewer, onGrip);
        return true;
    }
    return false;
}

void CKvAnnotationPanel::PressInViewer(const CKvMouseEvent& event, SKvVec2 p, const SKvAnnotationViewer& viewer,
                                       bool onGrip) {
    if (!m_holdingPlayback)
        if (CKvPlaybackEngine* engine = m_host.GetPlaybackEngine()) {
            engine->AddStatusFlag(false);
            m_holdingPlayback = true;
        }
    const auto [s, t] = ScaleOf(viewer);
    const SKvVec2 scale = m_editMapping ? m_editMapping->scale : SKvVec2{s, t};
    const double radius = PickRadius(scale.x);
    const ETool tool = GetTool();
    if (onGrip) {
        Record(*m_annotations, "$$$/Annotations/UndoEntries/TextDragging=Text note dragging");
        m_annotations->MakeUnique();
    } else if (tool == ETool::Freehand) {
        // A stroke that makes the note is a change of the notes, not only of a drawing: undo takes the note away.
        const bool existed = CurrentNote(false) != nullptr;
        if (existed)
            RecordDrawing(*CurrentNote(false), "$$$/Annotations/UndoEntries/FreehandDragging=Freehand drawing");
        else
            Record(*m_annotations, "$$$/Annotations/UndoEntries/FreehandDragging=Freehand drawing");
        CKvDrawing& drawing = CurrentNote(true)->GetDrawing();
        drawing.ClearStroke();
        drawing.AddStrokePoint(p);
        if (!existed) RebuildTree();
    } else if (tool == ETool::Edit) {
        CKvAnnotation* note = CurrentNote(false);
        if (note != nullptr) {
            CKvDrawing& drawing = note->GetDrawing();
            const bool widget = m_buttons[Widget]->IsChecked();
            if (m_drawingSelected && widget && drawing.IsOverGizmo(p, scale)) {
                RecordDrawing(*note, "$$$/Annotations/UndoEntries/CurveWidget=Curve editing (widget)");
                CurrentNote(false)->GetDrawing().BeginGizmoDrag(p, scale);
                m_widgetDrag = true;
            } else if (m_drawingSelected && drawing.ActiveContour().HitPoint(p, radius, true)) {
                RecordDrawing(*note, "$$$/Annotations/UndoEntries/CurvePoint=Curve point editing");
                m_pointDrag = true;
            } else if (m_drawingSelected && drawing.ActiveContour().PickHandle(p, radius)) {
                RecordDrawing(*note, "$$$/Annotations/UndoEntries/CurveTangent=Curve tangent editing");
                m_tangentDrag = true;
            } else if (!event.shift && !event.control) {
                (void)drawing.ActiveContour().SelectNearest(p, radius, 0);
                if (drawing.HasSelection()) {
                    RecordDrawing(*note, "$$$/Annotations/UndoEntries/CurvePoint=Curve point editing");
                    m_pointDrag = true;
                    m_drawingSelected = true;
                    UpdateDrawingTools();
                }
            }
        }
    }
    m_lastPoint = p;
    m_band = {event.x, event.y, event.x, event.y};
    m_pressed = true;
    // A press of the edit tool that picked nothing starts a band that chooses points.
    if (tool == ETool::Edit && !onGrip && !m_widgetDrag && !m_pointDrag && !m_tangentDrag) ShowBand(true);
    RequestRedraw();
}

void CKvAnnotationPanel::ShowBand(bool shown) {
    if (!HasDisplayBlitter() || (!shown && !m_bandShown)) return;
    m_bandShown = shown;
    CKvDisplayBlitter::EditorMarks marks;
    if (shown)
        marks.marker = {std::min(m_band[0], m_band[2]), std::min(m_band[1], m_band[3]),
                        std::max(m_band[0], m_band[2]) + 1, std::max(m_band[1], m_band[3]) + 1};
    GetDisplayBlitter().SetEditorMarks(std::move(marks));
}

void CKvAnnotationPanel::MoveInViewer(const CKvMouseEvent& event, SKvVec2 p, const SKvAnnotationViewer& viewer,
                                      bool onGrip) {
    CKvAnnotation* note = CurrentNote(false);
    if (note == nullptr) return;
    m_band[2] = event.x;
    m_band[3] = event.y;
    if (m_bandShown) ShowBand(true);
    CKvDrawing& drawing = note->GetDrawing();
    const SKvVec2 d = p - m_lastPoint;
    if (m_widgetDrag) {
        drawing.GizmoHandleDrag(p, event.alt, drawing.HasSelection());
    } else if (m_pointDrag) {
        drawing.MoveSelectedPoints(d, true);
        m_lastPoint = p;
    } else if (m_tangentDrag) {
        drawing.DragHandle(d, true);
        m_lastPoint = p;
    } else if (onGrip) {
        if (CKvAnnotationDrawing* text = SelectedTextNote()) {
            text->x += d.x;
            text->y += d.y;
            const auto [s, t] = ScaleOf(viewer);
            const CKvPoint by{Round(d.x * s), Round(d.y * t)};
            for (CKvWindow* window : {static_cast<CKvWindow*>(m_grip), static_cast<CKvWindow*>(m_textBox),
                                      static_cast<CKvWindow*>(m_textDelete), static_cast<CKvWindow*>(m_textInfo)}) {
                const CKvRect r = window->GetRect();
                window->SetGeometry({r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}, true);
            }
            m_lastPoint = p;
            Changed();
        }
    } else if (GetTool() == ETool::Freehand) {
        drawing.AddStrokePoint(p);
    }
    RequestRedraw();
}

void CKvAnnotationPanel::ReleaseInViewer(const CKvMouseEvent& event, SKvVec2 p, const SKvAnnotationViewer& viewer,
                                         bool onGrip) {
    const ETool tool = GetTool();
    const double radius = PickRadius(m_editMapping ? m_editMapping->scale.x : ScaleOf(viewer)[0]);
    if (tool != ETool::Edit || m_widgetDrag || m_pointDrag || m_tangentDrag) {
        if (tool == ETool::Freehand && !onGrip) {
            if (CKvAnnotation* note = CurrentNote(false)) {
                CKvDrawing& drawing = note->GetDrawing();
                drawing.FinishStroke(5);
                if (m_colour) {
                    const std::array<double, 4> c = m_colour->GetColour();
                    drawing.SetLineColour({float(c[0]), float(c[1]), float(c[2]), float(c[3])});
                } else {
                    drawing.SetLineColour({1, 1, 1, 1});
                }
                const std::int32_t index = std::clamp(m_lineWeight->GetCurrentIndex(), 0, 5);
                drawing.SetLineWeight(kLineWeights[std::size_t(index)]);
                UpdateNotesState();
                RebuildTree();
                Changed();
            }
        } else if (tool == ETool::Text && !onGrip) {
            if (TextBoxHasFocus()) {
                m_textBox->ReleaseFocus();
            } else {
                Record(*m_annotations, "$$$/Annotations/UndoEntries/NewTextNote=Create new text note");
                CKvAnnotation* note = CurrentNote(true);
                note->textNotes.emplace_back(p.x, p.y, CKvString());
                note->SelectDrawing(int(note->textNotes.size()) - 1);
                m_freshTextNote = true;
                RefreshTextEditor();
                RebuildTree();
                UpdateNotesState();
                Changed();
            }
        } else if (m_widgetDrag || m_pointDrag || m_tangentDrag) {
            Changed();
        }
    } else if (CKvAnnotation* note = CurrentNote(false)) {
        const std::int32_t mode = (event.shift ? 1 : 0) + (event.control ? 2 : 0);
        CKvDrawing& drawing = note->GetDrawing();
        if (std::abs(m_band[2] - m_band[0]) < 2 && std::abs(m_band[3] - m_band[1]) < 2) {
            if (drawing.ActiveContour().SelectNearest(p, radius, mode))
                m_drawingSelected = true;
            else if (mode == 0)
                m_drawingSelected =
                    drawing.SelectContourAt({double(event.x), double(event.y)}, kPickPixels, viewer.cell,
                                            {viewer.frameWidth, viewer.frameHeight},
                                            {m_annotations->GetReferenceWidth(), m_annotations->GetReferenceHeight()});
            UpdateDrawingTools();
        } else {
            drawing.ActiveContour().SelectInRect(m_lastPoint, p, mode);
        }
        RebuildTree();
    }
    EndGesture();
    RequestRedraw();
}

void CKvAnnotationPanel::EndGesture() {
    ShowBand(false);
    m_pressed = m_pointDrag = m_tangentDrag = m_widgetDrag = false;
    m_editMapping.reset();
    m_band = {2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
    if (m_holdingPlayback) {
        m_holdingPlayback = false;
        if (CKvPlaybackEngine* engine = m_host.GetPlaybackEngine()) engine->RemoveStatusFlag(false);
    }
}

// ---- Text notes --------------------------------------------------------------------------------------------------

const CKvAnnotation* CKvAnnotationPanel::ShownNote() const {
    if (m_annotations == nullptr) return nullptr;
    const CKvAnnotationsData& data = m_annotations->Data();
    if (!m_annotations->frameMode) return &data.clipNote;
    if (const auto frame = m_annotations->GetCurrentFrame())
        if (const auto found = data.frameNotes.find(*frame); found != data.frameNotes.end()) return found->second.get();
    return nullptr;
}

CKvAnnotationDrawing* CKvAnnotationPanel::SelectedTextNote() {
    // Read without making the notes private: the selection is editor state.
    const CKvAnnotation* note = ShownNote();
    if (note == nullptr) return nullptr;
    const int index = note->GetSelectedDrawing();
    if (index < 0 || std::size_t(index) >= note->textNotes.size()) return nullptr;
    return &const_cast<CKvAnnotation*>(note)->textNotes[std::size_t(index)];
}

bool CKvAnnotationPanel::SelectTextNoteAt(SKvVec2 point, double s, double t) {
    // The pointer passes over the picture: the selection is editor state, and the notes stay shared.
    auto* note = const_cast<CKvAnnotation*>(ShownNote());
    if (note == nullptr) return false;
    CKvFont& font = CKvUIPreferences::Instance().GetRegularFont();
    int hit = -1;
    for (std::size_t i = 0; i < note->textNotes.size() && hit < 0; ++i) {
        const CKvAnnotationDrawing& text = note->textNotes[i];
        const CKvTextSize size = font.MeasureText(text.text.GetText(), float(text.textSize));
        const double dx = text.arrow ? 10 / s : 0, dy = text.arrow ? 10 / t : 0;
        if (point.x >= text.x - kGripWidth / s + dx && point.x <= text.x + (size.width + 1) / s + dx &&
            point.y >= text.y + dy && point.y <= text.y + (size.height + 1) / t + dy)
            hit = int(i);
    }
    if (hit != note->GetSelectedDrawing()) {
        note->SelectDrawing(hit);
        RefreshTextEditor();
        RebuildTree();
    }
    return hit >= 0;
}

void CKvAnnotationPanel::RefreshTextEditor() {
    for (CKvWindow* window : {static_cast<CKvWindow*>(m_grip), static_cast<CKvWindow*>(m_textBox),
                              static_cast<CKvWindow*>(m_textDelete), static_cast<CKvWindow*>(m_textInfo)})
        window->SetVisible(false);
    const bool haveNote = m_annotations != nullptr && (!m_annotations->frameMode || m_annotations->GetCurrentFrame());
    if (haveNote) {
        const CKvAnnotationDrawing* text = SelectedTextNote();
        if (text == nullptr) {
            UpdateDrawingTools();
        } else {
            const std::optional<SKvAnnotationViewer> viewer = IsShown() ? FindViewer() : std::nullopt;
            if (viewer && m_annotations->GetReferenceWidth() > 0 && m_annotations->GetReferenceHeight() > 0) {
                const auto [s, t] = ScaleOf(*viewer);
                const std::int32_t x = Round(viewer->cell.left + s * text->x),
                                   y = Round(viewer->cell.top + t * text->y);
                CKvFont& font = CKvUIPreferences::Instance().GetRegularFont();
                const float size = float(text->textSize);
                const std::int32_t w = font.MeasureText(text->text.GetText(), size).width;
                // The font's line height at the note's size, rounded up.
                const std::int32_t lineHeight = std::max(1, font.LinePitch(size) - 1);
                CKvRect box{x - 2, y - 4, x + std::max(kMinimumBoxWidth, w + 8) - 2, y + lineHeight + 5};
                const CKvRect area{viewer->pictureArea.left + kGripWidth, viewer->pictureArea.top,
                                   viewer->pictureArea.right - kGripWidth, viewer->pictureArea.bottom};
                const CKvRect cut{std::max(box.left, area.left), std::max(box.top, area.top),
                                  std::min(box.right, area.right), std::min(box.bottom, area.bottom)};
                if (cut.left < cut.right && cut.top < cut.bottom) {
                    box = cut;
                    if (box.Width() < kMinimumBoxWidth) {
                        box.right = std::min(box.left + kMinimumBoxWidth, area.right);
                        box.left = std::max(area.left, box.right - kMinimumBoxWidth);
                    }
                    if (box.Height() < lineHeight + 9) {
                        box.bottom = std::min(box.top + lineHeight + 9, area.bottom);
                        box.top = std::max(area.top, box.bottom - lineHeight - 9);
                    }
                    m_grip->SetGeometry({box.left - kGripWidth, box.top, box.left, box.bottom}, true);
                    m_grip->SetVisible(true);
                    m_textBox->SetGeometry(box, true);
                    m_textBox->SetFontSize(size);
                    m_textBox->SetTextColour(text->textColour);
                    m_textBox->SetText(text->text, false);
                    m_textBox->SetVisible(true);
                    if (text->text.IsEmpty())
                        if (CKvEventQueue* queue = m_textBox->GetQueue()) queue->SetFocus(m_textBox);
                    m_textDelete->SetGeometry({box.right, box.top, box.right + kGripWidth, box.bottom}, true);
                    m_textDelete->SetVisible(true);
                    if (!text->modifiedBy.IsEmpty()) {
                        m_textInfo->SetText(text->modifiedBy + CKvString("\n") + text->modified.FormatLocal());
                        m_textInfo->Move({box.left, box.bottom + 2}, 0, 3);
                        m_textInfo->SetVisible(true);
                    }
                }
            }
            const std::int32_t index = TextSizeIndex(text->textSize);
            m_textSize->SetCurrentIndex(index < 3 ? index : -1, false);
            const std::uint32_t c = text->textColour;
            if (m_colour)
                m_colour->SetColour({(c & 0xFFu) / 255.0, ((c >> 8) & 0xFFu) / 255.0, ((c >> 16) & 0xFFu) / 255.0,
                                     ((c >> 24) & 0xFFu) / 255.0});
            UpdateOverlay();
            m_buttons[DeleteDrawing]->SetVisible(false);
        }
    }
    ApplyTextMode();
}

// ---- Control surfaces --------------------------------------------------------------------------------------------

void CKvAnnotationPanel::EditFromControlPanel(std::int32_t operation, double x, double y, bool flag) {
    if (m_annotations == nullptr || !IsShown()) return;
    const std::optional<SKvAnnotationViewer> viewer = FindViewer();
    if (!viewer || viewer->cell.IsEmpty()) return;
    CheckReferenceSize(*viewer);
    CKvAnnotation* note = CurrentNote(false);
    if (note == nullptr) return;
    // A burst of adjustments less than half a second apart is one step.
    if (m_merge.NeedsStep(&m_annotations->GetDrawingHolder(*note))) {
        RecordDrawing(*note, "$$$/Annotations/UndoEntries/CurveExternal=Curve editing (external hardware)");
        m_merge.Noted();
    }
    if (operation != 3) {
        // Display pixels on the contour as it is drawn.
        const SKvContourMapping mapping = PlaceActiveContour(viewer->cell, {viewer->frameWidth, viewer->frameHeight});
        x = mapping.scale.x != 0 ? x / mapping.scale.x : 0;
        y = mapping.scale.y != 0 ? y / mapping.scale.y : 0;
    }
    CurrentNote(false)->GetDrawing().GizmoApplyDrag(operation, x, y, flag, true);
    Changed();
}

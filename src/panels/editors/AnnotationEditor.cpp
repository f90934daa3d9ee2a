#include "panels/editors/AnnotationEditor.h"

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/SystemInfo.h"
#include "core/settings/ObservableSettings.h"
#include "grading/TransformGizmo.h"
#include "panels/timeline/TimelineEditor.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/DisplayBlitter.h"
#include "raster/Font.h"
#include "raster/UIPreferences.h"
#include "timeline/clips/ShotClip.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"

namespace {

const char kDisplayModeKey[] = "Timeline.AnnotationMode";
const char kEditFrameKey[] = "AnnotationEditor.EditFrame";
const char kActiveToolKey[] = "AnnotationEditor.ActiveTool";
const char kLineWeightKey[] = "AnnotationEditor.LineWeight";
const char kTextSizeKey[] = "AnnotationEditor.TextSize";

constexpr std::uint32_t kLabelColour = 0xFFFFFFFFu;
constexpr std::uint32_t kBackground = 0xFF1C1C1Cu;

struct ButtonRow {
    CKvAnnotationPanel::EButton which;
    CKvRect rect;
    const char* icon;
    const char* text;  // a blank goes before it when an icon shows too
    const char* tip;
    bool toggle;
    bool onToolsPage;
};

// In the order the page makes them.
constexpr ButtonRow kButtons[] = {
    {CKvAnnotationPanel::ShowTree,
     {0, 4, 21, 25},
     "ShowTree",
     nullptr,
     "$$$/Annotations/Buttons/ShowTree/Tooltip=Show object tree",
     true,
     false},
    {CKvAnnotationPanel::Clip,
     {29, 4, 119, 25},
     nullptr,
     "$$$/Annotations/Buttons/Clip=Clip",
     "$$$/Annotations/Buttons/Clip/Tooltip=Edit notes for this clip",
     true,
     false},
    {CKvAnnotationPanel::Frame,
     {119, 4, 209, 25},
     nullptr,
     "$$$/Annotations/Buttons/Frame=Frame",
     "$$$/Annotations/Buttons/Frame/Tooltip=Edit notes for this frame",
     true,
     false},
    {CKvAnnotationPanel::DeleteAllClipNotes,
     {217, 4, 277, 25},
     "TrashCan",
     "$$$/Annotations/Buttons/DeleteAllClipNotes=All",
     "$$$/Annotations/Buttons/DeleteAllClipNotes/Tooltip=Delete all clip notes",
     false,
     false},
    {CKvAnnotationPanel::DeleteFrameNote,
     {217, 4, 277, 25},
     "TrashCan",
     nullptr,
     "$$$/Annotations/Buttons/DeleteFrameNote/Tooltip=Delete notes for this frame",
     false,
     false},
    {CKvAnnotationPanel::DeleteAllFrameNotes,
     {277, 4, 337, 25},
     "TrashCan",
     "$$$/Annotations/Buttons/DeleteAllFrameNotes=All",
     "$$$/Annotations/Buttons/DeleteAllFrameNotes/Tooltip=Delete notes for all frames",
     false,
     false},
    {CKvAnnotationPanel::PreviousNote,
     {345, 4, 405, 25},
     "ArrowLeft",
     nullptr,
     "$$$/Annotations/Buttons/PreviousNote/Tooltip=Previous frame with notes",
     false,
     false},
    {CKvAnnotationPanel::NextNote,
     {405, 4, 465, 25},
     "ArrowRight",
     nullptr,
     "$$$/Annotations/Buttons/NextNote/Tooltip=Next frame with notes",
     false,
     false},
    {CKvAnnotationPanel::EditTool,
     {120, 8, 145, 29},
     "MaskEdit",
     nullptr,
     "$$$/Annotations/Buttons/EditTool/Tooltip=Select and edit curves or text comments",
     true,
     true},
    {CKvAnnotationPanel::FreehandTool,
     {145, 8, 170, 29},
     "MaskFreehand",
     nullptr,
     "$$$/Annotations/Buttons/FreeHandTool/Tooltip=Freehand drawing",
     true,
     true},
    {CKvAnnotationPanel::TextTool,
     {170, 8, 195, 29},
     "TextNote",
     nullptr,
     "$$$/Annotations/Buttons/TextTool/Tooltip=Add or edit text comments",
     true,
     true},
    {CKvAnnotationPanel::DeleteDrawing,
     {191, 8, 216, 29},
     "TimeLineDelete",
     nullptr,
     "$$$/Annotations/Buttons/DeleteDrawing/Tooltip=Delete drawing",
     false,
     true},
    {CKvAnnotationPanel::Widget,
     {120, 37, 141, 58},
     "MaskWidget",
     nullptr,
     "$$$/Annotations/Buttons/Widget/Tooltip=Show widget",
     true,
     true},
};

struct PageLabel {
    CKvPoint at;
    bool right;
    std::int32_t when;  // 0 always, 1 text mode, 2 line mode
    const char* text;
};

constexpr PageLabel kPageLabels[] = {
    {{96, 12}, true, 0, "$$$/Annotations/Labels/Tools=Tools"},
    {{96, 41}, true, 0, "$$$/Annotations/Labels/Widget=Widget"},
    {{316, 12}, true, 1, "$$$/Annotations/Labels/TextColor=Text color"},
    {{96, 73}, true, 1, "$$$/Annotations/Labels/TextSize=Text size"},
    {{316, 12}, true, 2, "$$$/Annotations/Labels/LineColor=Line color"},
    {{96, 73}, true, 2, "$$$/Annotations/Labels/LineWeight=Line weight"},
    {{600, 12}, true, 0, "$$$/Annotations/Labels/ScaleRelative=Scale relative to:"},
    {{496, 41}, true, 0, "$$$/Annotations/Labels/Width=Width"},
    {{496, 70}, true, 0, "$$$/Annotations/Labels/Height=Height"},
    {{640, 12}, false, 0, "$$$/Annotations/Labels/ShowAnnotations=Show annotations:"},
};

constexpr const char* kLineWeightItems[] = {"$$$/Annotations/Dropdowns/LineWeight/OnePixel=1 pixel",
                                            "$$$/Annotations/Dropdowns/LineWeight/TwoPixels=2 pixels",
                                            "$$$/Annotations/Dropdowns/LineWeight/ThreePixels=3 pixels",
                                            "$$$/Annotations/Dropdowns/LineWeight/FivePixels=5 pixels",
                                            "$$$/Annotations/Dropdowns/LineWeight/SevenPixels=7 pixels",
                                            "$$$/Annotations/Dropdowns/LineWeight/TenPixels=10 pixels"};
constexpr const char* kTextSizeItems[] = {"$$$/Annotations/Dropdowns/TextSize/Small=Small",
                                          "$$$/Annotations/Dropdowns/TextSize/Medium=Medium",
                                          "$$$/Annotations/Dropdowns/TextSize/Large=Large"};
constexpr const char* kDisplayModeItems[] = {"$$$/Annotations/Dropdowns/DisplayMode/Active=When this page is active",
                                             "$$$/Annotations/Dropdowns/DisplayMode/Always=Always",
                                             "$$$/Annotations/Dropdowns/DisplayMode/Never=Never"};

}  // namespace

/// Follows the frames the display draws.
class CKvAnnotationPanel::DisplayHook final : public CKvDisplayListener {
public:
    DisplayHook(CKvDisplayBlitter& blitter, CKvAnnotationPanel& panel) : CKvDisplayListener(blitter), m_panel(panel) {}
    void OnViewsDrawn() override { m_panel.FollowPlayhead(); }

private:
    CKvAnnotationPanel& m_panel;
};

// ---- Construction ----------------------------------------------------------------------------------------------

CKvAnnotationPanel::CKvAnnotationPanel(CKvWindowContainer* parent, IKvClipEditorHost& host,
                                       FKvAnnotationColourFactory colours)
    : CKvClipEditorPanel(parent, host, {0, 0, 21, 21}, {.visible = true, .noSurface = false},
                         CKvString("AnnotationEditor")),
      m_colourFactory(std::move(colours)) {
    AddTypeId<CKvAnnotationPanel>();
    EnsureDisplayHook();
    SetBackground(kBackground);
    m_tools = new CKvAnnotationToolsPage(&GetChildren(), *this);
    m_tree = new CKvTreeControl(&GetChildren(), {0, 4, kTreeRight, 50}, false, true, false);
    m_tree->AddListener(this);
    CreateTopRow();
    CreateToolsPageControls();
    CreateTextEditor();
    ReadSettings();
    SetShot(nullptr, nullptr);
    // Made shown, as its controls are, and hidden until its tab is chosen.
    SetVisible(false);
}

CKvAnnotationPanel::~CKvAnnotationPanel() {
    EndGesture();
    WriteSettings();
    RefreshWidget(false);
    if (HasDisplayBlitter()) {
        CKvDisplayBlitter& display = GetDisplayBlitter();
        if (display.IsUnderEdit(m_annotations)) display.SetEditedAnnotations(nullptr, false);
    }
    DestroyTextEditor();
    m_colour.reset();
    m_displayHook.reset();
}

void CKvAnnotationPanel::CreateTopRow() {
    for (const ButtonRow& row : kButtons) {
        CKvButtonOptions options;
        options.toggle = row.toggle;
        if (row.icon) options.iconName = CKvString(row.icon);
        if (row.text) options.text = row.icon ? CKvString(" ") + Tr(row.text) : Tr(row.text);
        options.commandTarget = this;
        options.visible = true;
        CKvWindowContainer* parent = row.onToolsPage ? &m_tools->GetChildren() : &GetChildren();
        CKvButton* button = new CKvButton(parent, row.rect, options);
        button->SetToolTip(Tr(row.tip));
        m_buttons[std::size_t(row.which)] = button;
    }
    for (EButton hidden :
         {DeleteAllClipNotes, DeleteFrameNote, DeleteAllFrameNotes, PreviousNote, NextNote, DeleteDrawing})
        m_buttons[hidden]->SetVisible(false);
    m_buttons[Widget]->SetChecked(true, false);
}

void CKvAnnotationPanel::CreateToolsPageControls() {
    CKvWindowContainer* page = &m_tools->GetChildren();
    if (m_colourFactory) m_colour = m_colourFactory(page, {320, 8}, this);
    if (m_colour) m_colour->SetColour({1, 1, 1, 1});
    m_lineWeight = new CKvDropDown(page, {120, 69, 235, 90}, true, false, CKvString("LineWeight"), 1, this);
    for (const char* item : kLineWeightItems) (void)m_lineWeight->AddItem(Tr(item));
    m_textSize = new CKvDropDown(page, {120, 69, 235, 90}, false, false, CKvString("TextSize"), 1, this);
    for (const char* item : kTextSizeItems) (void)m_textSize->AddItem(Tr(item));
    CKvEditBoxOptions number;
    number.type = EEditValueType::Float;
    number.listener = this;
    m_widthBox = new CKvEditBox(page, {520, 37, 600, 58}, number);
    m_heightBox = new CKvEditBox(page, {520, 66, 600, 87}, number);
    m_displayMode = new CKvDropDown(page, {640, 37, 840, 58}, true, false, CKvString("DisplayMode"), 1, this);
    for (const char* item : kDisplayModeItems) (void)m_displayMode->AddItem(Tr(item));
    m_displayMode->SetToolTip(Tr("$$$/Annotations/Dropdowns/DisplayMode/Tooltip=Annotation display mode"));
}

void CKvAnnotationPanel::ReadSettings() {
    CKvObservableSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    std::uint32_t mode = settings.GetOrInitUInt(CKvString(kDisplayModeKey), 0);
    if (mode > 2) mode = 0;
    const bool frame = settings.GetBool(CKvString(kEditFrameKey), true);
    const std::uint32_t tool = settings.GetUInt(CKvString(kActiveToolKey), 1);
    std::uint32_t weight = settings.GetUInt(CKvString(kLineWeightKey), 1);
    if (weight > 5) weight = 1;
    std::uint32_t size = settings.GetUInt(CKvString(kTextSizeKey), 0);
    if (size > 2) size = 0;
    m_buttons[Frame]->SetChecked(frame, false);
    m_buttons[Clip]->SetChecked(!frame, false);
    m_buttons[EditTool]->SetChecked(tool == 0, false);
    m_buttons[TextTool]->SetChecked(tool == 2, false);
    m_buttons[FreehandTool]->SetChecked(tool != 0 && tool != 2, false);
    m_lineWeight->SetCurrentIndex(std::int32_t(weight), false);
    m_textSize->SetCurrentIndex(std::int32_t(size), false);
    m_displayMode->SetCurrentIndex(std::int32_t(mode), false);
    ApplyTextMode();
}

void CKvAnnotationPanel::WriteSettings() const {
    CKvObservableSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    settings.Set(CKvString(kDisplayModeKey), std::uint32_t(std::max(0, m_displayMode->GetCurrentIndex())));
    settings.Set(CKvString(kEditFrameKey), IsFrameMode());
    settings.Set(CKvString(kActiveToolKey), std::int32_t(GetTool()));
    settings.Set(CKvString(kLineWeightKey), std::uint32_t(std::max(0, m_lineWeight->GetCurrentIndex())));
    settings.Set(CKvString(kTextSizeKey), std::uint32_t(std::max(0, m_textSize->GetCurrentIndex())));
}

// ---- The clip ----------------------------------------------------------------------------------------------------

void CKvAnnotationPanel::SetClip(CKvClip* clip) {
    auto* shot = clip != nullptr && clip->GetKind() == EKvClipKind::Shot ? static_cast<CKvShotClip*>(clip) : nullptr;
    SetShot(shot, shot != nullptr ? &shot->GetNotes() : nullptr);
}

bool CKvAnnotationPanel::IsAvailableFor(const CKvClip& clip) const {
    return clip.GetKind() == EKvClipKind::Shot;
}

bool CKvAnnotationPanel::IsEdited() const {
    return m_annotations != nullptr && !m_noNotes;
}

void CKvAnnotationPanel::EnsureDisplayHook() {
    if (!m_displayHook && HasDisplayBlitter())
        m_displayHook = std::make_unique<DisplayHook>(GetDisplayBlitter(), *this);
}

void CKvAnnotationPanel::SetShot(CKvShotClip* shot, CKvAnnotations* annotations) {
    EnsureDisplayHook();
    // A new shot, or the same after a composition change: the gesture of the old one cannot go on.
    if (annotations != m_annotations) EndGesture();
    if (HasDisplayBlitter() && m_annotations != annotations && GetDisplayBlitter().IsUnderEdit(m_annotations))
        GetDisplayBlitter().SetEditedAnnotations(nullptr, false);
    m_shot = shot;
    m_annotations = annotations;
    m_freshTextNote = false;
    if (m_annotations) m_annotations->frameMode = IsFrameMode();
    const bool attached = m_annotations != nullptr;
    for (EButton which : {Clip, Frame, EditTool, FreehandTool, TextTool}) m_buttons[which]->SetEnabled(attached);
    m_widthBox->SetEnabled(attached);
    m_heightBox->SetEnabled(attached);
    m_buttons[DeleteAllClipNotes]->SetVisible(!IsFrameMode());
    for (EButton which : {PreviousNote, NextNote, DeleteFrameNote, DeleteAllFrameNotes})
        m_buttons[which]->SetVisible(IsFrameMode());
    if (attached) {
        m_widthBox->SetDouble(m_annotations->GetReferenceWidth(), false);
        m_heightBox->SetDouble(m_annotations->GetReferenceHeight(), false);
        FollowPlayhead();
        UpdateNotesState();
        UpdateDrawingTools();
        UpdateOverlay();
    } else {
        m_noNotes = true;
        m_drawingSelected = false;
        m_widthBox->SetText(CKvString(), false);
        m_heightBox->SetText(CKvString(), false);
        m_buttons[DeleteDrawing]->SetVisible(false);
        UpdateOverlay();
    }
    RebuildTree();
    UpdateDeleteButtons();
    RefreshTextEditor();
    Invalidate();
}

void CKvAnnotationPanel::FollowPlayhead() {
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    if (m_shot == nullptr || m_annotations == nullptr || engine == nullptr) return;
    const double t = double(engine->GetCurrentFrame()) - double(m_shot->GetPosition());
    if (std::fabs(m_lastTime - t) <= 1e-9 && std::fabs(m_annotations->GetCurrentTime() - t) <= 1e-9) return;
    m_lastTime = t;
    m_annotations->SetCurrentTime(t);
    if (IsFrameMode()) {
        m_drawingSelected = false;
        UpdateDeleteButtons();
        // While playing with the page hidden this runs every frame: the rest waits until the page shows.
        if (IsShown()) {
            RebuildTree();
            RefreshTextEditor();
        }
    }
}

// ---- Queries ----------------------------------------------------------------------------------------------------

CKvAnnotationPanel::ETool CKvAnnotationPanel::GetTool() const {
    if (m_buttons[TextTool]->IsChecked()) return ETool::Text;
    if (m_buttons[FreehandTool]->IsChecked()) return ETool::Freehand;
    return ETool::Edit;
}

bool CKvAnnotationPanel::IsFrameMode() const {
    return m_buttons[Frame]->IsChecked();
}

bool CKvAnnotationPanel::IsTextMode() const {
    return m_tools->IsTextMode();
}

std::int32_t CKvAnnotationPanel::NearestLineWeight(float weight) {
    std::int32_t best = 0;
    double distance = std::fabs(double(weight) - double(kLineWeights[0]));
    for (std::size_t i = 1; i < kLineWeights.size(); ++i) {
        const double d = std::fabs(double(weight) - double(kLineWeights[i]));
        if (d < distance) {
            distance = d;
            best = std::int32_t(i);
        }
    }
    return best;
}

std::int32_t CKvAnnotationPanel::TextSizeIndex(std::uint32_t size) {
    for (std::int32_t i = 0; i < 3; ++i)
        if (kTextSizes[std::size_t(i)] >= size) return i;
    return 3;
}

CKvAnnotation* CKvAnnotationPanel::CurrentNote(bool create) {
    if (m_annotations == nullptr) return nullptr;
    if (!create && m_annotations->frameMode && !m_annotations->GetCurrentFrame()) return nullptr;
    return m_annotations->GetNote(create);
}

// ---- Undo --------------------------------------------------------------------------------------------------------

void CKvAnnotationPanel::Record(IKvSharedDataHolder& object, const char* description) {
    RecordClipEditorStep(object, description);
    m_freshTextNote = false;
}

void CKvAnnotationPanel::RecordDrawing(const CKvAnnotation& note, const char* description) {
    // The step names the note's drawing through a holder of the notes: the drawing object itself is replaced
    // whenever a change copies notes that someone else shares, and a step naming it would then undo nothing.
    Record(m_annotations->GetDrawingHolder(note), description);
}

void CKvAnnotationPanel::OnStateRestored(IKvSharedDataHolder* object) {
    if (ClipGoneWithRestore(m_shot, object, m_host.GetPlaybackEngine())) {
        // The notes went with the shot and the composition an undo replaced; the host hands the new shot.
        EndGesture();
        if (HasDisplayBlitter() && GetDisplayBlitter().IsUnderEdit(m_annotations))
            GetDisplayBlitter().SetEditedAnnotations(nullptr, false);
        m_shot = nullptr;
        m_annotations = nullptr;
        SetShot(nullptr, nullptr);
        m_host.UpdateEditorTabs();
        return;
    }
    if (m_annotations == nullptr) return;
    // The notes are restored as a whole, or one note's drawing through its holder.
    if (object != static_cast<IKvSharedDataHolder*>(m_annotations) && !m_annotations->IsDrawingHolder(object)) return;
    EndGesture();
    SetShot(m_shot, m_annotations);
    Changed();
}

void CKvAnnotationPanel::Changed() {
    if (m_shot) m_shot->NotifyTrack();
    if (HasDisplayBlitter()) GetDisplayBlitter().OnSourceChanged(nullptr);
    RequestRedraw();
    m_host.UpdateEditorTabs();
}

void CKvAnnotationPanel::RequestRedraw() {
    // A change may have copied the contour: the widget is looked up again.
    RefreshWidget(IsShown());
    if (HasDisplayBlitter()) GetDisplayBlitter().MarkPictureDirty();
}

void CKvAnnotationPanel::RefreshWidget(bool visible) {
    const bool on = visible && m_annotations != nullptr && m_buttons[Widget]->IsChecked() && GetTool() == ETool::Edit &&
                    m_drawingSelected && SelectedTextNote() == nullptr;
    // The setting is shared with the mask editor: only the shown page sets it.
    if (visible) SetTransformWidgetEnabled(on);
    const CKvTransformGizmo* gizmo = nullptr;
    if (on)
        if (const CKvAnnotation* note = ShownNote()) {
            // The widget's place is editor state: placing it leaves the notes shared and their stamps as they are,
            // so that showing them again changes nothing and keeps every drawing that an undo step names.
            auto& contour = const_cast<CKvContour&>(note->GetDrawing().ActiveContour());
            if (contour.HasSelection()) {
                contour.UpdateGizmo(false);
                gizmo = &contour.GetGizmo();
            }
        }
    if (!HasDisplayBlitter()) return;
    CKvDisplayBlitter& display = GetDisplayBlitter();
    if (gizmo != nullptr)
        // The widget stands where the stroke is drawn, which its hit test in the viewer follows.
        display.SetGizmo(gizmo, [this](const CKvDisplayBlitter::View& view) {
            return PlaceActiveContour(view.viewRect, {double(view.pictureSize.width), double(view.pictureSize.height)});
        });
    else if (m_shownGizmo != nullptr && display.GetGizmo() == m_shownGizmo)
        display.SetGizmo(nullptr);
    m_shownGizmo = gizmo;
}

// ---- Notifications -----------------------------------------------------------------------------------------------

bool CKvAnnotationPanel::OnEvent(CKvEvent& event) {
    const std::uint32_t type = event.GetType();
    if (type == EEventType::Button) {
        auto& button = static_cast<CKvButtonEvent&>(event);
        if (button.kind == EButtonEventKind::Click) OnButton(button.source);
        return true;
    }
    if (type == EEventType::ValueChanged) {
        auto& value = static_cast<CKvValueChangedEvent&>(event);
        if (value.source == m_textBox) {
            OnTextEdited();
        } else if (m_annotations != nullptr && (value.source == m_widthBox || value.source == m_heightBox)) {
            m_annotations->MoveDrawing(m_widthBox->GetValue().GetDouble(0), m_heightBox->GetValue().GetDouble(0));
            Changed();
        }
        return true;
    }
    if (type == EEventType::DropDown) {
        auto& drop = static_cast<CKvDropDownEvent&>(event);
        if (drop.kind != EDropDownEventKind::SelectionChanged) return true;
        const std::int32_t index = drop.source->GetCurrentIndex();
        if (drop.source == m_displayMode) {
            if (HasDisplayBlitter()) GetDisplayBlitter().SetAnnotationMode(index == 1 || (index == 0 && IsShown()));
        } else if (drop.source == m_lineWeight && index >= 0) {
            if (CKvAnnotation* note = CurrentNote(false)) {
                note->GetDrawing().SetLineWeight(kLineWeights[std::size_t(std::min(index, 5))]);
                Changed();
            }
        } else if (drop.source == m_textSize && index >= 0 && SelectedTextNote() != nullptr) {
            Record(*m_annotations, "$$$/Annotations/UndoEntries/TextSizeChange=Change text note font size");
            m_annotations->MakeUnique();
            if (CKvAnnotationDrawing* text = SelectedTextNote())
                text->textSize = kTextSizes[std::size_t(std::min(index, 3))];
            RefreshTextEditor();
            Changed();
        }
        return true;
    }
    if (m_colour) {
        if (const auto kind = m_colour->EditKindOf(event)) {
            OnColourEdited(*kind);
            return true;
        }
    }
    // The viewer's mouse reaches the panel as its capture holder during a gesture; a click on the panel's own
    // empty stretch is none of the picture's, and would place a note there and take the typing with it.
    if (const auto* mouse = dynamic_cast<const CKvMouseEvent*>(&event); mouse && mouse->target == this)
        return HandleViewerMouse(*mouse);
    return CKvWindow::OnEvent(event);
}

void CKvAnnotationPanel::OnButton(CKvButton* source) {
    const auto found = std::find(m_buttons.begin(), m_buttons.end(), source);
    if (found != m_buttons.end()) {
        const auto which = static_cast<EButton>(found - m_buttons.begin());
        switch (which) {
            case ShowTree:
                ShowNotesTree(source->IsChecked());
                return;
            case Clip:
                OnModeClicked(false);
                return;
            case Frame:
                OnModeClicked(true);
                return;
            case EditTool:
            case FreehandTool:
            case TextTool:
                OnToolClicked(which);
                return;
            case Widget:
                UpdateOverlay();
                return;
            case DeleteAllClipNotes:
                RemoveClipNote();
                break;
            case DeleteFrameNote:
                RemoveBookmark();
                break;
            case DeleteAllFrameNotes:
                DeleteNoteAnimation();
                break;
            case PreviousNote:
            case NextNote: {
                CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
                if (engine == nullptr || m_shot == nullptr || m_annotations == nullptr) return;
                const std::int64_t d = std::int64_t(engine->GetCurrentFrame()) - m_shot->GetPosition();
                std::optional<std::int32_t> key;
                for (const auto& [frame, note] : m_annotations->Data().frameNotes) {
                    if (which == PreviousNote && frame < d) key = frame;
                    if (which == NextNote && frame > d && !key) key = frame;
                }
                if (key) engine->Seek(std::int32_t(std::int64_t(m_shot->GetPosition()) + *key));
                FollowPlayhead();
                return;
            }
            case DeleteDrawing: {
                CKvAnnotation* note = CurrentNote(false);
                if (note == nullptr) return;
                RecordDrawing(*note, "$$$/Annotations/UndoEntries/DeleteDrawing=Delete drawing");
                note = CurrentNote(false);
                note->GetDrawing().SelectAll();
                note->GetDrawing().DeleteSelected();
                m_buttons[DeleteDrawing]->SetVisible(false);
                m_drawingSelected = false;
                UpdateNotesState();
                RebuildTree();
                Changed();
                return;
            }
            case ButtonCount:
                return;
        }
        UpdateNotesState();
        return;
    }
    if (source == m_textDelete) {
        DeleteTextNote();
        RebuildTree();
        UpdateNotesState();
    }
}

void CKvAnnotationPanel::OnModeClicked(bool frame) {
    CKvButton& clicked = *m_buttons[frame ? Frame : Clip];
    CKvButton& other = *m_buttons[frame ? Clip : Frame];
    // A click on the mode that is on leaves it on.
    if (!other.IsChecked()) {
        clicked.SetChecked(true, false);
        return;
    }
    m_drawingSelected = false;
    if (m_annotations) {
        const CKvAnnotationsData& data = m_annotations->Data();
        // The selection is editor state in the note that stops being edited.
        if (!frame)
            if (const auto current = m_annotations->GetCurrentFrame())
                if (const auto found = data.frameNotes.find(*current); found != data.frameNotes.end())
                    found->second->SelectDrawing(-1);
        if (frame) const_cast<CKvAnnotation&>(data.clipNote).SelectDrawing(-1);
    }
    other.SetChecked(false, false);
    clicked.SetChecked(true, false);
    if (m_annotations) m_annotations->frameMode = frame;
    m_buttons[DeleteDrawing]->SetVisible(false);
    m_buttons[DeleteAllClipNotes]->SetVisible(!frame);
    for (EButton which : {PreviousNote, NextNote, DeleteFrameNote, DeleteAllFrameNotes})
        m_buttons[which]->SetVisible(frame);
    UpdateDeleteButtons();
    RebuildTree();
    RefreshTextEditor();
    RequestRedraw();
}

void CKvAnnotationPanel::OnToolClicked(std::int32_t which) {
    for (EButton tool : {EditTool, FreehandTool, TextTool}) m_buttons[tool]->SetChecked(tool == which, false);
    if (which != EditTool)
        if (CKvAnnotation* note = CurrentNote(false)) note->GetDrawing().DeselectAll();
    if (which == TextTool) {
        m_drawingSelected = false;
        m_buttons[DeleteDrawing]->SetVisible(false);
    }
    ApplyTextMode();
    UpdateOverlay();
    RequestRedraw();
}

void CKvAnnotationPanel::ApplyTextMode() {
    const bool text = GetTool() == ETool::Text || (m_textBox != nullptr && m_textBox->IsVisible());
    m_tools->SetTextMode(text);
    m_textSize->SetVisible(text);
    m_lineWeight->SetVisible(!text);
}

void CKvAnnotationPanel::OnColourEdited(std::int32_t kind) {
    if (m_annotations == nullptr || m_colour == nullptr) return;
    const std::array<double, 4> c = m_colour->GetColour();
    if (SelectedTextNote() != nullptr) {
        // One step for the whole colour gesture, taken when it begins (or at the first change of one that did not
        // say so).
        if (kind == 0 || !m_colourStepTaken) {
            Record(*m_annotations, "$$$/Annotations/UndoEntries/TextColor=Change text note font color");
            m_colourStepTaken = true;
        }
        if (kind == 2) m_colourStepTaken = false;
        m_annotations->MakeUnique();
        CKvAnnotationDrawing* text = SelectedTextNote();
        const auto byte = [](double v) { return std::uint32_t(std::clamp(std::floor(v * 255 + 0.5), 0.0, 255.0)); };
        text->textColour = 0xFF000000u + byte(c[2]) * 65536u + byte(c[1]) * 256u + byte(c[0]);
        RefreshTextEditor();
        Changed();
        return;
    }
    if (kind == 2) m_colourStepTaken = false;
    if (CKvAnnotation* note = CurrentNote(false)) {
        note->GetDrawing().SetLineColour({float(c[0]), float(c[1]), float(c[2]), 1.0f});
        Changed();
    }
}

void CKvAnnotationPanel::OnTextEdited() {
    if (SelectedTextNote() == nullptr) return;
    const CKvString text = m_textBox->GetText();
    if (text.IsEmpty()) {
        DeleteTextNote();
    } else {
        // The first text of a note just made joins the step that made it: one undo takes the note away whole.
        const bool fresh = m_freshTextNote;
        if (!fresh) Record(*m_annotations, "$$$/Annotations/UndoEntries/EditTextNote=Edit text note");
        m_freshTextNote = false;
        m_annotations->MakeUnique();
        CKvAnnotationDrawing* note = SelectedTextNote();
        note->text = text;
        note->modifiedBy = UserName();
        note->modified = CKvDateTime::Now();
        RefreshTextEditor();
    }
    RebuildTree();
    UpdateNotesState();
    Changed();
}

// ---- Note operations ---------------------------------------------------------------------------------------------

void CKvAnnotationPanel::RemoveBookmark() {
    if (m_annotations == nullptr || !m_annotations->GetCurrentFrame()) return;
    Record(*m_annotations, "$$$/Annotations/UndoEntries/RemoveBookmark=Remove bookmark");
    m_annotations->RemoveCurrentFrameNote();
    FrameNotesRemoved();
}

void CKvAnnotationPanel::DeleteNoteAnimation() {
    if (m_annotations == nullptr || m_annotations->Data().frameNotes.empty()) return;
    Record(*m_annotations, "$$$/Annotations/UndoEntries/DeleteNoteAnimation=Delete note animation");
    m_annotations->RemoveAllFrameNotes();
    FrameNotesRemoved();
}

void CKvAnnotationPanel::FrameNotesRemoved() {
    if (IsFrameMode()) {
        m_drawingSelected = false;
        UpdateDeleteButtons();
        RefreshTextEditor();
        RebuildTree();
    }
    UpdateNotesState();
    Changed();
}

void CKvAnnotationPanel::RemoveClipNote() {
    if (m_annotations == nullptr || m_annotations->Data().clipNote.IsEmpty()) return;
    Record(*m_annotations, "$$$/Annotations/UndoEntries/RemoveClipNote=Remove clip annotations");
    const bool frameMode = m_annotations->frameMode;
    m_annotations->frameMode = false;
    CKvAnnotation& clipNote = *m_annotations->GetNote(false);
    m_annotations->frameMode = frameMode;
    CKvDrawing& drawing = clipNote.GetDrawing();
    // A new empty drawing: one empty contour, active, that draws as wide as the old one did.
    const float weight = drawing.GetLineWeight();
    (void)drawing.SetSharedData(MakeRef<CKvDrawingData>());
    drawing.SetLineWeight(weight);
    clipNote.SelectDrawing(-1);
    clipNote.textNotes.clear();
    m_drawingSelected = false;
    RefreshTextEditor();
    RebuildTree();
    UpdateNotesState();
    Changed();
}

void CKvAnnotationPanel::DeleteTextNote() {
    if (m_annotations == nullptr || SelectedTextNote() == nullptr) return;
    Record(*m_annotations, "$$$/Annotations/UndoEntries/DeleteTextNote=Delete text note");
    CKvAnnotation* note = CurrentNote(false);
    const int index = note->GetSelectedDrawing();
    note->SelectDrawing(-1);
    note->textNotes.erase(note->textNotes.begin() + index);
    RefreshTextEditor();
    Changed();
}

void CKvAnnotationPanel::DeleteAnnotations() {
    if (m_annotations == nullptr) return;
    if (!IsFrameMode())
        RemoveClipNote();
    else if (m_annotations->GetCurrentFrame())
        RemoveBookmark();
    UpdateNotesState();
}

// ---- State refreshes ---------------------------------------------------------------------------------------------

void CKvAnnotationPanel::UpdateDeleteButtons() {
    if (m_annotations == nullptr) return;
    const CKvAnnotationsData& data = m_annotations->Data();
    const bool anyFrameNote = !data.frameNotes.empty();
    m_buttons[DeleteAllClipNotes]->SetEnabled(!data.clipNote.IsEmpty());
    m_buttons[DeleteFrameNote]->SetEnabled(m_annotations->GetCurrentFrame().has_value());
    m_buttons[DeleteAllFrameNotes]->SetEnabled(anyFrameNote);
    m_buttons[PreviousNote]->SetEnabled(anyFrameNote);
    m_buttons[NextNote]->SetEnabled(anyFrameNote);
}

void CKvAnnotationPanel::UpdateNotesState() {
    if (m_annotations == nullptr) return;
    const CKvAnnotationsData& data = m_annotations->Data();
    const bool none = data.clipNote.IsEmpty() && data.frameNotes.empty();
    UpdateDeleteButtons();
    if (m_shot != nullptr && none != m_noNotes) {
        m_shot->NotifyTrack();
        if (CKvTimelineEditor* editor = m_host.GetTimelineEditor()) editor->RefreshSelectedClip();
        m_noNotes = none;
        m_host.UpdateEditorTabs();
    }
    m_noNotes = none;
}

void CKvAnnotationPanel::UpdateDrawingTools() {
    m_buttons[DeleteDrawing]->SetVisible(m_drawingSelected);
    if (m_annotations != nullptr && SelectedTextNote() == nullptr) {
        const CKvAnnotationsData& data = m_annotations->Data();
        const CKvAnnotation* note = nullptr;
        if (!m_annotations->frameMode)
            note = &data.clipNote;
        else if (const auto frame = m_annotations->GetCurrentFrame())
            note = data.frameNotes.at(*frame).get();
        if (note != nullptr) {
            const auto& c = note->GetDrawing().GetLineColour();
            if (m_colour) m_colour->SetColour({c[0], c[1], c[2], c[3]});
            m_lineWeight->SetCurrentIndex(NearestLineWeight(note->GetDrawing().GetLineWeight()), false);
        }
    }
    UpdateOverlay();
}

void CKvAnnotationPanel::UpdateOverlay() {
    UpdateOverlayFor(IsShown() || IsVisible(), true);
}

void CKvAnnotationPanel::UpdateOverlayFor(bool visible, bool setWidget) {
    if (setWidget) RefreshWidget(visible);
    if (!HasDisplayBlitter()) return;
    CKvDisplayBlitter& display = GetDisplayBlitter();
    // The handles of the edited note show while the page is up; the notes themselves as the display mode says.
    if (visible && m_annotations != nullptr)
        display.SetEditedAnnotations(m_annotations, false);
    else if (display.IsUnderEdit(m_annotations) || !visible)
        display.SetEditedAnnotations(nullptr, false);
    const std::int32_t mode = m_displayMode->GetCurrentIndex();
    display.SetAnnotationMode(mode == 1 || (mode == 0 && visible));
}

void CKvAnnotationPanel::OnShown(bool shown) {
    if (!shown) EndGesture();
    UpdateOverlayFor(shown, true);
    if (shown) {
        FollowPlayhead();
        RebuildTree();
    }
    RefreshTextEditor();
}

void CKvAnnotationPanel::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (!visible) EndGesture();
    UpdateOverlayFor(visible, true);
}

void CKvAnnotationPanel::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    const CKvRect page = m_tools->GetRect();
    m_tools->SetGeometry({page.left, page.top, std::max(page.left + 1, Width()), std::max(page.top + 1, Height())},
                         true);
    const CKvRect tree = m_tree->GetRect();
    m_tree->SetGeometry({tree.left, tree.top, tree.right, std::max(tree.top + 1, Height())}, true);
}

// ---- The tools page ----------------------------------------------------------------------------------------------

CKvAnnotationToolsPage::CKvAnnotationToolsPage(CKvWindowContainer* parent, CKvAnnotationPanel& panel)
    : CKvWindow(parent, {0, 29, 21, 50}, {.visible = true, .noSurface = false}, CKvString("AnnotationTools")),
      m_panel(panel) {
    AddTypeId<CKvAnnotationToolsPage>();
    SetBackground(kBackground);
}

bool CKvAnnotationToolsPage::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Mouse) return CKvWindow::OnEvent(event);
    return m_panel.OnEvent(event);
}

void CKvAnnotationToolsPage::SetTextMode(bool on) {
    if (on == m_textMode) return;
    m_textMode = on;
    Invalidate();
}

void CKvAnnotationToolsPage::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    CKvFont& font = CKvUIPreferences::Instance().GetRegularFont();
    for (const PageLabel& label : kPageLabels) {
        if ((label.when == 1 && !m_textMode) || (label.when == 2 && m_textMode)) continue;
        const CKvString text = Tr(label.text);
        const std::int32_t width = font.MeasureText(text.GetText(), 10.0f).width;
        scope.DrawText(text.GetText(), {label.right ? label.at.x - width : label.at.x, label.at.y}, font, 10.0f,
                       kLabelColour);
    }
}

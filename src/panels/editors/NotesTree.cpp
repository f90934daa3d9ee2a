// The tree of a shot's notes at the left of the annotations tab: the clip's note, one bookmark per annotated frame,
// and below each its text notes and drawn contours.
#include <cmath>

#include "core/Dictionary.h"
#include "panels/editors/AnnotationEditor.h"
#include "playback/PlaybackEngine.h"
#include "raster/Font.h"
#include "raster/UIPreferences.h"
#include "timeline/clips/ShotClip.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/TreeItem.h"
#include "ui/widgets/TreeNode.h"

namespace {

constexpr std::int32_t kClipFrame = 0x7fffffff;

/// What an entry stands for, by frame and index: undo replaces the notes, so an entry names no note by pointer.
class CKvAnnotationTreeItem final : public CKvSimpleTreeItem {
public:
    CKvAnnotationTreeItem(std::int32_t frame, std::int32_t textNote, std::int32_t contour)
        : frame(frame), textNote(textNote), contour(contour) {
        AddTypeId<CKvAnnotationTreeItem>();
    }
    /// A note's entry shows its arrow even without children.
    [[nodiscard]] bool MayHaveChildren() override { return textNote < 0 && contour < 0; }

    const std::int32_t frame;     // kClipFrame for the clip's note and its children
    const std::int32_t textNote;  // index among the note's text notes, or -1
    const std::int32_t contour;   // index of the contour in the note's drawing, or -1
};

CKvString Decimal(std::int64_t value) {
    return CKvString(std::to_string(value).c_str());
}

}  // namespace

void CKvAnnotationPanel::RebuildTree() {
    if (!m_tree->IsVisible()) return;
    const CKvTreeExpansionState expanded(*m_tree);
    m_tree->Clear();
    if (m_annotations == nullptr) return;
    const CKvAnnotationsData& data = m_annotations->Data();
    CKvTreeNode* current = nullptr;
    CKvTreeNode* edited = nullptr;

    CKvTreeNode* clip = m_tree->AddNode(Tr("$$$/Annotations/Tree/Notes=Notes for this clip"),
                                        std::make_unique<CKvAnnotationTreeItem>(kClipFrame, -1, -1), nullptr, false);
    if (!IsFrameMode()) {
        current = edited = clip;
        AddNoteEntries(data.clipNote, clip, &current, kClipFrame);
    } else {
        AddNoteEntries(data.clipNote, clip, nullptr, kClipFrame);
    }
    const auto now = std::int64_t(std::floor(m_annotations->GetCurrentTime()));
    for (const auto& [frame, note] : data.frameNotes) {
        if (!note) continue;
        CKvTreeNode* entry = m_tree->AddNode(Tr("$$$/Annotations/Tree/Bookmark=Bookmark at frame ") + Decimal(frame),
                                             std::make_unique<CKvAnnotationTreeItem>(frame, -1, -1), nullptr, false);
        if (IsFrameMode() && frame == now) {
            current = edited = entry;
            AddNoteEntries(*note, entry, &current, frame);
        } else {
            AddNoteEntries(*note, entry, nullptr, frame);
        }
    }
    expanded.Restore(*m_tree);
    if (current != nullptr) {
        if (edited != nullptr && edited != current) edited->SetExpanded(true, false);
        m_tree->SetCurrentNode(current, false);
    }
}

void CKvAnnotationPanel::AddNoteEntries(const CKvAnnotation& note, CKvTreeNode* parent, CKvTreeNode** current,
                                        std::int32_t frame) {
    CKvFont& font = CKvUIPreferences::Instance().GetRegularFont();
    CKvTreeNode* found = nullptr;
    for (std::size_t i = 0; i < note.textNotes.size(); ++i) {
        const CKvString shown = font.ElideText(note.textNotes[i].text.GetText(), 10.0f, 100, false, true);
        CKvTreeNode* entry =
            m_tree->AddNode(Tr("$$$/Annotations/List/Comment=Comment \"") + shown + CKvString("\""),
                            std::make_unique<CKvAnnotationTreeItem>(frame, std::int32_t(i), -1), parent, false);
        if (int(i) == note.GetSelectedDrawing()) found = entry;
    }
    const CKvDrawing& drawing = note.GetDrawing();
    for (std::size_t i = 0; i < drawing.GetContourCount(); ++i) {
        if (drawing.Data().contours[i]->GetPointCount() == 0) continue;
        CKvTreeNode* entry =
            m_tree->AddNode(drawing.GetContourName(i),
                            std::make_unique<CKvAnnotationTreeItem>(frame, -1, std::int32_t(i)), parent, false);
        if (found == nullptr && m_drawingSelected && drawing.IsActiveContour(i)) found = entry;
    }
    if (current != nullptr && found != nullptr) *current = found;
}

void CKvAnnotationPanel::OnCurrentNodeChanged(CKvTreeControl* tree) {
    if (tree != m_tree || m_annotations == nullptr) return;
    CKvTreeNode* node = m_tree->GetCurrentNode();
    if (node == nullptr) return;
    auto* item = dynamic_cast<CKvAnnotationTreeItem*>(node->GetItem());
    if (item == nullptr) return;
    const CKvAnnotationsData& data = m_annotations->Data();
    if (item->frame == kClipFrame) {
        if (CKvAnnotation* note = CurrentNote(false); note != nullptr && IsFrameMode()) note->SelectDrawing(-1);
        m_buttons[Clip]->SetChecked(true, false);
        m_buttons[Frame]->SetChecked(false, false);
        m_annotations->frameMode = false;
    } else {
        if (!data.frameNotes.contains(item->frame)) return;
        m_buttons[Clip]->SetChecked(false, false);
        m_buttons[Frame]->SetChecked(true, false);
        m_annotations->frameMode = true;
        m_annotations->SetCurrentTime(double(item->frame));
        m_lastTime = double(item->frame);
        const_cast<CKvAnnotation&>(data.clipNote).SelectDrawing(-1);
        if (CKvPlaybackEngine* engine = m_host.GetPlaybackEngine(); engine != nullptr && m_shot != nullptr)
            engine->Seek(std::int32_t(std::int64_t(m_shot->GetPosition()) + item->frame));
    }
    CKvAnnotation* note = CurrentNote(false);
    if (note != nullptr) {
        if (item->textNote >= 0) {
            m_drawingSelected = false;
            note->SelectDrawing(item->textNote);
            OnToolClicked(TextTool);
            if (CKvEventQueue* queue = m_textBox->GetQueue()) queue->SetFocus(m_textBox);
        } else if (item->contour >= 0 && std::size_t(item->contour) < note->GetDrawing().GetContourCount()) {
            m_drawingSelected = true;
            note->GetDrawing().SetActiveContour(std::size_t(item->contour));
            note->SelectDrawing(-1);
            OnToolClicked(EditTool);
        } else {
            m_drawingSelected = false;
            note->SelectDrawing(-1);
        }
    }
    RefreshTextEditor();
    RequestRedraw();
}

void CKvAnnotationPanel::ShowNotesTree(bool show) {
    const std::int32_t shift = m_tree->GetRect().right + 8;
    if (show == m_tree->IsVisible()) return;
    m_tree->SetVisible(show);
    const CKvRect page = m_tools->GetRect();
    m_tools->SetGeometry({show ? shift : 0, page.top, page.right, page.bottom}, true);
    ShiftTopRow(show ? shift : -shift);
    RebuildTree();
}

void CKvAnnotationPanel::ShiftTopRow(std::int32_t dx) {
    for (EButton which :
         {ShowTree, Frame, Clip, DeleteAllClipNotes, PreviousNote, NextNote, DeleteFrameNote, DeleteAllFrameNotes}) {
        const CKvRect r = m_buttons[which]->GetRect();
        m_buttons[which]->SetGeometry({r.left + dx, r.top, r.right + dx, r.bottom}, true);
    }
}

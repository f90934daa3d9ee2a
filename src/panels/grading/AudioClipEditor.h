#pragma once

#include "panels/editors/ClipEditor.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvEditBox;
class CKvSoundClip;

/// The Audio tab of the grading panel: the selected sound clip's volume in decibels, its offset inside a frame (in
/// percent of one frame) and its position on the timeline, with arrow buttons for steps of one percent and one
/// frame. Volume and offset changes are undo steps of their own; a move is the timeline editor's. Main thread only.
class CKvAudioEditor final : public CKvWindow, public IKvClipEditor {
public:
    CKvAudioEditor(CKvWindowContainer* parent, IKvClipEditorHost& host);
    ~CKvAudioEditor() override;

    // The clip editor.
    CKvWindow& GetEditorWindow() override { return *this; }
    void SetClip(CKvClip* clip) override;
    [[nodiscard]] bool IsAvailableFor(const CKvClip& clip) const override;
    [[nodiscard]] bool IsEdited() const override;

    /// The position box and the enabled states, after the clip moved or the time display changed.
    void Refresh();
    [[nodiscard]] CKvSoundClip* GetClip() const { return m_clip; }

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    [[nodiscard]] CKvEditBox& GetVolumeBox() const { return *m_volume; }
    [[nodiscard]] CKvEditBox& GetOffsetBox() const { return *m_offset; }
    [[nodiscard]] CKvEditBox& GetPositionBox() const { return *m_position; }
    [[nodiscard]] CKvButton& GetOffsetLeftButton() const { return *m_offsetLeft; }
    [[nodiscard]] CKvButton& GetOffsetRightButton() const { return *m_offsetRight; }
    [[nodiscard]] CKvButton& GetMoveLeftButton() const { return *m_moveLeft; }
    [[nodiscard]] CKvButton& GetMoveRightButton() const { return *m_moveRight; }

private:
    void ApplyVolume(double decibels);
    void ApplyOffset(double percent);
    void ApplyPosition(const CKvString& text);

    IKvClipEditorHost& m_host;
    CKvEditBox* m_volume = nullptr;  // child windows, deleted with the window
    CKvButton* m_offsetLeft = nullptr;
    CKvEditBox* m_offset = nullptr;
    CKvButton* m_offsetRight = nullptr;
    CKvButton* m_moveLeft = nullptr;
    CKvEditBox* m_position = nullptr;
    CKvButton* m_moveRight = nullptr;
    CKvSoundClip* m_clip = nullptr;  // borrowed; replaced on every selection
};

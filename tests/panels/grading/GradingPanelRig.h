#pragma once

#include "panels/grading/GradingPanelFrame.h"
#include "panels/timeline/EditorRig.h"

/// A grading panel under the timeline editor of `rig`, which it answers as its host: the player attached, the
/// editor's views built. The caller deletes it after `rig.editor->SetHost(nullptr)`.
inline CKvGradingPanelFrame* AttachGradingPanel(EditorRig& rig, const CKvRect& rect) {
    rig.Attach();
    auto* frame = new CKvGradingPanelFrame(rig.host.root.get(), rect);
    frame->SetPlaybackEngine(rig.player.engine.get());
    frame->SetTimelineEditor(rig.editor.get());
    rig.editor->SetHost(frame);
    rig.editor->GetRootElement().RunUpdatePass();
    return frame;
}

/// One shot of 48 frames, selected, under a grading panel at `rect`.
struct SelectedShotRig {
    explicit SelectedShotRig(const CKvRect& rect) {
        rig.AddTimeline({{0, 48}});
        frame = AttachGradingPanel(rig, rect);
        rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 0));
    }
    ~SelectedShotRig() {
        rig.editor->SetHost(nullptr);
        delete frame;
    }
    SelectedShotRig(const SelectedShotRig&) = delete;
    SelectedShotRig& operator=(const SelectedShotRig&) = delete;

    EditorRig rig;
    CKvGradingPanelFrame* frame = nullptr;
};

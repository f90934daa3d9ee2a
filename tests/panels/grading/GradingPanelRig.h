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

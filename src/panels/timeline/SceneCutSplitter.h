#pragma once

#include "panels/browsers/scenes/SceneCutEditor.h"

class CKvTimelineEditor;

/// The timeline editor as the scene-change window sees it: its frame rate, and the split of its selected clip at
/// the scene changes of a reel. Borrows the editor, which must outlive it. Main thread only.
class CKvSceneCutSplitter final : public IKvSceneCutEditor {
public:
    explicit CKvSceneCutSplitter(CKvTimelineEditor& editor) : m_editor(editor) {}

    [[nodiscard]] double GetFrameRate() const override;
    /// Splits from the clip's end backwards, each split leaving the frames before it where they are; the splits
    /// are one undo step.
    bool SplitSelectedClipAtSceneChanges(CKvTimelineReel& reel) override;

private:
    CKvTimelineEditor& m_editor;
};

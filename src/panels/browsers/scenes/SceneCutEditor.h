#pragma once

class CKvTimelineReel;

/// What the scene-change window asks of the timeline it cuts: the timeline editor answers it (`app/` wires the
/// two), so that the window can live beside the reel browser, below the timeline editor. Main thread only.
class IKvSceneCutEditor {
public:
    virtual ~IKvSceneCutEditor() = default;
    /// The rate at which typed time codes are read.
    [[nodiscard]] virtual double GetFrameRate() const = 0;
    /// Splits the selected clip at the scene changes of `reel` that fall inside it, as one undo step. False when
    /// no unlocked clip that shows `reel` is selected, or no cut lies inside it.
    virtual bool SplitSelectedClipAtSceneChanges(CKvTimelineReel& reel) = 0;
};

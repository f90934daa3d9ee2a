#include "panels/timeline/SceneCutSplitter.h"

#include <memory>
#include <vector>

#include "core/Dictionary.h"
#include "media/assets/TimelineReel.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/TimelineEditor.h"
#include "playback/PlaybackEngine.h"
#include "timeline/clips/SceneCuts.h"
#include "timeline/clips/ShotClip.h"

double CKvSceneCutSplitter::GetFrameRate() const {
    return m_editor.GetFrameRate();
}

bool CKvSceneCutSplitter::SplitSelectedClipAtSceneChanges(CKvTimelineReel& reel) {
    CKvClipView* view = m_editor.GetSelectedClipView();
    if (view == nullptr || m_editor.IsCurrentClipLocked()) return false;
    auto* shot = dynamic_cast<CKvShotClip*>(view->GetClip());
    if (shot == nullptr || (shot->GetReel() != &reel && shot->GetRightReel() != &reel)) return false;
    CKvAsset* asset = reel.GetAsset();
    if (asset == nullptr) return false;
    const std::vector<std::int32_t> frames = SceneCutSplitFrames(*shot, *asset);
    if (frames.empty()) return false;
    std::unique_ptr<CKvPlaybackEditLock> edit;
    if (CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine())
        edit = std::make_unique<CKvPlaybackEditLock>(
            *engine,
            CKvDictionary::Instance().Translate(
                CKvString("$$$/SceneChangeWindow/UndoEntries/Split=Split clip at scene changes")),
            true);
    // Latest first: the view keeps the head of the clip, so each later split still falls inside it.
    bool split = false;
    for (const std::int32_t frame : frames) split = view->SplitAt(frame) || split;
    return split;
}

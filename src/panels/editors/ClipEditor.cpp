#include "panels/editors/ClipEditor.h"

#include <array>

#include "composition/Composition.h"
#include "core/Clock.h"
#include "core/Dictionary.h"
#include "core/String.h"
#include "core/undo/UndoManager.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "playback/PlaybackEngine.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/Track.h"

CKvControlPanelMerge::CKvControlPanelMerge() : m_clock(&CKvClock::Instance()) {}

void CKvControlPanelMerge::SetClock(CKvClock& clock) {
    m_clock = &clock;
    m_deadline = 0;
}

bool CKvControlPanelMerge::NeedsStep(const void* object, std::int32_t kind, std::int32_t corner) {
    const std::uint64_t now = m_clock->Now();
    const bool fresh =
        now >= m_deadline || object != m_object || kind != m_kind || corner != m_corner || !m_step.Joins();
    m_deadline = now + kControlPanelMergeInterval;
    m_object = object;
    m_kind = kind;
    m_corner = corner;
    return fresh;
}

void RecordClipEditorStep(IKvSharedDataHolder& object, const char* description) {
    const std::array<IKvSharedDataHolder*, 1> objects{&object};
    CKvUndoManager::Instance().RecordStep(objects, CKvDictionary::Instance().Translate(CKvString(description)));
}

void FinishClipEditorEdit(CKvClip* clip, CKvTimelineEditor* editor) {
    if (clip != nullptr && clip->GetTrack() != nullptr) {
        clip->GetTrack()->UpdateExtent();
        // The playheads build the frame again: the clip's term in the composition string changed.
        clip->NotifyTrack();
    }
    if (editor == nullptr) return;
    if (CKvTimelineView* view = editor->GetCurrentTimelineView()) view->Invalidate();
}

bool ClipGoneWithRestore(const CKvClip* clip, const IKvSharedDataHolder* object, CKvPlaybackEngine* engine) {
    if (clip == nullptr || engine == nullptr || object != static_cast<const IKvSharedDataHolder*>(engine)) return false;
    const CKvComposition* composition = engine->GetComposition();
    if (composition == nullptr) return true;
    for (std::int32_t t = 0; t < composition->GetTimelineCount(); ++t) {
        const CKvTimeline* timeline = composition->GetTimeline(t);
        if (timeline == nullptr) continue;
        for (std::int32_t k = 0; k < timeline->GetTrackCount(); ++k) {
            const CKvTrack* track = timeline->GetTrack(k);
            if (track == nullptr) continue;
            for (std::int32_t c = 0; c < track->GetClipCount(); ++c)
                if (track->GetClip(c) == clip) return false;
        }
    }
    return true;
}

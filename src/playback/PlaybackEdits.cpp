// Edits of the open composition, seeking, status flags and the replacement of the composition.

#include <algorithm>
#include <cmath>

#include "composition/Composition.h"
#include "composition/CompositionSwap.h"
#include "composition/Playhead.h"
#include "core/Logger.h"
#include "core/undo/UndoManager.h"
#include "media/cache/FrameCache.h"
#include "playback/PlaybackEngine.h"
#include "sound/SoundFiles.h"
#include "timeline/Timeline.h"

void CKvPlaybackEngine::BeginEdit(const CKvString& description, bool hold) {
    // The undo step first, before any lock of ours: undoing holds the undo manager's mutex while it copies and
    // replaces the composition under the position mutex, so recording must not come the other way round. Only
    // the outermost edit records; the step holds the composition as it is before the edit.
    if (!description.IsEmpty() && m_editNesting.load() == 0) {
        IKvSharedDataHolder* self[] = {this};
        m_undo.RecordStep(self, description);
    }
    // Then the position mutex, as everywhere before the edit mutex: the set-up thread opens edits while it holds
    // it. The outermost level keeps it until its `EndEdit`: the composition changes its lists inside an edit
    // without locking, so no other thread (the autosave's copy, the set-up thread) may read them meanwhile.
    CKvMutexLock position(&m_positionMutex);
    CKvMutexLock lock(&m_editMutex);
    if (++m_editNesting == 1) (void)m_positionMutex.Lock();  // the edit's hold, released by the last EndEdit
    if (hold) {
        if (auto* cache = dynamic_cast<CKvFrameCache*>(m_frameCache.get())) cache->SetHold(true);
    }
    if (m_editNesting != 1) return;
    {
        std::lock_guard name(m_openEditMutex);
        m_openEditName = description;
    }
    // Waits for the block in flight: the edit may change or free what sound is mixing.
    if (!m_ltcOutput) m_sound->StopAfter(0);
    // A replacement that reads the new composition opens edits of its own while it holds the listener parked:
    // those must not drop it.
    if (m_listener) {
        m_parkedListener = m_listener;
        m_listener = nullptr;
    }
}

void CKvPlaybackEngine::EndEdit() {
    CKvMutexLock position(&m_positionMutex);
    CKvMutexLock lock(&m_editMutex);
    bool closesEdit = false;
    if (m_editNesting > 0) closesEdit = --m_editNesting == 0;
    if (m_editNesting != 0) return;
    // The outermost level's hold on the position mutex goes with this call's own.
    struct Release {
        CKvMutex& mutex;
        bool release;
        ~Release() {
            if (release) mutex.Unlock();
        }
    } release{m_positionMutex, closesEdit};
    m_composition->Refresh();
    m_dirty = true;
    if (auto* cache = dynamic_cast<CKvFrameCache*>(m_frameCache.get())) cache->SetHold(false);
    if (!m_sound->HasSource()) {
        AttachTimelineSound();
    } else if ((!m_ltcOutput && !CurrentTimelineHasAudio()) ||
               (m_ltcOutput && std::fabs(m_playbackRate - m_baseRate) >= 1e-9)) {
        m_sound->AttachTimeline(nullptr);
    } else if (IsPlaying()) {
        SyncSound();
        m_sound->Start();
    }
    if (m_parkedListener) {
        m_listener = m_parkedListener;
        m_parkedListener = nullptr;
    }
    m_editListeners.NotifyAll(&IKvEditListener::OnEditEnded, this);
    if (m_listener) m_listener->EditEnded(*this);
}

void CKvPlaybackEngine::Seek(std::int32_t frame) {
    if (frame == m_position || !CanMove()) return;
    RestartTiming();
    {
        CKvMutexLock lock(&m_positionMutex);
        ShiftPosition(frame, true);
        if (m_state == EPlaybackState::Stopped) {
            m_dirty = true;
            if (m_ltcOutput) {
                SyncSound();
                m_ltcOutput->SetHoldTimeCode(PositionTimeCode());
            }
        }
    }
    // The listener is told with the position's lock released, as after every other move: the panels it reaches
    // take the locks of their own models, which other paths take before this one.
    FinishMove();
}

void CKvPlaybackEngine::SeekToInPoint() {
    Seek(m_composition->GetEffectiveInPoint());
}

void CKvPlaybackEngine::SeekToOutPoint() {
    const std::int32_t in = m_composition->GetEffectiveInPoint();
    const std::int32_t out = m_composition->GetEffectiveOutPoint();
    Seek(out - 1 > in ? out - 1 : in);
}

void CKvPlaybackEngine::FlushFrames(bool changedOnly, const CKvString& editKey) {
    CKvMutexLock lock(&m_positionMutex);
    for (std::int32_t i = 0; i < m_composition->GetPlayheadCount(); ++i)
        m_composition->GetPlayhead(i)->FlushRenderSetups();
    if (changedOnly)
        m_frameCache->RefreshModified();
    else
        m_frameCache->InvalidateEdited(editKey);
    m_display.ResetViews();
    m_dirty = true;
}

void CKvPlaybackEngine::AddStatusFlag(bool allowMove) {
    if (m_statusFlags.empty()) Stop();
    m_statusFlags.push_front(allowMove);
}

void CKvPlaybackEngine::RemoveStatusFlag(bool allowMove) {
    // Not simply the newest: a drag that ends while a render started after it runs would take the render's flag
    // and leave its own, and the position would stay held until the render ends.
    const auto own = std::find(m_statusFlags.begin(), m_statusFlags.end(), allowMove);
    if (own != m_statusFlags.end()) m_statusFlags.erase(own);
}

bool CKvPlaybackEngine::CanMove() const {
    return std::all_of(m_statusFlags.begin(), m_statusFlags.end(), [](bool allowMove) { return allowMove; });
}

CKvString CKvPlaybackEngine::GetOpenEditName() const {
    std::lock_guard name(m_openEditMutex);
    return m_openEditName;
}

CKvRef<CKvComposition> CKvPlaybackEngine::CopyComposition(bool shareClipData) const {
    CKvMutexLock lock(&m_positionMutex);
    return CKvRef<CKvComposition>::Adopt(new CKvComposition(*m_composition, nullptr, shareClipData));
}

CKvRef<CKvSharedResource> CKvPlaybackEngine::GetSharedData() const {
    return CopyComposition();
}

bool CKvPlaybackEngine::SetSharedData(const CKvRef<CKvSharedResource>& payload) {
    if (!payload || !payload->IsKindOf(CKvRunTimeTypeInfo::TypeIdOf<CKvComposition>())) return false;
    SetComposition(static_cast<const CKvComposition&>(*payload));
    return true;
}

void CKvPlaybackEngine::SetComposition(const CKvComposition& composition) {
    KvSetComposition(*this, composition);
}

bool CKvPlaybackEngine::LoadComposition(const CKvString& text, const CKvString& sourceName,
                                        std::unique_ptr<CKvError>& report) {
    return KvLoadComposition(*this, text, sourceName, report, true, &KvSoundFileOpener());
}

void CKvPlaybackEngine::BeginReplacement() {
    // Heard even inside an edit: the listener's views point into the composition that goes, and a gesture of its
    // that holds an edit open must close it now.
    if (IKvPlaybackListener* listener = m_listener ? m_listener : m_parkedListener) listener->CompositionReplacing();
    if (m_listener) {
        m_parkedListener = m_listener;
        m_listener = nullptr;
    }
    // Returns once the old composition's timeline is no longer mixed: it is about to be freed.
    if (!m_ltcOutput) {
        m_sound->StopAfter(0);
        m_sound->AttachTimeline(nullptr);
    }
}

void CKvPlaybackEngine::InstallComposition(CKvRef<CKvComposition> composition) {
    CKvMutexLock lock(&m_positionMutex);
    CKvRef<CKvComposition> old = std::move(m_composition);
    m_composition = std::move(composition);
    m_display.ResetViews();  // its views point into the old composition's playheads, which go now
    m_dirty = true;
    old.Reset();
}

void CKvPlaybackEngine::EndReplacement() {
    ApplyScreenLayout();
    {
        CKvMutexLock lock(&m_positionMutex);
        m_composition->Refresh();
        UpdateRangeOverride();
    }
    if (m_parkedListener && m_editNesting == 0) {
        m_listener = m_parkedListener;
        m_parkedListener = nullptr;
    }
    if (m_listener) m_listener->CompositionReplaced(*this);
    AttachTimelineSound();
    if (IsPlaying() && m_sound->HasSource()) {
        SyncSound();
        m_sound->Start();
    }
    m_dirty = true;
}

void CKvPlaybackEngine::AttachSound(CKvTimeline* timeline) {
    if (m_ltcOutput) return;
    m_sound->AttachTimeline(timeline);
    if (timeline && IsPlaying()) {
        SyncSound();
        m_sound->Start();
    }
}

void CKvPlaybackEngine::NotifyCurrentPlayheadChanged(CKvPlayhead* playhead) {
    m_editListeners.NotifyAll(&IKvEditListener::OnCurrentPlayheadChanged, playhead);
}

void CKvPlaybackEngine::NotifyPlayheadsChanged() {
    // A removed timeline took its playheads with it: the display must not draw from them again, and shows the
    // new ones once their frames are set up.
    m_display.ResetViews();
    m_dirty = true;
    if (m_listener) m_listener->PlayheadsChanged();
}

void CKvPlaybackEngine::NotifyPositionChanged(bool rebuild) {
    if (m_listener) m_listener->PositionChanged(rebuild ? 1 : 0);
}

void CKvPlaybackEngine::PostToMainThread(std::function<void()> task) {
    if (m_post)
        m_post(std::move(task));
    else
        task();
}

void CKvPlaybackEngine::ShowReport(const CKvError& report) {
    if (m_showReport)
        m_showReport(report);
    else
        m_log.Log("PlaybackEngine", "%s", report.GetMessage().GetText());
}

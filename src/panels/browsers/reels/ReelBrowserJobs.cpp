#include "panels/browsers/reels/ReelBrowser.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "core/Error.h"
#include "media/assets/ReelTable.h"
#include "media/cache/IFrameCache.h"
#include "media/thumbnails/Thumbnail.h"
#include "panels/browsers/reels/ReelBrowserWorkers.h"
#include "panels/browsers/reels/ReelLoadJob.h"
#include "panels/browsers/reels/ReelRebuildJob.h"
#include "playback/PlaybackEngine.h"
#include "timeline/Timeline.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/widgets/CheckButton.h"

// The browser's jobs: each scans on the kept worker behind a progress box and changes the reels on the main
// thread as one undo step.

void CKvReelBrowser::SetSceneChangeWindow(CKvSceneChangeWindow* window) {
    m_sceneWindow = window;
    HideRowControls();
    Invalidate();
}

bool CKvReelBrowser::StartLoadFromDesktop() {
    if (!m_desktopItems || m_table == nullptr) return false;
    // The desktop's list as it is now: the view may rescan while the job runs.
    return StartJob(std::make_unique<CKvReelLoadJob>(*m_table, m_desktopItems(), m_doNotReplace->IsChecked()));
}

bool CKvReelBrowser::StartReplace(std::int32_t column, const CKvString& path) {
    const CKvReelTable::SEntry* entry =
        m_table != nullptr && column >= 0 ? m_table->GetEntry(std::size_t(column)) : nullptr;
    return entry != nullptr && StartJob(std::make_unique<CKvReelLoadJob>(*entry->reel, path));
}

bool CKvReelBrowser::StartRebuild(std::int32_t column) {
    if (m_table == nullptr) return false;
    const CKvReelTable::SEntry* entry = column >= 0 ? m_table->GetEntry(std::size_t(column)) : nullptr;
    if (column >= 0 && entry == nullptr) return false;
    return StartJob(std::make_unique<CKvReelRebuildJob>(*m_table, entry != nullptr ? entry->reel.Get() : nullptr));
}

bool CKvReelBrowser::StartJob(std::unique_ptr<CKvReelReplaceJob> job) {
    if (m_job != nullptr || m_table == nullptr || m_engine == nullptr || !m_jobWorker || job->IsEmpty()) return false;
    m_job = std::move(job);
    m_jobTable = m_table;
    m_jobStop = false;
    m_progress = new CKvProgressDialog(&GetUIHost().GetRootContainer(), Tr(m_job->GetTitle()), CKvString(),
                                       Tr("$$$/ReelBrowser/ReplaceDialog/Button/Abort=Abort"));
    m_progress->SetVisible(true);
    m_progress->BringToFront();
    m_rowControlsPlaced = false;
    HideRowControls();
    Layout();
    if (!m_jobWorker->Trigger()) FinishJob();
    return true;
}

void CKvReelBrowser::FinishJob() {
    // The message comes at the very end of the scan: this waits only for the body to return.
    (void)m_jobWorker->Wait();
    const bool aborted = m_jobStop.load() || (m_progress != nullptr && m_progress->IsAborted());
    SKvReelJobOutcome outcome;
    // The table may have gone meanwhile (an undo, a closed timeline): then nothing is applied.
    if (!aborted && m_table != nullptr && m_table == m_jobTable && m_engine != nullptr) {
        {
            CKvPlaybackEditLock edit(*m_engine, Tr(m_job->GetUndoName()));
            const SKvReelJobContext context{*m_table, m_timeline, m_engine->GetBaseFrameRate()};
            outcome = m_job->Apply(context);
            if (m_timeline != nullptr) m_timeline->RefreshPlayheads();
        }
        // The frames and pictures of the old scans go: the caches read the files again.
        for (const CKvString& source : outcome.staleSources) {
            m_engine->GetFrameCache().ReleaseSource(source);
            const std::lock_guard lock(m_thumbnailMutex);
            const auto found = m_thumbnails.find(source);
            if (found == m_thumbnails.end()) continue;
            if (m_scrubbed == found->second.get()) m_scrubbed = nullptr;
            std::erase(m_visibleThumbnails, found->second);
            m_thumbnails.erase(found);
        }
        m_engine->SetDirty();
    }
    m_lastJobCount = outcome.replaced;
    if (m_progress != nullptr) {
        m_progress->SetVisible(false);
        m_queue->DeleteLater(m_progress);
        m_progress = nullptr;
    }
    m_job.reset();
    m_jobTable = nullptr;
    m_currentColumn = -1;
    HideRowControls();
    Layout();
    if (outcome.rateMismatch && m_engine != nullptr) {
        m_engine->ShowReport(
            CKvError(Tr("$$$/ReelBrowser/Errors/FPSMismatch=The frame rate of some of the new reels does not match the "
                        "current frame rate.\nMismatched frame rates can cause out-of-range timecode errors."),
                     EKvSeverity::Warning));
    }
}

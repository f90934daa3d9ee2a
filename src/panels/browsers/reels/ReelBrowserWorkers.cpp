#include "panels/browsers/reels/ReelBrowserWorkers.h"

#include <chrono>

#include "media/cache/IFrameCache.h"
#include "media/thumbnails/Thumbnail.h"
#include "panels/browsers/reels/ReelReplaceJob.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/dialogs/ProgressDialog.h"

CKvReelBrowser::CThumbnailWorker::CThumbnailWorker(CKvReelBrowser& browser, IKvFrameCache& cache)
    : CKvThread("ReelThumbnails"), m_browser(browser), m_cache(cache) {}

CKvReelBrowser::CThumbnailWorker::~CThumbnailWorker() {
    m_stop = true;
    RequestStop();
    Wait();
}

void CKvReelBrowser::CThumbnailWorker::Run() {
    std::vector<std::shared_ptr<CKvThumbnail>> thumbnails;
    {
        const std::lock_guard lock(m_browser.m_thumbnailMutex);
        thumbnails = m_browser.m_visibleThumbnails;
    }
    bool again = false;
    for (const auto& thumbnail : thumbnails) {
        if (IsStopRequested() || m_stop) return;
        if (!thumbnail->IsDirty()) continue;
        const CKvThumbnail::EUpdate result =
            thumbnail->Update(true, m_cache, 0, 0, std::chrono::milliseconds(200), &m_stop);
        if (result == CKvThumbnail::EUpdate::Pending) again = true;
        if (result != CKvThumbnail::EUpdate::Updated) continue;
        thumbnail->repaintPending = true;
        // Posting is safe from any thread; the browser repaints on the main thread.
        m_browser.m_queue->PostEvent(std::make_unique<CKvMessageEvent>(&m_browser, nullptr, CKvString(kMessage)));
    }
    if (again && !IsStopRequested()) (void)Trigger();
}

CKvReelBrowser::CJobWorker::CJobWorker(CKvReelBrowser& browser) : CKvThread("Replacer"), m_browser(browser) {}

CKvReelBrowser::CJobWorker::~CJobWorker() {
    RequestStop();
    Wait();
}

void CKvReelBrowser::CJobWorker::Run() {
    (void)m_browser.m_job->Scan(m_browser.m_progress, m_browser.m_jobStop);
    m_browser.m_queue->PostEvent(std::make_unique<CKvMessageEvent>(&m_browser, nullptr, CKvString(kMessage)));
}

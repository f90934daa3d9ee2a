#pragma once

#include <atomic>

#include "core/Thread.h"
#include "panels/browsers/reels/ReelBrowser.h"

class IKvFrameCache;

// The reel browser's two threads, kept for its life. Each tells the browser by a message posted to the host's queue;
// the browser answers it on the main thread.

/// Fetches the pictures of the visible columns' thumbnails from the player's cache, one run per trigger.
class CKvReelBrowser::CThumbnailWorker : public CKvThread {
public:
    /// Posted each time a thumbnail has a new picture.
    static constexpr const char* kMessage = "ReelThumbnailUpdated";

    CThumbnailWorker(CKvReelBrowser& browser, IKvFrameCache& cache);
    ~CThumbnailWorker() override;

protected:
    void Run() override;

private:
    CKvReelBrowser& m_browser;
    IKvFrameCache& m_cache;
    std::atomic<bool> m_stop{false};
};

/// Runs the scan of the browser's job, one per trigger, then tells the browser, which changes the reels on the
/// main thread. The browser does not touch the job until the message has arrived.
class CKvReelBrowser::CJobWorker : public CKvThread {
public:
    /// Posted once the scan has ended, finished or aborted.
    static constexpr const char* kMessage = "ReelJobDone";

    explicit CJobWorker(CKvReelBrowser& browser);
    ~CJobWorker() override;

protected:
    void Run() override;

private:
    CKvReelBrowser& m_browser;
};

#pragma once

#include <atomic>
#include <stop_token>

#include "compositing/SoftwareCompositingEngine.h"
#include "core/SharedObject.h"
#include "core/Thread.h"
#include "grading/Grading.h"
#include "output/looks/LookPackage.h"

class CKvFrameBuffer;

/// One look package written on a thread of its own ("ExportDialog"), rendering on a CPU engine of its own, so
/// that the window that started it stays responsive. Statuses reach `status` on that thread: a window posts
/// them to itself. Destroying the job, or `Cancel`, stops the export at its next step and deletes the
/// unfinished archive; the destructor returns only when the thread is done with the job's data.
class CKvLookExportJob final : public CKvThread {
public:
    /// The job holds the look it is given, which nobody else may change while it runs (the caller's own copy),
    /// and borrows `frame` (may be null), which must outlive it.
    CKvLookExportJob(CKvRef<CKvGrading> look, CKvFrameBuffer* frame, const CKvLookPackageContents& contents,
                     const CKvString& path, LookExportStatusSink status);
    ~CKvLookExportJob() override;

    /// Asks the export to stop at its next step; does not wait.
    void Cancel();
    /// True once the body has finished with a verified package.
    [[nodiscard]] bool Succeeded() const { return m_succeeded.load(std::memory_order_acquire); }

protected:
    void Run() override;

private:
    const CKvRef<CKvGrading> m_look;
    CKvFrameBuffer* const m_frame;
    const CKvLookPackageContents m_contents;
    const CKvString m_path;
    const LookExportStatusSink m_status;
    CKvSoftwareCompositingEngine m_engine;  // used by the job's thread alone
    std::stop_source m_stop;
    std::atomic<bool> m_succeeded{false};
};

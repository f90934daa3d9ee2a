#include "output/looks/LookExportJob.h"

#include <utility>

CKvLookExportJob::CKvLookExportJob(CKvRef<CKvGrading> look, CKvFrameBuffer* frame,
                                   const CKvLookPackageContents& contents, const CKvString& path,
                                   LookExportStatusSink status)
    : CKvThread("ExportDialog"),
      m_look(std::move(look)),
      m_frame(frame),
      m_contents(contents),
      m_path(path),
      m_status(std::move(status)) {}

CKvLookExportJob::~CKvLookExportJob() {
    Cancel();
    Wait();
}

void CKvLookExportJob::Cancel() {
    m_stop.request_stop();
    RequestStop();
}

void CKvLookExportJob::Run() {
    m_succeeded.store(ExportLookPackage(m_engine, *m_look, m_frame, m_contents, m_path, m_status, m_stop.get_token()),
                      std::memory_order_release);
}

#pragma once

#include <mutex>

#include "core/File.h"
#include "formats/YuvFormat.h"
#include "media/movies/VideoFrameLoader.h"

/// The frame source of a raw YUV file of many frames (".yuv", ".yuv10"): no header, so the geometry and rate
/// come from the settings. Each frame is read at once, on the cache thread, with one unbuffered read.
class CKvYuvFrameLoader : public CKvVideoFrameLoader {
public:
    CKvYuvFrameLoader() { AddTypeId<CKvYuvFrameLoader>(); }

    [[nodiscard]] bool CanStartTicket(const CKvFrameCacheEntry& /*entry*/) const override { return true; }
    [[nodiscard]] std::uint64_t GetFrameBytes() const { return m_frameBytes; }

protected:
    ~CKvYuvFrameLoader() override = default;
    [[nodiscard]] bool OpenFile(const CKvString& path, const CKvRenderQuality* quality) override;
    [[nodiscard]] std::unique_ptr<CKvFrameBuffer> ReadFrameDirect(CKvFrameCacheEntry& entry,
                                                                  const CKvRenderQuality& quality,
                                                                  const CKvMovieFrameRequest& request,
                                                                  CKvString& error) override;

private:
    CKvYuvFormat m_format;
    std::uint64_t m_frameBytes = 0;
    std::mutex m_mutex;
    CKvFile m_file;  // by m_mutex: one read at a time
};

#pragma once

#include "media/movies/AviReader.h"
#include "media/movies/VideoFrameLoader.h"

/// The frame source of an AVI file with uncompressed video, read by our own RIFF reader: each frame is one
/// direct read on a ticket thread. Opening fails for compressed video, which the movie host decodes instead.
class CKvAviFrameLoader : public CKvVideoFrameLoader {
public:
    CKvAviFrameLoader() { AddTypeId<CKvAviFrameLoader>(); }

    [[nodiscard]] bool CanStartTicket(const CKvFrameCacheEntry& entry) const override;
    [[nodiscard]] CKvAviReader& GetReader() { return m_reader; }

protected:
    ~CKvAviFrameLoader() override = default;
    [[nodiscard]] bool OpenFile(const CKvString& path, const CKvRenderQuality* quality) override;
    [[nodiscard]] std::unique_ptr<CKvFrameLoaderTicket> CreateFrameTicket(CKvFrameCacheEntry& entry,
                                                                          std::unique_ptr<CKvRenderQuality>& quality,
                                                                          const CKvMovieFrameRequest& request,
                                                                          CKvString& error) override;

private:
    CKvAviReader m_reader;
};

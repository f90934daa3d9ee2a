#include "media/movies/AviFrameLoader.h"

#include "imaging/ImageBuffer.h"

namespace {

class CKvAviTicket : public CKvFrameLoaderTicket {
public:
    CKvAviTicket(CKvAviFrameLoader& loader, CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality,
                 std::uint32_t frame)
        : CKvFrameLoaderTicket(loader, entry, std::move(quality)), m_avi(loader), m_frame(frame) {}

protected:
    [[nodiscard]] bool ReadStage(CKvString& /*error*/) override {
        std::unique_ptr<CKvImageBuffer> frame = m_avi.GetReader().ReadFrame(m_frame);
        if (frame == nullptr) return false;
        frame->GetMetadata().Add("Src.FileFormat", "AVI");
        SetResult(std::move(frame));
        return true;
    }

private:
    CKvAviFrameLoader& m_avi;  // the base holds the reference
    std::uint32_t m_frame;
};

}  // namespace

bool CKvAviFrameLoader::OpenFile(const CKvString& path, const CKvRenderQuality* /*quality*/) {
    double rate = 0;
    std::uint32_t count = 0;
    const bool opened = m_reader.Open(path, rate, count);
    SetFileTimes(m_reader.GetFileCreated(), m_reader.GetFileModified());
    if (!opened) return false;
    SetFrameInfo(count, rate);
    return true;
}

bool CKvAviFrameLoader::CanStartTicket(const CKvFrameCacheEntry& /*entry*/) const {
    return BelowUncompressedLimit();
}

std::unique_ptr<CKvFrameLoaderTicket> CKvAviFrameLoader::CreateFrameTicket(CKvFrameCacheEntry& entry,
                                                                           std::unique_ptr<CKvRenderQuality>& quality,
                                                                           const CKvMovieFrameRequest& request,
                                                                           CKvString& /*error*/) {
    return std::make_unique<CKvAviTicket>(*this, entry, std::move(quality), request.frame);
}

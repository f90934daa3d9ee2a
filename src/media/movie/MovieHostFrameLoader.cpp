#include "media/movie/MovieHostFrameLoader.h"

#include "core/Clock.h"
#include "core/PathOps.h"
#include "imaging/ImageBuffer.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameCache.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/FrameKey.h"
#include "media/movies/FileUsage.h"
#include "media/movies/VideoFrameLoader.h"
#include "media/movies/VideoFrameLoaderFactory.h"

bool CKvMovieHostFrameLoader::IsMoviePath(const CKvString& path) {
    for (const char* extension : {".mov", ".mp4", ".m4v", ".avi", ".mxf", ".mpg", ".mpeg"})
        if (path.EndsWith(extension, false)) return true;
    return false;
}

void CKvMovieHostFrameLoader::Register() {
    RegisterMovieFrameLoaders();
}

bool CKvMovieHostFrameLoader::Open(const CKvString& path, CKvString& error) {
    if (!m_decoder.Open(path, error)) return false;
    SetFileTimes(m_decoder.GetFileCreated(), m_decoder.GetFileModified());
    m_keepAliveDeadline.store(CKvClock::Instance().Now() + kKeepAliveNs);
    return true;
}

std::unique_ptr<CKvFrameLoaderTicket> CKvMovieHostFrameLoader::CreateTicket(CKvFrameCacheEntry& entry,
                                                                            std::unique_ptr<CKvRenderQuality> quality) {
    m_keepAliveDeadline.store(CKvClock::Instance().Now() + kKeepAliveNs);
    return std::make_unique<CKvMovieHostFrameTicket>(*this, entry, std::move(quality));
}

bool CKvMovieHostFrameLoader::CanStartTicket(const CKvFrameCacheEntry& /*entry*/) const {
    return GetPendingTickets() < kReadingTickets;
}

bool CKvMovieHostFrameLoader::IsExpired(std::uint64_t nowNs) {
    // Still playing, or shown by a clip view: opening the movie again would have the child count its frames anew.
    if (GetPendingTickets() > 0 || CKvFileUsage::IsInUse(GetSourcePath())) {
        m_keepAliveDeadline.store(nowNs + kKeepAliveNs);
        return false;
    }
    return nowNs > m_keepAliveDeadline.load();
}

CKvMovieHostFrameTicket::CKvMovieHostFrameTicket(CKvMovieHostFrameLoader& loader, CKvFrameCacheEntry& entry,
                                                 std::unique_ptr<CKvRenderQuality> quality)
    : CKvFrameLoaderTicket(loader, entry, std::move(quality)), m_movieLoader(loader) {}

bool CKvMovieHostFrameTicket::ReadStage(CKvString& error) {
    // The depths "32f" and "trans" and a "::RGBOnly" key ask for RGB. The child decodes a movie's one picture
    // stream, so an eye's mark (the desktop's thumbnails ask for the left eye) names that stream too.
    CKvMovieFrameRequest request;
    if (!ParseMovieFrameKey(GetEntry().GetKey(), &GetQuality(), request) || !request.frameValid) {
        error = "No frame number in " + GetEntry().GetKey();
        return false;
    }
    m_frame = request.frame;
    m_image = m_movieLoader.GetDecoder().ReadFrame(m_frame, error, &GetQuality(), request.nonRgbAllowed);
    // A frame past the end or one that fails to read shows an error frame that still names its movie and frame.
    if (m_image == nullptr)
        AddMovieFrameProperties(*this, m_movieLoader.GetSourcePath(), m_frame, m_movieLoader.GetFrameRate());
    return m_image != nullptr;
}

void CKvMovieHostFrameTicket::DecodeStage(CKvString& error) {
    AddMovieFrameProperties(*this, m_movieLoader.GetSourcePath(), m_frame, m_movieLoader.GetFrameRate());
    if (m_image == nullptr) {
        if (error.IsEmpty()) error = "Error decoding " + m_movieLoader.GetSourcePath();
        return;
    }
    SetResult(std::move(m_image));
}

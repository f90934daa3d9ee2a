#include "media/movies/YuvFrameLoader.h"

#include <exception>

#include "core/Environment.h"
#include "core/SharedBuffer.h"
#include "core/settings/ObservableSettings.h"

bool CKvYuvFrameLoader::OpenFile(const CKvString& path, const CKvRenderQuality* /*quality*/) {
    if (!m_file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, true)) return false;
    if (m_file.UpdateTimes())
        SetFileTimes(m_file.CreationTime(), m_file.ModificationTime());
    else
        SetFileTimes(-1, -1);
    m_format.LoadSettings(&CKvEnvironment::Instance().GetUserSettings(), path);
    m_frameBytes = CKvYuvFormat::FrameBytes(m_format.Width(), m_format.Height(), m_format.Layout());
    if (m_frameBytes == 0) return false;
    const std::uint64_t frames = m_file.Size() / m_frameBytes;
    if (frames < 1) return false;
    SetFrameInfo(static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, kUnknownFrameCount - 1)),
                 m_format.FrameRate());
    return true;
}

std::unique_ptr<CKvFrameBuffer> CKvYuvFrameLoader::ReadFrameDirect(CKvFrameCacheEntry& /*entry*/,
                                                                   const CKvRenderQuality& quality,
                                                                   const CKvMovieFrameRequest& request,
                                                                   CKvString& /*error*/) {
    if (m_frameBytes > kMaxFrameBytes) return nullptr;
    auto block = MakeRef<CKvSharedBuffer>();
    {
        // The read lands in whole sectors; the frame's bytes start where its offset falls in the first one.
        const std::lock_guard lock(m_mutex);
        if (!block->ReadFromFile(m_file, std::uint64_t{request.frame} * m_frameBytes,
                                 static_cast<std::int64_t>(m_frameBytes), 0, kMaxFrameBytes))
            return nullptr;
    }
    try {
        const std::span<const std::uint8_t> bytes(block->GetData(), static_cast<std::size_t>(block->GetSize()));
        std::unique_ptr<CKvImageBuffer> frame = m_format.DecodeFrame(bytes, quality, request.nonRgbAllowed);
        if (frame == nullptr) return nullptr;
        frame->GetMetadata().Add("Src.FileFormat", "YUV");
        return frame;
    } catch (const std::exception&) {
        return nullptr;  // "Error loading frame"
    }
}

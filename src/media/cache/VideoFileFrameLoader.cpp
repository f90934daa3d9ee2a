#include "media/cache/VideoFileFrameLoader.h"

#include "core/DateTime.h"
#include "core/File.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/FrameKey.h"
#include "media/cache/LoaderThreadLimits.h"
#include "media/cache/SequenceFrameLoader.h"
#include "media/reels/MediaPathInfo.h"

namespace {

struct DecoderSlot {
    std::mutex mutex;
    WholeFileFrameDecoder decoder;  // by mutex
};

DecoderSlot& TheDecoder() {
    static DecoderSlot slot;
    return slot;
}

}  // namespace

void CKvVideoFileFrameLoader::SetFrameDecoder(WholeFileFrameDecoder decoder) {
    DecoderSlot& slot = TheDecoder();
    const std::lock_guard lock(slot.mutex);
    slot.decoder = std::move(decoder);
}

WholeFileFrameDecoder CKvVideoFileFrameLoader::GetFrameDecoder() {
    DecoderSlot& slot = TheDecoder();
    const std::lock_guard lock(slot.mutex);
    return slot.decoder;
}

std::unique_ptr<CKvFrameLoaderTicket> CKvVideoFileFrameLoader::CreateTicket(CKvFrameCacheEntry& entry,
                                                                            std::unique_ptr<CKvRenderQuality> quality) {
    return std::make_unique<CKvVideoFileFrameTicket>(*this, entry, std::move(quality));
}

bool CKvVideoFileFrameLoader::CanStartTicket(const CKvFrameCacheEntry& /*entry*/) const {
    return GetPendingTickets() < static_cast<std::int32_t>(CKvLoaderThreadLimits::Instance().GetSingleFrame());
}

CKvRef<CKvSharedBuffer> CKvVideoFileFrameLoader::GetFile(const CKvString& path) {
    {
        const std::lock_guard lock(m_mutex);
        for (auto it = m_files.begin(); it != m_files.end(); ++it) {
            if (it->path.Compare(path, EStringCompare::Path) != 0) continue;
            m_files.splice(m_files.begin(), m_files, it);
            return m_files.front().bytes;
        }
    }
    CKvFile file;
    if (!file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting,
                   CKvSequenceFrameLoader::GetUnbufferedReads()))
        return nullptr;
    if (file.UpdateTimes())
        SetFileTimes(file.CreationTime(), file.ModificationTime());
    else
        SetFileTimes(-1, -1);
    auto bytes = MakeRef<CKvSharedBuffer>();
    if (!bytes->ReadFromFile(file, 0, -1, 0, kMaxFileBytes)) return nullptr;

    std::list<KeptFile> dropped;  // released after the mutex
    const std::lock_guard lock(m_mutex);
    m_files.push_front({path, bytes});
    while (m_files.size() > kKeptFiles) dropped.splice(dropped.end(), m_files, std::prev(m_files.end()));
    return bytes;
}

std::vector<CKvString> CKvVideoFileFrameLoader::GetKeptPaths() {
    const std::lock_guard lock(m_mutex);
    std::vector<CKvString> paths;
    for (const KeptFile& file : m_files) paths.push_back(file.path);
    return paths;
}

CKvVideoFileFrameTicket::CKvVideoFileFrameTicket(CKvVideoFileFrameLoader& loader, CKvFrameCacheEntry& entry,
                                                 std::unique_ptr<CKvRenderQuality> quality)
    : CKvFrameLoaderTicket(loader, entry, std::move(quality)), m_fileLoader(loader) {
    const EDepthKind depth = GetQuality().GetDepth();
    m_nonRgbAllowed = depth != EDepthKind::Float32 && depth != EDepthKind::Transparent;
}

bool CKvVideoFileFrameTicket::ReadStage(CKvString& error) {
    m_moviePath = GetEntry().GetKey();
    m_moviePath.RemovePrefix(kVideoKeyPrefix, false);
    StripFrameKeySuffixes(m_moviePath, &m_nonRgbAllowed);
    const int at = m_moviePath.Find("::");
    if (at > 0) {
        std::uint32_t index = 0;
        if (m_moviePath.Mid(at + 2).ToUInt(index)) m_frameIndex = index;
        m_moviePath = m_moviePath.Left(at);
    }
    if (!CheckMediaPath(m_moviePath, error)) return false;
    m_fileBuffer = m_fileLoader.GetFile(m_moviePath);
    if (m_fileBuffer == nullptr) {
        error = "Error reading " + m_moviePath;
        return false;
    }
    return true;
}

void CKvVideoFileFrameTicket::DecodeStage(CKvString& error) {
    if (m_fileBuffer == nullptr) return;
    std::unique_ptr<CKvImageBuffer> image;
    if (const WholeFileFrameDecoder decoder = CKvVideoFileFrameLoader::GetFrameDecoder())
        image = decoder(*m_fileBuffer, m_frameIndex, GetQuality(), m_nonRgbAllowed);
    m_fileBuffer.Reset();
    if (image == nullptr) {
        error = "Error decoding " + m_moviePath;
        return;
    }
    SetResult(std::move(image));
    const CKvMediaPathInfo info(m_moviePath);
    AddProperty(std::make_unique<CKvProperty>("Src.FilePath", m_moviePath));
    AddProperty(std::make_unique<CKvProperty>("Src.FileName", GetFileName(m_moviePath)));
    AddProperty(std::make_unique<CKvProperty>("Src.SequencePath", info.GetSequencePath()));
    AddProperty(std::make_unique<CKvProperty>("Src.SequenceName", info.GetPattern()));
    const std::int64_t created = GetLoader().GetFileCreated(), modified = GetLoader().GetFileModified();
    if (created != -1)
        AddProperty(std::make_unique<CKvProperty>("Src.FileCreated", CKvDateTime(created).FormatLocal()));
    if (modified != -1) {
        AddProperty(std::make_unique<CKvProperty>("Src.FileModified", CKvDateTime(modified).FormatLocal()));
        AddProperty(std::make_unique<CKvProperty>("Internal.FileModified", static_cast<std::uint64_t>(modified)));
    }
    CKvString elements = info.GetSequencePath();
    elements.RemoveChars("#");
    AddPathElements(elements);
}

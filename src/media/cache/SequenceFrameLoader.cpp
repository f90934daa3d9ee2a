#include "media/cache/SequenceFrameLoader.h"

#include <exception>

#include "core/DateTime.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "formats/ImageFileIO.h"
#include "media/cache/ErrorFrame.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/FrameKey.h"
#include "media/cache/LoaderThreadLimits.h"
#include "media/reels/MediaPathInfo.h"

namespace {

std::atomic<bool> g_unbufferedReads{false};

void AddFileTimes(CKvFrameLoaderTicket& ticket, std::int64_t created, std::int64_t modified) {
    ticket.AddProperty(std::make_unique<CKvProperty>("Src.FileCreated", CKvDateTime(created).FormatLocal()));
    ticket.AddProperty(std::make_unique<CKvProperty>("Src.FileModified", CKvDateTime(modified).FormatLocal()));
    ticket.AddProperty(std::make_unique<CKvProperty>("Internal.FileModified", static_cast<std::uint64_t>(modified)));
}

}  // namespace

void CKvSequenceFrameLoader::SetUnbufferedReads(bool unbuffered) {
    g_unbufferedReads = unbuffered;
}

bool CKvSequenceFrameLoader::GetUnbufferedReads() {
    return g_unbufferedReads;
}

std::unique_ptr<CKvFrameLoaderTicket> CKvSequenceFrameLoader::CreateTicket(CKvFrameCacheEntry& entry,
                                                                           std::unique_ptr<CKvRenderQuality> quality) {
    return std::make_unique<CKvSequenceFrameTicket>(*this, entry, std::move(quality));
}

bool CKvSequenceFrameLoader::CanStartTicket(const CKvFrameCacheEntry& /*entry*/) const {
    return GetPendingTickets() < static_cast<std::int32_t>(CKvLoaderThreadLimits::Instance().GetSingleFrame());
}

CKvSequenceFrameTicket::CKvSequenceFrameTicket(CKvFrameLoader& loader, CKvFrameCacheEntry& entry,
                                               std::unique_ptr<CKvRenderQuality> quality)
    : CKvFrameLoaderTicket(loader, entry, std::move(quality)) {
    const EDepthKind depth = GetQuality().GetDepth();
    m_nonRgbAllowed = depth != EDepthKind::Float32 && depth != EDepthKind::Transparent;
}

bool CKvSequenceFrameTicket::ReadStage(CKvString& error) {
    m_fileBuffer = MakeRef<CKvSharedBuffer>();
    CKvString path = GetEntry().GetKey();
    StripFrameKeySuffixes(path, &m_nonRgbAllowed);
    if (!CheckMediaPath(path, error)) return false;
    CKvFile file;
    if (!file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting,
                   CKvSequenceFrameLoader::GetUnbufferedReads())) {
        error = "Error opening file";
        return false;
    }
    if (!m_fileBuffer->ReadFromFile(file, 0, -1, 0, CKvSequenceFrameLoader::kMaxFileBytes)) {
        error = "Error reading file";
        return false;
    }
    if (file.UpdateTimes()) AddFileTimes(*this, file.CreationTime(), file.ModificationTime());
    return true;
}

std::unique_ptr<CKvImageBuffer> CKvSequenceFrameTicket::Decode(const CKvSharedBuffer& file,
                                                               const CKvString& path) const {
    return CKvImageFileIO::Instance().Read(file, path, GetQuality(), m_nonRgbAllowed);
}

void CKvSequenceFrameTicket::DecodeStage(CKvString& error) {
    CKvString path = GetEntry().GetKey();
    StripFrameKeySuffixes(path, nullptr);
    if (m_fileBuffer == nullptr) {
        error = "Unexpected internal error.";
    } else {
        error = "Failed to decode frame.";
        try {
            std::unique_ptr<CKvImageBuffer> image = Decode(*m_fileBuffer, path);
            if (image != nullptr) {
                error = CKvString();
                SetResult(std::move(image));
            }
        } catch (const CKvError& failure) {
            // The decoder's own message names the file and the fault; it is what the error frame shows.
            if (!failure.GetMessage().IsEmpty()) error = failure.GetMessage();
            SetResult(nullptr);
        } catch (const std::exception& failure) {
            error = CKvString(failure.what());
            SetResult(nullptr);
        }
    }
    if (GetResult() == nullptr) SetResult(CreateErrorFrame(path, error));
    m_fileBuffer.Reset();

    const CKvMediaPathInfo info(path);
    AddProperty(std::make_unique<CKvProperty>("Src.FilePath", path));
    AddProperty(std::make_unique<CKvProperty>("Src.FileName", GetFileName(path)));
    AddProperty(std::make_unique<CKvProperty>("Src.FrameNumber", info.GetFrameNumber()));
    AddProperty(std::make_unique<CKvProperty>("Src.SequencePath", info.GetSequencePath()));
    AddProperty(std::make_unique<CKvProperty>("Src.SequenceName", info.GetPattern()));
    CKvString elements = info.GetSequencePath();
    elements.RemoveChars("#");
    AddPathElements(elements);
}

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
#include "platform/MappedFile.h"

namespace {

std::atomic<bool> g_unbufferedReads{false};

// A frame file's bytes where the system's file cache holds them, mapped rather than copied out: the copy cost
// as much system time as writing the rendered frames. The view lives as long as the buffer.
class CKvMappedFileBuffer final : public CKvSharedBuffer {
public:
    explicit CKvMappedFileBuffer(platform::MappedFile view)
        : CKvSharedBuffer(const_cast<std::uint8_t*>(view.Bytes().data()), view.Bytes().size(), view.Bytes().size()),
          m_view(std::move(view)) {}

    // The file was cut short (or its storage failed) while it was mapped: what was decoded is not the file.
    [[nodiscard]] bool WasCut() const { return m_view.WasCut(); }

private:
    ~CKvMappedFileBuffer() override = default;

    platform::MappedFile m_view;
};

// The whole file mapped; null where it cannot be (not a regular file, a file system without mappings), for the
// caller to read it instead.
CKvRef<CKvSharedBuffer> MapWholeFile(CKvFile& file, const CKvString& path) {
    platform::MappedFile view;
    if (!view.Map(file.Descriptor(), static_cast<std::size_t>(file.Size()), path.Str())) return nullptr;
    return CKvRef<CKvSharedBuffer>::Adopt(new CKvMappedFileBuffer(std::move(view)));
}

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
    m_fileBuffer.Reset();
    CKvString path = GetEntry().GetKey();
    StripFrameKeySuffixes(path, &m_nonRgbAllowed);
    if (!CheckMediaPath(path, error)) return false;
    CKvFile file;
    if (!file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting,
                   CKvSequenceFrameLoader::GetUnbufferedReads())) {
        error = "Error opening file";
        return false;
    }
    if (file.Size() > CKvSequenceFrameLoader::kMaxFileBytes) {
        error = "Error reading file";
        return false;
    }
    if (!file.IsUnbuffered()) m_fileBuffer = MapWholeFile(file, path);
    if (m_fileBuffer == nullptr) {
        m_fileBuffer = MakeRef<CKvSharedBuffer>();
        if (!m_fileBuffer->ReadFromFile(file, 0, -1, 0, CKvSequenceFrameLoader::kMaxFileBytes)) {
            error = "Error reading file";
            return false;
        }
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
    // Zeros stood in for the bytes that were gone: whatever came of them is not the file's picture.
    if (const auto* mapped = dynamic_cast<const CKvMappedFileBuffer*>(m_fileBuffer.Get()); mapped && mapped->WasCut()) {
        error = "Error reading file: it was cut short while it was read";
        SetResult(nullptr);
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

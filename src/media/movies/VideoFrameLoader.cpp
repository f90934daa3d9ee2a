#include "media/movies/VideoFrameLoader.h"

#include <optional>

#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/File.h"
#include "core/Path.h"
#include "imaging/FrameBuffer.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/FrameKey.h"
#include "media/cache/LoaderThreadLimits.h"
#include "media/movies/FileUsage.h"
#include "media/sound/SoundSource.h"

bool ParseMovieFrameKey(const CKvString& key, const CKvRenderQuality* quality, CKvMovieFrameRequest& request) {
    CKvString text = key;
    text.RemovePrefix(kVideoKeyPrefix, false);
    text.RemovePrefix(kTemplateKeyPrefix, false);
    request = {};
    if (quality != nullptr) {
        const EDepthKind depth = quality->GetDepth();
        request.nonRgbAllowed = depth != EDepthKind::Float32 && depth != EDepthKind::Transparent;
    }
    StripFrameKeySuffixes(text, &request.nonRgbAllowed);
    const int at = text.Find("::");
    if (at <= 0) return false;
    CKvString rest = text.Mid(at + 2);
    if (rest.Find("::") >= 1) {
        request.rightEye = rest.EndsWith("R", true);
        rest = rest.Left(rest.GetLength() - 3);
    }
    request.frameValid = rest.ToUInt(request.frame);
    return true;
}

CKvVideoFrameLoader::CKvVideoFrameLoader() : m_keepAliveDeadline(CKvClock::Instance().Now() + kKeepAliveNs) {
    AddTypeId<CKvVideoFrameLoader>();
}

CKvVideoFrameLoader::~CKvVideoFrameLoader() = default;

bool CKvVideoFrameLoader::Open(const CKvString& path, const CKvRenderQuality* quality) {
    if (m_opened) return false;
    auto sound = MakeRef<CKvSoundSource>();
    if (sound->Open(path)) m_soundSource = std::move(sound);
    m_path = path;
    m_opened = OpenFile(path, quality);
    return m_opened;
}

bool CKvVideoFrameLoader::IsExpired(std::uint64_t nowNs) {
    if (GetPendingTickets() > 0 || CKvFileUsage::IsInUse(m_path)) {
        m_keepAliveDeadline.store(nowNs + kKeepAliveNs);
        return false;
    }
    return nowNs > m_keepAliveDeadline.load();
}

std::unique_ptr<CKvFrameLoaderTicket> CKvVideoFrameLoader::CreateTicket(CKvFrameCacheEntry& entry,
                                                                        std::unique_ptr<CKvRenderQuality> quality) {
    if (quality == nullptr) quality = std::make_unique<CKvRenderQuality>();
    CKvMovieFrameRequest request;
    if (!ParseMovieFrameKey(entry.GetKey(), quality.get(), request)) return nullptr;

    // Every request keeps the file open for half a second more.
    if (m_keepAliveDeadline.load() != 0) m_keepAliveDeadline.store(CKvClock::Instance().Now() + kKeepAliveNs);
    CKvString error;
    std::unique_ptr<CKvFrameBuffer> frame;
    std::optional<double> directReadMs;  // a frame read here is timed as the ticket's load
    // A frame part that is no number names no frame of the file, like one beyond its end.
    if (request.frameValid && request.frame < m_frameCount) {
        const std::uint64_t start = CKvClock::Instance().Now();
        frame = ReadFrameDirect(entry, *quality, request, error);
        if (frame != nullptr) {
            directReadMs = static_cast<double>(CKvClock::Instance().Now() - start) * 1e-6;
        } else {
            if (auto ticket = CreateFrameTicket(entry, quality, request, error)) {
                AddTicketProperties(*ticket, request.frame);
                return ticket;
            }
            if (error.IsEmpty()) error = "Error loading frame";
        }
    } else {
        error = "Frame index out of range";
    }
    auto ticket = std::make_unique<CKvReadyFrameTicket>(*this, entry, std::move(quality), std::move(frame), error);
    AddTicketProperties(*ticket, request.frame);
    if (directReadMs) ticket->AddProperty(std::make_unique<CKvProperty>("Internal.Timing.TicketLoad", *directReadMs));
    return ticket;
}

bool CKvVideoFrameLoader::OpenSourceFile(CKvFile& file, const CKvString& path) {
    if (!file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, false)) return false;
    if (file.UpdateTimes())
        SetFileTimes(file.CreationTime(), file.ModificationTime());
    else
        SetFileTimes(-1, -1);
    return true;
}

bool CKvVideoFrameLoader::BelowUncompressedLimit() const {
    return GetPendingTickets() < static_cast<std::int32_t>(CKvLoaderThreadLimits::Instance().GetUncompressed());
}

void AddMovieFrameProperties(CKvFrameLoaderTicket& ticket, const CKvString& path, std::uint32_t frame,
                             double frameRate) {
    const CKvString name = GetFileName(path);
    ticket.AddProperty(std::make_unique<CKvProperty>("Src.FilePath", path));
    ticket.AddProperty(std::make_unique<CKvProperty>("Src.FileName", name));
    ticket.AddProperty(std::make_unique<CKvProperty>("Src.FrameNumber", frame));
    ticket.AddProperty(std::make_unique<CKvProperty>("Src.SequencePath", path));
    ticket.AddProperty(std::make_unique<CKvProperty>("Src.SequenceName", name));
    ticket.AddProperty(std::make_unique<CKvProperty>("Src.FrameRate", frameRate));
    const CKvFrameLoader& loader = ticket.GetLoader();
    const std::int64_t created = loader.GetFileCreated(), modified = loader.GetFileModified();
    if (created != -1)
        ticket.AddProperty(std::make_unique<CKvProperty>("Src.FileCreated", CKvDateTime(created).FormatLocal()));
    if (modified != -1) {
        ticket.AddProperty(std::make_unique<CKvProperty>("Src.FileModified", CKvDateTime(modified).FormatLocal()));
        ticket.AddProperty(
            std::make_unique<CKvProperty>("Internal.FileModified", static_cast<std::uint64_t>(modified)));
    }
    ticket.AddPathElements(path);
}

CKvReadyFrameTicket::CKvReadyFrameTicket(CKvFrameLoader& loader, CKvFrameCacheEntry& entry,
                                         std::unique_ptr<CKvRenderQuality> quality,
                                         std::unique_ptr<CKvFrameBuffer> frame, const CKvString& error)
    : CKvFrameLoaderTicket(loader, entry, std::move(quality)), m_frame(std::move(frame)), m_error(error) {}

bool CKvReadyFrameTicket::ReadStage(CKvString& error) {
    error = m_error;
    if (m_frame == nullptr) return false;
    SetResult(std::move(m_frame));
    return true;
}

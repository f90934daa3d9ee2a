#include "media/cache/SequenceFrameLoader.h"

#include <array>
#include <exception>
#include <string_view>

#include "core/DateTime.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "formats/ImageFileIO.h"
#include "formats/YuvFormat.h"
#include "media/cache/ErrorFrame.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/FrameKey.h"
#include "media/cache/LoaderThreadLimits.h"
#include "media/cache/StillImport.h"

namespace {

std::atomic<bool> g_unbufferedReads{false};

/// The still-image extensions.
constexpr std::array<std::string_view, 58> kStillExtensions = {
    "ARAW",  "ARI",   "BMP",   "CR2",   "CRW",   "DCR",   "DPX",   "DNG",   "EXR",   "FHGAP", "FHGDI", "FHGDP",
    "FHGFI", "FHGFP", "FHGGI", "FHGGP", "FHGHI", "FHGHP", "FHGII", "FHGIP", "FHGJI", "FHGJP", "FHGKI", "FHGKP",
    "FHGLI", "FHGLP", "FHGWA", "FHGWC", "FHGWF", "GIF",   "IFF",   "JPG",   "JPEG",  "JP2",   "J2K",   "JPC",
    "J2C",   "MIM",   "MPO",   "MRW",   "NEF",   "ORF",   "PCX",   "PIC",   "PGM",   "PNG",   "RAF",   "RAW",
    "RGB",   "RGBE",  "RGBEA", "RLA",   "RLE",   "RPF",   "SGI",   "TGA",   "TIF",   "TIFF"};

/// Extensions whose names carry a frame number in their last digit run.
bool HasNumberedNames(const CKvString& extension) {
    if (extension.IsEmpty()) return true;
    for (std::string_view known : kStillExtensions)
        if (extension.EqualsNoCase(std::string(known).c_str())) return true;
    // Cineon and raw YUV frames, and the whole-file movies whose names are numbered like frames.
    for (const char* other : {"CIN", "YUV", "YUV10", "WCR", "FHGWB", "FHGWD", "FHGWE", "FHGWG", "FHGWR", "FHGMP"})
        if (extension.EqualsNoCase(other)) return true;
    return false;
}

void AddFileTimes(CKvFrameLoaderTicket& ticket, std::int64_t created, std::int64_t modified) {
    ticket.AddProperty(std::make_unique<CKvProperty>("Src.FileCreated", CKvDateTime(created).FormatLocal()));
    ticket.AddProperty(std::make_unique<CKvProperty>("Src.FileModified", CKvDateTime(modified).FormatLocal()));
    ticket.AddProperty(std::make_unique<CKvProperty>("Internal.FileModified", static_cast<std::uint64_t>(modified)));
}

}  // namespace

CKvFramePathParts ClassifyFramePath(const CKvString& path) {
    CKvString drive, folder, name, extension;
    SplitPath(path, &drive, &folder, &name, &extension);
    extension.RemovePrefix(".");
    CKvFramePathParts parts;
    std::uint32_t number = 0;
    if (!extension.IsEmpty() && extension.ToUInt(number, 0, 0x7FFFFFFF)) {
        parts.frameNumber = static_cast<std::int32_t>(number);
        parts.pattern = MakePath(drive, folder, name + ".#", CKvString());
        return parts;
    }
    CKvString patternName = name;
    const int last = HasNumberedNames(extension) ? name.ReverseFindOneOf("0123456789") : -1;
    if (last >= 0) {
        int first = last;
        const char* text = name.GetText();
        while (first > 0 && text[first - 1] >= '0' && text[first - 1] <= '9') --first;
        const CKvString run = name.Mid(first, last - first + 1);
        parts.frameNumber = run.ToUInt(number, 0, 0x7FFFFFFF) ? static_cast<std::int32_t>(number) : 0;
        patternName = name.Left(first) + "#" + name.Mid(last + 1);
    }
    parts.pattern = MakePath(drive, folder, patternName, extension);
    return parts;
}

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
    const CKvImageFileIO& registry = CKvImageFileIO::Instance();
    const std::span<const std::uint8_t> bytes(file.GetData(), static_cast<std::size_t>(file.GetSize()));
    // Raw YUV may keep its samples when the request allows it: the registry's own path does that.
    if (m_nonRgbAllowed && bytes.size() >= CKvImageFileIO::kMinimumFileBytes &&
        dynamic_cast<const CKvYuvFormat*>(registry.Probe(bytes, path.View())) != nullptr)
        return registry.Read(file, path, true);
    const std::unique_ptr<CKvStillImage> still = registry.Read(bytes, path);
    return still != nullptr ? ImportStill(*still, GetQuality().GetDepth()) : nullptr;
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

    const CKvFramePathParts parts = ClassifyFramePath(path);
    AddProperty(std::make_unique<CKvProperty>("Src.FilePath", path));
    AddProperty(std::make_unique<CKvProperty>("Src.FileName", GetFileName(path)));
    AddProperty(std::make_unique<CKvProperty>("Src.FrameNumber", parts.frameNumber));
    AddProperty(std::make_unique<CKvProperty>("Src.SequencePath", parts.pattern));
    AddProperty(std::make_unique<CKvProperty>("Src.SequenceName", GetFileName(parts.pattern)));
    CKvString elements = parts.pattern;
    elements.RemoveChars("#");
    AddPathElements(elements);
}

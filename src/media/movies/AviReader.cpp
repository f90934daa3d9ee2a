#include "media/movies/AviReader.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/SharedBuffer.h"
#include "formats/ByteOrder.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PlanarFormat.h"
#include "media/movies/RiffWalker.h"
#include "media/movies/VideoFrameLoader.h"

namespace {

using kvbytes::LoadU16;
using kvbytes::LoadU32;
using kvbytes::LoadU64;

/// The time code text that some writers leave 376 bytes before the end of the file.
constexpr std::uint64_t kTimeCodeFromEnd = 376;
constexpr std::uint32_t kTimeCodeChars = 11;

struct SuperIndexEntry {
    std::uint64_t offset;
    std::uint32_t size;
};

/// What the header list says about the file and its first video stream.
struct AviHeader {
    std::uint32_t totalFrames = 0;
    bool haveMainHeader = false;
    bool haveVideo = false;
    std::uint32_t streamNumber = 0;  // streams before the video stream
    std::uint32_t handler = 0;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    std::uint32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = 0;
    bool haveSuperIndex = false;
    std::vector<SuperIndexEntry> superIndex;
};

/// The "strl" list just entered: false on a broken chunk. A stream that is not video is counted and left.
bool ReadStreamList(CKvFile& file, CKvRiffWalker& walker, AviHeader& header) {
    bool video = false;
    while (!walker.AtListEnd()) {
        const std::uint32_t id = walker.NextChunk();
        if (id == 0) return false;
        if (id == RiffCode("strh")) {
            std::uint8_t strh[64] = {};
            if (!walker.Read(strh, std::min<std::uint32_t>(walker.DataSize(), 64)) || walker.DataSize() < 28)
                return false;
            if (LoadU32(strh, false) != RiffCode("vids")) {
                walker.Skip();  // the chunk
                ++header.streamNumber;
                return true;  // the caller leaves the list
            }
            video = true;
            header.handler = LoadU32(strh + 4, false);
            header.scale = LoadU32(strh + 20, false);
            header.rate = LoadU32(strh + 24, false);
        } else if (id == RiffCode("strf")) {
            if (!video) return false;  // a format before its stream header
            std::uint8_t bitmap[40];
            if (walker.DataSize() < 40 || !walker.Read(bitmap, 40)) return false;
            header.width = LoadU32(bitmap + 4, false);
            header.height = static_cast<std::int32_t>(LoadU32(bitmap + 8, false));
            header.bitCount = LoadU16(bitmap + 14, false);
            header.compression = LoadU32(bitmap + 16, false);
            header.haveFormat = true;
        } else if (id == RiffCode("indx") && video) {
            std::uint8_t indx[24];
            if (walker.DataSize() < 24 || !walker.Read(indx, 24)) return false;
            // An index of indexes, four longs an entry.
            if (indx[3] != 0 || LoadU16(indx, false) != 4) return false;
            const std::uint32_t entries = LoadU32(indx + 4, false);
            if (std::uint64_t{entries} * 16 > walker.DataSize() - 24) return false;
            header.superIndex.clear();
            for (std::uint32_t i = 0; i < entries; ++i) {
                std::uint8_t entry[16];
                if (!walker.Read(entry, 16)) return false;
                header.superIndex.push_back({LoadU64(entry, false), LoadU32(entry + 8, false)});
            }
            header.haveSuperIndex = true;
        }
        if (!walker.Skip()) return false;
    }
    header.haveVideo = video;
    return true;
}

/// Walks "RIFF AVI " and its "hdrl" list until the main header and the video stream are read; the walker is
/// then inside "RIFF".
bool ReadAviHeader(CKvFile& file, CKvRiffWalker& walker, AviHeader& header) {
    if (walker.NextChunk() != RiffCode("RIFF") || walker.ListType() != RiffCode("AVI ")) return false;
    if (!walker.FindChunk(RiffCode("LIST"), RiffCode("hdrl"))) return false;
    while (!(header.haveMainHeader && header.haveVideo)) {
        if (walker.AtListEnd()) return false;
        const std::uint32_t id = walker.NextChunk();
        if (id == 0) return false;
        if (id == RiffCode("avih")) {
            std::uint8_t avih[56] = {};
            if (walker.DataSize() < 20 || !walker.Read(avih, std::min<std::uint32_t>(walker.DataSize(), 56)))
                return false;
            header.totalFrames = LoadU32(avih + 16, false);
            header.haveMainHeader = true;
        } else if (id == RiffCode("LIST") && walker.ListType() == RiffCode("strl")) {
            if (!ReadStreamList(file, walker, header)) return false;
        }
        if (!walker.Skip()) return false;
    }
    walker.Skip();  // "hdrl"
    return header.scale != 0;
}

/// Records of the standard indexes behind a super index, in order; false when one is unreadable.
bool ReadStandardIndexes(CKvFile& file, const AviHeader& header, std::vector<CKvAviReader::IndexRecord>* records,
                         std::uint64_t& count) {
    count = 0;
    const std::uint64_t fileSize = file.Size();
    for (const SuperIndexEntry& entry : header.superIndex) {
        std::uint8_t index[24];
        const std::uint64_t at = entry.offset + 8;  // past the "ix00" chunk header
        if (file.Seek(static_cast<std::int64_t>(at), ESeekOrigin::Start) != at || file.Read(index, 24) != 24)
            return false;
        if (index[3] != 1 || LoadU16(index, false) != 2) return false;
        const std::uint32_t entries = LoadU32(index + 4, false);
        const std::uint64_t base = LoadU64(index + 12, false);
        if (at + 24 + std::uint64_t{entries} * 8 > fileSize) return false;
        count += entries;
        // Each entry takes 8 bytes of the file: a super index that names one standard index again and again
        // claims more frames than the file holds entries, and would fill memory with copies of them.
        if (count > fileSize / 8) return false;
        if (records == nullptr) continue;
        std::vector<std::uint8_t> bytes(std::size_t{entries} * 8);
        if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::uint32_t size = LoadU32(bytes.data() + 8 * i + 4, false);
            records->push_back({base + LoadU32(bytes.data() + 8 * i, false), size & 0x7FFFFFFF, (size >> 31) == 0});
        }
    }
    return true;
}

/// The time code text 376 bytes before the end, at `fps`; none when the file carries none.
std::optional<CKvTimeCode> ReadTrailingTimeCode(CKvFile& file, double fps) {
    const std::uint64_t size = file.Size();
    char text[kTimeCodeChars];
    if (size < kTimeCodeFromEnd) return std::nullopt;
    const std::uint64_t at = size - kTimeCodeFromEnd;
    if (file.Seek(static_cast<std::int64_t>(at), ESeekOrigin::Start) != at ||
        file.Read(text, sizeof text) != sizeof text)
        return std::nullopt;
    for (const char c : text)
        if ((c < '0' || c > '9') && c != ':' && c != ';') return std::nullopt;
    CKvTimeCode code = CKvTimeCode::FromFrameText(CKvString(std::string(text, sizeof text)), fps);
    if (!code.IsValid()) return std::nullopt;
    return code;
}

}  // namespace

void CKvAviReader::Close() {
    m_opened = false;
    m_index.clear();
    m_width = m_height = m_bitsPerPixel = 0;
    m_topDown = false;
    m_startTimeCode.reset();
}

bool CKvAviReader::Open(const CKvString& path, double& frameRate, std::uint32_t& frameCount) {
    Close();
    CKvFile file;
    if (!file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, false)) return false;
    if (file.UpdateTimes()) {
        m_created = file.CreationTime();
        m_modified = file.ModificationTime();
    }
    m_pool.SetPath(path, true);
    m_path = path;

    CKvRiffWalker walker(file);
    AviHeader header;
    if (!ReadAviHeader(file, walker, header)) return false;
    // Only bitmaps stored as they are; everything else is for a decoder.
    const bool plainHandler = header.handler == 0 || header.handler == RiffCode("DIB ");
    if (!header.haveFormat || !plainHandler || header.compression != 0 ||
        (header.bitCount != 24 && header.bitCount != 32) || header.width == 0 || header.height == 0 ||
        header.height == INT32_MIN)
        return false;
    m_width = header.width;
    m_height = static_cast<std::uint32_t>(header.height < 0 ? -header.height : header.height);
    m_topDown = header.height < 0;
    m_bitsPerPixel = header.bitCount;
    if (m_width > kMaxPlanarSide || m_height > kMaxPlanarSide) return false;

    if (header.haveSuperIndex) {
        std::uint64_t count = 0;
        if (!ReadStandardIndexes(file, header, &m_index, count) || m_index.empty()) return false;
    } else {
        std::vector<std::uint8_t> records;
        std::uint64_t moviStart = 0;
        bool haveMovi = false;
        while (records.empty() || !haveMovi) {
            const std::uint32_t id = walker.NextChunk();
            if (id == 0) return false;
            if (id == RiffCode("idx1")) {
                const std::uint64_t n = walker.DataSize() / 16;
                if (n < header.totalFrames || n == 0) return false;
                records.resize(n * 16);
                if (!walker.Read(records.data(), records.size())) return false;
            } else if (id == RiffCode("LIST") && walker.ListType() == RiffCode("movi")) {
                moviStart = walker.Position() - 4;
                haveMovi = true;
            }
            if (!walker.Skip()) return false;
        }
        const std::uint64_t base = LoadU32(records.data() + 8, false) < moviStart ? moviStart : 0;
        const std::uint32_t stream = header.streamNumber;
        const std::uint32_t digits = RiffCode("00db") + (stream / 10) + ((stream % 10) << 8);
        for (std::size_t at = 0; at < records.size() && m_index.size() < header.totalFrames; at += 16) {
            const std::uint32_t id = LoadU32(records.data() + at, false);
            if ((id & 0xFFFF) != (digits & 0xFFFF)) continue;
            const std::uint32_t kind = id >> 16;
            if (kind != (RiffCode("00db") >> 16) && kind != (RiffCode("00dc") >> 16)) continue;
            m_index.push_back({base + LoadU32(records.data() + at + 8, false) + 8,
                               LoadU32(records.data() + at + 12, false),
                               (LoadU32(records.data() + at + 4, false) & 0x10) != 0});
        }
        if (m_index.empty()) return false;
    }
    frameRate = static_cast<double>(header.rate) / header.scale;
    frameCount = static_cast<std::uint32_t>(m_index.size());
    m_startTimeCode = ReadTrailingTimeCode(file, frameRate);
    m_opened = true;
    return true;
}

std::unique_ptr<CKvImageBuffer> CKvAviReader::ReadFrame(std::uint32_t frame) {
    if (!m_opened || frame >= m_index.size()) return nullptr;
    const IndexRecord& record = m_index[frame];
    const CKvPixelFormat format(m_bitsPerPixel == 32 ? EPixelLayout::Rgba : EPixelLayout::Rgb, EPixelPrecision::Bits8,
                                EChannelOrder::Bgr, false, m_topDown);
    // A record shorter than the picture is a broken one: no frame rather than one padded with whatever follows.
    if (record.size < format.ImageBytes(m_width, m_height) || record.size > CKvVideoFrameLoader::kMaxFrameBytes)
        return nullptr;
    CKvFile* file = m_pool.Acquire();
    if (file == nullptr) return nullptr;
    auto block = MakeRef<CKvSharedBuffer>();
    const bool read = block->ReadFromFile(*file, record.offset, record.size, 0, CKvVideoFrameLoader::kMaxFrameBytes);
    m_pool.Release(file);
    if (!read) return nullptr;
    auto image = std::make_unique<CKvImageBuffer>(block.Get(), m_width, m_height, format, 0);
    if (image->GetData() == nullptr) return nullptr;
    if (m_startTimeCode && image->GetMetadata().Find("Src.TimeCode") == nullptr) {
        CKvTimeCode code = *m_startTimeCode;
        code.AddFrames(frame);
        image->GetMetadata().Add("Src.TimeCode", code.FormatFrameText());
    }
    return image;
}

bool ReadAviTimeCodes(const CKvString& path, std::vector<CKvTimeCode>& list) {
    CKvFile file;
    if (!file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, false)) return false;
    const std::optional<CKvTimeCode> start = ReadTrailingTimeCode(file, 0.0);
    if (!start) return false;
    if (file.Seek(0, ESeekOrigin::Start) != 0) return false;
    CKvRiffWalker walker(file);
    AviHeader header;
    if (!ReadAviHeader(file, walker, header)) return false;
    std::uint64_t count = header.totalFrames;
    if (header.haveSuperIndex && !ReadStandardIndexes(file, header, nullptr, count)) count = 0;
    const double rate = static_cast<double>(header.rate) / header.scale;
    // Every frame takes at least a chunk header in the file: a larger count is no count.
    if (count == 0 || count > file.Size() / 8 || rate < 1 || rate > 100) return false;
    CKvTimeCode code = *start;
    code.SetFps(rate, code.IsDropFrame());
    for (std::uint64_t i = 0; i < count; ++i) {
        list.push_back(code);
        code.AddFrames(1);
    }
    return true;
}

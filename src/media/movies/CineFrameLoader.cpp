#include "media/movies/CineFrameLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/Metadata.h"
#include "core/SharedBuffer.h"
#include "formats/ByteOrder.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PlanarFormat.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/movies/CameraMosaic.h"

namespace {

using kvbytes::LoadU16;
using kvbytes::LoadU32;
using kvbytes::LoadU64;

constexpr std::uint32_t kPacked10 = 256;

/// Setup block offsets.
constexpr std::size_t kFlip = 760, kFrameRate = 768, kWhiteBalanceVersion = 800, kTimeZone = 804, kSensor = 808;

/// The table from packed 10-bit samples, stored with the camera's curve, to linear 10-bit values.
const std::uint16_t* LinearisingTable() {
    static const auto table = [] {
        std::array<std::uint16_t, 1024> values{};
        for (int i = 0; i < 1024; ++i) {
            double x = (i - 64) / 960.0;
            if (x <= 0)
                x = 0;
            else if (x <= 0.081)
                x /= 4.5;
            else
                x = std::pow((x + 0.099) / 1.099, 1 / 0.45);
            values[i] = static_cast<std::uint16_t>(std::clamp(static_cast<int>(x * 1023), 0, 1023));
        }
        return values;
    }();
    return table.data();
}

bool IsCineFileHeader(const std::uint8_t* header) {
    return header[0] == 'C' && header[1] == 'I' && LoadU16(header + 4, false) == 2 && LoadU16(header + 6, false) == 1;
}

/// The first image's time code: the trigger time of day (UTC, less the camera's time zone) in frames.
CKvTimeCode StartTimeCode(const std::uint8_t* header, const std::uint8_t* setup, double rate) {
    const std::int64_t zone = static_cast<std::int32_t>(LoadU32(setup + kTimeZone, false));
    std::int64_t t = static_cast<std::int64_t>(LoadU32(header + 40, false)) - zone * 3600;
    if (t < 0) t = 0;
    const double seconds =
        static_cast<double>(t % 86400) + static_cast<double>(LoadU32(header + 36, false)) * std::ldexp(1.0, -32);
    const std::int64_t perDay = CKvTimeCode::FramesPerDay(rate, false);
    std::int64_t frames = static_cast<std::int64_t>(std::floor(seconds * rate + 0.5));
    if (perDay > 0) frames %= perDay;
    return CKvTimeCode::FromFrames(frames, rate, false);
}

bool ReadAt(CKvFile& file, std::uint64_t offset, void* buffer, std::uint64_t count) {
    return file.Seek(static_cast<std::int64_t>(offset), ESeekOrigin::Start) == offset &&
           file.Read(buffer, count) == count;
}

CKvString TextAt(const std::uint8_t* bytes, std::size_t size) {
    std::size_t length = 0;
    while (length < size && bytes[length] != 0) ++length;
    return CKvString(std::string(reinterpret_cast<const char*>(bytes), length));
}

class CKvCineTicket : public CKvFrameLoaderTicket {
public:
    CKvCineTicket(CKvCineFrameLoader& loader, CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality,
                  std::uint32_t index, bool nonRgbAllowed)
        : CKvFrameLoaderTicket(loader, entry, std::move(quality)), m_cine(loader), m_index(index) {
        // A frame shown at another size is always developed here.
        m_nonRgbAllowed = nonRgbAllowed && GetQuality().GetSize().IsIdentity();
    }

protected:
    [[nodiscard]] bool ReadStage(CKvString& error) override {
        m_record = m_cine.ReadRecord(m_index, error);
        return m_record.Get() != nullptr;
    }
    void DecodeStage(CKvString& error) override {
        if (!m_record) return;
        SetResult(
            m_cine.DecodeRecord(*m_record, m_index, GetQuality(), m_nonRgbAllowed, &GetEntry().GetMetadata(), error));
        m_record = nullptr;
    }

private:
    CKvCineFrameLoader& m_cine;  // the base holds the reference
    std::uint32_t m_index;
    bool m_nonRgbAllowed;
    CKvRef<CKvSharedBuffer> m_record;
};

}  // namespace

bool CKvCineFrameLoader::OpenFile(const CKvString& path, const CKvRenderQuality* /*quality*/) {
    CKvFile file;
    if (!OpenSourceFile(file, path)) return false;
    m_pool.SetPath(path, true);

    std::uint8_t header[kFileHeaderBytes], bitmap[kBitmapHeaderBytes];
    if (file.Read(header, sizeof header) != sizeof header || !IsCineFileHeader(header)) return false;
    if (!ReadAt(file, LoadU32(header + 24, false), bitmap, sizeof bitmap) || LoadU32(bitmap, false) != 40) return false;
    const auto width = static_cast<std::int32_t>(LoadU32(bitmap + 4, false));
    const auto height = static_cast<std::int32_t>(LoadU32(bitmap + 8, false));
    const std::uint32_t bitCount = LoadU16(bitmap + 14, false);
    m_bitmapCompression = LoadU32(bitmap + 16, false);
    m_imageBytes = LoadU32(bitmap + 20, false);
    // A picture needs a size, and its samples a layout: one or two bytes unpacked, or 10 bits packed.
    if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > kMaxPlanarSide ||
        static_cast<std::uint32_t>(height) > kMaxPlanarSide)
        return false;
    m_width = static_cast<std::uint32_t>(width);
    m_height = static_cast<std::uint32_t>(height);
    m_bytesPerSample = (bitCount + 7) / 8;
    const std::uint64_t pixels = std::uint64_t{m_width} * m_height;
    if (m_bitmapCompression == 0) {
        if (m_bytesPerSample < 1 || m_bytesPerSample > 2 || bitCount / 8 * pixels > m_imageBytes) return false;
    } else if (m_bitmapCompression == kPacked10) {
        if (pixels * 5 / 4 > m_imageBytes) return false;
    } else {
        return false;
    }

    if (!ReadAt(file, LoadU32(header + 28, false), m_setup.data(), kSetupBytes)) return false;
    const std::uint32_t sensor = LoadU32(m_setup.data() + kSensor, false);
    if (sensor != 3 && sensor != 4) return false;
    const std::uint32_t rate = LoadU32(m_setup.data() + kFrameRate, false);
    const std::uint32_t count = LoadU32(header + 20, false);
    const std::uint64_t fileSize = file.Size();
    if (count == 0 || std::uint64_t{count} * 8 > fileSize) return false;
    m_offsets.resize(count);
    if (!ReadAt(file, LoadU32(header + 32, false), m_offsets.data(), std::uint64_t{count} * 8)) return false;
    for (std::uint64_t& offset : m_offsets) offset = LoadU64(reinterpret_cast<const std::uint8_t*>(&offset), false);
    m_lastRecordBytes = m_offsets.back() < fileSize ? fileSize - m_offsets.back() : 0;
    SetFrameInfo(count, rate != 0 ? rate : 24.0);
    m_startTimeCode = StartTimeCode(header, m_setup.data(), GetFrameRate());

    const std::uint8_t* setup = m_setup.data();
    m_cameraProperties = {
        CKvProperty("Src.AspectRatio", static_cast<std::int32_t>(LoadU16(setup + 8, false))),
        CKvProperty("Src.Brightness", static_cast<std::int32_t>(LoadU32(setup + 812, false))),
        CKvProperty("Src.CameraFirmware", LoadU32(setup + 796, false)),
        CKvProperty("Src.CameraModel", LoadU32(setup + 792, false)),
        CKvProperty("Src.Contrast", static_cast<std::int32_t>(LoadU32(setup + 816, false))),
        CKvProperty("Src.Gamma", static_cast<std::int32_t>(LoadU32(setup + 820, false))),
        CKvProperty("Src.Notes", TextAt(setup + 19, 121)),
        CKvProperty("Src.Saturation",
                    static_cast<std::int32_t>(static_cast<std::int16_t>(LoadU16(setup + 747, false)))),
    };
    return true;
}

bool CKvCineFrameLoader::CanStartTicket(const CKvFrameCacheEntry& /*entry*/) const {
    return BelowUncompressedLimit();
}

std::unique_ptr<CKvFrameLoaderTicket> CKvCineFrameLoader::CreateFrameTicket(CKvFrameCacheEntry& entry,
                                                                            std::unique_ptr<CKvRenderQuality>& quality,
                                                                            const CKvMovieFrameRequest& request,
                                                                            CKvString& /*error*/) {
    return std::make_unique<CKvCineTicket>(*this, entry, std::move(quality), request.frame, request.nonRgbAllowed);
}

CKvRef<CKvSharedBuffer> CKvCineFrameLoader::ReadRecord(std::uint32_t index, CKvString& error) {
    if (index >= m_offsets.size()) {
        error = "Frame index out of range";
        return nullptr;
    }
    const std::uint64_t offset = m_offsets[index];
    std::uint64_t bytes = m_lastRecordBytes;
    if (index + 1 < m_offsets.size()) bytes = m_offsets[index + 1] > offset ? m_offsets[index + 1] - offset : 0;
    CKvFile* file = m_pool.Acquire();
    if (file == nullptr) {
        error = "Error opening file";
        return nullptr;
    }
    auto record = MakeRef<CKvSharedBuffer>();
    const bool read =
        bytes > 0 && record->ReadFromFile(*file, offset, static_cast<std::int64_t>(bytes), 0, kMaxFrameBytes);
    m_pool.Release(file);
    if (!read) {
        error = "Error reading file";
        return nullptr;
    }
    return record;
}

std::unique_ptr<CKvImageBuffer> CKvCineFrameLoader::DecodeRecord(const CKvSharedBuffer& record, std::uint32_t index,
                                                                 const CKvRenderQuality& quality, bool nonRgbAllowed,
                                                                 const CKvMetadata* metadata, CKvString& error) const {
    // The pixels follow the annotation, whose first word gives its own length.
    const std::uint64_t size = record.GetSize();
    const std::uint32_t annotation = size >= 4 ? LoadU32(record.GetData(), false) : 0;
    if (annotation < 4 || annotation > size) {
        error = "Error decoding file";
        return nullptr;
    }
    const std::uint64_t available = std::min<std::uint64_t>(m_imageBytes, size - annotation);

    const bool packed = m_bitmapCompression == kPacked10;
    const bool flip = LoadU32(m_setup.data() + kFlip, false) != 0;
    const bool patternFlag = (LoadU32(m_setup.data() + kSensor, false) == 4) != flip;

    CKvMosaicRequest mosaic;
    mosaic.width = m_width;
    mosaic.height = m_height;
    // Unpacked images lie bottom row first, as bitmaps do, packed ones top row first; the flip turns either.
    mosaic.bottomUp = packed == flip;
    mosaic.available = available;
    mosaic.pattern = patternFlag ? EBayerPattern::Rggb : EBayerPattern::Gbrg;
    mosaic.nonRgbAllowed = nonRgbAllowed;
    CKvPixelImportSpec& import = mosaic.import;
    import.data = record.GetData() + annotation;
    if (!packed && m_bytesPerSample == 1) {
        import.kind = EImportKind::OneSample;
        import.sourceSampleType = EPlanarSample::UInt8;
        import.rowBytes = RoundUpToMultiple(m_width, 4u);
        mosaic.nativeType = quality.ChoosePrecision(EPlanarSample::UInt8);
    } else if (!packed) {
        import.kind = EImportKind::Words16;
        import.sourceSampleType = EPlanarSample::Bits14;
        import.rowBytes = RoundUpToMultiple(2 * m_width, 4u);
        mosaic.nativeType = quality.ChoosePrecision(EPlanarSample::Bits14);
    } else {
        import.kind = EImportKind::Packed10Lsb;
        import.rowBytes = 5 * ((m_width + 3) / 4);
        import.lookupTable = LinearisingTable();
        import.tableSampleType = EPlanarSample::Bits10;
        mosaic.nativeType = quality.ChoosePrecision(EPlanarSample::Bits10);
    }
    if (LoadU32(m_setup.data() + kWhiteBalanceVersion, false) >= 671 || packed) {
        float g1, g2;
        const std::uint32_t bits1 = LoadU32(m_setup.data() + 852, false), bits2 = LoadU32(m_setup.data() + 856, false);
        std::memcpy(&g1, &bits1, 4);
        std::memcpy(&g2, &bits2, 4);
        bool p = patternFlag == packed;
        if (flip) p = !p;
        import.scaleMode = 2;
        import.scales = p ? std::array<float, 4>{g1, 1, 1, g2} : std::array<float, 4>{1, g2, g1, 1};
    }

    std::unique_ptr<CKvImageBuffer> frame = DevelopMosaic(mosaic, quality, metadata, error);
    if (frame == nullptr) return nullptr;
    CKvMetadata& properties = frame->GetMetadata();
    properties.Add("Src.FileFormat", "Cine");
    CKvTimeCode code = m_startTimeCode;
    code.AddFrames(index);
    properties.Add("Src.TimeCode", code.Format(0));
    for (const CKvProperty& property : m_cameraProperties) properties.Add(property.Clone());
    return frame;
}

bool ReadCineTimeCodes(const CKvString& path, std::vector<CKvTimeCode>& list) {
    CKvFile file;
    if (!file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, false)) return false;
    std::uint8_t header[CKvCineFrameLoader::kFileHeaderBytes], setup[CKvCineFrameLoader::kSetupBytes];
    if (file.Read(header, sizeof header) != sizeof header || !IsCineFileHeader(header)) return false;
    if (!ReadAt(file, LoadU32(header + 28, false), setup, sizeof setup)) return false;
    const std::uint32_t rate = LoadU32(setup + kFrameRate, false), sensor = LoadU32(setup + kSensor, false);
    const std::uint32_t count = LoadU32(header + 20, false);
    if (rate == 0 || rate > 100 || (sensor != 3 && sensor != 4) || std::uint64_t{count} * 8 > file.Size()) return false;
    CKvTimeCode code = StartTimeCode(header, setup, rate);
    for (std::uint32_t i = 0; i < count; ++i) {
        list.push_back(code);
        code.AddFrames(1);
    }
    return true;
}

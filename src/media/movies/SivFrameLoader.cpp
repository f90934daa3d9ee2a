#include "media/movies/SivFrameLoader.h"

#include <cstring>

#include "core/Metadata.h"
#include "core/SharedBuffer.h"
#include "formats/ByteOrder.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PlanarFormat.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/movies/CameraMosaic.h"

namespace {

using kvbytes::LoadF32;
using kvbytes::LoadU16;
using kvbytes::LoadU32;

/// The first image lies this far past the header's data offset.
constexpr std::uint64_t kDataBase = 65536;
constexpr std::uint32_t kPacked10Flag = 1, kStereoFlag = 2, kNoBayerFlag = 4;

bool IsSivHeader(const std::uint8_t* header) {
    return std::memcmp(header, "SIV", 4) == 0;
}

CKvString TextAt(const std::uint8_t* header, std::size_t at, std::size_t size) {
    std::size_t length = 0;
    const std::size_t end = std::min<std::size_t>(at + size, CKvSivFrameLoader::kHeaderBytes);
    while (at + length < end && header[at + length] != 0) ++length;
    return CKvString(std::string(reinterpret_cast<const char*>(header + at), length));
}

class CKvSivTicket : public CKvFrameLoaderTicket {
public:
    CKvSivTicket(CKvSivFrameLoader& loader, CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality,
                 std::uint32_t frame, bool rightEye, bool nonRgbAllowed)
        : CKvFrameLoaderTicket(loader, entry, std::move(quality)), m_siv(loader), m_frame(frame), m_rightEye(rightEye) {
        m_nonRgbAllowed = nonRgbAllowed && GetQuality().GetSize().IsIdentity();
    }

protected:
    [[nodiscard]] bool ReadStage(CKvString& error) override {
        m_image = m_siv.ReadImage(m_frame, m_rightEye, error);
        return m_image.Get() != nullptr;
    }
    void DecodeStage(CKvString& error) override {
        if (!m_image) return;
        SetResult(m_siv.DecodeImage(*m_image, GetQuality(), m_nonRgbAllowed, &GetEntry().GetMetadata(), error));
        m_image = nullptr;
    }

private:
    CKvSivFrameLoader& m_siv;  // the base holds the reference
    std::uint32_t m_frame;
    bool m_rightEye;
    bool m_nonRgbAllowed;
    CKvRef<CKvSharedBuffer> m_image;
};

}  // namespace

bool CKvSivFrameLoader::OpenFile(const CKvString& path, const CKvRenderQuality* /*quality*/) {
    CKvFile file;
    if (!OpenSourceFile(file, path)) return false;
    m_pool.SetPath(path, true);

    std::array<std::uint8_t, kHeaderBytes> bytes;
    const std::uint8_t* h = bytes.data();
    if (file.Read(bytes.data(), kHeaderBytes) != kHeaderBytes || !IsSivHeader(h)) return false;
    const std::uint32_t flags = LoadU32(h + 4, false);
    m_stereo = (flags & kStereoFlag) != 0;
    m_noBayer = (flags & kNoBayerFlag) != 0;
    m_bits = (flags & kPacked10Flag) != 0 ? 10 : 12;
    const std::uint32_t images = LoadU32(h + 8, false);
    m_recordBytes = LoadU32(h + 12, false);
    m_width = LoadU16(h + 16, false);
    m_height = LoadU16(h + 18, false);
    m_dataOffset = LoadU32(h + 128, false) + kDataBase;
    const std::uint32_t rowWords = m_bits == 10 ? 5 * ((m_width + 15) / 16) : (3 * m_width + 7) / 8;
    m_imageBytes = std::uint64_t{rowWords} * 4 * m_height;
    const std::uint32_t frames = m_stereo ? images / 2 : images;
    SetFrameInfo(frames, LoadU32(h + 24, false) / 65536.0);
    // Rows of 10-bit samples come in groups of four pixels; 12-bit ones in pairs.
    const bool widthFits = m_width % 4 == 0 || (m_bits == 12 && m_width % 2 == 0);
    if (frames == 0 || m_width == 0 || m_height == 0 || !widthFits) return false;

    CKvString scene = CKvString::FromUInt(LoadU32(h + 136, false));
    if (const std::uint32_t letter = LoadU32(h + 148, false); letter != 0)
        scene += CKvString(std::string(1, static_cast<char>((letter & 0xFF) + 64)));
    static constexpr const char* kTexts[] = {"Src.Director", "Src.Producer", "Src.DOP",  "Src.Project",
                                             "Src.Location", "Src.Keywords", "Src.Notes"};
    m_cameraProperties = {
        CKvProperty("Src.Scene", scene),
        CKvProperty("Src.Shot", LoadU32(h + 140, false)),
        CKvProperty("Src.Take", LoadU32(h + 144, false)),
        CKvProperty("Src.FileFormatVersion", LoadU32(h + 20, false)),
        CKvProperty("Src.LookFile", TextAt(h, 80, 48)),
        CKvProperty("Src.CircleTake", h[1304] != 0),
        CKvProperty("Src.ShutterSpeed", LoadU32(h + 1324, false)),
        CKvProperty("Src.Gain", LoadU32(h + 1328, false)),
    };
    for (std::size_t i = 0; i < 7; ++i) m_cameraProperties.emplace_back(kTexts[i], TextAt(h, 152 + 128 * i, 128));
    m_cameraProperties.emplace_back("Src.StereoHOffset", static_cast<double>(LoadF32(h + 1340, false)));
    m_cameraProperties.emplace_back("Src.StereoVOffset", static_cast<double>(LoadF32(h + 1344, false)));
    m_cameraProperties.emplace_back("Src.StereoRotation", static_cast<double>(LoadF32(h + 1348, false)));
    m_cameraProperties.emplace_back("Src.StereoMirrorLeftX", (h[1336] & 1) != 0);
    m_cameraProperties.emplace_back("Src.StereoMirrorLeftY", (h[1336] & 2) != 0);
    m_cameraProperties.emplace_back("Src.StereoMirrorRightX", (h[1337] & 1) != 0);
    m_cameraProperties.emplace_back("Src.StereoMirrorRightY", (h[1337] & 2) != 0);
    m_cameraProperties.emplace_back("Src.CameraFirmware", TextAt(h, 1352, 196));
    return true;
}

bool CKvSivFrameLoader::CanStartTicket(const CKvFrameCacheEntry& /*entry*/) const {
    return BelowUncompressedLimit();
}

std::unique_ptr<CKvFrameLoaderTicket> CKvSivFrameLoader::CreateFrameTicket(CKvFrameCacheEntry& entry,
                                                                           std::unique_ptr<CKvRenderQuality>& quality,
                                                                           const CKvMovieFrameRequest& request,
                                                                           CKvString& /*error*/) {
    return std::make_unique<CKvSivTicket>(*this, entry, std::move(quality), request.frame, request.rightEye,
                                          request.nonRgbAllowed);
}

CKvRef<CKvSharedBuffer> CKvSivFrameLoader::ReadImage(std::uint32_t frame, bool rightEye, CKvString& error) {
    const std::uint64_t index = m_stereo ? 2ull * frame + (rightEye ? 1 : 0) : frame;
    const std::uint64_t limit = m_stereo ? 2ull * GetFrameCount() : GetFrameCount();
    if (index >= limit) {
        error = "Frame index out of range";
        return nullptr;
    }
    CKvFile* file = m_pool.Acquire();
    if (file == nullptr) {
        error = "Error opening file";
        return nullptr;
    }
    auto image = MakeRef<CKvSharedBuffer>();
    const bool read = image->ReadFromFile(*file, m_dataOffset + m_recordBytes * index,
                                          static_cast<std::int64_t>(m_imageBytes), 16, kMaxFrameBytes);
    m_pool.Release(file);
    if (!read) {
        error = "Error reading file";
        return nullptr;
    }
    return image;
}

std::unique_ptr<CKvImageBuffer> CKvSivFrameLoader::DecodeImage(const CKvSharedBuffer& image,
                                                               const CKvRenderQuality& quality, bool nonRgbAllowed,
                                                               const CKvMetadata* metadata, CKvString& error) const {
    CKvMosaicRequest mosaic;
    mosaic.width = m_width;
    mosaic.height = m_height;
    mosaic.bottomUp = true;
    mosaic.available = image.GetSize();
    mosaic.pattern = EBayerPattern::Rggb;
    mosaic.noBayer = m_noBayer;
    mosaic.nonRgbAllowed = nonRgbAllowed;
    mosaic.nativeType = quality.ChoosePrecision(m_bits == 10 ? EPlanarSample::Bits10 : EPlanarSample::Bits12);
    mosaic.import.kind = m_bits == 10 ? EImportKind::Packed10Msb : EImportKind::Packed12Msb;
    mosaic.import.data = image.GetData();
    mosaic.import.rowBytes = (m_bits * m_width + 7) / 8;
    std::unique_ptr<CKvImageBuffer> frame = DevelopMosaic(mosaic, quality, metadata, error);
    if (frame == nullptr) return nullptr;
    frame->GetMetadata().Add("Src.FileFormat", "SIV");
    for (const CKvProperty& property : m_cameraProperties) frame->GetMetadata().Add(property.Clone());
    return frame;
}

bool ReadSivTimeCodes(const CKvString& path, std::vector<CKvTimeCode>& list) {
    CKvFile file;
    if (!file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, false)) return false;
    std::array<std::uint8_t, CKvSivFrameLoader::kHeaderBytes> bytes;
    const std::uint8_t* h = bytes.data();
    if (file.Read(bytes.data(), bytes.size()) != bytes.size() || !IsSivHeader(h)) return false;
    const std::uint32_t rate = LoadU32(h + 28, false);
    const std::uint32_t images = LoadU32(h + 8, false);
    // Every image takes at least a byte of the file: a larger count is no count.
    if (rate < 1 || rate > 100 || images > file.Size()) return false;
    CKvTimeCode code(LoadU32(h + 32, false), LoadU32(h + 36, false), LoadU32(h + 40, false), LoadU32(h + 44, false),
                     rate, false);
    for (std::uint32_t i = 0; i < images; ++i) {
        list.push_back(code);
        code.AddFrames(1);
    }
    return true;
}

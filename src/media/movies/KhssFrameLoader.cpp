#include "media/movies/KhssFrameLoader.h"

#include <cstring>

#include "core/SharedBuffer.h"
#include "formats/ByteOrder.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PixelFormat.h"
#include "imaging/PlanarFormat.h"

namespace {

std::uint32_t U32At(const std::uint8_t* bytes, std::size_t offset) {
    return kvbytes::LoadU32(bytes + offset, false);
}

/// One image read on a ticket thread; the read stage does the whole work.
class CKvKhssTicket : public CKvFrameLoaderTicket {
public:
    CKvKhssTicket(CKvKhssFrameLoader& loader, CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality,
                  std::uint32_t imageIndex, bool nonRgbAllowed)
        : CKvFrameLoaderTicket(loader, entry, std::move(quality)),
          m_khss(loader),
          m_imageIndex(imageIndex),
          m_nonRgbAllowed(nonRgbAllowed) {}

protected:
    [[nodiscard]] bool ReadStage(CKvString& error) override {
        auto frame = m_khss.ReadImage(m_imageIndex, m_nonRgbAllowed, error);
        if (frame == nullptr) return false;
        SetResult(std::move(frame));
        return true;
    }

private:
    CKvKhssFrameLoader& m_khss;  // the base holds the reference
    std::uint32_t m_imageIndex;
    bool m_nonRgbAllowed;
};

}  // namespace

bool CKvKhssHeader::Parse(const std::uint8_t* bytes) {
    version = U32At(bytes, 8);
    if (version < 1 || version > 4) return false;
    imageCount = U32At(bytes, 12);
    width = U32At(bytes, 16);
    height = U32At(bytes, 20);
    bytesPerPixel = U32At(bytes, 24);
    reserved = U32At(bytes, 28);
    alignment = U32At(bytes, 32);
    rgbOrder = version >= 2 && U32At(bytes, 44) != 0;
    views = version >= 3 ? U32At(bytes, 48) : 1;
    frameRate = 24.0;
    extensionCount = 0;
    if (version >= 4) {
        const std::uint64_t rateBits = kvbytes::LoadU64(bytes + 52, false);
        std::memcpy(&frameRate, &rateBits, 8);
        extensionCount = U32At(bytes, 60);
    }
    // The geometry must describe a picture: these fields divide, round and lay out everything that follows. A
    // side past what a picture can have would let the picture's byte count wrap in 64 bits and pass as small.
    return reserved == 0 && alignment != 0 && views != 0 && width != 0 && height != 0 && width <= kMaxPlanarSide &&
           height <= kMaxPlanarSide && (bytesPerPixel == 3 || bytesPerPixel == 4);
}

std::uint32_t CKvKhssHeader::HeaderBytes() const {
    static constexpr std::uint32_t kBytes[] = {44, 48, 52, 64};
    return kBytes[version - 1];
}

std::uint64_t CKvKhssHeader::RowBytes() const {
    return RoundUpToMultiple(std::uint64_t{width} * bytesPerPixel, std::uint64_t{4});
}

std::uint64_t CKvKhssHeader::ImageBytes() const {
    return RoundUpToMultiple(RowBytes() * height, std::uint64_t{alignment});
}

bool CKvKhssFrameLoader::OpenFile(const CKvString& path, const CKvRenderQuality* /*quality*/) {
    CKvFile file;
    if (!OpenSourceFile(file, path)) return false;
    m_pool.SetPath(path, true);

    std::uint8_t bytes[CKvKhssHeader::kFileHeaderBytes];
    if (file.Read(bytes, sizeof bytes) != sizeof bytes || !m_header.Parse(bytes)) return false;
    const std::uint64_t fileSize = file.Size();
    const std::uint64_t alignment = m_header.alignment;
    std::uint64_t position = RoundUpToMultiple(std::uint64_t{m_header.HeaderBytes()}, alignment);

    if (m_header.extensionCount > 0) {
        const std::uint64_t bytesNeeded =
            RoundUpToMultiple(16 * std::uint64_t{m_header.extensionCount} + 20, alignment);
        // Sizes from the file are checked against the file before anything is allocated.
        if (position + bytesNeeded > fileSize) return false;
        m_extension.resize(bytesNeeded);
        if (file.Seek(static_cast<std::int64_t>(position), ESeekOrigin::Start) != position ||
            file.Read(m_extension.data(), bytesNeeded) != bytesNeeded)
            return false;
        position += bytesNeeded;
    }

    const std::uint64_t indexBytes = std::uint64_t{m_header.imageCount} * 8;
    if (position + indexBytes > fileSize) return false;
    m_index.resize(m_header.imageCount);
    if (file.Seek(static_cast<std::int64_t>(position), ESeekOrigin::Start) != position ||
        file.Read(m_index.data(), indexBytes) != indexBytes)
        return false;
    for (std::uint64_t& offset : m_index) offset = kvbytes::LoadU64(reinterpret_cast<std::uint8_t*>(&offset), false);
    file.Close();

    CKvFile* handle = m_pool.Acquire();  // proves that the file opens unbuffered too
    if (handle == nullptr) return false;
    m_pool.Release(handle);
    SetFrameInfo(m_header.imageCount / m_header.views, m_header.frameRate);
    return true;
}

bool CKvKhssFrameLoader::CanStartTicket(const CKvFrameCacheEntry& /*entry*/) const {
    return BelowUncompressedLimit();
}

std::unique_ptr<CKvFrameLoaderTicket> CKvKhssFrameLoader::CreateFrameTicket(CKvFrameCacheEntry& entry,
                                                                            std::unique_ptr<CKvRenderQuality>& quality,
                                                                            const CKvMovieFrameRequest& request,
                                                                            CKvString& /*error*/) {
    const std::uint64_t image = std::uint64_t{request.frame} * m_header.views + (request.rightEye ? 1 : 0);
    const auto imageIndex = static_cast<std::uint32_t>(std::min<std::uint64_t>(image, 0xFFFFFFFF));
    return std::make_unique<CKvKhssTicket>(*this, entry, std::move(quality), imageIndex, request.nonRgbAllowed);
}

std::unique_ptr<CKvFrameBuffer> CKvKhssFrameLoader::ReadImage(std::uint32_t imageIndex, bool nonRgbAllowed,
                                                              CKvString& error) {
    if (imageIndex >= m_header.imageCount) {
        error = "Frame index out of range";
        return nullptr;
    }
    const std::uint64_t pictureBytes = m_header.RowBytes() * m_header.height;
    if (m_header.ImageBytes() > kMaxFrameBytes) return nullptr;
    CKvFile* file = m_pool.Acquire();
    if (file == nullptr) {
        error = "Error opening file";
        return nullptr;
    }
    auto block = MakeRef<CKvSharedBuffer>();
    const bool read =
        block->ReadFromFile(*file, m_index[imageIndex], static_cast<std::int64_t>(pictureBytes), 0, kMaxFrameBytes);
    m_pool.Release(file);
    if (!read) return nullptr;

    // The read block becomes the frame as it lies: rows top first, each padded to a multiple of 4 bytes.
    const EChannelOrder fileOrder = m_header.rgbOrder ? EChannelOrder::Rgb : EChannelOrder::Bgr;
    const EPixelLayout layout = m_header.bytesPerPixel == 4 ? EPixelLayout::Rgba : EPixelLayout::Rgb;
    const CKvPixelFormat format(layout, EPixelPrecision::Bits8, fileOrder, false, true);
    auto frame = std::make_unique<CKvImageBuffer>(block.Get(), m_header.width, m_header.height, format, 0);
    if (frame->GetData() == nullptr) return nullptr;
    if (!nonRgbAllowed && fileOrder != EChannelOrder::Rgb) {
        CKvPixelFormat rgb = format;
        rgb.SetChannelOrder(EChannelOrder::Rgb);
        if (!frame->ConvertInPlace(rgb)) return nullptr;
    }
    frame->GetMetadata().Add("Src.FileFormat", "KHSS");
    return frame;
}

#pragma once

#include <cstdint>
#include <vector>

#include "core/File.h"
#include "media/movies/VideoFrameLoader.h"

/// The header of a KHSS movie, with the fields that older versions lack at their defaults.
struct CKvKhssHeader {
    static constexpr std::uint32_t kFileHeaderBytes = 64;

    std::uint32_t version = 0;
    std::uint32_t imageCount = 0;  ///< frames times views
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytesPerPixel = 0;  ///< 3 or 4 eight-bit samples
    std::uint32_t reserved = 0;
    std::uint32_t alignment = 0;  ///< header, extension block, index and images start on multiples of it
    bool rgbOrder = false;        ///< samples in red-green-blue order; else blue-green-red
    std::uint32_t views = 1;      ///< images per frame: 2 for stereo, left then right
    double frameRate = 24.0;
    std::uint32_t extensionCount = 0;

    /// Reads the first 64 bytes of a file. False for an unknown version, a non-zero reserved field, and the
    /// geometry that has no layout: alignment 0, no view, no pixel, a side longer than any picture's, or samples
    /// other than 3 or 4 per pixel.
    [[nodiscard]] bool Parse(const std::uint8_t* bytes);
    /// 44, 48, 52 or 64 bytes for versions 1 to 4.
    [[nodiscard]] std::uint32_t HeaderBytes() const;
    /// Bytes of one stored row: width times samples, rounded up to 4.
    [[nodiscard]] std::uint64_t RowBytes() const;
    /// Bytes between image starts at most: rows times height, rounded up to the alignment.
    [[nodiscard]] std::uint64_t ImageBytes() const;
};

/// The frame source of a KHSS movie: a header, an index of image offsets and uncompressed 8-bit images. Each
/// image is read on a ticket thread with one unbuffered read through a pooled handle and becomes the frame
/// without a copy.
class CKvKhssFrameLoader : public CKvVideoFrameLoader {
public:
    CKvKhssFrameLoader() { AddTypeId<CKvKhssFrameLoader>(); }

    /// 5 (left and right image in each frame) for a stereo file, else 0.
    [[nodiscard]] int GetCompression() const override { return m_header.views >= 2 ? 5 : 0; }
    [[nodiscard]] bool CanStartTicket(const CKvFrameCacheEntry& entry) const override;

    [[nodiscard]] const CKvKhssHeader& GetHeader() const { return m_header; }
    [[nodiscard]] const std::vector<std::uint8_t>& GetExtensionBlock() const { return m_extension; }

    /// Reads image `imageIndex` into a frame, in the file's channel order when `nonRgbAllowed`, else in
    /// red-green-blue order. Null with a reason in `error` ("Frame index out of range", "Error opening file";
    /// none for a short read).
    [[nodiscard]] std::unique_ptr<CKvFrameBuffer> ReadImage(std::uint32_t imageIndex, bool nonRgbAllowed,
                                                            CKvString& error);

protected:
    ~CKvKhssFrameLoader() override = default;
    [[nodiscard]] bool OpenFile(const CKvString& path, const CKvRenderQuality* quality) override;
    [[nodiscard]] std::unique_ptr<CKvFrameLoaderTicket> CreateFrameTicket(CKvFrameCacheEntry& entry,
                                                                          std::unique_ptr<CKvRenderQuality>& quality,
                                                                          const CKvMovieFrameRequest& request,
                                                                          CKvString& error) override;

private:
    CKvKhssHeader m_header;
    std::vector<std::uint8_t> m_extension;  // kept, not interpreted
    std::vector<std::uint64_t> m_index;     // file offset of each image
    CKvFilePool m_pool;
};

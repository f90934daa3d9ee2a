#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/File.h"
#include "core/TimeCode.h"
#include "core/settings/Property.h"
#include "media/movies/VideoFrameLoader.h"

class CKvImageBuffer;
class CKvMetadata;
class CKvSharedBuffer;

/// The frame source of a CINE camera file (".cine", ".cin", ".cci", ".chd"): 8- or 16-bit and packed 10-bit
/// Bayer mosaics, each image after its annotation block. Images are read on ticket threads through pooled
/// handles and developed there, or handed over as the mosaic when the request takes the native form; every
/// frame carries the camera's settings as "Src." properties and its time code.
class CKvCineFrameLoader : public CKvVideoFrameLoader {
public:
    static constexpr std::uint32_t kFileHeaderBytes = 44;
    static constexpr std::uint32_t kBitmapHeaderBytes = 40;
    static constexpr std::uint32_t kSetupBytes = 948;

    CKvCineFrameLoader() { AddTypeId<CKvCineFrameLoader>(); }

    [[nodiscard]] bool CanStartTicket(const CKvFrameCacheEntry& entry) const override;

    /// The bytes of image `index`'s record; null with the reason in `error`.
    [[nodiscard]] CKvRef<CKvSharedBuffer> ReadRecord(std::uint32_t index, CKvString& error);
    /// The frame of a record read by `ReadRecord`; null with the reason in `error`.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> DecodeRecord(const CKvSharedBuffer& record, std::uint32_t index,
                                                               const CKvRenderQuality& quality, bool nonRgbAllowed,
                                                               const CKvMetadata* metadata, CKvString& error) const;
    /// The time code of the first image, counted at the file's rate.
    [[nodiscard]] const CKvTimeCode& GetStartTimeCode() const { return m_startTimeCode; }

protected:
    ~CKvCineFrameLoader() override = default;
    [[nodiscard]] bool OpenFile(const CKvString& path, const CKvRenderQuality* quality) override;
    [[nodiscard]] std::unique_ptr<CKvFrameLoaderTicket> CreateFrameTicket(CKvFrameCacheEntry& entry,
                                                                          std::unique_ptr<CKvRenderQuality>& quality,
                                                                          const CKvMovieFrameRequest& request,
                                                                          CKvString& error) override;

private:
    CKvFilePool m_pool;
    std::array<std::uint8_t, kSetupBytes> m_setup{};
    std::vector<std::uint64_t> m_offsets;
    std::uint64_t m_lastRecordBytes = 0;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_bytesPerSample = 0;
    std::uint32_t m_bitmapCompression = 0;
    std::uint32_t m_imageBytes = 0;
    CKvTimeCode m_startTimeCode;
    std::vector<CKvProperty> m_cameraProperties;
};

/// Appends one time code per image of a CINE file, from the trigger time; false when the file is no CINE
/// file or its rate or sensor is not one the reader takes.
[[nodiscard]] bool ReadCineTimeCodes(const CKvString& path, std::vector<CKvTimeCode>& list);

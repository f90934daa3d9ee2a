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

/// The frame source of an SIV camera file: a header, then images of packed 10- or 12-bit samples at a fixed
/// distance, two a frame in stereo files. Read and developed on ticket threads like CINE images.
class CKvSivFrameLoader : public CKvVideoFrameLoader {
public:
    static constexpr std::uint32_t kHeaderBytes = 1548;

    CKvSivFrameLoader() { AddTypeId<CKvSivFrameLoader>(); }

    [[nodiscard]] int GetCompression() const override { return m_stereo ? 5 : 0; }
    [[nodiscard]] bool CanStartTicket(const CKvFrameCacheEntry& entry) const override;

    /// The bytes of a frame's image (the right one of a stereo pair when asked); null with the reason.
    [[nodiscard]] CKvRef<CKvSharedBuffer> ReadImage(std::uint32_t frame, bool rightEye, CKvString& error);
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> DecodeImage(const CKvSharedBuffer& image,
                                                              const CKvRenderQuality& quality, bool nonRgbAllowed,
                                                              const CKvMetadata* metadata, CKvString& error) const;
    [[nodiscard]] std::uint32_t GetBitsPerSample() const { return m_bits; }

protected:
    ~CKvSivFrameLoader() override = default;
    [[nodiscard]] bool OpenFile(const CKvString& path, const CKvRenderQuality* quality) override;
    [[nodiscard]] std::unique_ptr<CKvFrameLoaderTicket> CreateFrameTicket(CKvFrameCacheEntry& entry,
                                                                          std::unique_ptr<CKvRenderQuality>& quality,
                                                                          const CKvMovieFrameRequest& request,
                                                                          CKvString& error) override;

private:
    CKvFilePool m_pool;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint64_t m_dataOffset = 0;
    std::uint32_t m_bits = 0;
    std::uint64_t m_imageBytes = 0;
    std::uint64_t m_recordBytes = 0;
    bool m_noBayer = false;
    bool m_stereo = false;
    std::vector<CKvProperty> m_cameraProperties;
};

/// Appends one time code per image of an SIV file from its start time code; false when it is no SIV file or
/// its time-code rate is outside 1 to 100.
[[nodiscard]] bool ReadSivTimeCodes(const CKvString& path, std::vector<CKvTimeCode>& list);

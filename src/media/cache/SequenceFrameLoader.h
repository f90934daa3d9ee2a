#pragma once

#include <atomic>
#include <memory>

#include "core/SharedBuffer.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/FrameLoader.h"
#include "media/cache/LoadTicket.h"

/// The cache's default loader: every key that names a still-image file, a frame of a sequence or a single image.
/// A ticket reads the whole file in its read stage and decodes it through the format registry in its decode
/// stage.
class CKvSequenceFrameLoader : public CKvFrameLoader {
public:
    /// Frame files above this size are not read.
    static constexpr std::uint64_t kMaxFileBytes = 209'715'200;

    CKvSequenceFrameLoader() { AddTypeId<CKvSequenceFrameLoader>(); }

    [[nodiscard]] std::unique_ptr<CKvFrameLoaderTicket> CreateTicket(
        CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality) override;
    [[nodiscard]] int GetCompression() const override { return 0; }
    /// Below the SingleFrame limit.
    [[nodiscard]] bool CanStartTicket(const CKvFrameCacheEntry& entry) const override;

    /// The process-wide switch that lets frame files be read past the system's file cache (off by default).
    static void SetUnbufferedReads(bool unbuffered);
    [[nodiscard]] static bool GetUnbufferedReads();
};

/// The frame of a still-image file: its bytes, and whether the decoder may keep non-RGB samples.
class CKvSequenceFrameTicket : public CKvFrameLoaderTicket {
public:
    CKvSequenceFrameTicket(CKvFrameLoader& loader, CKvFrameCacheEntry& entry,
                           std::unique_ptr<CKvRenderQuality> quality);

    [[nodiscard]] bool IsNonRgbAllowed() const { return m_nonRgbAllowed; }

protected:
    [[nodiscard]] bool ReadStage(CKvString& error) override;
    void DecodeStage(CKvString& error) override;

private:
    /// Through the format registry, straight into the cache's pixels where the request allows.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> Decode(const CKvSharedBuffer& file, const CKvString& path) const;

    CKvRef<CKvSharedBuffer> m_fileBuffer;  // the whole file, between the two stages
    bool m_nonRgbAllowed = true;
};

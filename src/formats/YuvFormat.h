#pragma once

#include "formats/ImageFileFormat.h"
#include "imaging/ImageBuffer.h"
#include "imaging/RenderQuality.h"

/// How the samples of a raw YUV frame lie: three 8-bit planes (Y, then Cb, then Cr) with chroma at half width
/// and height (4:2:0), at half width (4:2:2) or full size (4:4:4), or one plane of U Y V Y pairs.
enum class EYuvLayout : std::int32_t { Planar420 = 0, Planar422 = 1, Planar444 = 2, Uyvy = 3 };

/// Raw YUV frames: no header, so the geometry comes from settings, and a file is taken as YUV when its name
/// ends in ".yuv" and its size is a whole number of frames. The picture is studio-range Y'CbCr turned into
/// 8-bit RGB (BT.709 from 720 lines up, BT.601 below), or the Y, Cb and Cr samples themselves (chroma repeated
/// to full size) when the caller allows non-RGB pictures. The writer does the reverse, averaging chroma over
/// the pixels that share it.
///
/// Writer option: "Subsampling" "420", "422", "444" or "UYVY" (default: this object's layout).
class CKvYuvFormat final : public CKvImageFileFormat {
public:
    /// The registry's object: it reads and probes with the geometry and rate of the user settings as they stand
    /// at each call (`LoadSettings` on a copy of its own), so one object serves every thread and follows changes.
    /// Its own geometry, which the accessors and the writer's default layout give, stays at the defaults.
    [[nodiscard]] static std::unique_ptr<CKvYuvFormat> FollowingUserSettings();

    [[nodiscard]] CKvString GetName() const override { return CKvString("YUV"); }
    [[nodiscard]] CKvString GetExtension() const override { return CKvString(".yuv"); }
    [[nodiscard]] std::unique_ptr<CKvImageFileFormat> NewInstance() const override {
        return std::make_unique<CKvYuvFormat>(*this);
    }
    [[nodiscard]] bool Probe(std::span<const std::uint8_t> bytes, std::string_view path) const override;
    /// The first frame, as RGB.
    [[nodiscard]] std::unique_ptr<CKvStillImage> Read(std::span<const std::uint8_t> bytes,
                                                      const CKvString& path) const override;

    [[nodiscard]] bool CanWrite() const override { return true; }
    [[nodiscard]] bool CanWriteFrame(const CKvStillImage& image) const override;
    [[nodiscard]] CKvString GetOptionsMarkup() const override;
    [[nodiscard]] bool Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                              CKvString& error) const override;

    /// Takes the geometry from "Application.FileFormats.YUV.DefaultWidth", "...DefaultHeight" and
    /// "...DefaultSubsampling" ("420", "422", "444" or "UYVY"); absent keys keep 1920, 1080 and 4:2:0. `path`
    /// is the file the settings are for.
    void LoadSettings(const IKvSettings* settings, const CKvString& path);
    void SetGeometry(std::uint32_t width, std::uint32_t height, EYuvLayout layout);
    [[nodiscard]] std::uint32_t Width() const { return m_width; }
    [[nodiscard]] std::uint32_t Height() const { return m_height; }
    [[nodiscard]] EYuvLayout Layout() const { return m_layout; }
    /// Frames per second of the material; the settings key "Application.FileFormats.YUV.FrameRate", else 25.
    [[nodiscard]] double FrameRate() const { return m_frameRate; }

    /// Bytes of one frame; 0 for an unusable geometry (no pixels, an odd width for UYVY, or beyond the
    /// readers' limit).
    [[nodiscard]] static std::uint64_t FrameBytes(std::uint32_t width, std::uint32_t height, EYuvLayout layout);
    /// Decodes one frame from the start of `bytes`; null when fewer bytes than a frame are given.
    /// `native` keeps Y, Cb, Cr instead of converting to RGB.
    [[nodiscard]] std::unique_ptr<CKvStillImage> DecodeFrame(std::span<const std::uint8_t> bytes, bool native) const;
    /// The frame as an image buffer for a request of that quality: with `native` Y, Cb and Cr at 8 bits, else RGB
    /// in the depth the quality asks for (`ImportStill`). Null as above, or when memory runs out.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> DecodeFrame(std::span<const std::uint8_t> bytes,
                                                              const CKvRenderQuality& quality, bool native) const;

private:
    [[nodiscard]] static bool ParseLayout(const CKvString& text, EYuvLayout& layout);
    /// This object, or for one that follows the user settings `scratch`, loaded from them for `path`.
    [[nodiscard]] const CKvYuvFormat& Configured(CKvYuvFormat& scratch, const CKvString& path) const;

    std::uint32_t m_width = 1920;
    std::uint32_t m_height = 1080;
    EYuvLayout m_layout = EYuvLayout::Planar420;
    double m_frameRate = 25.0;
    bool m_followsUserSettings = false;
};

#include "formats/YuvFormat.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "formats/PropertyText.h"
#include "formats/TextCase.h"

namespace {

const char* LayoutName(EYuvLayout layout) {
    switch (layout) {
        case EYuvLayout::Planar420:
            return "YUV 4:2:0";
        case EYuvLayout::Planar422:
            return "YUV 4:2:2";
        case EYuvLayout::Planar444:
            return "YUV 4:4:4";
        case EYuvLayout::Uyvy:
            return "UYVY 4:2:2";
    }
    return "";
}

/// Studio-range Y'CbCr to RGB in 16.16 fixed point for the luma weights kr and kb.
struct Matrix {
    std::int32_t y, crToR, cbToG, crToG, cbToB;
    Matrix(double kr, double kb) {
        const double kg = 1.0 - kr - kb;
        const double c = 255.0 / 224.0;
        auto fixed = [](double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); };
        y = fixed(255.0 / 219.0);
        crToR = fixed(2.0 * (1.0 - kr) * c);
        cbToB = fixed(2.0 * (1.0 - kb) * c);
        cbToG = fixed(2.0 * (1.0 - kb) * kb / kg * c);
        crToG = fixed(2.0 * (1.0 - kr) * kr / kg * c);
    }
};

inline std::uint16_t Clamp8(std::int32_t fixed) {
    return static_cast<std::uint16_t>(std::clamp((fixed + 32768) >> 16, 0, 255));
}

}  // namespace

std::uint64_t CKvYuvFormat::FrameBytes(std::uint32_t width, std::uint32_t height, EYuvLayout layout) {
    const std::uint64_t w = width, h = height;
    if (w == 0 || h == 0 || w * h * 3 > CKvStillImage::kMaxSamples) return 0;
    const std::uint64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    switch (layout) {
        case EYuvLayout::Planar420:
            return w * h + 2 * cw * ch;
        case EYuvLayout::Planar422:
            return w * h + 2 * cw * h;
        case EYuvLayout::Planar444:
            return 3 * w * h;
        case EYuvLayout::Uyvy:
            return w % 2 == 0 ? 2 * w * h : 0;
    }
    return 0;
}

void CKvYuvFormat::SetGeometry(std::uint32_t width, std::uint32_t height, EYuvLayout layout) {
    m_width = width;
    m_height = height;
    m_layout = layout;
}

void CKvYuvFormat::LoadSettings(const IKvSettings* settings, const CKvString& path) {
    const std::int64_t width = kvoptions::GetInt(settings, "Application.FileFormats.YUV.DefaultWidth", 1920);
    const std::int64_t height = kvoptions::GetInt(settings, "Application.FileFormats.YUV.DefaultHeight", 1080);
    const CKvString sub =
        kvoptions::GetText(settings, "Application.FileFormats.YUV.DefaultSubsampling", CKvString("420"));
    EYuvLayout layout = EYuvLayout::Planar420;
    if (sub.EqualsNoCase("422")) layout = EYuvLayout::Planar422;
    if (sub.EqualsNoCase("444")) layout = EYuvLayout::Planar444;
    if (sub.EqualsNoCase("UYVY")) layout = EYuvLayout::Uyvy;
    const bool usable = width > 0 && width <= 0xFFFFFF && height > 0 && height <= 0xFFFFFF;
    SetGeometry(usable ? static_cast<std::uint32_t>(width) : 0, usable ? static_cast<std::uint32_t>(height) : 0,
                layout);
    const double fps = kvoptions::GetDouble(settings, "Application.FileFormats.YUV.FrameRate", 25.0);
    m_frameRate = fps > 0 && std::isfinite(fps) ? fps : 25.0;
}

bool CKvYuvFormat::Probe(std::span<const std::uint8_t> bytes, std::string_view path) const {
    const std::uint64_t frame = FrameBytes(m_width, m_height, m_layout);
    return kvtext::EndsWithNoCase(path, ".yuv") && frame > 0 && !bytes.empty() && bytes.size() % frame == 0;
}

std::unique_ptr<CKvStillImage> CKvYuvFormat::Read(std::span<const std::uint8_t> bytes, const CKvString& path) const {
    const std::uint64_t frame = FrameBytes(m_width, m_height, m_layout);
    if (frame == 0) {
        Fail(path, "the YUV geometry " + std::to_string(m_width) + " x " + std::to_string(m_height) + " is unusable");
    }
    std::unique_ptr<CKvStillImage> image = DecodeFrame(bytes, false);
    if (!image) {
        Fail(path, "the file holds " + std::to_string(bytes.size()) + " bytes, less than one frame of " +
                       std::to_string(frame));
    }
    return image;
}

std::unique_ptr<CKvStillImage> CKvYuvFormat::DecodeFrame(std::span<const std::uint8_t> bytes, bool native) const {
    const std::uint64_t frame = FrameBytes(m_width, m_height, m_layout);
    if (frame == 0 || bytes.size() < frame) return nullptr;
    auto image = std::make_unique<CKvStillImage>();
    if (!image->Allocate(m_width, m_height, 3, 8)) return nullptr;
    const std::uint32_t w = m_width, h = m_height;
    const std::size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const Matrix matrix = h >= 720 ? Matrix(0.2126, 0.0722) : Matrix(0.299, 0.114);

    // Each line is gathered as full-width Y, Cb and Cr, then converted as a row.
    std::vector<std::uint8_t> cb(w), cr(w), packedY(m_layout == EYuvLayout::Uyvy ? w : 0);
    const std::uint8_t* planeY = bytes.data();
    for (std::uint32_t line = 0; line < h; ++line) {
        const std::uint8_t* y = planeY + std::size_t{line} * w;
        switch (m_layout) {
            case EYuvLayout::Planar420:
            case EYuvLayout::Planar422: {
                const std::size_t chromaLine = m_layout == EYuvLayout::Planar420 ? line / 2 : line;
                const std::size_t chromaLines = m_layout == EYuvLayout::Planar420 ? ch : h;
                const std::uint8_t* u = planeY + std::size_t{w} * h + chromaLine * cw;
                const std::uint8_t* v = u + chromaLines * cw;
                for (std::uint32_t x = 0; x < w; ++x) cb[x] = u[x / 2], cr[x] = v[x / 2];
                break;
            }
            case EYuvLayout::Planar444: {
                const std::uint8_t* u = planeY + std::size_t{w} * h + std::size_t{line} * w;
                std::copy_n(u, w, cb.begin());
                std::copy_n(u + std::size_t{w} * h, w, cr.begin());
                break;
            }
            case EYuvLayout::Uyvy: {
                const std::uint8_t* p = bytes.data() + std::size_t{line} * w * 2;
                for (std::uint32_t x = 0; x < w; x += 2) {
                    cb[x] = cb[x + 1] = p[2 * x];
                    packedY[x] = p[2 * x + 1];
                    cr[x] = cr[x + 1] = p[2 * x + 2];
                    packedY[x + 1] = p[2 * x + 3];
                }
                y = packedY.data();
                break;
            }
        }
        std::uint16_t* out = image->Row(line);
        if (native) {
            for (std::uint32_t x = 0; x < w; ++x) out[3 * x] = y[x], out[3 * x + 1] = cb[x], out[3 * x + 2] = cr[x];
            continue;
        }
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::int32_t luma = (y[x] - 16) * matrix.y;
            const std::int32_t u = cb[x] - 128, v = cr[x] - 128;
            out[3 * x] = Clamp8(luma + v * matrix.crToR);
            out[3 * x + 1] = Clamp8(luma - u * matrix.cbToG - v * matrix.crToG);
            out[3 * x + 2] = Clamp8(luma + u * matrix.cbToB);
        }
    }
    kvproperty::SetPictureProperties(*image);
    image->SetProperty("Src.Codec", CKvString(LayoutName(m_layout)));
    kvproperty::SetReal(*image, "Src.FrameRate", m_frameRate);
    return image;
}

#include "formats/YuvFormat.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "formats/ImageBufferBridge.h"
#include "formats/PropertyText.h"
#include "formats/SamplePacking.h"
#include "formats/StillImport.h"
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

/// RGB to studio-range Y'CbCr in 16.16 fixed point, for the luma weights kr and kb.
struct InverseMatrix {
    std::int32_t yr, yg, yb, cbr, cbg, cbb, crr, crg, crb;
    InverseMatrix(double kr, double kb) {
        const double kg = 1.0 - kr - kb;
        const double sy = 219.0 / 255.0, sc = 224.0 / 255.0;
        auto fixed = [](double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); };
        yr = fixed(kr * sy), yg = fixed(kg * sy), yb = fixed(kb * sy);
        cbr = fixed(-kr / (2.0 * (1.0 - kb)) * sc), cbg = fixed(-kg / (2.0 * (1.0 - kb)) * sc), cbb = fixed(0.5 * sc);
        crr = fixed(0.5 * sc), crg = fixed(-kg / (2.0 * (1.0 - kr)) * sc), crb = fixed(-kb / (2.0 * (1.0 - kr)) * sc);
    }
};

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

/// Raw frames carry no colour description: high definition (720 lines and more) is BT.709, the rest BT.601.
struct LumaWeights {
    double kr, kb;
};
LumaWeights WeightsForHeight(std::uint32_t height) {
    return height >= 720 ? LumaWeights{0.2126, 0.0722} : LumaWeights{0.299, 0.114};
}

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

bool CKvYuvFormat::ParseLayout(const CKvString& text, EYuvLayout& layout) {
    const struct {
        const char* name;
        EYuvLayout layout;
    } names[] = {{"420", EYuvLayout::Planar420},
                 {"422", EYuvLayout::Planar422},
                 {"444", EYuvLayout::Planar444},
                 {"UYVY", EYuvLayout::Uyvy}};
    for (const auto& n : names) {
        if (text.EqualsNoCase(n.name)) {
            layout = n.layout;
            return true;
        }
    }
    return false;
}

void CKvYuvFormat::LoadSettings(const IKvSettings* settings, const CKvString& path) {
    const std::int64_t width = kvoptions::GetInt(settings, "Application.FileFormats.YUV.DefaultWidth", 1920);
    const std::int64_t height = kvoptions::GetInt(settings, "Application.FileFormats.YUV.DefaultHeight", 1080);
    const CKvString sub =
        kvoptions::GetText(settings, "Application.FileFormats.YUV.DefaultSubsampling", CKvString("420"));
    EYuvLayout layout = EYuvLayout::Planar420;
    (void)ParseLayout(sub, layout);
    const bool usable = width > 0 && width <= 0xFFFFFF && height > 0 && height <= 0xFFFFFF;
    SetGeometry(usable ? static_cast<std::uint32_t>(width) : 0, usable ? static_cast<std::uint32_t>(height) : 0,
                layout);
    const double fps = kvoptions::GetDouble(settings, "Application.FileFormats.YUV.FrameRate", 25.0);
    m_frameRate = fps > 0 && std::isfinite(fps) ? fps : 25.0;
}

std::unique_ptr<CKvYuvFormat> CKvYuvFormat::FollowingUserSettings() {
    auto format = std::make_unique<CKvYuvFormat>();
    format->m_followsUserSettings = true;
    return format;
}

const CKvYuvFormat& CKvYuvFormat::Configured(CKvYuvFormat& scratch, const CKvString& path) const {
    if (!m_followsUserSettings) return *this;
    scratch.LoadSettings(&CKvEnvironment::Instance().GetUserSettings(), path);
    return scratch;
}

bool CKvYuvFormat::Probe(std::span<const std::uint8_t> bytes, std::string_view path) const {
    if (!kvtext::EndsWithNoCase(path, ".yuv") || bytes.empty()) return false;
    CKvYuvFormat scratch;
    const CKvYuvFormat& format = Configured(scratch, CKvString(path));
    const std::uint64_t frame = FrameBytes(format.m_width, format.m_height, format.m_layout);
    return frame > 0 && bytes.size() % frame == 0;
}

std::unique_ptr<CKvStillImage> CKvYuvFormat::Read(std::span<const std::uint8_t> bytes, const CKvString& path) const {
    CKvYuvFormat scratch;
    if (&Configured(scratch, path) != this) return scratch.Read(bytes, path);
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
    CKvYuvFormat scratch;
    if (&Configured(scratch, CKvString()) != this) return scratch.DecodeFrame(bytes, native);
    const std::uint64_t frame = FrameBytes(m_width, m_height, m_layout);
    if (frame == 0 || bytes.size() < frame) return nullptr;
    auto image = std::make_unique<CKvStillImage>();
    if (!image->Allocate(m_width, m_height, 3, 8)) return nullptr;
    const std::uint32_t w = m_width, h = m_height;
    const std::size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const LumaWeights weights = WeightsForHeight(h);
    const Matrix matrix(weights.kr, weights.kb);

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

bool CKvYuvFormat::CanWriteFrame(const CKvStillImage& image) const {
    return image.Channels() >= 3 && image.BitDepth() >= 1 && image.BitDepth() <= 16 &&
           FrameBytes(image.Width(), image.Height(), EYuvLayout::Planar444) > 0;
}

CKvString CKvYuvFormat::GetOptionsMarkup() const {
    return CKvString(
        "Subsampling<tab><DROPDOWN name=\"Subsampling\" items=\"4:2:0 planar,4:2:2 planar,4:4:4 planar,UYVY\" "
        "values=\"420,422,444,UYVY\" default=\"420\" size=\"120\"><br>");
}

bool CKvYuvFormat::Encode(std::vector<std::uint8_t>& out, const CKvStillImage& image, const IKvSettings* options,
                          CKvString& error) const {
    EYuvLayout layout = m_layout;
    const CKvString sub = kvoptions::GetText(options, "Subsampling", CKvString());
    if (sub.GetLength() > 0 && !ParseLayout(sub, layout)) {
        error = CKvString("\"" + sub.Str() + "\" is no YUV subsampling (420, 422, 444 or UYVY)");
        return false;
    }
    const std::uint32_t w = image.Width(), h = image.Height();
    const std::uint64_t frame = FrameBytes(w, h, layout);
    if (!CanWriteFrame(image) || frame == 0) {
        error = CKvString("YUV takes RGB pictures (of even width for UYVY)");
        return false;
    }
    const LumaWeights weights = WeightsForHeight(h);
    const InverseMatrix m(weights.kr, weights.kb);
    // Full-resolution planes first, by rows; then the chroma is averaged down to the layout's size.
    std::vector<std::uint8_t> y(std::size_t{w} * h);
    std::vector<std::int32_t> cb(std::size_t{w} * h), cr(std::size_t{w} * h);
    std::vector<std::uint16_t> row(image.RowSamples());
    const std::uint32_t channels = image.Channels();
    for (std::uint32_t line = 0; line < h; ++line) {
        std::copy_n(image.Row(line), row.size(), row.begin());
        kvpacking::Rescale(row.data(), row.size(), image.BitDepth(), 8);
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::int32_t r = row[std::size_t{x} * channels], g = row[std::size_t{x} * channels + 1],
                               b = row[std::size_t{x} * channels + 2];
            const std::size_t i = std::size_t{line} * w + x;
            y[i] = static_cast<std::uint8_t>(
                std::clamp(((16 << 16) + r * m.yr + g * m.yg + b * m.yb + 32768) >> 16, 0, 255));
            cb[i] = (128 << 16) + r * m.cbr + g * m.cbg + b * m.cbb;
            cr[i] = (128 << 16) + r * m.crr + g * m.crg + b * m.crb;
        }
    }
    const bool halfWidth = layout != EYuvLayout::Planar444;
    const bool halfHeight = layout == EYuvLayout::Planar420;
    const std::uint32_t cw = halfWidth ? (w + 1) / 2 : w, ch = halfHeight ? (h + 1) / 2 : h;
    auto average = [&](const std::vector<std::int32_t>& plane, std::uint32_t cx, std::uint32_t cy) {
        std::int64_t sum = 0;
        int count = 0;
        for (std::uint32_t dy = 0; dy < (halfHeight ? 2u : 1u); ++dy) {
            for (std::uint32_t dx = 0; dx < (halfWidth ? 2u : 1u); ++dx) {
                const std::uint32_t x = cx * (halfWidth ? 2 : 1) + dx, yy = cy * (halfHeight ? 2 : 1) + dy;
                if (x < w && yy < h) sum += plane[std::size_t{yy} * w + x], ++count;
            }
        }
        return static_cast<std::uint8_t>(std::clamp<std::int64_t>((sum / count + 32768) >> 16, 0, 255));
    };
    const std::size_t start = out.size();
    out.resize(start + frame);
    std::uint8_t* p = out.data() + start;
    if (layout == EYuvLayout::Uyvy) {
        for (std::uint32_t line = 0; line < h; ++line) {
            for (std::uint32_t cx = 0; cx < cw; ++cx) {
                std::uint8_t* o = p + (std::size_t{line} * w + 2 * cx) * 2;
                o[0] = average(cb, cx, line), o[1] = y[std::size_t{line} * w + 2 * cx];
                o[2] = average(cr, cx, line), o[3] = y[std::size_t{line} * w + 2 * cx + 1];
            }
        }
        return true;
    }
    std::copy(y.begin(), y.end(), p);
    std::uint8_t* u = p + y.size();
    std::uint8_t* v = u + std::size_t{cw} * ch;
    for (std::uint32_t cy = 0; cy < ch; ++cy) {
        for (std::uint32_t cx = 0; cx < cw; ++cx) {
            u[std::size_t{cy} * cw + cx] = average(cb, cx, cy);
            v[std::size_t{cy} * cw + cx] = average(cr, cx, cy);
        }
    }
    return true;
}

std::unique_ptr<CKvImageBuffer> CKvYuvFormat::DecodeFrame(std::span<const std::uint8_t> bytes,
                                                          const CKvRenderQuality& quality, bool native) const {
    CKvYuvFormat scratch;
    if (&Configured(scratch, CKvString()) != this) return scratch.DecodeFrame(bytes, quality, native);
    const std::unique_ptr<CKvStillImage> still = DecodeFrame(bytes, native);
    if (still == nullptr) return nullptr;
    if (!native) return ImportStill(*still, quality.GetDepth());
    // The engines convert the samples by the same matrix that the RGB read uses.
    std::unique_ptr<CKvImageBuffer> frame = kvbridge::ToImageBuffer(*still);
    if (frame) {
        const LumaWeights weights = WeightsForHeight(m_height);
        frame->SetYCbCrMatrix(KvYCbCrToRgbMatrix(weights.kr, weights.kb, true, 8));
    }
    return frame;
}

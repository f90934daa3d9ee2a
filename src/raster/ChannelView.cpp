#include "raster/ChannelView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "imaging/FrameBuffer.h"

namespace {

struct Tables {
    std::array<std::int32_t, 256> ramp{};
    std::array<std::uint8_t, 256> lightness{};
    std::array<std::int32_t, 256> cubeRoot{};
    Tables() {
        for (std::int32_t v = 0; v < 256; ++v) ramp[v] = (((v + 1) * (v + 1)) >> 10) - (v + 1) + 192;
        for (int i = 1; i < 256; ++i) {
            const double root = std::pow(i / 255.0, 1.0 / 3.0);
            lightness[i] = static_cast<std::uint8_t>(std::trunc(root * 295.8 - 40.8));
            cubeRoot[i] = static_cast<std::int32_t>(std::trunc(root * 65536));
        }
    }
};

const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

constexpr std::int32_t kOffset = 0x7F8000;

std::int32_t Hue(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t max, std::int32_t min) {
    if (max == min) return 0;
    const std::int32_t q = 2796202 / (max - min);
    std::int32_t h = 0;
    if (max == r)
        h = (g - b) * q;
    else if (max == g)
        h = (b - r) * q + 5592405;
    else
        h = (r - g) * q + 11184811;
    h >>= 16;
    return h < 0 ? h + 256 : h;
}

// Full saturation (256) would wrap to 0 in a byte and show a fully saturated colour as grey: it is held at 255.
std::int32_t HsvSaturation(std::int32_t max, std::int32_t min) {
    return max > 0 ? std::min((256 * (max - min)) / max, 255) : 0;
}

std::int32_t HlsSaturation(std::int32_t max, std::int32_t min) {
    if (max == min) return 0;
    const std::int32_t s = max + min >= 256 ? 511 - max - min : max + min;
    return std::min((256 * (max - min)) / s, 255);
}

/// Blue for colours far outside the legal range, green for those near its edge, else unchanged.
bool Warning(EChannelView view, const std::uint8_t* p, std::uint8_t* out) {
    const double r = p[0], g = p[1], b = p[2];
    double v = 0.108350634 * r + 0.212641291 * g + 0.041469764 * b, a = 0, bb = 0;
    if (view == EChannelView::YuvInvalid) {
        a = 0.002411372549 * r - 0.002017647059 * g - 0.0003937254902 * b;
        bb = 0.001711372549 * b - (0.0005776470588 * r + 0.00113372549 * g);
    } else {
        v += 7.5;
        a = 0.0008274509804 * r - 0.002047058824 * g + 0.001219607843 * b;
        bb = 0.002337254902 * r - 0.001078431373 * g - 0.001258823529 * b;
    }
    const double c2 = (a * a + bb * bb) * 8577.723456;
    const double outer = std::min(v + 40, 120 - v), inner = std::min(v + 20, 100 - v);
    if (c2 > outer * outer || c2 > 3600) {
        out[0] = 0, out[1] = 0, out[2] = 255;
    } else if (c2 > inner * inner || c2 > 2500) {
        out[0] = 0, out[1] = 255, out[2] = 0;
    } else {
        return false;
    }
    return true;
}

void ConvertPixel(EChannelView view, const std::uint8_t* p, std::uint8_t* out, const Tables& t) {
    const std::int32_t r = p[0], g = p[1], b = p[2];
    const std::int32_t max = std::max({r, g, b}), min = std::min({r, g, b});
    const auto x = [&] { return (28439 * r + 24656 * g + 12441 * b) >> 16; };
    const auto y709 = [&] { return (13938 * r + 46868 * g + 4730 * b) >> 16; };
    const auto z = [&] { return (1164 * r + 7175 * g + 57197 * b) >> 16; };
    const auto y601 = [&] { return (19595 * r + 38470 * g + 7471 * b) >> 16; };
    const auto labA = [&] { return (t.cubeRoot[x()] - t.cubeRoot[y709()] + 32768) >> 8; };
    const auto labB = [&] {
        const std::int32_t e = (t.cubeRoot[y709()] - t.cubeRoot[z()] + 32768) >> 8;
        return e > 0 ? e : 0;
    };
    const auto u = [&] { return (32768 * b - 21692 * g - 11076 * r + kOffset) >> 16; };
    const auto v = [&] { return (32768 * r - 27460 * g - 5308 * b + kOffset) >> 16; };
    const auto i = [&] { return (32768 * r - 15119 * g - 17649 * b + kOffset) >> 16; };
    const auto q = [&] { return (13245 * r - 32768 * g + 19523 * b + kOffset) >> 16; };
    const auto set = [&](std::int32_t a0, std::int32_t a1, std::int32_t a2) {
        out[0] = static_cast<std::uint8_t>(a0), out[1] = static_cast<std::uint8_t>(a1),
        out[2] = static_cast<std::uint8_t>(a2);
    };
    const auto grey = [&](std::int32_t value) { set(value, value, value); };
    using V = EChannelView;
    switch (view) {
        case V::Red:
        case V::Green:
        case V::Blue:
            grey(view == V::Red ? r : view == V::Green ? g : b);
            break;
        case V::RedOnly:
            set(r, 0, 0);
            break;
        case V::GreenOnly:
            set(0, g, 0);
            break;
        case V::BlueOnly:
            set(0, 0, b);
            break;
        case V::RedHidden:
            set(0, g, b);
            break;
        case V::GreenHidden:
            set(r, 0, b);
            break;
        case V::BlueHidden:
            set(r, g, 0);
            break;
        case V::Alpha:
            grey(p[3]);
            break;
        case V::AlphaOverlay:
        case V::InvertedAlphaOverlay: {
            const std::int32_t k = view == V::AlphaOverlay ? p[3] + 1 : 256 - p[3];
            set(r + ((t.ramp[r] * k) >> 8), g - ((g * (k >> 2)) >> 8), b - ((b * (k >> 2)) >> 8));
            break;
        }
        case V::HsvHue:
        case V::HlsHue:
            grey(Hue(r, g, b, max, min));
            break;
        case V::HsvSaturation:
            grey(HsvSaturation(max, min));
            break;
        case V::HsvValue:
            grey(max);
            break;
        case V::HlsLightness:
            grey((max + min) >> 1);
            break;
        case V::HlsSaturation:
            grey(HlsSaturation(max, min));
            break;
        case V::X:
            grey(x());
            break;
        case V::Y:
            grey(y709());
            break;
        case V::Z:
            grey(z());
            break;
        case V::LabL:
            grey(t.lightness[y709()]);
            break;
        case V::LabA:
            grey(labA());
            break;
        case V::LabB:
            grey(labB());
            break;
        case V::YuvY:
        case V::YiqY:
            grey(y601());
            break;
        case V::YuvU:
            grey(u());
            break;
        case V::YuvV:
            grey(v());
            break;
        case V::YiqI:
            grey(i());
            break;
        case V::YiqQ:
            grey(q());
            break;
        case V::YuvInvalid:
        case V::YiqInvalid:
            if (!Warning(view, p, out)) set(r, g, b);
            break;
        case V::HsvComposite:
            set(Hue(r, g, b, max, min), HsvSaturation(max, min), max);
            break;
        case V::HlsComposite:
            set(Hue(r, g, b, max, min), (max + min) >> 1, HlsSaturation(max, min));
            break;
        case V::XyzComposite:
            set(z(), y709(), x());
            break;
        case V::LabComposite:
            set(t.lightness[y709()], labA(), labB());
            break;
        case V::YuvComposite:
            set(y601(), u(), v());
            break;
        case V::YiqComposite:
            set(y601(), i(), q());
            break;
        default:
            break;
    }
}

// The views that read the alpha byte, which a frame of three bytes a pixel lacks.
bool ShowsAlpha(EChannelView view) {
    return view == EChannelView::Alpha || view == EChannelView::AlphaOverlay ||
           view == EChannelView::InvertedAlphaOverlay;
}

}  // namespace

void ConvertChannelViewRows(std::int32_t mode, std::uint32_t width, std::uint32_t height, std::int64_t sourceStride,
                            std::int64_t destinationStride, std::uint32_t bytesPerPixel, const std::uint8_t* source,
                            std::uint8_t* destination) {
    if (mode < 0 || mode >= kChannelViewCount || source == nullptr || destination == nullptr) return;
    const auto view = static_cast<EChannelView>(mode);
    if (ShowsAlpha(view) && bytesPerPixel < 4) return;
    const Tables& tables = TheTables();
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint8_t* s = source + row * sourceStride;
        std::uint8_t* d = destination + row * destinationStride;
        if (view == EChannelView::Normal) {
            if (s != d) std::memmove(d, s, std::size_t{width} * bytesPerPixel);
            continue;
        }
        for (std::uint32_t x = 0; x < width; ++x, s += bytesPerPixel, d += bytesPerPixel)
            ConvertPixel(view, s, d, tables);
    }
}

CKvFrameBuffer& ConvertChannelView(std::int32_t mode, CKvFrameBuffer& source, CKvFrameBuffer& destination) {
    const std::uint32_t bpp = source.GetBytesPerPixel();
    if (bpp < 4 && ShowsAlpha(static_cast<EChannelView>(mode))) return source;
    if (bpp != 3 && bpp != 4) return source;
    if (&destination != &source &&
        !destination.Allocate(source.GetWidth(), source.GetHeight(), bpp, source.IsTopToBottom(), 0))
        return source;
    const std::uint8_t* const* from = source.GetRows();
    std::uint8_t* const* to = destination.GetWritableRows();
    if (source.GetHeight() == 0 || from == nullptr || to == nullptr) return destination;
    // Row by row through the row tables, so that both row orders and any stride work.
    for (std::uint32_t y = 0; y < source.GetHeight(); ++y)
        ConvertChannelViewRows(mode, source.GetWidth(), 1, 0, 0, bpp, from[y], to[y]);
    return destination;
}

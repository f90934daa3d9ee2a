// Geometry of the planar image: resizing by halving, doubling and resampling, canvas and rectangle copies, and
// re-laying the pixel stream. Every filter works on whole rows in float work rows (exact for every integer
// type up to 16 bits) and writes back through the sample conversion.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/PixelBlock.h"
#include "imaging/PlanarImage.h"
#include "imaging/SampleConvert.h"

namespace {

using S = EPlanarSample;

std::uint8_t* Bytes(std::vector<float>& row) {
    return reinterpret_cast<std::uint8_t*>(row.data());
}

bool CountHalvings(std::uint32_t from, std::uint32_t to, int& count) {
    count = 0;
    while (from != to) {
        if (from <= 1 || from < to || (from & 1)) return false;
        from /= 2;
        ++count;
    }
    return true;
}

bool CountDoublings(std::uint32_t from, std::uint32_t to, int& count) {
    count = 0;
    while (from < to) {
        from *= 2;
        ++count;
    }
    return from == to;
}

// Horizontal resampling of one float row of `channels` samples per pixel in 1/4096 pixel steps.
void ResampleRow(const float* in, std::uint32_t oldWidth, float* out, std::uint32_t width, std::uint32_t channels,
                 int kind) {
    const auto step = static_cast<std::int64_t>(static_cast<double>(oldWidth) / width * 4096.0);
    const bool linear = kind == 4 || kind == 5;
    const std::int64_t limit = static_cast<std::int64_t>(oldWidth) * 4096 - (linear ? 2049 : 1);
    for (std::uint32_t x = 0; x < width; ++x) {
        if (linear) {
            const std::int64_t p = std::min<std::int64_t>(step / 2 + x * step, limit);
            const std::int64_t v = p < 2049 ? 0 : (p - 2048) >> 12;
            const std::int64_t next = std::min<std::int64_t>(v + 1, oldWidth - 1);
            const float f = p < 2049 ? 0.0f : static_cast<float>((p - 2048) & 0xFFF) / 4095.0f;
            for (std::uint32_t c = 0; c < channels; ++c) {
                const float a = in[v * channels + c], b = in[next * channels + c];
                out[x * channels + c] = a + f * (b - a);
            }
        } else {
            const std::int64_t p = std::min<std::int64_t>(step / 2 + 2048 + x * step, limit);
            const std::int64_t v = (p - 2048) >> 12;
            for (std::uint32_t c = 0; c < channels; ++c) out[x * channels + c] = in[v * channels + c];
        }
    }
}

}  // namespace

bool CKvPlanarImage::AdoptResized(std::uint32_t width, std::uint32_t height, EPlanarSample type,
                                  std::array<CKvRef<CKvSharedBuffer>, 4>& planes) {
    m_keepAttributes = true;
    const std::array<std::uint32_t, 4> masks = m_planeMasks;
    const std::uint32_t count = m_planeCount;
    if (!SetFormat(width, height, m_planar, type, m_model, m_arrangement, m_bottomUp, m_mirrored)) {
        m_keepAttributes = false;
        return false;
    }
    m_planeMasks = masks;
    m_planeCount = count;
    return AttachPlanes(planes[0].Get(), planes[1].Get(), planes[2].Get(), planes[3].Get());
}

bool CKvPlanarImage::HalveSize(EPlanarSample type, bool halveWidth, bool halveHeight) {
    if (m_state != EState::Planes || (!halveWidth && !halveHeight)) return false;
    if (type != m_sampleType && !(halveWidth && halveHeight)) return false;
    const std::uint32_t width = halveWidth ? std::max(m_width / 2, 1u) : m_width;
    const std::uint32_t height = halveHeight ? std::max(m_height / 2, 1u) : m_height;
    std::uint32_t stride = 0;
    const std::uint64_t planeBytes = PlanarImageSize(width, height, type, m_planar, &stride);
    if (planeBytes == 0) return false;
    const std::uint32_t channels = m_planar ? 1 : 4;
    const std::uint64_t inSamples = SamplesPerRow(), outSamples = static_cast<std::uint64_t>(width) * channels;
    std::array<CKvRef<CKvSharedBuffer>, 4> planes;
    std::vector<float> a(inSamples), b(inSamples), out(outSamples);
    // Pairs of rows are counted from the picture's top: a bottom-up image of odd height skips its first row.
    const std::uint32_t skip = halveHeight && m_bottomUp && (m_height & 1) ? 1 : 0;
    for (std::uint32_t plane = 0; plane < m_planeCount; ++plane) {
        planes[plane] = pixelblock::Create(planeBytes);
        if (!planes[plane]) return false;
        for (std::uint32_t r = 0; r < height; ++r) {
            const std::uint32_t first = halveHeight ? skip + 2 * r : r;
            ConvertSampleRow(m_sampleType, GetRow(plane, first), S::Float, Bytes(a), inSamples);
            if (halveHeight && first + 1 < m_height) {
                ConvertSampleRow(m_sampleType, GetRow(plane, first + 1), S::Float, Bytes(b), inSamples);
                for (std::uint64_t i = 0; i < inSamples; ++i) a[i] = (a[i] + b[i]) / 2;
            }
            for (std::uint32_t x = 0; x < width; ++x) {
                for (std::uint32_t c = 0; c < channels; ++c) {
                    const std::uint64_t i = (halveWidth ? 2ull * x : x) * channels + c;
                    const bool pair = halveWidth && 2ull * x + 1 < m_width;
                    out[static_cast<std::uint64_t>(x) * channels + c] = pair ? (a[i] + a[i + channels]) / 2 : a[i];
                }
            }
            ConvertSampleRow(S::Float, Bytes(out), type,
                             pixelblock::Data(*planes[plane]) + static_cast<std::uint64_t>(r) * stride, outSamples);
        }
    }
    return AdoptResized(width, height, type, planes);
}

bool CKvPlanarImage::DoubleSize(EPlanarSample type) {
    if (m_state != EState::Planes) return false;
    const std::uint32_t width = m_width * 2, height = m_height * 2;
    std::uint32_t stride = 0;
    const std::uint64_t planeBytes = PlanarImageSize(width, height, type, m_planar, &stride);
    if (planeBytes == 0) return false;
    const std::uint32_t channels = m_planar ? 1 : 4;
    const std::uint64_t inSamples = SamplesPerRow(), outSamples = static_cast<std::uint64_t>(width) * channels;
    std::array<CKvRef<CKvSharedBuffer>, 4> planes;
    std::vector<float> near(inSamples), far(inSamples), out(outSamples);
    for (std::uint32_t plane = 0; plane < m_planeCount; ++plane) {
        planes[plane] = pixelblock::Create(planeBytes);
        if (!planes[plane]) return false;
        for (std::uint32_t r = 0; r < height; ++r) {
            const std::uint32_t source = r / 2;
            ConvertSampleRow(m_sampleType, GetRow(plane, source), S::Float, Bytes(near), inSamples);
            // The other source row: above for even rows, below for odd ones; the edge rows stand alone.
            const bool even = (r & 1) == 0;
            const bool alone = (even && source == 0) || (!even && source + 1 >= m_height);
            if (!alone) {
                ConvertSampleRow(m_sampleType, GetRow(plane, even ? source - 1 : source + 1), S::Float, Bytes(far),
                                 inSamples);
                for (std::uint64_t i = 0; i < inSamples; ++i) near[i] = 0.75f * near[i] + 0.25f * far[i];
            }
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t i = x / 2;
                const bool left = (x & 1) == 0;
                const std::uint32_t other = left ? (i == 0 ? 0 : i - 1) : std::min(i + 1, m_width - 1);
                for (std::uint32_t c = 0; c < channels; ++c) {
                    out[static_cast<std::uint64_t>(x) * channels + c] =
                        0.75f * near[static_cast<std::uint64_t>(i) * channels + c] +
                        0.25f * near[static_cast<std::uint64_t>(other) * channels + c];
                }
            }
            ConvertSampleRow(S::Float, Bytes(out), type,
                             pixelblock::Data(*planes[plane]) + static_cast<std::uint64_t>(r) * stride, outSamples);
        }
    }
    return AdoptResized(width, height, type, planes);
}

bool CKvPlanarImage::Resample(std::uint32_t width, std::uint32_t height, int horizontalKind, int verticalKind) {
    if (m_state != EState::Planes || width == 0 || height == 0) return false;
    const std::uint32_t oldWidth = m_width, oldHeight = m_height;
    auto old = Reallocate(width, height, m_planar, m_sampleType, m_model, m_arrangement, m_bottomUp, m_mirrored);
    if (!old) return false;
    const std::uint32_t channels = m_planar ? 1 : 4;
    const std::uint64_t inSamples = static_cast<std::uint64_t>(oldWidth) * channels;
    const std::uint64_t outSamples = static_cast<std::uint64_t>(width) * channels;
    const auto gy = static_cast<std::int64_t>(static_cast<double>(oldHeight) / height * 4096.0);
    std::vector<float> source(inSamples), rows[2] = {std::vector<float>(outSamples), std::vector<float>(outSamples)};
    const auto horizontal = [&](std::uint32_t plane, std::uint32_t row, std::vector<float>& out) {
        ConvertSampleRow(old->m_sampleType, old->GetRow(plane, row), S::Float, Bytes(source), inSamples);
        if (width == oldWidth) {
            std::copy(source.begin(), source.end(), out.begin());
        } else {
            ResampleRow(source.data(), oldWidth, out.data(), width, channels, horizontalKind);
        }
    };
    for (std::uint32_t plane = 0; plane < m_planeCount; ++plane) {
        std::int64_t cached[2] = {-1, -1};
        for (std::uint32_t k = 0; k < height; ++k) {
            if (verticalKind == 4 || verticalKind == 5) {
                const std::int64_t p =
                    std::min<std::int64_t>(gy / 2 + k * gy, static_cast<std::int64_t>(oldHeight) * 4096 - 2049);
                const std::int64_t v = p < 2049 ? 0 : (p - 2048) >> 12;
                const std::int64_t next = std::min<std::int64_t>(v + 1, oldHeight - 1);
                const std::int64_t f = p < 2049 ? 0 : (p - 2048) & 0xFFF;
                // Rows resampled for the previous output row are reused. A picture of one row has but one row
                // to read: it must stay in the first slot, which a second look-up would swap away.
                const std::int64_t want[2] = {v, next};
                for (int i = 0; i < (next == v ? 1 : 2); ++i) {
                    if (cached[i] == want[i]) continue;
                    if (cached[1 - i] == want[i]) {
                        std::swap(rows[0], rows[1]);
                        std::swap(cached[0], cached[1]);
                        if (cached[i] == want[i]) continue;
                    }
                    horizontal(plane, static_cast<std::uint32_t>(want[i]), rows[i]);
                    cached[i] = want[i];
                }
                std::vector<float> mixed = rows[0];
                if (f != 0) {
                    const float weight = static_cast<float>(f) / 4095.0f;  // 4095 reaches the next row exactly
                    for (std::uint64_t i = 0; i < outSamples; ++i) mixed[i] += weight * (rows[1][i] - mixed[i]);
                }
                ConvertSampleRow(S::Float, Bytes(mixed), m_sampleType, GetRow(plane, k), outSamples);
            } else {
                const std::int64_t p =
                    std::min<std::int64_t>(gy / 2 + 2048 + k * gy, static_cast<std::int64_t>(oldHeight) * 4096 - 1);
                horizontal(plane, static_cast<std::uint32_t>((p - 2048) >> 12), rows[0]);
                cached[0] = -1;
                ConvertSampleRow(S::Float, Bytes(rows[0]), m_sampleType, GetRow(plane, k), outSamples);
            }
        }
    }
    return true;
}

bool CKvPlanarImage::Resize(std::uint32_t width, std::uint32_t height, int reduceKind, int enlargeKind,
                            bool keepFloat) {
    if (width == m_width && height == m_height) return true;
    if (m_state != EState::Planes || width == 0 || height == 0 || width > kMaxPlanarSide || height > kMaxPlanarSide) {
        return false;
    }
    const bool shrinksWidth = width < m_width, shrinks = shrinksWidth || height < m_height;
    if (m_mirrored && shrinksWidth && (reduceKind == 2 || reduceKind == 5)) return false;
    const S finalType = m_sampleType == S::Half && keepFloat ? S::Float : m_sampleType;
    if (enlargeKind < 3) {
        if (reduceKind != 2 || enlargeKind != 2) return false;
        const S work = m_sampleType == S::Half ? S::Float : m_sampleType;
        int wx = 0, wy = 0;
        if (width <= m_width && height <= m_height) {
            if (!CountHalvings(m_width, width, wx) || !CountHalvings(m_height, height, wy)) return false;
            const int steps = std::max(wx, wy);
            for (int i = 0; i < steps; ++i) {
                const bool halveWidth = m_width != width, halveHeight = m_height != height;
                const bool last = i == steps - 1;
                // Only a step that halves both sides may change the type; otherwise convert alone.
                S type = last ? finalType : work;
                if (type != m_sampleType && !(halveWidth && halveHeight)) {
                    if (!HalveSize(m_sampleType, halveWidth, halveHeight) || !ConvertSampleType(type)) return false;
                    continue;
                }
                if (!HalveSize(type, halveWidth, halveHeight)) return false;
            }
            return ConvertSampleType(finalType);
        }
        if (width >= m_width && height >= m_height) {
            if (!CountDoublings(m_width, width, wx) || !CountDoublings(m_height, height, wy) || wx != wy) return false;
            for (int i = 0; i < wx; ++i) {
                if (!DoubleSize(i == wx - 1 ? finalType : work)) return false;
            }
            return true;
        }
        return false;
    }
    if (m_planar) return false;
    if (m_sampleType == S::Half) {
        if (!ConvertSampleType(S::Float) || !Resize(width, height, reduceKind, enlargeKind, true)) return false;
        return keepFloat || ConvertSampleType(S::Half);
    }
    if (shrinks && (reduceKind == 0 || reduceKind == 1)) return false;
    if (shrinks && reduceKind == 2) {
        const std::uint32_t tw = std::min(width, m_width), th = std::min(height, m_height);
        for (;;) {
            const bool halveWidth = (m_width & 1) == 0 && m_width / 2 >= tw && m_width != tw;
            const bool halveHeight = (m_height & 1) == 0 && m_height / 2 >= th && m_height != th;
            if (!halveWidth && !halveHeight) break;
            if (!HalveSize(m_sampleType, halveWidth, halveHeight)) return false;
        }
        std::uint64_t t = tw, u = th;
        while (t < m_width) t *= 2;
        while (u < m_height) u *= 2;
        if (width >= t && height >= u) return Resample(width, height, enlargeKind, enlargeKind);
        if (!Resample(static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(u), enlargeKind, enlargeKind))
            return false;
        while (m_width > tw || m_height > th) {
            if (!HalveSize(m_sampleType, m_width > tw, m_height > th)) return false;
        }
        return Resample(width, height, enlargeKind, enlargeKind);
    }
    if (shrinks && reduceKind == 5 && !MipBlend(std::min(width, m_width), std::min(height, m_height))) return false;
    if (width == m_width && height == m_height) return true;
    const int kx = width > m_width ? enlargeKind : reduceKind;
    const int ky = height > m_height ? enlargeKind : reduceKind;
    return Resample(width, height, kx, ky);
}

bool CKvPlanarImage::MipBlend(std::uint32_t tw, std::uint32_t th) {
    // The power-of-two reduction just above the target, and the one below it.
    const auto upper = [](std::uint32_t side, std::uint32_t target) {
        std::uint64_t u = side;
        while (u < target) u *= 2;
        while (u / 2 > target) u /= 2;
        return static_cast<std::uint32_t>(u);
    };
    const std::uint32_t uw = upper(m_width, tw), uh = upper(m_height, th);
    auto high = Clone(ECloneMode::SharePlanes);
    if (!high || !high->Resize(uw, uh, 2, 2, true)) return false;
    if (uw != tw || uh != th) {
        const std::uint32_t lw = uw == tw ? tw : uw / 2, lh = uh == th ? th : uh / 2;
        auto low = Clone(ECloneMode::SharePlanes);
        if (!low || !low->Resize(lw, lh, 2, 2, true) || !high->Resample(tw, th, 4, 4) || !low->Resample(tw, th, 4, 4) ||
            !high->MakePlanesUnique()) {
            return false;
        }
        const auto share = [](std::uint32_t target, std::uint32_t lower, std::uint32_t higher) {
            return higher == lower ? 0.5 : static_cast<double>(target - lower) / (higher - lower);
        };
        const auto weight = static_cast<float>(std::max(share(tw, lw, uw), share(th, lh, uh)));
        const std::uint64_t samples = high->SamplesPerRow();
        std::vector<float> a(samples), b(samples);
        for (std::uint32_t plane = 0; plane < high->m_planeCount; ++plane) {
            for (std::uint32_t r = 0; r < th; ++r) {
                ConvertSampleRow(high->m_sampleType, high->GetRow(plane, r), S::Float, Bytes(a), samples);
                ConvertSampleRow(low->m_sampleType, low->GetRow(plane, r), S::Float, Bytes(b), samples);
                for (std::uint64_t i = 0; i < samples; ++i) a[i] = b[i] + weight * (a[i] - b[i]);
                ConvertSampleRow(S::Float, Bytes(a), high->m_sampleType, high->GetRow(plane, r), samples);
            }
        }
    }
    Swap(*high);
    return true;
}

bool CKvPlanarImage::CopyRect(const CKvRect& source, CKvPlanarImage* destination, std::int32_t x, std::int32_t y) {
    CKvRect rect{std::min(source.left, source.right), std::min(source.top, source.bottom),
                 std::max(source.left, source.right), std::max(source.top, source.bottom)};
    if (m_state != EState::Planes || rect.left < 0 || rect.top < 0 || rect.right > static_cast<std::int64_t>(m_width) ||
        rect.bottom > static_cast<std::int64_t>(m_height) || x < 0 || y < 0) {
        return false;
    }
    const std::uint32_t w = static_cast<std::uint32_t>(rect.Width()), h = static_cast<std::uint32_t>(rect.Height());
    CKvPlanarImage& target = destination ? *destination : *this;
    if (&target == this) {
        CKvRect placed{x, y, x + rect.Width(), y + rect.Height()};
        if (placed.Intersect(rect)) return false;
    }
    if (target.m_state == EState::Empty) {
        if (!target.SetFormat(static_cast<std::uint32_t>(x) + w, static_cast<std::uint32_t>(y) + h, m_planar,
                              m_sampleType, m_model, m_arrangement, m_bottomUp, m_mirrored) ||
            !target.AllocatePlanes()) {
            target.Reset();
            return false;
        }
    }
    if (static_cast<std::uint64_t>(x) + w > target.m_width || static_cast<std::uint64_t>(y) + h > target.m_height ||
        target.m_planar != m_planar || target.m_sampleType != m_sampleType || target.m_model != m_model ||
        target.m_arrangement != m_arrangement || target.m_mirrored != m_mirrored) {
        return false;
    }
    if (target.m_state == EState::Format && !target.AllocatePlanes()) return false;
    if (!target.MakePlanesUnique()) return false;
    const std::uint32_t sourceTop =
        m_bottomUp ? m_height - static_cast<std::uint32_t>(rect.bottom) : static_cast<std::uint32_t>(rect.top);
    const std::uint32_t targetTop =
        target.m_bottomUp ? target.m_height - h - static_cast<std::uint32_t>(y) : static_cast<std::uint32_t>(y);
    const bool reverse = m_bottomUp != target.m_bottomUp;
    const std::uint64_t bytes = static_cast<std::uint64_t>(w) * m_bytesPerPixel;
    for (std::uint32_t plane = 0; plane < m_planeCount; ++plane) {
        for (std::uint32_t r = 0; r < h; ++r) {
            const std::uint32_t to = reverse ? targetTop + h - 1 - r : targetTop + r;
            std::memmove(target.GetRow(plane, to) + static_cast<std::uint64_t>(x) * m_bytesPerPixel,
                         GetRow(plane, sourceTop + r) + static_cast<std::uint64_t>(rect.left) * m_bytesPerPixel, bytes);
        }
    }
    return true;
}

bool CKvPlanarImage::ResizeCanvas(std::uint32_t width, std::uint32_t height) {
    if (width == m_width && height == m_height) return true;
    if (m_state != EState::Planes) return false;
    CKvPlanarImage canvas;
    if (!canvas.SetFormat(width, height, m_planar, m_sampleType, m_model, m_arrangement, false, false) ||
        !canvas.AllocatePlanes()) {
        return false;
    }
    canvas.m_toModel = m_toModel;
    canvas.m_fromModel = m_fromModel;
    canvas.m_bayerPattern = m_bayerPattern;
    canvas.m_channelOfInterest = m_channelOfInterest;
    // Opaque black outside the picture: the whole canvas first, the picture then over it.
    if (!canvas.FillChannels(15, {0, 0, 0, 1.0f})) return false;
    const auto place = [](std::uint32_t from, std::uint32_t to, std::int32_t& margin, std::int32_t& crop) {
        margin = to > from ? static_cast<std::int32_t>((to - from) / 2) : 0;
        crop = from > to ? static_cast<std::int32_t>((from - to) / 2) : 0;
    };
    std::int32_t marginX, cropX, marginY, cropY;
    place(m_width, width, marginX, cropX);
    place(m_height, height, marginY, cropY);
    const std::int32_t w = static_cast<std::int32_t>(std::min(m_width, width)),
                       h = static_cast<std::int32_t>(std::min(m_height, height));
    // The canvas is top-down and unmirrored; the picture's own flags decide where its rows come from.
    auto shared = Clone(ECloneMode::SharePlanes);
    if (!shared) return false;
    shared->m_mirrored = false;
    if (!shared->CopyRect({cropX, cropY, cropX + w, cropY + h}, &canvas, marginX, marginY)) return false;
    Swap(canvas);
    return true;
}

bool CKvPlanarImage::ShrinkInPlace(std::uint32_t width, std::uint32_t height) {
    if (width == m_width && height == m_height) return true;
    if (m_state != EState::Planes || width == 0 || height == 0 || width > kMaxPlanarSide || height > kMaxPlanarSide ||
        static_cast<std::uint64_t>(width) * height > static_cast<std::uint64_t>(m_width) * m_height) {
        return false;
    }
    const std::uint32_t rowBytes = width * m_bytesPerPixel;
    const std::uint32_t stride = PlaneLineStride(width, m_sampleType, m_planar);
    const std::uint64_t planeBytes = static_cast<std::uint64_t>(height) * stride;
    const bool unpadded = m_rowBytes == m_lineStride;
    bool inPlace = width == m_width || (rowBytes % (m_sampleType == S::Float ? 128 : 64) == 0 && unpadded);
    for (std::uint32_t p = 0; p < m_planeCount && inPlace; ++p) {
        inPlace = static_cast<double>(m_planes[p]->GetCapacity()) <= 1.333 * static_cast<double>(planeBytes);
    }
    if (inPlace) {
        m_width = width;
        m_height = height;
        m_lineStride = stride;
        m_rowBytes = rowBytes;
        m_planeBytes = planeBytes;
        return true;
    }
    auto old = Reallocate(width, height, m_planar, m_sampleType, m_model, m_arrangement, m_bottomUp, m_mirrored);
    if (!old) return false;
    // The old rows as one stream of pixel bytes, poured into the new rows.
    for (std::uint32_t plane = 0; plane < m_planeCount; ++plane) {
        std::uint64_t from = 0;
        for (std::uint32_t r = 0; r < height; ++r) {
            std::uint8_t* out = GetRow(plane, r);
            for (std::uint32_t filled = 0; filled < rowBytes;) {
                const std::uint64_t row = from / old->m_rowBytes, at = from % old->m_rowBytes;
                const std::uint64_t n = std::min<std::uint64_t>(rowBytes - filled, old->m_rowBytes - at);
                std::memcpy(out + filled, old->GetRow(plane, static_cast<std::uint32_t>(row)) + at, n);
                filled += static_cast<std::uint32_t>(n);
                from += n;
            }
        }
    }
    return true;
}

bool CKvPlanarImage::CopyTo(CKvPlanarImage& destination, bool makeUnique, bool relabelOrientation) {
    if (m_state != EState::Planes || destination.m_state != EState::Format) return false;
    if (destination.m_sampleType == m_sampleType && destination.m_arrangement == m_arrangement &&
        destination.m_model == m_model && destination.m_planar == m_planar && destination.m_mirrored == m_mirrored) {
        auto clone = Clone(ECloneMode::SharePlanes);
        if (!clone) return false;
        if (clone->m_bottomUp != destination.m_bottomUp) {
            if (!(relabelOrientation ? clone->Flip(1, 0) : clone->Flip(3, 0))) return false;
        }
        if (makeUnique && !clone->MakePlanesUnique()) return false;
        destination.Swap(*clone);
        return true;
    }
    const bool rgbInterleaved =
        !m_planar && m_model == EColourModel::Rgba && (m_arrangement == 1 || m_arrangement == 6);
    if (rgbInterleaved && destination.m_planar && destination.m_sampleType == S::Float &&
        destination.m_model == EColourModel::Hls && destination.m_arrangement == arrangement::kRgb) {
        CKvPlanarImage& d = destination;
        d.m_keepAttributes = true;
        if (!d.SetFormat(m_width, m_height, true, S::Float, EColourModel::Hls, arrangement::kRgb, m_bottomUp, false) ||
            !d.AllocatePlanes()) {
            return false;
        }
        const std::array<std::uint8_t, 4> at = PositionsOfChannels();
        std::vector<float> row(SamplesPerRow());
        for (std::uint32_t r = 0; r < m_height; ++r) {
            ConvertSampleRow(m_sampleType, GetRow(0, r), S::Float, Bytes(row), row.size());
            auto* h = reinterpret_cast<float*>(d.GetRow(0, r));
            auto* l = reinterpret_cast<float*>(d.GetRow(1, r));
            auto* s = reinterpret_cast<float*>(d.GetRow(2, r));
            for (std::uint32_t x = 0; x < m_width; ++x) {
                float c0 = row[4 * x + at[0]], c1 = row[4 * x + at[1]], c2 = row[4 * x + at[2]];
                RgbToHls(c0, c1, c2);
                h[x] = c0, l[x] = c1, s[x] = c2;
            }
        }
        return true;
    }
    return false;
}

bool CKvPlanarImage::ScaleTo(int reduceKind, int enlargeKind, CKvPlanarImage* destination, bool makeUnique,
                             bool relabelOrientation) {
    if (!destination || destination->m_state == EState::Empty) return false;
    const std::uint32_t width = destination->m_width, height = destination->m_height;
    if (width == m_width && height == m_height) return CopyTo(*destination, makeUnique, relabelOrientation);
    bool ok;
    if (m_sampleType == S::Float && destination->m_sampleType == S::Half) {
        ok = destination->SetFormat(m_width, m_height, m_planar, S::Float, destination->m_model,
                                    destination->m_arrangement, destination->m_bottomUp, destination->m_mirrored) &&
             CopyTo(*destination, false, relabelOrientation) &&
             destination->Resize(width, height, reduceKind, enlargeKind, false) &&
             destination->ConvertSampleType(S::Half);
    } else {
        destination->Release();
        ok = destination->SetFormat(m_width, m_height, destination->m_planar, destination->m_sampleType,
                                    destination->m_model, destination->m_arrangement, destination->m_bottomUp,
                                    destination->m_mirrored) &&
             CopyTo(*destination, false, relabelOrientation) &&
             destination->Resize(width, height, reduceKind, enlargeKind, false);
    }
    if (ok && makeUnique) ok = MakePlanesUnique();
    return ok;
}

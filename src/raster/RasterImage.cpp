#include "raster/RasterImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/MemoryOps.h"
#include "raster/SpanKernels.h"

namespace {

std::atomic<KvLegalChromaLimiter> g_limiter{nullptr};

std::uint8_t PackComponent(float value) {
    if (!(value > 0.0f)) return 0;
    if (!(value < 1.0f)) return 255;
    return static_cast<std::uint8_t>(std::floor(value * 255.0f + 0.5f));
}

/// Writes the low `bytes` bytes of the colour into `count` pixels of that size.
void StoreSpan(std::uint8_t* pixels, std::uint32_t colour, std::size_t count, std::uint32_t bytes) {
    if (bytes == 4) {
        if (count >= 32) {
            FastFill32(pixels, colour, count);
            return;
        }
        for (std::size_t i = 0; i < count; ++i) std::memcpy(pixels + 4 * i, &colour, 4);
    } else if (bytes == 3) {
        FillSpan3(pixels, colour, count);
    } else {
        std::memset(pixels, static_cast<int>(colour & 0xFF), count * bytes);
    }
}

}  // namespace

std::uint32_t PackColour(float red, float green, float blue, float alpha) {
    return std::uint32_t{PackComponent(red)} | std::uint32_t{PackComponent(green)} << 8 |
           std::uint32_t{PackComponent(blue)} << 16 | std::uint32_t{PackComponent(alpha)} << 24;
}

std::uint32_t ColourInOrder(std::uint32_t colour, EChannelOrder order) {
    if (order == EChannelOrder::Rgb) return colour;
    return (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
}

std::uint32_t PremultiplyColour(std::uint32_t colour) {
    const std::uint32_t k = (colour >> 24) + 1;
    std::uint32_t result = colour & 0xFF000000u;
    for (int i = 0; i < 3; ++i) result |= ((((colour >> (8 * i)) & 0xFF) * k) >> 8) << (8 * i);
    return result;
}

void SetLegalChromaLimiter(KvLegalChromaLimiter limiter) {
    g_limiter.store(limiter, std::memory_order_release);
}

CKvRasterImage::CKvRasterImage() : m_buffer(MakeRef<CKvSharedBuffer>()) {
    AddTypeId<CKvRasterImage>();
}

CKvRasterImage::CKvRasterImage(CKvRef<CKvSharedBuffer> buffer, std::uint32_t width, std::uint32_t height,
                               std::uint32_t bytesPerPixel, bool topToBottom)
    : m_width(width),
      m_height(height),
      m_bytesPerPixel(bytesPerPixel),
      m_stride(static_cast<std::uint32_t>(StrideFor(width, bytesPerPixel))),
      m_buffer(std::move(buffer)),
      m_topToBottom(topToBottom) {
    AddTypeId<CKvRasterImage>();
    if (m_buffer == nullptr) m_buffer = MakeRef<CKvSharedBuffer>();
    RebuildRows();
}

CKvRasterImage::~CKvRasterImage() = default;

std::unique_ptr<CKvRasterImage> CKvRasterImage::Create(std::uint32_t width, std::uint32_t height,
                                                       std::uint32_t bytesPerPixel, bool topToBottom) {
    auto image = std::make_unique<CKvRasterImage>();
    if (!image->Allocate(width, height, bytesPerPixel, topToBottom, 0)) return nullptr;
    return image;
}

std::uint8_t* CKvRasterImage::Data() const {
    std::uint8_t* data = m_buffer->GetData();
    return data == nullptr ? nullptr : data + m_dataOffset;
}

void CKvRasterImage::RebuildRows() {
    m_rows.assign(m_height, nullptr);
    std::uint8_t* data = Data();
    if (data == nullptr) return;
    for (std::uint32_t y = 0; y < m_height; ++y) {
        const std::uint64_t stored = m_topToBottom ? y : m_height - 1 - y;
        m_rows[y] = data + stored * m_stride;
    }
}

bool CKvRasterImage::Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel, bool topToBottom,
                              std::uint64_t minimumSize) {
    try {
        m_buffer->AlignData(1);
        m_dataOffset = 0;
        const std::uint64_t stride = StrideFor(width, bytesPerPixel);
        const std::uint64_t bytes = std::max(stride * height, minimumSize);
        if (m_buffer->GetCapacity() < minimumSize || width != m_width || height != m_height ||
            bytesPerPixel != m_bytesPerPixel || m_buffer->GetCapacity() < bytes) {
            m_rows.clear();
            if (stride > 0xFFFFFFFFu || bytes > CKvHeapBuffer::kMaxEnd) return false;
            if (bytes > 0 && !m_buffer->Reserve(bytes, false)) return false;
            m_width = width;
            m_height = height;
            m_bytesPerPixel = bytesPerPixel;
            m_stride = static_cast<std::uint32_t>(stride);
        }
        m_topToBottom = topToBottom;
        RebuildRows();
        Touch();
        return true;
    } catch (...) {
        return false;
    }
}

std::uint8_t* CKvRasterImage::GetWritableData() {
    return Data();
}

const std::uint8_t* CKvRasterImage::GetData() const {
    return Data();
}

void CKvRasterImage::SetDataOffset(std::uint64_t offset) {
    if (m_buffer == nullptr || offset == m_dataOffset) return;
    m_dataOffset = offset;
    RebuildRows();
}

std::uint64_t CKvRasterImage::GetBufferCapacity() const {
    return m_buffer->GetCapacity();
}

std::unique_ptr<CKvFrameBuffer> CKvRasterImage::Clone() const {
    auto clone = Create(m_width, m_height, m_bytesPerPixel, m_topToBottom);
    if (clone == nullptr) return nullptr;
    // Row by row: after a crop the stride runs past the visible pixels, and past the buffer on the last row.
    const std::size_t rowBytes = std::size_t{m_width} * m_bytesPerPixel;
    if (Data() != nullptr)
        for (std::uint32_t y = 0; y < m_height; ++y) std::memcpy(clone->m_rows[y], m_rows[y], rowBytes);
    clone->m_channelOrder = m_channelOrder;
    CopyAttributes(*clone, *this, true);
    return clone;
}

void CKvRasterImage::Crop(const CKvRect& rect) {
    if (m_width == 0 || m_height == 0) return;
    CKvRect r = rect;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    const std::int32_t w = static_cast<std::int32_t>(m_width), h = static_cast<std::int32_t>(m_height);
    r.left = std::clamp(r.left, 0, w - 1);
    r.top = std::clamp(r.top, 0, h - 1);
    r.right = std::clamp(r.right, 1, w);
    r.bottom = std::clamp(r.bottom, 1, h);
    if (r.left == 0 && r.top == 0 && r.right == w && r.bottom == h) return;
    // A rect that clamps to nothing leaves an empty image, on which every drawing does nothing.
    m_width = static_cast<std::uint32_t>(std::max(r.right - r.left, 0));
    m_height = static_cast<std::uint32_t>(std::max(r.bottom - r.top, 0));
    m_dataOffset += std::uint64_t(r.top) * m_stride + std::uint64_t(r.left) * m_bytesPerPixel;
    RebuildRows();
    Touch();
}

void CKvRasterImage::FlipVertical() {
    m_topToBottom = !m_topToBottom;
    RebuildRows();
    Touch();
}

void CKvRasterImage::DrawTestPattern() {
    // Whole squares across and down, at least one, so that images below 32 pixels get one square's colour.
    const std::uint32_t columns = std::max(m_width / 32, 1u), rows = std::max(m_height / 32, 1u);
    for (std::uint32_t r = 0; r * 32 < m_height; ++r) {
        for (std::uint32_t k = 0; k * 32 < m_width; ++k) {
            const std::uint32_t g = (k * (256 / columns)) % 256, b = (r * (256 / rows)) % 256;
            const std::uint32_t colour = (255 - g) | g << 8 | b << 16 | 0xFF000000u;
            const std::int32_t x = static_cast<std::int32_t>(k * 32), y = static_cast<std::int32_t>(r * 32);
            FillRect({x, y, x + 32, y + 32}, colour);
        }
    }
}

std::unique_ptr<CKvFrameBuffer> CKvRasterImage::CreateCompatible(std::uint32_t width, std::uint32_t height,
                                                                 std::uint32_t bytesPerPixel, bool topToBottom) const {
    return Create(width, height, bytesPerPixel, topToBottom);
}

void CKvRasterImage::GetPixelRgba8(std::uint32_t x, std::uint32_t line, std::uint8_t& red, std::uint8_t& green,
                                   std::uint8_t& blue, std::uint8_t& alpha) const {
    if (Data() == nullptr) {
        red = green = blue = alpha = 0;
        return;
    }
    const std::uint8_t* p = m_rows[line] + std::size_t{x} * m_bytesPerPixel;
    const bool rgb = m_channelOrder == EChannelOrder::Rgb;
    red = rgb ? p[0] : p[2];
    green = p[1];
    blue = rgb ? p[2] : p[0];
    alpha = m_bytesPerPixel >= 4 ? p[3] : 0;
}

void CKvRasterImage::ConvertChannelOrder(EChannelOrder order) {
    if (order == m_channelOrder) return;
    if (Data() != nullptr && m_bytesPerPixel >= 3) {
        for (std::uint32_t y = 0; y < m_height; ++y) {
            std::uint8_t* p = m_rows[y];
            for (std::uint32_t x = 0; x < m_width; ++x, p += m_bytesPerPixel) std::swap(p[0], p[2]);
        }
    }
    m_channelOrder = order;
    Touch();
}

void CKvRasterImage::StripAlpha() {
    if (m_bytesPerPixel != 4) return;
    std::uint8_t* data = Data();
    const std::uint32_t newStride = static_cast<std::uint32_t>(StrideFor(m_width, 3));
    if (data != nullptr) {
        // Stored rows from the first: every byte moves to an address at or below its own.
        for (std::uint64_t row = 0; row < m_height; ++row) {
            const std::uint8_t* from = data + row * m_stride;
            std::uint8_t* to = data + row * newStride;
            for (std::uint32_t x = 0; x < m_width; ++x) std::memmove(to + 3 * x, from + 4 * x, 3);
        }
    }
    m_bytesPerPixel = 3;
    m_stride = newStride;
    RebuildRows();
    Touch();
}

void CKvRasterImage::AlignForFile(CKvFile& file) {
    m_buffer->AlignForFile(file);
    RebuildRows();
}

bool CKvRasterImage::MakeBroadcastSafe() {
    const KvLegalChromaLimiter limiter = g_limiter.load(std::memory_order_acquire);
    if (limiter == nullptr || Data() == nullptr || m_bytesPerPixel < 3) return false;
    bool allLegal = true;
    for (std::uint32_t y = 0; y < m_height; ++y) {
        std::uint8_t* p = m_rows[y];
        for (std::uint32_t x = 0; x < m_width; ++x, p += m_bytesPerPixel) {
            float rgba[4] = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, m_bytesPerPixel >= 4 ? p[3] / 255.0f : 0.0f};
            if (limiter(rgba)) continue;
            allLegal = false;
            const std::uint32_t packed = PackColour(rgba[0], rgba[1], rgba[2], rgba[3]);
            for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(packed >> (8 * i));
        }
    }
    return allLegal;
}

std::uint32_t CKvRasterImage::StoredColour(std::uint32_t colour) const {
    const std::uint32_t ordered = ColourInOrder(colour, m_channelOrder);
    return m_bytesPerPixel == 4 ? PremultiplyColour(ordered) : ordered;
}

std::uint32_t CKvRasterImage::BlendColour(std::uint32_t colour) const {
    return PremultiplyColour(ColourInOrder(colour, m_channelOrder));
}

void CKvRasterImage::Fill(std::uint32_t colour) {
    if (Data() == nullptr) return;
    // Row by row over the visible width: a cropped image shares its stride with the pixels around it.
    const std::uint32_t stored = StoredColour(colour);
    for (std::uint32_t y = 0; y < m_height; ++y) StoreSpan(m_rows[y], stored, m_width, m_bytesPerPixel);
    Touch();
}

void CKvRasterImage::SetPixel(const CKvPoint& point, std::uint32_t colour) {
    if (Data() == nullptr || point.x < 0 || point.y < 0 || std::uint32_t(point.x) >= m_width ||
        std::uint32_t(point.y) >= m_height)
        return;
    StoreSpan(m_rows[point.y] + std::size_t(point.x) * m_bytesPerPixel, StoredColour(colour), 1, m_bytesPerPixel);
}

void CKvRasterImage::Rotate90(std::int32_t mode) {
    if ((mode != 0 && mode != 1) || Data() == nullptr || m_bytesPerPixel == 0) return;
    const std::uint32_t bpp = m_bytesPerPixel;
    const std::uint64_t newStride = StrideFor(m_height, bpp);
    const std::uint64_t needed = newStride * m_width;
    if (newStride > 0xFFFFFFFFu || needed > CKvHeapBuffer::kMaxEnd) return;
    auto buffer = MakeRef<CKvSharedBuffer>(std::max<std::uint64_t>(m_buffer->GetCapacity(), needed));
    if (buffer->GetData() == nullptr) return;
    std::uint8_t* out = buffer->GetData();
    for (std::uint32_t j = 0; j < m_width; ++j) {
        // Stored row j is an old visual column: from the left top-down (mode 0), from the right bottom-up (1).
        const std::uint32_t column = mode == 0 ? j : m_width - 1 - j;
        std::uint8_t* row = out + j * newStride;
        for (std::uint32_t i = 0; i < m_height; ++i) {
            const std::uint32_t line = mode == 0 ? i : m_height - 1 - i;
            std::memcpy(row + std::size_t{i} * bpp, m_rows[line] + std::size_t{column} * bpp, bpp);
        }
    }
    std::swap(m_width, m_height);
    m_stride = static_cast<std::uint32_t>(newStride);
    m_buffer = std::move(buffer);
    m_dataOffset = 0;
    RebuildRows();
    Touch();
}

void CKvRasterImage::Tint(std::uint32_t colour) {
    if (Data() == nullptr || m_bytesPerPixel < 3) return;
    const std::uint32_t ordered = ColourInOrder(colour, m_channelOrder);
    std::uint32_t factor[3];
    for (int i = 0; i < 3; ++i) factor[i] = ((ordered >> (8 * i)) & 0xFF) + 1;
    for (std::uint32_t y = 0; y < m_height; ++y) {
        std::uint8_t* p = m_rows[y];
        for (std::uint32_t x = 0; x < m_width; ++x, p += m_bytesPerPixel)
            for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>((p[i] * factor[i]) >> 8);
    }
    Touch();
}

void CKvRasterImage::Swap(CKvRasterImage& other) noexcept {
    if (this == &other) return;
    SwapBase(other);
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
    std::swap(m_bytesPerPixel, other.m_bytesPerPixel);
    std::swap(m_stride, other.m_stride);
    m_rows.swap(other.m_rows);
    std::swap(m_buffer, other.m_buffer);
    std::swap(m_dataOffset, other.m_dataOffset);
    std::swap(m_topToBottom, other.m_topToBottom);
    std::swap(m_channelOrder, other.m_channelOrder);
}

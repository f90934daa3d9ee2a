#include "imaging/ImageBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "imaging/PixelBlock.h"

namespace {

CKvString SizeText(std::uint32_t width, std::uint32_t height) {
    CKvString text;
    text.Format("Size: %u x %u", width, height);
    return text;
}

// The 8-bit format that the frame-buffer interface allocates and wraps.
CKvPixelFormat SimpleFormat(std::uint32_t bytesPerPixel, EChannelOrder order, bool topToBottom) {
    return CKvPixelFormat(bytesPerPixel == 3 ? EPixelLayout::Rgb : EPixelLayout::Rgba, EPixelPrecision::Bits8, order,
                          false, topToBottom);
}

// The bytes a picture needs after `offset`: a sum past 64 bits is one no block holds.
std::uint64_t SaturatingAdd(std::uint64_t offset, std::uint64_t bytes) {
    return bytes > CKvPixelFormat::kNoImageBytes - offset ? CKvPixelFormat::kNoImageBytes : offset + bytes;
}

}  // namespace

CKvImageBuffer::CKvImageBuffer() {
    AddTypeId<CKvImageBuffer>();
    GetPipeline().AddText("Constructed empty");
}

CKvImageBuffer::CKvImageBuffer(const CKvImageBuffer& other)
    : m_width(other.m_width),
      m_height(other.m_height),
      m_lineStride(other.m_lineStride),
      m_format(other.m_format),
      m_block(other.m_block),
      m_offset(other.m_offset),
      m_rows(other.m_rows) {
    AddTypeId<CKvImageBuffer>();
    CopyAttributes(*this, other, true);
    GetPipeline().AddText("Constructed as a copy (see pipeline above)");
}

CKvImageBuffer::CKvImageBuffer(CKvFrameBuffer& wrapped) {
    AddTypeId<CKvImageBuffer>();
    // The view's block starts at the wrapped buffer's first pixel, so its offset is 0: the wrapped data pointer
    // already includes the wrapped buffer's own offset.
    const std::uint64_t offset = wrapped.GetDataOffset();
    const std::uint64_t capacity = wrapped.GetBufferCapacity();
    if (std::uint8_t* data = wrapped.GetWritableData()) {
        m_block = pixelblock::Wrap(data, capacity > offset ? capacity - offset : 0);
    }
    m_width = wrapped.GetWidth();
    m_height = wrapped.GetHeight();
    m_lineStride = wrapped.GetLineStride();
    m_format = SimpleFormat(wrapped.GetBytesPerPixel(), wrapped.GetChannelOrder(), wrapped.IsTopToBottom());
    // A padded source keeps its stride when the rows are rebuilt.
    if (m_lineStride != m_format.LineBytes(m_width)) m_format.SetLineStride(m_lineStride);
    if (const std::uint8_t* const* rows = wrapped.GetRows(); rows && m_block) {
        // The wrapped rows point into memory that the view is allowed to write.
        m_rows.resize(m_height);
        for (std::uint32_t i = 0; i < m_height; ++i) m_rows[i] = const_cast<std::uint8_t*>(rows[i]);
    } else if (m_block) {
        m_rows.resize(m_height);
        UpdateRowPointers();
    }
    GetPipeline().InsertCopyOf(wrapped.GetPipeline());
    GetPipeline().AddText("Constructed as a SimpleFB wrapper");
    LogSize();
    GetPipeline().Add(m_format.Describe());
}

CKvImageBuffer::CKvImageBuffer(CKvSharedBuffer* block, std::uint32_t width, std::uint32_t height,
                               const CKvPixelFormat& format, std::uint64_t offset)
    : m_width(width), m_height(height), m_format(format), m_offset(offset) {
    AddTypeId<CKvImageBuffer>();
    bool resized = false;
    const std::uint64_t needed = SaturatingAdd(offset, format.ImageBytes(width, height));
    if (block) {
        m_block = CKvRef<CKvSharedBuffer>::Retain(block);
        if (pixelblock::Room(*block) < needed) {
            resized = true;
            // A block that cannot hold the picture is not used: the buffer stays empty rather than read past it.
            if (needed - offset > kMaxImageBufferBytes || !pixelblock::Grow(*block, needed)) m_block.Reset();
        }
    }
    if (m_block) {
        m_rows.resize(m_height);
        UpdateRowPointers();
    } else {
        m_width = m_height = 0;
        m_offset = 0;
    }
    GetPipeline().AddText(resized ? "Constructed from a shared buffer with resizing"
                                  : "Constructed from a shared buffer");
    GetPipeline().Add(std::make_unique<CKvPipelineStep>(SizeText(width, height)));
    GetPipeline().Add(m_format.Describe());
}

CKvImageBuffer::CKvImageBuffer(CKvImageBuffer& other, const CKvPixelFormat& format, InPlaceView)
    : m_width(other.m_width),
      m_height(other.m_height),
      m_format(format),
      m_block(other.m_block),
      m_offset(other.m_offset) {
    AddTypeId<CKvImageBuffer>();
    bool resized = false;
    const std::uint64_t needed = SaturatingAdd(m_offset, format.ImageBytes(m_width, m_height));
    if (m_block && pixelblock::Room(*m_block) < needed) {
        resized = true;
        if (!pixelblock::Grow(*m_block, needed)) m_block.Reset();
    }
    if (m_block) {
        m_rows.resize(m_height);
        UpdateRowPointers();
    }
    GetPipeline().InsertCopyOf(other.GetPipeline());
    GetPipeline().AddText(resized ? "Constructed in-place with resizing (see pipeline above)"
                                  : "Constructed in-place (see pipeline above)");
    GetPipeline().Add(m_format.Describe());
}

CKvImageBuffer::CKvImageBuffer(CKvImageBuffer& source, const CKvPixelFormat& format) {
    AddTypeId<CKvImageBuffer>();
    if (source.m_block && pixelblock::Owns(*source.m_block) && source.m_format == format) {
        SharePixelsOf(source);
    } else if (auto converted = source.ConvertCopy(format)) {
        SharePixelsOf(*converted);
    } else {
        m_format = format;
    }
    GetPipeline().InsertCopyOf(source.GetPipeline());
    GetPipeline().AddText("Constructed as a copy (see pipeline above) with format conversion");
    GetPipeline().Add(format.Describe());
}

CKvImageBuffer::~CKvImageBuffer() = default;

void CKvImageBuffer::LogSize() {
    GetPipeline().Add(std::make_unique<CKvPipelineStep>(SizeText(m_width, m_height)));
}

bool CKvImageBuffer::Allocate(std::uint32_t width, std::uint32_t height, const CKvPixelFormat& format) {
    m_width = width;
    if (height != m_height) {
        m_height = height;
        m_rows.assign(height, nullptr);
    }
    m_format = format;
    m_lineStride = format.LineBytes(width);
    m_offset = 0;
    const std::uint64_t needed = format.ImageBytes(width, height);
    const std::uint64_t size = std::max(needed, format.GetBufferSize());
    bool ok = format.LineBytes64(width) <= 0xFFFFFFFFu && needed <= kMaxImageBufferBytes;
    if (ok) {
        // A block that others still see is left to them; this buffer takes a fresh one.
        if (m_block && m_block->GetRefCount() > 1) m_block.Reset();
        if (m_block) {
            ok = pixelblock::Reserve(*m_block, size) && pixelblock::Room(*m_block) >= size;
        } else {
            m_block = pixelblock::Create(size);
            ok = static_cast<bool>(m_block);
        }
        ok = ok && pixelblock::Data(*m_block) != nullptr;
    }
    if (!ok || m_rows.size() != height) {
        m_width = m_height = 0;
        m_rows.clear();
        return false;
    }
    UpdateRowPointers();
    GetPipeline().AddText("Allocated new buffer");
    LogSize();
    GetPipeline().Add(m_format.Describe());
    return true;
}

bool CKvImageBuffer::Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel, bool topToBottom,
                              std::uint64_t minimumSize) {
    CKvPixelFormat format = SimpleFormat(bytesPerPixel == 4 ? 4 : 3, EChannelOrder::Rgb, topToBottom);
    format.SetBufferSize(minimumSize);
    return Allocate(width, height, format);
}

std::unique_ptr<CKvImageBuffer> CKvImageBuffer::Create(std::uint32_t width, std::uint32_t height,
                                                       const CKvPixelFormat& format) {
    auto buffer = std::make_unique<CKvImageBuffer>();
    if (!buffer->Allocate(width, height, format)) return nullptr;
    return buffer;
}

void CKvImageBuffer::Clear() {
    m_block.Reset();
    m_rows.clear();
    m_width = m_height = m_lineStride = 0;
    m_offset = 0;
}

bool CKvImageBuffer::MakeUnique() {
    // Every writer comes through here first: the stamp tells an upload cache that the pixels may differ.
    Touch();
    if (!m_block || !pixelblock::Data(*m_block) || m_block->GetRefCount() <= 1) return true;
    const std::uint64_t bytes = m_format.ImageBytes(m_width, m_height);
    auto copy = pixelblock::Create(bytes);
    if (!copy) return false;
    // After a crop the last line ends before offset + height × stride: copy only what the block holds.
    const std::uint64_t room = pixelblock::Room(*m_block);
    const std::uint64_t available = room > m_offset ? room - m_offset : 0;
    std::memcpy(pixelblock::Data(*copy), pixelblock::Data(*m_block) + m_offset, std::min(bytes, available));
    AdoptBlock(std::move(copy));
    GetPipeline().AddText("Buffer was made unique (copied)");
    return true;
}

void CKvImageBuffer::AdoptBlock(CKvRef<CKvSharedBuffer> block) {
    m_block = std::move(block);
    m_offset = 0;
    UpdateRowPointers();
}

void CKvImageBuffer::UpdateRowPointers() {
    Touch();
    m_lineStride = m_format.LineBytes(m_width);
    if (m_rows.size() != m_height) m_rows.resize(m_height);
    if (!m_block) {
        std::fill(m_rows.begin(), m_rows.end(), nullptr);
        return;
    }
    std::uint8_t* first = pixelblock::Data(*m_block) + m_offset;
    const bool topDown = m_format.IsTopToBottom();
    for (std::uint32_t i = 0; i < m_height; ++i) {
        const std::uint64_t k = topDown ? i : m_height - 1 - i;
        m_rows[i] = first + k * m_lineStride;
    }
}

void CKvImageBuffer::SharePixelsOf(const CKvImageBuffer& other) {
    Touch();
    m_block = other.m_block;
    m_width = other.m_width;
    m_height = other.m_height;
    m_lineStride = other.m_lineStride;
    m_format = other.m_format;
    m_offset = other.m_offset;
    m_rows = other.m_rows;
}

void CKvImageBuffer::ShareFrom(const CKvImageBuffer& other) {
    if (&other == this) return;
    SharePixelsOf(other);
    CopyAttributes(*this, other, true);
}

void CKvImageBuffer::Swap(CKvImageBuffer& other) noexcept {
    if (&other == this) return;
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
    std::swap(m_lineStride, other.m_lineStride);
    std::swap(m_format, other.m_format);
    std::swap(m_block, other.m_block);
    std::swap(m_offset, other.m_offset);
    m_rows.swap(other.m_rows);
    SwapBase(other);
}

void CKvImageBuffer::AlignData() {
    if (!m_block) return;
    const std::uint8_t* data = pixelblock::Data(*m_block);
    if (reinterpret_cast<std::uintptr_t>(data) % 16 == 0) return;
    const std::uint64_t bytes =
        std::min(m_offset + static_cast<std::uint64_t>(m_lineStride) * m_height, pixelblock::Room(*m_block));
    std::memmove(pixelblock::Data(*m_block) - pixelblock::DataPosition(*m_block), data, bytes);
    pixelblock::MoveDataToBlockStart(*m_block);
    UpdateRowPointers();
    GetPipeline().AddText("Data was shifted to ensure alignment");
}

void CKvImageBuffer::SetDataStart(std::uint64_t position) {
    if (!m_block || position > m_block->GetCapacity()) return;
    // The pixels then start `position` bytes into the block: the offset from the data pointer says so.
    const std::uint64_t dataPosition = pixelblock::DataPosition(*m_block);
    if (position < dataPosition) {
        pixelblock::MoveDataToBlockStart(*m_block);
        m_offset = position;
    } else {
        m_offset = position - dataPosition;
    }
    UpdateRowPointers();
}

void CKvImageBuffer::AlignDataPointer(std::uint64_t alignment) {
    if (!m_block || alignment == 0) return;
    m_block->AlignData(alignment);
    UpdateRowPointers();
}

std::uint8_t* CKvImageBuffer::GetWritableData() {
    if (!MakeUnique()) return nullptr;
    return m_block ? pixelblock::Data(*m_block) + m_offset : nullptr;
}

const std::uint8_t* CKvImageBuffer::GetData() const {
    return m_block ? pixelblock::Data(*m_block) + m_offset : nullptr;
}

void CKvImageBuffer::SetDataOffset(std::uint64_t offset) {
    if (!m_block || offset == m_offset) return;
    m_offset = offset;
    UpdateRowPointers();
}

std::uint8_t* const* CKvImageBuffer::GetWritableRows() {
    if (!MakeUnique()) return nullptr;
    return m_rows.data();
}

std::uint64_t CKvImageBuffer::GetBufferCapacity() const {
    return m_block ? m_block->GetCapacity() : 0;
}

std::unique_ptr<CKvFrameBuffer> CKvImageBuffer::Clone() const {
    return std::make_unique<CKvImageBuffer>(*this);
}

void CKvImageBuffer::Crop(const CKvRect& rect) {
    std::int32_t left = std::min(rect.left, rect.right), right = std::max(rect.left, rect.right);
    std::int32_t top = std::min(rect.top, rect.bottom), bottom = std::max(rect.top, rect.bottom);
    const auto width = static_cast<std::int64_t>(m_width), height = static_cast<std::int64_t>(m_height);
    const auto clampLow = [](std::int64_t v, std::int64_t side) { return v < 0 ? 0 : std::min(v, side - 1); };
    const auto clampHigh = [](std::int64_t v, std::int64_t side) { return v <= 0 ? 1 : std::min(v, side); };
    const std::int64_t l = clampLow(left, width), r = clampHigh(right, width);
    const std::int64_t t = clampLow(top, height), b = clampHigh(bottom, height);
    if (l == 0 && t == 0 && r == width && b == height) return;
    const std::uint32_t lineBytes = m_format.LineBytes(m_width);
    m_format.SetLineStride(lineBytes);
    m_offset += static_cast<std::uint64_t>(t) * lineBytes + static_cast<std::uint64_t>(l) * m_format.BytesPerPixel();
    m_width = static_cast<std::uint32_t>(std::max<std::int64_t>(r - l, 0));
    m_height = static_cast<std::uint32_t>(std::max<std::int64_t>(b - t, 0));
    UpdateRowPointers();
}

void CKvImageBuffer::FlipVertical() {
    if (!MakeUnique()) return;
    m_format.SetTopToBottom(!m_format.IsTopToBottom());
    UpdateRowPointers();
}

std::unique_ptr<CKvFrameBuffer> CKvImageBuffer::CreateCompatible(std::uint32_t width, std::uint32_t height,
                                                                 std::uint32_t bytesPerPixel, bool topToBottom) const {
    auto buffer = std::make_unique<CKvImageBuffer>();
    if (!static_cast<CKvFrameBuffer&>(*buffer).Allocate(width, height, bytesPerPixel, topToBottom, 0)) return nullptr;
    return buffer;
}

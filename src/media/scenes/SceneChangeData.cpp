#include "media/scenes/SceneChangeData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "imaging/ImageBuffer.h"

namespace {

template <typename T>
std::unique_ptr<T[]> TryAllocate(std::uint64_t count) {
    if (count > SIZE_MAX / sizeof(T)) return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

std::uint32_t Cell(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return (red << 8) | (green << 4) | blue;
}

std::uint32_t FloatCell(float value) {
    const double cell = std::floor(static_cast<double>(value * 15.0f) + 0.5);
    if (!(cell > 0.0)) return 0;  // negatives and NaN
    return cell >= 15.0 ? 15u : static_cast<std::uint32_t>(cell);
}

struct STiles {
    std::uint32_t width, height;
    [[nodiscard]] std::uint32_t RowBase(std::uint32_t line) const { return (line / height) * 4 * 4096; }
    [[nodiscard]] std::uint32_t Column(std::uint32_t x) const { return (x / width) * 4096; }
};

void BinBytes(const CKvImageBuffer& image, const STiles& tiles, std::uint32_t* block) {
    const CKvPixelFormat& format = image.GetFormat();
    const std::uint32_t stride = format.ChannelCount();
    const bool rgbOrder = format.GetChannelOrder() == EChannelOrder::Rgb;
    const std::uint32_t redAt = stride == 1 ? 0 : (rgbOrder ? 0 : 2);
    const std::uint32_t greenAt = stride == 1 ? 0 : 1;
    const std::uint32_t blueAt = stride == 1 ? 0 : (rgbOrder ? 2 : 0);
    const std::uint8_t* const* rows = image.GetRows();
    for (std::uint32_t line = 0; line < image.GetHeight(); ++line) {
        const std::uint8_t* p = rows[line];
        const std::uint32_t base = tiles.RowBase(line);
        for (std::uint32_t x = 0; x < image.GetWidth(); ++x, p += stride) {
            ++block[base + tiles.Column(x) + Cell(p[redAt] >> 4, p[greenAt] >> 4, p[blueAt] >> 4)];
        }
    }
}

// One 32-bit word a pixel: fields at bits 22-31, 12-21 and 2-11.
void BinTenBitWords(const CKvImageBuffer& image, const STiles& tiles, std::uint32_t* block) {
    const CKvPixelFormat& format = image.GetFormat();
    const bool swap = format.IsBigEndian();
    const bool rgbOrder = format.GetChannelOrder() == EChannelOrder::Rgb;
    const std::uint8_t* const* rows = image.GetRows();
    for (std::uint32_t line = 0; line < image.GetHeight(); ++line) {
        const std::uint8_t* p = rows[line];
        const std::uint32_t base = tiles.RowBase(line);
        for (std::uint32_t x = 0; x < image.GetWidth(); ++x, p += 4) {
            std::uint32_t word;
            std::memcpy(&word, p, 4);
            if (swap) word = __builtin_bswap32(word);
            const std::uint32_t high = word >> 28, green = (word >> 18) & 15, low = (word >> 8) & 15;
            ++block[base + tiles.Column(x) + (rgbOrder ? Cell(high, green, low) : Cell(low, green, high))];
        }
    }
}

void BinFloatRows(const CKvImageBuffer& image, const STiles& tiles, std::uint32_t* block) {
    std::vector<float> row;
    try {
        row.resize(std::size_t{image.GetWidth()} * 4);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (std::uint32_t line = 0; line < image.GetHeight(); ++line) {
        image.ReadRowRgbaF(line, 0, image.GetWidth(), row.data());
        const std::uint32_t base = tiles.RowBase(line);
        for (std::uint32_t x = 0; x < image.GetWidth(); ++x) {
            const float* px = &row[std::size_t{x} * 4];
            ++block[base + tiles.Column(x) + Cell(FloatCell(px[0]), FloatCell(px[1]), FloatCell(px[2]))];
        }
    }
}

}  // namespace

bool CKvSceneChangeData::Allocate(std::uint32_t frameCount) {
    Clear();
    m_measures = TryAllocate<double>(frameCount);
    m_previous = TryAllocate<std::uint32_t>(kBins);
    m_work = TryAllocate<std::uint32_t>(kBins);
    if (!m_measures || !m_previous || !m_work) return false;
    m_frameCount = frameCount;
    m_measured = 0;
    return true;
}

void CKvSceneChangeData::Clear() {
    m_measures.reset();
    m_previous.reset();
    m_work.reset();
    m_maximum = 0.0;
    m_frameCount = 0;
}

double CKvSceneChangeData::GetMeasure(std::uint32_t index) const {
    if (index == 0) return m_maximum;
    return index < m_frameCount ? m_measures[index] : 0.0;
}

void CKvSceneChangeData::Detect(const CKvFrameBuffer& frame) {
    if (m_measured >= m_frameCount) return;
    if (m_measured == 0) {
        ComputeHistogram(frame, m_previous.get());
        ++m_measured;
        return;
    }
    ComputeHistogram(frame, m_work.get());
    double sum = 0.0;
    for (std::uint32_t bin = 0; bin < kBins; ++bin) {
        const std::uint32_t a = m_work[bin], b = m_previous[bin];
        if (a == b) continue;
        const double difference = static_cast<double>(a) - static_cast<double>(b);
        const double total = static_cast<double>(a) + static_cast<double>(b);
        sum += difference * difference / (total * total);
    }
    m_measures[m_measured] = sum;
    m_maximum = std::max(m_maximum, sum);
    std::swap(m_previous, m_work);
    ++m_measured;
}

void CKvSceneChangeData::ComputeHistogram(const CKvFrameBuffer& frame, std::uint32_t* block) {
    std::fill_n(block, kBins, 0u);
    std::unique_ptr<CKvImageBuffer> wrapper;
    const CKvImageBuffer* image = nullptr;
    if (frame.IsKindOf(CKvImageBuffer::TypeId())) {
        image = static_cast<const CKvImageBuffer*>(&frame);
    } else {
        // The wrapper only reads through the rows it takes from the frame.
        wrapper.reset(new (std::nothrow) CKvImageBuffer(const_cast<CKvFrameBuffer&>(frame)));
        if (!wrapper) return;
        image = wrapper.get();
    }
    if (!image->GetRows() || image->GetWidth() == 0 || image->GetHeight() == 0) return;
    const STiles tiles{(image->GetWidth() + 3) / 4, (image->GetHeight() + 3) / 4};
    const CKvPixelFormat& format = image->GetFormat();
    switch (format.GetPrecision()) {
        case EPixelPrecision::Bits8:
            BinBytes(*image, tiles, block);
            break;
        case EPixelPrecision::Bits10:
            // Only RGB lies one word a pixel; RGBA and intensity are packed sample streams, read as floats.
            if (format.GetLayout() == EPixelLayout::Rgb) {
                BinTenBitWords(*image, tiles, block);
            } else {
                BinFloatRows(*image, tiles, block);
            }
            break;
        case EPixelPrecision::Bits10Plus2:
            // The same three fields in one word as packed 10-bit RGB, with the 2-bit alpha below them.
            BinTenBitWords(*image, tiles, block);
            break;
        default:
            BinFloatRows(*image, tiles, block);
            break;
    }
}

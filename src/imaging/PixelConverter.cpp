#include "imaging/PixelConverter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "imaging/PixelRows.h"
#include "imaging/SampleIo.h"

namespace {

bool IsColour(const CKvPixelFormat& format) {
    return format.GetLayout() == EPixelLayout::Rgb || format.GetLayout() == EPixelLayout::Rgba;
}

// Picture line of the k-th line in memory.
std::uint32_t LineInMemoryOrder(const CKvPixelFormat& format, std::uint32_t height, std::uint32_t k) {
    return format.IsTopToBottom() ? k : height - 1 - k;
}

std::uint8_t* MutableLine(const CKvImageBuffer& buffer, std::uint32_t line) {
    // The rows point into the buffer's block; converters write only targets that their callers own.
    return const_cast<std::uint8_t*>(buffer.GetRows()[line]);
}

std::uint32_t SampleBytes(EPixelPrecision precision) {
    switch (precision) {
        case EPixelPrecision::Bits8:
            return 1;
        case EPixelPrecision::Int16:
        case EPixelPrecision::Half:
            return 2;
        case EPixelPrecision::Int32:
        case EPixelPrecision::Float:
            return 4;
        default:
            return 0;
    }
}

void ReverseBytes(std::uint8_t* p, std::uint32_t n) {
    std::reverse(p, p + n);
}

// Converts one line between two formats that differ at most in channel order, byte order and row order, without
// touching the sample values. False when the pair needs the float path.
bool ReorderLine(const CKvPixelFormat& from, const CKvPixelFormat& to, const std::uint8_t* source, std::uint8_t* target,
                 std::uint32_t width) {
    if (from.GetLayout() != to.GetLayout() || from.GetPrecision() != to.GetPrecision()) return false;
    const bool swapOrder = !from.IsIntensity() && from.GetChannelOrder() != to.GetChannelOrder();
    const EPixelPrecision precision = from.GetPrecision();
    const bool swapBytes = precision != EPixelPrecision::Bits8 && from.IsBigEndian() != to.IsBigEndian();
    const bool wordPixels = precision == EPixelPrecision::Bits10Plus2 ||
                            (precision == EPixelPrecision::Bits10 && from.GetLayout() == EPixelLayout::Rgb);
    const bool packedStream = precision == EPixelPrecision::Bits10 && !wordPixels;
    if (packedStream && swapOrder) return false;
    const std::uint32_t used = std::min(from.LineBytes(width), to.LineBytes(width));
    if (source != target) std::memmove(target, source, used);
    if (!swapOrder && !swapBytes) return true;
    if (wordPixels || packedStream) {
        const std::uint32_t words = packedStream ? used / 4 : width;
        for (std::uint32_t i = 0; i < words; ++i) {
            std::uint32_t word;
            std::memcpy(&word, target + 4 * i, 4);
            if (from.IsBigEndian()) word = sampleio::Swap(word);
            // First and third fields change places; green and the 2-bit alpha stay.
            if (swapOrder) word = (word & 0x003FF003u) | ((word >> 20) & 0xFFCu) | ((word & 0xFFCu) << 20);
            if (to.IsBigEndian()) word = sampleio::Swap(word);
            std::memcpy(target + 4 * i, &word, 4);
        }
        return true;
    }
    const std::uint32_t sample = SampleBytes(precision);
    const std::uint32_t channels = from.ChannelCount();
    for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t* pixel = target + static_cast<std::size_t>(x) * channels * sample;
        if (swapOrder) std::swap_ranges(pixel, pixel + sample, pixel + 2 * sample);
        if (swapBytes) {
            for (std::uint32_t c = 0; c < channels; ++c) ReverseBytes(pixel + c * sample, sample);
        }
    }
    return true;
}

// Every line through float RGBA, in the source's memory order.
bool ConvertThroughFloat(const CKvImageBuffer& source, CKvImageBuffer& target, EByteRounding rounding) {
    const std::uint32_t width = source.GetWidth(), height = source.GetHeight();
    if (target.GetWidth() != width || target.GetHeight() != height) return false;
    if (!source.GetData() || !target.GetData()) return false;
    const EIntensitySource intensity =
        source.GetFormat().IsIntensity() ? EIntensitySource::Red : EIntensitySource::Luma;
    std::vector<float> scratch(4 * static_cast<std::size_t>(width));
    for (std::uint32_t k = 0; k < height; ++k) {
        const std::uint32_t line = LineInMemoryOrder(source.GetFormat(), height, k);
        source.ReadRowRgbaF(line, 0, width, scratch.data());
        WritePixelsRgbaF(target.GetFormat(), MutableLine(target, line), 0, width, scratch.data(), rounding, intensity);
    }
    return true;
}

const CKvPrecisionConverter kPrecisionConverter;
const CKvIntensity16To8Converter kIntensity16To8Converter;
const CKvGeneralPixelConverter kGeneralConverter;
const CKvPixelConverter* const kConverters[] = {&kPrecisionConverter, &kIntensity16To8Converter, &kGeneralConverter};

}  // namespace

bool CKvPixelConverter::CanConvertInPlace(const CKvPixelFormat& source, const CKvPixelFormat& target,
                                          std::uint32_t width) const {
    const std::uint64_t sourceBytes = source.LineBytes64(width), targetBytes = target.LineBytes64(width);
    return targetBytes <= sourceBytes &&
           targetBytes >= static_cast<std::uint64_t>(static_cast<double>(sourceBytes) / 1.3) &&
           source.IsTopToBottom() == target.IsTopToBottom() && CanConvert(source, target);
}

bool CKvPixelConverter::ConvertIfAccepted(const CKvImageBuffer& source, CKvImageBuffer& target) const {
    return CanConvert(source.GetFormat(), target.GetFormat()) && Convert(source, target);
}

bool CKvPixelConverter::ConvertBufferInPlace(CKvImageBuffer& buffer, const CKvPixelFormat& format) const {
    if (!CanConvertInPlace(buffer.GetFormat(), format, buffer.GetWidth())) return false;
    // Pixels that another holder sees are never overwritten: the buffer takes a private copy first.
    if (!buffer.MakeUnique()) return false;
    CKvImageBuffer view(buffer, format, CKvImageBuffer::InPlaceView{});
    if (!view.m_block) return false;
    // The view may have grown the block (a new memory block inside the same shared buffer): rebuild the
    // source rows over it before reading.
    buffer.UpdateRowPointers();
    view.UpdateRowPointers();
    const bool converted = ConvertIfAccepted(buffer, view);
    buffer.m_block = view.m_block;
    return converted;
}

bool CKvPrecisionConverter::CanConvert(const CKvPixelFormat& source, const CKvPixelFormat& target) const {
    if (!IsColour(source) || !IsColour(target)) return false;
    const EPixelPrecision from = source.GetPrecision(), to = target.GetPrecision();
    if (from == to || to == EPixelPrecision::Bits10Plus2) return false;
    const auto oneOf = [to](std::initializer_list<EPixelPrecision> list) {
        return std::find(list.begin(), list.end(), to) != list.end();
    };
    using P = EPixelPrecision;
    switch (from) {
        case P::Bits8:
            return oneOf({P::Bits10, P::Int16, P::Half, P::Int32, P::Float});
        case P::Bits10:
        case P::Bits10Plus2:
            return oneOf({P::Bits8, P::Int16, P::Half, P::Int32, P::Float});
        case P::Int16:
            return oneOf({P::Bits10, P::Half, P::Int32, P::Float}) || (to == P::Bits8 && !source.IsBigEndian());
        case P::Half:
            return !source.IsBigEndian() && oneOf({P::Bits8, P::Bits10, P::Int16, P::Int32, P::Float});
        default:
            return false;
    }
}

bool CKvPrecisionConverter::Convert(const CKvImageBuffer& source, CKvImageBuffer& target) const {
    return ConvertThroughFloat(source, target, EByteRounding::Nearest);
}

bool CKvIntensity16To8Converter::CanConvert(const CKvPixelFormat& source, const CKvPixelFormat& target) const {
    return source.IsIntensity() && target.IsIntensity() && source.GetPrecision() == EPixelPrecision::Int16 &&
           !source.IsBigEndian() && target.GetPrecision() == EPixelPrecision::Bits8;
}

bool CKvIntensity16To8Converter::Convert(const CKvImageBuffer& source, CKvImageBuffer& target) const {
    const std::uint32_t width = source.GetWidth(), height = source.GetHeight();
    if (target.GetWidth() != width || target.GetHeight() != height || !source.GetData() || !target.GetData()) {
        return false;
    }
    for (std::uint32_t k = 0; k < height; ++k) {
        const std::uint32_t line = LineInMemoryOrder(source.GetFormat(), height, k);
        const std::uint8_t* from = source.GetRows()[line];
        std::uint8_t* to = MutableLine(target, line);
        for (std::uint32_t x = 0; x < width; ++x) to[x] = from[2 * x + 1];  // high byte of a little-endian sample
    }
    return true;
}

bool CKvGeneralPixelConverter::CanConvert(const CKvPixelFormat& source, const CKvPixelFormat& target) const {
    return (IsColour(source) && IsColour(target)) || (source.IsIntensity() && target.IsIntensity());
}

bool CKvGeneralPixelConverter::Convert(const CKvImageBuffer& source, CKvImageBuffer& target) const {
    const std::uint32_t width = source.GetWidth(), height = source.GetHeight();
    if (target.GetWidth() != width || target.GetHeight() != height || !source.GetData() || !target.GetData()) {
        return false;
    }
    const CKvPixelFormat& from = source.GetFormat();
    const CKvPixelFormat& to = target.GetFormat();
    if (from == to && source.GetData() == target.GetData() && source.GetLineStride() == target.GetLineStride() &&
        source.GetRows() == target.GetRows()) {
        return true;
    }
    const bool reorder = from.GetLayout() == to.GetLayout() && from.GetPrecision() == to.GetPrecision() &&
                         !(from.GetPrecision() == EPixelPrecision::Bits10 && from.GetLayout() == EPixelLayout::Rgba &&
                           from.GetChannelOrder() != to.GetChannelOrder());
    if (!reorder) return ConvertThroughFloat(source, target, EByteRounding::Truncate);
    for (std::uint32_t k = 0; k < height; ++k) {
        const std::uint32_t line = LineInMemoryOrder(from, height, k);
        if (!ReorderLine(from, to, source.GetRows()[line], MutableLine(target, line), width)) return false;
    }
    return true;
}

std::span<const CKvPixelConverter* const> PixelConverters() {
    return kConverters;
}

const CKvPixelConverter* FindPixelConverter(const CKvPixelFormat& source, const CKvPixelFormat& target) {
    for (const CKvPixelConverter* converter : PixelConverters()) {
        if (converter->CanConvert(source, target)) return converter;
    }
    return nullptr;
}

const CKvPixelConverter* FindInPlaceConverter(const CKvPixelFormat& source, const CKvPixelFormat& target,
                                              std::uint32_t width) {
    for (const CKvPixelConverter* converter : PixelConverters()) {
        if (converter->CanConvertInPlace(source, target, width)) return converter;
    }
    return nullptr;
}

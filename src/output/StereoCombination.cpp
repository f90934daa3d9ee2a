#include "output/StereoCombination.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kChannels = 4;

[[nodiscard]] float* Row(CKvImageBuffer& picture, std::uint32_t y) {
    return reinterpret_cast<float*>(picture.GetWritableRows()[y]);
}

// The colour channels of pixel x of `to` become those of pixel x of `from`; alpha stays.
void CopyColour(float* to, const float* from, std::uint32_t x) {
    std::copy_n(from + kChannels * x, 3, to + kChannels * x);
}

// Pixel j of `to` becomes the mean of pixels 2j and 2j + 1 of `from` (red, green, blue).
void MeanOfPair(float* to, const float* from, std::uint32_t j, std::uint32_t toPixel) {
    for (std::uint32_t c = 0; c < 3; ++c)
        to[kChannels * toPixel + c] = (from[kChannels * 2 * j + c] + from[kChannels * (2 * j + 1) + c]) * 0.5f;
}

void SideBySide(CKvImageBuffer& main, CKvImageBuffer& other) {
    const std::uint32_t w = main.GetWidth(), half = w / 2;
    for (std::uint32_t y = 0; y < main.GetHeight(); ++y) {
        float* m = Row(main, y);
        const float* o = Row(other, y);
        // Left to right, the left half reads only pixels at or after the one it writes.
        for (std::uint32_t j = 0; j < half; ++j) MeanOfPair(m, m, j, j);
        for (std::uint32_t j = 0; j < half; ++j) MeanOfPair(m, o, j, half + j);
        if (w % 2 == 1) CopyColour(m, o, w - 1);
    }
}

void AboveBelow(CKvImageBuffer& main, CKvImageBuffer& other) {
    const std::uint32_t w = main.GetWidth(), h = main.GetHeight(), half = h / 2;
    const auto meanRows = [w](float* to, const float* a, const float* b) {
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint32_t c = 0; c < 3; ++c)
                to[kChannels * x + c] = (a[kChannels * x + c] + b[kChannels * x + c]) * 0.5f;
    };
    // Top down, the upper half reads only rows at or below the one it writes.
    for (std::uint32_t j = 0; j < half; ++j) meanRows(Row(main, j), Row(main, 2 * j), Row(main, 2 * j + 1));
    for (std::uint32_t j = 0; j < half; ++j) meanRows(Row(main, half + j), Row(other, 2 * j), Row(other, 2 * j + 1));
    if (h % 2 == 1)
        for (std::uint32_t x = 0; x < w; ++x) CopyColour(Row(main, h - 1), Row(other, h - 1), x);
}

std::unique_ptr<CKvImageBuffer> MScope(CKvImageBuffer& main, CKvImageBuffer& other, CKvString& error) {
    const std::uint32_t w = main.GetWidth(), k = main.GetHeight() / 6;
    auto result = CKvImageBuffer::Create(w, 8 * k, main.GetFormat());
    if (!result) {
        error = CKvString("Out of memory");
        return nullptr;
    }
    const std::size_t bytes = std::size_t{w} * kChannels * sizeof(float);
    for (std::uint32_t i = 0; i < 4 * k; ++i) {
        std::memcpy(Row(*result, 2 * i), Row(main, k + i), bytes);
        std::memcpy(Row(*result, 2 * i + 1), Row(other, k + i), bytes);
    }
    result->Attributes() = main.Attributes();
    result->GetMetadata() = main.GetMetadata();
    return result;
}

}  // namespace

std::unique_ptr<CKvImageBuffer> CombineStereoPictures(EKvStereoMode mode, std::unique_ptr<CKvImageBuffer> main,
                                                      std::unique_ptr<CKvImageBuffer> other, CKvString& error) {
    const CKvPixelFormat working(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    for (CKvImageBuffer* picture : {main.get(), other.get()}) {
        const CKvPixelFormat& format = picture->GetFormat();
        const bool ready =
            format.GetLayout() == EPixelLayout::Rgba && format.GetPrecision() == EPixelPrecision::Float &&
            format.GetChannelOrder() == EChannelOrder::Rgb && !format.IsBigEndian() && format.IsTopToBottom();
        if (!ready && !picture->ConvertInPlace(working)) {
            error = CKvString("Could not convert a stereo picture for its combination");
            return nullptr;
        }
    }
    // The eyes of one frame share their size; a smaller other eye is combined where both have pixels.
    const std::uint32_t w = std::min(main->GetWidth(), other->GetWidth());
    const std::uint32_t h = std::min(main->GetHeight(), other->GetHeight());
    std::unique_ptr<CKvImageBuffer> result;
    switch (mode) {
        case EKvStereoMode::Anaglyph:
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) Row(*other, y)[kChannels * x] = Row(*main, y)[kChannels * x];
            other->GetMetadata() = main->GetMetadata();
            result = std::move(other);
            break;
        case EKvStereoMode::Pattern:
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = y % 2; x < w; x += 2) CopyColour(Row(*main, y), Row(*other, y), x);
            result = std::move(main);
            break;
        case EKvStereoMode::Rows:
            for (std::uint32_t y = 0; y < h; y += 2)
                for (std::uint32_t x = 0; x < w; ++x) CopyColour(Row(*main, y), Row(*other, y), x);
            result = std::move(main);
            break;
        case EKvStereoMode::Columns:
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 1; x < w; x += 2) CopyColour(Row(*main, y), Row(*other, y), x);
            result = std::move(main);
            break;
        case EKvStereoMode::MScope:
            result = MScope(*main, *other, error);
            break;
        case EKvStereoMode::SideBySide:
            if (w == main->GetWidth() && h == main->GetHeight()) SideBySide(*main, *other);
            result = std::move(main);
            break;
        case EKvStereoMode::AboveBelow:
            if (w == main->GetWidth() && h == main->GetHeight()) AboveBelow(*main, *other);
            result = std::move(main);
            break;
        case EKvStereoMode::BothPictures:
            error = CKvString("No stereo combination was asked for");
            return nullptr;
    }
    if (result) result->StripAlpha();
    return result;
}

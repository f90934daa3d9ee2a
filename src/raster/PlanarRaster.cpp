#include "raster/PlanarRaster.h"

#include <cstring>

#include "imaging/ImageBuffer.h"
#include "imaging/PlanarImage.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/UIResources.h"

std::unique_ptr<CKvRasterImage> ToRasterImage(const CKvPlanarImage& image) {
    if (image.GetState() != CKvPlanarImage::EState::Planes || image.IsPlanar() ||
        image.GetColourModel() != EColourModel::Rgba || image.GetSampleType() != EPlanarSample::UInt8 ||
        image.GetArrangement() != 1 || image.IsMirrored() || image.GetPlane(0) == nullptr)
        return nullptr;
    const std::uint32_t width = image.GetWidth(), height = image.GetHeight();
    const bool topToBottom = !image.IsBottomUp();
    CKvSharedBuffer* plane = image.GetPlane(0);
    const std::uint8_t* pixels = image.GetPlaneData(0);
    if (std::uint64_t{image.GetLineStride()} == std::uint64_t{width} * 4 && plane->GetData() != nullptr) {
        auto raster =
            std::make_unique<CKvRasterImage>(CKvRef<CKvSharedBuffer>::Retain(plane), width, height, 4, topToBottom);
        raster->SetDataOffset(static_cast<std::uint64_t>(pixels - plane->GetData()));
        return raster;
    }
    auto raster = CKvRasterImage::Create(width, height, 4, topToBottom);
    if (raster == nullptr) return nullptr;
    // Storage row i of the planar image is storage row i of the raster: both keep the same row order.
    std::uint8_t* data = raster->GetWritableData();
    for (std::uint32_t row = 0; row < height; ++row)
        std::memcpy(data + std::uint64_t{row} * raster->GetLineStride(), image.GetRow(0, row), std::size_t{width} * 4);
    return raster;
}

namespace {
const CKvPixelFormat kPictureFormat(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Bgr, false, true);
}

std::unique_ptr<CKvImageBuffer> CopyResourceImage(const char* name) {
    CKvUIResources* bundle = g_UIResources;
    CKvRasterImage* image = bundle != nullptr ? bundle->GetImage(name) : nullptr;
    if (image == nullptr || image->GetData() == nullptr) return nullptr;
    auto copy = CKvImageBuffer::Create(image->GetWidth(), image->GetHeight(), kPictureFormat);
    if (copy == nullptr) return nullptr;
    std::uint8_t* const* rows = copy->GetWritableRows();
    for (std::uint32_t y = 0; y < image->GetHeight(); ++y) {
        const std::uint8_t* from = image->GetRows()[y];
        std::uint8_t* to = rows[y];
        for (std::uint32_t x = 0; x < image->GetWidth(); ++x, from += 4, to += 4) {
            to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = from[3];  // RGBA to BGRA
        }
    }
    return copy;
}

void DrawTextOnPicture(CKvImageBuffer& picture, const CKvString& text, std::int32_t x, std::int32_t y, float size,
                       std::uint32_t colour) {
    CKvFont* font = g_UIResources != nullptr ? g_UIResources->GetFont("DejaVuSans") : nullptr;
    if (font == nullptr || picture.GetBytesPerPixel() != 4 ||
        picture.GetFormat().GetPrecision() != EPixelPrecision::Bits8 || picture.GetData() == nullptr ||
        picture.GetWidth() == 0)
        return;
    // A raster image over the picture's own rows: drawn in place when the strides agree, else through a copy.
    const std::uint32_t width = picture.GetWidth(), height = picture.GetHeight();
    auto raster = CKvRasterImage::Create(width, height, 4, true);
    if (raster == nullptr) return;
    raster->SetChannelOrder(picture.GetChannelOrder());
    const std::uint8_t* const* from = picture.GetRows();
    for (std::uint32_t row = 0; row < height; ++row) std::memcpy(raster->GetWritableRows()[row], from[row], width * 4u);
    // 0xAARRGGBB to the painters' 0xAABBGGRR.
    const std::uint32_t abgr = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
    raster->DrawText(text.GetText(), {x, y}, *font, size, abgr);
    std::uint8_t* const* to = picture.GetWritableRows();
    for (std::uint32_t row = 0; row < height; ++row) std::memcpy(to[row], raster->GetRows()[row], width * 4u);
}

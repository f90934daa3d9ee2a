#include "markup/MarkupObject.h"

#include "raster/RasterImage.h"

std::int32_t CKvMarkupImageObject::GetWidth() const {
    return m_image ? static_cast<std::int32_t>(m_image->GetWidth()) : 0;
}

std::int32_t CKvMarkupImageObject::GetHeight() const {
    return m_image ? static_cast<std::int32_t>(m_image->GetHeight()) : 0;
}

void CKvMarkupImageObject::Draw(CKvRasterImage& image, const CKvPoint& point, const CKvRect& clip) {
    if (m_image) image.DrawImageAt(*m_image, point, &clip, true);
}

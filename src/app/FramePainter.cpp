#include "app/FramePainter.h"

#include "imaging/ImageBuffer.h"
#include "raster/PlanarRaster.h"

std::unique_ptr<CKvImageBuffer> CKvUIFramePainter::GetLoadingErrorImage() {
    return CopyResourceImage("LoadingError");
}

void CKvUIFramePainter::DrawText(CKvImageBuffer& picture, const CKvString& text, std::int32_t x, std::int32_t y,
                                 double size, std::uint32_t colour) {
    DrawTextOnPicture(picture, text, x, y, float(size), colour);
}

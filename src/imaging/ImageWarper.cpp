#include "imaging/ImageWarper.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "imaging/WarpRow.h"

namespace {

CKvImageBuffer* AsImageBuffer(CKvFrameBuffer& buffer, std::unique_ptr<CKvImageBuffer>& view) {
    if (buffer.IsKindOf(CKvImageBuffer::TypeId())) return static_cast<CKvImageBuffer*>(&buffer);
    view = std::make_unique<CKvImageBuffer>(buffer);
    return view.get();
}

}  // namespace

bool CKvImageWarper::Warp(const CKvTransform2D& transform, CKvFrameBuffer& source, std::int32_t offsetX,
                          std::int32_t offsetY, CKvFrameBuffer& destination) {
    std::unique_ptr<CKvImageBuffer> sourceView, destinationView;
    CKvImageBuffer* from = AsImageBuffer(source, sourceView);
    CKvImageBuffer* to = AsImageBuffer(destination, destinationView);
    const std::uint32_t sw = from->GetWidth(), sh = from->GetHeight(), dw = to->GetWidth(), dh = to->GetHeight();
    if (!from->GetData() || !to->GetData() || sw == 0 || sh == 0 || dw == 0 || dh == 0 || !to->MakeUnique()) {
        return false;
    }
    // The source as float RGBA rows, top row first.
    std::vector<float> pixels(4 * static_cast<std::size_t>(sw) * sh);
    for (std::uint32_t y = 0; y < sh; ++y)
        from->ReadRowRgbaF(y, 0, sw, pixels.data() + 4 * static_cast<std::size_t>(sw) * y);

    const std::array<double, 6>& inverse = transform.GetInverse();
    // One destination pixel covers this much source along each source axis; the filter reaches at least one
    // source pixel.
    const double reachX = std::max(1.0, std::hypot(inverse[0], inverse[1]));
    const double reachY = std::max(1.0, std::hypot(inverse[3], inverse[4]));
    std::vector<float> weights(1024);
    for (int i = 0; i < 1024; ++i) weights[i] = 1.0f - static_cast<float>(i) / 1023.0f;  // a tent, 0 at the reach

    CKvWarpRowParameters parameters;
    parameters.uStep = static_cast<float>(8 * inverse[0]);
    parameters.vStep = static_cast<float>(8 * inverse[3]);
    parameters.uBias = static_cast<float>(-reachX);
    parameters.vBias = static_cast<float>(-reachY);
    parameters.xScale = static_cast<float>(1023.0 / reachX);
    parameters.yScale = static_cast<float>(1023.0 / reachY);
    parameters.columns = static_cast<std::int32_t>(std::ceil(2 * reachX)) + 1;
    parameters.rows = static_cast<std::int32_t>(std::ceil(2 * reachY)) + 1;
    parameters.rowStride = static_cast<std::int64_t>(sw) * 16;
    parameters.sourceWidth = static_cast<std::int32_t>(sw);
    parameters.sourceHeight = static_cast<std::int32_t>(sh);
    const std::uint32_t padded = (dw + 7) / 8 * 8;
    std::vector<float> row(4 * static_cast<std::size_t>(padded));
    for (std::uint32_t y = 0; y < dh; ++y) {
        // Source position of destination pixel k, as a sample coordinate (pixel i centred on i).
        for (int k = 0; k < 8; ++k) {
            double u, v;
            transform.ApplyInverse(offsetX + k + 0.5, offsetY + y + 0.5, u, v);
            parameters.u[k] = static_cast<float>(u - 0.5) - parameters.uStep;  // one step behind
            parameters.v[k] = static_cast<float>(v - 0.5) - parameters.vStep;
        }
        WarpFilteredRow(weights.data(), row.data(), row.data() + row.size(), parameters, pixels.data());
        if (!to->WriteRowRgbaF(y, 0, dw, row.data(), true)) return false;
    }
    return true;
}

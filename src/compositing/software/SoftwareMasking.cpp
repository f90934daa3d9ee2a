#include "compositing/software/SoftwareMasking.h"

#include <algorithm>
#include <cmath>

#include "grading/Mask.h"
#include "grading/MaskGeometry.h"
#include "grading/MaskRenderer.h"

std::vector<float> MaskCoverage(const std::vector<CKvMask*>& masks, std::int32_t width, std::int32_t height) {
    std::vector<float> total(std::size_t(width) * std::size_t(height), 0.0f);
    std::vector<float> one(total.size());
    for (const CKvMask* mask : masks) {
        const CKvMaskCoverage coverage(*mask, mask->GetCurrentTime());
        coverage.Render(one.data(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                        static_cast<std::size_t>(width));
        for (std::size_t i = 0; i < total.size(); ++i) total[i] += one[i];
    }
    return total;
}

std::vector<float> MaskWeightsByGeometry(const std::vector<CKvMask*>& masks, std::int32_t width, std::int32_t height,
                                         bool inverted) {
    const std::size_t count = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
    std::vector<float> weights(count, CKvMaskGeometry::WeightOf(CKvMaskGeometry::BackgroundColour(inverted)));
    std::vector<double> best(count, -1.0);  // the coverage drawn at each pixel; the background's is below all
    using Vertex = CKvMaskGeometry::Vertex;
    const auto triangle = [&](const Vertex& v0, const Vertex& v1, const Vertex& v2) {
        const double area = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
        if (std::fabs(area) < 1e-12) return;
        const auto left = std::max(0, static_cast<std::int32_t>(std::floor(std::min({v0.x, v1.x, v2.x}))));
        const auto right = std::min(width, static_cast<std::int32_t>(std::ceil(std::max({v0.x, v1.x, v2.x}))));
        const auto top = std::max(0, static_cast<std::int32_t>(std::floor(std::min({v0.y, v1.y, v2.y}))));
        const auto bottom = std::min(height, static_cast<std::int32_t>(std::ceil(std::max({v0.y, v1.y, v2.y}))));
        const Vertex* corners[3] = {&v0, &v1, &v2};
        for (std::int32_t y = top; y < bottom; ++y) {
            // Only the pixels about the row's span through the triangle: thin slivers of the feather band have
            // boxes far larger than themselves. The barycentric test below still decides each pixel.
            const double cy = y + 0.5;
            double spanLeft = INFINITY, spanRight = -INFINITY;
            for (int e = 0; e < 3; ++e) {
                const Vertex& p = *corners[e];
                const Vertex& q = *corners[(e + 1) % 3];
                if ((p.y - cy) * (q.y - cy) > 0) continue;  // the edge does not reach the row
                const double at = p.y == q.y ? std::min(p.x, q.x) : p.x + (q.x - p.x) * (cy - p.y) / (q.y - p.y);
                const double to = p.y == q.y ? std::max(p.x, q.x) : at;
                spanLeft = std::min(spanLeft, at);
                spanRight = std::max(spanRight, to);
            }
            if (!(spanLeft <= spanRight)) continue;
            const auto first = std::max(left, static_cast<std::int32_t>(std::floor(spanLeft - 0.5)) - 1);
            const auto last = std::min(right, static_cast<std::int32_t>(std::ceil(spanRight - 0.5)) + 2);
            for (std::int32_t x = first; x < last; ++x) {
                const double cx = x + 0.5;
                const double b1 = ((cx - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (cy - v0.y)) / area;
                const double b2 = ((v1.x - v0.x) * (cy - v0.y) - (cx - v0.x) * (v1.y - v0.y)) / area;
                const double b0 = 1.0 - b1 - b2;
                // A centre on an edge shared by two triangles belongs to both: the depth keeps one.
                constexpr double kOnEdge = -1e-9;
                if (b0 < kOnEdge || b1 < kOnEdge || b2 < kOnEdge) continue;
                const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
                std::array<float, 4> colour{};
                for (int k = 0; k < 4; ++k)
                    colour[k] = static_cast<float>(b0 * v0.colour[k] + b1 * v1.colour[k] + b2 * v2.colour[k]);
                const float weight = CKvMaskGeometry::WeightOf(colour);
                // The larger coverage stays, as the screen's depth keeps it.
                const double coverage = inverted ? 1.0 - weight : weight;
                if (coverage <= best[i]) continue;
                best[i] = coverage;
                weights[i] = weight;
            }
        }
    };
    for (const CKvMask* mask : masks) {
        const CKvMaskGeometry geometry = CKvMaskGeometry::Build(*mask, static_cast<std::uint32_t>(width),
                                                                static_cast<std::uint32_t>(height), inverted);
        for (std::size_t t = 0; t + 2 < geometry.triangles.size(); t += 3)
            triangle(geometry.triangles[t], geometry.triangles[t + 1], geometry.triangles[t + 2]);
    }
    return weights;
}

void Composite(const CKvWorkingPicture& input, CKvWorkingPicture& result, float opacity, std::uint32_t alphaMode,
               const float* mask, bool invertMask) {
    const std::size_t count = std::size_t(result.width) * std::size_t(result.height);
    for (std::size_t i = 0; i < count; ++i) {
        const float* in = input.pixels.data() + i * 4;
        float* out = result.pixels.data() + i * 4;
        float w = opacity;
        if (alphaMode == 1)
            w = in[3] * opacity;
        else if (alphaMode != 0)
            w = opacity - in[3] * opacity;
        if (mask) w *= invertMask ? 1.0f - mask[i] : mask[i];
        for (int c = 0; c < 4; ++c) out[c] = in[c] + w * (out[c] - in[c]);
    }
}

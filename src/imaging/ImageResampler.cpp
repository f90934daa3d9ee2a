#include "imaging/ImageResampler.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "imaging/ImageBuffer.h"

namespace {

struct Tap {
    std::uint32_t index;
    float weight;
};

// For each of `count` output positions, the source positions in [first, first + span) and their weights.
std::vector<std::vector<Tap>> Taps(std::uint32_t first, std::uint32_t span, std::uint32_t count) {
    std::vector<std::vector<Tap>> taps(count);
    const double scale = static_cast<double>(span) / count;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (scale > 1.0) {
            // Area average: every source pixel that the output pixel covers, by the share it covers.
            const double from = i * scale, to = from + scale;
            for (auto s = static_cast<std::uint32_t>(from); s < span && s < to; ++s) {
                const double covered = std::min<double>(s + 1, to) - std::max<double>(s, from);
                if (covered > 0) taps[i].push_back({first + s, static_cast<float>(covered / scale)});
            }
        } else {
            const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, static_cast<double>(span - 1));
            const auto s = static_cast<std::uint32_t>(centre);
            const auto f = static_cast<float>(centre - s);
            taps[i].push_back({first + s, 1.0f - f});
            if (f > 0 && s + 1 < span) taps[i].push_back({first + s + 1, f});
        }
    }
    return taps;
}

}  // namespace

bool CKvImageResampler::Resample(const CKvRect* rect, CKvFrameBuffer& source, CKvFrameBuffer& destination) {
    CKvRect area{0, 0, static_cast<std::int32_t>(source.GetWidth()), static_cast<std::int32_t>(source.GetHeight())};
    if (rect && !area.Intersect(*rect)) return false;
    if (area.IsEmpty() || destination.GetWidth() == 0 || destination.GetHeight() == 0) return false;
    // Any frame buffer is read and written through an image buffer view of it.
    std::unique_ptr<CKvImageBuffer> sourceView, destinationView;
    CKvImageBuffer* from = source.IsKindOf(CKvImageBuffer::TypeId()) ? static_cast<CKvImageBuffer*>(&source) : nullptr;
    CKvImageBuffer* to =
        destination.IsKindOf(CKvImageBuffer::TypeId()) ? static_cast<CKvImageBuffer*>(&destination) : nullptr;
    if (!from) from = (sourceView = std::make_unique<CKvImageBuffer>(source)).get();
    if (!to) to = (destinationView = std::make_unique<CKvImageBuffer>(destination)).get();
    if (!from->GetData() || !to->GetData() || !to->MakeUnique()) return false;

    const std::uint32_t width = to->GetWidth(), height = to->GetHeight();
    const auto columns = Taps(static_cast<std::uint32_t>(area.left), static_cast<std::uint32_t>(area.Width()), width);
    const auto rows = Taps(static_cast<std::uint32_t>(area.top), static_cast<std::uint32_t>(area.Height()), height);
    std::vector<float> line(4 * static_cast<std::size_t>(from->GetWidth())),
        scaled(4 * static_cast<std::size_t>(width));
    std::vector<float> out(scaled.size());
    for (std::uint32_t y = 0; y < height; ++y) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (const Tap& row : rows[y]) {
            from->ReadRowRgbaF(row.index, 0, from->GetWidth(), line.data());
            for (std::uint32_t x = 0; x < width; ++x) {
                float sum[4] = {0, 0, 0, 0};
                for (const Tap& column : columns[x]) {
                    for (int c = 0; c < 4; ++c) sum[c] += column.weight * line[4 * column.index + c];
                }
                for (int c = 0; c < 4; ++c) out[4 * x + c] += row.weight * sum[c];
            }
        }
        if (!to->WriteRowRgbaF(y, 0, width, out.data(), true)) return false;
    }
    return true;
}

#include "grading/RegionTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/CpuFeatures.h"
#include "cpushader/ShaderWorkers.h"
#include "grading/RegionTrackerKernels.h"
#include "imaging/PlanarImage.h"

namespace {

constexpr std::int32_t kBlockWidth = kTrackerBlockWidth;
constexpr std::int32_t kBlockHeight = kTrackerBlockHeight;
constexpr std::uint32_t kPlaneBits[3] = {1, 2, 4};
// Green carries most of the detail the eye follows.
constexpr double kChannelWeights[3] = {0.3333333333333, 0.4444444444444, 0.2222222222222};
constexpr double kInvalidScore = 1e8;
// Sub-pixel steps per pixel of the refinement, and its half extent in steps.
constexpr std::int32_t kFineSteps = 8;

/// Rows of one picture's three planes, top row first whatever the storage order.
struct SPlanes {
    const std::uint8_t* data[3] = {};
    std::int64_t stride = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool bottomUp = false;

    explicit SPlanes(const CKvPlanarImage& picture)
        : stride(picture.GetLineStride()),
          width(static_cast<std::int32_t>(picture.GetWidth())),
          height(static_cast<std::int32_t>(picture.GetHeight())),
          bottomUp(picture.IsBottomUp()) {
        for (int c = 0; c < 3; ++c) data[c] = picture.GetChannelData(kPlaneBits[c]);
    }
    [[nodiscard]] bool Valid() const { return data[0] && data[1] && data[2]; }
    [[nodiscard]] const std::uint8_t* Row(int channel, std::int32_t y) const {
        return data[channel] + (bottomUp ? height - 1 - y : y) * stride;
    }
};

/// Sums of absolute differences of one 8 x 4 block (`from`, rows of 8 pixels) against `to` at the `count`
/// consecutive offsets from 0, into `sums`. Reads `to` only up to 7 pixels beyond the last offset.
void BlockDifferences(const std::uint8_t* const from[kBlockHeight], const std::uint8_t* const to[kBlockHeight],
                      std::int32_t count, std::uint16_t* sums) {
    // Chosen once: every kernel gives the same sums.
    static const bool sse41 = CKvCpuFeatures::Instance().IsEnabled(ECpuFeature::SSE41);
    std::int32_t k = sse41 ? KvBlockDifferencesSse41(from, to, count, sums) : 0;
#if defined(__SSE2__)
    // The block's row in both halves: one byte-difference sum gives offsets k and k + 8 at once.
    __m128i rows[kBlockHeight];
    for (std::int32_t r = 0; r < kBlockHeight; ++r) {
        const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from[r]));
        rows[r] = _mm_unpacklo_epi64(row, row);
    }
    for (; k + 16 <= count; k += 16) {
        for (std::int32_t j = 0; j < 8; ++j) {
            __m128i total = _mm_setzero_si128();
            for (std::int32_t r = 0; r < kBlockHeight; ++r)
                total = _mm_add_epi64(
                    total, _mm_sad_epu8(rows[r], _mm_loadu_si128(reinterpret_cast<const __m128i*>(to[r] + k + j))));
            sums[k + j] = static_cast<std::uint16_t>(_mm_cvtsi128_si32(total));
            sums[k + j + 8] = static_cast<std::uint16_t>(_mm_extract_epi16(total, 4));
        }
    }
    for (; k < count; ++k) {
        __m128i total = _mm_setzero_si128();
        for (std::int32_t r = 0; r < kBlockHeight; ++r)
            total = _mm_add_epi64(total,
                                  _mm_sad_epu8(rows[r], _mm_loadl_epi64(reinterpret_cast<const __m128i*>(to[r] + k))));
        sums[k] = static_cast<std::uint16_t>(_mm_cvtsi128_si32(total));
    }
#endif
    for (; k < count; ++k) {
        std::int32_t total = 0;
        for (std::int32_t r = 0; r < kBlockHeight; ++r)
            for (std::int32_t i = 0; i < kBlockWidth; ++i) total += std::abs(from[r][i] - to[r][k + i]);
        sums[k] = static_cast<std::uint16_t>(total);
    }
}

/// `sums[k] += weight * differences[k]` for the `count` offsets, each in single precision as the plain loop
/// rounds it (no operation fuses).
void AddWeighted(float* sums, const std::uint16_t* differences, float weight, std::int32_t count) {
    std::int32_t k = 0;
#if defined(__SSE2__)
    const __m128 w = _mm_set1_ps(weight);
    const __m128i zero = _mm_setzero_si128();
    for (; k + 8 <= count; k += 8) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(differences + k));
        const __m128 low = _mm_cvtepi32_ps(_mm_unpacklo_epi16(d, zero));
        const __m128 high = _mm_cvtepi32_ps(_mm_unpackhi_epi16(d, zero));
        _mm_storeu_ps(sums + k, _mm_add_ps(_mm_loadu_ps(sums + k), _mm_mul_ps(w, low)));
        _mm_storeu_ps(sums + k + 4, _mm_add_ps(_mm_loadu_ps(sums + k + 4), _mm_mul_ps(w, high)));
    }
#endif
    for (; k < count; ++k) sums[k] += weight * differences[k];
}

[[nodiscard]] bool IsTrackable(const CKvPlanarImage& picture) {
    return picture.GetState() == CKvPlanarImage::EState::Planes && picture.GetSampleType() == EPlanarSample::UInt8 &&
           picture.GetColourModel() == EColourModel::Rgb && picture.IsPlanar() && !picture.IsMirrored() &&
           SPlanes(picture).Valid();
}

[[nodiscard]] CKvRect Intersect(const CKvRect& a, const CKvRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

[[nodiscard]] std::uint32_t WorkerCount() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 32u);
}

/// Lower score wins; between equal scores the offset nearer to (0, 0).
[[nodiscard]] bool Better(double score, std::int32_t dx, std::int32_t dy, double bestScore, std::int32_t bestDx,
                          std::int32_t bestDy) {
    if (score != bestScore) return score < bestScore;
    return dx * dx + dy * dy < bestDx * bestDx + bestDy * bestDy;
}

}  // namespace

std::int32_t RegionContrast(const CKvPlanarImage& picture, const CKvRect& rect) {
    const SPlanes planes(picture);
    const CKvRect r = Intersect(rect, {0, 0, planes.width, planes.height});
    if (!planes.Valid() || r.left >= r.right || r.top >= r.bottom) return 0;
    std::int32_t contrast = 0;
    for (int c = 0; c < 3; ++c) {
        std::uint8_t lo = 255;
        std::uint8_t hi = 0;
        for (std::int32_t y = r.top; y < r.bottom; ++y) {
            const std::uint8_t* row = planes.Row(c, y);
            for (std::int32_t x = r.left; x < r.right; ++x) {
                lo = std::min(lo, row[x]);
                hi = std::max(hi, row[x]);
            }
        }
        contrast = std::max(contrast, hi - lo);
    }
    return contrast;
}

bool FindContrastSpot(const CKvPlanarImage& picture, double& x, double& y, const CKvRect& search, std::int32_t size,
                      std::int32_t threshold) {
    const auto px = static_cast<std::int32_t>(std::floor(x));
    const auto py = static_cast<std::int32_t>(std::floor(y));
    CKvRect square = Intersect({px - size / 2, py - size / 2, px + size / 2, py + size / 2}, search);
    if (square.left >= square.right || square.top >= square.bottom) return false;
    std::int32_t contrast = RegionContrast(picture, square);
    for (;;) {
        const struct {
            std::int32_t dx, dy;
            bool room;
        } moves[] = {{0, -1, square.top > search.top},
                     {-1, 0, square.left > search.left},
                     {1, 0, square.right < search.right},
                     {0, 1, square.bottom < search.bottom}};
        std::int32_t best = contrast;
        const CKvRect* winner = nullptr;
        CKvRect candidates[4];
        for (int i = 0; i < 4; ++i) {
            if (!moves[i].room) continue;
            candidates[i] = {square.left + moves[i].dx, square.top + moves[i].dy, square.right + moves[i].dx,
                             square.bottom + moves[i].dy};
            const std::int32_t c = RegionContrast(picture, candidates[i]);
            if (c > best) {
                best = c;
                winner = &candidates[i];
            }
        }
        if (!winner) break;
        square = *winner;
        contrast = best;
    }
    x = (square.left + square.right) / 2.0;
    y = (square.top + square.bottom) / 2.0;
    return contrast >= threshold;
}

CKvRegionTracker::SBest CKvRegionTracker::BestOf(const std::vector<SBest>& candidates) {
    SBest best;
    for (const SBest& candidate : candidates) {
        if (candidate.valid &&
            (!best.valid || Better(candidate.score, candidate.dx, candidate.dy, best.score, best.dx, best.dy)))
            best = candidate;
    }
    return best;
}

CKvRegionTracker::CKvRegionTracker(const CKvRect& region, std::int32_t rangeX, std::int32_t rangeY)
    : m_rangeX(std::max(0, rangeX)),
      m_rangeY(std::max(0, rangeY)),
      m_centreX((region.left + region.right) / 2.0),
      m_centreY((region.top + region.bottom) / 2.0),
      m_region(region),
      m_edges{double(region.left), double(region.top), double(region.right), double(region.bottom)},
      m_area(region.Width() * region.Height()) {}

void CKvRegionTracker::BuildBlocks(const CKvPlanarImage& first) {
    // Centred on the region, narrowed to whole blocks, and kept inside the first picture.
    const CKvRect inside = Intersect(
        m_region, {0, 0, static_cast<std::int32_t>(first.GetWidth()), static_cast<std::int32_t>(first.GetHeight())});
    const std::int32_t across = std::max(0, inside.Width()) / kBlockWidth;
    const std::int32_t down = std::max(0, inside.Height()) / kBlockHeight;
    const std::int32_t left = inside.left + (inside.Width() - across * kBlockWidth) / 2;
    const std::int32_t top = inside.top + (inside.Height() - down * kBlockHeight) / 2;
    m_blocks.clear();
    double total = 0;
    for (std::int32_t j = 0; j < down; ++j) {
        for (std::int32_t i = 0; i < across; ++i) {
            const double u = (i + 0.5) * 2.0 / across - 1.0;
            const double v = (j + 0.5) * 2.0 / down - 1.0;
            const double weight = 0.5 + 0.5 * std::exp(-(u * u + v * v) / 2.0);
            m_blocks.push_back({left + i * kBlockWidth, top + j * kBlockHeight, weight});
            total += weight;
        }
    }
    m_weightThreshold = 0.6 * total;
}

CKvRegionTracker::SBest CKvRegionTracker::CoarsePass(const CKvPlanarImage& first, const CKvPlanarImage& second) const {
    const SPlanes a(first);
    const SPlanes b(second);
    const std::int32_t columns = 2 * m_rangeX + 1;
    const std::int32_t rows = 2 * m_rangeY + 1;
    std::vector<SBest> rowBest(static_cast<std::size_t>(rows));
    CKvShaderWorkers::Shared().Run(static_cast<std::uint32_t>(rows), WorkerCount(), [&](std::uint32_t index) {
        const std::int32_t dy = static_cast<std::int32_t>(index) - m_rangeY;
        std::vector<float> sums(static_cast<std::size_t>(columns), 0.0f);
        std::vector<float> weights(static_cast<std::size_t>(columns), 0.0f);
        std::vector<std::uint16_t> sad(static_cast<std::size_t>(columns));
        for (const SBlock& block : m_blocks) {
            const std::int32_t top = block.top + dy;
            if (top < 0 || top + kBlockHeight > b.height) continue;
            // Offsets at which the block lies inside the second picture, on every side.
            const std::int32_t lo = std::max(-m_rangeX, -block.left);
            const std::int32_t hi = std::min(m_rangeX, b.width - block.left - kBlockWidth);
            if (lo > hi) continue;
            const std::int32_t count = hi - lo + 1;
            for (int c = 0; c < 3; ++c) {
                std::uint16_t* acc = sad.data() + (lo + m_rangeX);
                const std::uint8_t* from[kBlockHeight];
                const std::uint8_t* to[kBlockHeight];
                for (std::int32_t r = 0; r < kBlockHeight; ++r) {
                    from[r] = a.Row(c, block.top + r) + block.left;
                    to[r] = b.Row(c, top + r) + block.left + lo;
                }
                BlockDifferences(from, to, count, acc);
                AddWeighted(sums.data() + (lo + m_rangeX), acc, static_cast<float>(block.weight * kChannelWeights[c]),
                            count);
            }
            const auto w = static_cast<float>(block.weight);
            float* n = weights.data() + (lo + m_rangeX);
            for (std::int32_t k = 0; k < count; ++k) n[k] += w;
        }
        SBest best;
        for (std::int32_t k = 0; k < columns; ++k) {
            if (weights[k] < m_weightThreshold * (1 - 1e-6)) continue;
            const double score = sums[k] / weights[k];
            const std::int32_t dx = k - m_rangeX;
            if (!best.valid || Better(score, dx, dy, best.score, best.dx, best.dy)) best = {score, dx, dy, true};
        }
        rowBest[index] = best;
    });
    return BestOf(rowBest);
}

CKvRegionTracker::SBest CKvRegionTracker::FinePass(const CKvPlanarImage& first, const CKvPlanarImage& second,
                                                   std::int32_t coarseX, std::int32_t coarseY) const {
    const SPlanes a(first);
    const SPlanes b(second);
    constexpr std::int32_t kSide = 2 * kFineSteps + 1;
    // One task per candidate, in rows of fy: a task per row would leave most workers idle.
    std::vector<SBest> candidates(kSide * kSide);
    CKvShaderWorkers::Shared().Run(kSide * kSide, WorkerCount(), [&](std::uint32_t index) {
        const std::int32_t fy = static_cast<std::int32_t>(index) / kSide - kFineSteps;
        const std::int32_t fx = static_cast<std::int32_t>(index) % kSide - kFineSteps;
        const std::int32_t stepY = coarseY * kFineSteps + fy;
        // Whole pixels and eighths of the vertical offset (floor division keeps the fraction positive).
        const std::int32_t iy = stepY >= 0 ? stepY / kFineSteps : -((-stepY + kFineSteps - 1) / kFineSteps);
        const float ty = static_cast<float>(stepY - iy * kFineSteps) / kFineSteps;
        const std::int32_t stepX = coarseX * kFineSteps + fx;
        const std::int32_t ix = stepX >= 0 ? stepX / kFineSteps : -((-stepX + kFineSteps - 1) / kFineSteps);
        const float tx = static_cast<float>(stepX - ix * kFineSteps) / kFineSteps;
        double sum = 0;
        double weight = 0;
        for (const SBlock& block : m_blocks) {
            const std::int32_t x0 = block.left + ix;
            const std::int32_t y0 = block.top + iy;
            // The samples read one column and one row beyond the block.
            if (x0 < 0 || y0 < 0 || x0 + kBlockWidth + 1 > b.width || y0 + kBlockHeight + 1 > b.height) continue;
            double blockSum = 0;
            for (int c = 0; c < 3; ++c) {
                float channelSum = 0;
                for (std::int32_t r = 0; r < kBlockHeight; ++r) {
                    const std::uint8_t* from = a.Row(c, block.top + r) + block.left;
                    const std::uint8_t* upper = b.Row(c, y0 + r) + x0;
                    const std::uint8_t* lower = b.Row(c, y0 + r + 1) + x0;
                    for (std::int32_t i = 0; i < kBlockWidth; ++i) {
                        const float top = upper[i] + tx * (upper[i + 1] - upper[i]);
                        const float bottom = lower[i] + tx * (lower[i + 1] - lower[i]);
                        channelSum += std::fabs(from[i] - (top + ty * (bottom - top)));
                    }
                }
                blockSum += kChannelWeights[c] * channelSum;
            }
            sum += block.weight * blockSum;
            weight += block.weight;
        }
        if (weight < m_weightThreshold * (1 - 1e-6)) return;
        candidates[index] = {sum / weight, fx, fy, true};
    });
    // Of equal scores and distances the first in row order wins.
    return BestOf(candidates);
}

bool CKvRegionTracker::Track(const CKvPlanarImage& first, const CKvPlanarImage& second) {
    if (!IsTrackable(first) || !IsTrackable(second) || first.GetWidth() != second.GetWidth() ||
        first.GetHeight() != second.GetHeight() || first.IsBottomUp() != second.IsBottomUp())
        return false;
    BuildBlocks(first);
    if (m_blocks.empty()) return false;
    const SBest coarse = CoarsePass(first, second);
    if (!coarse.valid || coarse.score > kScoreLimit) return false;
    const SBest fine = FinePass(first, second, coarse.dx, coarse.dy);
    if (!fine.valid || fine.score > kScoreLimit) return false;

    const double dx = coarse.dx + static_cast<double>(fine.dx) / kFineSteps;
    const double dy = coarse.dy + static_cast<double>(fine.dy) / kFineSteps;
    const auto width = static_cast<double>(first.GetWidth());
    const auto height = static_cast<double>(first.GetHeight());
    const double edges[4] = {m_edges[0] + dx, m_edges[1] + dy, m_edges[2] + dx, m_edges[3] + dy};
    const CKvRect moved{static_cast<std::int32_t>(std::clamp(std::floor(edges[0]), 0.0, width)),
                        static_cast<std::int32_t>(std::clamp(std::floor(edges[1]), 0.0, height)),
                        static_cast<std::int32_t>(std::clamp(std::ceil(edges[2]), 0.0, width)),
                        static_cast<std::int32_t>(std::clamp(std::ceil(edges[3]), 0.0, height))};
    if (moved.Width() < 16 || moved.Height() < 8 || moved.Width() * moved.Height() * 3.5 < m_area) return false;
    std::copy(edges, edges + 4, m_edges);
    m_region = moved;
    m_centreX += dx;
    m_centreY += dy;
    return true;
}

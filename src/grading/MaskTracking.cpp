#include "grading/MaskTracking.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "grading/MaskContour.h"
#include "grading/RegionTracker.h"
#include "imaging/FrameBuffer.h"
#include "imaging/PlanarImage.h"

namespace {

// One point per 48 x 48 pixels of the outline, never fewer than six.
constexpr double kPixelsPerPoint = 2304.0;
constexpr std::size_t kMinimumPoints = 6;
constexpr std::size_t kMaximumPoints = 128;
constexpr std::int32_t kMargin = 8;
constexpr std::int32_t kSpotSearch = 32;
constexpr std::int32_t kSpotSize = 16;
constexpr std::int32_t kSpotThreshold = 16;
constexpr std::int32_t kTrackRange = 128;
// The picture channel arrangement the trackers read: one plane per colour.
constexpr std::uint32_t kPlanarRgbArrangement = 25;

struct SPoint {
    double x = 0;
    double y = 0;
    double dx = 0;
    double dy = 0;
};

[[nodiscard]] double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void RemoveCoincident(std::vector<SPoint>& points) {
    std::vector<SPoint> kept;
    for (const SPoint& p : points) {
        const bool coincides = std::any_of(kept.begin(), kept.end(), [&](const SPoint& q) {
            return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) < 1e-9;
        });
        if (!coincides) kept.push_back(p);
    }
    points.swap(kept);
}

}  // namespace

const char* MaskTrackOutcomeName(EKvMaskTrackOutcome outcome) {
    switch (outcome) {
        case EKvMaskTrackOutcome::Done:
            return "Done";
        case EKvMaskTrackOutcome::Failed:
            return "Failed";
        case EKvMaskTrackOutcome::NoFrame:
            return "NoFrame";
        case EKvMaskTrackOutcome::BadShape:
            return "BadShape";
    }
    return "Failed";
}

SKvMaskTrackResult TrackMaskStep(const CKvMaskContour& contour, double referenceWidth, double referenceHeight,
                                 const CKvPlanarImage* previous, const CKvPlanarImage* next,
                                 const SKvMaskTrackControl& control) {
    using E = EKvMaskTrackOutcome;
    if (!previous) return {E::NoFrame};
    const auto width = static_cast<std::int32_t>(previous->GetWidth());
    const auto height = static_cast<std::int32_t>(previous->GetHeight());
    const CKvRect inner{kMargin, kMargin, width - kMargin, height - kMargin};
    if (!(inner.right > kMargin && inner.bottom > kMargin)) return {E::Failed};

    // Mask units to picture pixels: the reference size is the frame the mask was drawn on.
    const double sx = referenceWidth > 0 ? width / referenceWidth : 1.0;
    const double sy = referenceHeight > 0 ? height / referenceHeight : 1.0;
    const double area = std::fabs(contour.GetArea()) * sx * sy;
    const std::size_t count = std::min(
        kMaximumPoints, std::max(kMinimumPoints, static_cast<std::size_t>(std::floor(area / kPixelsPerPoint))));
    std::vector<SPoint> points;
    for (std::size_t i = 0; i < count; ++i) {
        double x = 0;
        double y = 0;
        if (!control.random || !contour.RandomInsidePoint(x, y, control.random)) return {E::BadShape};
        points.push_back({x * sx, y * sy});
    }

    std::vector<SPoint> spotted;
    for (SPoint p : points) {
        const auto u = static_cast<std::int32_t>(std::floor(p.x));
        const auto v = static_cast<std::int32_t>(std::floor(p.y));
        const CKvRect search{std::max(inner.left, u - kSpotSearch), std::max(inner.top, v - kSpotSearch),
                             std::min(inner.right, u + kSpotSearch), std::min(inner.bottom, v + kSpotSearch)};
        if (search.left >= search.right || search.top >= search.bottom) continue;
        if (FindContrastSpot(*previous, p.x, p.y, search, kSpotSize, kSpotThreshold)) spotted.push_back(p);
    }
    RemoveCoincident(spotted);
    if (spotted.size() <= 2) return {E::BadShape};
    if (!next) return {E::NoFrame};

    const auto aborted = [&] { return control.isAborted && control.isAborted(); };
    std::vector<SPoint> tracked;
    std::size_t remaining = spotted.size();
    for (SPoint p : spotted) {
        if (aborted()) break;
        const auto x = static_cast<std::int32_t>(std::floor(p.x));
        const auto y = static_cast<std::int32_t>(std::floor(p.y));
        CKvRegionTracker tracker({x - 8, y - 8, x + 8, y + 8}, kTrackRange, kTrackRange);
        if (tracker.Track(*previous, *next)) {
            p.dx = tracker.GetCentreX() - (x - 8 + x + 8) / 2.0;
            p.dy = tracker.GetCentreY() - (y - 8 + y + 8) / 2.0;
            tracked.push_back(p);
        } else {
            --remaining;
        }
        if (control.setProgress && remaining > 0)
            control.setProgress(static_cast<double>(tracked.size()) / static_cast<double>(remaining));
    }
    if (tracked.size() < 3 || aborted()) return {E::Failed};

    std::vector<double> dxs;
    std::vector<double> dys;
    for (const SPoint& p : tracked) {
        dxs.push_back(p.dx);
        dys.push_back(p.dy);
    }
    return {E::Done, Median(dxs) / sx, Median(dys) / sy};
}

CKvString StripTrackingFlips(const CKvString& key, bool& flipHorizontal, bool& flipVertical) {
    CKvString rest = key;
    for (;;) {
        const bool horizontal = rest.EndsWith("|*fliph", false);
        if (!horizontal && !rest.EndsWith("|*flipv", false)) return rest;
        rest = rest.Left(rest.GetLength() - 7);
        (horizontal ? flipHorizontal : flipVertical) = !(horizontal ? flipHorizontal : flipVertical);
    }
}

std::unique_ptr<CKvPlanarImage> MakeTrackingPicture(CKvFrameBuffer& frame, bool flipHorizontal, bool flipVertical) {
    // The stand-in for a missing frame is a picture too, but not of the shot: tracking over it would follow
    // nothing and report success.
    if (frame.Attributes().isErrorFrame || frame.Attributes().isBayer) return nullptr;
    auto picture = std::make_unique<CKvPlanarImage>();
    if (!picture->CopyFromFrameBuffer(frame) ||
        !picture->ConvertFormat(EPlanarSample::UInt8, EColourModel::Rgb, kPlanarRgbArrangement, true))
        return nullptr;
    if (picture->IsBottomUp() && !picture->Flip(3, 0)) return nullptr;
    if (picture->IsMirrored() && !picture->Flip(0, 3)) return nullptr;
    if ((flipHorizontal || flipVertical) && !picture->Flip(flipVertical ? 2 : 0, flipHorizontal ? 2 : 0))
        return nullptr;
    return picture;
}

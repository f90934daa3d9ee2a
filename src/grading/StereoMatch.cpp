#include "grading/StereoMatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

#include "core/settings/SettingsInterface.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/PanScan.h"
#include "grading/RegionTracker.h"
#include "imaging/PlanarImage.h"

namespace {

constexpr std::uint32_t kPlaneBits[3] = {1, 2, 4};
constexpr double kTiny = 1e-6;

struct SMoments {
    double sum[3] = {};
    double squares[3] = {};
    double weight = 0;
};

/// Components of one pixel (0 to 1): r, g, b, or the log-opponent X, Y, Z.
std::array<double, 3> Components(double r, double g, double b, bool logOpponent) {
    if (!logOpponent) return {r, g, b};
    const double l = std::log10(0.3811 * r + 0.5783 * g + 0.0402 * b + 1);
    const double m = std::log10(0.1967 * r + 0.7244 * g + 0.0782 * b + 1);
    const double s = std::log10(0.0241 * r + 0.1288 * g + 0.8444 * b + 1);
    return {(l + m + s) * 0.57735026, (l + m - 2 * s) * 0.40824828, (l - m) * 0.70710677};
}

void Report(const SKvStereoProgress& progress, double fraction) {
    if (progress.setProgress) progress.setProgress(fraction);
}

[[nodiscard]] bool Aborted(const SKvStereoProgress& progress) {
    return progress.isAborted && progress.isAborted();
}

/// Per eye the moments of each range (one in the global mode, Low, Mid and High otherwise).
void MeasureColours(const CKvPlanarImage& picture, int eye, std::int32_t options, std::vector<SMoments>& ranges,
                    const SKvStereoProgress& progress) {
    const bool global = options & kStereoGlobalColour;
    const bool logOpponent = options & kStereoLogOpponent;
    const std::uint32_t width = picture.GetWidth();
    const std::uint32_t height = picture.GetHeight();
    const std::uint8_t* planes[3];
    for (int c = 0; c < 3; ++c) planes[c] = picture.GetChannelData(kPlaneBits[c]);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = std::size_t(y) * picture.GetLineStride() + x;
            const double r = planes[0][at] / 255.0;
            const double g = planes[1][at] / 255.0;
            const double b = planes[2][at] / 255.0;
            const auto xyz = Components(r, g, b, logOpponent);
            double weights[3] = {1, 0, 0};
            if (!global) {
                const double v = 2 * (logOpponent ? xyz[0] : 0.299 * r + 0.587 * g + 0.114 * b);
                const double low = std::max(0.0, 1 - v);
                const double high = std::max(0.0, v - 1);
                weights[0] = low;
                weights[1] = std::max(0.0, 1 - low - high);
                weights[2] = high;
            }
            for (std::size_t k = 0; k < ranges.size(); ++k) {
                SMoments& m = ranges[k];
                m.weight += weights[k];
                for (int c = 0; c < 3; ++c) {
                    m.sum[c] += weights[k] * xyz[c];
                    m.squares[c] += weights[k] * xyz[c] * xyz[c];
                }
            }
        }
        Report(progress, eye * 0.5 + (height > 1 ? y * 0.5 / (height - 1) : 0.5));
    }
}

void MatchColours(const CKvPlanarImage& left, const CKvPlanarImage& right, std::int32_t options,
                  CKvGrading& leftGrading, CKvGrading& rightGrading, const SKvStereoProgress& progress) {
    if (progress.setText) progress.setText("Matching colors");
    Report(progress, 0);
    const bool global = options & kStereoGlobalColour;
    const std::size_t rangeCount = global ? 1 : 3;
    std::vector<SMoments> moments[2] = {std::vector<SMoments>(rangeCount), std::vector<SMoments>(rangeCount)};
    MeasureColours(left, 0, options, moments[0], progress);
    MeasureColours(right, 1, options, moments[1], progress);

    auto layers = std::array{std::make_unique<CKvGradingLayer>(), std::make_unique<CKvGradingLayer>()};
    const char* shader = (options & kStereoLogOpponent) ? "StereoColorMatch" : "Primary";
    for (auto& layer : layers) {
        layer->SetShaderId(CKvString(shader));
        layer->MakeUnique();
    }
    static const char* const kRangePrefixes[3] = {"Low.", "Mid.", "High."};
    static const char* const kLetters[3] = {"X", "Y", "Z"};
    for (std::size_t k = 0; k < rangeCount; ++k) {
        for (int c = 0; c < 3; ++c) {
            double mean[2] = {};
            double deviation[2] = {};
            for (int eye = 0; eye < 2; ++eye) {
                const SMoments& m = moments[eye][k];
                if (m.weight <= kTiny) continue;
                mean[eye] = m.sum[c] / m.weight;
                deviation[eye] =
                    std::sqrt(std::max(0.0, m.weight * m.squares[c] - m.sum[c] * m.sum[c]) / (m.weight * m.weight));
            }
            if (deviation[0] < kTiny || deviation[1] < kTiny) continue;
            // Our shaders compute x 2^gain + offset: the left eye's mean k mL + ... and the right eye's meet at
            // (k mL + mR) / (2 sqrt k), and both deviations at sqrt(sL sR).
            const double k2 = deviation[1] / deviation[0];
            const double offset = mean[1] - k2 * mean[0];
            const double half = offset / (2 * std::sqrt(k2));
            const CKvString suffix = CKvString(global ? "." : kRangePrefixes[k]) + kLetters[c];
            layers[0]->SetNumber(CKvString("gain") + suffix, 0.5 * std::log2(k2), CKvString("0"));
            layers[0]->SetNumber(CKvString("offset") + suffix, half, CKvString("0"));
            layers[1]->SetNumber(CKvString("gain") + suffix, -0.5 * std::log2(k2), CKvString("0"));
            layers[1]->SetNumber(CKvString("offset") + suffix, -half, CKvString("0"));
        }
    }
    (void)leftGrading.InsertLayer(0, std::move(layers[0]));
    (void)rightGrading.InsertLayer(0, std::move(layers[1]));
}

void EqualiseHistograms(CKvPlanarImage& left, CKvPlanarImage& right) {
    for (const std::uint32_t bit : kPlaneBits) {
        for (CKvPlanarImage* picture : {&left, &right}) {
            std::uint8_t* plane = picture->GetChannelData(bit);
            std::array<std::uint64_t, 256> cumulative{};
            for (std::uint32_t y = 0; y < picture->GetHeight(); ++y)
                for (std::uint32_t x = 0; x < picture->GetWidth(); ++x)
                    ++cumulative[plane[std::size_t(y) * picture->GetLineStride() + x]];
            for (int i = 1; i < 256; ++i) cumulative[i] += cumulative[i - 1];
            const std::uint64_t span = cumulative[255] - cumulative[0];
            if (span == 0) continue;  // one value only: nothing to spread
            std::array<std::uint8_t, 256> table{};
            for (int i = 0; i < 256; ++i)
                table[i] =
                    static_cast<std::uint8_t>(std::floor(double(cumulative[i] - cumulative[0]) * 255 / span + 0.5));
            for (std::uint32_t y = 0; y < picture->GetHeight(); ++y)
                for (std::uint32_t x = 0; x < picture->GetWidth(); ++x) {
                    std::uint8_t& v = plane[std::size_t(y) * picture->GetLineStride() + x];
                    v = table[v];
                }
        }
    }
}

/// Median of the values (ascending; the mean of the middle two for an even count); `fallback` for none.
double Median(std::vector<double> values, double fallback) {
    if (values.empty()) return fallback;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool Align(const CKvPlanarImage& left, const CKvPlanarImage& right, std::int32_t options, CKvPanScan& correction,
           const SKvStereoAlignSettings& settings, const SKvStereoProgress& progress,
           std::vector<SKvStereoPair>* pairs) {
    if (progress.setText) progress.setText("Aligning images");
    Report(progress, 0);
    const auto width = static_cast<std::int32_t>(left.GetWidth());
    const auto height = static_cast<std::int32_t>(left.GetHeight());
    const std::int32_t cx = width / 2;
    const std::int32_t cy = height / 2;
    const std::int32_t mx = std::max(8, static_cast<std::int32_t>(std::floor(cx * 0.2 + 0.5)));
    const std::int32_t my = std::max(8, static_cast<std::int32_t>(std::floor(cy * 0.2 + 0.5)));
    const CKvRect inner{mx, my, width - mx, height - my};
    if (inner.left >= inner.right || inner.top >= inner.bottom) return false;

    const double emphasis = std::clamp(settings.centreEmphasis, 1.0, 10.0);
    const std::int32_t n = std::clamp(settings.neighbourhood, 16, 64);
    std::vector<SKvStereoPair> points;
    for (int j = 0; j < 9; ++j) {
        const double t = j * 0.25 - 1;
        const double dy = std::floor(std::pow(std::fabs(t), emphasis) * 0.8 * cy + 0.5);
        for (int m = 0; m < 16; ++m) {
            const double s = -1 + m * 0.13333333333333333;
            const double dx = std::floor(std::pow(std::fabs(s), emphasis) * 0.8 * cx + 0.5);
            double x = s < 0 ? cx - dx : cx + dx;
            double y = t < 0 ? cy - dy : cy + dy;
            const auto u = static_cast<std::int32_t>(x);
            const auto v = static_cast<std::int32_t>(y);
            const CKvRect search{std::max(inner.left, u - 32), std::max(inner.top, v - 32),
                                 std::min(inner.right, u + 32), std::min(inner.bottom, v + 32)};
            if (search.left >= search.right || search.top >= search.bottom) continue;
            if (!FindContrastSpot(left, x, y, search, n, 16)) continue;
            const bool coincides = std::any_of(points.begin(), points.end(), [&](const SKvStereoPair& p) {
                return (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y) < 1e-9;
            });
            if (!coincides) points.push_back({x, y});
        }
    }
    if (points.size() <= 2) return false;

    const bool showing = settings.showPoints && progress.showPairs;
    std::vector<SKvStereoPair> matched;
    std::size_t remaining = points.size();
    for (const SKvStereoPair& p : points) {
        if (Aborted(progress)) return false;
        const auto x = static_cast<std::int32_t>(std::floor(p.x));
        const auto y = static_cast<std::int32_t>(std::floor(p.y));
        CKvRegionTracker tracker({x - n / 2, y - n / 2, x + n / 2, y + n / 2},
                                 static_cast<std::int32_t>(std::min(settings.rangeX, 512u)),
                                 static_cast<std::int32_t>(std::min(settings.rangeY, 512u)));
        if (tracker.Track(left, right)) {
            const double centreX = (x - n / 2 + x + n / 2) / 2.0;
            const double centreY = (y - n / 2 + y + n / 2) / 2.0;
            matched.push_back(
                {centreX, height - centreY, tracker.GetCentreX() - centreX, -(tracker.GetCentreY() - centreY)});
            if (showing) progress.showPairs(matched);
        } else {
            --remaining;
        }
        // No point left means nothing to divide by: the fraction stays where it was.
        if (remaining > 0) Report(progress, static_cast<double>(matched.size()) / static_cast<double>(remaining));
    }
    if (matched.size() < 3 || Aborted(progress)) return false;

    std::vector<double> values;
    for (const auto& p : matched) values.push_back(p.dx);
    const double e = Median(values, 0);
    values.clear();
    for (const auto& p : matched) values.push_back(p.dy);
    const double d = (options & kStereoVertical) ? Median(values, 0) : 0;
    for (auto& p : matched) {
        p.x += e / 2;
        p.y += d / 2;
        p.dx -= e;
        p.dy -= d;
    }

    double r = 0;
    if (options & kStereoRotation) {
        std::vector<double> angles;
        for (const auto& p : matched) {
            if (p.dx * p.dx + p.dy * p.dy <= 1e-9) {
                angles.push_back(0);
                continue;
            }
            const double ax = p.x - cx, ay = p.y - cy;
            const double bx = p.x + p.dx - cx, by = p.y + p.dy - cy;
            const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
            if (la <= 16 || lb <= 16) continue;
            // Rounding can put the cosine a hair beyond 1, where acos has no value.
            double angle = std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0));
            if (ay * bx - ax * by > 0) angle = -angle;
            angles.push_back(angle);
        }
        r = Median(angles, 0);
    }
    double f = 1;
    if (options & kStereoScale) {
        std::vector<double> ratios;
        for (const auto& p : matched) {
            const double q = std::hypot(p.x - cx, p.y - cy);
            if (q > 16) ratios.push_back(std::hypot(p.x + p.dx - cx, p.y + p.dy - cy) / q);
        }
        f = Median(ratios, 1);
    }
    double h = e;
    if (options & kStereoHorizontal)
        h = 0;
    else if (options & kStereoRotation)
        h = std::copysign(std::hypot(d, e), e);

    CKvPanScan::Flags flags = correction.GetFlags();
    flags.panXPercent = flags.panYPercent = true;
    flags.mirrorPanX = flags.mirrorPanY = flags.mirrorRotation = flags.mirrorScale = true;
    correction.SetFlags(flags);
    correction.SetValueAtCurrent(CKvPanScan::ScaleX, std::sqrt(f));
    correction.SetValueAtCurrent(CKvPanScan::ScaleY, std::sqrt(f));
    correction.SetValueAtCurrent(CKvPanScan::Rotation, r / 2 * 180 / std::numbers::pi);
    correction.SetValueAtCurrent(CKvPanScan::PanX, (f * e * std::cos(r) - f * d * std::sin(r) - h) / width * 100);
    correction.SetValueAtCurrent(CKvPanScan::PanY, (f * d * std::cos(r) + f * e * std::sin(r)) / height * 100);

    std::vector<SKvStereoPair> shown;
    if (pairs || showing) {
        if (!pairs) pairs = &shown;
        pairs->clear();
        const double s = std::sqrt(f);
        const auto turn = [&](double x, double y, double angle, double scale, double& ox, double& oy) {
            const double u = x - cx, v = y - cy;
            ox = cx + scale * (u * std::cos(angle) - v * std::sin(angle));
            oy = cy + scale * (u * std::sin(angle) + v * std::cos(angle));
        };
        for (const auto& p : matched) {
            double px, py, qx, qy;
            turn(p.x, p.y, r / 2, s, px, py);
            turn(p.x + p.dx, p.y + p.dy, -r / 2, 1 / s, qx, qy);
            pairs->push_back({px, py, qx - px, qy - py});
        }
        if (showing) progress.showPairs(*pairs);
    }
    return true;
}

}  // namespace

SKvStereoAlignSettings ReadStereoAlignSettings(IKvSettings& settings) {
    SKvStereoAlignSettings read;
    read.showPoints = settings.GetOrInitBool(CKvString("Application.StereoAutoAlign.ShowPoints"), false);
    read.centreEmphasis =
        std::clamp(settings.GetOrInitDouble(CKvString("Application.StereoAutoAlign.CenterEmphasis"), 1), 1.0, 10.0);
    read.neighbourhood =
        std::clamp(settings.GetOrInitInt(CKvString("Application.StereoAutoAlign.PointNeighborhoodSize"), 16), 16, 64);
    read.rangeX =
        std::min(512u, settings.GetOrInitUInt(CKvString("Application.StereoAutoAlign.MaxOffset.Horizontal"), 128));
    read.rangeY =
        std::min(512u, settings.GetOrInitUInt(CKvString("Application.StereoAutoAlign.MaxOffset.Vertical"), 32));
    return read;
}

bool StereoColorMatch(CKvPlanarImage& left, CKvPlanarImage& right, bool equalise, std::int32_t options,
                      CKvGrading* leftGrading, CKvGrading* rightGrading, CKvPanScan* correction,
                      const SKvStereoAlignSettings& settings, const SKvStereoProgress& progress,
                      std::vector<SKvStereoPair>* pairs) {
    if (leftGrading && rightGrading) MatchColours(left, right, options, *leftGrading, *rightGrading, progress);
    if (equalise) EqualiseHistograms(left, right);
    if (!correction) return true;
    return Align(left, right, options, *correction, settings, progress, pairs);
}

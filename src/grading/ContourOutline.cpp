// The outline of a drawn contour, its nearest-point search, fitting to a target size and freehand fitting.
#include <algorithm>
#include <cmath>

#include "colour/ColourMaths.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "grading/DrawingContour.h"
#include "raster/RasterImage.h"

namespace {

double Length(SKvVec2 v) {
    return std::sqrt(Dot(v, v));
}

/// Least-squares control points for stroke[first..last] at the parameters (Schneider's curve fitting).
std::array<SKvVec2, 4> GenerateBezierSegment(const std::vector<SKvVec2>& stroke, std::size_t first, std::size_t last,
                                             const std::vector<double>& u, SKvVec2 left, SKvVec2 right) {
    const SKvVec2 c0 = stroke[first], c3 = stroke[last];
    double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
    for (std::size_t i = 0; i <= last - first; ++i) {
        const double t = u[i];
        const SKvVec2 a1 = (3 * t * (1 - t) * (1 - t)) * left;
        const SKvVec2 a2 = (3 * t * t * (1 - t)) * right;
        c11 += Dot(a1, a1);
        c12 += Dot(a1, a2);
        c22 += Dot(a2, a2);
        const SKvVec2 residual = stroke[first + i] - ((BernsteinBasis(0, t) + BernsteinBasis(1, t)) * c0 +
                                                      (BernsteinBasis(2, t) + BernsteinBasis(3, t)) * c3);
        x1 += Dot(a1, residual);
        x2 += Dot(a2, residual);
    }
    double det = c11 * c22 - c12 * c12;
    if (det == 0) det = c11 * c22 * 1e-11;
    double alphaLeft = det != 0 ? (x1 * c22 - x2 * c12) / det : -1;
    double alphaRight = det != 0 ? (c11 * x2 - c12 * x1) / det : -1;
    if (alphaLeft < 0 || alphaRight < 0 || !std::isfinite(alphaLeft) || !std::isfinite(alphaRight))
        alphaLeft = alphaRight = Length(c3 - c0) / 3;
    return {c0, c0 + alphaLeft * left, c3 + alphaRight * right, c3};
}

}  // namespace

double BernsteinBasis(int index, double t) {
    const double s = 1 - t;
    switch (index) {
        case 0:
            return s * s * s;
        case 1:
            return 3 * t * s * s;
        case 2:
            return 3 * t * t * s;
        case 3:
            return t * t * t;
        default:
            return 0;
    }
}

SKvVec2 BezierPoint(const std::array<SKvVec2, 4>& control, double t) {
    std::array<SKvVec2, 4> p = control;
    for (int pass = 3; pass > 0; --pass)
        for (int k = 0; k < pass; ++k) p[k] = p[k] + t * (p[k + 1] - p[k]);
    return p[0];
}

SKvVec2 CKvContour::SegmentPoint(std::size_t p, std::size_t q, double t) const {
    const CKvDrawingPoint& a = *m_points[p];
    const CKvDrawingPoint& b = *m_points[q];
    if (!a.spline && !b.spline) return a.position + t * (b.position - a.position);
    return BezierPoint({a.position, a.position + 2 * a.nextTangent, b.position + 2 * b.prevTangent, b.position}, t);
}

void CKvContour::Subdivide(std::size_t p, std::size_t q, SKvOutlineVertex a, SKvOutlineVertex b, int depth) {
    if (depth > 8) return;
    const SKvVec2 va{a.x, a.y}, vb{b.x, b.y};
    if (Dot(vb - va, vb - va) <= 1) return;
    const double span = b.t - a.t;
    std::array<SKvOutlineVertex, 3> mid;
    bool flat = true;
    for (int k = 0; k < 3; ++k) {
        const double t = a.t + 0.25 * (k + 1) * span;
        const SKvVec2 point = SegmentPoint(p, q, t);
        mid[static_cast<std::size_t>(k)] = {point.x, point.y, t};
        flat = flat && PointSegmentDistance(point, va, vb) <= m_threshold2;
    }
    if (flat) return;
    Subdivide(p, q, a, mid[0], depth + 1);
    for (int k = 0; k < 3; ++k) {
        m_outline.push_back(mid[static_cast<std::size_t>(k)]);
        Subdivide(p, q, mid[static_cast<std::size_t>(k)], k < 2 ? mid[static_cast<std::size_t>(k + 1)] : b, depth + 1);
    }
}

void CKvContour::BuildOutline() {
    if (m_outlineValid) return;
    m_outlineValid = true;
    m_outline.clear();
    m_outlineStart.assign(m_points.size(), 0);
    m_bounds = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    if (m_points.size() >= 2) {
        const std::size_t segments = closed ? m_points.size() : m_points.size() - 1;
        for (std::size_t p = 0; p < segments; ++p) {
            const std::size_t q = Next(p);
            if (m_outline.empty()) m_outline.push_back({m_points[p]->position.x, m_points[p]->position.y, 0});
            m_outlineStart[p] = m_outline.size() - 1;
            const SKvOutlineVertex start = m_outline.back();
            const SKvOutlineVertex end{m_points[q]->position.x, m_points[q]->position.y, 1};
            if (m_points[p]->spline || m_points[q]->spline) Subdivide(p, q, {start.x, start.y, 0}, end, 0);
            m_outline.push_back(end);
        }
        if (!closed) m_outlineStart.back() = m_outline.size() - 1;
    }
    for (const SKvOutlineVertex& v : m_outline) {
        m_bounds[0] = std::min(m_bounds[0], v.x);
        m_bounds[1] = std::min(m_bounds[1], v.y);
        m_bounds[2] = std::max(m_bounds[2], v.x);
        m_bounds[3] = std::max(m_bounds[3], v.y);
    }
}

const std::vector<SKvOutlineVertex>& CKvContour::GetOutline() {
    BuildOutline();
    return m_outline;
}

std::array<double, 4> CKvContour::GetBounds() {
    BuildOutline();
    return m_bounds;
}

CKvContour::NearestOnOutline CKvContour::FindNearestOnOutline(SKvVec2 position, double radius) {
    BuildOutline();
    if (m_outline.size() <= 2) return {position, -1, 0};
    NearestOnOutline best{
        {m_outline.back().x, m_outline.back().y}, static_cast<int>(m_points.size() - 1), m_outline.back().t};
    double bestDistance = Dot(best.position - position, best.position - position);
    const std::size_t segments = closed ? m_points.size() : m_points.size() - 1;
    for (std::size_t p = 0; p < segments; ++p) {
        const std::size_t begin = m_outlineStart[p];
        const std::size_t end = closed && p + 1 == segments ? m_outline.size() - 1 : m_outlineStart[Next(p)];
        for (std::size_t i = begin + 1; i <= end; ++i) {
            const SKvOutlineVertex& u = m_outline[i - 1];
            const SKvOutlineVertex& v = m_outline[i];
            const SKvVec2 pu{u.x, u.y}, pv{v.x, v.y};
            const auto offer = [&](SKvVec2 where, double t) {
                const double d = Dot(where - position, where - position);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = {where, static_cast<int>(p), t};
                }
            };
            offer(pv, v.t);
            const SKvVec2 edge = pu - pv;
            const double length2 = Dot(edge, edge);
            const double k = Dot(edge, position - pv);
            if (k > 0 && k < length2 + 1e-9 && length2 > 0) {
                const double tu = u.t >= v.t - 1e-9 ? 0 : u.t;
                offer(pv + (k / length2) * edge, v.t + (tu - v.t) * (k / length2));
            }
        }
    }
    if (bestDistance <= radius * radius) return best;
    return {position, -1, 0};
}

void CKvContour::AddPoint(SKvVec2 position, double radius) {
    if (m_hasSelection) SelectAll(false);
    bool inserted = false;
    if (GetOutline().size() > 2) {
        const NearestOnOutline nearest = FindNearestOnOutline(position, radius);
        if (nearest.point >= 0) {
            const int index = InsertPointOnSegment(static_cast<std::size_t>(nearest.point), nearest.parameter);
            if (index >= 0) {
                m_points[static_cast<std::size_t>(index)]->selected = true;
                inserted = true;
            }
        }
    }
    if (!inserted) {
        auto point = std::make_unique<CKvDrawingPoint>(position, m_currentTime);
        point->selected = true;
        m_points.push_back(std::move(point));
    }
    Invalidate();
    UpdateGizmo(true);
    NotifyListener();
}

void CKvContour::ComputeTargetTransform(std::int32_t width, std::int32_t height, double referenceWidth,
                                        double referenceHeight, SKvVec2& scale, SKvVec2& offset) {
    BuildOutline();
    const double w = width, h = height;
    const double sx = referenceWidth != 0 ? w / referenceWidth : 1;
    const double sy = referenceHeight != 0 ? h / referenceHeight : 1;
    const double minX = m_bounds[0], minY = m_bounds[1], maxX = m_bounds[2], maxY = m_bounds[3];
    const double extentX = maxX - minX, extentY = maxY - minY;
    offset = {0, 0};
    switch (scaleMode) {
        case 1: {
            const double s = std::min(sx, sy);
            scale = {s, s};
            offset = {(w - s * referenceWidth) / 2, (h - s * referenceHeight) / 2};
            return;
        }
        case 2:
        case 3: {
            if (!(extentX > 0 && extentY > 0)) break;  // no extent to fill the target with
            scale = {w / extentX, h / extentY};
            if (scaleMode == 3) scale.x = scale.y = std::min(scale.x, scale.y);
            offset = {-minX * scale.x, -minY * scale.y};
            return;
        }
        case 4: {
            if (!(extentX > 0 && extentY > 0)) break;
            const auto edges = [](std::uint32_t nearAnchor, std::uint32_t farAnchor, double low, double high,
                                  double factor, double growth, double& newLow, double& newHigh) {
                newLow = nearAnchor == 2 ? low * factor : low;
                newHigh = farAnchor == 2 ? high * factor : farAnchor == 1 ? high + growth : high + (newLow - low);
                if (nearAnchor == 0 && farAnchor != 0) newLow = newHigh - (high - low);
            };
            double left = 0, right = 0, top = 0, bottom = 0;
            edges(anchors[0], anchors[2], minX, maxX, sx, w - referenceWidth, left, right);
            edges(anchors[1], anchors[3], minY, maxY, sy, h - referenceHeight, top, bottom);
            scale = {(right - left) / extentX, (bottom - top) / extentY};
            // The bounds land between the new edges: S·min + O = the new near edge.
            offset = {left - minX * scale.x, top - minY * scale.y};
            return;
        }
        default:
            break;
    }
    scale = {sx, sy};
}

SKvContourMapping CKvContour::MapToView(const CKvRect& area, SKvVec2 target, SKvVec2 reference) {
    if (!(target.x > 0) || !(target.y > 0)) target = {double(area.Width()), double(area.Height())};
    if (!(target.x > 0) || !(target.y > 0)) return {{1, 1}, {double(area.left), double(area.top)}};
    SKvVec2 scale, offset;
    ComputeTargetTransform(std::int32_t(std::lround(target.x)), std::int32_t(std::lround(target.y)), reference.x,
                           reference.y, scale, offset);
    const double vx = area.Width() / target.x, vy = area.Height() / target.y;
    return {{vx * scale.x, vy * scale.y}, {area.left + vx * offset.x, area.top + vy * offset.y}};
}

void CKvContour::DrawSoftware(CKvRasterImage& raster, const SKvContourMapping& mapping, double width,
                              const CKvRect& clip) {
    if (m_points.size() < 2) return;
    const std::vector<SKvOutlineVertex>& outline = GetOutline();
    const std::uint32_t colour = PackColour(lineColour[0], lineColour[1], lineColour[2], lineColour[3]);
    const auto place = [&](const SKvOutlineVertex& v) { return mapping.Apply({v.x, v.y}); };
    const auto edge = [&](const SKvOutlineVertex& a, const SKvOutlineVertex& b) {
        const SKvVec2 from = place(a), to = place(b);
        const double ends[2][2] = {{from.x, from.y}, {to.x, to.y}};
        raster.DrawLineAntialiased(ends[0], ends[1], colour, width, &clip);
    };
    for (std::size_t i = 1; i < outline.size(); ++i) edge(outline[i - 1], outline[i]);
    if (closed && outline.size() > 2) edge(outline.back(), outline.front());
}

CKvOverlayDrawing CKvContour::BuildHandles(const SKvContourMapping& mapping) const {
    CKvOverlayDrawing drawing;
    float hue = 0, lightness = 0, saturation = 0;
    RgbToHlsF({lineColour[0], lineColour[1], lineColour[2], 1}, hue, lightness, saturation);
    const float grey = lightness > 0.5f ? 0.0f : 1.0f;
    const CKvOverlayDrawing::Colour keyedColour{grey, grey, grey, 1}, unkeyedColour{1, 0, 0, 1};
    for (const auto& point : m_points) {
        const CKvOverlayDrawing::Colour& colour = point->keyed ? keyedColour : unkeyedColour;
        const SKvVec2 at = mapping.Apply(point->position);
        drawing.AddSquare(at.x, at.y, point->selected ? 4 : 3, colour);
        if (!point->spline) continue;
        for (const SKvVec2 tangent : {point->prevTangent, point->nextTangent}) {
            const SKvVec2 end = mapping.Apply(point->position + tangent);
            drawing.AddLine({at.x, at.y, colour}, {end.x, end.y, colour});
            drawing.AddSquare(end.x, end.y, 2, colour);
        }
    }
    return drawing;
}

std::unique_ptr<CKvContour> CKvContour::FromStroke(const std::vector<SKvVec2>& stroke, double tolerance, double time) {
    auto contour = std::make_unique<CKvContour>(
        CKvDictionary::Instance().Translate(CKvString("$$$/Annotations/Labels/Freehand=Freehand")),
        CKvEnvironment::Instance().GetUserSettings().GetDouble("Application.OpenGLBlitter.MaskSubdivisionThreshold",
                                                               0.25));
    contour->m_currentTime = time;
    const std::size_t n = stroke.size();
    if (n < 2) return contour;
    const SKvVec2 left = Normalised(stroke[1] - stroke[0]);
    const SKvVec2 right = Normalised(stroke[n - 2] - stroke[n - 1]);
    auto first = std::make_unique<CKvDrawingPoint>(stroke[0], time);
    first->spline = first->smooth = true;
    first->prevTangent = -1 * left;
    first->StoreKey(time);
    auto last = std::make_unique<CKvDrawingPoint>(stroke[n - 1], time);
    last->spline = last->smooth = true;
    last->nextTangent = -1 * right;
    last->StoreKey(time);
    CKvDrawingPoint* end = last.get();
    contour->m_points.push_back(std::move(first));
    contour->m_points.push_back(std::move(last));
    (void)contour->FitCubicSegment(stroke, 0, n - 1, left, right, tolerance * tolerance, end);
    return contour;
}

bool CKvContour::FitCubicSegment(const std::vector<SKvVec2>& stroke, std::size_t first, std::size_t last, SKvVec2 left,
                                 SKvVec2 right, double error, CKvDrawingPoint* endPoint) {
    const auto endAt =
        std::find_if(m_points.begin(), m_points.end(), [&](const auto& point) { return point.get() == endPoint; });
    if (endAt == m_points.begin() || endAt == m_points.end()) return false;
    CKvDrawingPoint& startPoint = **(endAt - 1);
    const auto accept = [&](SKvVec2 startTangent, SKvVec2 endTangent) {
        endPoint->prevTangent = endTangent;
        startPoint.nextTangent = startTangent;
        endPoint->StoreKey(m_currentTime);
        startPoint.StoreKey(m_currentTime);
        Invalidate();
        return true;
    };
    if (last - first == 1) {
        const double d = Length(stroke[last] - stroke[first]) / 6;
        return accept(d * left, d * right);
    }
    std::vector<double> u(last - first + 1, 0);
    for (std::size_t i = first + 1; i <= last; ++i) u[i - first] = u[i - first - 1] + Length(stroke[i] - stroke[i - 1]);
    const double total = u.back();
    for (double& value : u) value = total > 0 ? value / total : 0;
    u.back() = 1;

    std::size_t split = (first + last) / 2;
    for (int fit = 0;; ++fit) {
        const std::array<SKvVec2, 4> c = GenerateBezierSegment(stroke, first, last, u, left, right);
        double maxError = 0;
        split = (first + last) / 2;
        for (std::size_t i = first + 1; i < last; ++i) {
            const SKvVec2 d = BezierPoint(c, u[i - first]) - stroke[i];
            if (const double e = Dot(d, d); e > maxError) {
                maxError = e;
                split = i;
            }
        }
        if (maxError < error) return accept(0.5 * (c[1] - c[0]), 0.5 * (c[2] - c[3]));
        if (fit == 4 || maxError > error * error) break;
        // One Newton-Raphson step of every parameter towards the nearest curve point.
        const std::array<SKvVec2, 3> d1{3 * (c[1] - c[0]), 3 * (c[2] - c[1]), 3 * (c[3] - c[2])};
        const std::array<SKvVec2, 2> d2{2 * (d1[1] - d1[0]), 2 * (d1[2] - d1[1])};
        for (std::size_t i = first; i <= last; ++i) {
            double& t = u[i - first];
            const SKvVec2 b = BezierPoint(c, t) - stroke[i];
            const double s = 1 - t;
            const SKvVec2 b1 = (s * s) * d1[0] + (2 * s * t) * d1[1] + (t * t) * d1[2];
            const SKvVec2 b2 = s * d2[0] + t * d2[1];
            const double denominator = Dot(b1, b1) + Dot(b, b2);
            if (denominator != 0) t -= Dot(b, b1) / denominator;  // a flat spot keeps the parameter
        }
    }

    // Split at the worst point: smooth where the chords meet wider than 60 degrees, a corner otherwise.
    auto point = std::make_unique<CKvDrawingPoint>(stroke[split], m_currentTime);
    point->spline = true;
    SKvVec2 dl = stroke[split - 1] - stroke[split];
    SKvVec2 dr = stroke[split + 1] - stroke[split];
    const double ll = Length(dl), lr = Length(dr);
    if (ll > 0 && lr > 0 && std::acos(std::clamp(Dot(dl, dr) / (ll * lr), -1.0, 1.0)) > 1.0471975511965976) {
        point->smooth = true;
        const SKvVec2 across = stroke[split - 1] - stroke[split + 1];
        if (Dot(across, across) <= 1e-9) {
            dl = -1 * dr;
        } else {
            dl = across;
            dr = -1 * across;
        }
    }
    point->StoreKey(m_currentTime);
    CKvDrawingPoint* middle = point.get();
    m_points.insert(std::find_if(m_points.begin(), m_points.end(), [&](const auto& p) { return p.get() == endPoint; }),
                    std::move(point));
    dl = Normalised(dl);
    dr = Normalised(dr);
    Invalidate();
    return FitCubicSegment(stroke, first, split, left, dl, error, middle) &&
           FitCubicSegment(stroke, split, last, dr, right, error, endPoint);
}

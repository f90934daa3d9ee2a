// A mask contour's points and their shapes over time: evaluation, the outline, and the keyframes.
#include "grading/MaskContour.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

bool Finite(const SKvMaskVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.feather) && std::isfinite(v.prevX) &&
           std::isfinite(v.prevY) && std::isfinite(v.nextX) && std::isfinite(v.nextY);
}

}  // namespace

SKvMaskVertex CKvMaskContour::Point::At(double time, double contourExponent) const {
    SKvMaskVertex v{x.Evaluate(time), y.Evaluate(time), std::max(0.0, feather.Evaluate(time))};
    v.exponent = falloff ? exponent.Evaluate(time) : contourExponent;
    v.weight = falloff ? weight.Evaluate(time) : 0.0;
    if (spline) {
        v.prevX = prevX.Evaluate(time);
        v.prevY = prevY.Evaluate(time);
        v.nextX = nextX.Evaluate(time);
        v.nextY = nextY.Evaluate(time);
    }
    return v;
}

void CKvMaskContour::Point::Key(const SKvMaskVertex& vertex, double time) {
    x.SetKey(vertex.x, time);
    y.SetKey(vertex.y, time);
    feather.SetKey(std::max(0.0, vertex.feather), time);
    if (!spline && vertex.prevX == 0 && vertex.prevY == 0 && vertex.nextX == 0 && vertex.nextY == 0) return;
    if (!spline) {
        // A corner gains tangents: its earlier keys had none.
        for (const auto& key : x.GetKeys())
            for (CKvAnimCurve* curve : {&prevX, &prevY, &nextX, &nextY}) curve->SetKey(0, key.time);
        spline = true;
    }
    prevX.SetKey(vertex.prevX, time);
    prevY.SetKey(vertex.prevY, time);
    nextX.SetKey(vertex.nextX, time);
    nextY.SetKey(vertex.nextY, time);
}

CKvMaskContour::CKvMaskContour(CKvString name) : m_name(std::move(name)) {}

bool CKvMaskContour::SetFalloffExponent(double exponent) {
    if (!(exponent >= 0.01 && exponent <= 100)) return false;
    m_exponent = exponent;
    return true;
}

std::size_t CKvMaskContour::ShapeIndexAt(double time) const {
    std::size_t index = 0;
    for (std::size_t i = 1; i < m_shapes.size(); ++i)
        if (m_shapes[i].time <= time + kTolerance) index = i;
    return index;
}

std::ptrdiff_t CKvMaskContour::ShapeStartingAt(double time) const {
    for (std::size_t i = 0; i < m_shapes.size(); ++i)
        if (std::fabs(m_shapes[i].time - time) < kTolerance) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

void CKvMaskContour::SortShapes() {
    std::stable_sort(m_shapes.begin(), m_shapes.end(), [](const Shape& a, const Shape& b) { return a.time < b.time; });
}

void CKvMaskContour::RebuildCurrentShape() {
    // The selection is by index into the shape in effect: another shape starts with none.
    const std::size_t shape = ShapeIndexAt(m_currentTime);
    if (shape != m_currentShape) {
        m_selection = CKvHugeInteger();
        m_handle = {};
    }
    m_currentShape = shape;
    m_current = ShapeAt(m_currentTime);
}

bool CKvMaskContour::HoldsNoShape() const {
    for (const Shape& shape : m_shapes)
        if (shape.points.size() >= 2) return false;
    return true;
}

std::size_t CKvMaskContour::AddPoint(const SKvMaskVertex& vertex, double time) {
    std::vector<Point>& points = ShapeFor(time).points;
    Point& point = points.emplace_back();
    point.Key(Finite(vertex) ? vertex : SKvMaskVertex{}, time);
    const std::size_t index = points.size() - 1;
    RebuildCurrentShape();
    return index;
}

bool CKvMaskContour::SetPointKey(std::size_t index, const SKvMaskVertex& vertex, double time) {
    if (!Finite(vertex) || !std::isfinite(time)) return false;
    std::vector<Point>& points = ShapeFor(time).points;
    if (index >= points.size()) return false;
    points[index].Key(vertex, time);
    RebuildCurrentShape();
    return true;
}

void CKvMaskContour::RemovePoint(std::size_t index) {
    std::vector<Point>& points = Points();
    if (index >= points.size()) return;
    // The selection is by index: the points after the removed one move down a place.
    CKvHugeInteger selection;
    for (std::size_t i = 0, j = 0; i < points.size(); ++i)
        if (i != index) selection.SetBit(j++, m_selection.GetBit(i));
    m_selection = std::move(selection);
    points.erase(points.begin() + static_cast<std::ptrdiff_t>(index));
    RebuildCurrentShape();
}

std::vector<SKvMaskVertex> CKvMaskContour::ShapeAt(double time) const {
    const std::vector<Point>& points = ShapeFor(time).points;
    std::vector<SKvMaskVertex> shape;
    shape.reserve(points.size());
    for (const Point& point : points) shape.push_back(point.At(time, DefaultPointExponent()));
    return shape;
}

std::vector<SKvMaskVertex> CKvMaskContour::PolygonAt(double time) const {
    const std::vector<SKvMaskVertex> shape = ShapeAt(time);
    std::vector<SKvMaskVertex> polygon;
    const std::size_t n = shape.size();
    for (std::size_t i = 0; i < n; ++i) {
        const SKvMaskVertex& a = shape[i];
        const SKvMaskVertex& b = shape[(i + 1) % n];
        SKvMaskVertex corner{a.x, a.y, a.feather};
        corner.exponent = a.exponent;
        corner.weight = a.weight;
        polygon.push_back(corner);
        const bool curved = n > 2 && (a.nextX != 0 || a.nextY != 0 || b.prevX != 0 || b.prevY != 0);
        if (!curved) continue;
        // Control points: P1 = A + 2 × A's next tangent, P2 = B + 2 × B's previous tangent.
        const double x1 = a.x + 2 * a.nextX, y1 = a.y + 2 * a.nextY;
        const double x2 = b.x + 2 * b.prevX, y2 = b.y + 2 * b.prevY;
        for (int step = 1; step < kCurveSteps; ++step) {
            const double t = static_cast<double>(step) / kCurveSteps, s = 1 - t;
            const double w0 = s * s * s, w1 = 3 * t * s * s, w2 = 3 * t * t * s, w3 = t * t * t;
            SKvMaskVertex on{w0 * a.x + w1 * x1 + w2 * x2 + w3 * b.x, w0 * a.y + w1 * y1 + w2 * y2 + w3 * b.y,
                             a.feather + (b.feather - a.feather) * t};
            on.exponent = a.exponent + (b.exponent - a.exponent) * t;
            on.weight = a.weight + (b.weight - a.weight) * t;
            polygon.push_back(on);
        }
    }
    return polygon;
}

void CKvMaskContour::SetCurrentTime(double time) {
    m_currentTime = time;
    RebuildCurrentShape();
}

std::vector<double> CKvMaskContour::KeyTimes() const {
    std::vector<double> times;
    for (const Shape& shape : m_shapes) {
        times.push_back(shape.time);
        AddKeyTimes(shape.points, times);
    }
    return times;
}

void CKvMaskContour::AddKeyTimes(const std::vector<Point>& points, std::vector<double>& times) {
    for (const Point& point : points)
        for (const CKvAnimCurve* curve : point.Curves())
            for (const auto& key : curve->GetKeys()) times.push_back(key.time);
    std::sort(times.begin(), times.end());
    times.erase(
        std::unique(times.begin(), times.end(), [](double a, double b) { return std::fabs(a - b) < kTolerance; }),
        times.end());
}

bool CKvMaskContour::HasKeyframes() const {
    return KeyTimes().size() > 1;
}

double CKvMaskContour::FirstKeyframeTime() const {
    const std::vector<double> times = KeyTimes();
    return times.empty() ? DBL_MAX : times.front();
}

double CKvMaskContour::NextKeyframeTime(double time) const {
    for (const double t : KeyTimes())
        if (t >= time + kTolerance) return t;
    return time - 1;
}

void CKvMaskContour::DeleteKeyframe(double time) {
    if (const std::ptrdiff_t start = ShapeStartingAt(time); start >= 0 && m_shapes.size() > 1) {
        m_shapes.erase(m_shapes.begin() + start);
    } else {
        for (Shape& shape : m_shapes)
            for (Point& point : shape.points)
                for (CKvAnimCurve* curve : point.Curves()) {
                    const int key = curve->FindKey(time, 0);
                    if (key >= 0 && curve->GetKeyCount() > 1) curve->RemoveKey(key);
                }
    }
    RebuildCurrentShape();
}

void CKvMaskContour::MoveKeyframe(double from, double to) {
    const std::ptrdiff_t start = ShapeStartingAt(from);
    for (Shape& shape : m_shapes)
        for (Point& point : shape.points)
            for (CKvAnimCurve* curve : point.Curves()) {
                const int key = curve->FindKey(from, 0);
                if (key >= 0) (void)curve->MoveKey(key, to);
            }
    if (start >= 0) {
        m_shapes[static_cast<std::size_t>(start)].time = to;
        SortShapes();
    }
    RebuildCurrentShape();
}

void CKvMaskContour::ShiftKeyframes(double delta, bool keepSingleAtZero) {
    if (keepSingleAtZero) {
        const std::vector<double> times = KeyTimes();
        if (times.size() == 1 && std::fabs(times.front()) < kTolerance) return;
    }
    for (Shape& shape : m_shapes) {
        shape.time += delta;
        for (Point& point : shape.points)
            for (CKvAnimCurve* curve : point.Curves()) {
                CKvAnimCurve shifted(curve->GetInterpolation(), curve->GetExtrapolation());
                for (const auto& key : curve->GetKeys()) {
                    const int index = shifted.SetKey(key.value, key.time + delta, key.smooth);
                    shifted.SetTangents(index, key.inTangent, key.outTangent);
                }
                *curve = shifted;
            }
    }
    RebuildCurrentShape();
}

void CKvMaskContour::FreezeAt(double time) {
    Shape still = std::move(ShapeFor(time));
    still.time = 0;
    m_shapes.assign(1, std::move(still));
    for (Point& point : m_shapes.front().points) {
        const SKvMaskVertex vertex = point.At(time, DefaultPointExponent());
        const bool falloff = point.falloff;
        point = Point{};
        point.Key(vertex, 0);
        if (falloff) point.KeyFalloff(vertex.exponent, vertex.weight, 0);
    }
    RebuildCurrentShape();
}

std::uint64_t CKvMaskContour::GetMemoryUse() const {
    std::uint64_t bytes = sizeof(*this) + static_cast<std::uint64_t>(m_name.GetLength());
    for (const Shape& shape : m_shapes)
        for (const Point& point : shape.points)
            bytes += sizeof(Point) + sizeof(SKvMaskVertex) +
                     (point.x.GetKeys().size() + point.y.GetKeys().size() + point.feather.GetKeys().size()) *
                         sizeof(CKvAnimCurve::Key);
    return bytes;
}

std::vector<std::size_t> CKvMaskContour::ConsideredPoints(bool selectionOnly) const {
    std::vector<std::size_t> considered;
    for (std::size_t i = 0; i < Points().size(); ++i)
        if (!selectionOnly || m_selection.GetBit(i)) considered.push_back(i);
    return considered;
}

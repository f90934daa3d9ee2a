// Shape keyframes of a mask contour: presets, dropping and syncing the animation, copying and thinning keys.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "grading/MaskContour.h"

double CKvMaskContour::GetShapeTime() const {
    const std::size_t next = ShapeIndexAt(m_currentTime) + 1;
    return next < m_shapes.size() && m_shapes[next].time > m_currentTime + kTolerance ? m_shapes[next].time : DBL_MAX;
}

bool CKvMaskContour::SetPointPositions(int preset, double referenceWidth, double referenceHeight) {
    if (preset < 0 || preset > 3) return false;
    const double w = referenceWidth, h = referenceHeight, cx = w / 2, cy = h / 2;
    const double k = 4.0 / 3.0 * (std::sqrt(0.5) - 0.5);  // half the control offset of a quarter circle
    std::vector<SKvMaskVertex> outline;
    if (preset == 1) {
        const double r = std::min(w, h) / 4;
        outline = {{cx - r, cy + r}, {cx + r, cy + r}, {cx + r, cy - r}, {cx - r, cy - r}};
    } else if (preset >= 2) {
        // Four smooth points round an ellipse: right, top, left, bottom (y down), tangents along it.
        double rx = std::min(w, h) / 4, ry = rx, ringX = 0, ringY = 0;
        if (preset == 3) {
            // The vignette: the reference aspect, its soft ring from 0.8 of the radii out to the radii.
            const double s = std::sqrt(0.1);
            rx = 0.8 * w * s;
            ry = 0.8 * h * s;
            ringX = w * s - rx;
            ringY = h * s - ry;
        }
        const double ty = ry * k, tx = rx * k;
        outline = {{cx + rx, cy, ringX, 0, ty, 0, -ty},
                   {cx, cy - ry, ringY, tx, 0, -tx, 0},
                   {cx - rx, cy, ringX, 0, -ty, 0, ty},
                   {cx, cy + ry, ringY, -tx, 0, tx, 0}};
    }
    Shape shape{m_currentTime, {}};
    for (const SKvMaskVertex& v : outline) shape.points.emplace_back().Key(v, m_currentTime);
    if (const std::ptrdiff_t start = ShapeStartingAt(m_currentTime); start >= 0) {
        m_shapes[static_cast<std::size_t>(start)] = std::move(shape);
    } else {
        m_shapes.push_back(std::move(shape));
        SortShapes();
    }
    m_selection = CKvHugeInteger();
    RebuildCurrentShape();
    return true;
}

void CKvMaskContour::AddShapeKeyframe(bool selectionOnly) {
    if (!selectionOnly) {
        Shape kept = std::move(ShapeFor(m_currentTime));
        kept.time = 0;
        m_shapes.assign(1, std::move(kept));
        m_currentShape = 0;  // the same points: the selection stays
    }
    // One key at the shape's start: the point stands still for as long as the shape holds.
    Shape& shape = ShapeFor(m_currentTime);
    for (const std::size_t i : ConsideredPoints(selectionOnly)) {
        Point& point = shape.points[i];
        const SKvMaskVertex v = point.At(m_currentTime, DefaultPointExponent());
        const bool falloff = point.falloff;
        point = Point{};
        point.Key(v, shape.time);
        if (falloff) point.KeyFalloff(v.exponent, v.weight, shape.time);
    }
    RebuildCurrentShape();
}

void CKvMaskContour::SyncToShapeTime(bool selectionOnly) {
    std::vector<Point>& points = Points();
    for (const std::size_t i : ConsideredPoints(selectionOnly)) {
        const SKvMaskVertex v = points[i].At(m_currentTime, DefaultPointExponent());
        points[i].Key(v, m_currentTime);
        if (points[i].falloff) points[i].KeyFalloff(v.exponent, v.weight, m_currentTime);
    }
    RebuildCurrentShape();
}

void CKvMaskContour::SetSmooth(bool selectionOnly) {
    std::vector<Point>& points = Points();
    for (const std::size_t i : ConsideredPoints(selectionOnly))
        for (CKvAnimCurve* curve : points[i].Curves()) {
            const int key = curve->FindKey(m_currentTime, 0);
            if (key >= 0 && curve->GetKeyCount() > 1) curve->RemoveKey(key);
        }
    RebuildCurrentShape();
}

bool CKvMaskContour::HasKeyAtCurrentTime(bool selectionOnly) const {
    const std::vector<Point>& points = Points();
    for (const std::size_t i : ConsideredPoints(selectionOnly))
        if (points[i].KeyedAt(m_currentTime)) return true;
    return false;
}

bool CKvMaskContour::IsPointKeyedAt(std::size_t index, double time) const {
    const std::vector<Point>& points = ShapeFor(time).points;
    return index < points.size() && points[index].KeyedAt(time);
}

void CKvMaskContour::CopyKeyframe(double from, double to) {
    const std::vector<SKvMaskVertex> source = ShapeAt(from);
    std::vector<Point>& target = ShapeFor(to).points;
    if (source.size() != target.size()) return;  // no point-by-point match between the shapes
    for (std::size_t i = 0; i < target.size(); ++i) {
        target[i].Key(source[i], to);
        if (target[i].falloff || source[i].weight != 0 || source[i].exponent != DefaultPointExponent())
            target[i].KeyFalloff(source[i].exponent, source[i].weight, to);
    }
    RebuildCurrentShape();
}

void CKvMaskContour::FitToBox(double from, double to, double tolerance) {
    for (Point& point : ShapeFor(from).points) {
        // Walk the inner keys; after a removal the next key is judged against the thinned curve.
        for (int key = 1; key + 1 < point.x.GetKeyCount();) {
            double time = 0;
            (void)point.x.GetKey(key, nullptr, &time);
            if (time < from - 1e-9 || time > to + 1e-9) {
                ++key;
                continue;
            }
            Point thinned = point;
            for (CKvAnimCurve* curve : thinned.Curves())
                if (const int k = curve->FindKey(time, 0); k >= 0) curve->RemoveKey(k);
            bool close = true;
            const auto before = point.Curves();
            const auto after = thinned.Curves();
            for (std::size_t c = 0; c < before.size() && close; ++c)
                close = before[c]->GetKeyCount() == 0 ||
                        std::fabs(before[c]->Evaluate(time) - after[c]->Evaluate(time)) < tolerance;
            if (close)
                point = std::move(thinned);
            else
                ++key;
        }
    }
    RebuildCurrentShape();
}

void CKvMaskContour::CopyPointsFrom(const CKvMaskContour* other) {
    if (other == this) return;
    m_shapes = other ? other->m_shapes : std::vector<Shape>{Shape{}};
    m_selection = CKvHugeInteger();
    m_handle = {};
    RebuildCurrentShape();
}

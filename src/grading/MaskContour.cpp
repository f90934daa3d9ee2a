#include "grading/MaskContour.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "core/XMLElementLine.h"
#include "core/XMLReader.h"
#include "grading/ModelXml.h"

namespace {

constexpr double kTolerance = CKvAnimCurve::kTimeTolerance;

const char* const kBadPoint = "$$$/Errors/IncompleteMaskPointDefinition=Incomplete mask point definition";
const char* const kBadContour = "$$$/Errors/InvalidMaskContourDefinition=Invalid contour in mask definition";

bool Finite(const SKvMaskVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.feather) && std::isfinite(v.prevX) &&
           std::isfinite(v.prevY) && std::isfinite(v.nextX) && std::isfinite(v.nextY);
}

}  // namespace

double MaskFalloffCoverage(double ramp, double exponent, double weight) {
    const double r = std::clamp(ramp, 0.0, 1.0), p = 2 * exponent + 1;
    const double f = std::clamp(2 * weight, 0.0, 1.0), g = std::clamp(2 * weight - 1, 0.0, 1.0);
    const double m = (f - g) * r + g;
    return m * (1 - std::pow(1 - r, p)) + (1 - m) * std::pow(r, p);
}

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

void CKvMaskContour::WriteXml(CKvString& out, std::uint32_t indent) const {
    const CKvString blanks = CKvString::Repeat(' ', static_cast<int>(indent));
    const CKvString inner = CKvString::Repeat(' ', static_cast<int>(indent + 2));
    out += blanks + "<contour>\n";
    out += XMLElementLine(indent + 2, CKvString("name"), m_name);
    out += XMLElementLine(indent + 2, CKvString("inverted"), m_inverted);
    out += XMLElementLine(indent + 2, CKvString("exponent"), ModelDoubleText(m_exponent));
    const auto writePoints = [&out](const std::vector<Point>& points, std::uint32_t at) {
        const CKvString inner = CKvString::Repeat(' ', static_cast<int>(at));
        for (const Point& point : points) {
            const std::array<const CKvAnimCurve*, 2> position{&point.x, &point.y};
            out += inner + "<point>\n";
            out += XMLElementLine(at + 2, CKvString("position"), CKvAnimCurve::CurvesToText(position));
            out += XMLElementLine(at + 2, CKvString("feather"), point.feather.ToText());
            if (point.spline) {
                const std::array<const CKvAnimCurve*, 2> prev{&point.prevX, &point.prevY};
                const std::array<const CKvAnimCurve*, 2> next{&point.nextX, &point.nextY};
                out += XMLElementLine(at + 2, CKvString("prevtangent"), CKvAnimCurve::CurvesToText(prev));
                out += XMLElementLine(at + 2, CKvString("nexttangent"), CKvAnimCurve::CurvesToText(next));
            }
            if (point.falloff) {
                const std::array<const CKvAnimCurve*, 2> falloff{&point.exponent, &point.weight};
                out += XMLElementLine(at + 2, CKvString("falloff"), CKvAnimCurve::CurvesToText(falloff));
            }
            out += inner + "</point>\n";
        }
    };
    // One shape from time 0 keeps the plain form: its points stand in the contour.
    if (m_shapes.size() == 1 && std::fabs(m_shapes.front().time) < kTolerance) {
        writePoints(m_shapes.front().points, indent + 2);
    } else {
        for (const Shape& shape : m_shapes) {
            out += inner + "<shape>\n";
            out += XMLElementLine(indent + 4, CKvString("time"), ModelDoubleText(shape.time));
            writePoints(shape.points, indent + 4);
            out += inner + "</shape>\n";
        }
    }
    out += blanks + "</contour>\n";
}

std::unique_ptr<CKvMaskContour> CKvMaskContour::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    auto contour = std::make_unique<CKvMaskContour>();
    // A fault is remembered and the element read to its end, so that the caller's reader stays in step.
    const auto refuse = [&](const char* literal) {
        if (!error) error = MakeModelReadError(reader, literal);
    };
    std::vector<Point> bare;  // points outside any shape: the shape from time 0
    std::vector<Shape> shapes;
    const auto readPoint = [&](std::vector<Point>& into) {
        Point point;
        bool hasPosition = false;
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) break;
            const CKvString& child = reader.GetTagName();
            if (child.EqualsNoCase("position")) {
                const std::array<CKvAnimCurve*, 2> position{&point.x, &point.y};
                hasPosition = CKvAnimCurve::ParseCurves(ReadLeafText(reader), position);
            } else if (child.EqualsNoCase("feather")) {
                if (!point.feather.Parse(ReadLeafText(reader))) refuse(kBadPoint);
            } else if (child.EqualsNoCase("prevtangent") || child.EqualsNoCase("nexttangent")) {
                const bool prev = child.EqualsNoCase("prevtangent");
                const std::array<CKvAnimCurve*, 2> tangent{prev ? &point.prevX : &point.nextX,
                                                           prev ? &point.prevY : &point.nextY};
                if (CKvAnimCurve::ParseCurves(ReadLeafText(reader), tangent))
                    point.spline = true;
                else
                    refuse(kBadPoint);
            } else if (child.EqualsNoCase("falloff")) {
                const std::array<CKvAnimCurve*, 2> falloff{&point.exponent, &point.weight};
                if (CKvAnimCurve::ParseCurves(ReadLeafText(reader), falloff) && point.exponent.GetKeyCount() > 0 &&
                    point.weight.GetKeyCount() > 0)
                    point.falloff = true;
                else
                    refuse(kBadPoint);
            } else {
                SkipModelElement(reader);
            }
        }
        if (hasPosition)
            into.push_back(std::move(point));
        else
            refuse(kBadPoint);
    };
    while (!reader.NextElement()) {
        if (reader.IsAtEnd()) break;
        const CKvString& tag = reader.GetTagName();
        if (tag.EqualsNoCase("name")) {
            contour->m_name = ReadLeafText(reader);
        } else if (tag.EqualsNoCase("inverted")) {
            bool inverted = false;
            if (ReadLeafText(reader).ToBool(inverted))
                contour->m_inverted = inverted;
            else
                refuse(kBadContour);
        } else if (tag.EqualsNoCase("exponent")) {
            double exponent = 0;
            if (!ReadLeafText(reader).ToDouble(exponent) || !contour->SetFalloffExponent(exponent)) refuse(kBadContour);
        } else if (tag.EqualsNoCase("point")) {
            readPoint(bare);
        } else if (tag.EqualsNoCase("shape")) {
            Shape shape;
            bool hasTime = false;
            while (!reader.NextElement()) {
                if (reader.IsAtEnd()) break;
                const CKvString& child = reader.GetTagName();
                if (child.EqualsNoCase("time")) {
                    hasTime = ReadLeafText(reader).ToDouble(shape.time) && std::isfinite(shape.time);
                } else if (child.EqualsNoCase("point")) {
                    readPoint(shape.points);
                } else {
                    SkipModelElement(reader);
                }
            }
            if (hasTime)
                shapes.push_back(std::move(shape));
            else
                refuse(kBadContour);
        } else {
            SkipModelElement(reader);
        }
    }
    if (!bare.empty() || shapes.empty()) shapes.insert(shapes.begin(), Shape{0, std::move(bare)});
    std::stable_sort(shapes.begin(), shapes.end(), [](const Shape& a, const Shape& b) { return a.time < b.time; });
    for (std::size_t i = 1; i < shapes.size(); ++i)
        if (shapes[i].time - shapes[i - 1].time < kTolerance) refuse(kBadContour);  // two shapes at one time
    if (error) return nullptr;
    contour->m_shapes = std::move(shapes);
    contour->RebuildCurrentShape();
    return contour;
}

// ---- Editing

bool CKvMaskContour::HasSelection() const {
    for (std::size_t i = 0; i < Points().size(); ++i)
        if (m_selection.GetBit(i)) return true;
    return false;
}

void CKvMaskContour::SelectAll(bool selected) {
    m_selection = CKvHugeInteger();
    if (selected)
        for (std::size_t i = 0; i < Points().size(); ++i) m_selection.SetBit(i);
}

std::vector<SKvMaskVertex> CKvMaskContour::FeatherShapeAt(double time) const {
    return PushedOut(ShapeAt(time));
}

std::vector<SKvMaskVertex> CKvMaskContour::PushedOut(const std::vector<SKvMaskVertex>& shape) {
    const std::size_t n = shape.size();
    if (n < 2) return shape;
    double twiceArea = 0;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) twiceArea += shape[j].x * shape[i].y - shape[i].x * shape[j].y;
    // The sign of the area tells the winding, and so which side of each edge is outside.
    const double outward = twiceArea >= 0 ? 1 : -1;
    std::vector<SKvMaskVertex> feather = shape;
    for (std::size_t i = 0; i < n; ++i) {
        const SKvMaskVertex& prev = shape[(i + n - 1) % n];
        const SKvMaskVertex& next = shape[(i + 1) % n];
        const auto normal = [&](const SKvMaskVertex& a, const SKvMaskVertex& b, double& nx, double& ny) {
            const double ex = b.x - a.x, ey = b.y - a.y;
            const double length = std::hypot(ex, ey);
            nx = length > 0 ? outward * ey / length : 0;
            ny = length > 0 ? -outward * ex / length : 0;
        };
        double n1x = 0, n1y = 0, n2x = 0, n2y = 0;
        normal(prev, shape[i], n1x, n1y);
        normal(shape[i], next, n2x, n2y);
        double bx = n1x + n2x, by = n1y + n2y;
        const double length = std::hypot(bx, by);
        if (length > 0) {
            bx /= length;
            by /= length;
        }
        feather[i].x += bx * shape[i].feather;
        feather[i].y += by * shape[i].feather;
    }
    return feather;
}

namespace {

/// The squared distance of the nearest filtered point from (x, y) and its index; -1 for none.
std::ptrdiff_t NearestPoint(const std::vector<SKvMaskVertex>& inner, const std::vector<SKvMaskVertex>& outer, double x,
                            double y, int filter, double& best) {
    std::ptrdiff_t found = -1;
    for (std::size_t i = 0; i < inner.size(); ++i)
        for (int kind = 0; kind < 2; ++kind) {
            if ((kind == 0 && filter == 1) || (kind == 1 && filter == 0)) continue;
            const SKvMaskVertex& v = kind == 0 ? inner[i] : outer[i];
            const double d = (v.x - x) * (v.x - x) + (v.y - y) * (v.y - y);
            if (d < best) {
                best = d;
                found = static_cast<std::ptrdiff_t>(i);
            }
        }
    return found;
}

bool Apply(CKvHugeInteger& selection, std::size_t index, int mode) {
    const bool before = selection.GetBit(index);
    const bool after = mode == 2 ? false : mode == 3 ? !before : true;
    selection.SetBit(index, after);
    return before != after;
}

}  // namespace

bool CKvMaskContour::SelectNear(double x, double y, double radius, int mode, int filter) {
    bool changed = false;
    if (mode == 0) {
        changed = HasSelection();
        SelectAll(false);
    }
    double best = radius * radius;
    const std::ptrdiff_t found = NearestPoint(m_current, FeatherShapeAt(m_currentTime), x, y, filter, best);
    if (found >= 0) changed |= Apply(m_selection, static_cast<std::size_t>(found), mode);
    return changed;
}

void CKvMaskContour::SelectInRect(double x1, double y1, double x2, double y2, int mode, int filter) {
    const double left = std::min(x1, x2), right = std::max(x1, x2);
    const double top = std::min(y1, y2), bottom = std::max(y1, y2);
    const std::vector<SKvMaskVertex> outer = FeatherShapeAt(m_currentTime);
    const auto inside = [&](const SKvMaskVertex& v) {
        return v.x >= left && v.x <= right && v.y >= top && v.y <= bottom;
    };
    for (std::size_t i = 0; i < m_current.size(); ++i) {
        const bool hit = (filter != 1 && inside(m_current[i])) || (filter != 0 && inside(outer[i]));
        if (hit)
            (void)Apply(m_selection, i, mode);
        else if (mode == 0)
            m_selection.SetBit(i, false);
    }
}

bool CKvMaskContour::HitTestPoint(double x, double y, double radius, int filter, bool selectedOnly) const {
    if (selectedOnly && !HasSelection()) return false;
    const std::vector<SKvMaskVertex> outer = FeatherShapeAt(m_currentTime);
    for (std::size_t i = 0; i < m_current.size(); ++i) {
        if (selectedOnly && !m_selection.GetBit(i)) continue;
        std::vector<SKvMaskVertex> one{m_current[i]}, oneOuter{outer[i]};
        double best = radius * radius;
        if (NearestPoint(one, oneOuter, x, y, filter, best) >= 0) return true;
    }
    return false;
}

void CKvMaskContour::MoveSelectedPoints(double dx, double dy, bool autoKey) {
    for (std::size_t i = 0; i < Points().size(); ++i) {
        if (!m_selection.GetBit(i) || (!autoKey && !Points()[i].KeyedAt(m_currentTime))) continue;
        SKvMaskVertex v = Points()[i].At(m_currentTime, DefaultPointExponent());
        v.x += dx;
        v.y += dy;
        Points()[i].Key(v, m_currentTime);
    }
    RebuildCurrentShape();
}

void CKvMaskContour::DeleteSelected() {
    std::vector<Point> kept;
    for (std::size_t i = 0; i < Points().size(); ++i)
        if (!m_selection.GetBit(i)) kept.push_back(std::move(Points()[i]));
    Points() = std::move(kept);
    m_selection = CKvHugeInteger();
    m_handle = {};
    RebuildCurrentShape();
}

double CKvMaskContour::GetArea() const {
    const std::size_t n = m_current.size();
    if (n < 3) return 0;
    double twice = 0;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        twice += m_current[j].x * m_current[i].y - m_current[i].x * m_current[j].y;
    return std::fabs(twice) / 2;
}

bool CKvMaskContour::RandomInsidePoint(double& x, double& y, double (*random)()) const {
    const std::size_t n = m_current.size();
    if (n < 3) return false;
    double minX = m_current[0].x, maxX = minX, minY = m_current[0].y, maxY = minY;
    for (const SKvMaskVertex& v : m_current) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const double px = minX + random() * (maxX - minX);
        const double py = minY + random() * (maxY - minY);
        bool inside = false;
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const SKvMaskVertex& a = m_current[j];
            const SKvMaskVertex& b = m_current[i];
            if ((b.y > py) != (a.y > py) && px < (a.x - b.x) * (py - b.y) / (a.y - b.y) + b.x) inside = !inside;
        }
        if (inside) {
            x = px;
            y = py;
            return true;
        }
    }
    return false;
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

bool CKvMaskContour::ApplySelectionEdit(bool spline, bool smooth, bool autoKey) {
    const std::size_t n = Points().size();
    bool changed = false;
    const std::vector<SKvMaskVertex> shape = ShapeAt(m_currentTime);
    for (std::size_t i = 0; i < n; ++i) {
        if (!m_selection.GetBit(i) || (!autoKey && !Points()[i].KeyedAt(m_currentTime))) continue;
        SKvMaskVertex v = shape[i];
        if (!spline) {
            v.prevX = v.prevY = v.nextX = v.nextY = 0;
        } else {
            const auto toward = [&](std::size_t neighbour, double& tx, double& ty) {
                const double dx = shape[neighbour].x - v.x, dy = shape[neighbour].y - v.y;
                const double length = std::hypot(dx, dy);
                const double scale = length > 40 ? 20 / length : 0.5;
                tx = dx * scale;
                ty = dy * scale;
            };
            if (n > 1) {
                toward((i + n - 1) % n, v.prevX, v.prevY);
                toward((i + 1) % n, v.nextX, v.nextY);
            }
            if (smooth) {
                const double lp = std::hypot(v.prevX, v.prevY), ln = std::hypot(v.nextX, v.nextY);
                const double ax = v.prevX - v.nextX, ay = v.prevY - v.nextY;
                const double la = std::hypot(ax, ay);
                if (la > 0) {
                    v.prevX = ax / la * lp;
                    v.prevY = ay / la * lp;
                    v.nextX = -ax / la * ln;
                    v.nextY = -ay / la * ln;
                }
            }
        }
        Points()[i].Key(v, m_currentTime);
        changed = true;
    }
    RebuildCurrentShape();
    return changed;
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

void CKvMaskContour::Point::KeyFalloff(double exponentValue, double weightValue, double time) {
    exponent.SetKey(std::clamp(exponentValue, 0.0, 1.0), time);
    weight.SetKey(std::clamp(weightValue, 0.0, 1.0), time);
    falloff = true;
}

std::vector<std::size_t> CKvMaskContour::ConsideredPoints(bool selectionOnly) const {
    std::vector<std::size_t> considered;
    for (std::size_t i = 0; i < Points().size(); ++i)
        if (!selectionOnly || m_selection.GetBit(i)) considered.push_back(i);
    return considered;
}

void CKvMaskContour::GetSelectionCentre(double& exponent, double& weight, bool& differ, bool selectionOnly) const {
    const std::vector<std::size_t> considered = ConsideredPoints(selectionOnly);
    exponent = 0;
    weight = 0.5;
    differ = false;
    if (considered.empty()) return;
    double sumE = 0, sumW = 0, firstE = 0, firstW = 0;
    for (const std::size_t i : considered) {
        const SKvMaskVertex v = Points()[i].At(m_currentTime, DefaultPointExponent());
        const double e = std::clamp(v.exponent, 0.0, 1.0), w = std::clamp(v.weight, 0.0, 1.0);
        if (i == considered.front()) {
            firstE = e;
            firstW = w;
        } else if (std::fabs(e - firstE) > 1e-9 || std::fabs(w - firstW) > 1e-9) {
            differ = true;
        }
        sumE += e;
        sumW += w;
    }
    exponent = sumE / static_cast<double>(considered.size());
    weight = sumW / static_cast<double>(considered.size());
}

bool CKvMaskContour::ScaleRotateSelection(double exponent, double weight, bool selectionOnly, bool autoKey) {
    double averageE = 0, averageW = 0;
    bool differ = false;
    GetSelectionCentre(averageE, averageW, differ, selectionOnly);
    bool keyed = false;
    for (const std::size_t i : ConsideredPoints(selectionOnly)) {
        Point& point = Points()[i];
        if (!autoKey && !point.KeyedAt(m_currentTime)) continue;
        const SKvMaskVertex v = point.At(m_currentTime, DefaultPointExponent());
        // Moving the average keeps the points' differences; each value then stays within 0 to 1.
        point.KeyFalloff(std::clamp(v.exponent, 0.0, 1.0) + exponent - averageE,
                         std::clamp(v.weight, 0.0, 1.0) + weight - averageW, m_currentTime);
        keyed = true;
    }
    RebuildCurrentShape();
    return keyed;
}

// ---- Shape keyframes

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

// ---- Points on the outline and tangent handles

namespace {

struct SSplit {
    SKvMaskVertex a, point, b;  // the edge's ends with their new tangents, and the new point between
};

/// The edge from a to b cut at t; a straight edge stays straight.
SSplit SplitEdge(const SKvMaskVertex& a, const SKvMaskVertex& b, double t) {
    SSplit split{a, {}, b};
    const auto lerp = [t](double p, double q) { return p + (q - p) * t; };
    split.point.feather = lerp(a.feather, b.feather);
    split.point.exponent = lerp(a.exponent, b.exponent);
    split.point.weight = lerp(a.weight, b.weight);
    if (a.nextX == 0 && a.nextY == 0 && b.prevX == 0 && b.prevY == 0) {
        split.point.x = lerp(a.x, b.x);
        split.point.y = lerp(a.y, b.y);
        return split;
    }
    // De Casteljau on P0 = A, P1 = A + 2 A's next tangent, P2 = B + 2 B's previous tangent, P3 = B.
    const double x1 = a.x + 2 * a.nextX, y1 = a.y + 2 * a.nextY, x2 = b.x + 2 * b.prevX, y2 = b.y + 2 * b.prevY;
    const double x01 = lerp(a.x, x1), y01 = lerp(a.y, y1), x12 = lerp(x1, x2), y12 = lerp(y1, y2);
    const double x23 = lerp(x2, b.x), y23 = lerp(y2, b.y);
    const double x012 = x01 + (x12 - x01) * t, y012 = y01 + (y12 - y01) * t;
    const double x123 = x12 + (x23 - x12) * t, y123 = y12 + (y23 - y12) * t;
    split.point.x = x012 + (x123 - x012) * t;
    split.point.y = y012 + (y123 - y012) * t;
    split.a.nextX = (x01 - a.x) / 2;
    split.a.nextY = (y01 - a.y) / 2;
    split.point.prevX = (x012 - split.point.x) / 2;
    split.point.prevY = (y012 - split.point.y) / 2;
    split.point.nextX = (x123 - split.point.x) / 2;
    split.point.nextY = (y123 - split.point.y) / 2;
    split.b.prevX = (x23 - b.x) / 2;
    split.b.prevY = (y23 - b.y) / 2;
    return split;
}

}  // namespace

std::size_t CKvMaskContour::InsertPointNear(double x, double y, double radius, int /*filter*/) {
    std::vector<Point>& points = Points();
    const std::vector<SKvMaskVertex>& shape = m_current;
    const std::size_t n = shape.size();
    // The nearest place on the outline: the edge from point `edge` to the next, at parameter `at`.
    std::ptrdiff_t edge = -1;
    double at = 0, best = radius * radius;
    for (std::size_t i = 0; n >= 2 && i < n; ++i) {
        const SKvMaskVertex& a = shape[i];
        const SKvMaskVertex& b = shape[(i + 1) % n];
        const int steps = (a.nextX != 0 || a.nextY != 0 || b.prevX != 0 || b.prevY != 0) ? kCurveSteps : 1;
        SKvMaskVertex from = a;
        for (int step = 1; step <= steps; ++step) {
            const double t1 = static_cast<double>(step) / steps;
            const SKvMaskVertex to = step == steps ? b : SplitEdge(a, b, t1).point;
            const double ex = to.x - from.x, ey = to.y - from.y, length2 = ex * ex + ey * ey;
            const double u = length2 > 0 ? std::clamp(((x - from.x) * ex + (y - from.y) * ey) / length2, 0.0, 1.0) : 0;
            const double dx = from.x + u * ex - x, dy = from.y + u * ey - y, d2 = dx * dx + dy * dy;
            if (d2 < best) {
                best = d2;
                edge = static_cast<std::ptrdiff_t>(i);
                at = (step - 1 + u) / steps;
            }
            from = to;
        }
    }
    std::size_t index = points.size();
    if (edge < 0 || at <= 1e-9 || at >= 1 - 1e-9) {
        if (edge >= 0) {
            // On a point itself: that point is the one to drag.
            index = (static_cast<std::size_t>(edge) + (at >= 1 - 1e-9 ? 1 : 0)) % n;
        } else {
            Point& point = points.emplace_back();
            point.Key({x, y, n ? shape.back().feather : 0.0}, m_currentTime);
        }
    } else {
        const std::size_t a = static_cast<std::size_t>(edge), b = (a + 1) % n;
        // The new point rides the edge at every key time of the shape, and at the current time.
        std::vector<double> times{m_currentTime};
        AddKeyTimes(points, times);
        Point inserted;
        std::vector<std::pair<double, SSplit>> splits;
        for (const double time : times) {
            const SKvMaskVertex va = points[a].At(time, DefaultPointExponent());
            const SKvMaskVertex vb = points[b].At(time, DefaultPointExponent());
            splits.emplace_back(time, SplitEdge(va, vb, at));
        }
        const bool curved = points[a].spline || points[b].spline;
        for (const auto& [time, split] : splits) {
            inserted.Key(split.point, time);
            if (points[a].falloff || points[b].falloff)
                inserted.KeyFalloff(split.point.exponent, split.point.weight, time);
            if (curved) {
                points[a].Key(split.a, time);
                points[b].Key(split.b, time);
            }
        }
        index = a + 1;
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(index), std::move(inserted));
    }
    m_selection = CKvHugeInteger();
    m_selection.SetBit(index);
    m_handle = {};
    RebuildCurrentShape();
    return index;
}

bool CKvMaskContour::HitTestOutline(double x, double y, double radius, int filter) {
    m_handle = {};
    if (filter == 1) return false;  // feather points have no handles of their own
    double best = radius * radius;
    for (std::size_t i = 0; i < m_current.size(); ++i) {
        const SKvMaskVertex& v = m_current[i];
        if (!Points()[i].spline) continue;
        for (const bool next : {false, true}) {
            const double hx = v.x + 2 * (next ? v.nextX : v.prevX), hy = v.y + 2 * (next ? v.nextY : v.prevY);
            const double d2 = (hx - x) * (hx - x) + (hy - y) * (hy - y);
            if (d2 < best) {
                best = d2;
                m_handle = {static_cast<std::ptrdiff_t>(i), next};
            }
        }
    }
    return m_handle.point >= 0;
}

void CKvMaskContour::MoveSelection(double dx, double dy, bool autoKey) {
    std::vector<Point>& points = Points();
    if (m_handle.point < 0 || static_cast<std::size_t>(m_handle.point) >= points.size()) return;
    Point& point = points[static_cast<std::size_t>(m_handle.point)];
    if (!autoKey && !point.KeyedAt(m_currentTime)) return;
    SKvMaskVertex v = point.At(m_currentTime, DefaultPointExponent());
    // The handle is the point plus twice the tangent.
    (m_handle.next ? v.nextX : v.prevX) += dx / 2;
    (m_handle.next ? v.nextY : v.prevY) += dy / 2;
    point.Key(v, m_currentTime);
    RebuildCurrentShape();
}

bool CKvMaskContour::NearestOutlinePoint(double x, double y, double radius, int filter, double& outX,
                                         double& outY) const {
    const std::vector<SKvMaskVertex> inner = PolygonAt(m_currentTime);
    double best = radius * radius;
    bool found = false;
    for (const bool outer : {false, true}) {
        if ((outer && filter == 0) || (!outer && filter == 1)) continue;
        const std::vector<SKvMaskVertex> outline = outer ? PushedOut(inner) : inner;
        const std::size_t n = outline.size();
        for (std::size_t i = 0; n >= 2 && i < n; ++i) {
            const SKvMaskVertex& a = outline[i];
            const SKvMaskVertex& b = outline[(i + 1) % n];
            const double ex = b.x - a.x, ey = b.y - a.y, length2 = ex * ex + ey * ey;
            const double t = length2 > 0 ? std::clamp(((x - a.x) * ex + (y - a.y) * ey) / length2, 0.0, 1.0) : 0;
            const double px = a.x + t * ex, py = a.y + t * ey;
            const double d2 = (px - x) * (px - x) + (py - y) * (py - y);
            if (d2 <= best) {
                best = d2;
                outX = px;
                outY = py;
                found = true;
            }
        }
    }
    return found;
}

void CKvMaskContour::CopyPointsFrom(const CKvMaskContour* other) {
    if (other == this) return;
    m_shapes = other ? other->m_shapes : std::vector<Shape>{Shape{}};
    m_selection = CKvHugeInteger();
    m_handle = {};
    RebuildCurrentShape();
}

// ---- The gizmo's steps

void CKvMaskContour::MapConsidered(bool selectionOnly, bool autoKey,
                                   const std::function<CKvTransformGizmo::Vec(CKvTransformGizmo::Vec)>& position,
                                   const std::function<CKvTransformGizmo::Vec(CKvTransformGizmo::Vec)>& tangent) {
    const CKvTransformGizmo::Vec centre = m_gizmo.GetCentre();
    std::vector<Point>& points = Points();
    for (const std::size_t i : ConsideredPoints(selectionOnly)) {
        Point& point = points[i];
        if (!autoKey && !point.KeyedAt(m_currentTime)) continue;
        SKvMaskVertex v = point.At(m_currentTime, DefaultPointExponent());
        const CKvTransformGizmo::Vec moved = position({v.x - centre.x, v.y - centre.y});
        v.x = centre.x + moved.x;
        v.y = centre.y + moved.y;
        if (tangent && point.spline) {
            const CKvTransformGizmo::Vec prev = tangent({v.prevX, v.prevY}), next = tangent({v.nextX, v.nextY});
            v.prevX = prev.x;
            v.prevY = prev.y;
            v.nextX = next.x;
            v.nextY = next.y;
        }
        point.Key(v, m_currentTime);
    }
    RebuildCurrentShape();
}

void CKvMaskContour::GrowConsidered(bool selectionOnly, bool autoKey, double amount) {
    // The bisectors of the outline as it stands: a unit feather on every point gives them.
    std::vector<SKvMaskVertex> unit = m_current;
    for (SKvMaskVertex& v : unit) v.feather = 1;
    const std::vector<SKvMaskVertex> out = PushedOut(unit);
    std::vector<Point>& points = Points();
    for (const std::size_t i : ConsideredPoints(selectionOnly)) {
        Point& point = points[i];
        if (!autoKey && !point.KeyedAt(m_currentTime)) continue;
        SKvMaskVertex v = point.At(m_currentTime, DefaultPointExponent());
        v.x += (out[i].x - unit[i].x) * amount;
        v.y += (out[i].y - unit[i].y) * amount;
        point.Key(v, m_currentTime);
    }
    RebuildCurrentShape();
}

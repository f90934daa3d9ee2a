#include "grading/DrawingContour.h"

#include <algorithm>
#include <cmath>

#include "core/Environment.h"
#include "core/XMLElementLine.h"
#include "core/XMLReader.h"
#include "core/settings/ObservableSettings.h"
#include "grading/Keyframed.h"
#include "grading/ModelXml.h"

namespace {

constexpr double kTimeTolerance = CKvAnimCurve::kTimeTolerance;

/// A keyed flag's value: the spline flag counts above 1e-9, the smooth flag above 0.999999999.
constexpr double kSplineOn = 1e-9;
constexpr double kSmoothOn = 0.999999999;

[[nodiscard]] double SubdivisionThreshold(const char* key) {
    return CKvEnvironment::Instance().GetUserSettings().GetDouble(key, 0.25);
}

double Length(SKvVec2 v) {
    return std::sqrt(Dot(v, v));
}

CKvString ColourText(const std::array<float, 4>& c) {
    CKvString text;
    text.Format("%g, %g, %g, %g", static_cast<double>(c[0]), static_cast<double>(c[1]), static_cast<double>(c[2]),
                static_cast<double>(c[3]));
    return text;
}

void AddError(std::unique_ptr<CKvError>& errors, std::unique_ptr<CKvError> error) {
    if (!error) return;
    if (errors)
        errors->AddChild(std::move(error));
    else
        errors = std::move(error);
}

}  // namespace

SKvVec2 Normalised(SKvVec2 v) {
    const double length = Length(v);
    return length == 0 || length == 1 ? v : (1 / length) * v;
}

double PointSegmentDistance(SKvVec2 p, SKvVec2 a, SKvVec2 b) {
    const SKvVec2 ab = b - a;
    const double length2 = Dot(ab, ab);
    const SKvVec2 ap = p - a;
    if (length2 == 0) return Dot(ap, ap);
    const double cross = ab.x * ap.y - ab.y * ap.x;
    return cross * cross / length2;
}

bool VectorAngle(SKvVec2 a, SKvVec2 b) {
    return std::fabs(Dot(Normalised(a), Normalised(b))) > 0.999999999;
}

// ---- CKvDrawingPoint

CKvDrawingPoint::CKvDrawingPoint(SKvVec2 where, double time) : position(where) {
    for (auto& curve : m_curves) curve = CKvAnimCurve(EAnimInterpolation::CatmullRom, 0);
    StoreKey(time);
    m_curves[Spline].SetInterpolation(EAnimInterpolation::Linear);
    m_curves[Smooth].SetInterpolation(EAnimInterpolation::Linear);
}

void CKvDrawingPoint::SetCurrentTime(double time) {
    position = {m_curves[X].Evaluate(time), m_curves[Y].Evaluate(time)};
    prevTangent = {m_curves[PrevX].Evaluate(time), m_curves[PrevY].Evaluate(time)};
    nextTangent = {m_curves[NextX].Evaluate(time), m_curves[NextY].Evaluate(time)};
    spline = m_curves[Spline].Evaluate(time) > kSplineOn;
    smooth = m_curves[Smooth].Evaluate(time) > kSmoothOn;
    const int key = m_curves[X].FindKey(time, 0);
    double keyTime = 0;
    keyed = key >= 0 && m_curves[X].GetKey(key, nullptr, &keyTime) && std::fabs(keyTime - time) < kTimeTolerance;
}

void CKvDrawingPoint::StoreKey(double time) {
    const double values[kCurveCount] = {position.x,    position.y,    prevTangent.x,      prevTangent.y,
                                        nextTangent.x, nextTangent.y, spline ? 1.0 : 0.0, smooth ? 1.0 : 0.0};
    for (std::size_t c = 0; c < kCurveCount; ++c) m_curves[c].SetKey(values[c], time, true);
    keyed = true;
}

void CKvDrawingPoint::ClearKeys() {
    for (auto& curve : m_curves) curve.SetKeyCount(0);
    keyed = false;
}

double CKvDrawingPoint::FirstKeyTime() const {
    const auto keys = m_curves[X].GetKeys();
    return keys.empty() ? DBL_MAX : keys.front().time;
}

double CKvDrawingPoint::NextKeyTime(double time) const {
    for (const auto& key : m_curves[X].GetKeys())
        if (key.time >= time + kTimeTolerance) return key.time;
    return time - 1;
}

void CKvDrawingPoint::DeleteKey(double time) {
    if (m_curves[X].GetKeyCount() < 2) return;
    const int key = m_curves[X].FindKey(time, 0);
    if (key < 0) return;
    for (auto& curve : m_curves)
        if (key < curve.GetKeyCount()) curve.RemoveKey(key);
}

void CKvDrawingPoint::MoveKey(double from, double to) {
    const int key = m_curves[X].FindKey(from, 0);
    if (key < 0) return;
    for (auto& curve : m_curves)
        if (key < curve.GetKeyCount()) (void)curve.MoveKey(key, to);
}

std::uint32_t CKvDrawingPoint::GetMemoryUse() const {
    std::uint32_t bytes = 344;
    for (const auto& curve : m_curves) bytes += 32 + 40 * static_cast<std::uint32_t>(curve.GetKeyCount());
    return bytes;
}

void CKvDrawingPoint::WriteXml(CKvString& out, std::uint32_t indent) const {
    const CKvString blanks = CKvString::Repeat(' ', static_cast<int>(indent));
    const CKvString inner = CKvString::Repeat(' ', static_cast<int>(indent + 2));
    const auto pair = [&](const char* tag, std::size_t first) {
        const std::array<const CKvAnimCurve*, 2> curves{&m_curves[first], &m_curves[first + 1]};
        out += inner + "<" + tag + ">" + CKvAnimCurve::CurvesToText(curves) + "</" + tag + ">\n";
    };
    out += blanks + "<point>\n";
    pair("position", X);
    pair("prevtangent", PrevX);
    pair("nexttangent", NextX);
    out += inner + "<spline>" + m_curves[Spline].ToText() + "</spline>\n";
    out += inner + "<smooth>" + m_curves[Smooth].ToText() + "</smooth>\n";
    out += blanks + "</point>\n";
}

std::unique_ptr<CKvDrawingPoint> CKvDrawingPoint::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    if (reader.NextElement() || reader.IsAtEnd()) return nullptr;  // closed at once
    auto point = std::make_unique<CKvDrawingPoint>(SKvVec2{}, 0);
    bool hasPosition = false;
    do {
        if (reader.IsAtEnd()) break;
        const CKvString& tag = reader.GetTagName();
        const auto pairAt = [&](std::size_t first) {
            const std::array<CKvAnimCurve*, 2> curves{&point->m_curves[first], &point->m_curves[first + 1]};
            return CKvAnimCurve::ParseCurves(ReadLeafText(reader), curves);
        };
        if (tag.EqualsNoCase("position")) {
            hasPosition = pairAt(X);
        } else if (tag.EqualsNoCase("prevtangent")) {
            (void)pairAt(PrevX);
        } else if (tag.EqualsNoCase("nexttangent")) {
            (void)pairAt(NextX);
        } else if (tag.EqualsNoCase("spline")) {
            (void)point->m_curves[Spline].Parse(ReadLeafText(reader));
        } else if (tag.EqualsNoCase("smooth")) {
            (void)point->m_curves[Smooth].Parse(ReadLeafText(reader));
        } else {
            SkipModelElement(reader);
        }
    } while (!reader.NextElement());
    if (!hasPosition) {
        error = MakeModelReadError(reader,
                                   "$$$/Errors/IncompleteDrawingPointDefinition=Incomplete drawing point definition");
        return nullptr;
    }
    point->SetCurrentTime(0);
    return point;
}

// ---- CKvContour: data, keys, editing

CKvContour::CKvContour(CKvString contourName)
    : CKvContour(std::move(contourName),
                 SubdivisionThreshold("Application.OpenGLBlitter.DrawingSubdivisionThreshold")) {}

CKvContour::CKvContour(CKvString contourName, double threshold)
    : name(std::move(contourName)),
      m_threshold2(threshold * threshold),
      m_gizmo(std::make_unique<CKvContourGizmo>(*this)) {}

CKvContour::CKvContour(const CKvContour& source)
    : name(source.name),
      lineColour(source.lineColour),
      lineWeight(source.lineWeight),
      closed(source.closed),
      scaleMode(source.scaleMode),
      anchors(source.anchors),
      listener(source.listener),
      m_currentTime(source.m_currentTime),
      m_hasSelection(source.m_hasSelection),
      m_pickedNext(source.m_pickedNext),
      m_threshold2(source.m_threshold2),
      m_gizmo(std::make_unique<CKvContourGizmo>(*this)),
      m_placements(source.m_placements) {
    for (const auto& point : source.m_points) {
        m_points.push_back(std::make_unique<CKvDrawingPoint>(*point));
        if (point.get() == source.m_picked) m_picked = m_points.back().get();
    }
    m_gizmo->CopyFrom(*source.m_gizmo);
    UpdateGizmo(false);
}

void CKvContour::UpdateGizmo(bool reset) {
    m_hasSelection = false;
    if (m_points.empty()) return;
    const bool first = m_placements.empty();
    if (!first) {
        m_placements.front().centre = m_gizmo->GetCentre();
        m_placements.front().angle = m_gizmo->GetAngle();
    }
    CKvHugeInteger key;
    std::size_t selected = 0;
    SKvVec2 sumSelected, sumAll;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        sumAll = sumAll + m_points[i]->position;
        if (!m_points[i]->selected) continue;
        key.SetBit(i);
        sumSelected = sumSelected + m_points[i]->position;
        ++selected;
    }
    key.SetBit(m_points.size());
    m_hasSelection = selected > 0;
    const auto found = std::find_if(m_placements.begin(), m_placements.end(),
                                    [&](const CKvContourGizmoState& state) { return state.key == key; });
    if (found != m_placements.end()) {
        std::rotate(m_placements.begin(), found, found + 1);
    } else {
        CKvContourGizmoState state{key, m_gizmo->GetCentre(), m_gizmo->GetAngle()};
        if (reset || first) {
            const SKvVec2 mean = selected >= 2 ? (1.0 / static_cast<double>(selected)) * sumSelected
                                               : (1.0 / static_cast<double>(m_points.size())) * sumAll;
            state.centre = {mean.x, mean.y};
            state.angle = 0;
        }
        m_placements.insert(m_placements.begin(), std::move(state));
        if (m_placements.size() > 5) m_placements.pop_back();
    }
    m_gizmo->SetCentre(m_placements.front().centre, m_placements.front().angle);
}

CKvDrawingPoint& CKvContour::AppendPoint(std::unique_ptr<CKvDrawingPoint> point) {
    m_points.push_back(std::move(point));
    Invalidate();
    return *m_points.back();
}

void CKvContour::NotifyListener() const {
    if (listener) listener->Refresh();
}

void CKvContour::SetCurrentTime(double time) {
    if (std::fabs(time - m_currentTime) <= kTimeTolerance) return;
    m_currentTime = time;
    for (auto& point : m_points) point->SetCurrentTime(time);
    Invalidate();
}

void CKvContour::StoreKeys(bool selectedOnly) {
    for (auto& point : m_points)
        if (!selectedOnly || point->selected) point->StoreKey(m_currentTime);
    NotifyListener();
}

void CKvContour::ResetAnimation(bool selectedOnly) {
    for (auto& point : m_points)
        if (!selectedOnly || point->selected) {
            point->ClearKeys();
            point->StoreKey(m_currentTime);
        }
    NotifyListener();
}

double CKvContour::FirstKeyTime(bool selectedOnly) const {
    double first = DBL_MAX;
    for (const auto& point : m_points)
        if (!selectedOnly || point->selected) first = std::min(first, point->FirstKeyTime());
    return first;
}

double CKvContour::NextKeyTime(double time, bool selectedOnly) const {
    if (m_points.empty()) return DBL_MAX;
    double next = DBL_MAX;
    for (const auto& point : m_points) {
        if (selectedOnly && !point->selected) continue;
        const double t = point->NextKeyTime(time);
        if (t > time) next = std::min(next, t);
    }
    return next == DBL_MAX ? time - 1 : next;
}

void CKvContour::DeleteKeyAt(double time, bool selectedOnly) {
    for (auto& point : m_points)
        if (!selectedOnly || point->selected) {
            point->DeleteKey(time);
            point->SetCurrentTime(m_currentTime);
        }
    Invalidate();
}

void CKvContour::DeleteKeyAtCurrentTime(bool selectedOnly) {
    DeleteKeyAt(m_currentTime, selectedOnly);
    NotifyListener();
}

void CKvContour::MoveKey(double from, double to, bool selectedOnly) {
    for (auto& point : m_points)
        if (!selectedOnly || point->selected) {
            point->MoveKey(from, to);
            point->SetCurrentTime(m_currentTime);
        }
    Invalidate();
}

bool CKvContour::HasAnimation() const {
    return std::any_of(m_points.begin(), m_points.end(), [](const auto& p) { return p->HasAnimation(); });
}

bool CKvContour::HasEditablePoint() const {
    return std::any_of(m_points.begin(), m_points.end(),
                       [&](const auto& p) { return p->keyed && (!m_hasSelection || p->selected); });
}

bool CKvContour::HitPoint(SKvVec2 position, double radius, bool selectedOnly) const {
    if (selectedOnly && !m_hasSelection) return false;
    return std::any_of(m_points.begin(), m_points.end(), [&](const auto& p) {
        return (!selectedOnly || p->selected) && Length(p->position - position) < radius;
    });
}

bool CKvContour::PickHandle(SKvVec2 position, double radius) {
    double best = radius;
    CKvDrawingPoint* picked = nullptr;
    bool pickedNext = false;
    for (auto& point : m_points) {
        if (!point->spline) continue;
        const double prev = Length(point->position + point->prevTangent - position);
        const double next = Length(point->position + point->nextTangent - position);
        if (next < best && next < prev) {
            best = next;
            picked = point.get();
            pickedNext = true;
        } else if (prev < best) {
            best = prev;
            picked = point.get();
            pickedNext = false;
        }
    }
    if (!picked) return false;
    m_picked = picked;
    m_pickedNext = pickedNext;
    return true;
}

void CKvContour::DragHandle(SKvVec2 delta, bool force) {
    if (!m_picked || (!force && !m_picked->keyed)) return;
    SKvVec2& dragged = m_pickedNext ? m_picked->nextTangent : m_picked->prevTangent;
    SKvVec2& other = m_pickedNext ? m_picked->prevTangent : m_picked->nextTangent;
    dragged = dragged + delta;
    if (m_picked->smooth) other = -Length(other) * Normalised(dragged);
    Invalidate();
    m_picked->StoreKey(m_currentTime);
    if (force) NotifyListener();
}

void CKvContour::MoveSelectedPoints(SKvVec2 delta, bool force) {
    bool moved = false;
    for (auto& point : m_points)
        if (point->selected && (force || point->keyed)) {
            point->position = point->position + delta;
            point->StoreKey(m_currentTime);
            moved = true;
        }
    if (moved) {
        Invalidate();
        const CKvTransformGizmo::Vec centre = m_gizmo->GetCentre();
        m_gizmo->SetCentre({centre.x + delta.x, centre.y + delta.y}, m_gizmo->GetAngle());
    }
    if (force) NotifyListener();
}

bool CKvContour::SelectNearest(SKvVec2 position, double radius, int mode) {
    bool changed = false;
    if (mode == 0)
        for (auto& point : m_points) {
            changed |= point->selected;
            point->selected = false;
        }
    CKvDrawingPoint* nearest = nullptr;
    double best = radius;
    for (auto& point : m_points)
        if (const double d = Length(point->position - position); d < best) {
            best = d;
            nearest = point.get();
        }
    if (nearest) {
        const bool before = nearest->selected;
        nearest->selected = mode == 2 ? false : mode == 3 ? !before : true;
        changed |= nearest->selected != before;
    }
    if (changed) {
        UpdateGizmo(false);
        NotifyListener();
    }
    return changed;
}

void CKvContour::SelectInRect(SKvVec2 corner1, SKvVec2 corner2, int mode) {
    const double left = std::min(corner1.x, corner2.x), right = std::max(corner1.x, corner2.x);
    const double top = std::min(corner1.y, corner2.y), bottom = std::max(corner1.y, corner2.y);
    for (auto& point : m_points) {
        const SKvVec2 p = point->position;
        if (p.x >= left && p.x <= right && p.y >= top && p.y <= bottom)
            point->selected = mode == 2 ? false : mode == 3 ? !point->selected : true;
        else if (mode == 0)
            point->selected = false;
    }
    UpdateGizmo(false);
    NotifyListener();
}

void CKvContour::SelectAll(bool selected) {
    for (auto& point : m_points) point->selected = selected;
    UpdateGizmo(false);
    NotifyListener();
}

void CKvContour::DeleteSelected() {
    std::erase_if(m_points, [&](const auto& point) {
        if (!point->selected) return false;
        if (point.get() == m_picked) m_picked = nullptr;
        return true;
    });
    Invalidate();
    UpdateGizmo(false);
    m_hasSelection = false;
    NotifyListener();
}

void CKvContour::SetPointType(bool spline, bool smooth, bool force) {
    const std::size_t count = m_points.size();
    for (std::size_t i = 0; i < count; ++i) {
        CKvDrawingPoint& point = *m_points[i];
        if (!point.selected || (!force && !point.keyed)) continue;
        bool changed = false;
        if (spline) {
            if (!point.spline) {
                if (count == 1) {
                    point.prevTangent = {-10, 0};
                    point.nextTangent = {10, 0};
                } else {
                    const auto toward = [&](std::size_t neighbour) {
                        const SKvVec2 v = m_points[neighbour]->position - point.position;
                        const double length = Length(v);
                        return length > 40 ? (20 / length) * v : 0.5 * v;
                    };
                    point.prevTangent = toward(i == 0 ? count - 1 : i - 1);
                    point.nextTangent = toward(i + 1 == count ? 0 : i + 1);
                }
                point.spline = true;
                changed = true;
            }
            if (point.smooth != smooth) {
                point.smooth = smooth;
                if (smooth && count > 1 && !VectorAngle(point.prevTangent, point.nextTangent)) {
                    const SKvVec2 prev = point.prevTangent, next = point.nextTangent;
                    const SKvVec2 direction = Normalised(prev - next);
                    point.prevTangent = Length(prev) * direction;
                    point.nextTangent = Length(next) * Normalised(next - prev);
                }
                changed = true;
            }
        } else if (point.spline) {
            point.spline = point.smooth = false;
            point.prevTangent = point.nextTangent = {};
            changed = true;
        }
        if (changed) {
            Invalidate();
            point.StoreKey(m_currentTime);
        }
    }
    if (force) NotifyListener();
}

int CKvContour::InsertPointOnSegment(std::size_t index, double u) {
    if (index >= m_points.size() || (!closed && index + 1 == m_points.size())) return -1;
    CKvDrawingPoint& p = *m_points[index];
    CKvDrawingPoint& q = *m_points[Next(index)];
    double c = std::min(p.FirstKeyTime(), q.FirstKeyTime());
    auto inserted = std::make_unique<CKvDrawingPoint>(SKvVec2{}, c);
    CKvDrawingPoint& n = *inserted;
    m_points.insert(m_points.begin() + static_cast<std::ptrdiff_t>(index + 1), std::move(inserted));
    for (;;) {
        p.SetCurrentTime(c);
        q.SetCurrentTime(c);
        if (p.spline || q.spline) {
            const SKvVec2 p0 = p.position, p1 = p0 + 2 * p.nextTangent;
            const SKvVec2 p3 = q.position, p2 = p3 + 2 * q.prevTangent;
            const auto lerp = [u](SKvVec2 a, SKvVec2 b) { return a + u * (b - a); };
            const SKvVec2 a01 = lerp(p0, p1), a12 = lerp(p1, p2), a23 = lerp(p2, p3);
            const SKvVec2 b012 = lerp(a01, a12), b123 = lerp(a12, a23);
            const SKvVec2 curve = lerp(b012, b123);
            p.nextTangent = 0.5 * (a01 - p0);
            q.prevTangent = 0.5 * (a23 - p3);
            n.position = curve;
            n.prevTangent = 0.5 * (b012 - curve);
            n.nextTangent = 0.5 * (b123 - curve);
            n.spline = n.smooth = true;
        } else {
            n.position = p.position + u * (q.position - p.position);
            n.prevTangent = n.nextTangent = {};
            n.spline = n.smooth = false;
        }
        p.StoreKey(c);
        q.StoreKey(c);
        n.StoreKey(c);
        const double nextP = p.NextKeyTime(c), nextQ = q.NextKeyTime(c);
        const bool hasP = nextP > c - 0.5, hasQ = nextQ > c - 0.5;
        if (!hasP && !hasQ) break;
        c = hasP && hasQ ? std::min(nextP, nextQ) : hasP ? nextP : nextQ;
    }
    p.SetCurrentTime(m_currentTime);
    q.SetCurrentTime(m_currentTime);
    n.SetCurrentTime(m_currentTime);
    Invalidate();
    return static_cast<int>(index + 1);
}

std::uint32_t CKvContour::GetMemoryUse() const {
    std::uint32_t bytes = 144 + 24 * static_cast<std::uint32_t>(m_points.size()) +
                          52 * static_cast<std::uint32_t>(m_outline.size()) +
                          68 * static_cast<std::uint32_t>(m_placements.size());
    for (const auto& point : m_points) bytes += point->GetMemoryUse();
    return bytes;
}

// ---- CKvContour: XML

void CKvContour::WriteXml(CKvString& out, std::uint32_t indent) const {
    const CKvString blanks = CKvString::Repeat(' ', static_cast<int>(indent));
    out += blanks + "<contour>\n";
    out += XMLElementLine(indent + 2, CKvString("name"), name);
    out += XMLElementLine(indent + 2, CKvString("lineweight"), ModelDoubleText(lineWeight));
    out += XMLElementLine(indent + 2, CKvString("linecolor"), ColourText(lineColour));
    out += XMLElementLine(indent + 2, CKvString("scalemode"), scaleMode);
    CKvString anchorText;
    anchorText.Format("%i,%i,%i,%i", static_cast<int>(anchors[0]), static_cast<int>(anchors[1]),
                      static_cast<int>(anchors[2]), static_cast<int>(anchors[3]));
    out += XMLElementLine(indent + 2, CKvString("anchors"), anchorText);
    for (const auto& point : m_points) point->WriteXml(out, indent + 2);
    out += blanks + "</contour>\n";
}

std::unique_ptr<CKvContour> CKvContour::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& errors) {
    if (reader.NextElement() || reader.IsAtEnd()) return nullptr;  // closed at once
    auto contour = std::make_unique<CKvContour>();
    do {
        if (reader.IsAtEnd()) break;
        const CKvString& tag = reader.GetTagName();
        if (tag.EqualsNoCase("name")) {
            contour->name = ReadLeafText(reader);
        } else if (tag.EqualsNoCase("lineweight")) {
            double weight = 0;
            if (ReadLeafText(reader).ToDouble(weight, 1, 10)) contour->lineWeight = static_cast<float>(weight);
        } else if (tag.EqualsNoCase("linecolor")) {
            float rgba[4];
            if (ReadLeafText(reader).ToColorF(rgba)) std::copy(rgba, rgba + 4, contour->lineColour.begin());
        } else if (tag.EqualsNoCase("scalemode")) {
            std::uint32_t mode = 0;
            if (ReadLeafText(reader).ToUInt(mode, 0, 5)) contour->scaleMode = mode;
        } else if (tag.EqualsNoCase("anchors")) {
            std::uint32_t packed = 0;
            if (ReadLeafText(reader).ToColor(packed)) {
                const std::array<std::uint32_t, 4> bytes{packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF,
                                                         packed >> 24};
                if (std::all_of(bytes.begin(), bytes.end(), [](std::uint32_t b) { return b <= 3; }))
                    contour->anchors = bytes;
            }
        } else if (tag.EqualsNoCase("point")) {
            std::unique_ptr<CKvError> error;
            if (auto point = CKvDrawingPoint::ReadXml(reader, error))
                contour->m_points.push_back(std::move(point));
            else
                AddError(errors, std::move(error));
        } else {
            SkipModelElement(reader);
        }
    } while (!reader.NextElement());
    contour->UpdateGizmo(false);
    return contour;
}

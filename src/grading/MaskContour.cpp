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
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.feather);
}

}  // namespace

SKvMaskVertex CKvMaskContour::Point::At(double time) const {
    return {x.Evaluate(time), y.Evaluate(time), std::max(0.0, feather.Evaluate(time))};
}

void CKvMaskContour::Point::Key(const SKvMaskVertex& vertex, double time) {
    x.SetKey(vertex.x, time);
    y.SetKey(vertex.y, time);
    feather.SetKey(std::max(0.0, vertex.feather), time);
}

CKvMaskContour::CKvMaskContour(CKvString name) : m_name(std::move(name)) {}

bool CKvMaskContour::SetFalloffExponent(double exponent) {
    if (!(exponent >= 0.01 && exponent <= 100)) return false;
    m_exponent = exponent;
    return true;
}

std::size_t CKvMaskContour::AddPoint(const SKvMaskVertex& vertex, double time) {
    Point& point = m_points.emplace_back();
    point.Key(Finite(vertex) ? vertex : SKvMaskVertex{}, time);
    Refresh();
    return m_points.size() - 1;
}

bool CKvMaskContour::SetPointKey(std::size_t index, const SKvMaskVertex& vertex, double time) {
    if (index >= m_points.size() || !Finite(vertex) || !std::isfinite(time)) return false;
    m_points[index].Key(vertex, time);
    Refresh();
    return true;
}

void CKvMaskContour::RemovePoint(std::size_t index) {
    if (index >= m_points.size()) return;
    m_points.erase(m_points.begin() + static_cast<std::ptrdiff_t>(index));
    Refresh();
}

std::vector<SKvMaskVertex> CKvMaskContour::ShapeAt(double time) const {
    std::vector<SKvMaskVertex> shape;
    shape.reserve(m_points.size());
    for (const Point& point : m_points) shape.push_back(point.At(time));
    return shape;
}

void CKvMaskContour::SetCurrentTime(double time) {
    m_currentTime = time;
    Refresh();
}

std::vector<double> CKvMaskContour::KeyTimes() const {
    std::vector<double> times;
    for (const Point& point : m_points)
        for (const CKvAnimCurve* curve : {&point.x, &point.y, &point.feather})
            for (const auto& key : curve->GetKeys()) times.push_back(key.time);
    std::sort(times.begin(), times.end());
    times.erase(
        std::unique(times.begin(), times.end(), [](double a, double b) { return std::fabs(a - b) < kTolerance; }),
        times.end());
    return times;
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
    for (Point& point : m_points)
        for (CKvAnimCurve* curve : {&point.x, &point.y, &point.feather}) {
            const int key = curve->FindKey(time, 0);
            if (key >= 0 && curve->GetKeyCount() > 1) curve->RemoveKey(key);
        }
    Refresh();
}

void CKvMaskContour::MoveKeyframe(double from, double to) {
    for (Point& point : m_points)
        for (CKvAnimCurve* curve : {&point.x, &point.y, &point.feather}) {
            const int key = curve->FindKey(from, 0);
            if (key >= 0) (void)curve->MoveKey(key, to);
        }
    Refresh();
}

void CKvMaskContour::ShiftKeyframes(double delta, bool keepSingleAtZero) {
    if (keepSingleAtZero) {
        const std::vector<double> times = KeyTimes();
        if (times.size() == 1 && std::fabs(times.front()) < kTolerance) return;
    }
    for (Point& point : m_points)
        for (CKvAnimCurve* curve : {&point.x, &point.y, &point.feather}) {
            CKvAnimCurve shifted(curve->GetInterpolation(), curve->GetExtrapolation());
            for (const auto& key : curve->GetKeys()) {
                const int index = shifted.SetKey(key.value, key.time + delta, key.smooth);
                shifted.SetTangents(index, key.inTangent, key.outTangent);
            }
            *curve = shifted;
        }
    Refresh();
}

void CKvMaskContour::FreezeAt(double time) {
    for (Point& point : m_points) {
        const SKvMaskVertex vertex = point.At(time);
        point = Point{};
        point.Key(vertex, 0);
    }
    Refresh();
}

std::uint64_t CKvMaskContour::GetMemoryUse() const {
    std::uint64_t bytes = sizeof(*this) + static_cast<std::uint64_t>(m_name.GetLength());
    for (const Point& point : m_points)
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
    for (const Point& point : m_points) {
        const std::array<const CKvAnimCurve*, 2> position{&point.x, &point.y};
        out += inner + "<point>\n";
        out += XMLElementLine(indent + 4, CKvString("position"), CKvAnimCurve::CurvesToText(position));
        out += XMLElementLine(indent + 4, CKvString("feather"), point.feather.ToText());
        out += inner + "</point>\n";
    }
    out += blanks + "</contour>\n";
}

std::unique_ptr<CKvMaskContour> CKvMaskContour::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    auto contour = std::make_unique<CKvMaskContour>();
    // A fault is remembered and the element read to its end, so that the caller's reader stays in step.
    const auto refuse = [&](const char* literal) {
        if (!error) error = MakeModelReadError(reader, literal);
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
                } else {
                    SkipModelElement(reader);
                }
            }
            if (hasPosition)
                contour->m_points.push_back(std::move(point));
            else
                refuse(kBadPoint);
        } else {
            SkipModelElement(reader);
        }
    }
    if (error) return nullptr;
    contour->Refresh();
    return contour;
}

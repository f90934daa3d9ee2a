// The "contour" element: its points, their curves, and the shapes that start at later times.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/XMLElementLine.h"
#include "core/XMLReader.h"
#include "grading/MaskContour.h"
#include "grading/ModelXml.h"

namespace {

const char* const kBadPoint = "$$$/Errors/IncompleteMaskPointDefinition=Incomplete mask point definition";
const char* const kBadContour = "$$$/Errors/InvalidMaskContourDefinition=Invalid contour in mask definition";

}  // namespace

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

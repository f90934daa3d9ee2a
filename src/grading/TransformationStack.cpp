#include "grading/TransformationStack.h"

#include <algorithm>
#include <cmath>

#include "core/XMLElementLine.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/ModelXml.h"

namespace {

constexpr double kEpsilon = 1e-9;

/// "a,b,c,…" of doubles with the folder's number form.
CKvString JoinNumbers(const double* values, std::size_t count) {
    CKvString text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) text += ",";
        text += ModelDoubleText(values[i]);
    }
    return text;
}

bool SplitNumbers(const CKvString& text, std::vector<double>& values) {
    values.clear();
    CKvString rest = text;
    CKvString token;
    while (rest.NextToken(CKvString(","), token)) {
        token.Trim(CKvString(" \t\r\n"));
        double value = 0;
        if (!token.ToDouble(value)) return false;
        values.push_back(value);
    }
    return true;
}

}  // namespace

bool CKvStackGeometry::IsIdentity() const {
    for (const double v : keystone)
        if (std::fabs(v) > kEpsilon) return false;
    for (const double v : grid)
        if (std::fabs(v) > kEpsilon) return false;
    return true;
}

CKvStackGeometry CKvStackGeometry::Blend(const CKvStackGeometry& other, double t) const {
    CKvStackGeometry blended = *this;
    for (std::size_t i = 0; i < keystone.size(); ++i) blended.keystone[i] += (other.keystone[i] - keystone[i]) * t;
    if (gridColumns == other.gridColumns && gridRows == other.gridRows && grid.size() == other.grid.size())
        for (std::size_t i = 0; i < grid.size(); ++i) blended.grid[i] += (other.grid[i] - grid[i]) * t;
    return blended;
}

void CKvStackGeometry::OffsetAt(double u, double v, double& dx, double& dy) const {
    // Keystone: the corners' offsets, bilinear over the square.
    const auto bilinear = [u, v](double tl, double tr, double br, double bl) {
        return (1 - v) * ((1 - u) * tl + u * tr) + v * ((1 - u) * bl + u * br);
    };
    dx = bilinear(keystone[0], keystone[2], keystone[4], keystone[6]);
    dy = bilinear(keystone[1], keystone[3], keystone[5], keystone[7]);
    if (gridColumns < 2 || gridRows < 2 || grid.size() != 2u * gridColumns * gridRows) return;
    const double gx = std::clamp(u, 0.0, 1.0) * (gridColumns - 1);
    const double gy = std::clamp(v, 0.0, 1.0) * (gridRows - 1);
    const auto cx = std::min(static_cast<std::uint32_t>(gx), gridColumns - 2);
    const auto cy = std::min(static_cast<std::uint32_t>(gy), gridRows - 2);
    const double fx = gx - cx;
    const double fy = gy - cy;
    const auto at = [&](std::uint32_t c, std::uint32_t r, int axis) { return grid[2 * (r * gridColumns + c) + axis]; };
    for (int axis = 0; axis < 2; ++axis) {
        const double value = (1 - fy) * ((1 - fx) * at(cx, cy, axis) + fx * at(cx + 1, cy, axis)) +
                             fy * ((1 - fx) * at(cx, cy + 1, axis) + fx * at(cx + 1, cy + 1, axis));
        (axis == 0 ? dx : dy) += value;
    }
}

CKvTransformationStack::CKvTransformationStack(const CKvTransformationStack& source)
    : CKvSharedResource(source), CKvVersioned(source), m_keys(source.m_keys), m_frame(source.m_frame) {}

void CKvTransformationStack::SetKeyframe(const CKvStackGeometry& geometry) {
    const auto same = std::find_if(m_keys.begin(), m_keys.end(), [&](const CKvStackGeometry& key) {
        return std::fabs(key.time - geometry.time) <= kEpsilon;
    });
    if (same != m_keys.end()) {
        *same = geometry;
    } else {
        const auto at = std::upper_bound(m_keys.begin(), m_keys.end(), geometry.time,
                                         [](double t, const CKvStackGeometry& key) { return t < key.time; });
        m_keys.insert(at, geometry);
    }
    Touch();
}

void CKvTransformationStack::RemoveKeyframe(double time) {
    const auto removed =
        std::erase_if(m_keys, [&](const CKvStackGeometry& key) { return std::fabs(key.time - time) <= kEpsilon; });
    if (removed) Touch();
}

void CKvTransformationStack::SetFrame(double frame) {
    // Not a change of the stack: the op name names its keyframes, and every frame's render positions it anew.
    m_frame = frame;
}

CKvStackGeometry CKvTransformationStack::GetCurrentGeometry() const {
    if (m_keys.empty()) return {};
    std::size_t current = 0;
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i].time <= m_frame + kEpsilon) current = i;
    const CKvStackGeometry& from = m_keys[current];
    if (current + 1 >= m_keys.size() || m_frame <= from.time) return from;
    const CKvStackGeometry& to = m_keys[current + 1];
    return from.Blend(to, (m_frame - from.time) / (to.time - from.time));
}

bool CKvTransformationStack::IsIdentity() const {
    return GetCurrentGeometry().IsIdentity();
}

void CKvTransformationStack::PrepareRender(double reciprocalWidth, double reciprocalHeight) {
    if (m_mesh.GetRevision() != 0 && m_meshStamp == GetStamp() && m_meshFrame == m_frame &&
        m_meshReciprocal[0] == reciprocalWidth && m_meshReciprocal[1] == reciprocalHeight)
        return;
    m_meshStamp = GetStamp();
    m_meshFrame = m_frame;
    m_meshReciprocal[0] = reciprocalWidth;
    m_meshReciprocal[1] = reciprocalHeight;
    m_mesh.Clear();
    const CKvStackGeometry geometry = GetCurrentGeometry();
    const std::uint32_t steps = geometry.gridColumns >= 2 && geometry.gridRows >= 2 ? kMeshSteps : 1;
    const auto point = [&](std::uint32_t i, std::uint32_t j) {
        const double u = static_cast<double>(i) / steps;
        const double v = static_cast<double>(j) / steps;
        double dx = 0;
        double dy = 0;
        geometry.OffsetAt(u, v, dx, dy);
        return CKvWarpMesh::Point{u + dx * reciprocalWidth, v + dy * reciprocalHeight};
    };
    for (std::uint32_t j = 0; j < steps; ++j) {
        for (std::uint32_t i = 0; i < steps; ++i) {
            const CKvWarpMesh::Point p[4] = {point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)};
            const CKvWarpMesh::Point t[4] = {{static_cast<double>(i) / steps, static_cast<double>(j) / steps},
                                             {static_cast<double>(i + 1) / steps, static_cast<double>(j) / steps},
                                             {static_cast<double>(i + 1) / steps, static_cast<double>(j + 1) / steps},
                                             {static_cast<double>(i) / steps, static_cast<double>(j + 1) / steps}};
            m_mesh.AddQuad(p, t);
        }
    }
}

void CKvTransformationStack::WriteXml(CKvString& out, std::uint32_t indent) const {
    const CKvString blanks = CKvString::Repeat(' ', static_cast<int>(indent));
    for (const CKvStackGeometry& key : m_keys) {
        out += blanks + "<keyframe>\n";
        out += XMLElementLine(indent + 2, CKvString("time"), ModelDoubleText(key.time));
        out += XMLElementLine(indent + 2, CKvString("keystone"), JoinNumbers(key.keystone.data(), key.keystone.size()));
        if (key.gridColumns >= 2 && key.gridRows >= 2) {
            out += XMLElementLine(indent + 2, CKvString("gridcolumns"), key.gridColumns);
            out += XMLElementLine(indent + 2, CKvString("gridrows"), key.gridRows);
            out += XMLElementLine(indent + 2, CKvString("grid"), JoinNumbers(key.grid.data(), key.grid.size()));
        }
        out += blanks + "</keyframe>\n";
    }
}

CKvRef<CKvTransformationStack> CKvTransformationStack::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    CKvRef<CKvTransformationStack> stack = MakeRef<CKvTransformationStack>();
    const auto fail = [&]() {
        error = MakeModelReadError(reader,
                                   "$$$/Errors/InvalidKeyframeInTransformationStack=Invalid <keyframe> in "
                                   "transformation stack definition");
        return CKvRef<CKvTransformationStack>();
    };
    try {
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) break;
            if (!reader.GetTagName().EqualsNoCase("keyframe")) {
                SkipModelElement(reader);
                continue;
            }
            CKvStackGeometry key;
            std::vector<double> values;
            while (!reader.NextElement()) {
                if (reader.IsAtEnd()) break;
                const CKvString tag = reader.GetTagName();
                if (tag.EqualsNoCase("time")) {
                    if (!ReadLeafText(reader).ToDouble(key.time)) return fail();
                } else if (tag.EqualsNoCase("keystone")) {
                    if (!SplitNumbers(ReadLeafText(reader), values) || values.size() != key.keystone.size())
                        return fail();
                    std::copy(values.begin(), values.end(), key.keystone.begin());
                } else if (tag.EqualsNoCase("gridcolumns")) {
                    if (!ReadLeafText(reader).ToUInt(key.gridColumns, 2, 1024)) return fail();
                } else if (tag.EqualsNoCase("gridrows")) {
                    if (!ReadLeafText(reader).ToUInt(key.gridRows, 2, 1024)) return fail();
                } else if (tag.EqualsNoCase("grid")) {
                    if (!SplitNumbers(ReadLeafText(reader), key.grid)) return fail();
                } else {
                    SkipModelElement(reader);
                }
            }
            const bool hasGrid = key.gridColumns != 0 || key.gridRows != 0 || !key.grid.empty();
            if (hasGrid && key.grid.size() != 2ull * key.gridColumns * key.gridRows) return fail();
            stack->m_keys.push_back(std::move(key));
        }
    } catch (const CKvXMLParseError& parseError) {
        error = MakeParseErrorReport(reader, parseError);
        return nullptr;
    }
    std::stable_sort(stack->m_keys.begin(), stack->m_keys.end(),
                     [](const CKvStackGeometry& a, const CKvStackGeometry& b) { return a.time < b.time; });
    return stack;
}

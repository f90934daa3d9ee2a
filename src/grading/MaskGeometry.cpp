#include "grading/MaskGeometry.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "grading/Mask.h"

namespace {

struct Point {
    double x, y;
};

/// Cuts polygons into triangles by the even-odd rule; every vertex of the result is one of the given points or
/// a crossing of two edges.
class CTessellator {
public:
    explicit CTessellator(std::vector<Point>& out) : m_out(out) { m_tess = gluNewTess(); }
    ~CTessellator() {
        if (m_tess) gluDeleteTess(m_tess);
    }
    CTessellator(const CTessellator&) = delete;
    CTessellator& operator=(const CTessellator&) = delete;

    void Run(const std::vector<std::vector<Point>>& contours) {
        if (!m_tess) return;
        gluTessProperty(m_tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessCallback(m_tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<void (*)()>(&Begin));
        gluTessCallback(m_tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void (*)()>(&VertexOut));
        gluTessCallback(m_tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void (*)()>(&Combine));
        // An edge-flag callback makes the tessellator give separate triangles only.
        gluTessCallback(m_tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<void (*)()>(&EdgeFlag));
        gluTessBeginPolygon(m_tess, this);
        for (const auto& contour : contours) {
            if (contour.size() < 3) continue;
            gluTessBeginContour(m_tess);
            for (const Point& p : contour) {
                m_coordinates.push_back({p.x, p.y, 0});
                gluTessVertex(m_tess, m_coordinates.back().data(), m_coordinates.back().data());
            }
            gluTessEndContour(m_tess);
        }
        gluTessEndPolygon(m_tess);
    }

private:
    static void Begin(GLenum, void*) {}
    static void EdgeFlag(GLboolean, void*) {}
    static void VertexOut(void* vertex, void* self) {
        const auto* p = static_cast<const GLdouble*>(vertex);
        static_cast<CTessellator*>(self)->m_out.push_back({p[0], p[1]});
    }
    static void Combine(GLdouble coordinates[3], void* [4], GLfloat[4], void** out, void* self) {
        auto& made = static_cast<CTessellator*>(self)->m_combined;
        made.push_back({coordinates[0], coordinates[1], 0});
        *out = made.back().data();
    }

    GLUtesselator* m_tess = nullptr;
    std::vector<Point>& m_out;
    // Deques: the tessellator keeps pointers to the coordinates it is given and makes.
    std::deque<std::array<GLdouble, 3>> m_coordinates;
    std::deque<std::array<GLdouble, 3>> m_combined;
};

/// A falloff curve: the exponent and weight of `SKvMaskVertex`.
struct Falloff {
    double exponent = 0;
    double weight = 0;
};

/// Where the feather band of an edge is cut across. Within a slice the ramp runs linearly, while the coverage's
/// ramp 1 - distance / feather follows the feather's change: the error grows with the relative change of the
/// feather across a slice (and with the falloff's change), so slices are spaced for an even relative change of
/// the feather, finer where it is narrow.
struct SliceSpacing {
    static constexpr double kRelativeStep = 0.006;  // of the feather, across one slice
    static constexpr double kFalloffStep = 0.01;    // of the exponent or weight, across one slice
    static constexpr int kMostSlices = 192;

    SliceSpacing(const SKvMaskVertex& a, const SKvMaskVertex& b) : from(a.feather), to(b.feather) {
        const double high = std::max(from, to);
        // A feather that starts at nothing is cut evenly from a fiftieth of its end: the band there is thin.
        low = std::max(std::min(from, to), high / 50);
        const double falloffChange = std::max(std::fabs(b.exponent - a.exponent), std::fabs(b.weight - a.weight));
        const double forFeather = high > low ? std::log(high / low) / std::log1p(kRelativeStep) : 0;
        count =
            std::clamp(static_cast<int>(std::ceil(std::max(forFeather, falloffChange / kFalloffStep))), 1, kMostSlices);
    }
    /// The edge's parameter at the start of slice k (1 at k = count).
    [[nodiscard]] double At(int k) const {
        if (k <= 0) return 0;
        if (k >= count) return 1;
        const double high = std::max(from, to), narrow = std::min(from, to), u = double(k) / count;
        if (!(high - narrow > 1e-12)) return u;
        // The feather rises geometrically from the narrow end; its place there as a parameter from that end.
        const auto fromNarrow = [&](double v) {
            return std::clamp((low * std::pow(high / low, v) - narrow) / (high - narrow), 0.0, 1.0);
        };
        return from <= to ? fromNarrow(u) : 1 - fromNarrow(1 - u);
    }

    double from, to, low = 0;
    int count = 1;
};

/// Builds the triangles of one mask in mask units, then maps them onto the target.
class CBuilder {
public:
    CBuilder(bool inverted, double scaleX, double scaleY) : m_inverted(inverted), m_sx(scaleX), m_sy(scaleY) {}

    /// A vertex standing for `coverage` of a contour whose ramp there is `ramp` (1 on the outline, 0 at the
    /// feather's edge), and whose ramp is turned round when the contour is inverted.
    void Add(const Point& p, double ramp, bool contourInverted, const Falloff& falloff) {
        CKvMaskGeometry::Vertex v;
        v.x = p.x * m_sx;
        v.y = p.y * m_sy;
        const auto x = static_cast<float>(std::clamp(falloff.exponent, 0.0, 1.0));
        const auto y = static_cast<float>(std::clamp(falloff.weight, 0.0, 1.0));
        // The coverage c(ramp) = m (1 - (1 - ramp)^e) + (1 - m) ramp^e with m from the weight; the colour's
        // weight is c, or 1 - c = m (1 - ramp)^e + (1 - m) (1 - ramp^e) under inverted masks, which is the same
        // form with the ramp turned round and the weight 1 - y.
        const bool oneMinus = contourInverted != m_inverted;
        const auto r = static_cast<float>(ramp);
        v.colour = oneMinus ? std::array<float, 4>{x, 1.0f - y, r, 1.0f - r} : std::array<float, 4>{x, y, 1.0f - r, r};
        v.coverage = contourInverted ? 1.0 - ramp : ramp;
        m_out.triangles.push_back(v);
    }
    void Triangle(const Point& a, double ra, const Point& b, double rb, const Point& c, double rc, bool contourInverted,
                  const Falloff& falloff) {
        Add(a, ra, contourInverted, falloff);
        Add(b, rb, contourInverted, falloff);
        Add(c, rc, contourInverted, falloff);
    }

    CKvMaskGeometry m_out;

private:
    bool m_inverted;
    double m_sx, m_sy;
};

}  // namespace

std::array<float, 4> CKvMaskGeometry::BackgroundColour(bool inverted) {
    return inverted ? std::array<float, 4>{0, 0, 0, 1} : std::array<float, 4>{0, 0, 1, 0};
}

float CKvMaskGeometry::WeightOf(const std::array<float, 4>& c) {
    // In the order of the composite programs' instructions.
    const float e = c[0] * 2.0f + 1.0f;
    const float a = std::pow(c[3], e);
    const float b = 1.0f - std::pow(c[2], e);
    const float low = std::clamp(c[1] * 2.0f, 0.0f, 1.0f);
    const float high = std::clamp(c[1] * 2.0f - 1.0f, 0.0f, 1.0f);
    const float t = c[3] * low + (1.0f - c[3]) * high;
    return t * b + (1.0f - t) * a;
}

CKvMaskGeometry CKvMaskGeometry::Build(const CKvMask& mask, std::uint32_t width, std::uint32_t height, bool inverted) {
    const double refWidth = mask.GetReferenceWidth(), refHeight = mask.GetReferenceHeight();
    const double sx = refWidth > 0 && width ? width / refWidth : 1.0;
    const double sy = refHeight > 0 && height ? height / refHeight : 1.0;
    CBuilder builder(inverted, sx, sy);
    const double time = mask.GetCurrentTime();
    for (const CKvMaskContour& contour : mask.Data().contours) {
        std::vector<SKvMaskVertex> shape = contour.PolygonAt(time);
        const bool contourInverted = contour.IsInverted();
        // Drop repeated points: an edge of no length has no normal.
        std::vector<SKvMaskVertex> points;
        for (const SKvMaskVertex& v : shape)
            if (points.empty() || std::hypot(v.x - points.back().x, v.y - points.back().y) > 1e-9) points.push_back(v);
        while (points.size() > 1 &&
               std::hypot(points.front().x - points.back().x, points.front().y - points.back().y) <= 1e-9)
            points.pop_back();
        const std::size_t n = points.size();
        if (n < 3) continue;
        double area = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const SKvMaskVertex& a = points[i];
            const SKvMaskVertex& b = points[(i + 1) % n];
            area += a.x * b.y - b.x * a.y;
        }
        const double outward = area > 0 ? 1.0 : -1.0;  // y down: a positive area runs clockwise on screen
        const auto normal = [&](std::size_t i) {
            const SKvMaskVertex& a = points[i];
            const SKvMaskVertex& b = points[(i + 1) % n];
            const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
            return Point{outward * dy / length, -outward * dx / length};
        };
        std::vector<Point> outline;
        for (const SKvMaskVertex& v : points) outline.push_back({v.x, v.y});

        // The feather band: a quad on every edge and a fan round every convex corner; its outer edge.
        std::vector<Point> ring;
        for (std::size_t i = 0; i < n; ++i) {
            const SKvMaskVertex& a = points[i];
            const SKvMaskVertex& b = points[(i + 1) % n];
            const Point nl = normal(i);
            const Point pb{b.x, b.y};
            const Point oa{a.x + nl.x * a.feather, a.y + nl.y * a.feather};
            const Point ob{b.x + nl.x * b.feather, b.y + nl.y * b.feather};
            if (a.feather > 0 || b.feather > 0) {
                const SliceSpacing spacing(a, b);
                for (int k = 0; k < spacing.count; ++k) {
                    const double t0 = spacing.At(k), t1 = spacing.At(k + 1);
                    const Point p0{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
                    const Point p1{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
                    const double f0 = a.feather + (b.feather - a.feather) * t0;
                    const double f1 = a.feather + (b.feather - a.feather) * t1;
                    const Point o0{p0.x + nl.x * f0, p0.y + nl.y * f0}, o1{p1.x + nl.x * f1, p1.y + nl.y * f1};
                    // One falloff to a slice, the one at its middle along the edge.
                    const double mid = (t0 + t1) / 2;
                    const Falloff falloff{a.exponent + (b.exponent - a.exponent) * mid,
                                          a.weight + (b.weight - a.weight) * mid};
                    builder.Triangle(p0, 1, p1, 1, o1, 0, contourInverted, falloff);
                    builder.Triangle(p0, 1, o1, 0, o0, 0, contourInverted, falloff);
                }
            }
            ring.push_back(oa);
            ring.push_back(ob);
            // The corner at b, from this edge's normal to the next one's.
            const Point next = normal((i + 1) % n);
            const SKvMaskVertex& c = points[(i + 2) % n];
            const double bend = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
            const bool convex = bend * area > 0;
            const double turn = std::atan2(nl.x * next.y - nl.y * next.x, nl.x * next.x + nl.y * next.y);
            if (b.feather > 0 && convex && std::fabs(turn) > 1e-9) {
                const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(turn) / (M_PI / 64))));
                Point previous = ob;
                for (int s = 1; s <= steps; ++s) {
                    const double angle = turn * s / steps;
                    const double cosine = std::cos(angle), sine = std::sin(angle);
                    const Point dir{nl.x * cosine - nl.y * sine, nl.x * sine + nl.y * cosine};
                    const Point p{b.x + dir.x * b.feather, b.y + dir.y * b.feather};
                    builder.Triangle(pb, 1, previous, 0, p, 0, contourInverted, Falloff{b.exponent, b.weight});
                    ring.push_back(p);
                    previous = p;
                }
            }
        }

        ring.erase(std::unique(ring.begin(), ring.end(),
                               [](const Point& p, const Point& q) { return std::hypot(p.x - q.x, p.y - q.y) < 1e-9; }),
                   ring.end());
        // What the contour covers fully: its inside, or for an inverted one all that lies beyond its feather.
        std::vector<Point> filled;
        CTessellator tessellator(filled);
        if (!contourInverted) {
            tessellator.Run({outline});
        } else {
            const double left = -1, top = -1;
            const double right = (width ? width / sx : 1) + 1, bottom = (height ? height / sy : 1) + 1;
            double minX = left, minY = top, maxX = right, maxY = bottom;
            for (const Point& p : ring) {
                minX = std::min(minX, p.x - 1);
                minY = std::min(minY, p.y - 1);
                maxX = std::max(maxX, p.x + 1);
                maxY = std::max(maxY, p.y + 1);
            }
            tessellator.Run({{{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}}, ring});
        }
        for (std::size_t i = 0; i + 2 < filled.size(); i += 3)
            builder.Triangle(filled[i], contourInverted ? 0 : 1, filled[i + 1], contourInverted ? 0 : 1, filled[i + 2],
                             contourInverted ? 0 : 1, contourInverted, Falloff{});
    }
    return std::move(builder.m_out);
}

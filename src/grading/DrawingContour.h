#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/AnimCurve.h"
#include "core/Error.h"
#include "core/Rect.h"
#include "core/String.h"
#include "grading/ContourGizmo.h"
#include "grading/OverlayDrawing.h"

class CKvRasterImage;
class CKvXMLReader;
class IKvKeyframeListener;

/// A 2D point or vector in drawing coordinates (the reference picture's pixels).
struct SKvVec2 {
    double x = 0;
    double y = 0;
    friend SKvVec2 operator+(SKvVec2 a, SKvVec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend SKvVec2 operator-(SKvVec2 a, SKvVec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend SKvVec2 operator*(double s, SKvVec2 a) { return {s * a.x, s * a.y}; }
    friend bool operator==(const SKvVec2&, const SKvVec2&) = default;
};
[[nodiscard]] inline double Dot(SKvVec2 a, SKvVec2 b) {
    return a.x * b.x + a.y * b.y;
}
/// The vector scaled to length 1; left as it is when its length is 0 or 1.
[[nodiscard]] SKvVec2 Normalised(SKvVec2 v);
/// The squared distance of p from the infinite line through a and b; from a when they coincide.
[[nodiscard]] double PointSegmentDistance(SKvVec2 p, SKvVec2 a, SKvVec2 b);
/// True when the two vectors are parallel or opposite (|cos| above 0.999999999 after normalising).
[[nodiscard]] bool VectorAngle(SKvVec2 a, SKvVec2 b);

/// Where drawing coordinates land in a view (window or raster pixels): scale · P + offset, component-wise.
struct SKvContourMapping {
    SKvVec2 scale{1, 1};
    SKvVec2 offset;
    [[nodiscard]] SKvVec2 Apply(SKvVec2 p) const { return {scale.x * p.x + offset.x, scale.y * p.y + offset.y}; }
    /// The drawing point that lands at the view point; a component whose scale is 0 keeps the view's value less
    /// the offset, as nothing else lands there.
    [[nodiscard]] SKvVec2 Invert(SKvVec2 p) const {
        return {scale.x != 0 ? (p.x - offset.x) / scale.x : p.x - offset.x,
                scale.y != 0 ? (p.y - offset.y) / scale.y : p.y - offset.y};
    }
};

/// One point of a drawn contour. Every value is a keyframed curve so that the contour can move over time;
/// the plain fields hold the values at the contour's current time. A tangent is half the offset from the point
/// to its Bezier control point on that side.
class CKvDrawingPoint {
public:
    /// A corner at the position with one key at the time on every curve.
    CKvDrawingPoint(SKvVec2 position, double time);

    SKvVec2 position;
    SKvVec2 prevTangent;
    SKvVec2 nextTangent;
    bool spline = false;  ///< has tangents; without them the point is a corner of straight edges
    bool smooth = false;  ///< the two tangents stay opposite when one is dragged
    bool selected = false;
    bool keyed = true;  ///< a position key lies within 1e-9 of the current time

    void SetCurrentTime(double time);
    /// Keys the current values at the time on all eight curves.
    void StoreKey(double time);
    void ClearKeys();
    /// DBL_MAX without keys.
    [[nodiscard]] double FirstKeyTime() const;
    /// The first position key at or after time + 1e-9; time - 1 when there is none.
    [[nodiscard]] double NextKeyTime(double time) const;
    /// Removes the key at the time from every curve; the last key is never removed.
    void DeleteKey(double time);
    void MoveKey(double from, double to);
    [[nodiscard]] bool HasAnimation() const { return m_curves[0].GetKeyCount() > 1; }
    [[nodiscard]] std::uint32_t GetMemoryUse() const;
    [[nodiscard]] int KeyCount(int curve) const { return m_curves[static_cast<std::size_t>(curve)].GetKeyCount(); }

    /// The "point" element at the indent, its values bare.
    void WriteXml(CKvString& out, std::uint32_t indent) const;
    /// Reads the element whose start tag was just read. Null without error for an element that closes at once;
    /// null with "Incomplete drawing point definition" when it has no readable position.
    [[nodiscard]] static std::unique_ptr<CKvDrawingPoint> ReadXml(CKvXMLReader& reader,
                                                                  std::unique_ptr<CKvError>& error);

private:
    enum : std::size_t { X, Y, PrevX, PrevY, NextX, NextY, Spline, Smooth, kCurveCount };
    std::array<CKvAnimCurve, kCurveCount> m_curves;
};

/// A vertex of a contour's outline: where it lies and its Bezier parameter within its segment.
struct SKvOutlineVertex {
    double x = 0;
    double y = 0;
    double t = 0;
};

/// A drawn contour: an open chain of cubic Bezier points with a line colour and weight. Owns its points. The
/// outline (a polyline close enough to the curves for the screen) is cached and rebuilt after any change.
/// Selection modes: 0 replace, 1 add, 2 remove, 3 toggle. `force` edits points without a key at the current
/// time too, and tells the listener afterwards.
class CKvContour {
public:
    /// The outline's flatness in pixels is `Application.OpenGLBlitter.DrawingSubdivisionThreshold` (0.25).
    explicit CKvContour(CKvString name = CKvString());
    /// `threshold` is the outline's flatness in pixels (squared inside).
    CKvContour(CKvString name, double threshold);
    CKvContour(const CKvContour& source);
    CKvContour& operator=(const CKvContour&) = delete;

    CKvString name;
    std::array<float, 4> lineColour{1, 1, 1, 1};
    float lineWeight = 1.0f;
    bool closed = false;
    std::uint32_t scaleMode = 0;              ///< 0 to 5: how the contour fits a target of another size
    std::array<std::uint32_t, 4> anchors{};   ///< left, top, right, bottom: 0 free, 1 far border, 2 proportional
    IKvKeyframeListener* listener = nullptr;  // borrowed: the owning drawing's

    [[nodiscard]] std::size_t GetPointCount() const { return m_points.size(); }
    [[nodiscard]] CKvDrawingPoint& Point(std::size_t index) { return *m_points[index]; }
    [[nodiscard]] const CKvDrawingPoint& Point(std::size_t index) const { return *m_points[index]; }
    /// Appends a point (as built by the caller); the outline is invalidated.
    CKvDrawingPoint& AppendPoint(std::unique_ptr<CKvDrawingPoint> point);
    [[nodiscard]] double GetCurrentTime() const { return m_currentTime; }
    [[nodiscard]] bool HasSelection() const { return m_hasSelection; }

    void SetCurrentTime(double time);
    void StoreKeys(bool selectedOnly);
    void ResetAnimation(bool selectedOnly);
    [[nodiscard]] double FirstKeyTime(bool selectedOnly) const;
    /// The earliest later key time among the considered points; time - 1 when none; DBL_MAX without points.
    [[nodiscard]] double NextKeyTime(double time, bool selectedOnly) const;
    void DeleteKeyAt(double time, bool selectedOnly);
    void DeleteKeyAtCurrentTime(bool selectedOnly);
    void MoveKey(double from, double to, bool selectedOnly);
    [[nodiscard]] bool HasAnimation() const;
    [[nodiscard]] bool HasEditablePoint() const;

    [[nodiscard]] bool HitPoint(SKvVec2 position, double radius, bool selectedOnly) const;
    [[nodiscard]] bool PickHandle(SKvVec2 position, double radius);
    void DragHandle(SKvVec2 delta, bool force);
    void MoveSelectedPoints(SKvVec2 delta, bool force);
    bool SelectNearest(SKvVec2 position, double radius, int mode);
    void SelectInRect(SKvVec2 corner1, SKvVec2 corner2, int mode);
    void SelectAll(bool selected);
    void DeleteSelected();
    void SetPointType(bool spline, bool smooth, bool force);
    /// Inserts a point on the segment after point `index` at the parameter without changing the segment's
    /// shape at any key time of its ends; the new point's index, or -1 after the last point of an open contour.
    int InsertPointOnSegment(std::size_t index, double u);
    void NotifyListener() const;
    void InvalidateOutline() { m_outlineValid = false; }
    /// Recomputes the selection flag and places the gizmo for the current selection: where it last stood for
    /// the same selection (of the last five), else at the selection's mean with angle 0 when `reset` (or on
    /// first use), else where it stands.
    void UpdateGizmo(bool reset);
    [[nodiscard]] CKvContourGizmo& GetGizmo() { return *m_gizmo; }
    [[nodiscard]] const CKvContourGizmo& GetGizmo() const { return *m_gizmo; }
    [[nodiscard]] const std::vector<CKvContourGizmoState>& GetGizmoPlacements() const { return m_placements; }
    [[nodiscard]] std::uint32_t GetMemoryUse() const;

    // The outline.
    [[nodiscard]] const std::vector<SKvOutlineVertex>& GetOutline();
    /// The bounds of the outline: min x, min y, max x, max y.
    [[nodiscard]] std::array<double, 4> GetBounds();
    struct NearestOnOutline {
        SKvVec2 position;
        int point = -1;  ///< the point whose segment holds it; -1 for none
        double parameter = 0;
    };
    [[nodiscard]] NearestOnOutline FindNearestOnOutline(SKvVec2 position, double radius);
    /// Inserts a point on the outline within the radius, or appends one at the position; the new point is
    /// selected.
    void AddPoint(SKvVec2 position, double radius);
    /// S and O such that a point P lands at S·P + O on a target of the size.
    void ComputeTargetTransform(std::int32_t width, std::int32_t height, double referenceWidth, double referenceHeight,
                                SKvVec2& scale, SKvVec2& offset);
    /// The target transform onto a picture of `target` pixels, composed with a view that shows that picture in
    /// `area`. The target's offset is scaled with the view, so that the placement holds at every zoom.
    [[nodiscard]] SKvContourMapping MapToView(const CKvRect& area, SKvVec2 target, SKvVec2 reference);
    /// Every outline edge as an anti-aliased line in the line colour, `width` pixels wide, within `clip`.
    void DrawSoftware(CKvRasterImage& raster, const SKvContourMapping& mapping, double width, const CKvRect& clip);
    /// The editing handles through the mapping: a square on each point, 3 pixels from centre to edge (4 when
    /// selected), black over a light line colour and white over a dark one, red where the point has no key at the
    /// current time; a spline point's tangents as lines with a square of 2 at each end.
    [[nodiscard]] CKvOverlayDrawing BuildHandles(const SKvContourMapping& mapping) const;

    /// A contour fitted to a freehand stroke with cubic Bezier segments within the tolerance (pixels); its outline's
    /// flatness is `Application.OpenGLBlitter.MaskSubdivisionThreshold` (0.25).
    [[nodiscard]] static std::unique_ptr<CKvContour> FromStroke(const std::vector<SKvVec2>& stroke, double tolerance,
                                                                double time);

    void WriteXml(CKvString& out, std::uint32_t indent) const;
    /// Reads the element whose start tag was just read. Point faults join `errors` (the first is the root, the
    /// later ones its children) and reading goes on. Null for an element that closes at once.
    [[nodiscard]] static std::unique_ptr<CKvContour> ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& errors);

private:
    void Invalidate() { m_outlineValid = false; }
    void BuildOutline();
    /// Appends the vertices between a and b (the segment from point p to point q), in order.
    void Subdivide(std::size_t p, std::size_t q, SKvOutlineVertex a, SKvOutlineVertex b, int depth);
    [[nodiscard]] SKvVec2 SegmentPoint(std::size_t p, std::size_t q, double t) const;
    [[nodiscard]] std::size_t Next(std::size_t index) const { return index + 1 < m_points.size() ? index + 1 : 0; }
    bool FitCubicSegment(const std::vector<SKvVec2>& stroke, std::size_t first, std::size_t last, SKvVec2 left,
                         SKvVec2 right, double error, CKvDrawingPoint* endPoint);

    double m_currentTime = 0;
    std::vector<std::unique_ptr<CKvDrawingPoint>> m_points;  // in drawing order
    bool m_hasSelection = false;
    CKvDrawingPoint* m_picked = nullptr;  // the handle last picked; one of m_points
    bool m_pickedNext = false;
    bool m_outlineValid = false;
    double m_threshold2;
    std::vector<SKvOutlineVertex> m_outline;
    std::vector<std::size_t> m_outlineStart;  // per point: the index of its start vertex
    std::array<double, 4> m_bounds{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    std::unique_ptr<CKvContourGizmo> m_gizmo;        // bound to this contour
    std::vector<CKvContourGizmoState> m_placements;  // most recent first, at most 5
};

/// Weight `index` (0 to 3) of the cubic Bernstein basis at t; 0 for any other index.
[[nodiscard]] double BernsteinBasis(int index, double t);
/// The cubic Bezier through the four control points at t.
[[nodiscard]] SKvVec2 BezierPoint(const std::array<SKvVec2, 4>& control, double t);

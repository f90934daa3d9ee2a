#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/AnimCurve.h"
#include "core/Error.h"
#include "core/HugeInteger.h"
#include "core/String.h"
#include "grading/MaskContourGizmo.h"

class CKvXMLReader;

/// One point of a mask contour as it stands at one time: its position in mask units and the width of the
/// feather outside it (0: a hard edge there).
struct SKvMaskVertex {
    double x = 0;
    double y = 0;
    double feather = 0;
    /// Half the offsets to the Bezier control points before and after the point; both 0 for a corner.
    double prevX = 0;
    double prevY = 0;
    double nextX = 0;
    double nextY = 0;
    /// The falloff across the feather, as the ramp r (1 on the outline, 0 at the feather's edge) maps to
    /// coverage: with p = 2 exponent + 1, f = clamp(2 weight) and g = clamp(2 weight - 1), the coverage is
    /// m (1 - (1 - r)^p) + (1 - m) r^p where m = (f - g) r + g. Exponent 0 is linear whatever the weight; weight 0
    /// is the plain power r^p. A point without a falloff of its own has the contour's exponent and weight 0.
    double exponent = 0;
    double weight = 0;
};

/// The coverage of the falloff curve at ramp `ramp` (0 to 1) for the exponent and weight (see `SKvMaskVertex`).
[[nodiscard]] double MaskFalloffCoverage(double ramp, double exponent, double weight);

/// One closed outline of a spline mask. Its shapes (shape keyframes) each start at a time (frames from the clip
/// start) and hold until the next one starts, the first also before it; each has its own points, so the point
/// count can change from one shape to the next. Within a shape each point's position, tangents, feather width and
/// falloff is keyed and runs linearly between keys, so that a shape moves evenly from one key to the next. Two points
/// are joined by a cubic Bezier segment when either has tangents, else by a straight edge; the feather ramps from full
/// coverage on the outline to none at the feather width outside it. An inverted contour covers what lies outside it.
class CKvMaskContour {
public:
    explicit CKvMaskContour(CKvString name = CKvString());

    [[nodiscard]] const CKvString& GetName() const { return m_name; }
    void SetName(const CKvString& name) { m_name = name; }
    [[nodiscard]] bool IsInverted() const { return m_inverted; }
    void SetInverted(bool inverted) { m_inverted = inverted; }
    /// The power the feather ramp is raised to: 1 is linear, above 1 falls off faster near the outline.
    [[nodiscard]] double GetFalloffExponent() const { return m_exponent; }
    /// Refused (false) outside 0.01 to 100.
    [[nodiscard]] bool SetFalloffExponent(double exponent);

    /// The points of the shape in effect at the current time.
    [[nodiscard]] std::size_t GetPointCount() const { return CurrentShape().points.size(); }
    /// The points of the shape in effect at the time.
    [[nodiscard]] std::size_t GetPointCountAt(double time) const { return ShapeFor(time).points.size(); }
    // Point operations given a time work on the shape in effect at that time.
    /// Appends a point keyed at the time; its index.
    std::size_t AddPoint(const SKvMaskVertex& vertex, double time);
    /// Keys point `index` at the time with the values (the tangents too once the point has them, or when they
    /// are not 0); false for an index out of range or a value that is not a finite number (a negative feather is
    /// taken as 0).
    [[nodiscard]] bool SetPointKey(std::size_t index, const SKvMaskVertex& vertex, double time);
    void RemovePoint(std::size_t index);

    /// The outline at a time, every point evaluated.
    [[nodiscard]] std::vector<SKvMaskVertex> ShapeAt(double time) const;
    /// The outline at a time as a closed polygon: each curved segment cut into `kCurveSteps` straight pieces,
    /// the feather width running linearly along the segment's parameter.
    [[nodiscard]] std::vector<SKvMaskVertex> PolygonAt(double time) const;
    static constexpr int kCurveSteps = 32;
    /// Caches the outline at the time, which `CurrentShape` answers.
    void SetCurrentTime(double time);
    /// Evaluates the shape in effect at the current time again, after its points changed. Moving into another
    /// shape clears the selection, which is by index into the shape's points.
    void RebuildCurrentShape();
    [[nodiscard]] double GetCurrentTime() const { return m_currentTime; }
    [[nodiscard]] const std::vector<SKvMaskVertex>& CurrentOutline() const { return m_current; }

    /// No area of its own: fewer than two points in every shape. An inverted contour still covers what lies
    /// outside it.
    [[nodiscard]] bool HoldsNoShape() const;

    // Shape keyframes.
    [[nodiscard]] std::size_t GetShapeCount() const { return m_shapes.size(); }
    /// The start time of shape `index`, in time order.
    [[nodiscard]] double GetShapeStart(std::size_t index) const { return m_shapes[index].time; }
    /// The start of the shape after the one in effect at the current time; the largest double when none.
    [[nodiscard]] double GetShapeTime() const;
    /// Starts a new shape at the current time (in place of one that starts there) holding a preset outline in
    /// the reference size: 0 empty, 1 square, 2 circle, 3 vignette. Each point is keyed once at the current time.
    /// False for an unknown preset.
    bool SetPointPositions(int preset, double referenceWidth, double referenceHeight);
    /// Drops the animation. Without `selectionOnly`, every shape but the one in effect is removed and that one
    /// starts at time 0; the considered points (the selected ones with the flag, else all) lose their keys and are
    /// keyed once with their values at the current time.
    void AddShapeKeyframe(bool selectionOnly);
    /// Keys the considered points at the current time with their values there.
    void SyncToShapeTime(bool selectionOnly);
    /// Removes the considered points' keys at the current time (a point's last key stays).
    void SetSmooth(bool selectionOnly);
    /// A considered point has a key at the current time.
    [[nodiscard]] bool HasKeyAtCurrentTime(bool selectionOnly) const;
    /// Point `index` of the shape in effect at the time has a key there; false out of range.
    [[nodiscard]] bool IsPointKeyedAt(std::size_t index, double time) const;

    // Keyframes: the union of the shapes' start times and their points' key times.
    [[nodiscard]] bool HasKeyframes() const;
    [[nodiscard]] double FirstKeyframeTime() const;
    /// The first key time after time + 1e-9, or time - 1 when there is none.
    [[nodiscard]] double NextKeyframeTime(double time) const;
    /// Removes the keys at the time; a point's last key stays. A shape that starts at the time goes with them
    /// while another is left.
    void DeleteKeyframe(double time);
    void MoveKeyframe(double from, double to);
    /// Adds the delta to every key time; with the flag, a contour whose only key time is 0 stays as it is.
    void ShiftKeyframes(double delta, bool keepSingleAtZero);
    /// One shape at time 0 whose points each have one key holding their value at the time (a still shape).
    void FreezeAt(double time);

    [[nodiscard]] std::uint64_t GetMemoryUse() const;

    // Editing at the current time. Selection modes: 0 replace, 1 add, 2 remove, 3 toggle. Point filters: 0 the
    // outline's points, 1 their feather points (each point pushed out by its feather width along the outward
    // bisector of its edges), 2 either. `autoKey` also edits points without a key at the current time.
    [[nodiscard]] bool IsSelected(std::size_t index) const { return m_selection.GetBit(index); }
    [[nodiscard]] bool HasSelection() const;
    void SelectAll(bool selected);
    /// The nearest point of the filtered kind within the radius; true when the selection changed.
    bool SelectNear(double x, double y, double radius, int mode, int filter);
    void SelectInRect(double x1, double y1, double x2, double y2, int mode, int filter);
    /// A (selected, with the flag) point of the filtered kind lies within the radius.
    [[nodiscard]] bool HitTestPoint(double x, double y, double radius, int filter, bool selectedOnly) const;
    /// Moves the selected points (keyed at the current time, or all with `autoKey`) and keys them there.
    void MoveSelectedPoints(double dx, double dy, bool autoKey);
    void DeleteSelected();
    /// Adds a point at the position: on the nearest edge within the radius, where a curved edge is split so that
    /// the outline keeps its course (the new point takes the course at every key time of the shape, and the
    /// edge's ends are keyed there with their shortened tangents), else after the last point with the last
    /// point's feather. The new point alone is selected. Its index. `filter` is taken for the outline's points.
    std::size_t InsertPointNear(double x, double y, double radius, int filter);
    /// Finds the nearest tangent handle (a Bezier control point, the point plus twice its tangent) of a curved
    /// point within the radius and remembers it for `MoveSelection`; filter 1 (feather points) finds none.
    bool HitTestOutline(double x, double y, double radius, int filter);
    /// Moves the remembered tangent handle by the delta and keys its point at the current time (a point without
    /// a key there only with `autoKey`). Nothing without a remembered handle.
    void MoveSelection(double dx, double dy, bool autoKey);
    /// The feather point of each point at the time.
    [[nodiscard]] std::vector<SKvMaskVertex> FeatherShapeAt(double time) const;
    /// The nearest place within the radius on the outline at the current time (filter 0), on its feather's
    /// outer edge (1) or on the nearer of the two (2); false when none lies within the radius.
    [[nodiscard]] bool NearestOutlinePoint(double x, double y, double radius, int filter, double& outX,
                                           double& outY) const;
    /// Takes the other contour's shapes and points (its name, inversion and falloff stay), or none for no points.
    void CopyPointsFrom(const CKvMaskContour* other);
    /// The area the outline encloses at the current time, in square mask units.
    [[nodiscard]] double GetArea() const;
    /// A random point inside the outline (even-odd rule): up to 1000 tries over its bounding box. False with
    /// fewer than three points or when every try missed. `random` gives numbers in [0, 1).
    [[nodiscard]] bool RandomInsidePoint(double& x, double& y, double (*random)()) const;
    /// Sets the node type of the selected points keyed at the current time (all selected ones with `autoKey`):
    /// corner (spline false), spline, or smooth spline; new tangents point towards the neighbours with half
    /// their distance, at most 20 units, and a smooth point's two tangents are turned opposite. True when a
    /// point changed.
    bool ApplySelectionEdit(bool spline, bool smooth, bool autoKey);
    /// The average falloff exponent and weight (each clamped to 0 to 1) of the considered points at the current
    /// time (the selected ones with `selectionOnly`, else all), and whether the points' values differ by more than
    /// 1e-9. Exponent 0 and weight 0.5, not differing, when no point is considered.
    void GetSelectionCentre(double& exponent, double& weight, bool& differ, bool selectionOnly) const;
    /// Shifts each considered point's falloff exponent and weight by the difference between the given value and
    /// the current average, clamps each to 0 to 1 and keys it at the current time (points without a key there
    /// only with `autoKey`). True when a point was keyed.
    bool ScaleRotateSelection(double exponent, double weight, bool selectionOnly, bool autoKey);

    /// Thins the keys between the two times (both included): a key goes when, without it, every curve of its
    /// point misses its value there by less than the tolerance (mask units). The keys at the ends stay.
    void FitToBox(double from, double to, double tolerance);
    /// When the shapes in effect at the two times have the same number of points, keys every point of the one at
    /// `to` at that time with the values of its match at `from`.
    void CopyKeyframe(double from, double to);

    /// The transformation widget of the selection; the contour keeps where it stands.
    [[nodiscard]] CKvMaskContourGizmo& GetGizmo() {
        m_gizmo.Bind(*this);
        return m_gizmo;
    }
    /// The gizmo's steps. `position` maps a point's offset from the gizmo's centre, `tangent` its tangents
    /// (none: they stay); each considered point
    /// (selected with the flag, else all) keyed at the current time, or any with `autoKey`, is keyed there.
    void MapConsidered(bool selectionOnly, bool autoKey,
                       const std::function<CKvTransformGizmo::Vec(CKvTransformGizmo::Vec)>& position,
                       const std::function<CKvTransformGizmo::Vec(CKvTransformGizmo::Vec)>& tangent);
    /// Pushes each considered point out along the outward bisector of its edges by the amount (in by a negative
    /// one), keyed as for `MapConsidered`.
    void GrowConsidered(bool selectionOnly, bool autoKey, double amount);

    /// The "contour" element at the indent.
    void WriteXml(CKvString& out, std::uint32_t indent) const;
    /// Reads the "contour" element whose start tag was just read. Null with a report when a point or a value
    /// does not read; the caller's model is not touched.
    [[nodiscard]] static std::unique_ptr<CKvMaskContour> ReadXml(CKvXMLReader& reader,
                                                                 std::unique_ptr<CKvError>& error);

private:
    static constexpr double kTolerance = CKvAnimCurve::kTimeTolerance;  // time units

    struct Point {
        CKvAnimCurve x{EAnimInterpolation::Linear};
        CKvAnimCurve y{EAnimInterpolation::Linear};
        CKvAnimCurve feather{EAnimInterpolation::Linear};
        CKvAnimCurve prevX{EAnimInterpolation::Linear}, prevY{EAnimInterpolation::Linear};
        CKvAnimCurve nextX{EAnimInterpolation::Linear}, nextY{EAnimInterpolation::Linear};
        CKvAnimCurve exponent{EAnimInterpolation::Linear}, weight{EAnimInterpolation::Linear};
        bool spline = false;   // has tangent curves
        bool falloff = false;  // has a falloff of its own (exponent and weight curves)
        [[nodiscard]] std::array<CKvAnimCurve*, 9> Curves() {
            return {&x, &y, &feather, &prevX, &prevY, &nextX, &nextY, &exponent, &weight};
        }
        [[nodiscard]] std::array<const CKvAnimCurve*, 9> Curves() const {
            return {&x, &y, &feather, &prevX, &prevY, &nextX, &nextY, &exponent, &weight};
        }
        /// `contourExponent`: the falloff of a point without one of its own.
        [[nodiscard]] SKvMaskVertex At(double time, double contourExponent) const;
        [[nodiscard]] bool KeyedAt(double time) const { return x.FindKey(time, 0) >= 0; }
        void Key(const SKvMaskVertex& vertex, double time);
        /// Keys the falloff, each value clamped to 0 to 1; the point has a falloff of its own from then on.
        void KeyFalloff(double exponentValue, double weightValue, double time);
    };

    /// Adds the points' key times to `times`, then sorts them and drops repeats.
    static void AddKeyTimes(const std::vector<Point>& points, std::vector<double>& times);
    /// Each vertex pushed out by its feather width along the outward bisector of its edges.
    [[nodiscard]] static std::vector<SKvMaskVertex> PushedOut(const std::vector<SKvMaskVertex>& shape);
    /// Every distinct key time of the points, ascending.
    [[nodiscard]] std::vector<double> KeyTimes() const;
    struct Shape {
        double time = 0;
        std::vector<Point> points;
    };
    /// The shape in effect at the time: the last one starting at or before it, else the first. Never absent.
    [[nodiscard]] std::size_t ShapeIndexAt(double time) const;
    [[nodiscard]] Shape& ShapeFor(double time) { return m_shapes[ShapeIndexAt(time)]; }
    [[nodiscard]] const Shape& ShapeFor(double time) const { return m_shapes[ShapeIndexAt(time)]; }
    [[nodiscard]] const Shape& CurrentShape() const { return ShapeFor(m_currentTime); }
    /// The points that editing at the current time works on.
    [[nodiscard]] std::vector<Point>& Points() { return ShapeFor(m_currentTime).points; }
    [[nodiscard]] const std::vector<Point>& Points() const { return CurrentShape().points; }
    /// The shape starting within the tolerance of the time, or -1.
    [[nodiscard]] std::ptrdiff_t ShapeStartingAt(double time) const;
    void SortShapes();
    /// The exponent that a point without a falloff of its own has: the contour's power as 2 exponent + 1.
    [[nodiscard]] double DefaultPointExponent() const { return (m_exponent - 1) / 2; }
    /// The indices of the considered points: the selected ones with the flag, else all.
    [[nodiscard]] std::vector<std::size_t> ConsideredPoints(bool selectionOnly) const;

    CKvString m_name;
    bool m_inverted = false;
    double m_exponent = 1.0;
    double m_currentTime = 0;
    std::vector<Shape> m_shapes{Shape{}};  // by start time; at least one
    std::size_t m_currentShape = 0;        // the shape in effect at m_currentTime
    std::vector<SKvMaskVertex> m_current;  // the outline at m_currentTime
    CKvHugeInteger m_selection;            // bit i: point i of the current shape is selected
    struct Handle {
        std::ptrdiff_t point = -1;  // -1: none
        bool next = false;          // the tangent towards the next point, else the previous
    };
    Handle m_handle;              // the tangent handle that HitTestOutline found
    CKvMaskContourGizmo m_gizmo;  // bound to this contour by GetGizmo
};

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/SharedDataHolder.h"
#include "core/SharedResource.h"
#include "core/Versioned.h"
#include "grading/DrawingContour.h"
#include "grading/Keyframed.h"

class CKvXMLReader;

/// The contours of a drawing, shared by its copies until one changes. Always holds an active contour.
class CKvDrawingData : public CKvSharedResource {
public:
    /// One empty contour, active.
    CKvDrawingData();
    /// A deep copy; the copy of the active contour is active.
    CKvDrawingData(const CKvDrawingData& source);
    CKvDrawingData& operator=(const CKvDrawingData&) = delete;

    CKvString name;
    std::vector<std::unique_ptr<CKvContour>> contours;
    std::size_t active = 0;  // index into contours

    void RemoveAllContours() {
        contours.clear();
        active = 0;
    }
    [[nodiscard]] std::uint64_t GetMemoryUse() const override;

protected:
    ~CKvDrawingData() override = default;
};

/// The vector part of an annotation note: contours, one active for editing, and the freehand stroke being
/// captured. Copies share the contours until one changes (`MakeWritable` before every change); every change
/// takes a new stamp, which names it ("*draw" and the stamp). Coordinates are pixels of the reference size.
class CKvDrawing : public CKvSharedResource, public CKvVersioned, public IKvKeyframed {
public:
    CKvDrawing();
    /// A deep copy of the data (not shared), the reference size and time; an empty stroke.
    CKvDrawing(const CKvDrawing& source);
    CKvDrawing& operator=(const CKvDrawing&) = delete;

    [[nodiscard]] CKvString GetOpName() const;
    [[nodiscard]] const CKvDrawingData& Data() const { return m_data.Read(); }
    /// Copies the data when it is shared; called before every change.
    void MakeWritable();
    [[nodiscard]] CKvContour& ActiveContour();
    [[nodiscard]] const CKvContour& ActiveContour() const { return *Data().contours[Data().active]; }

    [[nodiscard]] bool IsEmpty() const;
    void SetCurrentTime(double time);
    [[nodiscard]] double GetCurrentTime() const { return m_currentTime; }
    void AddStrokePoint(SKvVec2 position);
    void ClearStroke() { m_stroke.clear(); }
    [[nodiscard]] const std::vector<SKvVec2>& GetStroke() const { return m_stroke; }
    /// With two or more captured points, appends the fitted contour and makes it active; the stroke is dropped
    /// either way.
    void FinishStroke(double tolerance);
    /// The index must name an existing contour.
    void SetActiveContour(std::size_t index);
    /// Makes the contour whose outline comes nearest the view point within `pixels` active, each contour placed in
    /// the view by its own scale mode (`CKvContour::MapToView` with the same arguments); false when none does.
    bool SelectContourAt(SKvVec2 viewPoint, double pixels, const CKvRect& area, SKvVec2 target, SKvVec2 reference);
    /// Where the active contour's points land in a view that shows a picture of `target` pixels in `area`, the
    /// drawing being in `reference` units: the display draws the editing handles by it and the editor maps the
    /// pointer back by it.
    [[nodiscard]] SKvContourMapping MapActiveToView(const CKvRect& area, SKvVec2 target, SKvVec2 reference) const;
    [[nodiscard]] std::size_t GetContourCount() const { return Data().contours.size(); }
    [[nodiscard]] bool IsActiveContour(std::size_t index) const {
        return index < GetContourCount() && Data().active == index;
    }
    [[nodiscard]] CKvString GetContourName(std::size_t index) const;
    [[nodiscard]] double GetReferenceWidth() const { return m_width; }
    [[nodiscard]] double GetReferenceHeight() const { return m_height; }
    void SetReferenceSize(double width, double height);

    // Edits of the active contour.
    void SetLineColour(const std::array<float, 4>& colour);
    [[nodiscard]] const std::array<float, 4>& GetLineColour() const { return ActiveContour().lineColour; }
    void SetLineWeight(float weight);
    [[nodiscard]] float GetLineWeight() const { return ActiveContour().lineWeight; }
    void DeleteSelected();
    void MoveSelectedPoints(SKvVec2 delta, bool force);
    void DragHandle(SKvVec2 delta, bool force);
    void SelectAll() { ActiveContour().SelectAll(true); }
    void DeselectAll() { ActiveContour().SelectAll(false); }
    [[nodiscard]] bool HasSelection() const { return ActiveContour().HasSelection(); }

    // The active contour's gizmo, for the annotation editor. Points are in picture units; the view scale is one
    // picture unit's size on screen.
    /// False while the transformation widget is off.
    [[nodiscard]] bool IsOverGizmo(SKvVec2 point, SKvVec2 viewScale) const;
    /// While the widget is on: the gizmo records the handle under the point.
    void BeginGizmoDrag(SKvVec2 point, SKvVec2 viewScale);
    /// One pointer step of the drag (`silent`: Alt held), on the selected points when there are any; `force` also
    /// moves points without a key at the current time.
    void GizmoHandleDrag(SKvVec2 point, bool silent, bool force);
    /// One numeric step of the gizmo (its command kinds and values).
    void GizmoApplyDrag(std::int32_t kind, double a, double b, bool silent, bool force);

    /// The content at indentation + 2: with `withSize` "width" and "height", every contour that has points and
    /// "activecontour" (its index among the written contours).
    void WriteXml(CKvString& out, std::uint32_t indent, bool withSize) const;
    /// Reads the element whose start tag was just read. Null when it holds no contour (the caller keeps its own
    /// drawing); point faults join `errors`.
    [[nodiscard]] static CKvRef<CKvDrawing> ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& errors);

    [[nodiscard]] std::uint64_t GetMemoryUse() const override { return 184 + Data().GetMemoryUse(); }

    // IKvKeyframed
    [[nodiscard]] CKvRef<CKvSharedResource> GetSharedData() const override { return m_data.GetSharedData(); }
    [[nodiscard]] bool SetSharedData(const CKvRef<CKvSharedResource>& payload) override;
    [[nodiscard]] bool HasKeyframes() const override;
    [[nodiscard]] double FirstKeyframeTime(int* kind) const override;
    [[nodiscard]] double NextKeyframeTime(double time, int* kind) const override;
    void DeleteKeyframe(double time) override;
    void MoveKeyframe(double from, double to) override;
    void SetListener(IKvKeyframeListener* listener) override;
    [[nodiscard]] IKvKeyframeListener* GetListener() const override { return m_listener; }

protected:
    ~CKvDrawing() override = default;

private:
    CKvSharedDataHolder<CKvDrawingData> m_data;
    double m_width = 0;
    double m_height = 0;
    double m_currentTime = 0;
    std::vector<SKvVec2> m_stroke;
    IKvKeyframeListener* m_listener = nullptr;  // borrowed
};

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/SharedDataHolder.h"
#include "core/SharedResource.h"
#include "core/String.h"
#include "core/Versioned.h"
#include "core/settings/SettingsObject.h"
#include "grading/Keyframed.h"
#include "grading/MaskContour.h"

class CKvXMLReader;
class IKvLookMaskIO;

/// What the copies of one mask share until one of them is edited: its name, its contours and the contour that
/// the editor works on.
class CKvMaskData : public CKvSharedResource {
public:
    CKvMaskData() { AddTypeId<CKvMaskData>(); }
    /// A deep copy: the name and every contour.
    CKvMaskData(const CKvMaskData& source);
    CKvMaskData& operator=(const CKvMaskData&) = delete;

    CKvString name;
    std::vector<CKvMaskContour> contours;
    std::int32_t activeContour = -1;  // -1: none

    /// The bytes of the contours, divided among the holders.
    [[nodiscard]] std::uint64_t GetMemoryUse() const override;

protected:
    ~CKvMaskData() override = default;
};

/// A spline mask: contours whose union is the region a layer applies to, feathered at the edges. Reference
/// counted; copies share the data until one is edited (copy on write), and every edit draws a new stamp, which
/// names the mask in the composition string ("*mask" and the stamp). Not thread-safe: its owner guards it.
class CKvMask : public CKvSharedResource,
                public CKvVersioned,
                public IKvKeyframed,
                public IKvSettingsObject,
                public IKvSettingsObjectFactory {
public:
    CKvMask();
    /// Shares the source's data until one of them is edited.
    CKvMask(const CKvMask& source);
    CKvMask& operator=(const CKvMask&) = delete;

    [[nodiscard]] CKvString GetOpName() const;
    [[nodiscard]] const CKvMaskData& Data() const { return m_data.Read(); }
    /// The data for a change: made private first; the mask takes a new stamp.
    [[nodiscard]] CKvMaskData& Edit();
    /// Copies the data when another holder shares it.
    void MakeUnique();
    /// The active contour for a change of its shape: the data made private, a new stamp, and a first contour made
    /// active when the mask has none (an empty mask has nothing to edit otherwise).
    [[nodiscard]] CKvMaskContour& EditActiveContour();
    /// The active contour for what changes no coverage (its selection, its editing time): the data made private
    /// without a new stamp. Null when the mask has no active contour.
    [[nodiscard]] CKvMaskContour* GetEditingContour();
    /// New empty data, no active contour, the reference size unset; tells the listener.
    void Clear();
    /// Lets go of this mask's data and takes an unshared deep copy of the other's.
    void CopyFrom(const CKvMask& other);

    [[nodiscard]] const CKvString& GetName() const { return Data().name; }
    void SetName(const CKvString& name) { Edit().name = name; }
    /// The size, in mask units, of the picture the contours were drawn on; 0 for unset (mask units are the
    /// picture's pixels then).
    [[nodiscard]] double GetReferenceWidth() const { return m_referenceWidth; }
    [[nodiscard]] double GetReferenceHeight() const { return m_referenceHeight; }
    void SetReferenceSize(double width, double height);

    /// No effective shape: no contour is inverted and each holds at most one point, or there is none.
    [[nodiscard]] bool IsEmpty() const;
    /// No effective shape at the time (frames from the clip start), whatever time the mask is evaluated at: what
    /// a frame's picture asks of it.
    [[nodiscard]] bool IsEmptyAt(double time) const;
    /// No shape at any time: no contour is inverted and every shape of each holds at most one point. What a
    /// file keeps: a mask that is empty only at the time it is evaluated at still has its keyframes.
    [[nodiscard]] bool HoldsNoShape() const;

    /// Evaluates every contour at the mask time (frames from the clip start).
    void SetCurrentTime(double time);
    [[nodiscard]] double GetCurrentTime() const { return m_currentTime; }
    /// Adds the delta to every contour's key times; with the flag, a contour keyed only at 0 stays.
    void ShiftKeyframes(double delta, bool keepSingleAtZero);

    /// Sets the node type of the active contour's selected points (`CKvMaskContour::ApplySelectionEdit`).
    bool ApplySelectionEdit(bool spline, bool smooth, bool autoKey);
    /// Thins the keys of the active contour between the two times (`CKvMaskContour::FitToBox`).
    void FitToBox(double from, double to, double tolerance);
    /// Deletes the selected points of the active contour.
    void DeleteSelected();
    /// On the active contour, keys every point keyed at `from` at `to` with its values at `from`.
    void CopyKeyframe(double from, double to);
    /// The nearest place on the active contour's outline (filter 0), its feather's outer edge (1) or either (2)
    /// within the radius in mask units; false without an active contour or when none lies within the radius.
    [[nodiscard]] bool TransformPoint(double x, double y, double radius, int filter, double& outX, double& outY) const;

    /// The content at the indent: "name", "activecontour", "width", "height" and the contours. With `full` every
    /// key is written; without it each contour's shape at the current time as one key at time 0 (a still mask,
    /// as a look keeps it).
    void WriteXml(CKvString& out, std::uint32_t indent, bool full) const;
    /// Reads the content of the element whose start tag was just read, through its end tag. Null with a report
    /// when anything in it does not read.
    [[nodiscard]] static CKvRef<CKvMask> ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error);

    // The settings object: a "Mask" element with the full content.
    void WriteXml(CKvString& out, std::uint32_t indent) const override;
    [[nodiscard]] CKvSettingsObjectPtr Clone() const override;
    void Release() override { CKvSharedObject::Release(); }
    [[nodiscard]] CKvSettingsObjectPtr CreateFromXml(CKvXMLReader& reader) override;

    /// The reader and writer of a look's "mask" element.
    [[nodiscard]] static IKvLookMaskIO& LookIO();

    [[nodiscard]] std::uint64_t GetMemoryUse() const override { return Data().GetMemoryUse(); }

    // IKvKeyframed: the shared data is the mask data.
    [[nodiscard]] CKvRef<CKvSharedResource> GetSharedData() const override { return m_data.GetSharedData(); }
    [[nodiscard]] bool SetSharedData(const CKvRef<CKvSharedResource>& payload) override;
    [[nodiscard]] bool HasKeyframes() const override;
    [[nodiscard]] double FirstKeyframeTime(int* kind) const override;
    [[nodiscard]] double NextKeyframeTime(double time, int* kind) const override;
    void DeleteKeyframe(double time) override;
    void MoveKeyframe(double from, double to) override;
    void SetListener(IKvKeyframeListener* listener) override { m_listener = listener; }
    [[nodiscard]] IKvKeyframeListener* GetListener() const override { return m_listener; }

protected:
    ~CKvMask() override = default;

private:
    void Changed(bool tellListener);

    CKvSharedDataHolder<CKvMaskData> m_data;
    double m_referenceWidth = 0;
    double m_referenceHeight = 0;
    double m_currentTime = 0;
    IKvKeyframeListener* m_listener = nullptr;  // borrowed
};

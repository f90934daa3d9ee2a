#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/SharedResource.h"
#include "grading/Grading.h"
#include "grading/Keyframed.h"

class CKvXMLReader;

/// The keyframes of a clip's grading in time order, positioned at one frame: the grading in effect there, the
/// next one while a tween blends towards it, and the blend factor. The payload that copies of a keyframed
/// grading share until one of them changes it.
class CKvGradingKeyframes : public CKvSharedResource {
public:
    CKvGradingKeyframes() { AddTypeId<CKvGradingKeyframes>(); }
    /// A deep copy (each grading copied, which shares its layers), positioned at the source's frame.
    [[nodiscard]] CKvRef<CKvGradingKeyframes> Clone() const;
    [[nodiscard]] std::uint64_t GetMemoryUse() const override;

    [[nodiscard]] std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_keys.size()); }
    [[nodiscard]] CKvGrading* GetAt(std::uint32_t index) const {
        return index < m_keys.size() ? m_keys[index].Get() : nullptr;
    }
    /// Inserts in time order (after keyframes of the same time); the index.
    std::uint32_t Append(CKvRef<CKvGrading> grading);
    void RemoveAt(std::uint32_t index);
    void Clear();
    /// Re-sorts after times changed.
    void Sort();

    /// Positions at a frame: the last keyframe at or before it (else the first) is current; when the keyframe
    /// after it has its tween flag, the blend towards it runs from 0 at the current keyframe to 1 at that one,
    /// shaped by the current keyframe's ease out and the next one's ease in.
    void SetFrame(double frame);
    [[nodiscard]] double GetFrame() const { return m_frame; }
    [[nodiscard]] std::int32_t GetCurrentIndex() const { return m_current; }
    [[nodiscard]] CKvGrading* GetCurrent() const { return GetAt(static_cast<std::uint32_t>(m_current)); }
    /// Null unless a tween blends towards it.
    [[nodiscard]] CKvGrading* GetNext() const { return m_next; }
    [[nodiscard]] double GetBlend() const { return m_blend; }
    /// Replaces the current keyframe's grading, keeping its time; appends when there is none.
    void SetGradingAtCurrent(CKvRef<CKvGrading> grading);
    /// Re-evaluates at the cached frame.
    void Refresh();

    CKvString name;

protected:
    ~CKvGradingKeyframes() override = default;

private:
    std::vector<CKvRef<CKvGrading>> m_keys;  // by time
    double m_frame = 0;
    std::int32_t m_current = 0;
    CKvGrading* m_next = nullptr;  // borrowed from m_keys
    double m_blend = 0;
};

/// The blend factor between two keyframes at fraction `u` of the way: a cubic from 0 to 1 whose inner control
/// points are (1 - easeOut) / 3 and 1 - (1 - easeIn) / 3; linear when both eases are 0.
[[nodiscard]] double EaseBlend(double u, double easeOut, double easeIn);

/// The grading of a clip or a reel: its keyframes (shared until one side changes) and a name. Reference
/// counted. When it is destroyed, `KeyframedGradingListeners` hear of it.
class CKvKeyframedGrading : public CKvSharedResource, public IKvKeyframed {
public:
    /// One keyframe holding the grading, or a new empty grading when none is given.
    explicit CKvKeyframedGrading(CKvRef<CKvGrading> initial = nullptr);
    /// Shares the source's keyframes.
    CKvKeyframedGrading(const CKvKeyframedGrading& source);
    CKvKeyframedGrading& operator=(const CKvKeyframedGrading&) = delete;

    [[nodiscard]] const CKvGradingKeyframes& GetKeyframes() const { return *m_keys; }
    /// The keyframes for changing, copied first when shared (the listener stays).
    CKvGradingKeyframes& MakeUnique();
    /// A new, unshared deep copy of the other's keyframes, positioned at the other's frame.
    void CopyFrom(const CKvKeyframedGrading& other);
    /// One keyframe with a new empty grading.
    void Reset();

    [[nodiscard]] const CKvString& GetName() const { return m_keys->name; }
    void SetName(const CKvString& name);
    [[nodiscard]] CKvGrading* GetCurrentGrading() const { return m_keys->GetCurrent(); }
    /// Positions the keyframes at the frame; shared keyframes are made private first.
    void SetFrame(double frame);
    void Refresh();

    /// Adds delta to every keyframe time; with `keepSingleAtZero` a lone keyframe at 0 stays.
    void ShiftKeyframes(double delta, bool keepSingleAtZero);
    [[nodiscard]] bool AnyLayerOutputsAlpha() const;
    [[nodiscard]] bool IsAtKeyframe() const;
    /// At a keyframe inverts its tween flag; elsewhere inserts a copy of the grading in effect at the frame.
    void ToggleKeyframe();
    void DeleteCurrentKeyframe();

    /// "name" and one "keyframe" block per keyframe, at the indent.
    void WriteXml(CKvString& out, std::uint32_t indent) const;
    /// Reads one "keyframe" element (its start tag just read) and adds it. False with a report on failure.
    [[nodiscard]] bool ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error);

    // IKvKeyframed.
    [[nodiscard]] CKvRef<CKvSharedResource> GetSharedData() const override { return m_keys; }
    [[nodiscard]] bool SetSharedData(const CKvRef<CKvSharedResource>& payload) override;
    [[nodiscard]] bool HasKeyframes() const override { return m_keys->GetCount() > 0; }
    [[nodiscard]] double FirstKeyframeTime(int* kind) const override;
    [[nodiscard]] double NextKeyframeTime(double time, int* kind) const override;
    void DeleteKeyframe(double time) override;
    void MoveKeyframe(double from, double to) override;
    /// The listener belongs to this object, not to its keyframes: copies and undo states start without one.
    void SetListener(IKvKeyframeListener* listener) override { m_listener = listener; }
    [[nodiscard]] IKvKeyframeListener* GetListener() const override { return m_listener; }

    [[nodiscard]] std::uint64_t GetMemoryUse() const override { return m_keys->GetMemoryUse(); }

protected:
    ~CKvKeyframedGrading() override;

private:
    [[nodiscard]] std::int32_t FindKeyframe(double time) const;
    /// Re-evaluates the keyframes at their frame and tells the listener.
    void RefreshKeys(CKvGradingKeyframes& keys);

    CKvRef<CKvGradingKeyframes> m_keys;         // never null
    IKvKeyframeListener* m_listener = nullptr;  // borrowed
};

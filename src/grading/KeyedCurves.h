#pragma once

#include <cstdint>
#include <vector>

#include "core/AnimCurve.h"
#include "core/SharedDataHolder.h"

/// What copies of one set of keyed curves share until one of them changes: the curves.
class CKvKeyedCurveSet : public CKvSharedResource {
public:
    explicit CKvKeyedCurveSet(std::uint32_t count = 0) : curves(count) { AddTypeId<CKvKeyedCurveSet>(); }
    CKvKeyedCurveSet(const CKvKeyedCurveSet& source) : CKvSharedResource(), curves(source.curves) {
        AddTypeId<CKvKeyedCurveSet>();
    }
    CKvKeyedCurveSet& operator=(const CKvKeyedCurveSet&) = delete;

    std::vector<CKvAnimCurve> curves;

protected:
    ~CKvKeyedCurveSet() override = default;
};

/// Curves keyed together (pan and scan, floating window), with the time an editor stands at. The keys of the
/// first curve are the keyframes: the editors key every curve at once, so all curves share those times.
/// Copies share the curves until one of them changes (copy on write); the time is each copy's own.
class CKvKeyedCurves {
public:
    explicit CKvKeyedCurves(std::uint32_t count) : m_data(MakeRef<CKvKeyedCurveSet>(count)) {}

    [[nodiscard]] std::uint32_t GetCount() const { return static_cast<std::uint32_t>(Curves().size()); }
    /// The curve for a change: the curves are copied first when another copy shares them.
    [[nodiscard]] CKvAnimCurve& Curve(std::uint32_t index) { return m_data.Write().curves[index]; }
    [[nodiscard]] const CKvAnimCurve& Curve(std::uint32_t index) const { return Curves()[index]; }
    [[nodiscard]] double Evaluate(std::uint32_t curve, double time) const { return Curves()[curve].Evaluate(time); }
    /// The shared curves, with a reference for the caller: copies that share them give the same object.
    [[nodiscard]] CKvRef<CKvSharedResource> GetSharedData() const { return m_data.GetSharedData(); }

    [[nodiscard]] double GetCurrentTime() const { return m_time; }
    [[nodiscard]] bool IsAtKeyframe() const { return m_atKeyframe; }
    /// Stores a time that differs by more than 1e-9; the at-keyframe flag follows the first curve's keys.
    void SetCurrentTime(double time);
    /// Every curve keyed at the time with `values` (one per curve).
    void SetKeys(const std::vector<double>& values, double time, bool smooth);
    /// Sets (or inserts) the curve's key at the current time.
    void SetValueAtCurrent(std::uint32_t curve, double value);
    /// At a keyframe its keys flip their smooth flag (the first curve's decides); elsewhere keys with the
    /// current values are inserted, not smooth.
    void ToggleKeyframe();
    /// With at least two keyframes, removes the keys at the current time.
    void DeleteCurrentKeyframe();
    /// Each curve reduced to one key at the first keyframe's time, holding its value at the current time.
    void SetFirstKeyFromCurrent();
    /// The time of the first curve's key at or before the current time, unless the key after it is smooth.
    [[nodiscard]] bool GetHoldStart(double& time) const;

    [[nodiscard]] bool HasKeyframes() const;
    /// Adds the delta to every key time; with `keepSingleAtZero` a lone keyframe at 0 stays.
    void ShiftKeyframes(double delta, bool keepSingleAtZero);
    [[nodiscard]] double FirstKeyframeTime(int* kind) const;
    [[nodiscard]] double NextKeyframeTime(double time, int* kind) const;
    void DeleteKeyframe(double time);
    void MoveKeyframe(double from, double to);
    void NegateCurve(std::uint32_t curve);
    /// Works the at-keyframe flag out again after the keys were replaced.
    void UpdateAtKeyframe();

private:
    [[nodiscard]] const std::vector<CKvAnimCurve>& Curves() const { return m_data.Read().curves; }
    [[nodiscard]] std::vector<CKvAnimCurve>& EditCurves() { return m_data.Write().curves; }

    CKvSharedDataHolder<CKvKeyedCurveSet> m_data;
    double m_time = 0;
    bool m_atKeyframe = false;
};

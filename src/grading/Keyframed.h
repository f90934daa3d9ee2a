#pragma once

#include "core/SharedDataHolder.h"

/// Told by a keyframed object when its keyframes change; the editors also ask it whether keyframes are
/// selected and let it delete them. What it does with that is its owner's matter.
class IKvKeyframeListener {
public:
    virtual ~IKvKeyframeListener() = default;
    virtual void Refresh() = 0;
    [[nodiscard]] virtual bool HasSelection() = 0;
    virtual void DeleteSelected() = 0;
};

/// The kinds of keyframe that `FirstKeyframeTime` and `NextKeyframeTime` report.
enum class EKeyframeKind : int {
    Interpolated = 0,  ///< interpolates from the previous keyframe (grading: tween; pan and scan: smooth)
    Held = 1,          ///< starts a hold
};

/// A clip attribute with keyframes (a keyframed grading, a mask, a pan and scan). Times are frames from the
/// clip start, as doubles; two times within 1e-9 are one.
class IKvKeyframed : public IKvSharedDataHolder {
public:
    [[nodiscard]] virtual bool HasKeyframes() const = 0;
    /// The first keyframe's time, the largest double when there is none (`kind` then stays as it was).
    [[nodiscard]] virtual double FirstKeyframeTime(int* kind) const = 0;
    /// The first keyframe after time + 1e-9, or time - 1 when there is none.
    [[nodiscard]] virtual double NextKeyframeTime(double time, int* kind) const = 0;
    virtual void DeleteKeyframe(double time) = 0;
    virtual void MoveKeyframe(double from, double to) = 0;
    virtual void SetListener(IKvKeyframeListener* listener) = 0;
    [[nodiscard]] virtual IKvKeyframeListener* GetListener() const = 0;
};

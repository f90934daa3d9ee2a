#pragma once

#include "grading/KeyframedGrading.h"
#include "timeline/clips/MaskHolder.h"

class CKvClip;
class CKvLookHolder;

/// Told of every look holder that comes into existence and of every one that goes, on the thread that builds or
/// destroys it: the timeline editor's grading precache collects the gradings that a load brings this way.
class IKvLookHolderObserver {
public:
    virtual ~IKvLookHolderObserver() = default;
    /// Once the holder itself is built; the clip around it is not yet, so `GetClip` must wait until later.
    virtual void OnLookHolderCreated(CKvLookHolder& holder) = 0;
    /// Before the holder lets its grading go; the clip around it is gone already.
    virtual void OnLookHolderDestroyed(CKvLookHolder& holder) = 0;
};

/// Gives a clip a keyframed grading besides its mask; the shot and the grading clip are look holders.
class CKvLookHolder : public CKvMaskHolder {
public:
    /// Holds the grading (a new one with a single empty grading when null) and the mask.
    CKvLookHolder(CKvRef<CKvKeyframedGrading> grading, CKvRef<CKvMask> mask);
    /// Shares the grading and the mask with `share`, else deep-copies the grading.
    CKvLookHolder(const CKvLookHolder& source, bool share);
    ~CKvLookHolder() override;

    /// The process-wide observers of look holders' lives; the owner removes its observer before it goes.
    static void AddLifetimeObserver(IKvLookHolderObserver* observer);
    static void RemoveLifetimeObserver(IKvLookHolderObserver* observer);

    /// The keyframed grading's name, or "Untitled grading" for an unnamed one; names nothing.
    [[nodiscard]] CKvString GetName() override;
    void SetName(const CKvString& name) override;
    /// Makes the grading and the mask private for an edit; returns the mask.
    CKvMask* GetWritableMask() override;
    /// Replaces the grading of the current keyframe.
    virtual void SetGrading(CKvRef<CKvGrading> grading);
    [[nodiscard]] virtual CKvClip* GetClip() = 0;

    [[nodiscard]] CKvKeyframedGrading& GetKeyframedGrading() const { return *m_grading; }
    /// The grading in force at the keyframes' frame, or the timeline's preview replacement for it.
    [[nodiscard]] CKvGrading* GetCurrentGrading() const;
    /// The grading blended towards, null when none; replaced the same way.
    [[nodiscard]] CKvGrading* GetNextGrading() const;
    /// The op name of the next grading (without replacement); empty when there is none.
    [[nodiscard]] CKvString GetNextGradingOpName() const;

    /// The grading term shared by shots and grading clips: "|"-joined mask and grading op names, with a
    /// "*push|" ... "|*pop|" ... "|*fade x" blend between two keyframes. Empty when the look is neutral. The mask
    /// takes part when it has a shape at `maskTime`, the frame's time from the clip start.
    [[nodiscard]] CKvString BuildLookTerm(double maskTime) const;

protected:
    CKvRef<CKvKeyframedGrading> m_grading;  // never null
};

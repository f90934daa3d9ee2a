#pragma once

#include "core/SharedObject.h"
#include "core/String.h"
#include "grading/Mask.h"

class IKvTrackTimeline;

/// Gives a clip a spline mask, shared with copies until one of them edits it.
class CKvMaskHolder {
public:
    /// Holds the mask, or a new empty one when null.
    explicit CKvMaskHolder(CKvRef<CKvMask> mask);
    /// Shares the source's mask object with `share`, else a new one that shares its data until an edit.
    CKvMaskHolder(const CKvMaskHolder& source, bool share);
    virtual ~CKvMaskHolder() = default;
    CKvMaskHolder& operator=(const CKvMaskHolder&) = delete;

    /// The mask's name, or "Untitled mask" for an unnamed one; names nothing, as `GetNameOrDefault`.
    [[nodiscard]] virtual CKvString GetName();
    virtual void SetName(const CKvString& name);
    /// The mask's name, or "Untitled mask" for an unnamed one, without naming it.
    [[nodiscard]] CKvString GetNameOrDefault() const;
    /// The mask made private (copied when another clip shares it) for an edit.
    virtual CKvMask* GetWritableMask();
    /// The timeline of the owning clip's track; null without one.
    [[nodiscard]] virtual IKvTrackTimeline* GetTimeline() const = 0;

    /// The mask in force: the timeline's preview replacement for this mask, else the held one.
    [[nodiscard]] CKvMask* GetMask() const;
    [[nodiscard]] CKvString GetMaskOpName() const { return GetMask()->GetOpName(); }
    /// The held mask itself, whatever the timeline previews.
    [[nodiscard]] CKvMask& GetHeldMask() const { return *m_mask; }
    void SetMask(CKvRef<CKvMask> mask);

protected:
    /// The mask in full, under the name `GetNameOrDefault` gives, so that the file reads back as it was written.
    void WriteNamedMask(CKvString& out, std::uint32_t indent) const;

    CKvRef<CKvMask> m_mask;  // never null
};

#pragma once

#include <memory>

#include "core/Error.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/LookHolder.h"

class CKvXMLReader;

/// A keyframed grading, with an optional mask, applied to everything below it on the timeline.
class CKvGradingClip : public CKvClip, public CKvLookHolder {
public:
    CKvGradingClip(std::int32_t position, std::int32_t duration, CKvRef<CKvKeyframedGrading> grading,
                   CKvRef<CKvMask> mask);

    [[nodiscard]] EKvClipKind GetKind() const override { return EKvClipKind::Grading; }
    [[nodiscard]] std::unique_ptr<CKvClip> Clone(bool shareData) const override;
    void WriteXml(CKvString& out, std::uint32_t indent) const override;
    [[nodiscard]] std::uint64_t GetSizeInBytes() const override;
    void* GetEditableData() override { return GetWritableMask(); }
    /// The grading's and the mask's keyframes keep their place on the timeline.
    void TrimHead(std::int32_t frames) override;
    void NotifyChanged() { NotifyTrack(); }

    [[nodiscard]] IKvTrackTimeline* GetTimeline() const override;
    [[nodiscard]] CKvClip* GetClip() override { return this; }

    /// The term at timeline frame `frame`: "*noop" while the grading is neutral, else the look's term.
    [[nodiscard]] CKvString BuildCompositionString(std::int32_t frame);

    /// Reads a "grading" element whose start tag was just read: the keyframe form, or the older form with
    /// shader layers and a dissolve. Null and no error for an element without children; null with a report on
    /// failure.
    [[nodiscard]] static std::unique_ptr<CKvGradingClip> ReadXml(CKvXMLReader& reader,
                                                                 std::unique_ptr<CKvError>& error);

private:
    CKvGradingClip(const CKvGradingClip& source, bool shareData);
};

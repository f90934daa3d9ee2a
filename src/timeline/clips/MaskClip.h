#pragma once

#include <memory>

#include "core/Error.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/MaskHolder.h"

class CKvXMLReader;

/// A spline mask that limits the tracks below it.
class CKvMaskClip : public CKvClip, public CKvMaskHolder {
public:
    CKvMaskClip(std::int32_t position, std::int32_t duration, CKvRef<CKvMask> mask);

    [[nodiscard]] EKvClipKind GetKind() const override { return EKvClipKind::Mask; }
    [[nodiscard]] std::unique_ptr<CKvClip> Clone(bool shareData) const override;
    void WriteXml(CKvString& out, std::uint32_t indent) const override;
    [[nodiscard]] std::uint64_t GetSizeInBytes() const override;
    void* GetEditableData() override { return GetWritableMask(); }
    void TrimHead(std::int32_t frames) override;
    [[nodiscard]] IKvTrackTimeline* GetTimeline() const override;

    /// The term: the mask's op name.
    [[nodiscard]] CKvString BuildCompositionString() const { return GetMaskOpName(); }

    /// Reads a "mask" element whose start tag was just read. Null and no error for an element without children.
    [[nodiscard]] static std::unique_ptr<CKvMaskClip> ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error);

private:
    CKvMaskClip(const CKvMaskClip& source, bool shareData) : CKvClip(source), CKvMaskHolder(source, shareData) {}
};

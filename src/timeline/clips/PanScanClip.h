#pragma once

#include <memory>

#include "core/Error.h"
#include "core/SharedObject.h"
#include "imaging/CropSpec.h"
#include "timeline/clips/Clip.h"

class CKvPanScan;
class CKvXMLReader;

/// The timeline-wide pan and scan: one clip on a pan-and-scan track whose keyframes carry the timing, so the
/// clip keeps its place whatever moves around it.
class CKvPanScanClip : public CKvClip {
public:
    /// At position 0 for 1 frame; a null pan and scan or crop gives a new one.
    CKvPanScanClip(CKvRef<CKvPanScan> panScan, std::unique_ptr<CKvCropSpec> crop);
    ~CKvPanScanClip() override;

    [[nodiscard]] EKvClipKind GetKind() const override { return EKvClipKind::PanScan; }
    [[nodiscard]] std::unique_ptr<CKvClip> Clone(bool shareData) const override;
    /// True when one of the right eye's mirror flags is set.
    [[nodiscard]] bool HasStereoData() const override;
    /// The "panandscan" element: the pan and scan in full with the crop. Position and duration are not written.
    void WriteXml(CKvString& out, std::uint32_t indent) const override;
    [[nodiscard]] std::uint64_t GetSizeInBytes() const override;
    void* GetEditableData() override { return GetEditablePanScan(); }
    /// The clip stays where it is.
    std::int32_t SetPosition(std::int32_t) override { return m_position; }

    /// The term: the pan and scan's "*panscan" op name.
    [[nodiscard]] CKvString BuildCompositionString() const;

    /// Reads a "panandscan" element whose start tag was just read; null with a report on failure.
    [[nodiscard]] static std::unique_ptr<CKvPanScanClip> ReadXml(CKvXMLReader& reader,
                                                                 std::unique_ptr<CKvError>& error);

    [[nodiscard]] CKvPanScan& GetPanScan() const { return *m_panScan; }
    /// The pan and scan made private (copied when shared) for an edit.
    [[nodiscard]] CKvPanScan* GetEditablePanScan();
    [[nodiscard]] const CKvCropSpec& GetCrop() const { return *m_crop; }
    [[nodiscard]] CKvCropSpec& GetCrop() { return *m_crop; }

private:
    CKvPanScanClip(const CKvPanScanClip& source, bool shareData);

    CKvRef<CKvPanScan> m_panScan;         // never null; shared with copies made with shareData
    std::unique_ptr<CKvCropSpec> m_crop;  // never null
};

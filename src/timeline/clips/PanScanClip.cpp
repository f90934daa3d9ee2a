#include "timeline/clips/PanScanClip.h"

#include "core/XMLReader.h"
#include "grading/PanScan.h"
#include "timeline/clips/ClipXml.h"

CKvPanScanClip::CKvPanScanClip(CKvRef<CKvPanScan> panScan, std::unique_ptr<CKvCropSpec> crop)
    : CKvClip(0, 1, 0),
      m_panScan(panScan ? std::move(panScan) : MakeRef<CKvPanScan>()),
      m_crop(crop ? std::move(crop) : std::make_unique<CKvCropSpec>()) {}

CKvPanScanClip::CKvPanScanClip(const CKvPanScanClip& source, bool shareData)
    : CKvClip(source),
      m_panScan(shareData ? source.m_panScan : MakeRef<CKvPanScan>(*source.m_panScan)),
      m_crop(std::make_unique<CKvCropSpec>(*source.m_crop)) {}

CKvPanScanClip::~CKvPanScanClip() = default;

std::unique_ptr<CKvClip> CKvPanScanClip::Clone(bool shareData) const {
    return std::unique_ptr<CKvClip>(new CKvPanScanClip(*this, shareData));
}

bool CKvPanScanClip::HasStereoData() const {
    const CKvPanScan::Flags& flags = m_panScan->GetFlags();
    return flags.mirrorPanX || flags.mirrorPanY || flags.mirrorRotation || flags.mirrorScale;
}

void CKvPanScanClip::WriteXml(CKvString& out, std::uint32_t indent) const {
    AppendOpenTag(out, indent, "panandscan");
    m_panScan->WriteXml(out, indent + 2, true, m_crop.get());
    AppendCloseTag(out, indent, "panandscan");
}

std::uint64_t CKvPanScanClip::GetSizeInBytes() const {
    return sizeof(*this) + m_panScan->GetMemoryUse() + sizeof(CKvCropSpec);
}

CKvPanScan* CKvPanScanClip::GetEditablePanScan() {
    if (m_panScan->GetRefCount() > 1) m_panScan = MakeRef<CKvPanScan>(*m_panScan);
    return m_panScan.Get();
}

CKvString CKvPanScanClip::BuildCompositionString() const {
    return m_panScan->GetPanScanOpName();
}

std::unique_ptr<CKvPanScanClip> CKvPanScanClip::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    auto crop = std::make_unique<CKvCropSpec>();
    CKvRef<CKvPanScan> panScan = CKvPanScan::ReadXml(reader, nullptr, crop.get(), error);
    if (!panScan) return nullptr;
    return std::make_unique<CKvPanScanClip>(std::move(panScan), std::move(crop));
}

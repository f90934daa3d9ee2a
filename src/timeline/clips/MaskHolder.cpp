#include "timeline/clips/MaskHolder.h"

#include "core/Dictionary.h"
#include "timeline/clips/TrackTimeline.h"

namespace {

const char* const kUntitledMask = "$$$/Timeline/Clip/Name/Mask/Untitled=Untitled mask";

}  // namespace

CKvMaskHolder::CKvMaskHolder(CKvRef<CKvMask> mask) : m_mask(mask ? std::move(mask) : MakeRef<CKvMask>()) {}

CKvMaskHolder::CKvMaskHolder(const CKvMaskHolder& source, bool share)
    : m_mask(share ? source.m_mask : MakeRef<CKvMask>(*source.m_mask)) {}

CKvString CKvMaskHolder::GetName() {
    return GetNameOrDefault();
}

CKvString CKvMaskHolder::GetNameOrDefault() const {
    return m_mask->GetName().IsEmpty() ? Tr(kUntitledMask) : m_mask->GetName();
}

void CKvMaskHolder::WriteNamedMask(CKvString& out, std::uint32_t indent) const {
    if (!m_mask->GetName().IsEmpty()) {
        m_mask->WriteXml(out, indent, true);
        return;
    }
    const CKvRef<CKvMask> named = MakeRef<CKvMask>(*m_mask);
    named->SetName(GetNameOrDefault());
    named->WriteXml(out, indent, true);
}

void CKvMaskHolder::SetName(const CKvString& name) {
    GetWritableMask()->SetName(name.IsEmpty() ? Tr(kUntitledMask) : name);
}

CKvMask* CKvMaskHolder::GetWritableMask() {
    if (m_mask->GetRefCount() > 1) m_mask = MakeRef<CKvMask>(*m_mask);
    return m_mask.Get();
}

CKvMask* CKvMaskHolder::GetMask() const {
    if (const IKvTrackTimeline* timeline = GetTimeline())
        if (CKvMask* replacement = timeline->GetMaskReplacement(m_mask.Get())) return replacement;
    return m_mask.Get();
}

void CKvMaskHolder::SetMask(CKvRef<CKvMask> mask) {
    m_mask = mask ? std::move(mask) : MakeRef<CKvMask>();
}

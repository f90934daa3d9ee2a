#include "composition/CompositionSnapshot.h"

#include <chrono>

#include "grading/FloatingWindow.h"
#include "grading/Framing.h"
#include "grading/Grading.h"
#include "grading/Mask.h"
#include "grading/PanScan.h"
#include "imaging/FrameBuffer.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/IFrameCache.h"

namespace {

// How long `Prepare` sleeps before it asks again for a name whose request the cache may have dropped as stale.
constexpr std::chrono::milliseconds kRequestAgainAfter{100};

}  // namespace

CKvCompositionSnapshot::CKvCompositionSnapshot(IKvFrameCache* frameCache) : m_frameCache(frameCache) {}

CKvCompositionSnapshot::~CKvCompositionSnapshot() {
    if (m_frameCache != nullptr)
        for (const CKvString& name : m_lockedNames) (void)m_frameCache->Unlock(name);
}

bool CKvCompositionSnapshot::AddInputImage(const CKvString& name, CKvFrameBuffer* picture,
                                           std::unique_ptr<CKvMetadata> properties) {
    if (m_frameCache == nullptr) {
        (void)m_ownInputs.Set(name, picture);
        return true;
    }
    if (CKvFrameCacheEntry* entry = m_frameCache->LockIfReady(name)) {
        m_lockedNames.push_back(name);
        (void)m_cachedInputs.Set(name, entry->GetFrame());
        return true;
    }
    m_pendingNames.push_back(name);
    if (properties != nullptr) (void)m_pendingProperties.Set(name, std::move(properties));
    return true;
}

template <class T>
bool CKvCompositionSnapshot::SetObject(Table<T>& table, const CKvString& name, T* object) {
    if (object == nullptr) {
        if (!table.Contains(name)) return false;
        (void)table.Set(name, nullptr);
        return true;
    }
    if (table.Contains(name)) return false;
    return table.Set(name, std::make_unique<CKvRef<T>>(CKvRef<T>::Retain(object)));
}

template <class T>
T* CKvCompositionSnapshot::FindObject(const Table<T>& table, const CKvString& name) {
    const CKvRef<T>* held = table.Find(name);
    return held != nullptr ? held->Get() : nullptr;
}

bool CKvCompositionSnapshot::SetGrading(const CKvString& name, CKvGrading* grading) {
    return SetObject(m_gradings, name, grading);
}

bool CKvCompositionSnapshot::SetMask(const CKvString& name, CKvMask* mask) {
    return SetObject(m_masks, name, mask);
}

bool CKvCompositionSnapshot::SetPanScan(const CKvString& name, CKvPanScan* panScan) {
    return SetObject(m_panScans, name, panScan);
}

bool CKvCompositionSnapshot::SetGeometry(const CKvString& name, CKvTransformationStack* geometry) {
    return SetObject(m_geometries, name, geometry);
}

bool CKvCompositionSnapshot::SetFloatingWindow(const CKvString& name, CKvFloatingWindow* window) {
    return SetObject(m_floatingWindows, name, window);
}

void CKvCompositionSnapshot::SetFormatInfo(CKvFraming* framing) {
    m_framing = CKvRef<CKvFraming>::Retain(framing);
}

void CKvCompositionSnapshot::SetCompositionString(const CKvString& string, const CKvString& suffix, int channel) {
    m_strings[channel == 1 ? 1 : 0] = string;
    m_suffix = suffix;
}

CKvString CKvCompositionSnapshot::GetCompositionString(bool withSuffix, int channel, bool /*current*/) {
    CKvString string = channel == 1 && !m_strings[1].IsEmpty() ? m_strings[1] : m_strings[0];
    if (withSuffix) string += m_suffix;
    return string;
}

bool CKvCompositionSnapshot::HasErrorFrames() const {
    for (const auto& entry : m_ownInputs)
        if (entry.value != nullptr && entry.value->Attributes().isErrorFrame) return true;
    return false;
}

CKvFrameBuffer* CKvCompositionSnapshot::GetInputImage(const CKvString& name) {
    if (CKvFrameBuffer* picture = m_ownInputs.Find(name)) return picture;
    return m_cachedInputs.Find(name);
}

CKvGrading* CKvCompositionSnapshot::GetGrading(const CKvString& name) {
    return FindObject(m_gradings, name);
}

CKvMask* CKvCompositionSnapshot::GetMask(const CKvString& name) {
    return FindObject(m_masks, name);
}

CKvPanScan* CKvCompositionSnapshot::GetPanScan(const CKvString& name) {
    return FindObject(m_panScans, name);
}

CKvFloatingWindow* CKvCompositionSnapshot::GetFloatingWindow(const CKvString& name) {
    return FindObject(m_floatingWindows, name);
}

CKvTransformationStack* CKvCompositionSnapshot::GetGeometry(const CKvString& name) {
    return FindObject(m_geometries, name);
}

bool CKvCompositionSnapshot::UsesGrading(const void* object) {
    for (const auto& entry : m_gradings)
        if (entry.value->Get() == object) return true;
    return false;
}

void CKvCompositionSnapshot::Prepare() {
    if (m_frameCache == nullptr) {
        m_pendingNames.clear();
        m_pendingProperties.RemoveAll();
        return;
    }
    while (!m_pendingNames.empty()) {
        const CKvString name = m_pendingNames.front();
        m_pendingNames.erase(m_pendingNames.begin());
        Resolve(name);
    }
}

// Asks for the name until the cache has served it. Between tries the thread sleeps on the cache's load signal;
// the bounded wait renews a request that the cache may have dropped as too old.
void CKvCompositionSnapshot::Resolve(const CKvString& name) {
    CKvFrameCacheEntry* entry = nullptr;
    for (;;) {
        const std::uint64_t seen = m_frameCache->GetLoadCount();
        bool failed = false;
        CKvString error;
        entry = m_frameCache->Lock(name, kNoCachePosition, failed, error, nullptr);
        if (entry != nullptr) break;
        m_frameCache->WaitForLoad(seen, kRequestAgainAfter);
    }
    m_lockedNames.push_back(name);
    std::unique_ptr<CKvMetadata> properties;
    if (CKvMetadata* kept = m_pendingProperties.Find(name)) {
        properties = std::make_unique<CKvMetadata>(*kept);
        (void)m_pendingProperties.Set(name, nullptr);
    }
    CKvFrameBuffer* picture = entry->GetFrame();
    if (picture == nullptr) return;  // the load failed: the input stays missing
    (void)m_cachedInputs.Set(name, picture);
    if (properties == nullptr) return;
    CKvMetadata& metadata = picture->GetMetadata();
    metadata.Merge(*properties, true);
    if (metadata.Contains("Internal.AspectRatioCorrection")) {
        metadata.SetWeak("Internal.AspectRatioCorrection");
        picture->UpdateAspectRatio();
    }
    if (metadata.Contains("Internal.RenderSize")) metadata.SetWeak("Internal.RenderSize");
}

bool KvReplaceTerm(CKvString& string, const CKvString& from, const CKvString& to) {
    if (from.IsEmpty()) return false;
    bool replaced = false;
    int start = 0;
    for (;;) {
        const int at = string.Find(from.GetText(), start, false);
        if (at < 0) return replaced;
        const int after = at + from.GetLength();
        const bool startsTerm = at == 0 || string.GetAt(at - 1) == '|';
        const bool endsTerm = after == string.GetLength() || string.GetAt(after) == '|' || string.GetAt(after) == ' ';
        if (!startsTerm || !endsTerm) {
            start = at + 1;
            continue;
        }
        string = string.Left(at) + to + string.Mid(after);
        start = at + to.GetLength();
        replaced = true;
    }
}

#include "media/assets/ReelTable.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/PathOps.h"

CKvRef<CKvAsset> CKvReelTable::ScanSource(const CKvString& path) {
    CKvString reason;
    if (path.IsEmpty() || !CheckMediaPath(path, reason)) return {};
    // A sequence named by its pattern ("A_#.dpx") classifies as one of its frames would.
    CKvString probe = path;
    if (const int mark = FindFrameMark(path); mark >= 0) {
        CKvString name = path.Mid(mark);
        name.Replace("#", "0");
        probe = path.Left(mark) + name;
    }
    const CKvMediaPathInfo info(probe);
    const bool folder = path.EndsWith("/*") || path.Find("/*+subtree") >= 0 || path.Find("/*(") >= 0;
    if (folder) {
        auto reel = std::make_unique<CKvReel>(path, EMediaKind::NumberedStill);
        const int star = path.FindChar('*');
        CKvString filter = "*.*";
        const int open = path.FindChar('(', star);
        if (open >= 0 && path.EndsWith(")")) filter = path.Mid(open + 1, path.GetLength() - open - 2);
        reel->AddFolder(path.Left(star), filter, reel->IsSubtree());
        if (reel->GetSequenceCount() == 0) return {};
        auto asset = MakeRef<CKvAsset>(path, EAssetKind::Sequence);
        asset->SetReel(std::move(reel));
        return asset;
    }
    switch (info.GetKind()) {
        case EMediaKind::Movie: {
            if (!FileExists(path, true)) return {};
            // The movie's length and rate come from its frame source when it opens.
            auto asset = MakeRef<CKvAsset>(path, EAssetKind::VideoFile);
            return asset;
        }
        case EMediaKind::NumberedStill:
        case EMediaKind::FhgFrame: {
            // A file or the "#" path of its sequence: the whole sequence on disk.
            const CKvString sequencePath = FindFrameMark(path) >= 0 ? path : info.GetSequencePath();
            auto reel = std::make_unique<CKvReel>(sequencePath, info.GetKind());
            reel->Rescan();
            if (reel->GetSequenceCount() == 0) return {};
            reel->SetComplete(true);
            auto asset =
                MakeRef<CKvAsset>(sequencePath, info.GetKind() == EMediaKind::FhgFrame ? EAssetKind::VideoSequence
                                                                                       : EAssetKind::Sequence);
            asset->SetReel(std::move(reel));
            return asset;
        }
        case EMediaKind::Still: {
            if (!FileExists(path, true)) return {};
            auto reel = std::make_unique<CKvReel>(path, EMediaKind::Still);
            reel->AddSequence(std::make_unique<CKvReelSequence>(path));
            reel->SetComplete(true);
            auto asset = MakeRef<CKvAsset>(path, EAssetKind::Sequence);
            asset->SetReel(std::move(reel));
            return asset;
        }
        default:
            return {};
    }
}

CKvTimelineReel* CKvReelTable::OpenMovie(const CKvString& path, bool reuse) {
    CKvString reason;
    if (path.IsEmpty() || !CheckMediaPath(path, reason)) return nullptr;
    if (reuse) {
        if (CKvTimelineReel* known = FindReel(path)) return known;
    }
    // The file's asset list spares the scan while its source is where it says. A source that looks gone since is
    // looked for anew, and the listed asset stays as the file describes it either way: a sequence found short of
    // its first and last frames keeps its range, and one found nowhere is not loaded. The file is written again
    // as it was. A placeholder of the list was missing already when the file was written.
    CKvRef<CKvAsset> listed = m_assetList ? m_assetList->FindRef(path) : CKvRef<CKvAsset>();
    if (listed && listed->GetKind() == EAssetKind::Placeholder) listed = {};
    const bool gone = listed && !listed->IsOnDisk();
    CKvRef<CKvAsset> asset = listed && !gone ? listed : ScanSource(path);
    const bool notLoaded = !asset && gone;
    if (gone) asset = std::move(listed);
    if (!asset) return nullptr;
    CKvTimelineReel* reel = reuse ? OpenScanned(std::move(asset)) : RegisterAsset(std::move(asset));
    if (reel && notLoaded) reel->SetNotLoaded(true);
    return reel;
}

CKvTimelineReel* CKvReelTable::OpenScanned(CKvRef<CKvAsset> asset) {
    if (!asset) return nullptr;
    if (CKvTimelineReel* known = FindReel(asset->GetPath())) return known;
    return RegisterAsset(std::move(asset));
}

CKvTimelineReel* CKvReelTable::RegisterAsset(CKvRef<CKvAsset> asset) {
    const CKvString name = asset->GetPath();
    auto reel = MakeRef<CKvTimelineReel>(name, asset);
    if (CKvReel* scanned = asset->GetReel())
        reel->SetMissingFrames(scanned->IsSingleSequence() && !scanned->IsContiguous());
    ApplyModes(*reel);
    return Register(std::move(reel));
}

namespace {

// The partner's path of a camera file carrying an eye mark, or empty; `markIsLeft` names the file's own eye.
std::string StereoPartnerPath(const std::string& path, bool& markIsLeft) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart) return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (extension != "R3D" && extension != "RDC") return {};
    const auto isMark = [](char c) { return c == '_' || c == '-' || c == '.'; };
    // Tokens of the name without its extension, from the last one back.
    std::size_t end = dot;
    while (end > nameStart) {
        std::size_t start = end;
        while (start > nameStart && !isMark(path[start - 1])) --start;
        std::string token = path.substr(start, end - start);
        std::string upper = token;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::string other;
        if (upper == "L" || upper == "R") {
            markIsLeft = upper == "L";
            const bool lower = token[0] == 'l' || token[0] == 'r';
            other = markIsLeft ? (lower ? "r" : "R") : (lower ? "l" : "L");
        } else if (upper == "LEFT" || upper == "RIGHT") {
            markIsLeft = upper == "LEFT";
            other = markIsLeft ? "right" : "left";
            // Keep the mark's letter case: all capitals, a capital first, or none.
            if (token == upper) {
                for (char& c : other) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            } else if (std::isupper(static_cast<unsigned char>(token[0]))) {
                other[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(other[0])));
            }
        }
        if (!other.empty()) return path.substr(0, start) + other + path.substr(end);
        if (start == nameStart) break;
        end = start - 1;
    }
    return {};
}

}  // namespace

CKvTimelineReel* CKvReelTable::MatchR3DStereoPair(const CKvTimelineReel& reel, bool& partnerIsRightEye) {
    const CKvAsset* asset = reel.GetAsset();
    if (!asset || asset->GetKind() != EAssetKind::VideoFile) return nullptr;
    bool markIsLeft = false;
    const std::string partner = StereoPartnerPath(asset->GetPath().Str(), markIsLeft);
    if (partner.empty()) return nullptr;
    CKvTimelineReel* found = OpenMovie(CKvString(partner), true);
    if (!found || found == &reel) return nullptr;
    partnerIsRightEye = markIsLeft;
    return found;
}

CKvTimelineReel* CKvReelTable::GetReelForSequence(CKvReel& scanned) {
    if (scanned.GetKind() == EMediaKind::Movie) return OpenMovie(scanned.GetFirstSequence().GetPath(), true);
    if (CKvTimelineReel* known = FindReel(scanned.GetPath())) return known;
    CKvString reason;
    if (!CheckMediaPath(scanned.GetPath(), reason)) return nullptr;
    auto asset =
        MakeRef<CKvAsset>(scanned.GetPath(),
                          scanned.GetKind() == EMediaKind::FhgFrame ? EAssetKind::VideoSequence : EAssetKind::Sequence);
    asset->SetReel(scanned.Split(0, UINT32_MAX));
    auto reel = MakeRef<CKvTimelineReel>(scanned.GetPath(), asset);
    reel->SetMissingFrames(scanned.IsSingleSequence() && !scanned.IsContiguous());
    ApplyModes(*reel);
    return Register(std::move(reel));
}

void CKvReelTable::Relink(CKvTimelineReel& reel, CKvRef<CKvAsset> found) {
    if (!found || !reel.IsNotLoaded()) return;
    if (const CKvAsset* before = reel.GetAsset()) found->CopySettings(*before, m_primary, m_fallback);
    if (CKvReel* scanned = found->GetReel())
        reel.SetMissingFrames(scanned->IsSingleSequence() && !scanned->IsContiguous());
    reel.SetAsset(std::move(found));
    reel.SetNotLoaded(false);
    ApplyModes(reel);
    Notify(-1);
}

CKvTimelineReel* CKvReelTable::FindReel(const CKvString& name) const {
    const auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : m_entries[found->second].reel.Get();
}

const CKvReelTable::SEntry* CKvReelTable::FindEntry(const CKvString& name) const {
    const auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : &m_entries[found->second];
}

CKvTimelineReel* CKvReelTable::GetOrCreateReel(const CKvString& name) {
    if (CKvTimelineReel* known = FindReel(name)) return known;
    return Register(MakeRef<CKvTimelineReel>(name, MakeRef<CKvAsset>(name, EAssetKind::Placeholder)));
}

CKvTimelineReel* CKvReelTable::GetSolidColorReel(const float rgba[4]) {
    CKvString name = "*rgb";
    for (int i = 0; i < 4; ++i) {
        name += i == 0 ? " " : ",";
        name += CKvString::FromDouble(rgba[i], 15, false, true);
    }
    if (CKvTimelineReel* known = FindReel(name)) return known;
    auto asset = MakeRef<CKvAsset>(name, EAssetKind::SolidColor);
    asset->SetColor(rgba);
    return Register(MakeRef<CKvTimelineReel>(name, asset));
}

CKvTimelineReel* CKvReelTable::AdoptReel(const CKvString& guidText, const CKvReelReuseMap& reuse) {
    const auto found = reuse.find(guidText);
    if (found == reuse.end() || !found->second) return nullptr;
    if (CKvTimelineReel* known = FindReel(found->second->GetPath())) return known;
    return Register(found->second);
}

void CKvReelTable::CollectAssets(CKvAssetList& list) const {
    for (const SEntry& entry : m_entries) {
        CKvAsset* asset = entry.reel->GetAsset();
        if (asset && !list.Find(asset->GetPath())) (void)list.Add(CKvRef<CKvAsset>::Retain(asset));
    }
}

CKvReelTable::~CKvReelTable() {
    std::vector<IKvReelTableListener*> listeners;
    {
        const std::lock_guard lock(m_listenerMutex);
        listeners.swap(m_listeners);
    }
    for (IKvReelTableListener* listener : listeners) listener->OnTableDetached(*this);
}

void CKvReelTable::OrderLike(const CKvReelTable& source) {
    std::unordered_map<CKvString, std::size_t> wanted;
    {
        CKvMutexLock lock(&source.m_mutex);
        wanted = source.m_byName;
    }
    CKvMutexLock lock(&m_mutex);
    const auto rank = [&](const SEntry& entry) {
        const auto found = wanted.find(entry.reel->GetPath());
        return found != wanted.end() ? found->second : wanted.size();
    };
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [&](const SEntry& a, const SEntry& b) { return rank(a) < rank(b); });
    for (std::size_t i = 0; i < m_entries.size(); ++i) m_byName[m_entries[i].reel->GetPath()] = i;
}

CKvTimelineReel* CKvReelTable::Register(CKvRef<CKvTimelineReel> reel) {
    CKvTimelineReel* registered = nullptr;
    {
        CKvMutexLock lock(&m_mutex);
        const CKvString name = reel->GetPath();
        m_byName[name] = m_entries.size();
        m_entries.push_back(SEntry{std::move(reel), {}, 0});
        registered = m_entries.back().reel.Get();
    }
    Notify(-1);
    return registered;
}

void CKvReelTable::AddListener(IKvReelTableListener* listener) {
    const std::lock_guard lock(m_listenerMutex);
    if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CKvReelTable::RemoveListener(IKvReelTableListener* listener) {
    const std::lock_guard lock(m_listenerMutex);
    std::erase(m_listeners, listener);
}

void CKvReelTable::Notify(std::int64_t entry) const {
    // A copy: a listener may remove itself while it is told.
    std::vector<IKvReelTableListener*> listeners;
    {
        const std::lock_guard lock(m_listenerMutex);
        listeners = m_listeners;
    }
    for (IKvReelTableListener* listener : listeners) listener->OnTableNotify(*this, entry);
}

void CKvReelTable::MarkCurrent(const CKvTimelineReel* reel, std::uint64_t editUid, bool current) {
    if (reel == nullptr) return;
    std::int64_t changed = -1;
    {
        CKvMutexLock lock(&m_mutex);
        SEntry* entry = EntryOf(reel);
        if (entry == nullptr) return;
        for (SUse& use : entry->uses) {
            if (use.editUid != editUid || use.current == current) continue;
            use.current = current;
            entry->currentUses += current ? 1 : -1;
            changed = entry - m_entries.data();
        }
    }
    if (changed >= 0) Notify(changed);
}

void CKvReelTable::ClearCurrent() {
    bool changed = false;
    {
        CKvMutexLock lock(&m_mutex);
        for (SEntry& entry : m_entries) {
            if (entry.currentUses == 0) continue;
            for (SUse& use : entry.uses) use.current = false;
            entry.currentUses = 0;
            changed = true;
        }
    }
    if (changed) Notify(-1);
}

CKvReelTable::SEntry* CKvReelTable::EntryOf(const CKvTimelineReel* reel) {
    const auto found = m_byName.find(reel->GetPath());
    if (found == m_byName.end() || m_entries[found->second].reel.Get() != reel) return nullptr;
    return &m_entries[found->second];
}

void CKvReelTable::RegisterUse(CKvTimelineReel* reel, std::uint64_t editUid, std::int32_t position,
                               std::int32_t firstFrame, std::int32_t lastFrame, int eye) {
    if (!reel || reel->GetPath().IsEmpty()) return;
    std::int64_t index = -1;
    {
        CKvMutexLock lock(&m_mutex);
        SEntry* entry = EntryOf(reel);
        if (!entry) {
            const std::size_t at = m_entries.size();
            m_byName[reel->GetPath()] = at;
            m_entries.push_back(SEntry{CKvRef<CKvTimelineReel>::Retain(reel), {}, 0});
            entry = &m_entries[at];
        } else {
            index = entry - m_entries.data();
        }
        entry->uses.push_back(SUse{editUid, position, firstFrame, lastFrame, eye});
    }
    Notify(index);
}

void CKvReelTable::UpdateUse(CKvTimelineReel* reel, std::uint64_t editUid, std::int32_t position,
                             std::int32_t firstFrame, std::int32_t lastFrame, int eye) {
    if (!reel) return;
    CKvMutexLock lock(&m_mutex);
    SEntry* entry = EntryOf(reel);
    if (!entry) return;
    // A clip's use is one per eye. The newest uses stand last, and a timeline being read updates the use it has
    // just registered, so the search runs backwards and stops at the use of the clip's eye: a long timeline costs
    // no more per clip than a short one. A use whose eye changed is found by the clip alone.
    const SUse updated{editUid, position, firstFrame, lastFrame, eye};
    for (auto use = entry->uses.rbegin(); use != entry->uses.rend(); ++use) {
        if (use->editUid == editUid && use->eye == eye) {
            *use = updated;
            return;
        }
    }
    for (SUse& use : entry->uses) {
        if (use.editUid == editUid) use = updated;
    }
}

void CKvReelTable::UnregisterUse(CKvTimelineReel* reel, std::uint64_t editUid) {
    if (!reel) return;
    // The last reference may be the entry's: the reel goes after the lock is released.
    CKvRef<CKvTimelineReel> keep = CKvRef<CKvTimelineReel>::Retain(reel);
    std::int64_t changed = -1;
    {
        CKvMutexLock lock(&m_mutex);
        SEntry* entry = EntryOf(reel);
        if (!entry) return;
        const std::size_t index = static_cast<std::size_t>(entry - m_entries.data());
        std::erase_if(entry->uses, [&](const SUse& use) {
            if (use.editUid != editUid) return false;
            if (use.current) --entry->currentUses;
            return true;
        });
        if (!entry->uses.empty()) {
            changed = static_cast<std::int64_t>(index);
        } else {
            m_byName.erase(reel->GetPath());
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
            for (auto& [name, at] : m_byName) {
                if (at > index) --at;
            }
        }
    }
    Notify(changed);
}

void CKvReelTable::ApplyModes(CKvTimelineReel& reel) {
    const CKvAsset* asset = reel.GetAsset();
    if (!asset || !asset->FollowsTable()) return;
    const ETimeBase wanted = asset->SupportsTimeBase(m_primary)    ? m_primary
                             : asset->SupportsTimeBase(m_fallback) ? m_fallback
                                                                   : ETimeBase::FrameIndex;
    if (asset->GetTimeBase() != wanted) reel.MakeAssetUnique()->SetTimeCodeScanMode(m_primary, m_fallback);
}

void CKvReelTable::SetTimeCodeScanMode(ETimeBase primary) {
    if (primary == m_primary) return;
    if (primary == m_fallback) {
        if (m_fallback == ETimeBase::TimeCode) {
            m_fallback = ETimeBase::SequenceNumber;
        } else if (m_fallback == ETimeBase::SequenceNumber) {
            m_fallback = ETimeBase::TimeCode;
        }
    }
    m_primary = primary;
    for (SEntry& entry : m_entries) ApplyModes(*entry.reel);
}

void CKvReelTable::SetSecondaryTimeCodeScanMode(ETimeBase fallback) {
    if (fallback == m_fallback || fallback == m_primary) return;
    m_fallback = fallback;
    for (SEntry& entry : m_entries) ApplyModes(*entry.reel);
}

bool CKvReelTable::HasReelsNeedingRescan() const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const SEntry& entry) {
        const CKvAsset* asset = entry.reel->GetAsset();
        return asset && asset->FollowsTable() && asset->GetTimeBase() != m_primary;
    });
}

void CKvReelTable::Refresh() {
    for (SEntry& entry : m_entries) {
        if (CKvAsset* asset = entry.reel->MakeAssetUnique()) asset->Refresh();
        ApplyModes(*entry.reel);
    }
}

#include "media/reels/SequenceScanner.h"

#include <algorithm>

#include "core/Path.h"
#include "core/PathOps.h"
#include "media/reels/SequenceDetector.h"

namespace {

CKvFrameSequencer::SOptions NormalizeOptions(CKvFrameSequencer::SOptions options) {
    if (options.filter.IsEmpty() || options.filter == "*" || options.filter == "*.*") {
        options.filter = CKvString();
    } else {
        options.filter = "(" + options.filter + ")";
    }
    return options;
}

}  // namespace

CKvFrameSequencer::CKvFrameSequencer(const std::vector<CKvString>& paths, const SOptions& options)
    : CKvThread("FrameSequencer"), m_options(NormalizeOptions(options)), m_paths(&paths) {
    if (!paths.empty()) (void)Start();
}

CKvFrameSequencer::CKvFrameSequencer(const std::vector<const CKvReelSequence*>& entries, const SOptions& options)
    : CKvThread("FrameSequencer"), m_options(NormalizeOptions(options)), m_entries(&entries) {
    if (!entries.empty()) (void)Start();
}

CKvFrameSequencer::~CKvFrameSequencer() {
    Stop();
}

void CKvFrameSequencer::Stop() {
    RequestStop();
    Wait();
}

CKvReel* CKvFrameSequencer::FindReel(const CKvString& name) const {
    const auto found = m_reels.find(name);
    return found == m_reels.end() ? nullptr : found->second.get();
}

std::vector<CKvString> CKvFrameSequencer::GetReelNamesSorted() const {
    std::vector<CKvString> names = m_order;
    std::sort(names.begin(), names.end(), [](const CKvString& a, const CKvString& b) {
        const int folded = a.Compare(b, EStringCompare::NoCase, true);
        return folded != 0 ? folded < 0 : a.Compare(b) < 0;
    });
    return names;
}

std::unique_ptr<CKvReel> CKvFrameSequencer::TakeReel(const CKvString& name) {
    const auto found = m_reels.find(name);
    if (found == m_reels.end()) return nullptr;
    auto reel = std::move(found->second);
    m_reels.erase(found);
    m_order.erase(std::find(m_order.begin(), m_order.end(), name));
    return reel;
}

CKvString CKvFrameSequencer::FindCommonFolder() const {
    if (!m_options.groupByFolder) return CKvString();
    const std::size_t count = m_paths ? m_paths->size() : m_entries->size();
    auto pathAt = [&](std::size_t i) { return m_paths ? (*m_paths)[i] : (*m_entries)[i]->GetPath(); };
    CKvString root = GetFolder(pathAt(0));
    for (std::size_t i = 1; i < count && !root.IsEmpty(); ++i) {
        if (IsStopRequested()) break;
        const CKvString path = pathAt(i);
        while (!root.IsEmpty() && !IsInFolder(path, root)) root = GetParentFolder(root);
    }
    if (!m_options.baseFolder.IsEmpty()) {
        CKvString base = m_options.baseFolder;
        if (!base.EndsWith("/")) base += "/";
        if (IsInFolder(root, base)) root = base;
    }
    return root;
}

CKvString CKvFrameSequencer::ReelName(const CKvReelSequence& entry, const CKvString& root) const {
    const EMediaKind kind = entry.GetKind();
    if (!m_options.groupByFolder || (kind != EMediaKind::Still && kind != EMediaKind::NumberedStill))
        return entry.GetSequencePath();
    const CKvString folder = entry.GetMediaPath().GetFolder();
    if (folder == root) return root + "*" + m_options.filter;
    // The child of the common folder on the way to the file; the top-most folder when root is no ancestor.
    CKvString child = folder;
    for (CKvString parent = GetParentFolder(child); !parent.IsEmpty() && parent != root;
         parent = GetParentFolder(child)) {
        child = parent;
    }
    return child + (m_options.recursive ? "*+subtree" : "*") + m_options.filter;
}

void CKvFrameSequencer::PutReel(const CKvString& name, std::unique_ptr<CKvReel> reel) {
    m_order.push_back(name);
    m_reels.emplace(name, std::move(reel));
}

void CKvFrameSequencer::Run() {
    const std::size_t count = m_paths ? m_paths->size() : (m_entries ? m_entries->size() : 0);
    if (count == 0) return;
    const CKvString root = FindCommonFolder();
    for (std::size_t i = 0; i < count; ++i) {
        m_progress.store(static_cast<double>(i + 1) / static_cast<double>(count), std::memory_order_relaxed);
        std::unique_ptr<CKvReelSequence> entry =
            m_paths ? std::make_unique<CKvReelSequence>((*m_paths)[i]) : (*m_entries)[i]->Clone();
        if (!IsR3DContinuationFile(entry->GetPath())) {
            const bool byFolder = m_options.groupByFolder && (entry->GetKind() == EMediaKind::Still ||
                                                              entry->GetKind() == EMediaKind::NumberedStill);
            if (byFolder || !IsReelMetadataFile(entry->GetSequencePath())) {
                const CKvString name = ReelName(*entry, root);
                CKvReel* reel = FindReel(name);
                if (!reel) {
                    auto made = std::make_unique<CKvReel>(name, entry->GetKind());
                    reel = made.get();
                    PutReel(name, std::move(made));
                }
                reel->AddSequence(std::move(entry));
            }
        }
        if (IsStopRequested()) return;  // the reels stay incomplete and unsplit
    }
    if (m_options.splitAtGaps) SplitSequencesAtGaps();
    for (auto& [name, reel] : m_reels) reel->SetComplete(true);
}

void CKvFrameSequencer::SplitSequencesAtGaps() {
    std::list<std::unique_ptr<CKvReel>> parts;
    std::vector<CKvString> kept;
    for (const CKvString& name : m_order) {
        CKvReel* reel = m_reels[name].get();
        if (reel->IsSingleSequence() && !reel->IsContiguous()) {
            reel->SplitAtGaps(parts);
            m_reels.erase(name);
        } else {
            kept.push_back(name);
        }
    }
    m_order = std::move(kept);
    std::uint32_t number = 0;
    for (auto& part : parts) PutReel(CKvString::FromUInt(number++), std::move(part));
}

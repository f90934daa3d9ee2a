#include "media/reels/Reel.h"

#include <algorithm>

#include "core/FileFinder.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/settings/SettingsSection.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "media/reels/ReelMetadata.h"

namespace {

// Natural order with case folded; names that differ only in case (two files on Linux) follow byte order, so the
// order is total and a binary search finds each of them.
bool PathLess(const CKvString& a, const CKvString& b) {
    const int folded = a.Compare(b, EStringCompare::NoCase, true);
    if (folded != 0) return folded < 0;
    return a.Compare(b) < 0;
}

bool EntryPathLess(const std::unique_ptr<CKvReelSequence>& a, const std::unique_ptr<CKvReelSequence>& b) {
    return PathLess(a->GetPath(), b->GetPath());
}

}  // namespace

CKvString CKvReelImageInfo::GetDescription() const {
    CKvString description;
    if (!IsVideoMediaKind(mediaKind)) return description;
    if (width != 0 && height != 0) description.Format("%i x %i %ibpp", width, height, bytesPerPixel * 8);
    if (!text.IsEmpty()) {
        if (!description.IsEmpty()) description += "\n";
        description += text;
    }
    return description;
}

CKvReel::CKvReel(const CKvString& path, EMediaKind kind)
    : m_path(path),
      m_kind(kind),
      m_isFolderReel(path.FindChar('*') >= 0),
      m_isSubtree(path.Find("*+subtree") >= 0),
      m_isPart(path.FindChar('|') >= 0),
      m_grading(MakeRef<CKvKeyframedGrading>()),
      m_mask(MakeRef<CKvMask>()) {
    m_grading->MakeUnique().Clear();
}

CKvReel::~CKvReel() {
    if (m_metadata && m_writeMetadata) SaveMetadata();
}

bool CKvReel::SetLocking(bool on) {
    if (on && !m_mutex) m_mutex = std::make_unique<CKvMutex>();
    if (!on) m_mutex.reset();
    return true;
}

void CKvReel::AddSequence(std::unique_ptr<CKvReelSequence> entry) {
    CKvMutexLock lock(m_mutex.get());
    m_latestModificationTime = std::max(m_latestModificationTime, entry->GetModificationTime());
    m_latestCreationTime = std::max(m_latestCreationTime, entry->GetCreationTime());
    if (m_isSingleSequence) m_entriesByFrame.push_back(entry.get());
    if (m_hasTimeCodeList) m_entriesByTimeCode.push_back(entry.get());
    m_entriesByPath.push_back(std::move(entry));
    Invalidate(true);
}

void CKvReel::AddFolder(const CKvString& folder, const CKvString& pattern, bool recurse) {
    CKvString base(folder);
    if (!base.EndsWith("/")) base += "/";
    if (recurse) {
        CKvFileFinder folders(base + "*", false);
        while (folders.Next()) {
            if (folders.IsFolder() && !folders.IsDotEntry()) AddFolder(folders.GetPath(), pattern, true);
        }
    }
    CKvFileFinder finder(base + pattern, false);
    while (finder.Next()) {
        if (finder.IsFolder() || finder.IsDotEntry()) continue;
        auto entry = std::make_unique<CKvReelSequence>(finder.GetPath());
        if (entry->GetKind() != EMediaKind::Still && entry->GetKind() != EMediaKind::NumberedStill) continue;
        entry->SetFileTimes(finder.GetCreationTime(), finder.GetModificationTime());
        AddSequence(std::move(entry));
    }
}

void CKvReel::Rescan() {
    CKvMutexLock lock(m_mutex.get());
    if ((m_kind != EMediaKind::NumberedStill && m_kind != EMediaKind::FhgFrame) || m_isFolderReel) return;
    SortFrames();
    if (!m_isSingleSequence) return;
    const int hash = FindFrameMark(m_path);
    if (hash < 0) return;
    CKvString rest = m_path.Mid(hash + 1);
    rest.Replace("#", "");
    const CKvString pattern = m_path.Left(hash) + "*" + rest;
    const CKvString folder = GetFolder(pattern);
    std::vector<std::unique_ptr<CKvReelSequence>> found;
    CKvFileFinder finder(pattern, false);
    while (finder.Next()) {
        if (finder.IsFolder() || finder.IsDotEntry()) continue;
        auto entry = std::make_unique<CKvReelSequence>(finder.GetPath());
        if (entry->GetKind() != EMediaKind::NumberedStill && entry->GetKind() != EMediaKind::FhgFrame) continue;
        if (!IsSameFilePath(entry->GetSequencePath(), m_path)) continue;
        if (SearchFrames(entry->GetFrameNumber(), 0) >= 0) continue;
        found.push_back(std::move(entry));
    }
    for (auto& entry : found) AddSequence(std::move(entry));
}

void CKvReel::Refresh() {
    CKvMutexLock lock(m_mutex.get());
    const bool scanned = m_timeCodesScanned;
    const bool metadataLoaded = m_metadataLoaded;
    Rescan();  // a frame that arrives clears the scan and the keyframe groups
    if (scanned) ScanTimeCodes();
    if (metadataLoaded) LoadMetadata(m_metadataOrder);
}

namespace {

// The file of frame `frame` in the numbering of `templ`; empty when the entry is not numbered.
CKvString NumberedPath(const CKvReelSequence& templ, std::int32_t frame) {
    CKvString number = CKvString::FromInt(frame);
    if (templ.IsZeroPadded()) {
        while (number.GetLength() < templ.GetDigitCount()) number = "0" + number;
    }
    CKvString candidate = templ.GetSequencePath();
    const int hash = FindFrameMark(candidate);
    if (hash < 0) return CKvString();
    return candidate.Left(hash) + number + candidate.Mid(hash + 1);
}

}  // namespace

CKvString CKvReel::GetFramePath(std::int32_t frame) {
    CKvMutexLock lock(m_mutex.get());
    if (!m_isSingleSequence) return CKvString();
    SortFrames();
    if (m_entriesByFrame.empty()) return CKvString();
    return NumberedPath(*m_entriesByFrame.front(), frame);
}

CKvReelSequence* CKvReel::AddCandidate(const CKvReelSequence& templ, std::int32_t frame) {
    const CKvString candidate = NumberedPath(templ, frame);
    if (candidate.IsEmpty()) return nullptr;
    if (FindSequence(candidate) >= 0 || !FileExists(candidate, true)) return nullptr;
    AddSequence(std::make_unique<CKvReelSequence>(candidate));
    return m_entriesByPath.back().get();
}

CKvReelSequence* CKvReel::CreateSequenceAtFrame(std::int32_t frame) {
    CKvMutexLock lock(m_mutex.get());
    if (!m_isSingleSequence) return nullptr;
    SortFrames();
    if (m_entriesByFrame.empty()) return nullptr;
    std::int32_t at = SearchFrames(frame, 4);
    if (at < 0 || m_entriesByFrame[at]->GetFrameNumber() > frame) at = SearchFrames(frame, 2);
    if (at < 0) return nullptr;
    CKvReelSequence* templ = m_entriesByFrame[at];
    if (templ->GetFrameNumber() == frame) return templ;
    if (!AddCandidate(*templ, frame)) return nullptr;
    return GetFrameFile(frame, false);
}

CKvReelSequence* CKvReel::CreateSequenceAtTimeCode(const CKvTimeCode& timeCode, bool first) {
    CKvMutexLock lock(m_mutex.get());
    if (first) return m_entriesByPath.empty() ? nullptr : GetSequence(0);
    // Before the scan the entries hold no time codes, and sorting them would find them all equal.
    ScanTimeCodes();
    if (!m_hasTimeCodeList || m_entriesByTimeCode.empty()) return nullptr;
    SortTimeCodes();
    const auto frames = static_cast<std::int32_t>(timeCode.ToFrames());
    std::int32_t at = SearchTimeCodes(frames, 4);
    if (at < 0 || m_entriesByTimeCode[at]->GetTimeCodeFrames() > frames) at = SearchTimeCodes(frames, 2);
    if (at < 0) return nullptr;
    CKvReelSequence* templ = m_entriesByTimeCode[at];
    if (templ->GetTimeCodeFrames() == frames) return templ;
    const std::int64_t wanted =
        static_cast<std::int64_t>(frames) + templ->GetFrameNumber() - templ->GetTimeCodeFrames();
    if (wanted < 0 || wanted > INT32_MAX) return nullptr;
    CKvReelSequence* added = AddCandidate(*templ, static_cast<std::int32_t>(wanted));
    if (!added) return nullptr;
    // The new file's time code is counted on from its template, so that the time-code lookup finds it.
    CKvTimeCode counted = templ->GetTimeCode();
    counted.AddFrames(wanted - templ->GetFrameNumber());
    added->SetTimeCode(counted);
    return GetFrameFileAtTimeCode(timeCode);
}

std::uint32_t CKvReel::GetSequenceCount() {
    CKvMutexLock lock(m_mutex.get());
    return static_cast<std::uint32_t>(m_entriesByPath.size());
}

CKvReelSequence* CKvReel::GetSequence(std::uint32_t index) {
    CKvMutexLock lock(m_mutex.get());
    SortSequences();
    return index < m_entriesByPath.size() ? m_entriesByPath[index].get() : nullptr;
}

CKvReelSequence& CKvReel::GetFirstSequence() {
    static CKvReelSequence empty{CKvString()};
    CKvReelSequence* first = GetSequence(0);
    return first ? *first : empty;
}

std::int32_t CKvReel::FindSequence(const CKvString& path) {
    CKvMutexLock lock(m_mutex.get());
    SortSequences();
    const auto at =
        std::lower_bound(m_entriesByPath.begin(), m_entriesByPath.end(), path,
                         [](const auto& entry, const CKvString& key) { return PathLess(entry->GetPath(), key); });
    if (at == m_entriesByPath.end() || (*at)->GetPath() != path) return -1;
    return static_cast<std::int32_t>(at - m_entriesByPath.begin());
}

bool CKvReel::IsSingleSequence() {
    CKvMutexLock lock(m_mutex.get());
    SortFrames();
    return m_isSingleSequence;
}

bool CKvReel::IsContiguous() {
    CKvMutexLock lock(m_mutex.get());
    SortFrames();
    return m_framesContiguous;
}

std::int32_t CKvReel::GetFirstFrameNumber() {
    CKvMutexLock lock(m_mutex.get());
    SortFrames();
    return m_entriesByFrame.empty() ? 0 : m_entriesByFrame.front()->GetFrameNumber();
}

std::int32_t CKvReel::GetLastFrameNumber() {
    CKvMutexLock lock(m_mutex.get());
    SortFrames();
    return m_entriesByFrame.empty() ? 0 : m_entriesByFrame.back()->GetFrameNumber();
}

std::uint32_t CKvReel::GetFrameCount() {
    CKvMutexLock lock(m_mutex.get());
    SortFrames();
    return static_cast<std::uint32_t>(m_entriesByFrame.size());
}

std::int32_t CKvReel::GetFrameNumber(std::uint32_t index) {
    CKvMutexLock lock(m_mutex.get());
    SortFrames();
    return index < m_entriesByFrame.size() ? m_entriesByFrame[index]->GetFrameNumber() : 0;
}

CKvReelSequence* CKvReel::GetFrameFile(std::int32_t frame, bool assumeContiguous, std::uint32_t* index) {
    CKvMutexLock lock(m_mutex.get());
    SortFrames();
    if (m_entriesByFrame.empty()) return nullptr;
    std::int64_t at = -1;
    if (assumeContiguous || m_framesContiguous) {
        at = static_cast<std::int64_t>(frame) - m_entriesByFrame.front()->GetFrameNumber();
    } else {
        at = SearchFrames(frame, 0);
    }
    if (index) *index = static_cast<std::uint32_t>(at);
    if (at < 0 || at >= static_cast<std::int64_t>(m_entriesByFrame.size())) return nullptr;
    return m_entriesByFrame[static_cast<std::size_t>(at)];
}

namespace {

// Mode 0: exact; 2: the first at or after the key; 4: the last at or before it. -1 when there is none, except
// that a key before everything gives 0 in mode 2 and one after everything gives the last index in mode 4.
template <class Key>
std::int32_t SearchSorted(const std::vector<CKvReelSequence*>& list, std::int32_t key, int mode, Key keyOf) {
    if (list.empty()) return -1;
    const auto lower = std::lower_bound(list.begin(), list.end(), key,
                                        [&](const CKvReelSequence* e, std::int32_t k) { return keyOf(e) < k; });
    const auto at = static_cast<std::int32_t>(lower - list.begin());
    const bool found = lower != list.end() && keyOf(*lower) == key;
    switch (mode) {
        case 0:
            return found ? at : -1;
        case 2:
            return lower == list.end() ? -1 : at;
        case 4: {
            const auto upper = std::upper_bound(list.begin(), list.end(), key,
                                                [&](std::int32_t k, const CKvReelSequence* e) { return k < keyOf(e); });
            return upper == list.begin() ? -1 : static_cast<std::int32_t>(upper - list.begin()) - 1;
        }
        default:
            return -1;
    }
}

}  // namespace

std::int32_t CKvReel::SearchFrames(std::int32_t key, int mode) const {
    return SearchSorted(m_entriesByFrame, key, mode, [](const CKvReelSequence* e) { return e->GetFrameNumber(); });
}

std::int32_t CKvReel::SearchTimeCodes(std::int32_t key, int mode) const {
    return SearchSorted(m_entriesByTimeCode, key, mode,
                        [](const CKvReelSequence* e) { return e->GetTimeCodeFrames(); });
}

std::int64_t CKvReel::GetMemoryFootprint() {
    CKvMutexLock lock(m_mutex.get());
    std::int64_t bytes = sizeof(CKvReel) + m_path.GetLength();
    bytes += 8 * static_cast<std::int64_t>(m_entriesByPath.capacity() + m_entriesByFrame.capacity() +
                                           m_entriesByTimeCode.capacity());
    for (const auto& entry : m_entriesByPath) bytes += sizeof(CKvReelSequence) + entry->GetPath().GetLength();
    bytes += sizeof(CKvTimeCode) * static_cast<std::int64_t>(m_timeCodes.size() + m_alternateTimeCodes.size());
    return bytes;
}

void CKvReel::SortSequences() {
    CKvMutexLock lock(m_mutex.get());
    if (m_sequencesSorted) return;
    std::sort(m_entriesByPath.begin(), m_entriesByPath.end(), EntryPathLess);
    m_sequencesSorted = true;
}

void CKvReel::SortFrames() {
    CKvMutexLock lock(m_mutex.get());
    if (m_framesSorted || !m_isSingleSequence) {
        m_framesSorted = true;
        return;
    }
    std::stable_sort(
        m_entriesByFrame.begin(), m_entriesByFrame.end(),
        [](const CKvReelSequence* a, const CKvReelSequence* b) { return a->GetFrameNumber() < b->GetFrameNumber(); });
    for (std::size_t i = 1; i < m_entriesByFrame.size(); ++i) {
        const std::int64_t previous = m_entriesByFrame[i - 1]->GetFrameNumber();
        const std::int64_t current = m_entriesByFrame[i]->GetFrameNumber();
        if (current == previous) {
            // Two files of one frame (A_01.dpx and A_1.dpx): the reel is no longer one sequence.
            m_isSingleSequence = false;
            std::vector<CKvReelSequence*>().swap(m_entriesByFrame);
            break;
        }
        if (current != previous + 1) m_framesContiguous = false;
    }
    m_framesSorted = true;
}

std::unique_ptr<CKvReel> CKvReel::Split(std::uint32_t first, std::uint32_t last) {
    CKvMutexLock lock(m_mutex.get());
    return SplitLocked(first, last);
}

std::unique_ptr<CKvReel> CKvReel::SplitLocked(std::uint32_t first, std::uint32_t last) {
    SortSequences();
    SortFrames();
    const std::uint32_t count = static_cast<std::uint32_t>(m_entriesByPath.size());
    const std::uint32_t lastIndex = count == 0 ? 0 : count - 1;
    first = std::min(first, lastIndex);
    last = std::min(last, lastIndex);
    const bool whole = first == 0 && last == lastIndex;
    CKvString path = m_path;
    if (m_isPart || !whole) {
        CKvString suffix;
        suffix.Format("|%u-%u", first, last);
        path += suffix;
    }
    auto part = std::make_unique<CKvReel>(path, m_kind);
    part->m_isSingleSequence = m_isSingleSequence;
    part->m_framesContiguous = m_framesContiguous;
    part->m_framesSorted = m_framesSorted;
    part->m_hasTimeCodeList = m_hasTimeCodeList.load();
    part->m_timeCodeFieldsReversed = m_timeCodeFieldsReversed;
    part->m_timeCodeScanMode = m_timeCodeScanMode;
    part->m_timeCodesContiguous = m_timeCodesContiguous;
    part->m_timeCodesScanned = m_timeCodesScanned.load();
    part->m_fpsConfirmed = m_fpsConfirmed;
    part->m_sequencesSorted = m_sequencesSorted;
    part->m_timeCodeFps = m_timeCodeFps;
    part->m_isComplete.store(IsComplete());
    part->m_writeMetadata = m_writeMetadata;
    if (count > 0) {
        std::vector<CKvReelSequence*> source;
        if (m_isSingleSequence) {
            source = m_entriesByFrame;
        } else {
            for (const auto& entry : m_entriesByPath) source.push_back(entry.get());
        }
        for (std::uint32_t i = first; i <= last && i < source.size(); ++i) {
            auto clone = source[i]->Clone();
            if (part->m_isSingleSequence) part->m_entriesByFrame.push_back(clone.get());
            if (part->m_hasTimeCodeList) part->m_entriesByTimeCode.push_back(clone.get());
            part->m_entriesByPath.push_back(std::move(clone));
        }
        // Parts of a single sequence come in frame order, which need not be path order.
        part->m_sequencesSorted = false;
    }
    if (part->m_isSingleSequence && part->m_framesSorted) {
        part->m_framesSorted = false;
        const bool contiguous = m_framesContiguous;
        part->m_framesContiguous = true;
        part->SortFrames();
        if (contiguous || !part->m_isPart) part->m_framesContiguous = contiguous;
    }
    if (part->m_hasTimeCodeList && part->m_timeCodesScanned) {
        const bool contiguous = m_timeCodesContiguous;
        part->m_timeCodesContiguous = true;
        part->SortTimeCodes();
        if (contiguous || !part->m_isPart) part->m_timeCodesContiguous = contiguous;
    }
    part->m_imageInfo = m_imageInfo;
    if (m_metadata) part->CopyMetadataFrom(*this);
    part->m_timeCodes = m_timeCodes;
    part->m_alternateTimeCodes = m_alternateTimeCodes;
    part->m_alternateTimeCodesContiguous = m_alternateTimeCodesContiguous;
    part->m_alternateTimeCodeFps = m_alternateTimeCodeFps;
    if (m_metadataLoaded) {
        // The copy shows what this reel shows: its keyframe groups take the copied tree's gradings and mask, and a
        // whole copy keeps the current keyframe, whose positions are the same.
        if (whole) part->m_grading->MakeUnique().SetFrame(m_grading->GetKeyframes().GetFrame());
        part->LoadMetadata(m_metadataOrder);
    }
    return part;
}

void CKvReel::SplitAtGaps(std::list<std::unique_ptr<CKvReel>>& out) {
    CKvMutexLock lock(m_mutex.get());
    SortFrames();
    if (!m_isSingleSequence) return;
    if (m_framesContiguous) {
        out.push_back(SplitLocked(0, static_cast<std::uint32_t>(m_entriesByPath.size()) - 1));
        return;
    }
    std::size_t start = 0;
    for (std::size_t i = 1; i <= m_entriesByFrame.size(); ++i) {
        if (i == m_entriesByFrame.size() ||
            static_cast<std::int64_t>(m_entriesByFrame[i]->GetFrameNumber()) !=
                static_cast<std::int64_t>(m_entriesByFrame[i - 1]->GetFrameNumber()) + 1) {
            out.push_back(SplitLocked(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i - 1)));
            start = i;
        }
    }
}

void CKvReel::Invalidate(bool entriesChanged) {
    CKvMutexLock lock(m_mutex.get());
    if (entriesChanged) {
        m_framesSorted = false;
        m_sequencesSorted = false;
    } else {
        m_hasTimeCodeList = true;
    }
    m_timeCodesScanned = false;
    m_keyframesAssigned = false;
    m_metadataLoaded = false;
    m_timeCodes.clear();
    m_alternateTimeCodes.clear();
}
